#include "platform/os_monitor_desktop.h"

// Built in place of the Qt backend where Qt 6 Widgets was not found.
std::unique_ptr<sOSMonitorUi> osOpenDesktopMonitorUi(std::string&) { return nullptr; }
