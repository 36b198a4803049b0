// A million strings built into an array and joined, in the interpreter with
// the core builtins, and the same in PHP when php is installed, timed in the
// same run. The script is compiled once; only the run is timed.
#include "bench/script_bench.h"

namespace {

constexpr std::size_t kExpectedLength = 10888889;
// $i, $a and $s are the first three globals of the script.
constexpr std::uint32_t kJoinedSlot = 3;

const sScriptBench kJoin = {
    "join of a million", "join.wlw",
    "for ($i = 0 to 999999) $a[$i] = \"item\" . $i; $s = join(\",\", $a);\n",
    "$best = 1e9; for ($k = 0; $k < 5; $k++) { $t = hrtime(true); $a = [];"
    " for ($i = 0; $i <= 999999; $i++) $a[] = \"item\" . $i; $s = implode(\",\", $a);"
    " $best = min($best, (hrtime(true) - $t) / 1e9); unset($a); }"
    " echo strlen($s) == 10888889 ? $best : -1;",
    [](sScriptInterpreter& interpreter, std::string& wrong) {
        const std::size_t length = interpreter.globals.at(kJoinedSlot).text().size();
        wrong = "(length " + std::to_string(length) + ")";
        return length == kExpectedLength;
    }};

void BM_JoinMillion(benchmark::State& state)
{
    runScriptBenchmark(state, kJoin);
}
BENCHMARK(BM_JoinMillion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
