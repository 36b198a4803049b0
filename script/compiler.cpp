/*
 * Compiles a list of source units into one program, one compile at a time. compile() locks the
 * compiler, ties it to the scanner and parser and walks the units; a unit's text is split into
 * segments, and yyparse() reads each one through readInput() and hands its syntax trees to
 * generate(). An error in a statement or in the syntax is gathered in errorText_, errorLine_ and
 * errorFlag_, while a thrown code is caught and turned into a result and a message. The assembler
 * is finished and the program linked only after every unit has succeeded.
 */
#include "script/compiler.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "foundation/byte_buffer.h"
#include "script/bytecode.h"
#include "script/memory_budget.h"
#include "script/parser.h"
#include "script/scanner.h"
#include "script/script_program.h"

namespace {

// The result of a compile that failed in the scanner, the parser or the generator.
constexpr int kCompileFailed = 15;

struct sCompileErrorText {
    int code;
    std::string_view text;
};

// Holds more than the generator's own codes: 2, 3 and 14 have no counterpart in its enum, and the
// last four come from the assembler.
constexpr sCompileErrorText kCompileErrorTexts[] = {
    {1, "fatal error"},
    {2, "parser error"},
    {3, "lexical error"},
    {4, "invalid node error"},
    {5, "invalid parameters"},
    {6, "unknown operator"},
    {7, "misplaced break"},
    {8, "misplaced continue"},
    {9, "syntax error"},
    {10, "function already defined"},
    {11, "nested function definition"},
    {12, "statement outside function definition"},
    {13, "misplaced case"},
    {14, "Unable to open include file"},
    {15, "non constant expresion"},
    {sScriptAssembler::errInternal, "internal error"},
    {sScriptAssembler::errAssembly, "internal assembly error"},
    {sScriptAssembler::errUnresolvedLabel, "internal assembly unresolved label"},
    {sScriptAssembler::errUndefinedFunction, "undefined function"},
};

// Guards only the pointer below; a compile is serialized by the compiler's own lock.
std::mutex instanceLock;
sScriptCompiler* theCompiler = nullptr;

// A code thrown inside a compile as its result and message; anything that is
// no code gives 2 and "unknown".
int caughtCode(std::string& message)
{
    // The bare throw passes on the exception being handled, so this may be called only from within
    // a catch block; elsewhere it would end the process.
    try {
        throw;
    } catch (int code) {
        resultName(message, code);
        // A thrown enum value does not match a handler for int, so the two kinds of code need a
        // handler each.
        return code;
    } catch (ereturnvalue code) {
        resultName(message, code);
        return code;
    } catch (...) {
        message = "unknown";
        return rvError;
    }
}

}  // namespace

std::string_view compileErrorText(int code)
{
    for (const sCompileErrorText& entry : kCompileErrorTexts)
        if (entry.code == code)
            return entry.text;
    return "error";
}

// One unit of a compile: the caller's entries of the parallel lists.
struct sScriptCompiler::sUnitJob {
    std::int32_t firstLine = 1;
    std::int32_t unitId = 0;
    bool run = true;
    const sXPByteBuffer* source = nullptr;
    sXPByteBuffer* errorOutput = nullptr;
    std::int32_t* errorLine = nullptr;
    std::string* errorFile = nullptr;
};

// Creates the compiler on first use. A reference obtained here must not be kept beyond
// destroyInstance(), after which the next call makes a new compiler.
sScriptCompiler& sScriptCompiler::instance()
{
    std::lock_guard guard(instanceLock);
    if (theCompiler == nullptr)
        theCompiler = new sScriptCompiler;
    return *theCompiler;
}

void sScriptCompiler::destroyInstance()
{
    sScriptCompiler* compiler = nullptr;
    {
        // The pointer is taken out under the lock, but barrier() and the delete come after its
        // release, so that callers of instance() are not held up by them.
        std::lock_guard guard(instanceLock);
        compiler = std::exchange(theCompiler, nullptr);
    }
    if (compiler != nullptr) {
        compiler->barrier();
        delete compiler;
    }
}

// The generator keeps a reference to this object's own assembler, so statements and the unit code
// emitted here land in the same output.
sScriptCompiler::sScriptCompiler() : generator_(assembler_) {}

sScriptCompiler::~sScriptCompiler() = default;

