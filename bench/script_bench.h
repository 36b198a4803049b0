#pragma once

// What the script benchmarks share: a script compiled once as the one unit of
// an engine, its run timed alone and checked, and the same work timed inside
// PHP when php is installed.
#include "foundation/byte_buffer.h"
#include "script/core_engine.h"
#include "script/interpreter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

struct sScriptBench {
    const char* title;      // "fib(30)"
    const char* fileName;   // the script's name, also of the PHP result file
    const char* source;     // the script
    const char* phpScript;  // echoes its best time in seconds, or -1 when its result is wrong
    // Whether the run's globals hold the expected result; writes why not.
    std::function<bool(sScriptInterpreter&, std::string&)> check;
};

// The script as the engine's one unit, compiled.
inline void compileBenchScript(const sScriptBench& bench, sScriptCoreEngine& engine)
{
    engine.envTable->name = bench.fileName;
    engine.setScriptPath(bench.fileName);
    sXPByteBuffer source;
    source.assignString(bench.source);
    engine.addUnit(source, 1, 1, true);
    const ereturnvalue r = engine.compile();
    std::string error;
    if (r != rvOK) {
        engine.formatCompileError(1, error);
        std::fprintf(stderr, "%s compile failed: %d %s\n", bench.title, r, error.c_str());
        std::exit(1);
    }
}

// Runs the program once; the time of the run alone, in seconds.
inline double runBenchScript(const sScriptBench& bench, sScriptCoreEngine& engine)
{
    auto start = std::chrono::steady_clock::now();
    ereturnvalue r = engine.run();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string wrong;
    if (r != rvOK || !bench.check(*engine.interpreter, wrong)) {
        std::fprintf(stderr, "%s run failed: %d %s %s\n", bench.title, r, engine.lastErrorText.c_str(),
                     wrong.c_str());
        std::exit(1);
    }
    return seconds;
}

// The PHP script's best time; a negative value when php cannot be run.
inline double phpBenchSeconds(const sScriptBench& bench)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string result = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + bench.fileName + "_php.txt";
    std::string command = std::string("php -r '") + bench.phpScript + "' > " + result + " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return -1;
    std::ifstream in(result);
    double seconds = -1;
    if (!(in >> seconds))
        seconds = -1;
    std::remove(result.c_str());
    return seconds;
}

// The benchmark's body: the best run, then PHP's time and the ratio.
inline void runScriptBenchmark(benchmark::State& state, const sScriptBench& bench)
{
    sScriptCoreEngine engine;
    compileBenchScript(bench, engine);
    double best = 1e9;
    for (auto _ : state) {
        double seconds = runBenchScript(bench, engine);
        state.SetIterationTime(seconds);
        best = seconds < best ? seconds : best;
    }
    state.counters["best_s"] = best;
    double php = phpBenchSeconds(bench);
    if (php > 0) {
        state.counters["php_s"] = php;
        state.counters["ratio_to_php"] = best / php;
        std::printf("%s: interpreter %.4f s, php %.4f s, ratio %.2f\n", bench.title, best, php, best / php);
    } else {
        std::printf("%s: interpreter %.4f s (php not available)\n", bench.title, best);
    }
}
