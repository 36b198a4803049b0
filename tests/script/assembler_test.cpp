/*
 * Checks the assembler that turns emitted instructions into the byte image of a program. Control
 * follows one path: begin binds a program and lets the builtin source register its names, the emit
 * methods append code, placeLabel and defineFunction record positions in it, and finish replaces
 * label and function ids with relative distances. The tests build the expected image by hand with
 * Bytes and compare it byte for byte. Two kinds of failure occur: internal errors are thrown as
 * plain int codes, while a missing program is thrown as an ereturnvalue. FakeBuiltins takes the
 * place of an interpreter, so the builtin names and its answer are under the tests' control.
 */
#include "script/assembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/byte_buffer.h"
#include "script/bytecode.h"
#include "script/script_program.h"

namespace {

// Ids of builtins are negative here, well apart from the ids of script functions, which count up
// from 1001.
constexpr std::int32_t idEcho = -4097;
constexpr std::int32_t idPrint = -4098;

// Stands for an interpreter: enters two builtins and answers a chosen code.
class FakeBuiltins : public sScriptBuiltinSource {
public:
    // What registerBuiltins returns, and so what begin is expected to hand on to its caller.
    ereturnvalue answer = rvOK;
    int calls = 0;
    ereturnvalue registerBuiltins(sScriptAssembler& assembler) override
    {
        // The names are entered before the answer is given, so a failing answer still leaves both
        // builtins known to the assembler.
        ++calls;
        assembler.registerBuiltin(idEcho, "echo");
        assembler.registerBuiltin(idPrint, "print");
        return answer;
    }
};

// Expected images, written instruction by instruction.
struct Bytes {
    // Grows with each call; the methods return the object itself so that an image can be written
    // as one chain.
    std::string data;
    Bytes& op(int opcode)
    {
        data.push_back(static_cast<char>(opcode));
        return *this;
    }
    Bytes& i32(int opcode, std::int32_t value)
    {
        op(opcode);
        // The conversion to unsigned makes the shifts well defined for negative values. The low
        // byte goes first: -2 becomes FE FF FF FF, and an instruction takes 5 bytes.
        auto u = static_cast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8)
            data.push_back(static_cast<char>((u >> shift) & 0xFF));
        return *this;
    }
    Bytes& f64(int opcode, double value)
    {
        op(opcode);
        char raw[8];
        // Copies the double as it lies in memory, so the expected bytes follow the byte order of
        // the machine. The instruction takes 9 bytes.
        std::memcpy(raw, &value, 8);
        data.append(raw, 8);
        return *this;
    }
    Bytes& str(int opcode, std::string_view text)
    {
        op(opcode);
        // Opcode, characters and a closing NUL: a text of n characters takes n + 2 bytes, even an
        // empty one 2.
        data.append(text);
        data.push_back('\0');
        return *this;
    }
};

std::string codeOf(sScriptProgram& program)
{
    // Takes a copy with its full length, so NUL bytes inside the code take part in the comparison.
    return std::string(program.code().view());
}

int thrownInt(const std::function<void()>& step)
{
    // Returns 0 when the step throws nothing. A thrown value of another type is not caught here
    // and reaches the test.
    try {
        step();
    } catch (int code) {
        return code;
    }
    return 0;
}

// One table row: what a step emits and the image it leaves.
struct EmitCase {
    const char* what;
    // Receives the assembler when the row is run, so one table can hold steps that need labels or
    // ids created on the spot.
    std::function<void(sScriptAssembler&)> emit;
    Bytes expected;
};

class AssemblerTest : public ::testing::Test {
protected:
    // Each test starts with a cleared program and the two builtins registered. If begin fails
    // here, the test body is not run.
    void SetUp() override { ASSERT_EQ(assembler.begin(&builtins, &program, true), rvOK); }

