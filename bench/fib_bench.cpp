// fib(30) in the interpreter, and the same function in PHP when php is
// installed, timed in the same run. The script is compiled once by the
// compiler; only the run is timed.
#include "foundation/byte_buffer.h"
#include "script/compiler.h"
#include "script/interpreter.h"
#include "script/script_program.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kExpected = 832040;
// $r is the first global of the script.
constexpr const char* kSource =
    "function fib($n) { if ($n < 2) return $n; return fib($n - 1) + fib($n - 2); }\n"
    "$r = fib(30);\n";

void compileFib(sScriptInterpreter& interpreter, sScriptProgram& program)
{
    std::vector<sXPByteBuffer> sources(1), errors(1);
    sources[0].assignString(kSource);
    std::vector<std::int32_t> errorLines;
    std::vector<std::string> errorFiles;
    const ereturnvalue r = sScriptCompiler::instance().compile(&interpreter, &program, {1}, {1}, {1}, sources,
                                                               errors, errorLines, errorFiles, "fib.wlw");
    if (r != rvOK) {
        std::fprintf(stderr, "fib compile failed: %d %s\n", r, std::string(errors[0].view()).c_str());
        std::exit(1);
    }
}

// Runs the program once; the time of the run alone, in seconds.
double runFib(sScriptInterpreter& interpreter, sScriptProgram& program)
{
    interpreter.attachProgram(&program);
    std::string message;
    auto start = std::chrono::steady_clock::now();
    ereturnvalue r = interpreter.runToEnd(message);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r != rvOK || interpreter.globals.at(1).asInt() != kExpected) {
        std::fprintf(stderr, "fib run failed: %d %s\n", r, message.c_str());
        std::exit(1);
    }
    return seconds;
}

// The best of several PHP runs of the same function, timed inside PHP; a
// negative value when php cannot be run.
double phpSeconds()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string result = std::string(tmp && *tmp ? tmp : "/tmp") + "/fib_bench_php.txt";
    std::string command =
        "php -r 'function fib($n) { if ($n < 2) return $n; return fib($n - 1) + fib($n - 2); }"
        " $best = 1e9; for ($i = 0; $i < 5; $i++) { $t = hrtime(true); $r = fib(30);"
        " $best = min($best, (hrtime(true) - $t) / 1e9); } echo $r == 832040 ? $best : -1;' > " +
        result + " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return -1;
    std::ifstream in(result);
    double seconds = -1;
    if (!(in >> seconds))
        seconds = -1;
    std::remove(result.c_str());
    return seconds;
}

void BM_Fib30(benchmark::State& state)
{
    sScriptInterpreter interpreter;
    sScriptProgram program;
    compileFib(interpreter, program);
    double best = 1e9;
    for (auto _ : state) {
        double seconds = runFib(interpreter, program);
        state.SetIterationTime(seconds);
        best = seconds < best ? seconds : best;
    }
    state.counters["best_s"] = best;
    double php = phpSeconds();
    if (php > 0) {
        state.counters["php_s"] = php;
        state.counters["ratio_to_php"] = best / php;
        std::printf("fib(30): interpreter %.4f s, php %.4f s, ratio %.2f\n", best, php, best / php);
    } else {
        std::printf("fib(30): interpreter %.4f s (php not available)\n", best);
    }
}
BENCHMARK(BM_Fib30)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
