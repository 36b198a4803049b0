#include "script/compiler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/os_pooled_thread.h"
#include "tests/foundation/temp_folder.h"
#include "tests/script/compile_fixture.h"

namespace {

using CompilerTest = CompileFixture;

std::string repeated(const std::string& piece, int times)
{
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

std::string lines(int count) { return repeated("\n", count); }

TEST_F(CompilerTest, UnitsCompileIntoOneLinkedProgramRunUnitByUnit)
{
    // A function defined in a later unit is called from an earlier one;
    // globals are shared by all units; each unit writes its own output.
    const CompileOutcome outcome =
        compileUnits({"$g = 2; echo(f());", "function f() { global $g; return $g * 3; }", "echo($g);"});
    ASSERT_EQ(outcome.result, rvOK) << outcome.errors[0];
    EXPECT_EQ(program.unitCount(), 3);
    EXPECT_EQ(program.unitIndex(), (std::map<std::int32_t, std::int32_t>{{1, 0}, {2, 1}, {3, 2}}));
    EXPECT_EQ(runProgram(), "6||2");
    // Each unit block names its unit and repeats the line record after its marker.
    compileUnits({"$a = 1;", "$a = 2;"});
    EXPECT_EQ(listing(), "2:1 3->5 9:1.1 41:1 35:1 2:2 3->end 9:1.1 41:2 35:1");
}

TEST_F(CompilerTest, UnitsWithoutCodeOrWithoutRunGiveTheirBlocksOnly)
{
    // No units: an empty image; a unit without source: its marker and guard.
    EXPECT_EQ(compileUnits({}).result, rvOK);
    EXPECT_EQ(program.code().size(), 0);
    std::vector<std::int32_t> lines, ids{7};
    std::vector<std::string> files;
    std::vector<sXPByteBuffer> none;
    ASSERT_EQ(sScriptCompiler::instance().compile(&interpreter, &program, {1}, ids, {1}, {}, none, lines, files,
                                                  kScriptPath),
              rvOK);
    EXPECT_EQ(listing(), "2:7 3->end");
    // A unit compiled without its run flag is skipped when the program runs.
    ASSERT_EQ(compileUnits({"echo(1);", "echo(2);"}, {}, kScriptPath, {1, 0}).result, rvOK);
    EXPECT_EQ(listing().substr(0, 4), "2:1 ");
    EXPECT_NE(listing().find(" 1:2 "), std::string::npos);
    EXPECT_EQ(runProgram(), "1|");
}

struct FailureCase {
    std::vector<std::string> units;
    std::vector<std::int32_t> firstLines;
    // The unit whose error output holds the message; the others stay empty.
    std::size_t failing;
    const char* message;
    std::int32_t line;
};

TEST_F(CompilerTest, TheFirstFailureNamesItsUnitLineAndFile)
{
    const FailureCase cases[] = {
        // A parse error on line 12 of the second unit; the third is not compiled.
        {{"echo(1);", lines(11) + "$a = ;", "$b = ;"}, {}, 1, "parse error", 12},
        // Lines count from the unit's first line on the page.
        {{"echo(1);", "echo(2);\n\nbreak;"}, {3, 20}, 1, "{7} misplaced break", 22},
        {{"$a = 1;\n$b = ;"}, {5}, 0, "parse error", 6},
        // Carriage returns are dropped before scanning; lines end at LF.
        {{"$a = 1;\r\n\r\n$b = \r;"}, {}, 0, "parse error", 3},
        // A call that no unit defines belongs to no unit: the last unit reports it.
        {{"foo(1);", "echo(2);"}, {}, 1, "{1003} undefined function \"foo\"", 1},
    };
    for (const FailureCase& c : cases) {
        const CompileOutcome outcome = compileUnits(c.units, c.firstLines);
        EXPECT_EQ(outcome.result, 15) << c.message;
        for (std::size_t i = 0; i < c.units.size(); ++i)
            EXPECT_EQ(outcome.errors[i], i == c.failing ? c.message : "") << c.message << " unit " << i;
        EXPECT_EQ(outcome.lines[c.failing], c.line) << c.message;
        EXPECT_EQ(outcome.files[c.failing], kScriptPath) << c.message;
        if (c.failing + 1 < c.units.size()) {
            EXPECT_EQ(outcome.lines[c.failing + 1], 0) << "a later unit was compiled: " << c.message;
        }
    }
}

TEST_F(CompilerTest, ErrorsInsideIncludedFilesNameThatFile)
{
    TempFolder folder;
    folder.writeFile("lib.inc", "function twice($x) { return $x * 2; }\n");
    folder.writeFile("bad.inc", "$a = 1;\n\n$b = ;\n");
    const std::string page = folder / "page.wlw";

    CompileOutcome outcome = compileUnits({"#include \"lib.inc\"\necho(twice(4));"}, {}, page);
    ASSERT_EQ(outcome.result, rvOK) << outcome.errors[0];
    EXPECT_EQ(runProgram(), "8");
    // Line records of the included code name its file (the empty text before
    // the directive is no segment of its own).
    EXPECT_EQ(program.unitNames(), (std::map<std::int32_t, std::string>{{1, folder / "lib.inc"}, {2, page}}));
    EXPECT_EQ(listing().substr(0, 14), "2:1 3->end 9:1");
    EXPECT_NE(listing().find("9:2.2"), std::string::npos);

    outcome = compileUnits({"echo(1);\n#include \"bad.inc\"\necho(2);"}, {4}, page);
    EXPECT_EQ(outcome.result, 15);
    EXPECT_EQ(outcome.errors[0], "parse error");
    EXPECT_EQ(outcome.files[0], folder / "bad.inc");
    EXPECT_EQ(outcome.lines[0], 3);

    // An include that cannot be had fails with the source set's code and text.
    outcome = compileUnits({"echo(1);\n\n#include \"/etc/passwd\""}, {}, page);
    EXPECT_EQ(outcome.result, 15);
    EXPECT_EQ(outcome.errors[0], "Include file absolute path used: \"/etc/passwd\"");
    EXPECT_EQ(outcome.lines[0], 3);
    EXPECT_EQ(outcome.files[0], page);
}

// Registers no builtin; throws instead, in the middle of a compile.
class ThrowingBuiltins : public sScriptBuiltinSource {
public:
    explicit ThrowingBuiltins(std::function<void()> thrower) : thrower_(std::move(thrower)) {}
    ereturnvalue registerBuiltins(sScriptAssembler&) override
    {
        thrower_();
        return rvOK;
    }

private:
    std::function<void()> thrower_;
};

TEST_F(CompilerTest, AnExceptionInsideACompileLeavesNoStateAndNoLockBehind)
{
    compileOk("$a = 1; $b = 2; function f() { return 1; }");
    const std::string fresh = listing();

    struct ThrowCase {
        std::function<void()> thrower;
        int result;
        const char* message;
    };
    const ThrowCase cases[] = {
        {[] { throw std::runtime_error("boom"); }, rvError, "unknown"},
        {[] { throw 7; }, 7, "OS Exception"},
        {[] { throw rvMemAlloc; }, rvMemAlloc, "Mem Alloc"},
    };
    for (const ThrowCase& c : cases) {
        ThrowingBuiltins throwing(c.thrower);
        builtins = &throwing;
        const CompileOutcome outcome = compileUnits({"$z = 1;", "$y = 2;"});
        builtins = &interpreter;
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.errors[1], c.message);

        // Another thread compiles next (the lock was let go), from a clean slate.
        std::string next;
        std::thread([&] {
            compileOk("$a = 1; $b = 2; function f() { return 1; }");
            next = listing();
        }).join();
        EXPECT_EQ(next, fresh);
    }

    // The scanner throws in the middle of a unit, at a token too long for its buffer.
    const CompileOutcome outcome = compileUnits({"$q = 1; $r = \"" + std::string(20000, 'x') + "\";"});
    EXPECT_EQ(outcome.result, rvError);
    EXPECT_EQ(outcome.errors[0], "error");
    compileOk("$a = 1; $b = 2; function f() { return 1; }");
    EXPECT_EQ(listing(), fresh);
}

TEST(CompilerInstance, ThreadsAskingAtOnceGetOneCompiler)
{
    sScriptCompiler::destroyInstance();
    std::atomic<bool> go{false};
    std::vector<sScriptCompiler*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            seen[i] = &sScriptCompiler::instance();
        });
    go = true;
    for (std::thread& t : threads)
        t.join();
    for (sScriptCompiler* compiler : seen)
        EXPECT_EQ(compiler, seen[0]);
    EXPECT_EQ(&sScriptCompiler::instance(), seen[0]);
}