    // Runs each row on a freshly begun program, finishing it when asked.
    void expectImages(const std::vector<EmitCase>& cases, bool finish)
    {
        for (const EmitCase& c : cases) {
            SCOPED_TRACE(c.what);
            // Clearing the program and the symbols lets each row count its labels and code
            // positions from the start again.
            ASSERT_EQ(assembler.begin(&builtins, &program, true), rvOK);
            c.emit(assembler);
            // Without finish the image still holds the raw operands, which is what the emission
            // tests compare. With it, ids have been replaced by distances.
            if (finish) {
                ASSERT_NO_THROW(assembler.finish());
            }
            EXPECT_EQ(codeOf(program), c.expected.data);
            EXPECT_EQ(assembler.codeSize(), static_cast<std::int32_t>(c.expected.data.size()));
        }
    }

    // The builtin source and the program are declared before the assembler, so they are destroyed
    // after it and stay alive as long as it refers to them.
    FakeBuiltins builtins;
    sScriptProgram program;
    sScriptAssembler assembler;
};

TEST_F(AssemblerTest, SymbolsCountFromTheirFirstValues)
{
    // Global slots count up from 1 and local slots down from -1, so the sign alone tells them
    // apart; emitLoad and emitStore choose their opcode by it.
    EXPECT_EQ(assembler.globalSlot("a"), 1);
    EXPECT_EQ(assembler.globalSlot("b"), 2);
    EXPECT_EQ(assembler.globalSlot("a"), 1);
    EXPECT_EQ(assembler.globalSlot("A"), 3);  // names are case-sensitive
    EXPECT_EQ(assembler.localSlot("a"), -1);
    EXPECT_EQ(assembler.localSlot("b"), -2);
    EXPECT_EQ(assembler.localSlot("a"), -1);
    assembler.clearLocals();
    // Numbering starts over after clearLocals: b had -2 and now gets -1, as the first local asked
    // for.
    EXPECT_EQ(assembler.localSlot("b"), -1);
    EXPECT_EQ(assembler.globalSlot("b"), 2);  // globals outlive a function's locals
    EXPECT_EQ(assembler.functionId("f"), 1001);
    EXPECT_EQ(assembler.functionId("g"), 1002);
    EXPECT_EQ(assembler.functionId("f"), 1001);
    EXPECT_EQ(assembler.newLabel(), 1);
    EXPECT_EQ(assembler.newLabel(), 2);
    EXPECT_EQ(assembler.labelCount(), 2);
}

TEST_F(AssemblerTest, BuiltinNamesAreFoundAndScriptFunctionsAreNot)
{
    // The one call was made by begin in SetUp.
    EXPECT_EQ(builtins.calls, 1);
    EXPECT_EQ(assembler.findFunction("echo"), idEcho);
    EXPECT_EQ(assembler.functionId("echo"), idEcho);
    // The position of a builtin is its own id. It has no place in the code, so finish has no
    // distance to work out for it.
    EXPECT_EQ(assembler.functionPosition(idEcho), idEcho);
    EXPECT_EQ(assembler.findFunction("Echo"), 0);
    // Looking up a name does not enter it: findFunction answers 0 for an unknown one, while
    // functionId assigns an id. The position stays -1 until the function is defined.
    EXPECT_EQ(assembler.findFunction("f"), 0);
    assembler.functionId("f");
    EXPECT_EQ(assembler.findFunction("f"), 1001);
    EXPECT_EQ(assembler.functionPosition(1001), -1);
    std::string name;
    EXPECT_TRUE(assembler.functionName(idPrint, name));
    EXPECT_EQ(name, "print");
    // A failed lookup must leave the caller's text untouched.
    name = "kept";
    EXPECT_FALSE(assembler.functionName(-9999, name));
    EXPECT_EQ(name, "kept");
}

TEST_F(AssemblerTest, RegisteringAgainRebindsTheNameAndRefusesAnIdTwice)
{
    // The name now leads to the new id, but the old id stays registered, so code that already
    // holds it keeps its meaning.
    assembler.registerBuiltin(-5000, "echo");
    EXPECT_EQ(assembler.findFunction("echo"), -5000);
    EXPECT_EQ(assembler.functionPosition(idEcho), idEcho);
    EXPECT_EQ(assembler.functionPosition(-5000), -5000);
    // The id is refused with code 1001 because it has been registered before, even though the name
    // is new.
    EXPECT_EQ(thrownInt([&] { assembler.registerBuiltin(idPrint, "other"); }), 1001);
    // A second name for the id is still bound before the refusal.
    EXPECT_EQ(assembler.findFunction("other"), idPrint);
    std::string name;
    ASSERT_TRUE(assembler.functionName(idPrint, name));
    // The id is now bound to both "other" and "print", and the search for a name by id stops at
    // the first match.
    EXPECT_EQ(name, "other");  // the first in name order
}

