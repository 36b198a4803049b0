#include "script/interpreter.h"
#include "script/builtin_argument_loan.h"
#include "script/core_builtins.h"
#include "script/runtime_errors.h"
#include "script/script_program.h"

#include <optional>
#include <string>

namespace {

// Appends one entry to a frame's argument vector, charging any growth of its
// storage to the run's budget first. A reused frame has the room already.
__attribute__((always_inline)) inline void appendArgumentEntry(std::vector<std::int32_t>& entries, std::int32_t value)
{
    if (entries.size() == entries.capacity()) [[unlikely]] {
        std::size_t grown = entries.empty() ? 2 : entries.capacity() * 2;
        scriptCharge(static_cast<std::int64_t>((grown - entries.capacity()) * sizeof(std::int32_t)));
        entries.reserve(grown);
    }
    entries.push_back(value);
}

// Writes the by-value entries of a frame's modes up to count arguments.
void fillModes(sScriptCallFrame& frame, std::int32_t count)
{
    while (static_cast<std::int32_t>(frame.argumentModes.size()) < count) {
        appendArgumentEntry(frame.argumentModes, 0);
        appendArgumentEntry(frame.referenceSlots, 0);
    }
}

}  // namespace

void sScriptInterpreter::newFrame()
{
    scriptCharge(static_cast<std::int64_t>(sizeof(sScriptCallFrame) + sizeof(frames[0])));
    frames.push_back(std::make_unique<sScriptCallFrame>());
    if (frames.size() >= 2)
        frames.back()->caller = frames[frames.size() - 2].get();
}

std::int32_t sScriptInterpreter::callScriptFunction(std::int32_t returnIndex, std::int32_t target)
{
    framePush(returnIndex);
    if (target == sScriptInterpreterCode::kBeforeStart)
        raiseRuntimeError(scripterror::jumpBeforeCode);
    return target;
}

// The modes stay unwritten until the first by-reference one, which writes the
// by-value entries before it.
__attribute__((always_inline)) inline void sScriptInterpreter::appendMode(sScriptCallFrame& frame, std::int32_t mode)
{
    if (mode != 0 || frame.referenceCount != 0) {
        fillModes(frame, frame.argumentCount);
        appendArgumentEntry(frame.argumentModes, mode != 0 ? 1 : 0);
        appendArgumentEntry(frame.referenceSlots, 0);
        if (mode != 0)
            ++frame.referenceCount;
    }
    ++frame.argumentCount;
}

void sScriptInterpreter::pushFrame(std::int32_t returnIndex)
{
    framePush(returnIndex);
}

std::int32_t sScriptInterpreter::popFrame()
{
    return framePop();
}

void sScriptInterpreter::addArgumentMode(sScriptCallFrame& frame, std::int32_t mode)
{
    appendMode(frame, mode);
}

void sScriptInterpreter::enterFunction(std::int32_t declaredCount)
{
    // Only a corrupt image declares a negative count.
    if (!currentFrame || declaredCount < 0)
        raiseRuntimeError(scripterror::invalidFunctionCall);
    if (stack.count() < declaredCount)
        raiseRuntimeError(scripterror::stackUnderflow);
    for (std::int32_t i = 0; i < declaredCount; ++i) {
        sScriptValue* mode = stack.last();
        if (mode->type() != TYPE_INT)
            raiseRuntimeError(scripterror::invalidFunctionCall);
        appendMode(*currentFrame, mode->number());
        stack.pop();
    }
    bindArguments(declaredCount);
}

void sScriptInterpreter::bindReference(sScriptValue& local, sScriptValue* argument, sScriptCallFrame* caller)
{
    const sScriptValue* value = resolveIn(argument, caller);
    if (!value)
        raiseRuntimeError(scripterror::invalidReference);
    sScriptValue::assign(local, *value);
}

