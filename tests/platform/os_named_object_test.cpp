/*
 * Tests the named objects, semaphores and events that processes share through files in a runtime
 * folder. Each test points LWWS_RUNTIME_DIR at its own temporary folder, so names such as "Block"
 * do not collide between tests. The rule behind most checks is that an object lives as long as
 * some holder has it open, whatever file remains on disk. Forked children act as the other
 * process; killing one shows that a crash frees what it held.
 */
#include "platform/os_named_event.h"
#include "platform/os_named_object.h"
#include "platform/os_named_semaphore.h"
#include "platform/os_runtime_dir.h"
#include "tests/foundation/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A private runtime folder for each test, named by LWWS_RUNTIME_DIR.
class NamedObjectTest : public ::testing::Test {
protected:
    // Must be set before a test opens its first object, since the folder is found through this
    // variable.
    void SetUp() override { ::setenv("LWWS_RUNTIME_DIR", folder.text().c_str(), 1); }
    void TearDown() override { ::unsetenv("LWWS_RUNTIME_DIR"); }
    std::string pathOf(const std::string& name) const { return folder / name; }

    TempFolder folder;
};

unsigned modeOf(const std::string& path)
{
    // lstat describes a link itself, not its target. On failure the result is 0xFFFF, which no
    // mode masked with 07777 can equal.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFu;
}

// A child process that runs body, tells the parent "ready" through a pipe and
// then waits to be killed.
class Holder {
public:
    template <typename Body>
    explicit Holder(Body body)
    {
        int ends[2];
        if (::pipe(ends) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::close(ends[0]);
            // The body must keep what it opens in static objects: its locals end when it returns,
            // but the child has to go on holding them.
            bool ok = body();
            char mark = ok ? 'r' : 'f';
            (void)!::write(ends[1], &mark, 1);
            // The child never returns into the test program, which would run the remaining tests a
            // second time.
            for (;;)
                ::pause();
        }
        ::close(ends[1]);
        char mark = 0;
        // The parent closed its own write end first, so a child that dies early gives an end of
        // data here, and ready stays false instead of the read hanging.
        ready = pid > 0 && ::read(ends[0], &mark, 1) == 1 && mark == 'r';
        ::close(ends[0]);
    }
    ~Holder() { kill(); }
    // Waiting for the child makes sure that it is gone, with its descriptors closed, before the
    // test goes on. Resetting pid makes a second call, such as the destructor's, do nothing. The
    // global kill needs its "::" because this method hides the name.
    void kill()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }

    pid_t pid = -1;
    bool ready = false;
};

}  // namespace

TEST_F(NamedObjectTest, ObjectLivesWhileAnyHolderHasIt)
{
    sOSNamedObject first;
    ASSERT_EQ(first.open("Block", 64, eOSNamedOpen::openOrCreate), eOSNamedResult::opened);
    EXPECT_TRUE(first.created());
    EXPECT_EQ(first.path(), pathOf("Block"));
    EXPECT_EQ(modeOf(pathOf("Block")), 0600u);
    // Six bytes take the terminator along, so the other holders can compare the memory as a
    // string.
    std::memcpy(first.data(), "alive", 6);

    sOSNamedObject second;
    // While a holder lives, createOnly must fail, and existing must join the same memory.
    EXPECT_EQ(second.open("Block", 64, eOSNamedOpen::createOnly), eOSNamedResult::exists);
    ASSERT_EQ(second.open("Block", 64, eOSNamedOpen::existing), eOSNamedResult::opened);
    EXPECT_FALSE(second.created());
    EXPECT_STREQ(static_cast<const char*>(second.data()), "alive");

    // The creator leaves first on purpose: the object belongs to all its holders, so second alone
    // must keep it and its content alive.
    first.close();
    sOSNamedObject third;
    ASSERT_EQ(third.open("Block", 64, eOSNamedOpen::openOrCreate), eOSNamedResult::opened);
    EXPECT_FALSE(third.created()) << "second still holds it";
    EXPECT_STREQ(static_cast<const char*>(third.data()), "alive");

    second.close();
    third.close();
    // Nobody holds it now: the file is still there, but the object is gone.
    EXPECT_TRUE(fs::exists(pathOf("Block")));
    sOSNamedObject fourth;
    EXPECT_EQ(fourth.open("Block", 64, eOSNamedOpen::existing), eOSNamedResult::missing);
    // createOnly succeeds although the file exists, because what counts is a living holder and not
    // the file. The old "alive" must not show through.
    ASSERT_EQ(fourth.open("Block", 64, eOSNamedOpen::createOnly), eOSNamedResult::opened);
    EXPECT_TRUE(fourth.created());
    EXPECT_EQ(static_cast<const char*>(fourth.data())[0], '\0') << "a new object starts zero-filled";
}