TEST_F(AssemblerTest, AFunctionIsDefinedOnceAndNeverOverABuiltin)
{
    EXPECT_TRUE(assembler.defineFunction(1001, 10));
    EXPECT_EQ(assembler.functionPosition(1001), 10);
    // A second definition reports false and keeps position 10, so calls go on leading to the first
    // body. A builtin counts as defined from its registration.
    EXPECT_FALSE(assembler.defineFunction(1001, 20));
    EXPECT_EQ(assembler.functionPosition(1001), 10);
    EXPECT_FALSE(assembler.defineFunction(idEcho, 20));
}

// The builtin isfuncdef asks a scratch assembler, which no program is bound to.
TEST(AssemblerBegin, AScratchAssemblerKnowsTheBuiltinNames)
{
    FakeBuiltins builtins;
    sScriptAssembler scratch;
    // The source fills the assembler directly, with no begin. Registering and looking up names
    // touch the symbol tables and write no code.
    ASSERT_EQ(builtins.registerBuiltins(scratch), rvOK);
    EXPECT_EQ(scratch.findFunction("print"), idPrint);
    EXPECT_EQ(scratch.findFunction("f"), 0);
}

TEST(AssemblerBegin, BindsClearsRegistersAndForgets)
{
    FakeBuiltins builtins;
    sScriptProgram program;
    sScriptAssembler assembler;
    // Caught by hand because the value of the code matters here and not just its type. The missing
    // program is noticed before the builtin source is asked, so its call count stays 0.
    try {
        assembler.begin(&builtins, nullptr, true);
        ADD_FAILURE() << "begin without a program";
    } catch (ereturnvalue code) {
        EXPECT_EQ(code, rvError);
    }
    EXPECT_EQ(builtins.calls, 0);

    ASSERT_EQ(assembler.begin(&builtins, &program, true), rvOK);
    // Leaves a symbol, a function, a label and one byte of code behind, to see which of them
    // survive the next begin.
    assembler.globalSlot("a");
    assembler.functionId("f");
    assembler.newLabel();
    assembler.emitOp(OP_EXIT);

    // Without the clear flag the code stays; the symbols never do.
    builtins.answer = rvFailed;
    // The failure of the source is returned as it is, yet by then the symbols have been cleared
    // and the builtins entered again.
    EXPECT_EQ(assembler.begin(&builtins, &program, false), rvFailed);
    EXPECT_EQ(codeOf(program), Bytes().op(OP_EXIT).data);
    // Gets the slot that "a" had, which shows that the old table is gone; the function id starts
    // again at 1001 in the same way.
    EXPECT_EQ(assembler.globalSlot("b"), 1);
    EXPECT_EQ(assembler.functionId("g"), 1001);
    EXPECT_EQ(assembler.labelCount(), 0);
    EXPECT_EQ(assembler.findFunction("echo"), idEcho);

    builtins.answer = rvOK;
    ASSERT_EQ(assembler.begin(&builtins, &program, true), rvOK);
    // The clear flag empties the code that the call without it had kept.
    EXPECT_EQ(assembler.codeSize(), 0);

    // After reset nothing is bound: emission has no target.
    assembler.reset();
    // reset also forgets the builtins, and with no program bound setCurrentFile gives -1 where
    // emission throws.
    EXPECT_EQ(assembler.findFunction("echo"), 0);
    EXPECT_EQ(assembler.setCurrentFile("a.wlw"), -1);
    try {
        assembler.emitOp(OP_EXIT);
        ADD_FAILURE() << "emission without a program";
    } catch (ereturnvalue code) {
        EXPECT_EQ(code, rvError);
    }
}

