#include "foundation/process.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string outputOf(const sXPProcess& process)
{
    return std::string(process.stdoutData.view());
}

// Runs program with the given arguments to its end and returns its standard output.
std::string run(const std::string& program, const std::vector<std::string>& arguments = {})
{
    sXPProcess process;
    process.program = program;
    for (const auto& argument : arguments)
        process.addArgument(argument);
    EXPECT_EQ(process.start(), rvOK) << program;
    EXPECT_EQ(process.runToCompletion(), rvOK) << program;
    return outputOf(process);
}

// The line of /proc/<pid>/stat, or empty when there is no such process.
std::string procStat(const std::string& pid)
{
    std::ifstream in("/proc/" + pid + "/stat");
    std::string line;
    std::getline(in, line);
    return line;
}

// Children of this test program; with zombiesOnly, those that have ended but were never reaped.
int childrenOfOurs(bool zombiesOnly)
{
    std::istringstream self(procStat("self"));
    std::string ownPid;
    self >> ownPid;
    int zombies = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string line = procStat(entry.path().filename().string());
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state, parent;
        rest >> state >> parent;
        zombies += parent == ownPid && (!zombiesOnly || state == "Z");
    }
    return zombies;
}

std::string patternOf(std::size_t size, unsigned seed)
{
    std::string text(size, '\0');
    for (auto& c : text) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 23);
    }
    return text;
}

}  // namespace

TEST(Process, RefusesWhatItCannotDo)
{
    sXPProcess idle;
    EXPECT_EQ(idle.kill(), rvAbandon);
    EXPECT_EQ(idle.waitForEnd(sXPTimeSpanMillis(0)), rvAbandon);
    EXPECT_EQ(idle.getRunTime().getTicks(), 0);
    EXPECT_EQ(idle.start(), rvPrograming);  // no program

    sXPProcess missing;
    missing.program = "/nonexistent/program";
    EXPECT_EQ(missing.start(), rvOSError);

    sXPProcess twice;
    twice.program = "/bin/true";
    EXPECT_EQ(twice.start(), rvOK);
    EXPECT_EQ(twice.start(), rvPrograming);
    EXPECT_EQ(twice.runToCompletion(), rvOK);
    EXPECT_TRUE(twice.isEnded());
    EXPECT_EQ(twice.waitForEnd(sXPTimeSpanMillis(0)), rvOK);
}

TEST(Process, EachArgumentIsOneArgumentWhateverItHolds)
{
    EXPECT_EQ(run("/usr/bin/printf", {"[%s]", "a b", "c d", "", "$HOME;*"}), "[a b][c d][][$HOME;*]");
    // A quoted program text is split: its first word is the program, the rest lead the arguments.
    EXPECT_EQ(run("\"/usr/bin/printf\" \"<%s>\"", {"x y"}), "<x y>");
}

TEST(Process, ChildGetsExactlyTheGivenEnvironment)
{
    sXPProcess empty;
    empty.program = "/usr/bin/env";
    empty.setEnvironment(sXPEnvironment());
    ASSERT_EQ(empty.start(), rvOK);
    ASSERT_EQ(empty.runToCompletion(), rvOK);
    EXPECT_EQ(outputOf(empty), "");

    sXPProcess given;
    given.program = "/usr/bin/env";
    sXPEnvironment env;
    env.set("query_string", "a=1&b=2");
    env.set("A", "x y");
    given.setEnvironment(env);
    ASSERT_EQ(given.start(), rvOK);
    ASSERT_EQ(given.runToCompletion(), rvOK);
    EXPECT_EQ(outputOf(given), "A=x y\nQUERY_STRING=a=1&b=2\n");

    // By default the child inherits a copy of our own.
    sXPProcess inherited;
    std::string path;
    EXPECT_EQ(inherited.environment.get("PATH", path), rvOK);
}

TEST(Process, StartsInTheProgramsFolderUnlessTold)
{
    EXPECT_EQ(run("/bin/pwd"), std::filesystem::canonical("/bin").string() + "\n");

    TempFolder dir;
    sXPProcess process;
    process.program = "/bin/pwd";
    process.workingDirectory = dir.text();
    ASSERT_EQ(process.start(), rvOK);
    ASSERT_EQ(process.runToCompletion(), rvOK);
    EXPECT_EQ(outputOf(process), std::filesystem::canonical(dir.path()).string() + "\n");

    sXPProcess nowhere;
    nowhere.program = "/bin/pwd";
    nowhere.workingDirectory = "/nonexistent/folder";
    EXPECT_EQ(nowhere.start(), rvOSError);
}

TEST(Process, LargeInputOutputAndErrorFlowAtOnce)
{
    // tee copies its input to its output and its error as it reads: unless all
    // three pipes are served together, it stalls on a full pipe.
    const std::string input = patternOf(10 * 1024 * 1024, 7);
    sXPProcess process;
    process.program = "/usr/bin/tee";
    process.addArgument("/dev/stderr");
    process.stdinData.assignString(input);
    process.closeInputWhenWritten = true;
    process.setTimeout(sXPTimeSpanSeconds(30));
    ASSERT_EQ(process.start(), rvOK);
    ASSERT_EQ(process.runToCompletion(), rvOK);
    EXPECT_TRUE(process.stdoutData.view() == input);
    EXPECT_TRUE(process.stderrData.view() == input);
    EXPECT_EQ(process.stdinData.size(), 0);
}

