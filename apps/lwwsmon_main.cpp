#include "monitor/monitor_window.h"
#include "platform/os_monitor_headless.h"
#include "platform/os_socket_startup.h"

int main()
{
    // A closed standard stream would otherwise be taken by the first file opened.
    sOSSocketStartup::ensureStandardDescriptors();
    // The headless backend: effects as lines on standard output, the user's
    // side on standard input. A desktop backend takes its place where a
    // display is reachable.
    sOSMonitorHeadless ui;
    return monitorMain(ui, currentProgramInstance());
}
