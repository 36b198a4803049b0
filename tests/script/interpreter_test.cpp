#include "tests/script/interpreter_fixture.h"

#include "script/bytecode.h"

TEST_F(InterpreterTest, StoresAnIntoTheFirstGlobal)
{
    TestImage image;
    image.unit(1).line(1, 1).opInt(OP_PUSH_INT, 2).opInt(OP_PUSH_INT, 3).op(OP_ADD).opInt(OP_STORE_GLOBAL, 1).endUnit();
    load(image);
    EXPECT_EQ(runToEnd(), rvOK) << message;
    EXPECT_EQ(global(1), 5);
}
