/*
 * Drives sOSMonitorHeadless through two pipes: text lines go in as user input, and the effects on
 * the window, tray, menu and timers come out as printed lines. RecordingEvents stands on the other
 * side, noting each callback and answering some with calls back into the UI, so one input line can
 * lead to further events. Input is written before runMessageLoop starts, and the pipe holds it
 * until the loop reads it, so no second thread is needed. A last test covers sOSInstanceLock,
 * which lets one holder at a time claim a named lock file.
 */
#include "platform/os_monitor_headless.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The logic's side: records each event; close destroys the window, whose
// destruction ends the loop; after three timer ticks it closes by itself.
class RecordingEvents : public sOSMonitorEvents {
public:
    // Keeps a reference only, so the UI must outlive this object; the tests declare the UI first.
    explicit RecordingEvents(sOSMonitorUi& ui) : ui_(ui) {}
    std::vector<std::string> seen;

    void onCreate() override
    {
        seen.push_back("create");
        ui_.setTimer(1, 5);
    }
    void onClose() override
    {
        seen.push_back("close");
        ui_.destroyWindow();
    }
    void onDestroy() override
    {
        seen.push_back("destroy");
        // The value given here is what runMessageLoop returns, hence the 3 the tests expect.
        ui_.postQuit(3);
    }
    void onTimer(int id) override
    {
        seen.push_back("timer " + std::to_string(id));
        // Counts ticks of any timer. The third goes through the same path as a close line, so
        // "close" and "destroy" follow the third "timer 1".
        if (++ticks_ == 3)
            onClose();
    }
    bool onTrayNotify(int message) override
    {
        seen.push_back("tray " + std::to_string(message));
        if (message == osTrayLeftDoubleClick)
            ui_.postCommand(104);
        return true;
    }
    void onCommand(int id) override { seen.push_back("command " + std::to_string(id)); }

private:
    sOSMonitorUi& ui_;
    int ticks_ = 0;
};

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
        // Only the output is non-blocking. The fixture keeps its write end open, so printed()
        // would never see an end of data and would block once the pipe was empty.
        ASSERT_EQ(::pipe2(output, O_CLOEXEC | O_NONBLOCK), 0);
    }
    void TearDown() override
    {
        // endInput marks the end it closed with -1, so that it is not closed a second time here.
        for (int fd : {input[0], input[1], output[0], output[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    void send(const std::string& text) { ASSERT_EQ(::write(input[1], text.data(), text.size()), ssize_t(text.size())); }
    void endInput()
    {
        ::close(input[1]);
        // This was the test's only write end, so the loop's side now reads the end of input.
        input[1] = -1;
    }
    std::string printed()
    {
        std::string text;
        char buffer[4096];
        // Ends on 0 or on an error; with an empty pipe the read fails at once and gives -1.
        for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
};

TEST_F(HeadlessTest, InputLinesBecomeEventsAndEffectsBecomeLines)
{
    sOSMonitorHeadless ui(input[0], output[0 + 1]);
    RecordingEvents events(ui);
    ASSERT_TRUE(ui.createHiddenWindow("Class", "Title", events));
    // One effect is one output line, so the line break in the tip has to be replaced; it is
    // expected back as a question mark.
    ui.trayAdd(250, "tip\nwith a break");
    // The last two fields are checked and enabled, in that order: {117, "Auto", true, false}
    // prints as "disabled checked".
    ui.popupMenu({{108, "&Start Server", false, true}, {0, "", false, true}, {117, "Auto", true, false}}, 200, 200);
    ui.messageBox("LW Web Server", "done", eOSMessageKind::information);
    // The first line ends in CR LF and must parse like the others. "command x" has no number: it
    // yields an "unknown command" line and no event.
    send("tray dblclick\r\ntray rbutton\ncommand 108\ncommand x\nclose\ncommand 109\n");
    EXPECT_EQ(ui.runMessageLoop(), 3);
    // The posted command comes before the next line; nothing after close.
    const std::vector<std::string> expected = {"create",      "tray 515", "command 104", "tray 516",
                                               "command 108", "close",    "destroy"};
    EXPECT_EQ(events.seen, expected);
    EXPECT_EQ(printed(),
              "window create Title\n"
              "timer set 1 5\n"
              "tray add 250 tip?with a break\n"
              "menu open 200 200\n"
              "menu item 108 enabled unchecked &Start Server\n"
              "menu separator\n"
              "menu item 117 disabled checked Auto\n"
              "menu end\n"
              "message information LW Web Server: done\n"
              "unknown command x\n"
              "window destroy\n"
              "quit 3\n");
}

TEST_F(HeadlessTest, TheEndOfInputLeavesTheTimersRunning)
{
    sOSMonitorHeadless ui(input[0], output[1]);
    RecordingEvents events(ui);
    ASSERT_TRUE(ui.createHiddenWindow("Class", "Title", events));
    send("tray dblclick\n");
    endInput();
    EXPECT_EQ(ui.runMessageLoop(), 3);
    // The end of input is not a close: the loop goes on until the third tick closes the window.
    const std::vector<std::string> expected = {"create", "tray 515", "command 104", "timer 1", "timer 1",
                                               "timer 1",  "close",    "destroy"};
    EXPECT_EQ(events.seen, expected);
}

TEST(InstanceLockTest, OneHolderAtATime)
{
    char folder[] = "/tmp/lwws-lock-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    ::setenv("LWWS_RUNTIME_DIR", folder, 1);
    {
        sOSInstanceLock first;
        sOSInstanceLock second;
        // Two objects in one process exclude each other, so the claim belongs to the object and
        // not to the process.
        EXPECT_EQ(first.claim("Monitor.lock"), eOSInstanceClaim::claimed);
        EXPECT_EQ(second.claim("Monitor.lock"), eOSInstanceClaim::heldElsewhere);
        // A name that would lead out of the runtime folder fails outright, which is a different
        // answer from a lock that is held.
        EXPECT_EQ(second.claim("../Monitor.lock"), eOSInstanceClaim::failed);
        first.release();
        EXPECT_EQ(second.claim("Monitor.lock"), eOSInstanceClaim::claimed);
        // Never through a link.
        const std::string link = std::string(folder) + "/Linked.lock";
        ASSERT_EQ(::symlink("/tmp", link.c_str()), 0);
        // first holds nothing since its release, so the refusal comes from the link itself.
        EXPECT_EQ(first.claim("Linked.lock"), eOSInstanceClaim::failed);
        ::unlink(link.c_str());
    }
    ::unlink((std::string(folder) + "/Monitor.lock").c_str());
    ::rmdir(folder);
    ::unsetenv("LWWS_RUNTIME_DIR");
}

}  // namespace
