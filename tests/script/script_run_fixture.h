#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/byte_buffer.h"
#include "foundation/system_log.h"
#include "script/compiler.h"
#include "script/interpreter.h"
#include "script/core_engine.h"
#include "script/script_engine.h"
#include "tests/foundation/temp_folder.h"
#include "tests/script/image_writer.h"

// The compile that a TestScriptEngine runs: the engine's parallel unit lists
// in, the program and the per-unit errors out.
struct TestCompileInput {
    const std::vector<std::int32_t>& lineOffsets;
    const std::vector<std::int32_t>& ids;
    const std::vector<std::uint8_t>& runFlags;
    const std::vector<sXPByteBuffer>& sources;
};
struct TestCompileErrors {
    std::vector<sXPByteBuffer>& texts;
    std::vector<std::int32_t>& lines;
    std::vector<std::string>& places;
};
using TestCompile = std::function<ereturnvalue(sScriptProgram&, const TestCompileInput&, TestCompileErrors&)>;

// An engine on the core interpreter. It compiles with the process-wide
// compiler unless the test gives a compile of its own (a hand-made image, a
// failure).
class TestScriptEngine : public sScriptCoreEngine {
public:
    explicit TestScriptEngine(TestCompile compile = {}) : compile_(std::move(compile)) {}
    ereturnvalue compileProgram(sScriptProgram& target, const std::vector<std::int32_t>& lineOffsets,
                                const std::vector<std::int32_t>& ids, const std::vector<std::uint8_t>& runFlags,
                                const std::vector<sXPByteBuffer>& sources, std::vector<sXPByteBuffer>& errorTexts,
                                std::vector<std::int32_t>& errorLines, std::vector<std::string>& errorPlaces) override
    {
        ++compiles;
        TestCompileInput input{lineOffsets, ids, runFlags, sources};
        TestCompileErrors errors{errorTexts, errorLines, errorPlaces};
        if (compile_)
            return compile_(target, input, errors);
        return sScriptCoreEngine::compileProgram(target, lineOffsets, ids, runFlags, sources, errorTexts, errorLines,
                                                 errorPlaces);
    }

    void addSource(const std::string& text, std::int32_t id, std::int32_t lineOffset = 1)
    {
        sXPByteBuffer source;
        source.appendString(text);
        addUnit(source, id, lineOffset, true);
    }
    std::string output(std::int32_t id)
    {
        sXPByteBuffer out;
        unitOutput(out, id);
        return std::string(out.view());
    }

    int compiles = 0;

private:
    TestCompile compile_;
};

// A compile that takes a ready image as the program (the unit names as given).
inline TestCompile imageCompile(const std::string& image, std::map<std::int32_t, std::string> names = {{1, "main.wlw"}})
{
    return [image, names](sScriptProgram& program, const TestCompileInput&, TestCompileErrors&) {
        sXPByteBuffer buffer;
        buffer.appendString(image);
        for (const auto& [id, name] : names)
            program.setUnitName(id, name);
        return program.load(buffer);
    };
}

// The system log written to a temporary file at level 7 for the life of the
// object; lines() gives what was written, each without its time stamp.
class LogCapture {
public:
    LogCapture()
    {
        log_.setFileName("capture.log");
        previousLevel_ = log_.getLevel();
        log_.setLevel(7);
        log_.open(folder_.text());
    }
    ~LogCapture()
    {
        log_.open("");
        log_.setLevel(previousLevel_);
    }
    std::vector<std::string> lines()
    {
        log_.sync();
        std::ifstream in(folder_ / "capture.log", std::ios::binary);
        std::vector<std::string> out;
        std::string line;
        while (std::getline(in, line)) {
            auto stamp = line.find("] ");
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            out.push_back(stamp == std::string::npos ? line : line.substr(stamp + 2));
        }
        return out;
    }

private:
    sXPSystemLog& log_ = *sXPSystemLog::instance();
    TempFolder folder_;
    int previousLevel_ = 0;
};

// Runs hand-made images of one unit (id 1, file 1 "main.wlw") on the core
// interpreter through an engine, to the end or in slices.
class ImageRunTest : public ::testing::Test {
protected:
    // One unit block around the body, with a line record for line 1 of file 1.
    static TestImage unitWith(const std::function<void(TestImage&)>& body)
    {
        TestImage image;
        image.unit(1).line(1, 1);
        body(image);
        image.endUnit();
        return image;
    }
    // The call of a builtin whose arguments were pushed.
    static void callBuiltin(TestImage& image, std::int32_t id, std::int32_t argumentCount)
    {
        image.opInt(41, argumentCount).opInt(5, id);
    }
    void load(const TestImage& image, std::map<std::int32_t, std::string> names = {{1, "main.wlw"}})
    {
        engine = std::make_unique<TestScriptEngine>(imageCompile(image.text(), std::move(names)));
        engine->addSource("", 1);
        ASSERT_EQ(engine->compile(), rvOK);
    }
    // The run's result; output() and error() tell the rest.
    ereturnvalue run(const TestImage& image)
    {
        load(image);
        return engine->run();
    }
    std::string output() { return engine->output(1); }
    const std::string& error() const { return engine->lastErrorText; }
    sScriptValue& global(std::int32_t slot) { return engine->interpreter->globals.at(static_cast<std::uint32_t>(slot)); }

    std::unique_ptr<TestScriptEngine> engine;
};

// What one script gave: the compile's and the run's results, each unit's
// output, the run's failure text, and the compile-error fragment of the first
// unit that failed (empty when all compiled).
struct ScriptOutcome {
    ereturnvalue compiled = rvUnknown;
    ereturnvalue result = rvUnknown;
    std::vector<std::string> outputs;
    std::string error;
    std::string compileError;
    // The page: every unit's output in order.
    std::string page() const
    {
        std::string all;
        for (const std::string& out : outputs)
            all += out;
        return all;
    }
};

// Compiles script units (ids 1, 2, ... each from line 1) with the process-wide
// compiler and runs them on the core interpreter to the end through an engine.
// For the builtin tests: source in, outputs, result and error text out.
class ScriptRunTest : public ::testing::Test {
protected:
    static constexpr const char* kScriptPath = "/site/page.wlw";

    ScriptOutcome runUnits(const std::vector<std::string>& units, const std::string& path = kScriptPath,
                           const std::map<std::string, std::string>& environment = {})
    {
        engine = std::make_unique<TestScriptEngine>();
        engine->envTable->name = path;
        engine->setScriptPath(path);
        for (std::size_t i = 0; i < units.size(); ++i)
            engine->addSource(units[i], static_cast<std::int32_t>(i + 1));
        ScriptOutcome outcome;
        outcome.compiled = engine->compile();
        if (outcome.compiled != rvOK) {
            for (std::size_t i = 0; i < units.size() && outcome.compileError.empty(); ++i)
                engine->formatCompileError(static_cast<std::int32_t>(i + 1), outcome.compileError);
            return outcome;
        }
        for (const auto& [name, value] : environment)
            engine->envTable->set(name, value);
        outcome.result = engine->run();
        outcome.error = engine->lastErrorText;
        for (std::size_t i = 0; i < units.size(); ++i)
            outcome.outputs.push_back(engine->output(static_cast<std::int32_t>(i + 1)));
        return outcome;
    }
    ScriptOutcome runScript(const std::string& source) { return runUnits({source}); }

    std::unique_ptr<TestScriptEngine> engine;
};
