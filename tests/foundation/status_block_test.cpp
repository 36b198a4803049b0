/*
 * Checks a block of five text lines shared between processes: state, request, info flag, message
 * and a reserved line. One side opens it, reads, changes fields and writes all of them back, with
 * a signal if the other side should wake. The tests use both a block in this process and a peer
 * program driven through pipes, which can be killed to imitate a crash. Both processes find the
 * same shared files through the LWWS_RUNTIME_DIR variable, so the fixture sets it before any block
 * is opened or peer started.
 */
#include "foundation/shared_text_block.h"
#include "foundation/status_block.h"
#include "tests/foundation/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* blockName = "LunaweirLWWSMMFile";

// The peer program in a process of its own, driven line by line through pipes.
class Peer {
public:
    Peer()
    {
        int input[2];
        int output[2];
        // With O_CLOEXEC the peer inherits only the two copies made below as its standard input
        // and output. Otherwise it would also hold the writing end of its own input and never see
        // that input end.
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        char program[] = LWWS_STATUS_BLOCK_PEER;
        char* arguments[] = {program, nullptr};
        // The environment is passed on so that the peer gets the runtime folder set by the
        // fixture. On failure pid stays -1, which kill skips and the tests can check.
        if (::posix_spawn(&pid, program, &actions, nullptr, arguments, environ) != 0)
            pid = -1;
        // This side then closes its copies of the peer's ends. Without that, a read after the
        // peer's death would not report the end of the output.
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        toPeer = input[1];
        fromPeer = output[0];
    }
    ~Peer()
    {
        // The peer may be stuck in a wait or holding the semaphore, where closing its input would
        // not end it, so it is killed first.
        kill();
        ::close(toPeer);
        ::close(fromPeer);
    }