namespace {

// Binds the scanner's and the parser's process-wide hooks to the compiler for
// one compile, and resets the compiler at both ends, so that a compile leaves
// nothing behind, however it ends.
class sCompileScope {
public:
    explicit sCompileScope(sScriptCompiler& compiler) : compiler_(compiler)
    {
        // Comes before the hooks are set, so the first character read and the first tree generated
        // meet an empty state.
        compiler_.reset();
        // The hooks capture the compiler by reference, which is why the destructor has to clear
        // them before the compiler can go away.
        setScannerInput([&compiler](char* buffer, int maximum) { return compiler.readInput(buffer, maximum); });
        setScannerEcho([&compiler](const char* text, int length) { return compiler.echoOutput(text, length); });
        setParserHooks([&compiler](const sScriptParseNode* node) { return compiler.generate(node); },
                       [&compiler](const char* message) { compiler.addError(message, {}, false); });
    }
    ~sCompileScope()
    {
        setScannerInput(nullptr);
        setScannerEcho(nullptr);
        setParserHooks(nullptr, nullptr);
        compiler_.reset();
    }
    sCompileScope(const sCompileScope&) = delete;
    sCompileScope& operator=(const sCompileScope&) = delete;

private:
    sScriptCompiler& compiler_;
};

}  // namespace

ereturnvalue sScriptCompiler::compile(sScriptBuiltinSource* interpreter, sScriptProgram* program,
                                      const std::vector<std::int32_t>& firstLines,
                                      const std::vector<std::int32_t>& unitIds,
                                      const std::vector<std::uint8_t>& runFlags,
                                      const std::vector<sXPByteBuffer>& sources,
                                      std::vector<sXPByteBuffer>& errorOutputs,
                                      std::vector<std::int32_t>& errorLines, std::vector<std::string>& errorFiles,
                                      const std::string& scriptPath)
{
    // Held first and therefore released last: the scope's destructor still clears the shared hooks
    // under the lock, before another compile can set its own.
    std::lock_guard hold(*this);
    // A compile belongs to no run: nothing it allocates is charged to one.
    sScriptBudgetScope noBudget(nullptr);
    sCompileScope scope(*this);
    // Set only after the scope exists, because its constructor resets the compiler and clears the
    // path.
    scriptPath_ = scriptPath;

    const std::size_t n = firstLines.size();
    // The lists are only ever lengthened, and before any pointer into them is taken; a later
    // resize could leave the units pointing at freed elements.
    errorLines.resize(std::max(errorLines.size(), n));
    errorFiles.resize(std::max(errorFiles.size(), n));
    std::vector<sUnitJob> units(n);
    for (std::size_t i = 0; i < n; ++i) {
        sUnitJob& unit = units[i];
        unit.firstLine = firstLines[i];
        unit.unitId = i < unitIds.size() ? unitIds[i] : 0;
        // A unit without an entry in the shorter lists gets a default: id 0, run on, no source, no
        // error output.
        unit.run = i < runFlags.size() ? runFlags[i] != 0 : true;
        unit.source = i < sources.size() ? &sources[i] : nullptr;
        unit.errorOutput = i < errorOutputs.size() ? &errorOutputs[i] : nullptr;
        unit.errorLine = &errorLines[i];
        unit.errorFile = &errorFiles[i];
    }

    std::string message;
    int result = rvOK;
    try {
        result = compileUnits(interpreter, program, units, message);
    } catch (...) {
        result = caughtCode(message);
    }
    // A unit that fails has written its own output and leaves message empty. It is filled by an
    // error in finishing or linking, or by an exception outside a unit, and is then reported with
    // the last unit.
    if (result != rvOK && n > 0 && !message.empty() && units.back().errorOutput != nullptr)
        units.back().errorOutput->assignString(message);
    // The result type holds the system's result codes only; a stray code
    // thrown from elsewhere still fails the compile, with its message kept.
    if (result < rvUnknown || result > rvLimitExceeded)
        result = rvError;
    return static_cast<ereturnvalue>(result);
}

int sScriptCompiler::compileUnits(sScriptBuiltinSource* interpreter, sScriptProgram* program,
                                  std::vector<sUnitJob>& units, std::string& message)
{
    assembler_.begin(interpreter, program, true);
    for (sUnitJob& unit : units) {
        const int result = compileUnit(unit);
        // Added before the result is looked at, so the program also lists the files read by the
        // unit that failed.
        std::vector<sScriptFileStamp>& read = program->includedFiles();
        read.insert(read.end(), sourceSet_.includedFiles().begin(), sourceSet_.includedFiles().end());
        if (result != rvOK)
            return result;
    }
    try {
        // Runs once over the code of all units together.
        assembler_.finish();
        program->link();
    } catch (int code) {
        errorText(code);
        message = errorText_.empty() ? "unknown parser error" : errorText_;
        return kCompileFailed;
    }
    return rvOK;
}

