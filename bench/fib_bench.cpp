// fib(30) in the interpreter, and the same function in PHP when php is
// installed, timed in the same run:
//   function fib($n) { if ($n < 2) return $n; return fib($n - 1) + fib($n - 2); }
// The image has the shape the code generator gives that source on one line,
// followed by "$r = fib(30);" on the next. Only the run is timed.
#include "foundation/byte_buffer.h"
#include "script/bytecode.h"
#include "script/interpreter.h"
#include "script/script_program.h"
#include "tests/script/image_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr int kArgument = 30;
constexpr int kExpected = 832040;

// The unit block, a jump over the function, its entry (the mode push and
// OP_ENTER), the body and the implicit return of 0; then the top-level call.
void assembleFib(sScriptProgram& program)
{
    TestImage image;
    image.unit(1).line(1, 1);
    int functionEnd = image.newLabel();
    int entry = image.newLabel();
    image.toLabel(OP_JUMP, functionEnd).place(entry);
    image.opInt(OP_PUSH_INT, 0).opInt(OP_ENTER, 1);
    int ifEnd = image.newLabel();
    image.opInt(OP_LOAD_LOCAL, 1).opInt(OP_PUSH_INT, 2).op(OP_LT).toLabel(OP_JUMP_FALSE, ifEnd);
    image.opInt(OP_LOAD_LOCAL, 1).op(OP_RETURN).place(ifEnd);
    for (int step : {1, 2})
        image.opInt(OP_LOAD_LOCAL, 1).opInt(OP_PUSH_INT, step).op(OP_SUB).opInt(OP_PUSH_INT, 1).toLabel(OP_CALL, entry);
    image.op(OP_ADD).op(OP_RETURN).opInt(OP_PUSH_INT, 0).op(OP_RETURN).place(functionEnd);
    image.line(1, 2).opInt(OP_PUSH_INT, kArgument).opInt(OP_PUSH_INT, 1).toLabel(OP_CALL, entry);
    image.opInt(OP_STORE_GLOBAL, 1).endUnit();
    sXPByteBuffer bytes;
    bytes.appendString(image.text());
    program.load(bytes);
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
    assembleFib(program);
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