TEST_F(AssemblerTest, CurrentFileIsTheProgramsUnitNameId)
{
    // No file is current after begin. Ids start at 1, and a name given again gets its first id
    // back.
    EXPECT_EQ(assembler.currentFile(), -1);
    EXPECT_EQ(assembler.setCurrentFile("main.wlw"), 1);
    EXPECT_EQ(assembler.setCurrentFile("inc.wlw"), 2);
    EXPECT_EQ(assembler.setCurrentFile("main.wlw"), 1);
    EXPECT_EQ(assembler.currentFile(), 1);
    std::string name;
    // The name is read from the program, so the table of names belongs to it and not to the
    // assembler.
    ASSERT_EQ(program.unitName(2, name), rvOK);
    EXPECT_EQ(name, "inc.wlw");
}

TEST_F(AssemblerTest, EmissionWritesTheImageLayout)
{
    expectImages({
        {"op", [](auto& a) { a.emitOp(OP_ADD); }, Bytes().op(OP_ADD)},
        {"int, negative", [](auto& a) { a.emitInt(OP_PUSH_INT, -2); }, Bytes().i32(OP_PUSH_INT, -2)},
        {"double", [](auto& a) { a.emitDouble(OP_PUSH_FLOAT, 1.5); }, Bytes().f64(OP_PUSH_FLOAT, 1.5)},
        {"double none", [](auto& a) { a.emitDouble(OP_PUSH_FLOAT, 0.0); },
         Bytes{std::string("\x2c\0\0\0\0\0\0\0\0", 9)}},
        {"empty string", [](auto& a) { a.emitString(OP_PUSH_STRING, ""); }, Bytes{std::string("\x2b\0", 2)}},
        {"label name writes nothing", [](auto& a) { a.emitString(OP_LABEL_NAME, "L1"); }, Bytes()},
        {"string as written", [](auto& a) { a.emitString(OP_PUSH_STRING, "a\\nb"); },
         Bytes().str(OP_PUSH_STRING, "a\\nb")},
        {"string unescaped", [](auto& a) { a.emitString(OP_PUSH_STRING, "a\\nb\\q\\\"", true); },
         Bytes().str(OP_PUSH_STRING, "a\nbq\"")},
        {"string unescaped up to a NUL",
         [](auto& a) { a.emitString(OP_PUSH_STRING, std::string_view("\\t\0\\t", 5), true); },
         Bytes().str(OP_PUSH_STRING, "\t")},
        {"string ends at a NUL", [](auto& a) { a.emitString(OP_PUSH_STRING, std::string_view("ab\0cd", 5)); },
         Bytes().str(OP_PUSH_STRING, "ab")},
        {"load local", [](auto& a) { a.emitLoad(-3, false); }, Bytes().i32(OP_LOAD_LOCAL, 3)},
        {"load local element", [](auto& a) { a.emitLoad(-3, true); }, Bytes().i32(OP_LOAD_LOCAL_ELEMENT, 3)},
        {"load global", [](auto& a) { a.emitLoad(2, false); }, Bytes().i32(OP_LOAD_GLOBAL, 2)},
        {"load global element", [](auto& a) { a.emitLoad(2, true); }, Bytes().i32(OP_LOAD_GLOBAL_ELEMENT, 2)},
        {"store local", [](auto& a) { a.emitStore(-1, false); }, Bytes().i32(OP_STORE_LOCAL, 1)},
        {"store local element", [](auto& a) { a.emitStore(-1, true); }, Bytes().i32(OP_STORE_LOCAL_ELEMENT, 1)},
        {"store global", [](auto& a) { a.emitStore(4, false); }, Bytes().i32(OP_STORE_GLOBAL, 4)},
        {"store global element", [](auto& a) { a.emitStore(4, true); }, Bytes().i32(OP_STORE_GLOBAL_ELEMENT, 4)},
        {"line record", [](auto& a) { a.emitLine(3, 70000, false); }, Bytes().i32(OP_LINE, 0x03011170)},
        {"line wider than 24 bits", [](auto& a) { a.emitLine(1, 0x1234567, false); },
         Bytes().i32(OP_LINE, 0x01234567)},
        {"same line once",
         [](auto& a) {
             // A record is written when the file or the line differs from the last one, so of two
             // equal calls one leaves bytes.
             a.emitLine(1, 5, false);
             a.emitLine(1, 5, false);
         },
         Bytes().i32(OP_LINE, 0x01000005)},
        {"same line forced",
         [](auto& a) {
             // The last argument writes the record even when nothing has changed.
             a.emitLine(1, 5, false);
             a.emitLine(1, 5, true);
         },
         Bytes().i32(OP_LINE, 0x01000005).i32(OP_LINE, 0x01000005)},
        {"other file, same line",
         [](auto& a) {
             // The file is compared as well as the line; otherwise the move to another file would
             // go unrecorded.
             a.emitLine(1, 5, false);
             a.emitLine(2, 5, false);
         },
         Bytes().i32(OP_LINE, 0x01000005).i32(OP_LINE, 0x02000005)},
        {"forgotten line",
         [](auto& a) {
             // forgetLine drops the remembered place without writing any code, so an equal line
             // after it is written again.
             a.emitLine(1, 5, false);
             a.forgetLine();
             a.emitLine(1, 5, false);
         },
         Bytes().i32(OP_LINE, 0x01000005).i32(OP_LINE, 0x01000005)},
        {"unit marker forgets the line",
         [](auto& a) {
             // A marker has the same effect as forgetLine, so the line record is repeated after
             // it. The flag chooses between OP_UNIT and OP_UNIT_SKIP.
             a.emitLine(1, 5, false);
             a.emitUnitMarker(7, true);
             a.emitLine(1, 5, false);
             a.emitUnitMarker(8, false);
         },
         Bytes().i32(OP_LINE, 0x01000005).i32(OP_UNIT, 7).i32(OP_LINE, 0x01000005).i32(OP_UNIT_SKIP, 8)},
                 },
                 false);
}

