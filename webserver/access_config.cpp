/*
 * Turns the Realm and Directory contexts of a configuration into the realms and rules of
 * sHTTPAccessControl. parseConfig lists the context names, readRealm and readRule build one object
 * per name, and contextValues supplies the lines of one key. A rule holds just the name of its
 * realm, which is looked up when a request is checked, so a missing realm goes unnoticed here.
 */
#include <set>
#include <vector>

#include "foundation/config_file.h"
#include "foundation/string_utils.h"
#include "webserver/access_control.h"

namespace {

// The values of one key of one context, in document order. The context's
// name must match byte by byte: Directory names are paths and realm names
// are keys that keep their case, so "/a" and "/A" never share settings.
std::vector<const std::string*> contextValues(const sXPConfigFile& config, std::string_view type,
                                              const std::string& name, std::string_view key)
{
    // The pointers lead into the entries of config, which must stay unchanged while they are in
    // use.
    std::vector<const std::string*> values;
    for (const sXPConfigEntry& entry : config.entries())
        if (entry.name == name && strCompareNoCase(entry.type, type) == 0 && strCompareNoCase(entry.key, key) == 0)
            values.push_back(&entry.value);
    return values;
}

void addUserLine(sHTTPAuthRealm& realm, const std::string& value)
{
    std::string name;
    std::string password;
    strSplitFirstQuoted(value, name, password, " ");
    // The name may be quoted; a line whose name is empty once unquoted adds no user.
    strUnquote(name);
    if (!name.empty())
        realm.addUser(name, password);
}

void addGroupLine(sHTTPAuthRealm& realm, const std::string& value)
{
    std::vector<std::string> pieces;
    strSplit("", value, pieces, false, true, 0);
    std::vector<std::string> words;
    for (std::string& piece : pieces) {
        strUnquote(piece);
        std::string word;
        // Lower case, because addGroup stores the words as they come and isInGroup compares them
        // exactly.
        strToLowerCase(piece, word);
        if (!word.empty())
            words.push_back(std::move(word));
    }
    realm.addGroup(words);
}

sHTTPAuthRealm readRealm(const sXPConfigFile& config, const std::string& name)
{
    sHTTPAuthRealm realm(name);
    for (const std::string* value : contextValues(config, "Realm", name, "user"))
        addUserLine(realm, *value);
    for (const std::string* value : contextValues(config, "Realm", name, "group"))
        addGroupLine(realm, *value);
    return realm;
}

sHTTPDirectoryRule readRule(const sXPConfigFile& config, const std::string& name)
{
    sHTTPDirectoryRule rule;
    rule.setPath(name);
    const std::vector<const std::string*> authNames = contextValues(config, "Directory", name, "AuthName");
    // The first AuthName counts; further ones are ignored.
    if (!authNames.empty())
        rule.setAuthName(*authNames.front());
    for (const std::string* value : contextValues(config, "Directory", name, "require"))
        rule.addRequire(*value);
    // Allow lines are added before deny lines, whatever their order in the configuration.
    for (const std::string* value : contextValues(config, "Directory", name, "allow"))
        rule.addHosts(*value, true);
    for (const std::string* value : contextValues(config, "Directory", name, "deny"))
        rule.addHosts(*value, false);
    return rule;
}

}  // namespace

ereturnvalue sHTTPAccessControl::parseConfig(const sXPConfigFile& config, std::string& /*errorText*/)
{
    std::set<std::string> names;
    config.getContextList("Realm", names);
    for (const std::string& name : names)
        addRealm(name, readRealm(config, name));
    config.getContextList("Directory", names);
    // Rules are appended while realms are replaced by name, so parsing again without clear would
    // double the rules.
    for (const std::string& name : names)
        addRule(readRule(config, name));
    return rvOK;
}
