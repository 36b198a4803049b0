#include "webserver/web_site.h"

#include "foundation/config_file.h"
#include "foundation/string_utils.h"
#include "foundation/system_log.h"

namespace {

struct sNamedValue {
    std::string_view word;
    int value;
};

constexpr sNamedValue serverTokenWords[] = {
    {"min", serverTokensMin},
    {"OS", serverTokensOS},
    {"full", serverTokensFull},
};

constexpr sNamedValue serverEmulationWords[] = {
    {"Apache", serverEmulationApache},
    {"MSIIS", serverEmulationMSIIS},
};

// The value of the word, compared ignoring case; 0 for any other text.
template <std::size_t N>
int valueOfWord(const std::string& text, const sNamedValue (&table)[N])
{
    for (const auto& entry : table)
        if (strCompareNoCase(text, entry.word) == 0)
            return entry.value;
    return 0;
}

// Reads the keys of one site's context: the top level for the default site,
// its WEBSITE context for the others.
class sSiteKeys {
public:
    sSiteKeys(const sXPConfigFile& config, const std::string& siteName)
        : config_(config), type_(siteName.empty() ? "" : "WEBSITE"), name_(siteName)
    {
    }

    bool text(const char* key, std::string& value, int index = 0) const
    {
        return config_.getTypeSetting(type_, name_, key, value, true, index) == rvOK;
    }

    // A number that is not one reads as 0; then it is clamped (max below min: no max).
    bool number(const char* key, int32_t& value, int min, int max = -1) const
    {
        std::string found;
        if (!text(key, found))
            return false;
        value = strToInt(found);
        clampToRange(value, min, max);
        return true;
    }

    bool seconds(const char* key, sXPTimeSpanSeconds& span) const
    {
        int32_t count = 0;
        if (!number(key, count, 1))
            return false;
        span = sXPTimeSpanSeconds(count);
        return true;
    }

private:
    const sXPConfigFile& config_;
    std::string type_;
    const std::string& name_;
};

}  // namespace

ereturnvalue sHTTPWebSite::parseConfig(const std::string& siteName, const sXPConfigFile& config, std::string&)
{
    name_ = siteName;
    const sSiteKeys keys(config, siteName);
    std::string value;

    keys.text("ServerName", serverName_);
    keys.text("BindAddress", bindAddress_);
    keys.number("ServerPort", serverPort_, 0);
    if (keys.text("ServerTokens", value))
        serverTokens_ = static_cast<eservertokens>(valueOfWord(value, serverTokenWords));
    if (keys.text("ServerEmulation", value))
        serverEmulation_ = static_cast<eserveremulation>(valueOfWord(value, serverEmulationWords));
    keys.text("ServerAdmin", serverAdmin_);
    keys.text("DocumentRoot", documentRootText_);

    keys.seconds("ConnectionTimeout", connectionTimeout_);
    keys.seconds("ConnectionIdleTimeout", connectionIdleTimeout_);
    keys.number("MaxRequestsPerConnection", maxRequestsPerConnection_, 1);
    keys.number("MaxRequestsPerResourcePerIP", maxRequestsPerResourcePerIP_, 0);
    keys.number("MaxOpenConnectionsPerIP", maxOpenConnectionsPerIP_, 1);
    // The request log writes for this site only when logging was at INFO or more now.
    logLevelSnapshot_ = sXPSystemLog::instance()->getLevel();

    keys.text("LogFile", logFile_);
    if (keys.text("DirectoryIndex", value))
        setDirectoryIndex(value);
    if (keys.text("AllowMethods", value))
        setAllowedMethods(value);
    for (int index = 0; keys.text("Alias", value, index); ++index) {
        std::string url;
        std::string path;
        if (!strSplitFirst(value, url, path, ""))
            continue;
        // Blanks that align the columns belong to neither part.
        strTrimLeft(path);
        addAlias(url, path);
    }
    if (keys.text("EnableDirectoryBrowsing", value))
        enableDirectoryBrowsing_ = isTrueText(value);
    keys.text("DirectoryBrowsingScriptPath", directoryBrowsingScriptPathText_);

    buildServerHeader();
    return rvOK;
}
