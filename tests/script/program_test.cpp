/*
 * Checks how a bytecode image is loaded, linked and read, and the headers, outputs and unit names
 * a program keeps beside it. ImageWriter builds the images byte by byte, so a test can also make
 * ones that are cut short or contradict themselves. Loading takes the bytes from the buffer and
 * links them: the linker goes from one unit marker to the next by the guard jump behind it, gives
 * each block an output and indexes the blocks by id. Corrupt images must end in a thrown rvError.
 * The cursor tests read instructions in order, first the opcode and then the operand of the kind
 * it names.
 */
#include "script/script_program.h"

#include "script/bytecode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Writes instructions the way the assembler does, for building test images.
class ImageWriter {
public:
    // The overloads below choose the operand format by the C++ type of the argument, so a double
    // has to be written as 2.5 and an integer without a point. Each returns the writer, which lets
    // calls be chained.
    ImageWriter& op(std::uint8_t opcode) {
        bytes.push_back(static_cast<char>(opcode));
        return *this;
    }
    ImageWriter& op(std::uint8_t opcode, std::int32_t operand) {
        op(opcode);
        // The operand is written lowest byte first, so -2 becomes FE FF FF FF. It is made unsigned
        // before the shift to keep the sign bit from being copied down.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((static_cast<std::uint32_t>(operand) >> (8 * i)) & 0xFF));
        return *this;
    }
    ImageWriter& op(std::uint8_t opcode, std::string_view text) {
        op(opcode);
        // No length is stored; the NUL alone ends the text. "hi" takes four bytes with its opcode.
        bytes.append(text);
        bytes.push_back('\0');
        return *this;
    }
    ImageWriter& op(std::uint8_t opcode, double x) {
        op(opcode);
        char raw[8];
        // The eight bytes are copied as they lie in memory, which makes the instruction nine bytes
        // long.
        std::memcpy(raw, &x, 8);
        bytes.append(raw, 8);
        return *this;
    }
    // A unit block: marker, guard jump over the body, the body.
    ImageWriter& unit(std::int32_t id, const std::string& body, bool run = true) {
        // The jump distance counts from the end of the jump. With a body of 2 bytes the block is 5
        // + 5 + 2 = 12 bytes, and the jump of 2 lands right behind it. A skipped unit is laid out
        // in the same way.
        op(run ? OP_UNIT : OP_UNIT_SKIP, id);
        op(OP_JUMP, static_cast<std::int32_t>(body.size()));
        bytes += body;
        return *this;
    }
    sXPByteBuffer buffer() const {
        // Every call makes a fresh buffer, because loading empties the one it is given.
        sXPByteBuffer b;
        b.appendString(bytes);
        return b;
    }
    std::string bytes;
};

TEST(Bytecode, OpcodeTable) {
    const std::set<int> withOperand = {1, 2, 3, 4, 5, 6, 9, 16, 17, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 112};
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        auto opcode = static_cast<std::uint8_t>(byte);
        EXPECT_EQ(opcodeHasOperand(opcode), withOperand.count(byte) ? 1 : 0);
        bool string = byte == 42 || byte == 43 || byte == 112;
        // Opcodes without an operand also answer OPERAND_INT, so the kind means something only
        // when opcodeHasOperand gives 1.
        EXPECT_EQ(opcodeOperandKind(opcode), string ? OPERAND_STRING : byte == 44 ? OPERAND_DOUBLE : OPERAND_INT);
        EXPECT_EQ(isJumpOpcode(opcode), byte == 3 || byte == 16 || byte == 17);
    }
    EXPECT_EQ(opcodeName(OP_CONCAT), "OP_CONCAT");
    EXPECT_TRUE(isKnownOpcode(OP_RESERVED_50));
    EXPECT_FALSE(isKnownOpcode(10));
    EXPECT_EQ(opcodeName(10), "");
}

TEST(Bytecode, LineRecords) {
    // The file number takes the top byte and the line the lower 24 bits: 70000 is 0x011170, and
    // file 3 in front gives 0x03011170. A larger line loses its upper bits, so 0x1234567 becomes
    // 0x234567. File 200 reads back as 200 - 256 = -56.
    EXPECT_EQ(lineRecordOperand(3, 70000), 0x03011170);
    EXPECT_EQ(lineRecordFile(0x03011170), 3);
    EXPECT_EQ(lineRecordLine(0x03011170), 70000);
    EXPECT_EQ(lineRecordLine(lineRecordOperand(1, 0x1234567)), 0x234567);
    EXPECT_EQ(lineRecordFile(lineRecordOperand(200, 5)), -56);  // the file field is signed 8-bit
}