TEST_F(AssemblerTest, UnitMarkersAddOneOutputEach)
{
    assembler.emitUnitMarker(4, true);
    assembler.emitUnitMarker(9, false);
    // Both kinds of marker count, and the ids 4 and 9 leave no gaps: there are two entries, not
    // nine.
    EXPECT_EQ(program.unitCount(), 2);
    EXPECT_NE(program.outputAt(1), nullptr);
}

TEST_F(AssemblerTest, LabelIdsOutsideTheCountAreInternalErrors)
{
    // No label exists yet, so even id 1 is out of range. Valid ids run from 1 to labelCount.
    EXPECT_EQ(thrownInt([&] { assembler.placeLabel(1); }), 1000);
    std::int32_t label = assembler.newLabel();
    EXPECT_EQ(assembler.labelPosition(label), -1);
    assembler.emitOp(OP_POP);
    assembler.placeLabel(label);
    // A label stands at the code size of the moment it is placed: 1 after one OP_POP, which takes
    // a single byte.
    EXPECT_EQ(assembler.labelPosition(label), 1);
    assembler.emitOp(OP_POP);
    assembler.placeLabel(label);  // placing again moves it
    EXPECT_EQ(assembler.labelPosition(label), 2);
    // With one label in existence, 0 and -1 lie below the range and 2 lies just above it.
    for (std::int32_t id : {0, -1, 2}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(thrownInt([&] { assembler.placeLabel(id); }), 1000);
        EXPECT_EQ(thrownInt([&] { assembler.labelPosition(id); }), 1000);
    }
}

