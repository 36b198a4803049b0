#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_buffer.h"
#include "foundation/result_codes.h"
#include "script/script_program.h"

class sScriptInterpreter;

// The variables a script's run sees, and the script's path (the place of a
// compile error that names no file). Names compare byte by byte.
class sScriptEnvTable {
public:
    void clear();
    void set(const std::string& variable, const std::string& value) { variables[variable] = value; }
    bool contains(const std::string& variable) const { return variables.count(variable) != 0; }

    std::string name;
    std::map<std::string, std::string> variables;
};

// One source unit of a script (a code block of a page, or a unit of a
// compiled script) with its compile error and, after the run, its output.
class sScriptUnit {
public:
    virtual ~sScriptUnit() = default;
    ereturnvalue init(const sXPByteBuffer& text, std::int32_t unitId, std::int32_t firstLine, bool runs);

    std::int32_t id = 0;
    std::int32_t lineOffset = -1;
    bool compiledOk = true;
    bool runFlag = true;
    sXPByteBuffer errorText;
    sXPByteBuffer source;
    sXPByteBuffer output;
    std::int32_t errorLine = 0;
    std::string errorPlace;
};

// The units in the order they were added, and each id's position; an id added
// again names the later unit.
class sScriptUnitList {
public:
    std::vector<std::unique_ptr<sScriptUnit>> units;
    std::map<std::int32_t, std::int32_t> positions;

    sScriptUnit& add(std::int32_t id);
    // The unit of an id, or none.
    sScriptUnit* find(std::int32_t id) const;
};

// What one run of one script is built on: its units, its environment, the
// interpreter and the program it embeds. A derived engine chooses the
// environment table, the interpreter and the compiler; its constructor makes
// the table, the unit list and the interpreter and attaches the program.
// Used by one thread at a time.
class sScriptEngine {
public:
    sScriptEngine() = default;
    virtual ~sScriptEngine();
    sScriptEngine(const sScriptEngine&) = delete;
    sScriptEngine& operator=(const sScriptEngine&) = delete;

    virtual std::unique_ptr<sScriptEnvTable> createEnvTable() = 0;
    virtual std::unique_ptr<sScriptInterpreter> createInterpreter() = 0;
    // Compiles the units given as parallel lists, in unit order, into program;
    // a failing unit gets its message, line and file in the error lists.
    virtual ereturnvalue compileProgram(sScriptProgram& target, const std::vector<std::int32_t>& lineOffsets,
                                        const std::vector<std::int32_t>& ids,
                                        const std::vector<std::uint8_t>& runFlags,
                                        const std::vector<sXPByteBuffer>& sources,
                                        std::vector<sXPByteBuffer>& errorTexts, std::vector<std::int32_t>& errorLines,
                                        std::vector<std::string>& errorPlaces) = 0;

    void reset();
    void setScriptPath(const std::string& path);
    ereturnvalue loadProgram(sXPByteBuffer& image) { return program.load(image); }
    ereturnvalue addUnit(const sXPByteBuffer& source, std::int32_t id, std::int32_t lineOffset, bool runFlag);
    ereturnvalue addUnitWithId(std::int32_t id);

    // Compiles every unit; a failing unit keeps its error for formatCompileError
    // and is logged. The compile's result.
    ereturnvalue compile();
    // 1 when the unit compiled (out untouched); else 2 with the error fragment,
    // or "Script id not found".
    ereturnvalue formatCompileError(std::int32_t id, std::string& out) const;

    ereturnvalue start();
    // The whole run on this thread.
    ereturnvalue run();
    // One slice of at most budget instructions: 16 when it is used up, 37 while
    // the script waits, else the run's end.
    ereturnvalue resume(std::int32_t budget);

    // Takes the unit's output over into out: 1, or 2 with "Script id not found".
    ereturnvalue unitOutput(sXPByteBuffer& out, std::int32_t id);
    // The program's header text and, when out is then not empty, the line feed
    // that ends a CGI head.
    ereturnvalue headerText(sXPByteBuffer& out);

    // The "<b>title</b>: &acute;message&acute; in <b>place</b>" fragment.
    void formatError(const std::string& title, const std::string& message, const std::string& place,
                     std::int32_t line, std::string& out) const;

    std::unique_ptr<sScriptEnvTable> envTable;
    std::unique_ptr<sScriptUnitList> units;
    std::unique_ptr<sScriptInterpreter> interpreter;
    std::int32_t runState = 0;  // 0 not started, 1 running, 2 waiting, 3 finished
    std::string scriptPath;
    std::string lastErrorText;
    sScriptProgram program;

private:
    ereturnvalue finishRun(ereturnvalue result, const std::string& message);
    void logCompileError(const sScriptUnit& unit) const;
};