TEST(Program, EmptyImage) {
    sScriptProgram program;
    // An image without code is valid: loading gives rvOK and no units, while rewinding and reading
    // answer false.
    EXPECT_FALSE(program.rewind());
    EXPECT_EQ(program.link(), 0);
    sXPByteBuffer empty;
    EXPECT_EQ(program.load(empty), rvOK);
    EXPECT_EQ(program.unitCount(), 0);
    EXPECT_EQ(program.firstUnitOutput(), nullptr);
    std::uint8_t opcode;
    int count;
    escriptoperandkind kind;
    EXPECT_FALSE(program.readOpcode(opcode, count, kind));
}

TEST(Program, LinkIndexesUnitBlocksWhateverTheBodiesHold) {
    // Bodies hold bytes that would not decode: an int opcode with no operand, a
    // string without its NUL.
    std::string junk("\x05\x2b\x41\x42", 4);
    ImageWriter image;
    image.unit(7, junk).unit(9, std::string(1, '\x03'), false).unit(7, "");
    sScriptProgram program;
    program.setUnitName(1, "main.wlw");
    sXPByteBuffer code = image.buffer();
    EXPECT_EQ(program.load(code), rvOK);
    EXPECT_TRUE(code.isEmpty());
    EXPECT_EQ(program.unitCount(), 3);
    // Id 7 occurs in blocks 0 and 2, and the index keeps the later one. The count of 3 still
    // includes every block, skipped ones too.
    EXPECT_EQ(program.unitIndex(), (std::map<std::int32_t, std::int32_t>{{7, 2}, {9, 1}}));
    EXPECT_EQ(program.unitOutput(9), program.outputAt(1));
    EXPECT_EQ(program.unitOutput(8), nullptr);
    EXPECT_EQ(program.firstUnitOutput(), program.outputAt(0));
    // Strings and doubles between blocks are read over; a plain jump is ignored.
    ImageWriter mixed;
    // Only a jump directly behind a marker is a guard. The string and the double have to be passed
    // at their full length, or the second marker would be looked for in the wrong place.
    mixed.unit(1, "ab").op(OP_PUSH_STRING, "text").op(OP_PUSH_FLOAT, 2.5).op(OP_JUMP, 0).unit(2, "");
    code = mixed.buffer();
    program.load(code);
    EXPECT_EQ(program.unitIndex(), (std::map<std::int32_t, std::int32_t>{{1, 0}, {2, 1}}));
    program.clear();
    EXPECT_EQ(program.code().size(), 0);
    EXPECT_EQ(program.unitCount(), 0);
    std::string name;
    EXPECT_EQ(program.unitName(1, name), rvOK);  // clear keeps the unit names
    EXPECT_EQ(name, "main.wlw");
}

TEST(Program, LinkRefusesCorruptImages) {
    struct Case {
        const char* name;
        ImageWriter image;
    };
    // The guard is relative to its own end: -5 leads back to the jump and -10 to the marker, so
    // following either would never finish. A distance of 3 with one byte left passes the end, and
    // 0x7FFFFFFF added to a position would overflow 32 bits. A line record is refused before the
    // first block, though other instructions may stand between blocks.
    std::vector<Case> cases;
    cases.push_back({"marker without guard", ImageWriter().op(OP_UNIT, 1).op(OP_PUSH_INT, 5)});
    cases.push_back({"negative guard", ImageWriter().op(OP_UNIT, 1).op(OP_JUMP, -10)});
    cases.push_back({"guard of -5 onto itself", ImageWriter().op(OP_UNIT, 1).op(OP_JUMP, -5)});
    cases.push_back({"guard past the end", ImageWriter().op(OP_UNIT, 1).op(OP_JUMP, 3).op(OP_ADD)});
    cases.push_back({"huge guard", ImageWriter().op(OP_UNIT, 1).op(OP_JUMP, 0x7FFFFFFF)});
    cases.push_back({"code before the first block", ImageWriter().op(OP_LINE, 5).unit(1, "")});
    ImageWriter cut;
    cut.op(OP_UNIT, 1);
    // Three of the marker's five bytes are left, so its operand is incomplete.
    cut.bytes.resize(3);
    cases.push_back({"cut marker", cut});
    cases.push_back({"string without NUL", ImageWriter().unit(1, "").op(OP_PUSH_STRING)});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        sScriptProgram program;
        sXPByteBuffer code = c.image.buffer();
        try {
            program.load(code);
            ADD_FAILURE() << "linked";
        } catch (ereturnvalue e) {
            EXPECT_EQ(e, rvError);
        }
    }
    // A guard that lands exactly on the end is a whole block.
    sScriptProgram program;
    // The two bytes of body match the distance of 2, so the target equals the size of the code and
    // is still accepted.
    sXPByteBuffer code = ImageWriter().op(OP_UNIT, 4).op(OP_JUMP, 2).op(OP_ADD).op(OP_ADD).buffer();
    EXPECT_EQ(program.load(code), rvOK);
    EXPECT_EQ(program.unitCount(), 1);
}