// Holds the first compile inside the lock until a second compile has been
// started on another thread, and records what that one saw once it got in.
TEST_F(CompilerTest, ASecondCompileWaitsUntilTheFirstHasEnded)
{
    std::atomic<bool> firstHeld{false};
    std::atomic<bool> secondStarted{false};
    std::atomic<bool> secondCameAfter{false};
    std::thread second;
    ThrowingBuiltins holding([&] {
        second = std::thread([&] {
            sScriptProgram other;
            ThrowingBuiltins noting([&] { secondCameAfter = firstHeld.load(); });
            std::vector<std::int32_t> lines;
            std::vector<std::string> files;
            std::vector<sXPByteBuffer> errors;
            secondStarted = true;
            sScriptCompiler::instance().compile(&noting, &other, {}, {}, {}, {}, errors, lines, files, kScriptPath);
        });
        while (!secondStarted)
            std::this_thread::yield();
        // Long enough for the second compile to get in, were the lock not held.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        firstHeld = true;
    });
    builtins = &holding;
    EXPECT_EQ(compileUnits({"$a = 1;"}).result, rvOK);
    second.join();
    EXPECT_TRUE(secondCameAfter);
}

// Runs body on a thread with a stack of that many bytes.
void onStackOf(std::size_t bytes, const std::function<void()>& body)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread;
    auto entry = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, entry, const_cast<std::function<void()>*>(&body)), 0);
    pthread_attr_destroy(&attributes);
    pthread_join(thread, nullptr);
}

