/*
 * Holds a compiled image and collects what its run produces. Loading clears the old state, takes
 * the code and lets link number the unit blocks; a unit id then leads through that index to its
 * output buffer. The charged appends add to one running total, from which clearing and destruction
 * give the budget back. The walk in link moves the same cursor that other reads use, so a reader
 * has to rewind after it.
 */
#include "script/script_program.h"

#include <algorithm>
#include <climits>

#include "script/memory_budget.h"

namespace {

constexpr std::string_view kDefaultHeader = "Content-type: text/html\n";

// Makes room for n more bytes behind the end mark, doubling the block so that
// output appended piece by piece is copied O(log n) times.
void growOutput(sXPByteBuffer& output, std::int64_t n) {
    std::int64_t needed = static_cast<std::int64_t>(output.endMark()) + n;
    if (needed <= output.capacity()) return;
    // With a capacity of 100, 90 bytes used and 20 to add, 110 are needed and 200 are reserved.
    // Doubling stops at INT_MAX because reserve takes an int.
    std::int64_t wanted = std::min<std::int64_t>(std::max<std::int64_t>(needed, 2 * std::int64_t{output.capacity()}), INT_MAX);
    if (needed > INT_MAX || output.reserve(static_cast<int>(wanted)) != rvOK) throw rvMemAlloc;
}

}  // namespace

sScriptProgram::sScriptProgram() = default;

sScriptProgram::~sScriptProgram() { releaseOutput(outputCharged_); }

void sScriptProgram::clear() {
    code_.clear();
    unitOutputs_.clear();
    headerText_.clear();
    errorOutput_.clear();
    suppressBody_ = 0;
    unitCount_ = 0;
    unitIndex_.clear();
    includedFiles_.clear();
    // The code is gone, so the cursor must not keep pointing into it.
    cursor_.rewind(nullptr, 0);
    releaseOutput(outputCharged_);
}

ereturnvalue sScriptProgram::load(sXPByteBuffer& image) {
    clear();
    code_.takeOver(image);
    // The walk comes first because its count decides how many outputs there are.
    int blocks = link();
    for (int i = 0; i < blocks; ++i) addUnitOutput();
    return rvOK;
}

// Walks the marker and guard-jump pairs; the bodies are jumped over, never
// decoded. A guard must land inside the image, so no operand can make the walk
// loop or read outside it.
int sScriptProgram::link() {
    unitIndex_.clear();
    if (!rewind()) return 0;
    int blocks = 0;
    bool afterMarker = false;
    std::int32_t at = 0;
    std::uint8_t opcode = 0;
    int operandCount = 0;
    escriptoperandkind kind = OPERAND_INT;
    bool isJump = false;
    while (readInstruction(at, opcode, operandCount, kind, isJump)) {
        if (operandCount == 0) continue;
        // These operands are not plain 32-bit values, so each kind needs its own skip to reach the
        // next instruction.
        if (kind == OPERAND_STRING || kind == OPERAND_DOUBLE) {
            if (!(kind == OPERAND_STRING ? skipString() : skipDouble())) throw rvError;
            continue;
        }
        std::int32_t operand = 0;
        if (!readU32(operand)) throw rvError;
        if (opcode == OP_UNIT || opcode == OP_UNIT_SKIP) {
            // Markers with ids 7 and 9 get indexes 0 and 1. A repeated id leads to its later
            // block, and the earlier block still counts and gets a buffer.
            unitIndex_[operand] = blocks++;
            afterMarker = true;
        } else if (opcode == OP_JUMP) {
            if (!afterMarker) continue;
            afterMarker = false;
            // The jump counts from behind its operand: at position 20 with end 50, 30 lands
            // exactly on the end and is allowed, 31 is not. The sum is 64 bits wide and cannot
            // overflow.
            if (operand < 0 || static_cast<std::int64_t>(position()) + operand > cursor_.end()) throw rvError;
            skip(operand);
        } else {
            throw rvError;
        }
    }
    return blocks;
}

