#pragma once

#include <span>
#include <string_view>

// The monitor's string resources: id and text.
struct sMonStringResource {
    int id;
    std::string_view text;
};

enum emonstringid : int {
    strWindowTitle = 103,
    strCaption = 121,
    strInstallDone = 122,
    strInstallFailed = 123,
    strUninstallDone = 124,
    strUninstallFailed = 125,
    strMakerName = 206,
    strTipNotRunning = 210,
    strTipError = 215,
    strMenuAbout = 216,
    strMenuAdministration = 217,
    strMenuStatistics = 218,
    strMenuStart = 219,
    strMenuStop = 220,
    strMenuRestart = 221,
    strMenuExit = 222,
    strMenuHelp = 223,
    strMenuHomePage = 227,
    strMenuStartOnBoot = 228,
    strMenuStartOnRun = 229,
    strMenuInstall = 230,
    strMenuUninstall = 231,
};

// Every string the program carries, in id order.
extern const std::span<const sMonStringResource> monStringResources;

// The resource's text, or null when the set has no string of that id.
const std::string_view* findStringResource(std::span<const sMonStringResource> set, int id);
