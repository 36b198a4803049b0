/*
 * Prepares and starts script runs and turns their failures into codes and messages. A program must
 * be attached first; both ways of running then pass through guardedRun, which installs the memory
 * budget, and startRun, which resets the state for a fresh start before execute takes over. Errors
 * raised during a run leave their text in errorText and travel as exceptions up to guardedRun,
 * which converts them.
 */
#include "script/interpreter.h"

#include <new>

#include "foundation/date_time.h"
#include "foundation/environment.h"
#include "foundation/thread.h"
#include "script/runtime_errors.h"
#include "script/script_program.h"

sScriptInterpreter::sScriptInterpreter() = default;

sScriptInterpreter::~sScriptInterpreter()
{
    // Freed under the run's budget, which paid for them.
    sScriptBudgetScope scope(&memory);
    resetRunState();
    // resetRunState leaves scratch alone, and the member's own destructor would run only after the
    // budget scope has ended, so its value is dropped here.
    scratch.setNull();
}

ereturnvalue sScriptInterpreter::sliceHook(bool& stop)
{
    stop = false;
    return rvOK;
}

ereturnvalue sScriptInterpreter::testWait(std::int32_t)
{
    return rvNotFound;
}

void sScriptInterpreter::resetRunState() noexcept
{
    globals.clear();
    stack.clear();
    releaseVariableMap(environment);
    frames.clear();
    // Pointed into the frames just freed, so it must not outlive them.
    currentFrame = nullptr;
    callDepth = 0;
    decoded.clear();
}

void sScriptInterpreter::attachProgram(sScriptProgram* newProgram)
{
    {
        sScriptBudgetScope scope(&memory);
        resetRunState();
    }
    // Reset only after the old run's values are freed, since those releases are booked to this
    // same budget.
    memory.reset();
    outputUnit = currentFile = currentLine = -1;
    program = nullptr;
    instructionCount = 0;
    output = nullptr;
    program = newProgram;
    // Thrown last, so even a failed attach leaves the old run's state cleared and no program
    // bound.
    if (!newProgram)
        throw rvError;
}

ereturnvalue sScriptInterpreter::run(std::string& message, std::int32_t budget, bool fromStart)
{
    return guardedRun(message, budget, fromStart, false);
}

ereturnvalue sScriptInterpreter::runToEnd(std::string& message)
{
    runUnits = true;
    standAlone = true;
    finished = false;
    pendingWait = 0;
    return guardedRun(message, 0, true, true);
}

// Both entry points: every failure of the run becomes its code and a message.
ereturnvalue sScriptInterpreter::guardedRun(std::string& message, std::int32_t budget, bool fromStart, bool toEnd)
{
    sScriptBudgetScope scope(&memory);
    try {
        ereturnvalue r = startRun(budget, fromStart, toEnd);
        // A run to the end reports rvOK for whatever code execute returns, so its failures show
        // only as exceptions; a sliced run passes the code on.
        return toEnd ? rvOK : r;
    } catch (ereturnvalue code) {
        message = errorText;
        return code;
    } catch (int code) {
        // A handler for ereturnvalue does not catch a plain int, so codes thrown as int need this
        // one, which takes the message from the code's name.
        resultName(message, code);
        return static_cast<ereturnvalue>(code);
    } catch (const std::bad_alloc&) {
        message = errorText;
        return rvMemAlloc;
    } catch (...) {
        message = scripterror::unknownRuntimeError;
        return rvRuntimeError;
    }
}

ereturnvalue sScriptInterpreter::startRun(std::int32_t budget, bool fromStart, bool toEnd)
{
    // The engine always attaches a program first; a run without one is a fault.
    if (!program)
        throw rvError;
    if (program->unitCount() == 0)
        throw rvEmpty;
    if (fromStart) {
        selectOutputBuffer(-1);
        runUnits = true;
        // runToEnd has already set these three fields, with standAlone true, so they are left as
        // they are for it.
        if (!toEnd) {
            finished = false;
            standAlone = false;
            pendingWait = 0;
        }
        // When rewind returns false the run ends with rvOK and no instruction is carried out.
        if (!program->rewind())
            return rvOK;
        decodePending = true;
    }
    return execute(budget);
}

void sScriptInterpreter::selectOutputBuffer(std::int32_t unitId)
{
    if (!program) {
        output = nullptr;
        outputUnit = -1;
    } else {
        // A negative id selects the first unit's output, yet outputUnit keeps the negative id
        // itself.
        outputUnit = unitId;
        output = unitId >= 0 ? program->unitOutput(unitId) : program->firstUnitOutput();
    }
    if (!output)
        raiseRuntimeError(scripterror::outputNotFound);
}

void sScriptInterpreter::raiseRuntimeError(std::string_view message)
{
    errorText = "Runtime Error: ";
    errorText += message;
    // The position is added only when both parts are known; attachProgram sets them to -1, so an
    // error before the first line record carries the bare message.
    if (currentFile > -1 && currentLine > -1) {
        std::string unit;
        if (program)
            program->unitName(currentFile, unit);
        errorText += ", on line " + std::to_string(currentLine) + " of " + unit;
    }
    throw rvRuntimeError;
}

void sScriptInterpreter::raiseBuiltinError(std::string_view label, std::string_view message)
{
    std::string text = "Invalid call to ";
    text += label;
    text += ". ";
    text += message;
    raiseRuntimeError(text);
}

void sScriptInterpreter::raiseArgCountError(std::string_view label, std::int32_t expected, std::int32_t provided,
                                            bool minimum)
{
    std::string text = "Invalid call to ";
    text += label;
    text += minimum ? ". Expecting a minimum of " : ". Expecting ";
    text += std::to_string(expected) + " arguments, " + std::to_string(provided) + " were provided";
    raiseRuntimeError(text);
}

void sScriptInterpreter::replaceTopWithInt(std::int32_t n)
{
    pendingWait = 0;
    stack.pop();
    stack.push().setInt(n);
}

void sScriptInterpreter::setLineRecord(std::int32_t record)
{
    currentFile = record >> 24;
    currentLine = record & 0xFFFFFF;
}

void sScriptInterpreter::valueToString(sScriptValue& result, const sScriptValue& value)
{
    if (value.type() == TYPE_DATE) {
        std::string text;
        // Stands in for a date value that holds no date object, so a null pointer is not followed.
        const sXPDateTime blank;
        const sXPDateTime* date = value.date();
        (date ? *date : blank).toLocaleText(text, dateFormat, localTime);
        result.setStringRef(text);
    } else {
        sScriptValue::toString(result, value);
    }
}

bool sScriptInterpreter::abortRequested() const
{
    if (abortFlag)
        return abortFlag->load(std::memory_order_relaxed);
    const sXPThread* thread = sXPThread::current();
    // On a thread that is not an sXPThread, current() can be null; with no flag either, the run is
    // not asked to stop.
    return thread && thread->isStopRequested();
}
