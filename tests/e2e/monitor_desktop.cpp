/*
 * Runs a private X display for a test and acts on it through command-line programs, one process
 * for each click, key press, window query or screenshot. The display comes up first and its number
 * is kept, because the tray and each later tool call reach it through that number. A window's
 * place is read from the text of the window tree. What the monitor itself shows is parsed from a
 * line-based state file, separately from the display.
 */
#include "tests/e2e/monitor_desktop.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/os_shell_open.h"

namespace {

constexpr const char* kTools[] = {"Xvfb", "trayer", "xdotool", "xwininfo", "import"};

// A file that cannot be opened reads as an empty string, so callers can poll for one that does not
// exist yet.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t indentOf(const std::string& line) { return line.find_first_not_of(' '); }

// "  0x400006 "lwwsmon": ("lwwsmon" "lwwsmon")  22x24+0+0  +1001+743": size and absolute place.
bool parseGeometry(const std::string& line, TestDesktop::Box& box)
{
    // The relative offset in the middle is matched but not captured. For the line above, the
    // groups are 22, 24, 1001 and 743, giving x 1001, y 743, width 22 and height 24, so the centre
    // is 1012, 755.
    static const std::regex geometry(R"((\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))");
    std::smatch match;
    if (!std::regex_search(line, match, geometry))
        return false;
    box = {std::stoi(match[3]), std::stoi(match[4]), std::stoi(match[1]), std::stoi(match[2])};
    return true;
}

// Allows five seconds for an orderly end after SIGTERM before SIGKILL. The exit code is dropped.
void end(SpawnedProgram& program)
{
    int code = 0;
    program.sendSignal(SIGTERM);
    if (!program.waitExit(std::chrono::seconds(5), code)) {
        program.sendSignal(SIGKILL);
        program.waitExit(std::chrono::seconds(5), code);
    }
}

}  // namespace

TestDesktop::~TestDesktop()
{
    // The tray goes before its display, and the display takes its lock file
    // and socket with it, so that the next one can have its number.
    end(trayer_);
    end(xvfb_);
}

std::string TestDesktop::missingTools()
{
    std::string missing;
    for (const char* tool : kTools) {
        std::string path;
        if (!osFindInPath(tool, path))
            missing += std::string(missing.empty() ? "" : ", ") + tool;
    }
    return missing;
}

::testing::AssertionResult TestDesktop::start(const std::string& folder, bool withTray)
{
    // Other test programs on the machine start displays of their own: a display
    // number that one of theirs took over, or a tray that lost its display with
    // it, is tried again on a fresh pair.
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // Each attempt has its own subfolder, so output left by an earlier pair is not taken for
        // that of the new one.
        result = startOnce(folder + "/" + std::to_string(attempt), withTray);
        if (result)
            break;
        end(trayer_);
        end(xvfb_);
    }
    return result;
}

