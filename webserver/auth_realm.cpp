/*
 * Holds the users and group memberships of one realm and answers questions about them. Names are
 * stored in lower case and the lookups compare exactly, so callers must pass lower case names.
 */
#include "webserver/auth_realm.h"

#include "foundation/base64.h"
#include "foundation/string_utils.h"

namespace {

// Compares every byte whatever the first difference, so the time taken does
// not tell a guesser how much of a password was right.
bool samePassword(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of all positions; it stays 0 just when the two texts are equal.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace

void sHTTPAuthRealm::addUser(std::string_view name, std::string_view passwordText)
{
    std::string lower;
    strToLowerCase(name, lower);
    // Without a value the user exists but cannot log in. That differs from an empty password,
    // which an empty password matches.
    std::optional<std::string> password;
    if (passwordText.empty()) {
        password.emplace();
    } else {
        sXPBase64Codec codec;
        if (codec.decode(std::string(passwordText)) == rvOK && codec.data().size() > 0)
            password.emplace(codec.data().data(), static_cast<std::size_t>(codec.data().size()));
    }
    users_.insert_or_assign(std::move(lower), std::move(password));
}

void sHTTPAuthRealm::addGroup(const std::vector<std::string>& words)
{
    if (words.size() < 2)
        return;
    // Keyed by member: staff, ann, bob stores ann with staff and bob with staff, so a user's
    // groups are found together.
    for (std::size_t i = 1; i < words.size(); ++i)
        memberships_.emplace(words[i], words[0]);
}

ereturnvalue sHTTPAuthRealm::checkPassword(std::string_view lowerUser, std::string_view password) const
{
    const auto found = users_.find(lowerUser);
    // An unknown user and one without a usable password get the same answer.
    if (found == users_.end() || !found->second)
        return rvUnauthorized;
    return samePassword(*found->second, password) ? rvOK : rvUnauthorized;
}

ereturnvalue sHTTPAuthRealm::isInGroup(std::string_view lowerUser, std::string_view lowerGroup) const
{
    const auto [from, to] = memberships_.equal_range(lowerUser);
    for (auto place = from; place != to; ++place)
        if (place->second == lowerGroup)
            return rvOK;
    return rvUnauthorized;
}
