#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result_codes.h"
#include "script/builtin_source.h"

class sXPByteBuffer;
class sScriptProgram;

// The compiler's back end: symbol tables (builtins and script functions with
// their ids, global and local slots), labels, and emission into the code of
// the bound program. While code is generated a jump's operand is a label id
// and a call's operand a function id; finish turns both into the relative
// offsets of the image format. Internal errors are thrown as the plain ints
// below, which the compiler turns into compile errors.
class sScriptAssembler {
public:
    // A label id outside 1 to label count.
    static constexpr int errInternal = 1000;
    // A builtin id registered twice, or an image that cannot be decoded whole.
    static constexpr int errAssembly = 1001;
    // A label never placed.
    static constexpr int errUnresolvedLabel = 1002;
    // A call of a script function that nothing defined (undefinedFunctionName).
    static constexpr int errUndefinedFunction = 1003;
    // The first script-function id is one above this.
    static constexpr std::int32_t functionIdBase = 1000;

    sScriptAssembler() = default;
    sScriptAssembler(const sScriptAssembler&) = delete;
    sScriptAssembler& operator=(const sScriptAssembler&) = delete;
    virtual ~sScriptAssembler() = default;

    // Builtin registration: binds name to id (a name given again is rebound)
    // and records id as its own position; an id already there throws 1001.
    void registerBuiltin(std::int32_t id, const std::string& name);

    // Setting up and finishing a compile. begin resets, binds program (none
    // throws rvError), clears it when asked, and lets the interpreter register
    // its builtins, returning what that returns.
    ereturnvalue begin(sScriptBuiltinSource* interpreter, sScriptProgram* program, bool clearProgram);
    void reset();
    // The program's unit-name id of the file, or -1 without a program.
    std::int32_t setCurrentFile(const std::string& fileName);
    std::int32_t currentFile() const { return currentFile_; }
    void finish();

    // Symbols. Names compare byte for byte.
    std::int32_t globalSlot(const std::string& name);
    std::int32_t localSlot(const std::string& name);
    void clearLocals();
    std::int32_t functionId(const std::string& name);
    std::int32_t findFunction(const std::string& name) const;  // 0 when unknown
    bool functionName(std::int32_t id, std::string& name) const;
    bool defineFunction(std::int32_t id, std::int32_t codeOffset);
    std::int32_t functionPosition(std::int32_t id) const;  // -1 when undefined
    const std::string& undefinedFunctionName() const { return undefinedFunctionName_; }

    // Labels.
    std::int32_t newLabel();
    void placeLabel(std::int32_t id);
    std::int32_t labelPosition(std::int32_t id) const;
    std::int32_t labelCount() const { return labelCount_; }

    // Emission into the bound program's code; without one it throws rvError.
    sXPByteBuffer& code();
    std::int32_t codeSize() const;
    void emitOp(int opcode);
    void emitInt(int opcode, std::int32_t value);
    // "None" is 0.0: both write eight zero bytes.
    void emitDouble(int opcode, double value);
    // Opcode 112 writes nothing. The text ends at its first NUL, which the
    // operand's own terminator stands for; unescape resolves its backslash
    // sequences (string literals).
    void emitString(int opcode, std::string_view text, bool unescape = false);
    void emitLine(std::int32_t fileId, std::int32_t line, bool force);
    void forgetLine();
    void emitUnitMarker(std::int32_t unitId, bool run);
    void emitLoad(std::int32_t slot, bool element);
    void emitStore(std::int32_t slot, bool element);

private:
    sScriptProgram& target() const;
    std::size_t labelIndex(std::int32_t id) const;
    void resolveJumps();
    void resolveCalls();

    std::int32_t labelCount_ = 0;
    std::string undefinedFunctionName_;
    std::int32_t lastLineFile_ = -1;
    std::int32_t lastLine_ = -1;
    std::int32_t currentFile_ = -1;
    sScriptProgram* program_ = nullptr;
    std::vector<std::int32_t> labelPositions_;
    std::int32_t localCounter_ = 0;
    std::int32_t globalCounter_ = 0;
    std::int32_t functionCounter_ = functionIdBase;
    std::map<std::string, std::int32_t> globals_;
    std::map<std::string, std::int32_t> locals_;
    std::map<std::string, std::int32_t> functions_;
    std::map<std::int32_t, std::int32_t> functionPositions_;
};
