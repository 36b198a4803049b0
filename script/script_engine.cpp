/*
 * Carries a script from source units to output. Units are collected first, then compile turns them
 * into the program, or loadProgram takes a ready image, and run or repeated resume calls execute
 * it. Unit ids tie the two sides together: finishRun moves each block's output from the program
 * into the unit with that id, and unitOutput hands it out. The unit list, the environment table
 * and the interpreter must exist before a start.
 */
#include "script/script_engine.h"

#include "foundation/environment.h"
#include "foundation/system_log.h"
#include "script/interpreter.h"

namespace {

constexpr std::string_view kScriptIdNotFound = "Script id not found";
constexpr std::string_view kUnknownLocation = "unknown script location";

}  // namespace

void sScriptEnvTable::clear()
{
    name.clear();
    releaseVariableMap(variables);
}

// Also wipes what an earlier compile or run left behind. compiledOk begins as true and compile
// lowers it for a unit with an error.
ereturnvalue sScriptUnit::init(const sXPByteBuffer& text, std::int32_t unitId, std::int32_t firstLine, bool runs)
{
    id = unitId;
    lineOffset = firstLine;
    runFlag = runs;
    compiledOk = true;
    errorText.clear();
    source = text;
    errorLine = 0;
    errorPlace.clear();
    output.clear();
    return rvOK;
}

// The position is taken after the append, so the third unit gets 2. A repeated id points to the
// new unit, but the earlier one stays in the list and is still compiled. The reference stays valid
// while the list grows, because the list holds pointers.
sScriptUnit& sScriptUnitList::add(std::int32_t id)
{
    units.push_back(std::make_unique<sScriptUnit>());
    units.back()->id = id;
    positions[id] = static_cast<std::int32_t>(units.size()) - 1;
    return *units.back();
}

sScriptUnit* sScriptUnitList::find(std::int32_t id) const
{
    auto found = positions.find(id);
    if (found == positions.end() || found->second < 0 || static_cast<std::size_t>(found->second) >= units.size())
        return nullptr;
    return units[static_cast<std::size_t>(found->second)].get();
}

// The program is a member and is destroyed after this body, so the interpreter attached to it goes
// first.
sScriptEngine::~sScriptEngine()
{
    units.reset();
    if (envTable)
        envTable->clear();
    envTable.reset();
    interpreter.reset();
}

void sScriptEngine::reset()
{
    if (envTable)
        envTable->clear();
    program.clear();
}

void sScriptEngine::setScriptPath(const std::string& path)
{
    scriptPath = path;
    if (interpreter)
        interpreter->setScriptPath(path);
}

ereturnvalue sScriptEngine::addUnit(const sXPByteBuffer& source, std::int32_t id, std::int32_t lineOffset,
                                    bool runFlag)
{
    return units->add(id).init(source, id, lineOffset, runFlag);
}

// The unit has no source. With a loaded program it is where finishRun puts the output of the block
// with this id.
ereturnvalue sScriptEngine::addUnitWithId(std::int32_t id)
{
    units->add(id);
    return rvOK;
}

ereturnvalue sScriptEngine::compile()
{
    std::size_t n = units->units.size();
    std::vector<std::int32_t> lineOffsets, ids;
    std::vector<std::uint8_t> runFlags;
    std::vector<sXPByteBuffer> sources;
    lineOffsets.reserve(n);
    ids.reserve(n);
    runFlags.reserve(n);
    sources.reserve(n);
    for (const auto& unit : units->units) {
        // Index i must mean the same unit in every list, or errors would land on the wrong unit.
        if (!unit)
            throw rvError;
        lineOffsets.push_back(unit->lineOffset);
        ids.push_back(unit->id);
        runFlags.push_back(unit->runFlag ? 1 : 0);
        sources.push_back(unit->source);
    }
    std::vector<sXPByteBuffer> errorTexts(n);
    std::vector<std::int32_t> errorLines(n, 0);
    std::vector<std::string> errorPlaces(n);
    ereturnvalue result =
        compileProgram(program, lineOffsets, ids, runFlags, sources, errorTexts, errorLines, errorPlaces);
    if (result == rvOK)
        return result;
    for (std::size_t i = 0; i < n; ++i) {
        // An empty text marks a unit without an error of its own; it stays marked as compiled
        // although the whole compile failed.
        if (errorTexts[i].size() == 0)
            continue;
        sScriptUnit& unit = *units->units[i];
        unit.errorText = errorTexts[i];
        unit.errorLine = errorLines[i];
        unit.errorPlace = errorPlaces[i];
        unit.compiledOk = false;
        logCompileError(unit);
    }
    return result;
}

