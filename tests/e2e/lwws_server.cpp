/*
 * Gives each test a private lwwserv in a temporary folder with its own root, registry, service and
 * runtime folders. The configuration is kept as a template; each launch picks two free ports,
 * writes the filled-in file and starts the program with its console sent to files. start() then
 * waits until the server itself listens, and tries again with other ports if another program took
 * one. Tests watch the server through its files, polled until a text or file appears. The
 * destructor kills a server that still runs before it deletes the folder.
 */
#include "tests/e2e/lwws_server.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not expanded again. The searched text must not be empty.
void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

// Two distinct ports that are free on loopback right now.
void pickFreePorts(int& first, int& second)
{
    int sockets[2] = {-1, -1};
    int ports[2] = {0, 0};
    // Port 0 in the zeroed address lets the system choose. Both sockets stay open until both ports
    // are known, or the second bind could get the first port again. A failed step leaves that port
    // 0.
    for (int i = 0; i < 2; ++i) {
        sockets[i] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (sockets[i] >= 0 && ::bind(sockets[i], reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(sockets[i], reinterpret_cast<sockaddr*>(&address), &length) == 0)
            ports[i] = ntohs(address.sin_port);
    }
    for (int fd : sockets) {
        if (fd >= 0)
            ::close(fd);
    }
    first = ports[0];
    second = ports[1];
}

// A file that cannot be opened gives an empty text, so callers can poll a log that does not exist
// yet.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int countOf(const std::string& text, const std::string& needle)
{
    int count = 0;
    if (needle.empty())
        return 0;
    // Matches do not overlap: "aa" is counted once in "aaa". The empty needle is dealt with above
    // because the search would never advance.
    for (std::size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + needle.size()))
        ++count;
    return count;
}

LwwsServer::LwwsServer()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/lwws-e2e-XXXXXX";
    // mkdtemp replaces the X's in place, so the string afterwards holds the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    base_ = pattern;
    root_ = base_ + "/root";
    registryDir_ = base_ + "/registry";
    serviceDir_ = base_ + "/services";
    runtimeDir_ = base_ + "/runtime";
    for (const std::string& dir : {root_ + "/conf", root_ + "/logs", registryDir_, serviceDir_})
        fs::create_directories(dir);
    ::mkdir(runtimeDir_.c_str(), 0700);
}

LwwsServer::~LwwsServer()
{
    // The server must be gone before its folder is removed, or it could still write there. SIGKILL
    // is used as nobody looks at the exit code any more.
    if (program_.running()) {
        int code = 0;
        program_.sendSignal(SIGKILL);
        program_.waitExit(std::chrono::seconds(10), code);
    }
    std::error_code ignored;
    // The overload with an error code is taken because a destructor must not throw.
    fs::remove_all(base_, ignored);
}

void LwwsServer::writeFile(const std::string& relativePath, const std::string& content, int mode) const
{
    fs::path path = fs::path(root_) / relativePath;
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the content is written before
    // the mode is changed. The mode is set separately so that the umask does not affect it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    ::chmod(path.c_str(), static_cast<mode_t>(mode));
}

std::string LwwsServer::readFile(const std::string& relativePath) const
{
    return slurp(root_ + "/" + relativePath);
}

bool LwwsServer::exists(const std::string& relativePath) const
{
    return fs::exists(fs::path(root_) / relativePath);
}

bool LwwsServer::waitForFile(const std::string& relativePath, std::chrono::milliseconds limit) const
{
    const auto deadline = Clock::now() + limit;
    while (!exists(relativePath)) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void LwwsServer::rewriteConfig() const
{
    // Works on a copy: config_ keeps its tokens, so that the next launch can fill in other ports.
    std::string text = config_;
    replaceAll(text, "@ROOT@", root_);
    replaceAll(text, "@ADMIN_PORT@", std::to_string(adminPort_));
    replaceAll(text, "@PORT@", std::to_string(port_));
    writeFile("conf/lwws.conf", text, 0600);
}

std::string LwwsServer::consoleOutput() const
{
    return slurp(base_ + "/console.out") + slurp(base_ + "/console.err");
}

std::string LwwsServer::lastStandardOutput() const
{
    // Skips what earlier launches wrote: if the file held 300 bytes at the last launch, the result
    // begins at byte 300.
    return slurp(base_ + "/console.out").substr(outStart_);
}

std::string LwwsServer::lastStandardError() const
{
    return slurp(base_ + "/console.err").substr(errStart_);
}

bool LwwsServer::listensOn(int port, bool byThisServer) const
{
    // /proc/net/tcp: "sl local_address rem_address st tx:rx tr:when retrnsmt
    // uid timeout inode", addresses as hex "0100007F:1F90"; state 0A is
    // LISTEN. No probing connection disturbs the server.
    std::istringstream table(slurp("/proc/net/tcp"));
    std::string line;
    // The first line holds the column titles and is dropped.
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        // The port is the hex number after the colon: "0100007F:1F90" gives 0x1F90, which is 8080.
        std::size_t colon = local.find(':');
        if (state != "0A" || colon == std::string::npos || std::strtol(local.c_str() + colon + 1, nullptr, 16) != port)
            continue;
        if (!byThisServer)
            return true;
        // Another test's program may have taken the port between the pick and
        // this server's bind: the listener counts only when it is this process's.
        const std::string wanted = "socket:[" + inode + "]";
        std::error_code error;
        // Each entry in the fd folder is a link, and one to a socket reads like "socket:[12345]"
        // with the inode from the table. If the process has already gone, the error code makes the
        // loop empty and the port does not count.
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid()) + "/fd", error)) {
            std::error_code linkError;
            if (fs::read_symlink(entry.path(), linkError).string() == wanted)
                return true;
        }
    }
    return false;
}

