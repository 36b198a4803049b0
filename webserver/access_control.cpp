/*
 * Answers whether a client may have a file. Start-up fills the realms and rules through
 * parseConfig and then resolvePaths; after that check hands each request to decide, which finds
 * the rule for the path, then tests the address, then the user. All of it works on the one
 * instance the process shares.
 */
#include "webserver/access_control.h"

#include "foundation/process_instance.h"
#include <algorithm>
#include <mutex>

namespace {

sXPProcessInstance<sHTTPAccessControl> theAccessControl;

}  // namespace

sHTTPAccessControl* sHTTPAccessControl::instance()
{
    return theAccessControl.get();
}

void sHTTPAccessControl::destroyInstance()
{
    theAccessControl.destroy();
}

ereturnvalue sHTTPAccessControl::clear()
{
    clearAll();
    return rvOK;
}

void sHTTPAccessControl::clearAll()
{
    realms_.clear();
    rules_.clear();
}

ereturnvalue sHTTPAccessControl::resolvePaths(const sXPFilePath& serverRoot)
{
    std::erase_if(rules_, [&](sHTTPDirectoryRule& rule) { return rule.resolvePath(serverRoot) != rvOK; });
    return rvOK;
}

// Starting at 0 makes a length of 0 count as no match, and on equal lengths the earlier rule
// stays. Lengths 4, 9 and 9 pick the second rule. The pointer leads into rules_ and holds until
// the rules change.
const sHTTPDirectoryRule* sHTTPAccessControl::findRule(const sXPFilePath& filePath) const
{
    const sHTTPDirectoryRule* best = nullptr;
    int bestLength = 0;
    for (const sHTTPDirectoryRule& rule : rules_) {
        const int length = rule.matchLength(filePath);
        if (length > bestLength) {
            bestLength = length;
            best = &rule;
        }
    }
    return best;
}

const sHTTPAuthRealm* sHTTPAccessControl::findRealm(std::string_view name) const
{
    const auto found = realms_.find(name);
    return found == realms_.end() ? nullptr : &found->second;
}

void sHTTPAccessControl::addRealm(const std::string& name, sHTTPAuthRealm realm)
{
    realms_.insert_or_assign(name, std::move(realm));
}

ereturnvalue sHTTPAccessControl::check(std::string_view client, std::string_view user, std::string_view password,
                                       const sXPFilePath& filePath, std::string& realm)
{
    // No lock: the realms and rules are filled during start-up, before any
    // connection runs, and only read afterwards.
    try {
        // Exceptions end here as result codes, so the caller has one way to learn of a failure and
        // none of them grants access.
        return decide(client, user, password, filePath, realm);
    } catch (ereturnvalue code) {
        return code;
    } catch (...) {
        return rvOSException;
    }
}

ereturnvalue sHTTPAccessControl::decide(std::string_view client, std::string_view user,
                                        std::string_view password, const sXPFilePath& filePath,
                                        std::string& realm) const
{
    const sHTTPDirectoryRule* rule = findRule(filePath);
    if (!rule)
        return rvNotFound;
    // The address comes first: a refused client gets rvReject without being asked for a user, and
    // realm stays untouched.
    if (rule->checkHost(client) != rvOK)
        return rvReject;
    if (!rule->requiresUser(realm))
        return rvOK;
    // Distinct from a wrong password, so the caller can tell that no user was given.
    if (user.empty())
        return rvEmpty;
    const sHTTPAuthRealm* users = findRealm(rule->authName());
    // A rule that names an unknown realm refuses instead of letting the request through.
    if (!users)
        return rvReject;
    return rule->checkUser(*users, user, password);
}
