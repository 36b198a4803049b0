#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/critical_section.h"
#include "foundation/file_path.h"
#include "foundation/result_codes.h"
#include "script/assembler.h"
#include "script/code_generator.h"
#include "script/source_set.h"

class sScriptBuiltinSource;
class sScriptProgram;
class sXPByteBuffer;
struct sScriptParseNode;

// The process-wide compiler: turns the source units of one script into one
// linked program. For each unit it expands the includes, scans and parses each
// segment and lets the code generator emit every top-level statement as soon
// as it is parsed; then it resolves labels and calls and links the program.
// The scanner and the parser keep process-wide state, so a whole compile runs
// under this object's lock (re-entrant for its holder), and it leaves no state
// behind, whichever way it ends.
class sScriptCompiler : public sXPCriticalSection {
public:
    // The one compiler, made on first use (once, whichever threads ask at the
    // same moment); destroyInstance deletes it once no compile holds it.
    static sScriptCompiler& instance();
    static void destroyInstance();

    // Compiles the units given as parallel lists in unit order; their number is
    // that of firstLines, and a unit past the end of the sources or of the
    // error outputs has none. 1 when every unit compiled and the program is linked; else the
    // code of the first failure (15 for a compile error). A failing unit gets
    // the message in its error output, its line and file in errorLines and
    // errorFiles; later units are not compiled. A failure that belongs to no
    // unit (resolving, linking) goes into the last unit's error output.
    ereturnvalue compile(sScriptBuiltinSource* interpreter, sScriptProgram* program,
                         const std::vector<std::int32_t>& firstLines, const std::vector<std::int32_t>& unitIds,
                         const std::vector<std::uint8_t>& runFlags, const std::vector<sXPByteBuffer>& sources,
                         std::vector<sXPByteBuffer>& errorOutputs, std::vector<std::int32_t>& errorLines,
                         std::vector<std::string>& errorFiles, const std::string& scriptPath);

    // Records an error: the clear flag empties the text first; the first error
    // of a unit fixes the line (the scanner's); then the message and, with a
    // detail, a blank and the detail in double quotes.
    void addError(std::string_view message, std::string_view detail, bool clear);
    // "{code} " and the code's text.
    void errorText(int code);
    // The scanner's input: the current segment's next bytes, CRs dropped.
    int readInput(char* buffer, int maximum);
    int echoOutput(const char* text, int length);
    // The parser's statement hook: 0, or the recorded error's code.
    int generate(const sScriptParseNode* node);
    // Empties the source set, the error and the generator's state, and unbinds
    // the assembler; at both ends of every compile.
    void reset();

private:
    sScriptCompiler();
    ~sScriptCompiler() override;

    struct sUnitJob;
    // Steps of a compile; each returns a result code (1 when it succeeded).
    int compileUnits(sScriptBuiltinSource* interpreter, sScriptProgram* program, std::vector<sUnitJob>& units,
                     std::string& message);
    int compileUnit(sUnitJob& unit);
    int parseSegments(sUnitJob& unit, std::string& message);

    sScriptAssembler assembler_;
    sScriptSourceSet sourceSet_;
    bool errorFlag_ = false;
    sXPFilePath scriptPath_;
    std::string errorText_;
    std::int32_t errorLine_ = -1;
    sScriptCodeGenerator generator_;
};

// The text of a compile error code, as the error messages give it.
std::string_view compileErrorText(int code);
