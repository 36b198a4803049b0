// Plays lwwserv for the monitor's unit tests; the monitor runs it in its own folder.
//   -i / -u       sets / clears the registry value "runAsService" and ends with 0;
//                 with a file "setup-fails" beside it, it changes nothing and ends with 1.
//   -c -f <path>  writes state 2 into the status block, then a report to
//                 LWWS_STUB_REPORT (its pid, its arguments one a line, whether it
//                 leads a session of its own and whether its standard input is
//                 /dev/null), and serves the block as the server does (while a
//                 file "hold-start" lies beside it, it waits before it writes): request 2 writes
//                 state 4 and ends (unless a file "ignores-stop" lies beside it), request 3 is taken. It ends by itself after 30 s.

#include "foundation/registry.h"
#include "foundation/status_block.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

bool stdinIsDevNull()
{
    struct stat in {};
    struct stat null {};
    return ::fstat(0, &in) == 0 && ::stat("/dev/null", &null) == 0 && in.st_rdev == null.st_rdev &&
           S_ISCHR(in.st_mode);
}

// The monitor starts its server in the program's folder.
bool besideMe(const char* name) { return ::access(name, F_OK) == 0; }

// Written once state 2 is in the block, so a test that sees it sees a running server.
void writeReport(int argc, char** argv)
{
    const char* report = std::getenv("LWWS_STUB_REPORT");
    if (report == nullptr)
        return;
    std::ofstream out(report, std::ios::trunc);
    out << "pid " << ::getpid() << "\n";
    for (int i = 1; i < argc; ++i)
        out << "arg " << argv[i] << "\n";
    out << "session " << (::getsid(0) == ::getpid()) << "\n";
    out << "null-input " << stdinIsDevNull() << "\n";
}

int serve(int argc, char** argv)
{
    sXPStatusBlock block;
    if (block.open() != rvOK)
        return 3;
    // A test holds the start back to see the block before the server writes to it.
    for (int i = 0; i < 500 && besideMe("hold-start"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    block.read(true);
    block.setState(ssRunning);
    block.write(false);
    writeReport(argc, argv);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (block.read(true) != rvOK)
            continue;
        const eserverrequest request = block.request();
        if (request == srStop && !besideMe("ignores-stop")) {
            block.setRequest(srDone);
            block.setState(ssStopped);
            block.write(false);
            return 0;
        }
        if (request == srRestart) {
            block.setRequest(srDone);
            block.setState(ssRunning);
            block.write(false);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string option = argc > 1 ? argv[1] : "";
    if (option == "-i" || option == "-u") {
        if (besideMe("setup-fails"))
            return 1;
        return regWriteDword(lwwsRegistryKey, option == "-i" ? 1 : 0, regValueRunAsService) ? 0 : 1;
    }
    return serve(argc, argv);
}
