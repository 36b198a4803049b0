/*
 * Normalises an alias's URL prefix and directory so that findAlias can match one and return the
 * other. set comes first; resolvePath then completes a relative directory.
 */
#include "webserver/web_alias.h"

ereturnvalue sHTTPAlias::set(std::string_view urlText, std::string_view pathText)
{
    urlPrefix_ = normalisePrefix(urlText);
    sXPFilePath path{std::string(pathText)};
    path.toBackslashes();
    filePath_ = path.text();
    if (filePath_.empty() || filePath_.back() != '/')
        filePath_.push_back('/');
    return urlPrefix_.empty() ? rvInvalidInput : rvOK;
}

ereturnvalue sHTTPAlias::resolvePath(const sXPFilePath& serverRoot)
{
    sXPFilePath path(filePath_);
    if (!path.isRelative())
        return rvOK;
    sXPFilePath joined(serverRoot);
    joined.append(path);
    filePath_ = joined.text();
    return rvOK;
}

// "images" becomes "/images/", while "/" stays as it is, being its own start and end. findAlias
// counts on the closing '/', which it leaves on the remaining path.
std::string sHTTPAlias::normalisePrefix(std::string_view text)
{
    if (text.empty())
        return {};
    std::string prefix;
    if (text.front() != '/')
        prefix.push_back('/');
    prefix.append(text);
    if (prefix.back() != '/')
        prefix.push_back('/');
    return prefix;
}
