/*
 * Starts real system programs through sOSChildProcess and checks what they report about
 * themselves. runAndRead is the common path: it spawns with standard output on an sOSPipe, reads
 * to the end of the data and then waits for the child. The text from /proc, pwd or env is then
 * compared with the request. Other tests cover requests that must fail, the ending of a process
 * group, and a pipe whose reader is gone.
 */
#include "platform/os_pipe.h"
#include "platform/os_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace {

// Runs a child with its standard output on a pipe and returns what it printed.
std::string runAndRead(sOSSpawnRequest request)
{
    sOSPipe out;
    EXPECT_TRUE(out.create(0));
    request.standardOutput = out.writeHandle();
    sOSChildProcess child;
    EXPECT_EQ(child.spawn(request), 0);
    // The parent's copy of the write end has to go, or the loop below would never see the end of
    // the data.
    out.closeWrite();
    const int readEnd = out.readHandle();
    std::string text;
    char chunk[4096];
    for (;;) {
        std::size_t count = 0;
        const auto io = out.readSome(chunk, sizeof chunk, count);
        if (io == sOSPipe::eIo::done)
            text.append(chunk, count);
        else if (io == sOSPipe::eIo::endOfData)
            break;
        else if (io == sOSPipe::eIo::wouldBlock)
            child.wait(1000, std::span<const int>(&readEnd, 1));
        else
            break;
    }
    // Comes after the reading: a child that fills the pipe cannot end until somebody empties it.
    EXPECT_EQ(child.wait(5000), sOSChildProcess::eWait::ended);
    return text;
}

std::map<std::string, std::string> statusFields(const std::string& text)
{
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first colon and drops the blanks after it, so "SigBlk:", a tab and sixteen
        // zeros give the key "SigBlk" and the zeros. Lines without a colon are skipped.
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const auto value = line.find_first_not_of(" \t", colon + 1);
        fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return fields;
}

}  // namespace

TEST(OSChildProcess, StartsCleanInItsOwnGroup)
{
    // What this process blocks or ignores must not reach the child.
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigset_t previousMask;
    // Blocked and ignored signals both survive an exec, so without a reset in the spawn they would
    // show up in the child's status.
    pthread_sigmask(SIG_BLOCK, &usr1, &previousMask);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousPipe {};
    sigaction(SIGPIPE, &ignore, &previousPipe);

    sOSSpawnRequest request;
    request.program = "/bin/cat";
    request.arguments = {"cat", "/proc/self/status"};
    const auto status = statusFields(runAndRead(request));

    // Restored before the checks and the second run, so that later tests find the usual signal
    // state.
    sigaction(SIGPIPE, &previousPipe, nullptr);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);

    EXPECT_EQ(status.at("SigBlk"), "0000000000000000");
    // Signals 1-31 only: the C library keeps two real-time signals of its own
    // ignored in the children it spawns.
    EXPECT_EQ(std::stoull(status.at("SigIgn"), nullptr, 16) & 0x7fffffffULL, 0U);

    request.arguments = {"cat", "/proc/self/stat"};
    std::istringstream stat(runAndRead(request));
    std::string pid, name, state, parent, group;
    // The fields are split at blanks, which works because the name, "(cat)", contains none.
    stat >> pid >> name >> state >> parent >> group;
    // A group id equal to its own pid makes the child the leader of a new group, which killGroup
    // relies on to reach the child without the test program.
    EXPECT_EQ(group, pid);
    EXPECT_EQ(parent, std::to_string(getpid()));
}

TEST(OSChildProcess, WorkingDirectoryAndEnvironmentAreTheGivenOnes)
{
    // The pid in the name keeps test programs that run at the same time apart.
    const auto dir = std::filesystem::temp_directory_path() / ("lwws-osproc-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    sOSSpawnRequest request;
    request.program = "/bin/pwd";
    request.workingDirectory = dir.string();
    // canonical resolves links in the temporary path, since pwd may report the real folder.
    EXPECT_EQ(runAndRead(request), std::filesystem::canonical(dir).string() + "\n");

    request = {};
    request.program = "/usr/bin/env";
    request.environment = {"B=2", "A=1 2"};
    // The whole output is compared, so any variable inherited from the test program would fail the
    // check, as would a changed order.
    EXPECT_EQ(runAndRead(request), "B=2\nA=1 2\n");
    std::filesystem::remove_all(dir);
}

TEST(OSChildProcess, RefusesWhatCannotRun)
{
    struct Case {
        const char* what;
        sOSSpawnRequest request;
    };
    std::vector<Case> cases = {
        {"no program", {}},
        {"missing program", {"/nonexistent/program", {}, {}, "", -1, -1, -1}},
        {"missing working directory", {"/bin/true", {}, {}, "/nonexistent/dir", -1, -1, -1}},
        {"NUL in program", {std::string("/bin/true\0x", 11), {}, {}, "", -1, -1, -1}},
        {"NUL in argument", {"/bin/true", {"true", std::string("a\0b", 3)}, {}, "", -1, -1, -1}},
    };
    for (auto& c : cases) {
        sOSChildProcess child;
        EXPECT_NE(child.spawn(c.request), 0) << c.what;
        EXPECT_FALSE(child.started()) << c.what;
    }
}

TEST(OSChildProcess, KillGroupEndsAndWaitReaps)
{
    sOSSpawnRequest request;
    request.program = "/bin/sleep";
    request.arguments = {"sleep", "30"};
    sOSChildProcess child;
    ASSERT_EQ(child.spawn(request), 0);
    // A wait of 0 only polls; timing out shows that the child was still running before the kill.
    EXPECT_EQ(child.wait(0), sOSChildProcess::eWait::timedOut);
    EXPECT_TRUE(child.killGroup());
    EXPECT_EQ(child.wait(5000), sOSChildProcess::eWait::ended);
    EXPECT_TRUE(child.ended());
    EXPECT_TRUE(child.killGroup());  // nothing left to end
}

TEST(OSPipe, WriteWithoutReaderFailsQuietly)
{
    // SIGPIPE is at its default here: a raised one would end the test program.
    sOSPipe pipe;
    ASSERT_TRUE(pipe.create(0));
    // With the only reader closed, a write fails with EPIPE, and by default the system raises
    // SIGPIPE too.
    pipe.closeRead();
    std::size_t count = 0;
    EXPECT_EQ(pipe.writeSome("x", 1, count), sOSPipe::eIo::peerGone);
    sigset_t pending;
    sigpending(&pending);
    // Merely blocking the signal during the write would leave it pending, to strike later; this
    // check rules that out.
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}