::testing::AssertionResult TestDesktop::startOnce(const std::string& folder, bool withTray)
{
    std::filesystem::create_directories(folder);
    std::string xvfb;
    osFindInPath("Xvfb", xvfb);
    // Xvfb picks a free display and writes its number on descriptor 1. Two
    // servers starting at once may reach for the same number, and the loser
    // ends: then a new one is started.
    for (int attempt = 1;; ++attempt) {
        const std::string number = folder + "/xvfb" + std::to_string(attempt) + ".display";
        const std::string errors = folder + "/xvfb" + std::to_string(attempt) + ".err";
        if (!xvfb_.start({xvfb, "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                         environmentWithout("LWWS_"), number, errors, folder))
            return ::testing::AssertionFailure() << "cannot start Xvfb";
        // The wait also stops when Xvfb has ended, so a server that lost its number does not cost
        // the full ten seconds.
        eventually([&] { return readFile(number).find('\n') != std::string::npos || !xvfb_.running(); },
                   std::chrono::seconds(10));
        const std::string text = readFile(number);
        // The newline shows that the number is complete: "99" and a newline become ":99". Without
        // one the whole text is taken, and the check below rejects it.
        display_ = ":" + text.substr(0, text.find('\n'));
        // An answer from xwininfo alone could come from another program's server on the same
        // number, so our own process must still be running after it.
        if (text.find('\n') != std::string::npos && x11({"xwininfo", "-root"}).exitCode == 0 && xvfb_.running())
            break;
        if (attempt == 3)
            return ::testing::AssertionFailure() << "Xvfb gave no display: " << readFile(errors);
        end(xvfb_);
    }
    if (!withTray)
        return ::testing::AssertionSuccess();
    std::string trayer;
    osFindInPath("trayer", trayer);
    // The inherited DISPLAY is removed first, so that the entry added next is the only one.
    std::vector<std::string> env = environmentWithout("DISPLAY");
    env.push_back("DISPLAY=" + display_);
    if (!trayer_.start({trayer, "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "26"},
                       env, folder + "/trayer.out", folder + "/trayer.err", folder))
        return ::testing::AssertionFailure() << "cannot start trayer";
    // Its panel window shows once it owns the tray.
    if (!eventually([&] { return x11({"xwininfo", "-root", "-tree"}).out.find("(\"panel\" \"trayer\")") !=
                              std::string::npos; },
                 std::chrono::seconds(10)))
        return ::testing::AssertionFailure() << "trayer shows no panel: " << readFile(folder + "/trayer.err");
    return ::testing::AssertionSuccess();
}

ProgramOutput TestDesktop::x11(std::vector<std::string> argv) const
{
    // Running the tool through env sets DISPLAY for that one command and leaves the test program's
    // own environment alone.
    argv.insert(argv.begin(), {"env", "DISPLAY=" + display_});
    return runProgram(argv, {}, std::chrono::seconds(10));
}

// Walks the indented tree line by line. panelIndent is npos while outside a panel's subtree, and
// box is written only when a matching line has a geometry.
bool TestDesktop::trayChild(const std::string& windowClass, Box& box) const
{
    std::istringstream tree(x11({"xwininfo", "-root", "-tree"}).out);
    // The opening parenthesis ties the match to the first string of the class pair, so a window
    // title with the same text does not count.
    const std::string mark = "(\"" + windowClass + "\" ";
    std::size_t panelIndent = std::string::npos;
    for (std::string line; std::getline(tree, line);) {
        if (line.find("(\"panel\" \"trayer\")") != std::string::npos) {
            panelIndent = indentOf(line);
            continue;
        }
        if (panelIndent == std::string::npos || line.find_first_not_of(' ') == std::string::npos)
            continue;
        // Children are indented deeper than their parent: with the panel at 5 spaces, a line at 8
        // is inside and the next one at 5 or less ends the subtree.
        if (indentOf(line) <= panelIndent)
            panelIndent = std::string::npos;  // past the panel's subtree
        else if (line.find(mark) != std::string::npos)
            return parseGeometry(line, box);
    }
    return false;
}

void TestDesktop::click(int x, int y, int button, int count) const
{
    // A count of 2 sends two clicks 80 ms apart, which serves as a double click.
    x11({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "--repeat", std::to_string(count),
         "--delay", "80", std::to_string(button)});
}

void TestDesktop::hover(int x, int y) const { x11({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}); }

void TestDesktop::key(const std::string& name) const { x11({"xdotool", "key", name}); }

bool TestDesktop::screenshot(const std::string& path) const
{
    return x11({"import", "-window", "root", path}).exitCode == 0;
}

// A missing or empty file gives the default view, and lines of an unknown kind are skipped, so it
// can be polled before the monitor has written anything.
DesktopView DesktopView::read(const std::string& path)
{
    DesktopView view;
    std::istringstream lines(readFile(path));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        std::string rest;
        std::getline(words >> std::ws, rest);
        if (kind == "tray") {
            view.tray = rest;
        } else if (kind == "menu") {
            view.menuOpen = rest == "open";
        } else if (kind == "separator") {
            view.menu.push_back("separator");
        } else if (kind == "item") {
            std::istringstream fields(rest);
            std::string command, enabled, checked;
            TestDesktop::Box at;
            fields >> command >> enabled >> checked >> at.x >> at.y;
            std::string text;
            std::getline(fields >> std::ws, text);
            // The position is left out of the menu text, so tests can compare entries wherever the
            // menu opens. "item 109 enabled unchecked 900 600 Sto&p Server" gives "109 enabled
            // unchecked Sto&p Server", with 900, 600 stored under 109.
            view.menu.push_back(command + " " + enabled + " " + checked + " " + text);
            view.items[std::stoi(command)] = at;
        } else if (kind == "box") {
            std::istringstream fields(rest);
            fields >> view.box >> view.ok.x >> view.ok.y;
        } else if (kind == "text") {
            view.texts.push_back(rest);
        }
    }
    return view;
}
