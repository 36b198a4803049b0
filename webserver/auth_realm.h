#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result_codes.h"

// One Realm: users with their passwords, and the groups they belong to.
// User and group names are held in lower case.
class sHTTPAuthRealm {
public:
    explicit sHTTPAuthRealm(std::string name = {}) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }

    // passwordText is the base64 form the configuration stores; empty gives
    // an empty password, text that does not decode gives a user who can never
    // log in. Replaces an earlier entry of the same name.
    void addUser(std::string_view name, std::string_view passwordText);
    // words: the group name, then its members (already unquoted and lower case).
    void addGroup(const std::vector<std::string>& words);
    // 1 when the user exists with a usable password equal to password, else 34.
    ereturnvalue checkPassword(std::string_view lowerUser, std::string_view password) const;
    // 1 when the user is a member of the group, else 34.
    ereturnvalue isInGroup(std::string_view lowerUser, std::string_view lowerGroup) const;

private:
    std::string name_;
    // No value: the user has no usable password.
    std::map<std::string, std::optional<std::string>, std::less<>> users_;
    std::multimap<std::string, std::string, std::less<>> memberships_;
};