TEST(Program, LinkEndsOnAnyImage) {
    // Random images made mostly of markers, guards and operand bytes that point
    // anywhere: link answers or throws 2, and never loops or reads outside.
    std::uint32_t state = 12345;
    // The seed is fixed and unsigned arithmetic wraps, so every run tests the same 3000 images and
    // a failure can be repeated.
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    const std::uint8_t likely[] = {OP_UNIT, OP_UNIT_SKIP, OP_JUMP, OP_PUSH_STRING, OP_PUSH_FLOAT, 0, 0xFF, 0x7F};
    int linked = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        std::size_t length = next() % 48;
        // About two bytes in three come from the likely list and the rest are arbitrary. Lengths
        // run from 0 to 47, so some images end in the middle of an instruction.
        for (std::size_t i = 0; i < length; ++i)
            bytes.push_back(static_cast<char>(next() % 3 ? likely[next() % 8] : next() & 0xFF));
        sScriptProgram program;
        sXPByteBuffer code;
        code.appendString(bytes);
        try {
            program.load(code);
            ++linked;
            // Blocks that share an id have one index entry between them, so the index can be
            // smaller than the count but not larger.
            EXPECT_GE(program.unitCount(), static_cast<int>(program.unitIndex().size()));
        } catch (ereturnvalue e) {
            ASSERT_EQ(e, rvError);
        }
    }
    // Guards against a loop in which every image is refused and the check above never runs.
    EXPECT_GT(linked, 0);
}

TEST(Program, CursorNeverReadsPastTheEnd) {
    ImageWriter image;
    // The four instructions take 5 + 9 + 4 + 1 = 19 bytes, so no cut of them can give more than
    // four steps.
    image.op(OP_PUSH_INT, -2).op(OP_PUSH_FLOAT, 0.25).op(OP_PUSH_STRING, "hi").op(OP_ADD);
    sScriptProgram program;
    // The bytes go straight into the code without loading, as they hold no unit block. The cursor
    // must be rewound onto them before the first read.
    program.code().appendString(image.bytes);
    ASSERT_TRUE(program.rewind());
    std::int32_t at, n;
    std::uint8_t opcode;
    int count;
    escriptoperandkind kind;
    bool jump;
    ASSERT_TRUE(program.readInstruction(at, opcode, count, kind, jump));
    EXPECT_EQ(at, 0);
    EXPECT_EQ(opcode, OP_PUSH_INT);
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(jump);
    // After the opcode the cursor stands on the operand. It has to be read or skipped before the
    // next opcode, or its bytes would be taken for instructions.
    ASSERT_TRUE(program.readU32(n));
    EXPECT_EQ(n, -2);
    ASSERT_TRUE(program.readOpcode(opcode, count, kind));
    EXPECT_EQ(kind, OPERAND_DOUBLE);
    double x;
    ASSERT_TRUE(program.readDouble(x));
    EXPECT_EQ(x, 0.25);
    ASSERT_TRUE(program.skipInstruction());  // the string push
    ASSERT_TRUE(program.readOpcode(opcode, count, kind));
    EXPECT_EQ(opcode, OP_ADD);
    EXPECT_FALSE(program.readOpcode(opcode, count, kind));
    EXPECT_FALSE(program.skipInstruction());

    // Every cut of the image: reads fail without moving.
    for (std::size_t cutAt = 1; cutAt < image.bytes.size(); ++cutAt) {
        SCOPED_TRACE(cutAt);
        sScriptCodeCursor cursor;
        cursor.rewind(image.bytes.data(), static_cast<int>(cutAt));
        int steps = 0;
        while (cursor.skipInstruction()) ++steps;
        EXPECT_LE(cursor.position(), static_cast<std::int32_t>(cutAt));
        std::string_view text;
        std::uint32_t word;
        const std::vector<std::function<bool()>> reads = {
            [&] { return cursor.skipInstruction(); }, [&] { return cursor.readU32(word); },
            [&] { return cursor.readDouble(x); },     [&] { return cursor.readString(text); },
            [&] { return cursor.skipU32(); },         [&] { return cursor.skipDouble(); },
        };
        // Starts at every offset up to one past the end, so a refused seek is covered too. The
        // position is noted after the seek, and a failed read has to leave it there.
        for (std::size_t from = 0; from <= cutAt + 1; ++from) {
            for (const auto& read : reads) {
                cursor.seek(static_cast<std::int64_t>(from));
                std::int32_t before = cursor.position();
                if (read())
                    EXPECT_LE(cursor.position(), static_cast<std::int32_t>(cutAt));
                else
                    EXPECT_EQ(cursor.position(), before);
            }
        }
        EXPECT_LE(steps, 4);
    }
    sScriptCodeCursor cursor;
    cursor.rewind(image.bytes.data(), static_cast<int>(image.bytes.size()));
    // After a refused seek or skip no opcode can be read until a valid seek. The skip distance
    // here needs more than 32 bits and must not wrap round into the code. A negative skip is
    // allowed as long as it stays inside: 5 - 5 gives 0.
    EXPECT_FALSE(cursor.seek(-1));
    EXPECT_FALSE(cursor.readOpcode(opcode, count, kind));
    EXPECT_FALSE(cursor.skip(0x7FFFFFFFLL * 4));
    EXPECT_FALSE(cursor.readOpcode(opcode, count, kind));
    EXPECT_TRUE(cursor.seek(5));
    EXPECT_TRUE(cursor.skip(-5));
    EXPECT_EQ(cursor.position(), 0);
}

