#include "monitor/monitor_window.h"
#include "platform/os_monitor_desktop.h"
#include "platform/os_monitor_headless.h"
#include "platform/os_socket_startup.h"
#include "platform/os_system_log.h"

int main()
{
    // A closed standard stream would otherwise be taken by the first file opened.
    sOSSocketStartup::ensureStandardDescriptors();
    const sMonProgramInstance program = currentProgramInstance();
    // The tray icon on a desktop with a notification area; else the headless
    // backend: effects as lines on standard output, the user's side on
    // standard input.
    std::string reason;
    if (std::unique_ptr<sOSMonitorUi> desktop = osOpenDesktopMonitorUi(reason))
        return monitorMain(*desktop, program);
    if (!reason.empty())
        osSystemLogWarning("lwwsmon", reason + "; running headless");
    sOSMonitorHeadless ui;
    return monitorMain(ui, program);
}
