// The value operations the interpreter runs most: integer arithmetic, copies
// of numbers and texts, pushes on an array, and appending to a text.
#include <benchmark/benchmark.h>

#include "script/memory_budget.h"
#include "script/script_array.h"
#include "script/script_value.h"

namespace {

void IntegerAddAndCompare(benchmark::State& state) {
    sScriptValue a, b, sum, less;
    a.setInt(1);
    b.setInt(2);
    for (auto _ : state) {
        valueAdd(sum, a, b);
        valueLess(less, sum, b);
        // Feeds the sum back, so each round depends on the one before: the sums run 3, 5, 7 and so
        // on.
        sScriptValue::assign(a, sum);
        benchmark::DoNotOptimize(less);
    }
}
BENCHMARK(IntegerAddAndCompare);

void TextCopy(benchmark::State& state) {
    sScriptValue text;
    text.setText("a text that every copy shares");
    for (auto _ : state) {
        // The copy ends with each round, so its destruction is timed along with its making.
        sScriptValue copy = text;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(TextCopy);

void ArrayPushPop(benchmark::State& state) {
    sScriptArray stack;
    for (auto _ : state) {
        // One iteration is 64 pushes and the emptying, so the reported time is for the whole
        // batch, not for one push.
        for (int i = 0; i < 64; ++i) stack.push().setInt(i);
        stack.dropTo(0);
    }
}
BENCHMARK(ArrayPushPop);

void AppendTextInABudget(benchmark::State& state) {
    sScriptMemoryBudget budget;
    // Declared after the budget and therefore destroyed before it; each page is gone before
    // either.
    sScriptBudgetScope run(&budget);
    for (auto _ : state) {
        sScriptValue page;
        // Grows the page to 13000 bytes in steps of 13.
        for (int i = 0; i < 1000; ++i) page.appendText("<td>cell</td>");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(AppendTextInABudget);

}  // namespace

BENCHMARK_MAIN();
