#pragma once

#include <string>
#include <string_view>

#include "foundation/file_path.h"
#include "foundation/result_codes.h"

class sXPConfigFile;

// What the server module and the sites know of the access control;
// sHTTPAccessControl is its one implementation.
class sHTTPAccessControlBase {
public:
    virtual ~sHTTPAccessControlBase() = default;

    virtual ereturnvalue clear() = 0;
    virtual ereturnvalue parseConfig(const sXPConfigFile& config, std::string& errorText) = 0;
    virtual ereturnvalue resolvePaths(const sXPFilePath& serverRoot) = 0;
    // 1 granted; 20 no rule covers the path; 15 address refused or no such
    // realm; 14 a user is required and none given; 34 wrong user or password.
    // realm receives the rule's auth name whenever the rule requires a user.
    virtual ereturnvalue check(std::string_view client, std::string_view user, std::string_view password,
                               const sXPFilePath& filePath, std::string& realm) = 0;
};
