// Fuzzes the script compiler and what it makes: the bytes are compiled as one
// unit, and once more as several units (cut at NUL bytes, or in two halves
// when there is none); whatever compiled runs in slices of 1000 instructions,
// at most 20 of them, under a memory budget of 8 MiB. The run traps when a
// compile reports success without one unit block per unit; crashes, leaks and
// undefined behaviour show through the sanitizers.
#include "foundation/byte_buffer.h"
#include "script/assembler.h"
#include "script/compiler.h"
#include "script/interpreter.h"
#include "script/script_program.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Far below the ids of the registered builtins.
constexpr std::int32_t kEchoId = -30000;
constexpr std::int32_t kSliceSize = 1000;
constexpr int kMaxSlices = 20;
constexpr std::int64_t kMemoryLimit = std::int64_t{8} * 1024 * 1024;
constexpr std::size_t kMaxUnits = 16;
// No such folder: an include names no file that could be read.
constexpr const char* kScriptPath = "/nonexistent-lwws-fuzz/page.wlw";

// The core interpreter, with an output builtin of its own while the core
// registers none named "echo", so that runs fill unit outputs.
class FuzzInterpreter : public sScriptInterpreter {
public:
    ereturnvalue registerBuiltins(sScriptAssembler& assembler) override
    {
        const ereturnvalue result = sScriptInterpreter::registerBuiltins(assembler);
        if (assembler.findFunction("echo") == 0)
            assembler.registerBuiltin(kEchoId, "echo");
        return result;
    }
    ereturnvalue callBuiltin(std::int32_t id, sScriptArray& arguments, std::int32_t count,
                             sScriptValue& result) override
    {
        if (id != kEchoId)
            return sScriptInterpreter::callBuiltin(id, arguments, count, result);
        for (int i = 1; i <= count; ++i)
            program->appendOutput(*output, arguments[i].textForm());
        return rvOK;
    }
};

void compileAndRun(const std::vector<std::string_view>& texts)
{
    const std::size_t n = texts.size();
    std::vector<sXPByteBuffer> sources(n), errors(n);
    std::vector<std::int32_t> firstLines, ids, errorLines;
    std::vector<std::uint8_t> runFlags(n, 1);
    std::vector<std::string> errorFiles;
    for (std::size_t i = 0; i < n; ++i) {
        sources[i].assignString(texts[i]);
        firstLines.push_back(static_cast<std::int32_t>(1 + 10 * i));
        ids.push_back(static_cast<std::int32_t>(i + 1));
    }
    sScriptProgram program;
    FuzzInterpreter interpreter;
    const ereturnvalue result = sScriptCompiler::instance().compile(
        &interpreter, &program, firstLines, ids, runFlags, sources, errors, errorLines, errorFiles,
        kScriptPath);
    if (result != rvOK)
        return;
    if (program.unitCount() != static_cast<int>(n) || program.link() != static_cast<int>(n))
        __builtin_trap();
    interpreter.setMemoryLimit(kMemoryLimit);
    interpreter.attachProgram(&program);
    std::string message;
    ereturnvalue step = interpreter.run(message, kSliceSize, true);
    for (int slice = 1; step == rvIncomplete && slice < kMaxSlices; ++slice)
        step = interpreter.run(message, kSliceSize, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    compileAndRun({bytes});

    std::vector<std::string_view> units;
    std::size_t start = 0;
    while (units.size() + 1 < kMaxUnits) {
        const std::size_t cut = bytes.find('\0', start);
        if (cut == std::string_view::npos)
            break;
        units.push_back(bytes.substr(start, cut - start));
        start = cut + 1;
    }
    units.push_back(bytes.substr(start));
    if (units.size() == 1)
        units = {bytes.substr(0, size / 2), bytes.substr(size / 2)};
    compileAndRun(units);
    return 0;
}