TEST_F(NamedObjectTest, CrashedHolderLeavesNothingAlive)
{
    Holder holder([] {
        static sOSNamedObject held;  // open until the kill
        if (held.open("Block", 64, eOSNamedOpen::openOrCreate) != eOSNamedResult::opened)
            return false;
        std::memcpy(held.data(), "alive", 6);
        return true;
    });
    ASSERT_TRUE(holder.ready);
    {
        sOSNamedObject peer;
        ASSERT_EQ(peer.open("Block", 64, eOSNamedOpen::existing), eOSNamedResult::opened);
        EXPECT_STREQ(static_cast<const char*>(peer.data()), "alive");
    }
    holder.kill();

    sOSNamedObject after;
    EXPECT_EQ(after.open("Block", 64, eOSNamedOpen::existing), eOSNamedResult::missing);
    ASSERT_EQ(after.open("Block", 64, eOSNamedOpen::openOrCreate), eOSNamedResult::opened);
    EXPECT_TRUE(after.created());
    EXPECT_EQ(static_cast<const char*>(after.data())[0], '\0');
}

TEST_F(NamedObjectTest, RefusesWhatIsNotOurOwnPlainFile)
{
    std::string elsewhere = pathOf("elsewhere");
    std::ofstream(elsewhere) << "precious";
    fs::create_symlink(elsewhere, pathOf("Linked"));
    fs::create_directory(pathOf("Folder"));
    ASSERT_EQ(::mkfifo(pathOf("Fifo").c_str(), 0600), 0);
    std::ofstream(pathOf("Foreign")) << "x";
    bool root = ::geteuid() == 0;
    if (root) {
        // The test runs as uid 0 here, so after this the file has an owner other than the process.
        ASSERT_EQ(::chown(pathOf("Foreign").c_str(), 65534, 65534), 0);
    }

    struct Case {
        const char* name;
        eOSNamedResult expected;
    };
    const Case cases[] = {
        {"Linked", eOSNamedResult::refused}, {"Folder", eOSNamedResult::refused},
        {"Fifo", eOSNamedResult::refused},   {"", eOSNamedResult::refused},
        {"a/b", eOSNamedResult::refused},    {"..", eOSNamedResult::refused},
        {"Foreign", root ? eOSNamedResult::refused : eOSNamedResult::opened},
    };
    for (const Case& c : cases) {
        // Both modes are tried, so that openOrCreate cannot get round a refusal by making or
        // replacing something under the name.
        for (eOSNamedOpen how : {eOSNamedOpen::existing, eOSNamedOpen::openOrCreate}) {
            sOSNamedObject object;
            EXPECT_EQ(object.open(c.name, 16, how), c.expected) << c.name;
        }
    }
    std::ifstream in(elsewhere);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "precious") << "the link's target is never touched";
}

TEST_F(NamedObjectTest, RuntimeFolderIsMadePrivateAndChecked)
{
    // This folder does not exist yet; the first open has to make it, with mode 0700.
    std::string fresh = pathOf("run");
    ::setenv("LWWS_RUNTIME_DIR", fresh.c_str(), 1);
    sOSNamedObject object;
    ASSERT_EQ(object.open("Block", 16, eOSNamedOpen::openOrCreate), eOSNamedResult::opened);
    EXPECT_EQ(modeOf(fresh), 0700u);
    object.close();

    struct Case {
        const char* what;
        void (*prepare)(const std::string& path);
    };
    const Case cases[] = {
        {"a link to a folder", [](const std::string& path) { fs::create_symlink(fs::path(path).parent_path() / "run", path); }},
        {"a folder others may write", [](const std::string& path) {
             // The permissions need a separate chmod, since the umask would take bits away from
             // those given at creation.
             fs::create_directory(path);
             ::chmod(path.c_str(), 0777);
         }},
        {"a file", [](const std::string& path) { std::ofstream(path) << "x"; }},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Numbered names, "bad0" to "bad2", give each case a fresh path beside "run".
        std::string path = pathOf("bad" + std::to_string(index++));
        c.prepare(path);
        ::setenv("LWWS_RUNTIME_DIR", path.c_str(), 1);
        // A bad folder gives failed, while a bad name or file inside a good folder gives refused.
        EXPECT_EQ(object.open("Block", 16, eOSNamedOpen::openOrCreate), eOSNamedResult::failed) << c.what;
    }
}

