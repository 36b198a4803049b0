// Fuzzes the compiled-script reader and what it loads: the bytes are a
// compiled script's file content; the reader checks the header, descrambles
// the body and links the code image, and whatever loaded runs in slices of
// 1000 instructions, at most 200 of them, under a memory budget of 8 MiB.
// The run uses the core builtins only, so no fuzzed program reaches files,
// sockets or the server. Crashes, hangs, leaks and undefined behaviour show
// through the sanitizers and libFuzzer's time-out.
#include "script/interpreter.h"
#include "serverscript/script_job.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

constexpr std::int32_t kSliceSize = 1000;
constexpr int kMaxSlices = 200;
constexpr std::int64_t kMemoryLimit = std::int64_t{8} * 1024 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    sScriptJob job;
    job.scriptPath = "/nonexistent-lwws-fuzz/page.clw";
    job.source.assignBytes(data, static_cast<int>(size));
    if (job.loadCompiledScript() != rvOK)
        return 0;
    sScriptEngine& engine = *job.engine;
    engine.interpreter = std::make_unique<sScriptInterpreter>();
    engine.interpreter->attachProgram(&engine.program);
    engine.interpreter->setMemoryLimit(kMemoryLimit);
    job.status = jsLoaded;
    for (int slice = 0; slice < kMaxSlices; ++slice) {
        job.step(kSliceSize);
        if (job.status != jsRunning)
            break;
    }
    return 0;
}
