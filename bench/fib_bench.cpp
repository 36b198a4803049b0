// fib(30) in the interpreter, and the same function in PHP when php is
// installed, timed in the same run. The script is compiled once through the
// script engine; only the run is timed.
#include "bench/script_bench.h"

namespace {

constexpr int kExpected = 832040;

const sScriptBench kFib = {
    "fib(30)", "fib.wlw",
    // $r is the first global of the script.
    "function fib($n) { if ($n < 2) return $n; return fib($n - 1) + fib($n - 2); }\n"
    "$r = fib(30);\n",
    "function fib($n) { if ($n < 2) return $n; return fib($n - 1) + fib($n - 2); }"
    " $best = 1e9; for ($i = 0; $i < 5; $i++) { $t = hrtime(true); $r = fib(30);"
    " $best = min($best, (hrtime(true) - $t) / 1e9); } echo $r == 832040 ? $best : -1;",
    [](sScriptInterpreter& interpreter, std::string& wrong) {
        wrong = "result " + std::to_string(interpreter.globals.at(1).asInt());
        return interpreter.globals.at(1).asInt() == kExpected;
    }};

void BM_Fib30(benchmark::State& state)
{
    runScriptBenchmark(state, kFib);
}
BENCHMARK(BM_Fib30)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