    void send(const std::string& line)
    {
        std::string text = line + "\n";
        ASSERT_EQ(::write(toPeer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // The next line of the peer's, or "(none)" when none comes in time.
    std::string receive(std::chrono::milliseconds timeout = 5000ms)
    {
        // One deadline covers the whole call, so output that trickles in without a line end cannot
        // stretch the wait.
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // One read may bring several lines, such as "taken 2" and "served 1" together. The
            // rest stays in pending and is handed out by the next call before anything is read.
            if (std::size_t end = pending.find('\n'); end != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready {fromPeer, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                return "(none)";
            char chunk[256];
            ssize_t count = ::read(fromPeer, chunk, sizeof chunk);
            if (count <= 0)
                return "(none)";
            pending.append(chunk, static_cast<std::size_t>(count));
        }
    }
    std::string call(const std::string& line)
    {
        send(line);
        return receive();
    }
    void kill()
    {
        // A pid of -1 would address every process the user may signal, so the check is essential.
        // Waiting for the child ensures that it is gone, with its files and locks released, when
        // this returns; a second call does nothing.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }

    pid_t pid = -1;

private:
    int toPeer = -1;
    int fromPeer = -1;
    std::string pending;
};

class StatusBlockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder for each test keeps its shared files apart from those of other tests and of a
        // running server.
        ASSERT_FALSE(folder.text().empty());
        ::setenv("LWWS_RUNTIME_DIR", folder.text().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("LWWS_RUNTIME_DIR"); }

    // The block's text, read through a text block of its own.
    std::string rawText()
    {
        // A separate object sees the text as another user of the block would, not the values
        // cached in the status block under test. It opens only an existing block, so some status
        // block must be open already.
        sXPSharedTextBlock block(blockName);
        std::string text;
        if (!block.openExisting() || !block.readText(text))
            return "(not open)";
        return text;
    }
    void setRawText(const std::string& text)
    {
        sXPSharedTextBlock block(blockName);
        ASSERT_TRUE(block.openExisting());
        ASSERT_TRUE(block.writeText(text));
    }

    TempFolder folder;
};

unsigned modeOf(const std::string& path)
{
    struct stat st {};
    // lstat looks at a link itself, not at its target. The failure value 0xFFFF lies outside the
    // mask 07777, so it can never equal a real mode.
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFu;
}

}  // namespace

TEST_F(StatusBlockTest, FreshBlockReadsBlankAndWritesFiveLines)
{
    sXPStatusBlock status;
    ASSERT_EQ(status.open(), rvOK);
    EXPECT_TRUE(status.isCreator());
    EXPECT_EQ(status.open(), rvOK) << "a second open changes nothing";
    ASSERT_EQ(status.read(false), rvOK);
    EXPECT_EQ(status.state(), ssUnknown);
    EXPECT_EQ(status.request(), srNone);
    EXPECT_FALSE(status.infoFlag());
    status.setState(ssRunning);
    ASSERT_EQ(status.write(false), rvOK);
    // Four line ends separate five lines: state 2, request 0, flag F, then an empty message and an
    // empty reserved line.
    EXPECT_EQ(rawText(), "2\n0\nF\n\n");

    // The shared objects are private files in the runtime folder.
    for (const char* name : {"LunaweirLWWSMMFile", "LunaweirLWWSMMFileSemaphore", "LunaweirLWWSMMFileUpdateEvent"})
        EXPECT_EQ(modeOf(folder / name), 0600u) << name;
    EXPECT_EQ(fs::file_size(folder / blockName), sXPSharedTextBlock::blockSize);

    EXPECT_EQ(status.close(), rvOK);
    EXPECT_FALSE(status.isCreator());
    EXPECT_EQ(status.close(), rvOK) << "closing a closed block does nothing";
}

TEST_F(StatusBlockTest, ReadsAndRewritesTheLines)
{
    sXPStatusBlock status;
    ASSERT_EQ(status.open(), rvOK);
    struct Case {
        const char* text;
        eserverstate state;
        eserverrequest request;
        bool info;
        eserverstate written;
        const char* after;
    };
    // Text that is not understood falls back to a default: state 7, request "abc" and flag "TT"
    // read as unknown, none and false. Request 5 is different, being a number, and is kept and
    // written back. A lower-case t counts as true and is rewritten as T, missing lines read as
    // blank, and the message and reserved line survive a write that only changed the state.
    const Case cases[] = {
        {"2\n3\nt\nhello\nkept", ssRunning, srRestart, true, ssRunning, "2\n3\nT\nhello\nkept"},
        {"7\nabc\nTT\n\n", ssUnknown, srNone, false, ssStopped, "4\n0\nF\n\n"},
        {"-1\n5\nF\n\n", ssUnknown, static_cast<eserverrequest>(5), false, ssError, "5\n5\nF\n\n"},
        {"3\n1", ssBusy, srDone, false, ssBusy, "3\n1\nF\n\n"},
        // A sixth line is dropped by the next write; a message that held an
        // LF has pushed its tail into the reserved line.
        {"1\n2\nF\nfirst\nsecond\nthird", ssStarting, srStop, false, ssStarting, "1\n2\nF\nfirst\nsecond"},
        {"", ssUnknown, srNone, false, ssRunning, "2\n0\nF\n\n"},
    };
    for (const Case& c : cases) {
        // The same status object serves all cases, so each read must replace every field of the
        // previous one. The last case, an empty text, would otherwise show leftovers.
        setRawText(c.text);
        ASSERT_EQ(status.read(false), rvOK) << c.text;
        EXPECT_EQ(status.state(), c.state) << c.text;
        EXPECT_EQ(status.request(), c.request) << c.text;
        EXPECT_EQ(status.infoFlag(), c.info) << c.text;
        status.setState(c.written);
        ASSERT_EQ(status.write(false), rvOK) << c.text;
        EXPECT_EQ(rawText(), c.after) << c.text;
    }
}

TEST_F(StatusBlockTest, ClosedBlockRefusesEverything)
{
    sXPStatusBlock status;
    EXPECT_EQ(status.read(false), rvOSException);
    EXPECT_EQ(status.write(false), rvOSException);
    EXPECT_EQ(status.signalUpdate(), rvOSException);
    EXPECT_EQ(status.waitForUpdate(), rvOSException);
    EXPECT_FALSE(status.isCreator());
}

TEST_F(StatusBlockTest, PlantedLinkIsRefused)
{
    std::string target = folder / "target";
    std::ofstream(target) << "precious";
    // The link takes the place of the block's file before the first open, so opening would reach
    // the target if links were followed.
    fs::create_symlink(target, folder / blockName);
    sXPStatusBlock status;
    EXPECT_EQ(status.open(), rvError);
    EXPECT_EQ(status.write(false), rvOSException);
    std::ifstream in(target);
    std::string content;
    in >> content;
    // Unchanged content shows that the refused open neither emptied nor overwrote the target.
    EXPECT_EQ(content, "precious");
    EXPECT_TRUE(fs::is_symlink(folder / blockName)) << "the link is neither followed nor replaced";
}

TEST_F(StatusBlockTest, CloseWakesAWaiterOfTheSameProcess)
{
    // The server's stop step signals the event and closes the block while its
    // command thread waits; the waiter must wake, not hang on a reset event.
    sXPStatusBlock status;
    ASSERT_EQ(status.open(), rvOK);
    // A plain variable is enough, because it is read only after the join.
    ereturnvalue result = rvUnknown;
    std::thread waiter([&] { result = status.waitForUpdate(); });
    // Time for the waiter to begin its wait, also on a loaded machine.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(status.signalUpdate(), rvOK);
    // Follows the signal at once, so the waiter may not have run yet when the block closes under
    // it.
    EXPECT_EQ(status.close(), rvOK);
    waiter.join();
    EXPECT_EQ(result, rvOK);
}

TEST_F(StatusBlockTest, MonitorAndServerTalkAcrossProcesses)
{
    Peer server;
    ASSERT_GT(server.pid, 0);
    // The peer prints results as numbers: the first 1 is rvOK, the second says that it created the
    // block.
    ASSERT_EQ(server.call("open"), "open 1 1");
    ASSERT_EQ(server.call("state 2"), "write 1");

    sXPStatusBlock monitor;
    ASSERT_EQ(monitor.open(), rvOK);
    EXPECT_FALSE(monitor.isCreator()) << "the server's block already existed";
    // A write stores every field, so the monitor has to read first. Otherwise its later request
    // would replace the server's state 2 with unknown.
    ASSERT_EQ(monitor.read(false), rvOK);
    EXPECT_EQ(monitor.state(), ssRunning);

    // Requests 5, then 3 (restart), then 2 (stop): each is taken and written
    // back as 1 by the other process, which the update event woke.
    for (eserverrequest request : {static_cast<eserverrequest>(5), srRestart, srStop}) {
        server.send("serve");
        // Time for the peer to take the command and begin its wait.
        std::this_thread::sleep_for(20ms);
        monitor.setRequest(request);
        ASSERT_EQ(monitor.write(true), rvOK);
        EXPECT_EQ(server.receive(), "taken " + std::to_string(request));
        if (request == srRestart || request == srStop) {
            EXPECT_EQ(server.receive(), "served 1");
        }
        // The peer writes the block before it prints "taken", so after that line the request is
        // already marked done.
        ASSERT_EQ(monitor.read(false), rvOK);
        EXPECT_EQ(monitor.request(), srDone);
        EXPECT_EQ(monitor.state(), ssRunning);
        if (request == static_cast<eserverrequest>(5)) {
            // Still serving: a stop ends that round.
            monitor.setRequest(srStop);
            ASSERT_EQ(monitor.write(true), rvOK);
            // The peer's loop ends only on 2 or 3; after request 5 it went back to waiting and
            // could take this stop.
            EXPECT_EQ(server.receive(), "taken 2");
            EXPECT_EQ(server.receive(), "served 1");
        }
    }
    // The server's state write carries the request it took.
    ASSERT_EQ(server.call("state 4"), "write 1");
    EXPECT_EQ(rawText(), "4\n1\nF\n\n");

    // A signal without a new request wakes the server but writes nothing.
    server.send("serve");
    std::this_thread::sleep_for(20ms);
    ASSERT_EQ(monitor.signalUpdate(), rvOK);
    // The request is still 1, so the woken peer goes straight back to its wait without printing.
    // It is still waiting when the test ends, and the destructor kills it.
    EXPECT_EQ(server.receive(200ms), "(none)");
    EXPECT_EQ(rawText(), "4\n1\nF\n\n");
}

TEST_F(StatusBlockTest, CrashedHolderLeavesNoLiveBlock)
{
    Peer server;
    ASSERT_EQ(server.call("open"), "open 1 1");
    ASSERT_EQ(server.call("state 2"), "write 1");
    // Returns after the process has been reaped, so no live user of the block is left when the
    // monitor opens it.
    server.kill();

    sXPStatusBlock monitor;
    ASSERT_EQ(monitor.open(), rvOK);
    EXPECT_TRUE(monitor.isCreator()) << "a dead server's block is no running server";
    ASSERT_EQ(monitor.read(false), rvOK);
    // The dead server had written state 2. Reading unknown shows that the new creator started from
    // a blank block.
    EXPECT_EQ(monitor.state(), ssUnknown);
}

TEST_F(StatusBlockTest, CrashedSemaphoreHolderLeavesNoLock)
{
    sXPStatusBlock monitor;
    ASSERT_EQ(monitor.open(), rvOK);
    monitor.setState(ssStopped);
    ASSERT_EQ(monitor.write(false), rvOK);

    Peer peer;
    // The 0 says that the monitor's block was already there, so both processes share it and its
    // semaphore.
    ASSERT_EQ(peer.call("open"), "open 1 0");
    ASSERT_EQ(peer.call("hold"), "holding");
    peer.kill();

    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(monitor.read(false), rvOK);
    // The read needs the semaphore the dead peer held. Getting it this quickly shows that it was
    // released by the death, and the write below shows that it can be taken again.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(monitor.state(), ssStopped);
    monitor.setState(ssRunning);
    EXPECT_EQ(monitor.write(false), rvOK);
    EXPECT_EQ(rawText(), "2\n0\nF\n\n");
}
