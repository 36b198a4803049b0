#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_buffer.h"
#include "foundation/result_codes.h"
#include "script/code_cursor.h"
#include "script/source_stamp.h"

// One compiled script: the bytecode image with its read cursor, and what a run
// produces besides its values: one output buffer per unit block, the response
// header text, the error output and the suppress-body flag; plus the names of
// the source files that line records refer to. Owned by one engine, used by
// one thread at a time.
//
// The appends below charge the run's memory budget (memory_budget.h) before
// they change anything; a buffer reached directly is not charged.
class sScriptProgram {
public:
    sScriptProgram();
    virtual ~sScriptProgram();
    sScriptProgram(const sScriptProgram&) = delete;
    sScriptProgram& operator=(const sScriptProgram&) = delete;

    // Empties code, outputs, header text and error output, flag and unit index;
    // the unit names are kept.
    void clear();
    // clear, then takes image over as the code (image is left empty), links it
    // and adds one empty output per unit block. 1; link's 2 passes through.
    ereturnvalue load(sXPByteBuffer& image);
    // Rebuilds the unit index from the unit markers; the number of unit blocks.
    // Throws rvError for an image that is not a sequence of unit blocks.
    int link();

    // Outputs.
    sXPByteBuffer* addUnitOutput();
    sXPByteBuffer* unitOutput(std::int32_t unitId);
    sXPByteBuffer* firstUnitOutput();
    sXPByteBuffer* outputAt(int index);
    int unitCount() const { return unitCount_; }
    const std::map<std::int32_t, std::int32_t>& unitIndex() const { return unitIndex_; }
    // Appends bytes to one of this program's output buffers, charged.
    void appendOutput(sXPByteBuffer& output, std::string_view bytes);

    // Header text, error output, suppress-body flag.
    void addHeaderLine(std::string_view text);  // an empty text adds nothing
    void setDefaultHeader();                    // "Content-type: text/html" and LF
    void clearHeaders();
    void setErrorOutput(std::string_view text);
    sXPByteBuffer& headerText() { return headerText_; }
    sXPByteBuffer& errorOutput() { return errorOutput_; }
    std::int32_t suppressBody() const { return suppressBody_; }
    void setSuppressBody(bool suppress) { suppressBody_ = suppress ? 1 : 0; }

    // Unit names (source files), numbered from 1.
    void clearUnitNames() { unitNames_.clear(); }
    void setUnitName(std::int32_t id, const std::string& name) { unitNames_[id] = name; }
    std::int32_t internUnitName(std::string_view name);
    ereturnvalue unitName(std::int32_t id, std::string& name) const;  // 1 or 20
    const std::map<std::int32_t, std::string>& unitNames() const { return unitNames_; }

    // The files the compile included (the page itself not among them), each
    // stamped before it was read; emptied by clear.
    std::vector<sScriptFileStamp>& includedFiles() { return includedFiles_; }

    // The image; the assembler appends to it.
    sXPByteBuffer& code() { return code_; }
    const sXPByteBuffer& code() const { return code_; }

    // The read cursor (code_cursor.h), taken over the code at rewind.
    bool rewind() { return cursor_.rewind(code_.data(), code_.size()); }
    bool seek(std::int64_t n) { return cursor_.seek(n); }
    bool skip(std::int64_t n) { return cursor_.skip(n); }
    std::int32_t position() const { return cursor_.position(); }
    bool readOpcode(std::uint8_t& opcode, int& operandCount, escriptoperandkind& kind)
    {
        return cursor_.readOpcode(opcode, operandCount, kind);
    }
    bool readInstruction(std::int32_t& at, std::uint8_t& opcode, int& operandCount, escriptoperandkind& kind,
                         bool& isJump)
    {
        return cursor_.readInstruction(at, opcode, operandCount, kind, isJump);
    }
    bool skipInstruction() { return cursor_.skipInstruction(); }
    bool readU32(std::int32_t& value) { return cursor_.readU32(value); }
    bool readU32(std::uint32_t& value) { return cursor_.readU32(value); }
    bool skipU32() { return cursor_.skipU32(); }
    bool readDouble(double& value) { return cursor_.readDouble(value); }
    bool skipDouble() { return cursor_.skipDouble(); }
    bool readString(std::string_view& text) { return cursor_.readString(text); }
    bool skipString() { return cursor_.skipString(); }
    bool stepBackU32() { return cursor_.stepBackU32(); }
    // Overwrites the 4 bytes at the cursor and advances; false when they do not
    // lie wholly inside the code.
    bool writeU32(std::uint32_t value);
    sScriptCodeCursor& cursor() { return cursor_; }

private:
    // Charges n output bytes; released when the output goes.
    void chargeOutput(std::int64_t n);
    void releaseOutput(std::int64_t n);

    sXPByteBuffer code_;
    std::vector<std::unique_ptr<sXPByteBuffer>> unitOutputs_;
    sXPByteBuffer headerText_;
    sXPByteBuffer errorOutput_;
    std::int32_t suppressBody_ = 0;
    std::int32_t unitCount_ = 0;
    std::map<std::int32_t, std::int32_t> unitIndex_;
    std::map<std::int32_t, std::string> unitNames_;
    std::vector<sScriptFileStamp> includedFiles_;
    sScriptCodeCursor cursor_;
    std::int64_t outputCharged_ = 0;  // output bytes charged and not yet released
};