// The returned pointer survives later additions, since each buffer is allocated separately, but
// not clear.
sXPByteBuffer* sScriptProgram::addUnitOutput() {
    unitOutputs_.push_back(std::make_unique<sXPByteBuffer>());
    ++unitCount_;
    return unitOutputs_.back().get();
}

sXPByteBuffer* sScriptProgram::unitOutput(std::int32_t unitId) {
    auto found = unitIndex_.find(unitId);
    return found == unitIndex_.end() ? nullptr : outputAt(found->second);
}

sXPByteBuffer* sScriptProgram::firstUnitOutput() { return outputAt(0); }

sXPByteBuffer* sScriptProgram::outputAt(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= unitOutputs_.size()) return nullptr;
    return unitOutputs_[static_cast<std::size_t>(index)].get();
}

void sScriptProgram::appendOutput(sXPByteBuffer& output, std::string_view bytes) {
    if (bytes.empty()) return;
    auto n = static_cast<std::int64_t>(bytes.size());
    chargeOutput(n);
    try {
        growOutput(output, n);
        output.appendString(bytes);
    } catch (...) {
        releaseOutput(n);
        throw;
    }
}

void sScriptProgram::addHeaderLine(std::string_view text) {
    if (text.empty()) return;
    // The extra byte is the line feed added below, so text comes without one.
    auto n = static_cast<std::int64_t>(text.size()) + 1;
    chargeOutput(n);
    try {
        headerText_.appendString(text);
        headerText_.appendChar('\n');
    } catch (...) {
        releaseOutput(n);
        throw;
    }
}

void sScriptProgram::setDefaultHeader() {
    clearHeaders();
    addHeaderLine(kDefaultHeader.substr(0, kDefaultHeader.size() - 1));
}

void sScriptProgram::clearHeaders() {
    // The size has to be read before the text is cleared.
    releaseOutput(headerText_.size());
    headerText_.clear();
}

void sScriptProgram::setErrorOutput(std::string_view text) {
    // The new text is charged before the old one is released, so a charge that throws leaves the
    // old error output in place.
    chargeOutput(static_cast<std::int64_t>(text.size()));
    releaseOutput(errorOutput_.size());
    errorOutput_.clear();
    if (!text.empty()) errorOutput_.appendString(text);
}

// With names under 1 and 3, a new name first tries 3, finds it taken and gets 4.
std::int32_t sScriptProgram::internUnitName(std::string_view name) {
    for (const auto& [id, known] : unitNames_)
        if (known == name) return id;
    // The next id after the count of names; one that the reader set already is passed over.
    auto id = static_cast<std::int32_t>(unitNames_.size()) + 1;
    while (unitNames_.count(id)) ++id;
    unitNames_.emplace(id, std::string(name));
    return id;
}

ereturnvalue sScriptProgram::unitName(std::int32_t id, std::string& name) const {
    auto found = unitNames_.find(id);
    if (found == unitNames_.end()) return rvNotFound;
    name = found->second;
    return rvOK;
}

// The lowest byte goes first: 0x01020304 is stored as 04 03 02 01.
bool sScriptProgram::writeU32(std::uint32_t value) {
    std::int64_t at = cursor_.position();
    if (at < 0 || at + 4 > code_.size()) return false;
    char* bytes = code_.data() + at;
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
    cursor_.skip(4);
    return true;
}

void sScriptProgram::chargeOutput(std::int64_t n) {
    if (n > 0 && scriptCharge(n)) outputCharged_ += n;
}

void sScriptProgram::releaseOutput(std::int64_t n) {
    // Buffers can also be filled directly, without a charge, so a size may exceed the total:
    // releasing 25 with 10 charged gives back 10.
    std::int64_t released = std::min(n, outputCharged_);
    if (released <= 0) return;
    scriptRelease(released);
    outputCharged_ -= released;
}
