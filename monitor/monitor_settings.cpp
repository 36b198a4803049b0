/*
 * Moves the monitor's settings between the registry, the members and the desktop's autostart
 * entry. loadSettings overwrites a member only when its value can be read, so defaults survive a
 * missing key or value. saveSettings does nothing unless settingsDirty_ is set; it writes three
 * flags and then lets updateRunKey bring the autostart entry in line with startOnBootup_.
 */
#include "monitor/monitor_application.h"

#include "foundation/registry.h"
#include "platform/os_autostart.h"
#include "platform/os_registry.h"

namespace {

constexpr std::string_view kStartOnBootup = "startOnBootup";
constexpr std::string_view kStartOnMonitor = "startOnMonitor";
constexpr std::string_view kFirstTimeRun = "firstTimeRun";

void readFlag(std::string_view name, bool& field)
{
    std::uint32_t number = 0;
    if (regReadDword(lwwsRegistryKey, number, name))
        field = number != 0;
}

// A text of any string type, read whole (the server root may be longer than
// the server's readers take): up to its first NUL.
void readText(std::string_view name, sXPFilePath& field)
{
    sOSRegistryValue value;
    if (!sOSRegistry::readValue(lwwsRegistryKey, name, value) ||
        (value.type != regSz && value.type != regExpandSz && value.type != regMultiSz))
        return;
    // Without a NUL, find gives npos and substr keeps the whole text; of a multi-string value only
    // the first string remains.
    field = value.data.substr(0, value.data.find('\0'));
}

bool writeFlag(std::string_view name, bool flag)
{
    return regWriteDword(lwwsRegistryKey, flag ? 1 : 0, name);
}

}  // namespace

bool sMonApplication::loadSettings(bool readAll, bool readService)
{
    const bool opened = sOSRegistry::keyExists(lwwsRegistryKey);
    if (opened) {
        std::uint32_t port = 0;
        if (regReadDword(lwwsRegistryKey, port, regValueAdminSitePort))
            adminSitePort_ = static_cast<std::int32_t>(port);
        if (readAll || readService)
            readFlag(regValueRunAsService, runAsService_);
        if (readAll) {
            readText(regValueServerRoot, serverRoot_);
            readFlag(kStartOnBootup, startOnBootup_);
            readFlag(kStartOnMonitor, startOnMonitor_);
            readFlag(kFirstTimeRun, firstTimeRun_);
        }
    }
    // Makes the first saveSettings write the flags even if the user flipped nothing. This also
    // holds when the key does not exist, as firstTimeRun_ starts out true.
    if (firstTimeRun_)
        settingsDirty_ = true;
    return opened;
}

bool sMonApplication::saveSettings()
{
    if (!settingsDirty_)
        return true;
    if (!sOSRegistry::createKey(lwwsRegistryKey))
        return false;
    firstTimeRun_ = false;
    const bool written = writeFlag(kStartOnBootup, startOnBootup_) && writeFlag(kStartOnMonitor, startOnMonitor_) &&
                         writeFlag(kFirstTimeRun, false);
    if (!written || !updateRunKey())
        return false;
    // Reached only when the flags and the Run entry are done, so after a failure the settings stay
    // dirty and the next saveSettings tries again.
    settingsDirty_ = false;
    return true;
}

// The Run value is an autostart entry of the desktop; an entry that cannot be
// reached counts as a Run key that cannot be opened.
bool sMonApplication::updateRunKey()
{
    bool present = false;
    const eOSAutostart looked = sOSAutostart::isPresent(monRunValueName, present);
    if (looked == eOSAutostart::unavailable)
        return true;
    if (looked != eOSAutostart::done)
        return false;
    if (startOnBootup_) {
        // An existing entry is kept without comparing its path with monitorExePath_; with no path
        // known there is nothing to register, which counts as success.
        if (present || monitorExePath_.text().empty())
            return true;
        return sOSAutostart::create(monRunValueName, monitorExePath_.text()) == eOSAutostart::done;
    }
    if (present)
        return sOSAutostart::remove(monRunValueName) == eOSAutostart::done;
    return true;
}
