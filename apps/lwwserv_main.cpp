#include "platform/os_signals.h"
#include "platform/os_socket_startup.h"
#include "serverscript/script_link_adapter.h"
#include "webserver/server_entry.h"

int main(int argc, char** argv)
{
    // Before any thread exists: no socket may become descriptor 0 to 2, and
    // only the signal watcher takes the control signals.
    sOSSocketStartup::ensureStandardDescriptors();
    osBlockControlSignals();
    // The script host's link, before the application is made, so that its
    // constructor finds it.
    static sScriptLinkAdapter scriptLinkAdapter;
    registerScriptLink(&scriptLinkAdapter);
    return parseCommandLine(argc, argv);
}
