#include "serverscript/script_job.h"

#include <array>
#include <string_view>
#include <vector>

#include <cctype>
#include "foundation/url_encoded_list.h"
#include "script/interpreter.h"
#include "script/text_conversions.h"
#include "webserver/http_cookie.h"

namespace {

// The variables the server sets for a request (the CGI environment, with the
// authentication pair): a request field of such a name would pass for the
// server's own value, so it is dropped whether or not the request carried it.
constexpr std::array<std::string_view, 35> kServerVariables = {
    "PATH",           "WINDIR",          "SystemRoot",      "COMSPEC",      "ORIG_PATH_TRANSLATED",
    "SERVER_ROOT",    "SERVER_SOFTWARE", "SERVER_ADMIN",    "SERVER_NAME",  "SERVER_ADDR",
    "SERVER_PORT",    "REQUEST_METHOD",  "GATEWAY_INTERFACE", "SERVER_PROTOCOL", "DOCUMENT_ROOT",
    "SCRIPT_NAME",    "SCRIPT_FILENAME", "SCRIPT_PATH",     "PATH_INFO",    "PATH_TRANSLATED",
    "REQUEST_URI",    "REDIRECT_STATUS", "REDIRECT_URL",    "QUERY_STRING", "CONTENT_LENGTH",
    "CONTENT_TYPE",   "REMOTE_ADDR",     "REMOTE_PORT",     "REMOTE_USER",  "AUTH_TYPE",
    "REMOTE_HOST",    "REMOTE_IDENT",    "SYSTEMROOT",      "HTTP_COOKIE",  "HTTP_HOST",
};
constexpr std::string_view kHeaderPrefix = "HTTP_";

bool isServerVariable(const std::string& name)
{
    if (name.compare(0, kHeaderPrefix.size(), kHeaderPrefix) == 0)
        return true;
    for (std::string_view reserved : kServerVariables) {
        if (name == reserved)
            return true;
    }
    return false;
}

bool equalsIgnoringCase(const std::string& a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

bool sScriptJob::mayAddField(const std::string& name) const
{
    std::string identifier;
    makeIdentifier(identifier, name);
    if (isServerVariable(name) || isServerVariable(identifier))
        return false;
    // Neither the name nor the identifier the script will see may be one the
    // environment already gave.
    return !environment.variables().count(name) && !environment.variables().count(identifier);
}

void sScriptJob::addCookies(const std::string& header)
{
    std::vector<sHTTPCookie> cookies;
    parseCookieHeader(cookies, header);
    for (const auto& cookie : cookies) {
        if (mayAddField(cookie.name))
            engine->envTable->set(cookie.name, cookie.value);
    }
}

ereturnvalue sScriptJob::setRequestVariables()
{
    engine->reset();
    sScriptEnvTable& table = *engine->envTable;
    table.name = scriptPath;
    // A copy of the whole map: cheaper than adding the variables one by one.
    copyVariableMap(table.variables, environment.variables());
    std::string queryText;
    std::string cookieHeader;
    for (const auto& [name, value] : environment.variables()) {
        if (equalsIgnoringCase(name, "QUERY_STRING"))
            queryText = value;
        else if (equalsIgnoringCase(name, "HTTP_COOKIE"))
            cookieHeader = value;
    }
    // Cookies after the whole environment, so none replaces a variable of it.
    if (!cookieHeader.empty())
        addCookies(cookieHeader);
    parseQuery(queryText, false);
    // The form fields are read within the run's memory budget: a body that
    // would not fit in it is not read as fields at all.
    const sScriptMemoryBudget& budget = engine->interpreter->memoryBudget();
    if (requestBody.size() != 0 && requestBody.size() <= budget.limit() - budget.used())
        parseQuery(std::string(requestBody.view()), false);
    return rvOK;
}

ereturnvalue sScriptJob::parseQuery(const std::string& text, bool overwrite)
{
    if (text.empty())
        return rvOK;
    sXPQueryList pairs(text);
    sScriptEnvTable& table = *engine->envTable;
    for (int i = 0; i < pairs.count(); ++i) {
        const std::string& name = pairs.nameList()[static_cast<std::size_t>(i)];
        if (name.empty() || !mayAddField(name))
            continue;
        if (overwrite || !table.contains(name))
            table.set(name, pairs.valueList()[static_cast<std::size_t>(i)]);
    }
    return rvOK;
}
