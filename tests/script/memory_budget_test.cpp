/*
 * Checks the byte accounting behind the script memory limit. A scope makes a budget current,
 * values, arrays and program output charge it as they grow, and a charge that does not fit throws
 * rvMemAlloc. The tests push a structure to the limit and then check that the refused step left
 * the data as it was and that clearing the data brings the used count back. Budget and scope are
 * declared before the values, so the values are destroyed while their budget is still current.
 */
#include "script/memory_budget.h"

#include "foundation/date_time.h"
#include "script/script_array.h"
#include "script/script_program.h"
#include "script/script_value.h"

#include "tests/script/value_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr std::int64_t kSmallBudget = 1024 * 1024;

// Turns the thrown return code into a value that can be compared, with rvOK for a step that did
// not throw. Other exception types pass through.
ereturnvalue failureOf(const std::function<void()>& step) {
    try {
        step();
    } catch (ereturnvalue code) {
        return code;
    }
    return rvOK;
}

TEST(MemoryBudget, ScopesInstallAndRestore) {
    EXPECT_EQ(sScriptMemoryBudget::current(), nullptr);
    sScriptMemoryBudget outer, inner(100);
    EXPECT_EQ(outer.limit(), 256 * 1024 * 1024);
    {
        sScriptBudgetScope run(&outer);
        EXPECT_EQ(sScriptMemoryBudget::current(), &outer);
        {
            sScriptBudgetScope nested(&inner);
            EXPECT_EQ(sScriptMemoryBudget::current(), &inner);
            EXPECT_TRUE(scriptCharge(60));
            // 60 + 41 is one more than the limit of 100. The refused charge is not added, so the
            // used count stays at 60.
            EXPECT_EQ(failureOf([] { scriptCharge(41); }), rvMemAlloc);
            EXPECT_EQ(inner.used(), 60);
            scriptRelease(100);
            EXPECT_EQ(inner.used(), 0);  // never below 0
        }
        EXPECT_EQ(sScriptMemoryBudget::current(), &outer);
    }
    EXPECT_EQ(sScriptMemoryBudget::current(), nullptr);
    EXPECT_FALSE(scriptCharge(1));  // nothing to charge outside a run
}

TEST(MemoryBudget, DoublingATextStopsAtTheLimit) {
    sScriptMemoryBudget budget(kSmallBudget);
    sScriptBudgetScope run(&budget);
    sScriptValue s;
    s.setText("0123456789abcdef");
    ereturnvalue failure = rvOK;
    std::size_t before = 0;
    // The old and the doubled text exist side by side during a step, so the doubling from 512 KiB
    // to 1 MiB cannot fit and the loop ends long before 40 steps.
    for (int i = 0; i < 40 && failure == rvOK; ++i) {  // $s = $s . $s
        before = s.text().size();
        failure = failureOf([&] {
            sScriptValue doubled;
            valueConcat(doubled, s, s);
            // The result is moved into place only after the join has succeeded, which is why a
            // failure leaves the text at its old size.
            s = std::move(doubled);
        });
    }
    EXPECT_EQ(failure, rvMemAlloc);
    EXPECT_EQ(s.text().size(), before);  // the failed step changed nothing
    EXPECT_LE(budget.used(), budget.limit());
    s.setNull();
    EXPECT_EQ(budget.used(), 0);  // every block was given back
}