// finish: each case emits with labels and function ids and gives the resolved image.
TEST_F(AssemblerTest, FinishResolvesJumpsAndCalls)
{
    // Distances count from the end of the jump or call instruction, so a jump to the instruction
    // right after it has distance 0.
    expectImages({
        {"jump to the next instruction",
         [](auto& a) {
             auto l = a.newLabel();
             a.emitInt(OP_JUMP, l);
             a.placeLabel(l);
             a.emitOp(OP_EXIT);
         },
         Bytes().i32(OP_JUMP, 0).op(OP_EXIT)},
        {"backward loop",
         [](auto& a) {
             auto top = a.newLabel();
             auto exit = a.newLabel();
             // The three instructions take 5 bytes each. The exit stands at 15 and the conditional
             // jump ends at 10, which gives 5; the last jump ends at 15 and goes back to 0, which
             // gives -15.
             a.placeLabel(top);
             a.emitLoad(1, false);
             a.emitInt(OP_JUMP_FALSE, exit);
             a.emitInt(OP_JUMP, top);
             a.placeLabel(exit);
         },
         Bytes().i32(OP_LOAD_GLOBAL, 1).i32(OP_JUMP_FALSE, 5).i32(OP_JUMP, -15)},
        {"over string and double operands",
         [](auto& a) {
             // finish has to step over each operand by its own length to find the next opcode. The
             // three instructions jumped over take 3 + 9 + 2 = 14 bytes.
             auto l = a.newLabel();
             a.emitInt(OP_JUMP_TRUE, l);
             a.emitString(OP_PUSH_STRING, "x");
             a.emitDouble(OP_PUSH_FLOAT, 2.0);
             a.emitString(OP_PUSH_STRING_ALT, "");
             a.placeLabel(l);
         },
         Bytes().i32(OP_JUMP_TRUE, 14).str(OP_PUSH_STRING, "x").f64(OP_PUSH_FLOAT, 2.0).str(OP_PUSH_STRING_ALT, "")},
        {"call of a function defined later, builtin id kept",
         [](auto& a) {
             // The id is handed out before the function has a position. The body starts at 21 and
             // the first call ends at 10, giving 11; the call inside the body ends at 31, giving
             // -10.
             auto f = a.functionId("f");
             a.emitInt(OP_PUSH_INT, 0);
             a.emitInt(OP_CALL, f);
             a.emitInt(OP_PUSH_INT, 0);
             a.emitInt(OP_CALL_BUILTIN, a.functionId("echo"));
             a.emitOp(OP_EXIT);
             a.defineFunction(f, a.codeSize());
             a.emitInt(OP_ENTER, 0);
             a.emitInt(OP_CALL, f);  // recursion: a backward call
         },
         Bytes()
             .i32(OP_PUSH_INT, 0)
             .i32(OP_CALL, 11)
             .i32(OP_PUSH_INT, 0)
             .i32(OP_CALL_BUILTIN, idEcho)
             .op(OP_EXIT)
             .i32(OP_ENTER, 0)
             .i32(OP_CALL, -10)},
        {"other int operands stay",
         [](auto& a) {
             // An operand is taken for a label or function id only under jump and call opcodes, so
             // plain numbers must come through unchanged.
             a.emitInt(OP_PUSH_INT, 1);
             a.emitLine(1, 2, false);
             a.emitInt(OP_ENTER, 3);
         },
         Bytes().i32(OP_PUSH_INT, 1).i32(OP_LINE, 0x01000002).i32(OP_ENTER, 3)},
                 },
                 true);
}