void LwwsServer::preparePorts()
{
    pickFreePorts(port_, adminPort_);
    rewriteConfig();
}

bool LwwsServer::launch()
{
    preparePorts();
    // Inherited LWWS_ variables are removed first, so settings from the tester's shell cannot
    // reach the server; only the three set here do.
    std::vector<std::string> env = environmentWithout("LWWS_");
    env.push_back("LWWS_REGISTRY_DIR=" + registryDir_);
    env.push_back("LWWS_SERVICE_DIR=" + serviceDir_);
    env.push_back("LWWS_RUNTIME_DIR=" + runtimeDir_);
    // The console files are appended to: this start's output begins at their end.
    outStart_ = slurp(base_ + "/console.out").size();
    errStart_ = slurp(base_ + "/console.err").size();
    return program_.start({LWWS_SERVER_PROGRAM, "-c", "-f", configPath()}, env, base_ + "/console.out",
                          base_ + "/console.err", base_);
}

::testing::AssertionResult LwwsServer::start()
{
    // "@PORT@" is not part of "@ADMIN_PORT@", where an underscore precedes PORT, so the two
    // searches do not confuse the tokens.
    bool wantPort = config_.find("@PORT@") != std::string::npos;
    bool wantAdmin = config_.find("@ADMIN_PORT@") != std::string::npos;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!launch())
            return ::testing::AssertionFailure() << "cannot start " << LWWS_SERVER_PROGRAM;
        auto deadline = Clock::now() + std::chrono::seconds(20);
        bool ended = false;
        while (Clock::now() < deadline) {
            // Checked before the ports, so that a server that quits at once, say because its port
            // is taken, does not cost the full 20 seconds.
            if (!program_.running()) {
                ended = true;
                break;
            }
            // A port counts only if the configuration uses its token. With neither token, a
            // running process is enough.
            if ((!wantPort || listensOn(port_, true)) && (!wantAdmin || listensOn(adminPort_, true)))
                return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The server must be stopped before the check below, or its own listener would be taken
        // for another program's.
        if (!ended)
            stop(SIGKILL);
        // Another program may have taken a port between the pick and the bind:
        // it still listens there now that the server has gone.
        bool portTaken = (wantPort && listensOn(port_)) || (wantAdmin && listensOn(adminPort_));
        // Only a taken port is worth another try; after any other failure new ports would not
        // help.
        if (!portTaken)
            return ::testing::AssertionFailure() << "lwwserv did not start listening";
        // The failed try's log goes, so that tests searching it find only lines of the server that
        // finally runs.
        fs::remove(root_ + "/logs/system.log");
    }
    return ::testing::AssertionFailure() << "no free ports for lwwserv";
}

// For runs that should end by themselves, such as a refused configuration. It does not wait for
// ports, and -1 means that the program did not start or was killed at the limit.
int LwwsServer::runToExit(std::chrono::milliseconds limit)
{
    if (!launch())
        return -1;
    int code = -1;
    if (program_.waitExit(limit, code))
        return code;
    stop(SIGKILL);
    return -1;
}

int LwwsServer::stop(int signalNumber, std::chrono::milliseconds limit)
{
    int code = -1;
    program_.sendSignal(signalNumber);
    if (program_.waitExit(limit, code))
        return code;
    // The second wait lets the killed process end before the caller goes on. The result stays -1,
    // so a forced end cannot pass for a normal exit.
    program_.sendSignal(SIGKILL);
    program_.waitExit(std::chrono::seconds(10), code);
    return -1;
}

bool LwwsServer::waitForText(const std::string& relativePath, const std::string& text, int count,
                             std::chrono::milliseconds limit) const
{
    auto deadline = Clock::now() + limit;
    for (;;) {
        // The text is looked for before the clock is checked, so even a limit of zero gets one
        // look. The whole file is counted anew each time, including lines from before the call.
        if (countOf(readFile(relativePath), text) >= count)
            return true;
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string LwwsServer::diagnostics() const
{
    return "--- lwwserv console:\n" + consoleOutput() + "--- logs/system.log:\n" + systemLog() + "---\n";
}
