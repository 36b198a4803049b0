// fib(30) in the interpreter, and the same function in PHP when php is
// installed, timed in the same run:
//   function fib($n) { if ($n < 2) return $n; return fib($n - 1) + fib($n - 2); }
// The image has the shape the code generator gives that source on one line,
// followed by "$r = fib(30);" on the next. Only the run is timed.
#include "script/assembler.h"
#include "script/bytecode.h"
#include "script/interpreter.h"
#include "script/script_program.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr int kArgument = 30;
constexpr int kExpected = 832040;

// As the code generator drives the assembler for that source: the unit block,
// a jump over the function, its entry (the mode push and OP_ENTER), the body
// and the implicit return of 0; then the top-level call.
void assembleFib(sScriptInterpreter& interpreter, sScriptProgram& program)
{
    sScriptAssembler a;
    a.begin(&interpreter, &program, true);
    std::int32_t file = a.setCurrentFile("fib.wlw");
    a.emitUnitMarker(1, true);
    std::int32_t unitEnd = a.newLabel();
    a.emitInt(OP_JUMP, unitEnd);

    a.emitLine(file, 1, false);
    std::int32_t functionEnd = a.newLabel();
    a.emitInt(OP_JUMP, functionEnd);
    std::int32_t fib = a.functionId("fib");
    a.defineFunction(fib, a.codeSize());
    std::int32_t n = a.localSlot("n");
    a.emitInt(OP_PUSH_INT, 0);
    a.emitInt(OP_ENTER, 1);
    a.emitLoad(n, false);
    a.emitInt(OP_PUSH_INT, 2);
    a.emitOp(OP_LT);
    std::int32_t ifEnd = a.newLabel();
    a.emitInt(OP_JUMP_FALSE, ifEnd);
    a.emitLoad(n, false);
    a.emitOp(OP_RETURN);
    a.placeLabel(ifEnd);
    for (int step : {1, 2}) {
        a.emitLoad(n, false);
        a.emitInt(OP_PUSH_INT, step);
        a.emitOp(OP_SUB);
        a.emitInt(OP_PUSH_INT, 1);
        a.emitInt(OP_CALL, fib);
    }
    a.emitOp(OP_ADD);
    a.emitOp(OP_RETURN);
    a.emitInt(OP_PUSH_INT, 0);
    a.emitOp(OP_RETURN);
    a.placeLabel(functionEnd);
    a.clearLocals();

    a.emitLine(file, 2, false);
    a.emitInt(OP_PUSH_INT, kArgument);
    a.emitInt(OP_PUSH_INT, 1);
    a.emitInt(OP_CALL, fib);
    a.emitStore(a.globalSlot("r"), false);
    a.placeLabel(unitEnd);
    a.finish();
    program.link();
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
    assembleFib(interpreter, program);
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