TEST_F(AssemblerTest, FinishRefusesWhatCannotBeResolved)
{
    struct Case {
        const char* what;
        std::function<void(sScriptAssembler&)> emit;
        int code;
        const char* undefinedName;
    };
    const Case cases[] = {
        {"label never placed",
         [](auto& a) {
             // This label is never placed and no jump uses it, yet finish refuses the program:
             // each label created must also be placed.
             a.newLabel();
             auto l = a.newLabel();
             a.placeLabel(l);
         },
         1002, ""},
        {"jump to an unknown label",
         [](auto& a) {
             // Label 1 exists and is placed, so the error is about the unknown id 2 in the jump.
             a.placeLabel(a.newLabel());
             a.emitInt(OP_JUMP, 2);
         },
         1000, ""},
        {"string operand without its NUL",
         [](auto& a) {
             a.emitString(OP_PUSH_STRING, "ab");
             // Removes the closing NUL, so the search for the end of the text runs into the end of
             // the code.
             a.code().dropTail(1);
         },
         1001, ""},
        {"int operand cut short",
         [](auto& a) {
             a.emitInt(OP_JUMP, a.newLabel());
             // The label is placed, so the refusal is not about it. Dropping two bytes leaves the
             // opcode and half of its operand.
             a.placeLabel(1);
             a.code().dropTail(2);
         },
         1001, ""},
        {"call never defined",
         [](auto& a) {
             // One call can be resolved and one cannot, so the reported name must be that of the
             // function which failed and not of the first one called.
             a.defineFunction(a.functionId("known"), 0);
             a.emitInt(OP_CALL, a.functionId("known"));
             a.emitInt(OP_CALL, a.functionId("missing"));
         },
         1003, "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(assembler.begin(&builtins, &program, true), rvOK);
        c.emit(assembler);
        EXPECT_EQ(thrownInt([&] { assembler.finish(); }), c.code);
        // The name is set for an undefined function; the other failures leave it empty.
        EXPECT_EQ(assembler.undefinedFunctionName(), c.undefinedName);
    }
}

// The layout that the code generator makes of two units, the first of which
// calls a function that the second defines: unit blocks, guard jumps, the
// function jumped over, the flag pushes and the implicit return.
TEST_F(AssemblerTest, TwoUnitsWithAFunctionLinkAndResolve)
{
    auto& a = assembler;
    a.setCurrentFile("main.wlw");
    // Marks the end of the first unit's block, so the jump right after the marker can pass over
    // the whole unit.
    auto end1 = a.newLabel();
    a.emitUnitMarker(1, true);
    a.emitInt(OP_JUMP, end1);
    a.emitLine(a.currentFile(), 1, false);
    a.emitInt(OP_PUSH_INT, 7);
    a.emitInt(OP_PUSH_INT, 1);
    // f is not defined until the second unit. The call holds its id 1001 until finish knows where
    // the body starts.
    a.emitInt(OP_CALL, a.functionId("f"));
    a.emitOp(OP_POP);
    a.placeLabel(end1);

    auto end2 = a.newLabel();
    a.emitUnitMarker(2, true);
    a.emitInt(OP_JUMP, end2);
    a.emitLine(a.currentFile(), 1, false);  // written again after the marker
    a.clearLocals();
    // Keeps the running unit from falling into the body of f: the body lies in the middle of the
    // unit's code and should run only when called.
    auto skip = a.newLabel();
    a.emitInt(OP_JUMP, skip);
    ASSERT_TRUE(a.defineFunction(a.functionId("f"), a.codeSize()));
    // Slots are handed out in the order of asking, so a gets -1 and b gets -2. The load below
    // writes a as operand 1.
    auto first = a.localSlot("a");
    auto second = a.localSlot("b");
    a.emitInt(OP_PUSH_INT, 1);  // flags: last parameter first
    a.emitInt(OP_PUSH_INT, 0);
    a.emitInt(OP_ENTER, 2);
    a.emitLoad(first, false);
    a.emitOp(OP_RETURN);
    // Reached when the body ends without a return of its own; in this body the return above it
    // comes first.
    a.emitInt(OP_PUSH_INT, 0);
    a.emitOp(OP_RETURN);
    // skip and end2 both stand at 78, since nothing is emitted between them. Their distances still
    // differ, because the jumps end at 51 and 41: 27 and 37.
    a.placeLabel(skip);
    a.clearLocals();
    a.placeLabel(end2);
    EXPECT_EQ(second, -2);

    ASSERT_NO_THROW(a.finish());
    // The first jump ends at 10 and its unit at 31, which gives 21. The call gives 21 as well, by
    // chance of the layout.
    const Bytes expected = Bytes()
                               .i32(OP_UNIT, 1)
                               .i32(OP_JUMP, 21)
                               .i32(OP_LINE, 0x01000001)
                               .i32(OP_PUSH_INT, 7)
                               .i32(OP_PUSH_INT, 1)
                               .i32(OP_CALL, 21)  // to 51 from 30
                               .op(OP_POP)
                               .i32(OP_UNIT, 2)
                               .i32(OP_JUMP, 37)
                               .i32(OP_LINE, 0x01000001)
                               .i32(OP_JUMP, 27)
                               .i32(OP_PUSH_INT, 1)
                               .i32(OP_PUSH_INT, 0)
                               .i32(OP_ENTER, 2)
                               .i32(OP_LOAD_LOCAL, 1)
                               .op(OP_RETURN)
                               .i32(OP_PUSH_INT, 0)
                               .op(OP_RETURN);
    EXPECT_EQ(codeOf(program), expected.data);
    // Linking comes after finish and returns 2 here, for two units. Their outputs are then looked
    // up by the ids from the markers, and the two units do not share one.
    EXPECT_EQ(program.link(), 2);
    EXPECT_NE(program.unitOutput(1), nullptr);
    EXPECT_NE(program.unitOutput(2), program.unitOutput(1));
}

}  // namespace