TEST(MemoryBudget, ArrayGrowthPastTheBudget) {
    sScriptMemoryBudget budget(kSmallBudget);
    sScriptBudgetScope run(&budget);
    sScriptValue v;
    v.makeArray().push().setText("kept");
    // Both indexes need far more than 1 MiB even at one byte an element, so the growth must be
    // refused before the array is touched.
    for (std::int32_t index : {1879048191, 100000000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(failureOf([&] { sScriptValue::arraySet(v, intValue(index), intValue(1)); }), rvMemAlloc);
        EXPECT_EQ(v.array()->count(), 1);
        EXPECT_EQ((*v.array())[0].text(), "kept");
    }
    // Appending one by one: the doubling falls back to what the rule needs, then fails.
    sScriptArray& array = *v.array();
    ereturnvalue failure = rvOK;
    int count = 0;
    while (failure == rvOK && count < 1000000) {
        // The count is taken before the push, so the comparison below shows that the failed push
        // added no element.
        count = array.count();
        failure = failureOf([&] { array.push().setInt(1); });
    }
    EXPECT_EQ(failure, rvMemAlloc);
    EXPECT_EQ(array.count(), count);
    // At 16 bytes an element this asks for at least 32768 elements, half of the budget.
    EXPECT_GE(count * 16, kSmallBudget / 2);
    v.setNull();
    EXPECT_EQ(budget.used(), 0);
}

TEST(MemoryBudget, DatesAndCopiesAreCharged) {
    sScriptMemoryBudget budget(kSmallBudget);
    sScriptBudgetScope run(&budget);
    sScriptValue date;
    date.setDate(nullptr);
    std::int64_t oneDate = budget.used();
    EXPECT_GT(oneDate, 0);
    sScriptValue big;
    big.setText(std::string(400000, 'x'));
    sScriptValue holder;
    sScriptArray& array = holder.makeArray();
    array.push() = big;  // shared: no new bytes
    EXPECT_LT(budget.used(), 400000 + 4096);
    // The shared text already uses 400000 bytes. One separate copy fits, but a second would need
    // 1200000 in all, more than the 1048576 allowed.
    EXPECT_EQ(failureOf([&] {
                  for (int i = 0; i < 3; ++i) array.push().setText(big.text());
              }),
              rvMemAlloc);
    holder.setNull();
    big.setNull();
    // The date is still alive, so its own charge is what must remain.
    EXPECT_EQ(budget.used(), oneDate);
}

TEST(MemoryBudget, AFailedDeepCopyLeavesNothingCharged) {
    sScriptMemoryBudget budget(kSmallBudget);
    sScriptBudgetScope run(&budget);
    sScriptValue tree;
    sScriptArray& top = tree.makeArray();
    for (int i = 0; i < 40; ++i) {
        sScriptArray& branch = top.push().makeArray();
        for (int j = 0; j < 100; ++j) branch.push().setText(std::string(40, static_cast<char>('a' + j % 26)));
    }
    std::int64_t before = budget.used();
    // With more than a quarter of the budget in the tree, four further copies of that size cannot
    // fit, so the loop below is certain to fail.
    ASSERT_GT(before, kSmallBudget / 4);
    sScriptValue copy;
    copy.setInt(3);
    EXPECT_EQ(failureOf([&] {
                  for (int k = 0; k < 4; ++k) {
                      sScriptValue deep = tree;  // shares the texts, copies the arrays
                      // Appending to a shared text forces a private copy of it, so the failure can
                      // fall in the middle of a half-separated tree.
                      for (int i = 0; i < 40; ++i)
                          for (int j = 0; j < 100; ++j) (*(*deep.array())[i].array())[j].appendText("!");
                      copy = std::move(deep);
                      sScriptValue::arrayPush(tree, copy);
                  }
              }),
              rvMemAlloc);
    // Copies finished before the failure are still held here and at the end of the tree; both are
    // removed so that only the first 40 branches count.
    copy.setNull();
    while (tree.array()->count() > 40) tree.array()->pop();
    EXPECT_EQ(budget.used(), before);
}

TEST(MemoryBudget, ProgramOutputIsCharged) {
    sScriptMemoryBudget budget(kSmallBudget);
    sScriptBudgetScope run(&budget);
    sScriptProgram program;
    sXPByteBuffer* output = program.addUnitOutput();
    const std::string line(1000, 'o');
    ereturnvalue failure = rvOK;
    int size = 0;
    for (int i = 0; i < 2000 && failure == rvOK; ++i) {
        size = output->size();
        failure = failureOf([&] { program.appendOutput(*output, line); });
    }
    EXPECT_EQ(failure, rvMemAlloc);
    EXPECT_EQ(output->size(), size);
    // The size may fall short of the budget by less than two lines, so growth near the limit
    // cannot depend on doubling the buffer.
    EXPECT_GT(size, kSmallBudget - 2000);
    // Too little is left for another 1000 bytes, so header lines and error output are refused by
    // the same budget.
    EXPECT_EQ(failureOf([&] { program.addHeaderLine(line); }), rvMemAlloc);
    EXPECT_EQ(failureOf([&] { program.setErrorOutput(line); }), rvMemAlloc);
    EXPECT_EQ(program.headerText().size(), 0);
    program.clear();
    EXPECT_EQ(budget.used(), 0);
    program.setDefaultHeader();
    EXPECT_EQ(budget.used(), 24);
    program.clearHeaders();
    EXPECT_EQ(budget.used(), 0);
}

}  // namespace