void sScriptEngine::logCompileError(const sScriptUnit& unit) const
{
    std::string detail(unit.errorText.view());
    detail += ", " + unit.errorPlace + ", Line " + std::to_string(unit.errorLine);
    // The log escapes control bytes, so a message with line ends stays one line.
    sXPSystemLog::instance()->log(logError, "Compilation Error", detail);
}

ereturnvalue sScriptEngine::formatCompileError(std::int32_t id, std::string& out) const
{
    const sScriptUnit* unit = units ? units->find(id) : nullptr;
    if (!unit) {
        out = kScriptIdNotFound;
        return rvError;
    }
    if (unit->compiledOk)
        return rvOK;
    formatError("Compilation error", std::string(unit->errorText.view()), unit->errorPlace, unit->errorLine, out);
    return rvError;
}

// An empty place falls back to the environment's name, then to a fixed text. A line of 0 or less
// is left out.
void sScriptEngine::formatError(const std::string& title, const std::string& message, const std::string& place,
                                std::int32_t line, std::string& out) const
{
    std::string where = place;
    if (where.empty())
        where = envTable && !envTable->name.empty() ? envTable->name : std::string(kUnknownLocation);
    out = "<b>" + title + "</b>: &acute;" + message + "&acute; in <b>" + where + "</b>";
    if (line > 0)
        out += " on line <b>" + std::to_string(line) + "</b>";
    out += "<br>\n";
}

ereturnvalue sScriptEngine::start()
{
    // This replaces earlier header text and comes before the first instruction, so the script
    // starts with exactly one header line.
    program.setDefaultHeader();
    ereturnvalue result = interpreter->setEnvironment(envTable->variables);
    runState = 1;
    return result;
}

ereturnvalue sScriptEngine::run()
{
    std::string message;
    ereturnvalue result = start();
    if (result == rvOK)
        result = interpreter->runToEnd(message);
    return finishRun(result, message);
}

// With a budget of 1000, a script of 2500 instructions returns rvIncomplete twice and ends in the
// third call. The call that finds runState 0 prepares the run and passes fromStart as true.
ereturnvalue sScriptEngine::resume(std::int32_t budget)
{
    bool fromStart = false;
    if (runState == 0) {
        ereturnvalue started = start();
        if (started != rvOK)
            return started;
        fromStart = true;
    }
    std::string message;
    ereturnvalue result = interpreter->run(message, budget, fromStart);
    if (result == rvIncomplete) {
        runState = 1;
        return result;
    }
    if (result == rvWait) {
        runState = 2;
        return result;
    }
    return finishRun(result, message);
}

ereturnvalue sScriptEngine::finishRun(ereturnvalue result, const std::string& message)
{
    lastErrorText = message;
    runState = 3;
    if (result == rvOK) {
        for (const auto& unit : units->units) {
            if (sXPByteBuffer* produced = program.unitOutput(unit->id))
                unit->output.takeOver(*produced);
        }
    } else if (!units->units.empty()) {
        // On failure the message replaces the last unit's output; what the script produced so far
        // stays in the program's buffers.
        sXPByteBuffer& last = units->units.back()->output;
        last.clear();
        last.appendString(message);
    }
    return result;
}

ereturnvalue sScriptEngine::unitOutput(sXPByteBuffer& out, std::int32_t id)
{
    sScriptUnit* unit = units->find(id);
    if (!unit) {
        out.clear();
        out.appendString(kScriptIdNotFound);
        return rvError;
    }
    // The bytes are moved out, so asking again for the same unit yields nothing.
    out.takeOver(unit->output);
    return rvOK;
}

ereturnvalue sScriptEngine::headerText(sXPByteBuffer& out)
{
    out.appendString(program.headerText().view());
    // Each header line already ends in a line feed, so this one makes the blank line that
    // separates head and body.
    if (out.size() != 0)
        out.appendChar('\n');
    return rvOK;
}
