/*
 * Holds the monitor's state in one process-wide object: the OS version, the string table, the
 * program paths and the start-up choices. loadStrings fills the table and the module path from the
 * program's resources, and string then answers from that table alone. The two flips change memory
 * and set settingsDirty_; nothing reaches the registry until saveSettings runs.
 */
#include "monitor/monitor_application.h"

#include "foundation/process_instance.h"

namespace {

sXPProcessInstance<sMonApplication> theApplication;

// A loaded resource string holds at most this many characters.
constexpr std::size_t kStringLimit = 99;

}  // namespace

sMonApplication* sMonApplication::instance() { return theApplication.get(); }

void sMonApplication::destroyInstance() { theApplication.destroy(); }

sMonApplication::sMonApplication()
    : serverProcess_(std::make_unique<sXPProcess>()),
      statusBlock_(std::make_unique<sXPStatusBlock>()),
      systemInfo_(std::make_unique<sMonOsSystemInfo>()),
      serviceManager_(std::make_unique<sMonOsServiceManager>())
{
}

// A server process that still runs goes on alone; the status block's handles close.
sMonApplication::~sMonApplication() = default;

void sMonApplication::readOsVersion()
{
    sOSVersion version;
    // A failed read leaves osVersion_ as it was, so isWindowsNT keeps its last answer.
    if (systemInfo_ && systemInfo_->readVersion(version))
        osVersion_ = version;
}

bool sMonApplication::isWindowsNT() const { return osVersion_.platformId == osPlatformWithServices; }

void sMonApplication::loadStrings(const sMonProgramInstance& program)
{
    for (const sMonStringResource& resource : monStringResources)
        loadString(program, resource.id);
    storeModulePath(program);
}

void sMonApplication::loadString(const sMonProgramInstance& program, int id)
{
    const std::string_view* text = findStringResource(program.strings, id);
    // An id without a resource is stored as "XXXX", which stays visible in the menu, while string
    // gives an empty text for an id that was never loaded.
    strings_[id] = text != nullptr ? std::string(text->substr(0, kStringLimit)) : "XXXX";
}

std::string sMonApplication::string(int id) const
{
    auto found = strings_.find(id);
    return found != strings_.end() ? found->second : std::string();
}

void sMonApplication::storeModulePath(const sMonProgramInstance& program) { ownModulePath_ = program.modulePath; }

bool sMonApplication::setServerExePath(const sXPFilePath& folder, const std::string& fileName)
{
    // The member is overwritten even when no such file exists, so a caller that gets false has to
    // clear it or try another folder.
    serverExePath_ = folder;
    serverExePath_.append(sXPFilePath(fileName));
    return serverExePath_.kind() == pathFile;
}

void sMonApplication::flipStartOnBootup()
{
    startOnBootup_ = !startOnBootup_;
    settingsDirty_ = true;
}

void sMonApplication::flipStartOnMonitor()
{
    startOnMonitor_ = !startOnMonitor_;
    settingsDirty_ = true;
}