TEST_F(NamedObjectTest, SemaphoreExcludesOtherHoldersAndSurvivesACrash)
{
    sOSNamedSemaphore mine;
    sOSNamedSemaphore other;
    ASSERT_EQ(mine.open("Lock", eOSNamedOpen::openOrCreate), eOSNamedResult::opened);
    ASSERT_EQ(other.open("Lock", eOSNamedOpen::existing), eOSNamedResult::opened);
    ASSERT_TRUE(mine.acquire(0));
    auto start = std::chrono::steady_clock::now();
    // Both semaphores are in this process, yet the second cannot enter. It must also use up its 50
    // ms, as an early return would show up in the next check.
    EXPECT_FALSE(other.acquire(50));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    mine.release();
    ASSERT_TRUE(other.acquire(0));
    // Has to come before the fork below: the child acquires within 1000 ms or reports that it is
    // not ready.
    other.release();

    Holder holder([] {
        static sOSNamedSemaphore held;
        return held.open("Lock", eOSNamedOpen::existing) == eOSNamedResult::opened && held.acquire(1000);
    });
    ASSERT_TRUE(holder.ready);
    EXPECT_FALSE(mine.acquire(20)) << "the other process holds it";
    holder.kill();
    // No release was ever called for this hold, so only the end of the child can have freed it.
    EXPECT_TRUE(mine.acquire(1000)) << "the kernel gave it up with its dead holder";
    mine.release();
    EXPECT_TRUE(other.acquire(0)) << "and it works as before";
    other.release();
}

TEST_F(NamedObjectTest, EventIsManualResetAndWakesOtherProcesses)
{
    sOSNamedEvent event;
    ASSERT_EQ(event.open("Event", eOSNamedOpen::openOrCreate), eOSNamedResult::opened);
    EXPECT_FALSE(event.isSet());
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(event.wait(30), sOSNamedEvent::eWait::timedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    ASSERT_TRUE(event.set());
    EXPECT_EQ(event.wait(0), sOSNamedEvent::eWait::signalled);
    // A wait that used up the signal would hang here, since -1 means no limit.
    EXPECT_EQ(event.wait(-1), sOSNamedEvent::eWait::signalled) << "stays signalled until reset";
    ASSERT_TRUE(event.reset());
    EXPECT_FALSE(event.isSet());

    // A child in another process waits without a limit; our set wakes it.
    pid_t child = ::fork();
    if (child == 0) {
        sOSNamedEvent theirs;
        // The child opens the event by name instead of using the inherited object, as an unrelated
        // process would. Its exit code carries the result, and _exit skips the parent's cleanup
        // handlers.
        bool woke = theirs.open("Event", eOSNamedOpen::existing) == eOSNamedResult::opened &&
                    theirs.wait(-1) == sOSNamedEvent::eWait::signalled;
        ::_exit(woke ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    // Gives the child time to open the event and wait. If it failed to open, it would have exited
    // by now, and the WNOHANG check would return its pid instead of 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    int status = -1;
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the child is still waiting";
    ASSERT_TRUE(event.set());
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(NamedObjectTest, WaiterWakesEvenWhenTheEventIsResetAtOnce)
{
    sOSNamedEvent event;
    ASSERT_EQ(event.open("Event", eOSNamedOpen::openOrCreate), eOSNamedResult::opened);
    // Starts as failed, so that the test cannot pass unless the waiter stores its own result.
    sOSNamedEvent::eWait result = sOSNamedEvent::eWait::failed;
    std::thread waiter([&] { result = event.wait(5000); });
    // The waiter has to be waiting before the set. If it came after the reset, it would find the
    // event clear and time out.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The event may be clear again before the waiter gets to run, so the wait has to notice that a
    // set took place and not only look at the present state.
    event.set();
    event.reset();
    // Joining also makes the waiter's write to result visible to this thread.
    waiter.join();
    EXPECT_EQ(result, sOSNamedEvent::eWait::signalled);
}