int sScriptCompiler::compileUnit(sUnitJob& unit)
{
    std::string message;
    // Back to "no line yet" for each unit, since addError keeps the first line it records.
    errorLine_ = -1;
    *unit.errorLine = unit.firstLine;
    *unit.errorFile = scriptPath_.text();
    const std::int32_t endLabel = assembler_.newLabel();
    assembler_.emitUnitMarker(unit.unitId, unit.run);
    // The unit's code lies between this jump and endLabel, so execution that runs straight on
    // passes from the marker to whatever follows the unit.
    assembler_.emitInt(OP_JUMP, endLabel);

    int result = rvOK;
    try {
        result = sourceSet_.load(unit.source, scriptPath_, unit.firstLine);
        if (result != rvOK) {
            *unit.errorLine = sourceSet_.errorLine();
            message = sourceSet_.errorText();
            // The file stays the script's own path, set above, when the error position belongs to
            // no file.
            if (const sScriptSourceFile* failed = sourceSet_.fileAt(sourceSet_.errorPosition()))
                *unit.errorFile = failed->path.text();
        } else {
            result = parseSegments(unit, message);
        }
    } catch (...) {
        result = caughtCode(message);
    }
    if (result != rvOK && unit.errorOutput != nullptr)
        unit.errorOutput->assignString(message);
    // Done after a failure too, so that the jump emitted above has its target in either case.
    assembler_.placeLabel(endLabel);
    return result;
}

int sScriptCompiler::parseSegments(sUnitJob& unit, std::string& message)
{
    for (int position = 0; position < sourceSet_.count(); ++position) {
        sourceSet_.select(position);
        // The flag covers one segment; the error text and line are not cleared here.
        errorFlag_ = false;
        const sScriptSourceFile* segment = sourceSet_.currentFile();
        // An empty segment is skipped without starting the parser on it.
        if (segment == nullptr || segment->text.size() == 0)
            continue;
        assembler_.setCurrentFile(segment->path.text());
        // Each segment starts counting at its own first line, so an error gets the line of the
        // file it stands in.
        resetScanner(segment->startLine);
        // Both are tested because addError can raise the flag during a parse that still returns 0.
        if (yyparse() != 0 || errorFlag_) {
            // Without a recorded line the unit keeps the line set before, its first one.
            if (errorLine_ > 0)
                *unit.errorLine = errorLine_;
            *unit.errorFile = segment->path.text();
            message = errorText_.empty() ? "unknown parser error" : errorText_;
            return kCompileFailed;
        }
    }
    return rvOK;
}

void sScriptCompiler::reset()
{
    sourceSet_.clear();
    errorText_.clear();
    generator_.reset();
    errorLine_ = -1;
    assembler_.reset();
    errorFlag_ = false;
    scriptPath_.clear();
}

void sScriptCompiler::addError(std::string_view message, std::string_view detail, bool clear)
{
    if (clear)
        errorText_.clear();
    // Later messages add to the text but do not move the line, which stays at the first error.
    if (errorLine_ < 0)
        errorLine_ = scannerLine();
    errorText_ += message;
    if (!detail.empty()) {
        errorText_ += " \"";
        errorText_ += detail;
        errorText_ += '"';
    }
    errorFlag_ = true;
}

// Builds the text from two parts: code 7 gives "{7} misplaced break", and an undefined function
// foo has its name added in quotes. Only the first call clears, so earlier text is dropped but the
// line of an earlier error stays.
void sScriptCompiler::errorText(int code)
{
    addError("{" + std::to_string(code) + "} ", {}, true);
    addError(compileErrorText(code), code == sScriptAssembler::errUndefinedFunction ? assembler_.undefinedFunctionName() : "", false);
}

int sScriptCompiler::readInput(char* buffer, int maximum)
{
    sXPReadBuffer* text = sourceSet_.currentText();
    // A result of 0 tells the scanner that the input has ended.
    if (text == nullptr || maximum <= 0)
        return 0;
    const int count = text->read(buffer, maximum, true);
    // The end mark is written only with room to spare: for a maximum of 8 it follows 6 characters
    // but not 7 or 8. Readers of the buffer must go by the count.
    if (count + 1 < maximum)
        buffer[count] = '\0';
    return count;
}

// Claims the whole length as written and drops the text, so unmatched input that the scanner
// echoes appears nowhere.
int sScriptCompiler::echoOutput(const char*, int length) { return length; }

int sScriptCompiler::generate(const sScriptParseNode* node)
{
    const int code = generator_.generate(node);
    // Recorded while the parser is still at the statement, so the scanner's line is close to the
    // error. The code is returned as well, to let the parser see the failure.
    if (code != 0)
        errorText(code);
    return code;
}
