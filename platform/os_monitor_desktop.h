#pragma once

#include "platform/os_monitor_ui.h"

#include <memory>
#include <string>

// The monitor's desktop backend: made when a display is reachable (DISPLAY or
// WAYLAND_DISPLAY set) and a notification area answers on it; null otherwise,
// and the monitor runs headless. reason says why a reachable display was not
// taken; it stays empty when no display is reachable or the program was built
// without a desktop backend.
std::unique_ptr<sOSMonitorUi> osOpenDesktopMonitorUi(std::string& reason);
