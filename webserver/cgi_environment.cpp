/*
 * Builds the CGI variables and the body that a request passes to an external program or to a
 * script. Values come from the site, the request and the response, and go through put, which skips
 * empty ones. buildCgiEnvironment runs from general to specific, so a later value such as the port
 * in the Host header replaces an earlier one.
 */
#include "webserver/web_site.h"

#include "foundation/byte_buffer.h"
#include "foundation/environment.h"
#include "foundation/string_utils.h"
#include "foundation/url_escape.h"
#include "webserver/server_request.h"
#include "webserver/server_response.h"

#include <array>
#include <string_view>

namespace {

// Pairs a request header with the one variable name it may appear under.
struct sCgiHeaderVariable {
    ehttpheader header;
    std::string_view variable;
};

// Request headers reach a program only under these names, so a header can never
// set one of the variables the server sets itself.
constexpr std::array<sCgiHeaderVariable, 8> cgiHeaderVariables{{
    {hdrAcceptEncoding, "HTTP_ACCEPT_ENCODING"},
    {hdrAcceptLanguage, "HTTP_ACCEPT_LANGUAGE"},
    {hdrAcceptCharset, "HTTP_ACCEPT_CHARSET"},
    {hdrAccept, "HTTP_ACCEPT"},
    {hdrConnection, "HTTP_CONNECTION"},
    {hdrHost, "HTTP_HOST"},
    {hdrReferer, "HTTP_REFERER"},
    {hdrUserAgent, "HTTP_USER_AGENT"},
}};

// An empty value is not set: an earlier value of the name stays.
void put(sXPEnvironment& environment, std::string_view name, std::string_view value)
{
    if (!value.empty())
        environment.set(name, value);
}

void putNumber(sXPEnvironment& environment, std::string_view name, int32_t value)
{
    std::string text;
    intToString(text, value);
    put(environment, name, text);
}

// Passes one of the server's own variables on, under another name when asked.
void putOwn(sXPEnvironment& environment, const std::string& ownName, std::string_view name)
{
    std::string value;
    if (sXPProcessEnvironment::instance().get(ownName, value) == rvOK)
        put(environment, name, value);
}

void putHeader(sXPEnvironment& environment, const sHTTPServerRequest& request, ehttpheader header,
               std::string_view name)
{
    if (const std::string* value = request.findHeader(header))
        put(environment, name, *value);
}

// The path of the URL, unescaped. For a program that serves a directory through an index file the
// file name is added: /docs/ answered by index.html gives /docs/index.html. Scripts get the path
// without that addition.
std::string cgiPathInfo(const sHTTPServerRequest& request, const sHTTPServerResponse& response, bool program)
{
    std::string pathInfo = request.url().path;
    urlUnescapePath(pathInfo);
    // An index file that serves a directory URL: the program is told its name.
    if (program && !pathInfo.empty() && pathInfo.back() == '/' && !response.filePath().endsWithSeparator()) {
        std::string indexName, escaped;
        response.filePath().fileName(indexName);
        urlEscapePath(indexName, escaped);
        pathInfo += escaped;
    }
    return pathInfo;
}

}  // namespace

