/*
 * Fills the settings from a parsed configuration, starting from the defaults. The top-level server
 * keys, log keys and MIME keys are applied first, partly to members and partly to the shared file
 * cache, DNS cache, system log and MIME table. Then the default site is parsed, and each WEBSITE
 * context becomes a copy of it with its own keys applied on top. A local reader does the lookups
 * and clamps numbers; a key that is absent leaves its target as it was.
 */
#include "webserver/server_settings.h"

#include "foundation/config_file.h"
#include "foundation/dns_cache.h"
#include "foundation/string_utils.h"
#include "foundation/system_log.h"
#include "webserver/file_cache.h"
#include "webserver/mime_table.h"

#include <algorithm>
#include <limits>
#include <list>

namespace {

// Limits are 64-bit, but none may exceed this value, because the clamped result is stored in 32
// bits.
constexpr int64_t noUpperBound = std::numeric_limits<int32_t>::max();
constexpr int64_t kilobyte = 1024;

// The server keys are read from their first occurrence at the top level.
class sServerKeys {
public:
    explicit sServerKeys(const sXPConfigFile& config) : config_(config) {}

    bool text(const char* key, std::string& value) const { return config_.getSetting(key, value) == rvOK; }

    // A value that is not a number reads as 0; then it is clamped silently.
    bool number(const char* key, int32_t& value, int64_t min, int64_t max) const
    {
        return scaled(key, value, 1, min, max);
    }

    // A size in KB, multiplied in 64 bits so that a large value is clamped, not wrapped.
    bool kilobytes(const char* key, int32_t& bytes, int64_t min, int64_t max) const
    {
        return scaled(key, bytes, kilobyte, min, max);
    }

    bool seconds(const char* key, sXPTimeSpanSeconds& span, int64_t min, int64_t max) const
    {
        // Read into a local first, so an absent key leaves the caller's span untouched.
        int32_t count = 0;
        if (!number(key, count, min, max))
            return false;
        span = sXPTimeSpanSeconds(count);
        return true;
    }

    bool flag(const char* key, bool& value) const
    {
        std::string found;
        if (!text(key, found))
            return false;
        value = isTrueText(found);
        return true;
    }

    std::list<std::string> values(const char* key) const
    {
        std::list<std::string> found;
        config_.getTypeSettingList("", "", key, found);
        return found;
    }

private:
    bool scaled(const char* key, int32_t& value, int64_t unit, int64_t min, int64_t max) const
    {
        std::string found;
        if (!text(key, found))
            return false;
        // The limits apply after the multiplication, so for sizes they are in bytes. A
        // TCPSndBufSize of 3000000 gives 3072000000, too large for 32 bits, and is clamped to
        // 1048576; a value of 0 is raised to 1024.
        const int64_t product = static_cast<int64_t>(strToInt(found)) * unit;
        value = static_cast<int32_t>(std::clamp(product, min, max));
        return true;
    }

    // Held by reference, so the configuration must outlive this reader.
    const sXPConfigFile& config_;
};

}  // namespace

ereturnvalue sHTTPServerSettings::applyConfig(const sXPConfigFile& config, std::string& errorText)
{
    // Must come first: absent keys keep the current values, and buildSites appends to the site
    // list, so a second call would otherwise mix old and new settings.
    reset();
    readComputerName();
    applyServerKeys(config);
    applyLogKeys(config);
    applyMimeKeys(config, errorText);

    // The default site has to be complete before buildSites copies it, or the sites would miss the
    // top-level settings.
    const ereturnvalue result = defaultSite_->parseConfig("", config, errorText);
    if (result != rvOK)
        return result;
    return buildSites(config, errorText);
}