TEST(Program, BackPatching) {
    sScriptProgram program;
    program.code().appendString(ImageWriter().op(OP_JUMP, 0).op(OP_EXIT).bytes);
    ASSERT_TRUE(program.rewind());
    // Nothing lies before position 0, so there is no operand to step back over.
    EXPECT_FALSE(program.stepBackU32());
    std::int32_t operand;
    program.skip(1);
    // Reading moves from 1 to 5, stepping back returns to 1, and writing ends at 5 again, so
    // reading can go on as if the operand had not been touched.
    ASSERT_TRUE(program.readU32(operand));
    ASSERT_TRUE(program.stepBackU32());
    EXPECT_TRUE(program.writeU32(static_cast<std::uint32_t>(-7)));
    EXPECT_EQ(program.position(), 5);
    program.seek(1);
    program.readU32(operand);
    EXPECT_EQ(operand, -7);
    // The code is 6 bytes long, and 4 bytes from offset 3 would end at 7. Patching never makes the
    // code longer.
    program.seek(3);
    EXPECT_FALSE(program.writeU32(1));  // would pass the end of the code
}

TEST(Program, HeadersAndErrorOutput) {
    sScriptProgram program;
    // An empty line adds nothing, not even a newline. Added lines pile up, while the default
    // header replaces them all and a new error output replaces the previous one.
    program.addHeaderLine("");
    EXPECT_EQ(program.headerText().size(), 0);
    program.addHeaderLine("A");
    program.addHeaderLine("B");
    EXPECT_EQ(program.headerText().view(), "A\nB\n");
    program.setDefaultHeader();
    EXPECT_EQ(program.headerText().view(), "Content-type: text/html\n");
    program.clearHeaders();
    EXPECT_EQ(program.headerText().size(), 0);
    program.setErrorOutput("failed");
    program.setErrorOutput("again");
    EXPECT_EQ(program.errorOutput().view(), "again");
    program.setSuppressBody(true);
    EXPECT_EQ(program.suppressBody(), 1);
    // The pointer belongs to the program, so it is not used again after clear.
    sXPByteBuffer* output = program.addUnitOutput();
    program.appendOutput(*output, "page");
    program.appendOutput(*output, "");
    EXPECT_EQ(output->view(), "page");
    program.clear();
    EXPECT_EQ(program.suppressBody(), 0);
    EXPECT_EQ(program.errorOutput().size(), 0);
}

TEST(Program, UnitNames) {
    sScriptProgram program;
    // Ids begin at 1. The same name gives the same id, and upper and lower case make different
    // names.
    std::int32_t main = program.internUnitName("main.wlw");
    EXPECT_EQ(main, 1);
    EXPECT_EQ(program.internUnitName("main.wlw"), 1);
    EXPECT_EQ(program.internUnitName("MAIN.wlw"), 2);
    std::string name = "untouched";
    // An unknown id must leave the caller's string as it was.
    EXPECT_EQ(program.unitName(9, name), rvNotFound);
    EXPECT_EQ(name, "untouched");
    EXPECT_EQ(program.unitName(2, name), rvOK);
    EXPECT_EQ(name, "MAIN.wlw");
    program.clearUnitNames();
    program.setUnitName(1, "a");
    program.setUnitName(2, "b");
    program.setUnitName(2, "c");
    program.setUnitName(4, "d");
    // Three names are set, so the first id tried would be 4, which belongs to "d". The unused 3 is
    // not filled. Setting id 2 again replaced "b", so "c" is found there.
    EXPECT_EQ(program.internUnitName("e"), 5);  // 4 is taken
    EXPECT_EQ(program.internUnitName("c"), 2);
}

}  // namespace
