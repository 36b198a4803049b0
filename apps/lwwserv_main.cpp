#include "platform/os_signals.h"
#include "platform/os_socket_startup.h"
#include "webserver/server_entry.h"

int main(int argc, char** argv)
{
    // Before any thread exists: no socket may become descriptor 0 to 2, and
    // only the signal watcher takes the control signals.
    sOSSocketStartup::ensureStandardDescriptors();
    osBlockControlSignals();
    // The script host registers its link (webserver/script_link.h) here, before
    // the application is made; without it the server runs with the HTTP module alone.
    return parseCommandLine(argc, argv);
}