ereturnvalue sHTTPWebSite::buildCgiEnvironment(const sHTTPServerRequest& request,
                                               const sHTTPServerResponse& response, sXPEnvironment& environment,
                                               sXPByteBuffer& body, const sXPFilePath& folder, bool program) const
{
    try {
        // A program receives just these few variables of the server's own environment, and the
        // rest stay with the server. A script gets the browsed directory and the server root
        // instead.
        if (program) {
            putOwn(environment, "PATH", "PATH");
            putOwn(environment, "WINDIR", "WINDIR");
            // The same value under a second name; if WINDIR is not set, neither name is.
            putOwn(environment, "WINDIR", "SystemRoot");
            putOwn(environment, "COMSPEC", "COMSPEC");
        } else {
            put(environment, "ORIG_PATH_TRANSLATED", response.browsedDirectory().text());
            std::string root = serverRoot_.text();
            strEnsureTrailingBackslash(root);
            put(environment, "SERVER_ROOT", root);
        }
        put(environment, "SERVER_SOFTWARE", serverHeader_);
        put(environment, "SERVER_ADMIN", serverAdmin_);
        // The configured name wins, then the host the client asked for, then the bind address.
        // This is a first choice, as the Host header may still replace it below.
        const std::string& name = !serverName_.empty() ? serverName_
                                  : !request.hostName.empty() ? request.hostName
                                                              : bindAddress_;
        put(environment, "SERVER_NAME", name);
        put(environment, "SERVER_ADDR", request.localAddress);
        if (request.localPort > 0)
            putNumber(environment, "SERVER_PORT", request.localPort);
        put(environment, "REQUEST_METHOD", methodName(request.method()));
        put(environment, "GATEWAY_INTERFACE", "CGI/1.1");
        std::string protocol;
        request.formatHttpVersion(protocol);
        put(environment, "SERVER_PROTOCOL", protocol);
        put(environment, "DOCUMENT_ROOT", documentRoot_.text());
        put(environment, "SCRIPT_NAME", response.action());
        put(environment, "SCRIPT_FILENAME", response.action());
        // A copy, since stripping the separator changes the path and folder is the caller's.
        sXPFilePath scriptPath(folder);
        scriptPath.stripTrailingSeparator();
        put(environment, "SCRIPT_PATH", scriptPath.text());
        put(environment, "PATH_INFO", cgiPathInfo(request, response, program));
        put(environment, "PATH_TRANSLATED", response.filePath().text());
        put(environment, "REQUEST_URI", request.url().rawText);
        put(environment, "REDIRECT_STATUS", "200");
        put(environment, "REDIRECT_URL", request.url().rawText);
        // Goes to set directly because put would drop an empty query; the variable is handed over
        // even when the URL has none.
        environment.set("QUERY_STRING", request.url().query, true);

        sXPByteBuffer decoded;
        const ereturnvalue decodedResult = request.getDecodedBody(decoded);
        // On failure body is untouched, but the variables set so far remain in environment, so the
        // caller must not use it as complete.
        if (decodedResult != rvOK)
            return decodedResult;
        // Without a body neither CONTENT_LENGTH nor CONTENT_TYPE is set. The length is that of the
        // decoded body, which is what the program gets to read.
        if (decoded.size() > 0) {
            putNumber(environment, "CONTENT_LENGTH", decoded.size());
            putHeader(environment, request, hdrContentType, "CONTENT_TYPE");
            // The marks are set over the whole content before body takes the buffer over; decoded
            // is not used after that.
            decoded.setMarks(0, decoded.size());
            body.takeOver(decoded);
        }

        for (const auto& entry : cgiHeaderVariables)
            putHeader(environment, request, entry.header, entry.variable);
        // Must follow the server name and port set above, which it replaces. "shop:8080" gives
        // SERVER_NAME shop and SERVER_PORT 8080, even if the connection arrived on another local
        // port.
        if (const std::string* host = request.findHeader(hdrHost)) {
            std::string hostName, hostPort;
            if (strSplitFirst(*host, hostName, hostPort, ":")) {
                put(environment, "SERVER_NAME", hostName);
                put(environment, "SERVER_PORT", hostPort);
            }
        }
        put(environment, "REMOTE_ADDR", request.clientAddress);
        if (request.clientPort > 0)
            putNumber(environment, "REMOTE_PORT", request.clientPort);
        // Cookies have their own line, as hdrCookie is not in the table above.
        putHeader(environment, request, hdrCookie, "HTTP_COOKIE");
        return rvOK;
    } catch (ereturnvalue code) {
        // A result code thrown on the way becomes the return value; exceptions of other types pass
        // on to the caller.
        return code;
    }
}