void sHTTPServerSettings::applyServerKeys(const sXPConfigFile& config)
{
    const sServerKeys keys(config);
    keys.number("MaxClients", maxClients_, 1, 100000);
    // Clamping happens only when the key is present: without it the size stays 0, while a written
    // 0 becomes 1024.
    keys.kilobytes("TCPSndBufSize", tcpSndBufSize_, 1024, 1048576);
    keys.kilobytes("TCPRcvBufSize", tcpRcvBufSize_, 1024, 1048576);
    keys.kilobytes("TCPMaxSendChunkSize", tcpMaxSendChunkSize_, 1024, 1048576);
    keys.kilobytes("TCPMaxReceiveSize", tcpMaxReceiveSize_, 128, noUpperBound);
    keys.number("MaxURLSize", maxUrlSize_, 30, noUpperBound);
    keys.kilobytes("MaxMemoryCache", maxMemoryCache_, 1024, 1048576000);
    // Called even without the key, so the cache also gets the default of 1048576 bytes.
    sHTTPFileCache::instance()->setMaxTotalBytes(maxMemoryCache_);

    int32_t value = 0;
    // Unlike the size above, the delay and the DNS lifetime have no member here; without their
    // keys the caches keep the setting they have.
    if (keys.number("FileStatusCheckDelay", value, 0, 86400))
        sHTTPFileCache::instance()->setCheckDelay(value);
    if (keys.number("DNSCacheTime", value, 0, 10080))
        sXPDnsCache::instance()->setLifetime(sXPTimeSpanMinutes(value));

    keys.number("LockOutAfterNumAuthFails", lockOutFailureCount_, 0, noUpperBound);
    keys.seconds("LockOutForInterval", lockOutInterval_, 1, 31536000);
    keys.seconds("CGITimeOut", cgiTimeOut_, 1, 86400);
}

void sHTTPServerSettings::applyLogKeys(const sXPConfigFile& config)
{
    const sServerKeys keys(config);
    sXPSystemLog* log = sXPSystemLog::instance();
    std::string value;
    if (keys.text("LogLevel", value))
        log->setLevelName(value);
    keys.flag("SeparateLogFiles", separateLogFiles_);
    keys.flag("EnableReverseLookups", enableReverseLookups_);
    keys.flag("UseGMT", useGMT_);
    // Passed on whether or not the key was found, so the log follows the reset value too.
    log->setUseGMT(useGMT_);
    keys.flag("LogDebugInfo", logDebugInfo_);
    // Any text other than NCSA, in either case of letters, selects the W3C format.
    if (keys.text("LogFormatType", value))
        logFormat_ = strCompareNoCase(value, "NCSA") == 0 ? logFormatNCSA : logFormatW3C;
    if (keys.text("LogFormatW3C", value))
        parseW3cFields(value);
    keys.flag("ShowSiteNotFoundError", showSiteNotFoundError_);
}

// AddType lines replace the types the table holds (the script type always
// stays); without them the table keeps what it has. A duplicate extension costs
// the Action lines of this start, not the start.
void sHTTPServerSettings::applyMimeKeys(const sXPConfigFile& config, std::string& errorText)
{
    const sServerKeys keys(config);
    sHTTPMimeTable* table = sHTTPMimeTable::instance();
    const std::list<std::string> typeLines = keys.values("AddType");
    if (!typeLines.empty()) {
        // The script types are added after the clearing, which would otherwise remove them.
        table->clear();
        table->addScriptTypes();
    }
    for (const auto& line : typeLines)
        table->addTypeLine(line);

    std::string message;
    if (table->buildExtensionIndex(&message) != rvOK) {
        // The message is the only sign of this failure: applyConfig goes on to the sites and can
        // still return rvOK with text in errorText.
        errorText += message;
        return;
    }
    for (const auto& value : keys.values("Action"))
        table->addAction(value);
    for (const auto& value : keys.values("ActionInterface"))
        table->addActionInterface(value);
}

ereturnvalue sHTTPServerSettings::buildSites(const sXPConfigFile& config, std::string& errorText)
{
    // The set keeps the names sorted and distinct, which fixes the order of sites_ and so which
    // site findSite prefers when scores are equal.
    std::set<std::string> names;
    config.getContextList("WEBSITE", names);
    ereturnvalue result = rvOK;
    for (auto it = names.begin(); result == rvOK && it != names.end(); ++it) {
        auto site = std::make_unique<sHTTPWebSite>(*defaultSite_);
        result = site->parseConfig(*it, config, errorText);
        // The site is stored before its result is checked, so after a failure the list ends with
        // the site that failed and later names are not built.
        sites_.push_back(std::move(site));
    }
    return result;
}
