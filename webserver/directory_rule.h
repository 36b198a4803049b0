#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "foundation/file_path.h"
#include "foundation/result_codes.h"

class sHTTPAuthRealm;

// The document root of the web site of that name (ignoring case): 1, or 20
// when there is no such site.
ereturnvalue documentRootOfSite(const std::string& siteName, sXPFilePath& root);

// One Directory context: the directory it covers, who may come from where,
// and who must log in.
class sHTTPDirectoryRule {
public:
    // From the context name: "{site}rest" lies below a site's document root
    // (or the server root for {ServerRootPath}); anything else is a path.
    void setPath(const std::string& contextName);
    // Makes the path absolute once: 1, or 20 when the named site does not exist.
    ereturnvalue resolvePath(const sXPFilePath& serverRoot);
    void setAuthName(const std::string& value);
    void addRequire(const std::string& value);
    void addHosts(const std::string& value, bool allow);

    // The length of the rule's path when its directory holds filePath, else 0.
    int matchLength(const sXPFilePath& filePath) const;
    // 1 when the client's address passes the allow and deny lists, else 15.
    ereturnvalue checkHost(std::string_view client) const;
    // Whether anyone must log in; when so, realm := the auth name.
    bool requiresUser(std::string& realm) const;
    // 1 when the user logs in with the password and the rule admits him, else 34.
    ereturnvalue checkUser(const sHTTPAuthRealm& realm, std::string_view user, std::string_view password) const;

    const sXPFilePath& path() const { return path_; }
    const std::string& siteName() const { return siteName_; }
    const std::string& authName() const { return authName_; }
    bool resolved() const { return resolved_; }

private:
    sXPFilePath path_;
    std::string siteName_;
    std::string authName_;
    bool resolved_ = false;
    bool validUser_ = false;
    std::set<std::string, std::less<>> requiredGroups_;
    std::set<std::string, std::less<>> requiredUsers_;
    std::set<std::string, std::less<>> allow_;
    std::set<std::string, std::less<>> deny_;
};
