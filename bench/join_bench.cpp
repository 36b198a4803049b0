// A million strings built into an array and joined, in the interpreter with
// the core builtins, and the same in PHP when php is installed, timed in the
// same run. The script is compiled once; only the run is timed.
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

constexpr std::size_t kExpectedLength = 10888889;
// $i, $a and $s are the first three globals of the script.
constexpr const char* kSource = "for ($i = 0 to 999999) $a[$i] = \"item\" . $i; $s = join(\",\", $a);\n";
constexpr std::uint32_t kJoinedSlot = 3;

void compileJoin(sScriptInterpreter& interpreter, sScriptProgram& program)
{
    std::vector<sXPByteBuffer> sources(1), errors(1);
    sources[0].assignString(kSource);
    std::vector<std::int32_t> errorLines;
    std::vector<std::string> errorFiles;
    const ereturnvalue r = sScriptCompiler::instance().compile(&interpreter, &program, {1}, {1}, {1}, sources,
                                                               errors, errorLines, errorFiles, "join.wlw");
    if (r != rvOK) {
        std::fprintf(stderr, "join compile failed: %d %s\n", r, std::string(errors[0].view()).c_str());
        std::exit(1);
    }
}

// Runs the program once; the time of the run alone, in seconds.
double runJoin(sScriptInterpreter& interpreter, sScriptProgram& program)
{
    interpreter.attachProgram(&program);
    std::string message;
    auto start = std::chrono::steady_clock::now();
    ereturnvalue r = interpreter.runToEnd(message);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r != rvOK || interpreter.globals.at(kJoinedSlot).text().size() != kExpectedLength) {
        std::fprintf(stderr, "join run failed: %d %s (length %zu)\n", r, message.c_str(),
                     interpreter.globals.at(kJoinedSlot).text().size());
        std::exit(1);
    }
    return seconds;
}

// The best of several PHP runs of the same build and join, timed inside PHP;
// a negative value when php cannot be run.
double phpSeconds()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string result = std::string(tmp && *tmp ? tmp : "/tmp") + "/join_bench_php.txt";
    std::string command =
        "php -r '$best = 1e9; for ($k = 0; $k < 5; $k++) { $t = hrtime(true); $a = [];"
        " for ($i = 0; $i <= 999999; $i++) $a[] = \"item\" . $i; $s = implode(\",\", $a);"
        " $best = min($best, (hrtime(true) - $t) / 1e9); unset($a); }"
        " echo strlen($s) == 10888889 ? $best : -1;' > " +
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

void BM_JoinMillion(benchmark::State& state)
{
    sScriptInterpreter interpreter;
    sScriptProgram program;
    compileJoin(interpreter, program);
    double best = 1e9;
    for (auto _ : state) {
        double seconds = runJoin(interpreter, program);
        state.SetIterationTime(seconds);
        best = seconds < best ? seconds : best;
    }
    state.counters["best_s"] = best;
    double php = phpSeconds();
    if (php > 0) {
        state.counters["php_s"] = php;
        state.counters["ratio_to_php"] = best / php;
        std::printf("join of a million: interpreter %.4f s, php %.4f s, ratio %.2f\n", best, php, best / php);
    } else {
        std::printf("join of a million: interpreter %.4f s (php not available)\n", best);
    }
}
BENCHMARK(BM_JoinMillion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
