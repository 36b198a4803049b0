#pragma once

#include <string>

// The user name and password of an Authorization header of the Basic scheme.
class sHTTPBasicCredentials {
public:
    sHTTPBasicCredentials() = default;

    // Decodes the Base64 part that follows the scheme word. True when it decodes
    // to "user:password"; the password may hold further colons. The raw value is
    // kept in any case; user and password stay as they were on failure.
    bool parse(const std::string& encoded);

    std::string user;
    std::string password;
    std::string rawValue;
};
