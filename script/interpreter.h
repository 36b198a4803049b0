#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>
#include <map>
#include <string>
#include <string_view>

#include "foundation/result_codes.h"
#include "script/builtin_source.h"
#include "script/call_frame.h"
#include "script/interpreter_code.h"
#include "script/memory_budget.h"
#include "script/runtime_errors.h"
#include "script/script_array.h"
#include "script/script_value.h"
#include "script/value_stack.h"

class sScriptAssembler;
class sScriptProgram;
class sXPByteBuffer;

// The virtual machine of one script run: the operand stack, the globals and the
// call frames, and the loop that carries out a program image either to its end
// (a web request) or in slices of a number of instructions (a background job).
// Every failure of a run becomes a result code and an error text that names the
// script line. Calls of script functions never recurse on the native stack:
// frames live on the heap and are reused. The loop runs the image decoded
// (interpreter_code.h), made again by every run from the start.
//
// Each run has one memory budget (256 MiB unless set otherwise), installed on
// the running thread while the interpreter works, so the stack, the variables,
// the frames and everything the values allocate count against it.
class sScriptInterpreter : public sScriptBuiltinSource {
public:
    sScriptInterpreter();
    ~sScriptInterpreter() override;
    sScriptInterpreter(const sScriptInterpreter&) = delete;
    sScriptInterpreter& operator=(const sScriptInterpreter&) = delete;

    // The virtual operations, in their slot order.
    ereturnvalue registerBuiltins(sScriptAssembler& assembler) override;
    // Called at the start of a slice with a budget and no pending wait.
    virtual ereturnvalue sliceHook(bool& stop);
    // Fixes the passing modes of a builtin's arguments; plannedCount stays -1
    // without a plan.
    virtual void argumentPlan(std::int32_t builtinId, sScriptCallFrame& frame, std::int32_t& plannedCount);
    // Runs a builtin: the core builtins of core_builtins.h.
    virtual ereturnvalue callBuiltin(std::int32_t builtinId, sScriptArray& arguments, std::int32_t count,
                                     sScriptValue& result);
    // Whether the wait with that id has ended: 14 while it goes on, 17 when it
    // completed, 20 when no such wait exists. The base knows no waits: 20.
    virtual ereturnvalue testWait(std::int32_t waitId);

    // Runs: see the loop for what each returns.
    ereturnvalue run(std::string& message, std::int32_t budget, bool fromStart);
    ereturnvalue runToEnd(std::string& message);
    ereturnvalue execute(std::int32_t budget);

    // Clears the run's state and binds the program (none: throws rvError after
    // the reset).
    void attachProgram(sScriptProgram* program);
    void setScriptPath(const std::string& path) { scriptPath = path; }
    // Replaces the script's environment; every name is made an identifier, and
    // a name that already is one wins over names only mapped onto it. 1.
    ereturnvalue setEnvironment(const std::map<std::string, std::string>& variables);
    // 1 with the value copied out, or 14 when the environment lacks the name.
    ereturnvalue getEnvVar(const std::string& name, std::string& value) const;
    void selectOutputBuffer(std::int32_t unitId);
    [[noreturn]] void raiseRuntimeError(std::string_view message);
    [[noreturn]] void raiseBuiltinError(std::string_view label, std::string_view message);
    [[noreturn]] void raiseArgCountError(std::string_view label, std::int32_t expected, std::int32_t provided,
                                         bool minimum);
    sScriptValue* resolveReference(sScriptValue* value);
    void replaceTopWithInt(std::int32_t n);
    void setLineRecord(std::int32_t record);
    void valueToString(sScriptValue& result, const sScriptValue& value);

    // Calls (opcodes 4 to 7) and frames. Places in the code are indexes into
    // the decoded code. Pushes the callee's frame and returns the entry.
    std::int32_t callScriptFunction(std::int32_t returnIndex, std::int32_t target);
    void enterFunction(std::int32_t declaredCount);
    void bindArguments(std::int32_t expectedCount);
    // Returns the place at which the caller continues.
    std::int32_t returnFromFunction();
    ereturnvalue invokeBuiltin(std::int32_t builtinId, std::int32_t returnIndex);
    void pushFrame(std::int32_t returnIndex);
    std::int32_t popFrame();
    void copyBackArguments();
    sScriptValue* resolveCallerReference(sScriptValue* value);
    sScriptValue* callerVariableSlot(std::int32_t slot);
    sScriptArray* callerFrameLocals();
    void addArgumentMode(sScriptCallFrame& frame, std::int32_t mode);

    // The run's memory limit in bytes (256 MiB by default).
    void setMemoryLimit(std::int64_t bytes) { memory.setLimit(bytes); }
    sScriptMemoryBudget& memoryBudget() { return memory; }
    // The flag that the run's owner raises to stop a run to the end; without
    // one the stop request of the sXPThread that runs the script is polled.
    void setAbortFlag(const std::atomic<bool>* flag) { abortFlag = flag; }