// The deepest nesting of a shape that the parser accepts (its stacks are
// bounded), found by bisection; the next depth is refused.
int deepestAccepted(const std::function<std::string(int)>& source,
                    const std::function<CompileOutcome(const std::string&)>& compile)
{
    int accepted = 1;
    int refused = 20000;
    while (refused - accepted > 1) {
        const int depth = (accepted + refused) / 2;
        (compile(source(depth)).result == rvOK ? accepted : refused) = depth;
    }
    return accepted;
}

TEST_F(CompilerTest, LongAndDeepStatementsCompileOnASmallPartOfAThreadStack)
{
    auto compile = [this](const std::string& text) { return compileUnits({text}); };
    const std::function<std::string(int)> shapes[] = {
        [](int depth) { return "$x = " + repeated("1 + (", depth) + "1" + repeated(")", depth) + ";"; },
        [](int depth) { return repeated("if ($x) ", depth) + "$x = 1;"; },
        [](int depth) { return "$x = " + repeated("- ", depth) + "1;"; },
    };
    struct Deep {
        std::string source;
        const char* output;
    };
    std::vector<Deep> deep = {
        {"{" + repeated("$x += 1;", 100000) + "} echo($x);", "100000"},
        {"$x = 1" + repeated(" + 1", 99999) + "; echo($x);", "100000"},
        {"echo(" + repeated("1, ", 99999) + "1);", nullptr},
    };
    for (const auto& shape : shapes) {
        const int depth = deepestAccepted(shape, compile);
        EXPECT_GT(depth, 1000);
        EXPECT_EQ(compile(shape(depth + 1)).errors[0], "parser stack overflow");
        deep.push_back({shape(depth), nullptr});
    }
    // On a connection thread, and on a thread with an eighth of its stack.
    for (const Deep& d : deep) {
        std::string ran;
        sOSPooledThread([&] {
            compileOk(d.source);
            ran = runProgram();
        }).join();
        if (d.output != nullptr) {
            EXPECT_EQ(ran, d.output);
        }
        onStackOf(sOSPooledThread::stackBytes / 8, [&] { compileOk(d.source); });
    }
}

}  // namespace