void sScriptInterpreter::bindArguments(std::int32_t expectedCount)
{
    sScriptValue* top = stack.last();
    if (!top)
        raiseRuntimeError(scripterror::stackUnderflow);
    // A negative count comes only from a corrupt image.
    if (top->type() != TYPE_INT || top->number() < 0)
        raiseRuntimeError(scripterror::unexpectedValue);
    std::int32_t actual = top->number();
    if (expectedCount >= 0 && expectedCount != actual)
        raiseRuntimeError("Invalid number of function arguments. Expected " + std::to_string(expectedCount) +
                          ", actual " + std::to_string(actual));
    stack.pop();
    if (actual > stack.count())
        raiseRuntimeError(scripterror::stackUnderflow);
    sScriptCallFrame& frame = *currentFrame;
    // Arguments without a mode pass by value.
    if (frame.argumentCount < actual) {
        if (frame.referenceCount != 0)
            fillModes(frame, actual);
        frame.argumentCount = actual;
    }
    if (frame.locals.count() <= actual)
        variableCell(frame.locals, actual);
    sScriptValue* locals = frame.locals.cells();
    sScriptCallFrame* caller = callDepth >= 2 ? frames[static_cast<std::size_t>(callDepth) - 2].get() : nullptr;
    for (std::int32_t i = actual; i >= 1; --i) {
        sScriptValue* argument = stack.last();
        if (frame.byReference(i)) {
            if (argument->type() != TYPE_REFERENCE)
                raiseRuntimeError("Invalid function argument " + std::to_string(i) + ". Must be a variable");
            frame.referenceSlots[static_cast<std::size_t>(i) - 1] = argument->number();
        }
        // A value on the stack is popped next, so it is moved rather than copied.
        if (argument->type() != TYPE_REFERENCE)
            locals[i].swap(*argument);
        else
            bindReference(locals[i], argument, caller);
        stack.pop();
    }
}

void sScriptInterpreter::copyBackArguments()
{
    sScriptCallFrame& frame = *currentFrame;
    if (frame.referenceCount == 0)
        return;
    for (std::size_t i = 0; i < frame.argumentModes.size(); ++i) {
        if (frame.argumentModes[i] != 1)
            continue;
        auto index = static_cast<std::int32_t>(i + 1);
        sScriptValue* source = index < frame.locals.count() ? &frame.locals[index] : nullptr;
        sScriptValue* target = callerVariableSlot(frame.referenceSlots[i]);
        if (!source || !target)
            raiseRuntimeError(scripterror::invalidFunctionCall);
        sScriptValue::assign(*target, *source);
    }
}

std::int32_t sScriptInterpreter::returnFromFunction()
{
    if (callDepth <= 0 || !currentFrame)
        raiseRuntimeError(scripterror::returnOutsideFunction);
    copyBackArguments();
    sScriptValue* top = stack.last();
    if (!top)
        raiseRuntimeError(scripterror::stackUnderflow);
    // The callee's locals go away with its frame: hand back the value itself,
    // taken out of the frame when it is one of its own cells.
    if (sScriptValue::isLocalRef(*top)) {
        sScriptValue* value = resolveFast(top);
        sScriptArray& locals = currentFrame->locals;
        if (value >= locals.cells() && value < locals.cells() + locals.count()) {
            top->setNull();
            top->swap(*value);
        } else {
            sScriptValue copy(*value);
            *top = std::move(copy);
        }
    }
    return framePop();
}

ereturnvalue sScriptInterpreter::invokeBuiltin(std::int32_t builtinId, std::int32_t returnIndex)
{
    if (builtinId >= -1)
        raiseRuntimeError(scripterror::unknownBuiltin);
    framePush(returnIndex);
    std::int32_t plannedCount = -1;
    argumentPlan(builtinId, *currentFrame, plannedCount);
    // A builtin that only reads its by-value arguments sees the caller's
    // variables themselves, lent for the call, not deep copies of them.
    std::optional<sScriptArgumentLoan> loan;
    if (currentFrame->referenceCount == 0 && coreBuiltinOnlyReads(builtinId))
        loan.emplace(*this);
    bindArguments(plannedCount);
    if (loan)
        loan->bound();
    sScriptValue& result = stack.push();
    sScriptCallFrame& frame = *currentFrame;
    ereturnvalue r = callBuiltin(builtinId, frame.locals, frame.argumentCount, result);
    copyBackArguments();
    loan.reset();
    framePop();
    return r;
}
