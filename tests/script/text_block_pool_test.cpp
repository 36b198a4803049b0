#include "script/text_block_pool.h"

#include "script/memory_budget.h"
#include "script/script_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Memory given back serves the next request of its size class on the same
// thread, whole: every byte of the largest request of the class can be written.
TEST(TextBlockPool, FreedMemoryServesItsSizeClassWhole)
{
    for (std::size_t bytes : {std::size_t{1}, std::size_t{13}, std::size_t{16}, std::size_t{17}, std::size_t{100},
                              std::size_t{128}, std::size_t{129}, std::size_t{4096}}) {
        void* first = takeTextMemory(bytes);
        ASSERT_NE(first, nullptr);
        std::memset(first, 0xA5, bytes);
        giveTextMemory(first, bytes);
        const std::size_t classTop = bytes <= 128 ? (bytes + 15) / 16 * 16 : bytes;
        void* second = takeTextMemory(classTop);
        ASSERT_NE(second, nullptr);
        std::memset(second, 0x5A, classTop);
        if (textMemoryIsRecycled() && bytes <= 128) {
            EXPECT_EQ(second, first) << bytes;
        }
        giveTextMemory(second, classTop);
    }
}

// Texts made under a budget on one thread and dropped on others (which keep
// or free the memory, and end) leave the budget exactly where it started.
TEST(TextBlockPool, TextsDroppedOnOtherThreadsGiveEveryChargeBack)
{
    sScriptMemoryBudget budget;
    sScriptBudgetScope scope(&budget);
    const std::int64_t before = budget.used();
    std::vector<sScriptValue> texts(600);
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i].setText(std::string(i % 300, 'x'));
    EXPECT_GT(budget.used(), before);
    // One after another: a budget belongs to one thread at a time.
    for (int t = 0; t < 3; ++t) {
        std::thread dropper([&texts, &budget, t] {
            sScriptBudgetScope dropScope(&budget);
            for (std::size_t i = static_cast<std::size_t>(t); i < texts.size(); i += 3)
                texts[i].setNull();
        });
        dropper.join();
    }
    EXPECT_EQ(budget.used(), before);
    // The memory the droppers kept went with them; this thread makes texts anew.
    for (int round = 0; round < 1000; ++round) {
        sScriptValue text;
        text.setText(std::string(static_cast<std::size_t>(round % 200), 'y'));
        EXPECT_EQ(text.text().size(), static_cast<std::size_t>(round % 200));
    }
    EXPECT_EQ(budget.used(), before);
}

}  // namespace
