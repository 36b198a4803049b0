/*
 * Decides whether one directory's rule covers a file, whether a client address may reach it, and
 * whether a user must log in and is admitted. The setters gather the configuration; resolvePath
 * then puts the base in front of a "{site}rest" path, which must happen before matchLength can
 * compare it with absolute file paths. User and group names are stored in lower case and checkUser
 * lowers the given name to fit, while host addresses are compared exactly.
 */
#include "webserver/directory_rule.h"

#include <vector>

#include "foundation/string_utils.h"
#include "foundation/system_log.h"
#include "webserver/auth_realm.h"

namespace {

// Splits at white space outside double quotes; each word lower-cased and
// unquoted, empty words left out.
std::vector<std::string> lowerWords(const std::vector<std::string>& pieces)
{
    std::vector<std::string> words;
    for (const std::string& piece : pieces) {
        std::string word;
        strToLowerCase(piece, word);
        strUnquote(word);
        if (!word.empty())
            words.push_back(std::move(word));
    }
    return words;
}

}  // namespace

void sHTTPDirectoryRule::setPath(const std::string& contextName)
{
    path_.clear();
    siteName_.clear();
    // A new path has to be resolved afresh, even when the rule was resolved before.
    resolved_ = false;
    if (contextName.size() >= 2 && contextName.front() == '{') {
        // In "{Shop}docs" the brace is found at 5, giving the site "Shop" and the path "docs". The
        // search begins at 2, so a site name has at least one character.
        const std::size_t close = contextName.find('}', 2);
        if (close == std::string::npos)
            return;  // applies to nothing
        siteName_ = contextName.substr(1, close - 1);
        path_ = contextName.substr(close + 1);
        path_.toBackslashes();
        // The trailing separator is left to resolvePath, which adds it once the base is in front.
        return;
    }
    path_ = contextName;
    path_.toBackslashes();
    path_.ensureTrailingSeparator();
}

void sHTTPDirectoryRule::setAuthName(const std::string& value)
{
    authName_ = value;
    strTrimBoth(authName_);
    strUnquote(authName_);
}

void sHTTPDirectoryRule::addRequire(const std::string& value)
{
    if (strCompareNoCase(value, "valid-user") == 0) {
        validUser_ = true;
        return;
    }
    std::vector<std::string> pieces;
    // A keyword without a name after it adds nothing.
    if (strSplit("", value, pieces, false, true, 0) < 2)
        return;
    std::vector<std::string> words = lowerWords(pieces);
    if (words.empty())
        return;
    std::set<std::string, std::less<>>* names = nullptr;
    if (words.front() == "group")
        names = &requiredGroups_;
    else if (words.front() == "user")
        names = &requiredUsers_;
    else
        return;
    // "group Admins Staff" adds "admins" and "staff"; further calls add to the same set, and
    // duplicates vanish in it.
    names->insert(words.begin() + 1, words.end());
}

void sHTTPDirectoryRule::addHosts(const std::string& value, bool allow)
{
    std::string address = value;
    strUnquote(address);
    if (!address.empty())
        (allow ? allow_ : deny_).insert(std::move(address));
}

int sHTTPDirectoryRule::matchLength(const sXPFilePath& filePath) const
{
    // A malformed context name leaves the path empty, and such a rule must cover no file.
    if (path_.text().empty() || filePath.text().empty())
        return 0;
    return path_.relationTo(filePath) != pathUnrelated ? static_cast<int>(path_.text().size()) : 0;
}

ereturnvalue sHTTPDirectoryRule::checkHost(std::string_view client) const
{
    // An empty allow list lets any address through to the deny test, while a filled one must name
    // the client. An address on both lists is refused.
    if (!allow_.empty() && allow_.find(client) == allow_.end())
        return rvReject;
    if (deny_.find(client) != deny_.end())
        return rvReject;
    return rvOK;
}

bool sHTTPDirectoryRule::requiresUser(std::string& realm) const
{
    if (!validUser_ && requiredUsers_.empty() && requiredGroups_.empty())
        return false;
    realm = authName_;
    return true;
}

ereturnvalue sHTTPDirectoryRule::checkUser(const sHTTPAuthRealm& realm, std::string_view user,
                                           std::string_view password) const
{
    std::string lowerUser;
    strToLowerCase(user, lowerUser);
    // The password comes first, so being listed is no help without it, and a wrong password gives
    // the same result as a user who is not admitted.
    if (realm.checkPassword(lowerUser, password) != rvOK)
        return rvUnauthorized;
    if (validUser_ || requiredUsers_.find(lowerUser) != requiredUsers_.end())
        return rvOK;
    // Membership in one of the groups is enough.
    for (const std::string& group : requiredGroups_)
        if (realm.isInGroup(lowerUser, group) == rvOK)
            return rvOK;
    return rvUnauthorized;
}

ereturnvalue sHTTPDirectoryRule::resolvePath(const sXPFilePath& serverRoot)
{
    if (resolved_)
        return rvOK;
    // Set before the work, so the lookup and its log entry happen at most once per setPath.
    resolved_ = true;
    if (siteName_.empty())
        return rvOK;
    sXPFilePath base;
    // Tested before the sites, so a site of this name is not reachable through a rule.
    if (strCompareNoCase(siteName_, "ServerRootPath") == 0) {
        base = serverRoot;
    } else {
        const ereturnvalue found = documentRootOfSite(siteName_, base);
        if (found != rvOK) {
            sXPSystemLog::instance()->log(logCritical, "Config error",
                                          "Directory relative to missing web site: " + siteName_);
            return found;
        }
    }
    if (!path_.text().empty()) {
        const ereturnvalue joined = base.append(path_);
        if (joined != rvOK)
            return joined;
    }
    base.ensureTrailingSeparator();
    // Replaced only after the join has worked; until then path_ keeps its relative form.
    path_ = std::move(base);
    return rvOK;
}