    // Fields the builtins and the engine read and set directly.
    sScriptProgram* program = nullptr;
    std::string errorText;
    std::int32_t instructionCount = 0;
    bool runUnits = false;
    bool finished = false;
    std::string scriptPath;
    bool standAlone = false;
    std::int32_t pendingWait = 0;
    std::int32_t dateFormat = 2;
    bool localTime = true;
    std::map<std::string, std::string> environment;
    sScriptValue scratch;
    sScriptArray globals;
    sScriptValueStack stack;
    sXPByteBuffer* output = nullptr;
    std::int32_t outputUnit = -1;
    std::int32_t currentFile = -1;
    std::int32_t currentLine = -1;
    // Every frame made so far, oldest first; the first callDepth are running,
    // the rest wait to be reused.
    std::vector<std::unique_ptr<sScriptCallFrame>> frames;
    sScriptCallFrame* currentFrame = nullptr;
    std::int32_t callDepth = 0;

private:
    static constexpr std::int32_t kMaxCallDepth = 1000000;

    ereturnvalue executeLoop(std::int32_t budget, ereturnvalue result);
    // Decodes the code again; the running frames keep their places.
    void decodeCode(const unsigned char* code, std::int32_t end);
    // The operators on the two top cells and on the top, the long way.
    void operateOnTop(std::uint8_t op);
    // For the loop, which holds the top of the stack: the top handed back,
    // then the error raised, or the top cell's integer form resolved.
    [[noreturn]] void raiseAt(sScriptValue* top, std::string_view message);
    std::int32_t resolvedTopInt(sScriptValue* top);
    // A fused concatenation (its first instruction at op) into the cell above
    // the top (already handed back), from operands that lie where the
    // instructions name them; false (nothing done) when one must be resolved
    // or made by the steps. Out of the loop, so its lookups take none of the
    // loop's registers.
    bool concatenateInPlace(const sScriptCodeOp* op, sScriptValue* localCells, std::int32_t localCount);
    inline sScriptValue* resolveFast(sScriptValue* value);
    void resolveOperands(sScriptValue*& a, sScriptValue*& b);
    sScriptArray& storeVariables(sScriptArray* variables);
    void storeVariable(sScriptArray* variables, std::int32_t slot);
    void storeElement(sScriptArray* variables, std::int32_t slot);
    void loadElement(sScriptArray* variables, std::int32_t slot);
    ereturnvalue guardedRun(std::string& message, std::int32_t budget, bool fromStart, bool toEnd);
    ereturnvalue startRun(std::int32_t budget, bool fromStart, bool toEnd);
    bool abortRequested() const;
    void resetRunState() noexcept;
    // The cell of a variable slot in an array, created when past the end.
    sScriptValue& variableCell(sScriptArray& variables, std::int32_t index);
    sScriptValue* resolveIn(sScriptValue* value, sScriptCallFrame* frame);
    void newFrame();
    // An argument that is a reference, resolved in the caller's frame and copied.
    void bindReference(sScriptValue& local, sScriptValue* argument, sScriptCallFrame* caller);
    // The bodies of pushFrame, popFrame and addArgumentMode, inline for the calls.
    inline void framePush(std::int32_t returnIndex);
    inline std::int32_t framePop() noexcept;
    inline void appendMode(sScriptCallFrame& frame, std::int32_t mode);
    // What the loop keeps of the frames: the running one, its locals, and how
    // many frames there are to enter without making one (within the depth limit).
    inline void readFrames(sScriptCallFrame*& running, sScriptValue*& cells, std::int32_t& cellCount,
                           std::size_t& kept) const noexcept;

    sScriptMemoryBudget memory;
    const std::atomic<bool>* abortFlag = nullptr;
    sScriptInterpreterCode decoded;
    // Set by a run from the start: its code is decoded again before it runs.
    bool decodePending = false;
    // Rises whenever a variable array grows, so an operation holding a resolved
    // cell knows to look it up again before it uses it.
    std::uint32_t growthEpoch = 0;
};

// Follows a reference without leaving the loop when it names an existing
// variable cell; everything else goes the long way.
__attribute__((always_inline)) inline sScriptValue* sScriptInterpreter::resolveFast(sScriptValue* value)
{
    if (value->type() != TYPE_REFERENCE)
        return value;
    std::int32_t slot = value->number();
    if (slot < 0) {
        if (currentFrame) {
            std::uint32_t k = 0u - static_cast<std::uint32_t>(slot);
            sScriptArray& locals = currentFrame->locals;
            if (k < static_cast<std::uint32_t>(locals.count()) && locals[static_cast<int>(k)].type() != TYPE_REFERENCE)
                return &locals[static_cast<int>(k)];
        }
    } else if (slot < globals.count() && globals[slot].type() != TYPE_REFERENCE) {
        return &globals[slot];
    }
    return resolveReference(value);
}

// A frame for a call at the next depth: a kept one when there is one.
__attribute__((always_inline)) inline void sScriptInterpreter::framePush(std::int32_t returnIndex)
{
    ++callDepth;
    if (static_cast<std::size_t>(callDepth) > frames.size())
        newFrame();
    currentFrame = frames[static_cast<std::size_t>(callDepth) - 1].get();
    currentFrame->returnIndex = returnIndex;
    if (callDepth > kMaxCallDepth)
        raiseRuntimeError(scripterror::maxNestedCalls);
}

// Removes the current frame, kept for the next call at its depth; returns
// where the caller goes on.
__attribute__((always_inline)) inline std::int32_t sScriptInterpreter::framePop() noexcept
{
    std::int32_t place = currentFrame->returnIndex;
    currentFrame->reset();
    --callDepth;
    currentFrame = currentFrame->caller;
    return place;
}
