/*
 * Builds the addresses and file paths the monitor opens and hands them to openInShell, which
 * returns false while no UI port is set.
 */
#include "monitor/monitor_application.h"

#include "platform/os_monitor_ui.h"

std::string sMonApplication::adminBaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(adminSitePort_) + "/";
}

bool sMonApplication::openAdministration()
{
    // Reads the port again, so a change made in the registry since the last load takes effect;
    // without the key the old port stays.
    loadSettings(false, false);
    return openInShell(adminBaseUrl());
}

bool sMonApplication::openStatistics() { return openInShell(adminBaseUrl() + "index.wlw?selop=statistics"); }

bool sMonApplication::openHelp()
{
    if (serverRoot_.text().empty())
        return false;
    // An absolute path, so the opener never reads it as an option.
    sXPFilePath file(serverRoot_);
    if (file.isRelative()) {
        sXPFilePath current;
        if (current.setToCurrentDirectory() != rvOK)
            return false;
        file.prepend(current);
    }
    file.append(sXPFilePath("help/index.html"));
    return openInShell(file.text());
}

bool sMonApplication::openHomePage() { return openInShell(monHomePage); }

bool sMonApplication::openInShell(const std::string& target)
{
    return ui_ != nullptr && ui_->openInShell(target);
}