TEST(Process, InputEndsOnceWrittenEvenWhenThereIsNone)
{
    struct Case {
        std::string input;
    };
    const Case cases[] = {{""}, {"one line\n"}, {patternOf(300 * 1024, 3)}};
    for (const auto& c : cases) {
        sXPProcess process;
        process.program = "/bin/cat";
        process.stdinData.assignString(c.input);
        process.closeInputWhenWritten = true;
        process.setTimeout(sXPTimeSpanSeconds(10));
        ASSERT_EQ(process.start(), rvOK);
        ASSERT_EQ(process.runToCompletion(), rvOK) << c.input.size();
        EXPECT_TRUE(process.stdoutData.view() == c.input) << c.input.size();
    }
}

TEST(Process, ChildThatReadsNothingDoesNotStallTheRunner)
{
    // More input than a pipe holds, to a child that never reads it.
    sXPProcess process;
    process.program = "/usr/bin/printf";
    process.addArgument("done");
    process.stdinData.assignString(patternOf(4 * 1024 * 1024, 5));
    process.closeInputWhenWritten = true;
    ASSERT_EQ(process.start(), rvOK);
    EXPECT_EQ(process.runToCompletion(), rvOK);
    EXPECT_EQ(outputOf(process), "done");
}

TEST(Process, TimeLimitLeavesTheChildToTheCallerWhoKillsItsWholeGroup)
{
    // The shell prints the id of a grandchild that would outlive it.
    sXPProcess process;
    process.program = "/bin/sh";
    process.addArgument("-c");
    process.addArgument("sleep 30 & echo $!; wait");
    process.setTimeout(sXPTimeSpanMillis(100));
    ASSERT_EQ(process.start(), rvOK);
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(process.runToCompletion(), rvTimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(3));
    EXPECT_EQ(process.waitForEnd(sXPTimeSpanMillis(0)), rvTimedOut);  // still running
    EXPECT_GE(process.getRunTime().getTicks(), sXPTimeSpanMillis(100).getTicks());

    std::string grandchild = outputOf(process);
    while (!grandchild.empty() && grandchild.back() == '\n')
        grandchild.pop_back();
    ASSERT_FALSE(grandchild.empty());
    ASSERT_FALSE(procStat(grandchild).empty());

    EXPECT_EQ(process.kill(), rvOK);
    EXPECT_TRUE(process.isEnded());
    EXPECT_EQ(process.waitForEnd(sXPTimeSpanMillis(0)), rvOK);
    // The grandchild dies with the group; its new parent may take a moment to reap it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string state;
    do {
        const std::string line = procStat(grandchild);
        state = line.empty() ? "gone" : line.substr(line.rfind(')') + 2, 1);
        if (state == "gone" || state == "Z")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(state == "gone" || state == "Z") << state;
}

TEST(Process, NoLimitWaitsAsLongAsTheChildRuns)
{
    sXPProcess process;
    process.program = "/bin/sleep";
    process.addArgument("0.2");
    ASSERT_EQ(process.start(), rvOK);
    EXPECT_EQ(process.runToCompletion(), rvOK);
    EXPECT_GE(process.getRunTime().getTicks(), sXPTimeSpanMillis(190).getTicks());
}

TEST(Process, EveryChildIsReaped)
{
    for (int i = 0; i < 1000; ++i) {
        sXPProcess process;
        process.program = "/bin/true";
        ASSERT_EQ(process.start(), rvOK);
        ASSERT_EQ(process.runToCompletion(), rvOK);
    }
    {
        // A runner that goes while its child still runs leaves it to run on; it is reaped when it ends.
        sXPProcess orphan;
        orphan.program = "/bin/sleep";
        orphan.addArgument("0.05");
        ASSERT_EQ(orphan.start(), rvOK);
    }
    EXPECT_EQ(childrenOfOurs(true), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (childrenOfOurs(false) > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(childrenOfOurs(false), 0);
}

TEST(Process, NoDescriptorOfOursReachesTheChild)
{
    // Another runner's pipes and a stream opened without close-on-exec are open meanwhile.
    sXPProcess other;
    other.program = "/bin/sleep";
    other.addArgument("5");
    ASSERT_EQ(other.start(), rvOK);
    std::ifstream held("/proc/self/stat");
    ASSERT_TRUE(held.is_open());

    const std::string listing = run("/bin/ls", {"-l", "/proc/self/fd"});
    std::set<std::string> fds;
    std::istringstream lines(listing);
    std::string line;
    std::string extra;
    while (std::getline(lines, line)) {
        const auto arrow = line.find(" -> ");
        if (arrow == std::string::npos)
            continue;
        const auto nameStart = line.rfind(' ', arrow - 1) + 1;
        const std::string fd = line.substr(nameStart, arrow - nameStart);
        fds.insert(fd);
        if (fd != "0" && fd != "1" && fd != "2")
            extra = line.substr(arrow + 4);
    }
    // 0-2 and the directory that ls itself has open to list it.
    EXPECT_EQ(fds.size(), 4U) << listing;
    EXPECT_TRUE(fds.count("0") && fds.count("1") && fds.count("2")) << listing;
    EXPECT_NE(extra.find("/fd"), std::string::npos) << listing;
    EXPECT_EQ(other.kill(), rvOK);
}
