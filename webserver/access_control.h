#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "webserver/access_control_base.h"
#include "webserver/auth_realm.h"
#include "webserver/directory_rule.h"

// The process-wide realms and Directory rules. Filled during start-up, before
// any connection runs; afterwards only check runs, and it only reads, so it
// takes no lock.
class sHTTPAccessControl : public sHTTPAccessControlBase {
public:
    sHTTPAccessControl() = default;
    ~sHTTPAccessControl() override = default;
    sHTTPAccessControl(const sHTTPAccessControl&) = delete;
    sHTTPAccessControl& operator=(const sHTTPAccessControl&) = delete;

    static sHTTPAccessControl* instance();
    static void destroyInstance();

    ereturnvalue clear() override;
    // Adds every Realm and Directory context; reports nothing, returns 1.
    ereturnvalue parseConfig(const sXPConfigFile& config, std::string& errorText) override;
    // Resolves every rule's path and drops the rules that fail; returns 1.
    ereturnvalue resolvePaths(const sXPFilePath& serverRoot) override;
    ereturnvalue check(std::string_view client, std::string_view user, std::string_view password,
                       const sXPFilePath& filePath, std::string& realm) override;

    void clearAll();
    // The rule with the deepest directory that holds filePath; null when none.
    const sHTTPDirectoryRule* findRule(const sXPFilePath& filePath) const;
    const sHTTPAuthRealm* findRealm(std::string_view name) const;
    void addRealm(const std::string& name, sHTTPAuthRealm realm);
    void addRule(sHTTPDirectoryRule rule) { rules_.push_back(std::move(rule)); }
    const std::vector<sHTTPDirectoryRule>& rules() const { return rules_; }

private:
    ereturnvalue decide(std::string_view client, std::string_view user, std::string_view password,
                        const sXPFilePath& filePath, std::string& realm) const;

    std::map<std::string, sHTTPAuthRealm, std::less<>> realms_;
    std::vector<sHTTPDirectoryRule> rules_;
};
