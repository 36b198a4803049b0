#include "script/interpreter.h"

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <limits>

#include "script/bytecode.h"
#include "script/runtime_errors.h"
#include "script/script_program.h"

namespace {

using namespace scriptcode;

constexpr std::int64_t kMaxInstructions = 0x70000000;
// A run to the end looks at its owner's stop request this often.
constexpr std::int64_t kAbortPollInterval = 1024;
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

struct HandlerSlot {
    std::uint8_t kind;
    const void* label;
};

// The handler of every kind; a kind that is not listed is corrupt code.
std::array<const void*, 256> handlerTable(const void* corrupt, std::initializer_list<HandlerSlot> slots)
{
    std::array<const void*, 256> table;
    table.fill(corrupt);
    for (const HandlerSlot& slot : slots)
        table[slot.kind] = slot.label;
    return table;
}

// The top of the stack back into the loop's registers after a helper.
__attribute__((always_inline)) inline void reloadTop(sScriptValueStack& stack, sScriptValue*& sp, sScriptValue*& base,
                                                     sScriptValue*& limit)
{
    sp = stack.top();
    base = stack.base();
    limit = stack.limit();
}

// The int in a variable that starts a fused run: none when the run does not
// fit or the variable is no existing int.
__attribute__((always_inline)) inline sScriptValue* fusedInt(sScriptArray* variables, std::int32_t slot, bool fits)
{
    if (!fits || !variables || slot >= variables->count())
        return nullptr;
    sScriptValue& value = (*variables)[slot];
    return value.isInt() ? &value : nullptr;
}

// A variable's cell as a fused run reads it: none when it does not exist yet
// or holds a reference (the steps resolve those).
__attribute__((always_inline)) inline sScriptValue* fusedCell(sScriptValue* cells, std::int32_t count,
                                                              std::int32_t slot)
{
    if (!cells || slot >= count || cells[slot].type() == TYPE_REFERENCE)
        return nullptr;
    return &cells[slot];
}

}  // namespace

__attribute__((always_inline)) inline void sScriptInterpreter::readFrames(sScriptCallFrame*& running,
                                                                          sScriptValue*& cells,
                                                                          std::int32_t& cellCount,
                                                                          std::size_t& kept) const noexcept
{
    running = currentFrame;
    cells = running ? running->locals.cells() : nullptr;
    cellCount = running ? running->locals.count() : 0;
    kept = std::min(frames.size(), static_cast<std::size_t>(kMaxCallDepth));
}

ereturnvalue sScriptInterpreter::execute(std::int32_t budget)
{
    ereturnvalue result = rvOK;
    bool stop = false;
    if (budget > 0) {
        if (pendingWait > 0) {
            // The value on top is the waiting builtin's result; it becomes the
            // outcome of the wait.
            switch (testWait(pendingWait)) {
            case rvEmpty:
                stop = true;
                result = rvWait;
                break;
            case rvComplete: replaceTopWithInt(-4); break;
            case rvNotFound: replaceTopWithInt(-2); break;
            default: replaceTopWithInt(0); break;
            }
        } else {
            result = sliceHook(stop);
        }
    }
    if (finished || stop)
        return result;
    if (!program)
        throw rvError;
    return executeLoop(budget, result);
}

void sScriptInterpreter::raiseAt(sScriptValue* top, std::string_view message)
{
    stack.setTop(top);
    raiseRuntimeError(message);
}

std::int32_t sScriptInterpreter::resolvedTopInt(sScriptValue* top)
{
    stack.setTop(top);
    return resolveFast(top - 1)->asInt();
}

void sScriptInterpreter::decodeCode(const unsigned char* code, std::int32_t end)
{
    // The running frames' places outlive the old decoding as code positions.
    auto running = std::min(static_cast<std::size_t>(std::max(callDepth, 0)), frames.size());
    for (std::size_t i = 0; i < running; ++i)
        frames[i]->returnIndex = decoded.positionOf(frames[i]->returnIndex);
    decoded.build(code, end);
    for (std::size_t i = 0; i < running; ++i)
        frames[i]->returnIndex = decoded.indexAt(frames[i]->returnIndex);
}

// The loop runs the decoded code: each instruction's handler is a label of
// this function, and each handler ends by jumping straight to the next one's
// (a jump per handler predicts far better than one shared switch). The place,
// the count and the top of the stack live in locals; the top goes back to the
// stack (sync) before anything else may look at it, and is read again after.
// The budget, the stop poll and the instruction limit are looked at only when
// the count reaches checkAt. The small helpers are forced inline so the loop's
// state stays in registers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
ereturnvalue sScriptInterpreter::executeLoop(std::int32_t budget, ereturnvalue result)
{
    static const std::array<const void*, 256> handlers = handlerTable(
        &&corrupt,
        {
            {OP_UNIT_SKIP, &&unitSkip}, {OP_UNIT, &&unit}, {OP_JUMP, &&jump}, {OP_CALL, &&call},
            {OP_CALL_BUILTIN, &&callBuiltin}, {OP_ENTER, &&enter}, {OP_RETURN, &&ret}, {OP_EXIT, &&exit},
            {OP_LINE, &&line}, {OP_JUMP_FALSE, &&jumpFalse}, {OP_JUMP_TRUE, &&jumpTrue}, {OP_POP, &&pop},
            {OP_STORE_LOCAL, &&storeLocal}, {OP_LOAD_LOCAL, &&loadLocal}, {OP_STORE_GLOBAL, &&storeGlobal},
            {OP_LOAD_GLOBAL, &&loadGlobal}, {OP_STORE_LOCAL_ELEMENT, &&storeLocalElement},
            {OP_LOAD_LOCAL_ELEMENT, &&loadLocalElement}, {OP_STORE_GLOBAL_ELEMENT, &&storeGlobalElement},
            {OP_LOAD_GLOBAL_ELEMENT, &&loadGlobalElement}, {OP_PUSH_INT, &&pushInt},
            {OP_PUSH_STRING_ALT, &&pushString}, {OP_PUSH_STRING, &&pushString}, {OP_PUSH_FLOAT, &&pushFloat},
            {OP_AND, &&opAnd}, {OP_OR, &&opOr}, {OP_NOT, &&opNot}, {OP_LT, &&lt}, {OP_GT, &&gt}, {OP_LE, &&le},
            {OP_GE, &&ge}, {OP_NE, &&ne}, {OP_EQ, &&eq}, {OP_ADD, &&add}, {OP_SUB, &&sub}, {OP_MUL, &&mul},
            {OP_DIV, &&div}, {OP_NEG, &&neg}, {OP_MOD, &&mod}, {OP_CONCAT, &&concat},
            {OP_LABEL_NAME, &&labelName}, {kCutOperand, &&cutOperand}, {kLink, &&link}, {kEnd, &&endOfCode},
            {kCallEnter, &&callEnter}, {kLocalReturn, &&localReturn}, {kAddReturn, &&addReturn},
            {kLocalArgumentCall + 0, &&localAddCall}, {kLocalArgumentCall + 1, &&localSubCall},
            {kLocalCompareReturn + 0, &&localLtReturn}, {kLocalCompareReturn + 1, &&localGtReturn},
            {kLocalCompareReturn + 2, &&localLeReturn}, {kLocalCompareReturn + 3, &&localGeReturn},
            {kLocalCompareReturn + 4, &&localNeReturn}, {kLocalCompareReturn + 5, &&localEqReturn},
            // In the order of kFusedOperators.
            {kLocalOperator + 0, &&localLt}, {kLocalOperator + 1, &&localGt}, {kLocalOperator + 2, &&localLe},
            {kLocalOperator + 3, &&localGe}, {kLocalOperator + 4, &&localNe}, {kLocalOperator + 5, &&localEq},
            {kLocalOperator + 6, &&localAdd}, {kLocalOperator + 7, &&localSub},
            {kGlobalOperator + 0, &&globalLt}, {kGlobalOperator + 1, &&globalGt}, {kGlobalOperator + 2, &&globalLe},
            {kGlobalOperator + 3, &&globalGe}, {kGlobalOperator + 4, &&globalNe}, {kGlobalOperator + 5, &&globalEq},
            {kGlobalOperator + 6, &&globalAdd}, {kGlobalOperator + 7, &&globalSub},
            {kLocalCompareJump + 0, &&localLtJump}, {kLocalCompareJump + 1, &&localGtJump},
            {kLocalCompareJump + 2, &&localLeJump}, {kLocalCompareJump + 3, &&localGeJump},
            {kLocalCompareJump + 4, &&localNeJump}, {kLocalCompareJump + 5, &&localEqJump},
            {kGlobalCompareJump + 0, &&globalLtJump}, {kGlobalCompareJump + 1, &&globalGtJump},
            {kGlobalCompareJump + 2, &&globalLeJump}, {kGlobalCompareJump + 3, &&globalGeJump},
            {kGlobalCompareJump + 4, &&globalNeJump}, {kGlobalCompareJump + 5, &&globalEqJump},
            {kConcatOperands, &&concatOperands}, {kIndexedStore + 0, &&indexedStoreLocal},
            {kIndexedStore + 1, &&indexedStoreGlobal}, {kVariableStep + 0, &&localAddStep},
            {kVariableStep + 1, &&localSubStep}, {kVariableStep + 2, &&globalAddStep},
            {kVariableStep + 3, &&globalSubStep},
        });

    sScriptCodeCursor& cursor = program->cursor();
    const unsigned char* code = cursor.code();
    const std::int32_t end = cursor.end();
    // A program loaded again since the run rewound it has none of that code
    // left: a run that goes on without starting again finds its end.
    if (end > 0 && (code != reinterpret_cast<const unsigned char*>(program->code().data()) ||
                    end > program->code().size()))
        return result;
    if (decodePending || !decoded.builtFor(code, end)) {
        decodeCode(code, end);
        decodePending = false;
    }
    const std::int32_t start = decoded.indexAt(cursor.position());
    decoded.thread(handlers.data());
    sScriptCodeOp* const base = decoded.ops();
    const sScriptValue* const texts = decoded.texts();
    const double* const numbers = decoded.numbers();
    sScriptCodeOp* ip = base + start;

    std::int64_t count = instructionCount;
    const std::int64_t budgetEnd = budget > 0 ? count + budget : kNever;
    std::int64_t nextPoll = budget > 0 ? kNever : count + kAbortPollInterval;
    std::int64_t checkAt = std::min({budgetEnd, nextPoll, kMaxInstructions});
    sScriptValue* sp = stack.top();
    sScriptValue* stackBase = stack.base();
    sScriptValue* stackLimit = stack.limit();
    // The running frame and its locals, read again (readFrames) after anything
    // that may push, pop or grow them: every helper that reload follows.
    sScriptCallFrame* running;
    sScriptValue* localCells;
    std::int32_t localCount;
    std::size_t framesKept;
    readFrames(running, localCells, localCount, framesKept);

    // Read from a table that is not const: clang 14 loses labels (an undefined
    // temporary symbol) when their addresses are constants here.
    static const void* places[6] = {&&checks, &&link, &&endOfCode, &&cutOperand, &&loadLocal, &&leaveCall};
    const void* const checksLabel = places[0];
    const void* const linkLabel = places[1];
    const void* const endLabel = places[2];
    const void* const cutLabel = places[3];
    const void* const loadLocalLabel = places[4];
    const void* const leaveCallLabel = places[5];

    // The helpers never use one another: a helper that held another would keep
    // the loop's state in memory instead of registers.
    auto sync = [&]() __attribute__((always_inline)) { stack.setTop(sp); };
    auto reload = [&]() __attribute__((always_inline)) {
        reloadTop(stack, sp, stackBase, stackLimit);
        readFrames(running, localCells, localCount, framesKept);
    };
    auto raise = [&](std::string_view message) __attribute__((always_inline)) { raiseAt(sp, message); };
    auto leave = [&](ereturnvalue r) __attribute__((always_inline)) {
        stack.setTop(sp);
        cursor.seek(decoded.positionOf(static_cast<std::int32_t>(ip - base)));
        instructionCount = static_cast<std::int32_t>(count);
        return r;
    };
    // The next instruction's handler, counted; the checks when they fall due.
    auto next = [&]() __attribute__((always_inline)) -> const void* {
        if (++count > checkAt)
            return checksLabel;
        return ip->handler;
    };
    auto push = [&]() __attribute__((always_inline)) -> sScriptValue& {
        if (sp == stackLimit) {
            stack.setTop(sp);
            stack.grow();
            reloadTop(stack, sp, stackBase, stackLimit);
        }
        return *sp++;
    };
    auto jumpTo = [&](std::int32_t target) __attribute__((always_inline)) {
        if (target == sScriptInterpreterCode::kBeforeStart)
            raiseAt(sp, scripterror::jumpBeforeCode);
        ip = base + target;
    };
    // The integer form of the top, resolved (which may make the variable).
    auto topInt = [&]() __attribute__((always_inline)) {
        if (sp == stackBase)
            raiseAt(sp, scripterror::stackUnderflow);
        if (sp[-1].isInt())
            return sp[-1].number();
        const std::int32_t value = resolvedTopInt(sp);
        readFrames(running, localCells, localCount, framesKept);
        return value;
    };
    // An operator of two operands; two ints on the stack take the short way.
    auto binary = [&](std::uint8_t op, auto intOperation) __attribute__((always_inline)) {
        if (sp - stackBase < 2)
            raiseAt(sp, scripterror::stackUnderflow);
        sScriptValue* a = sp - 2;
        if (a[0].isInt() && a[1].isInt()) {
            a->setInt(intOperation(a[0].number(), a[1].number()));
            (--sp)->setNull();
        } else {
            stack.setTop(sp);
            operateOnTop(op);
            reloadTop(stack, sp, stackBase, stackLimit);
            readFrames(running, localCells, localCount, framesKept);
        }
        ++ip;
    };
    auto storeTo = [&](sScriptArray* variables, sScriptArray* given) __attribute__((always_inline)) {
        // A value (no reference) into a cell that exists: moved, as the long way does.
        if (variables && sp != stackBase && sp[-1].type() != TYPE_REFERENCE && ip->operand < variables->count()) {
            (*variables)[ip->operand] = std::move(sp[-1]);
            --sp;
        } else {
            stack.setTop(sp);
            storeVariable(given, ip->operand);
            reloadTop(stack, sp, stackBase, stackLimit);
            readFrames(running, localCells, localCount, framesKept);
        }
        ++ip;
    };
    auto localVariables = [&]() __attribute__((always_inline)) -> sScriptArray* {
        return running ? &running->locals : nullptr;
    };
    // The local that starts a fused run when the run fits and it holds an int.
    auto localInt = [&](bool fit) __attribute__((always_inline)) -> sScriptValue* {
        return fit && ip->operand < localCount && localCells[ip->operand].isInt() ? &localCells[ip->operand] : nullptr;
    };
    // A run of instructions taken at once that starts with a variable holding
    // an int, or none (then the steps run one by one): when a check falls due
    // inside the run, when the stack could not take the two cells the steps
    // push without growing, or when the variable is no existing int.
    auto fits = [&](int instructions) __attribute__((always_inline)) {
        return count + instructions - 1 <= checkAt && stackLimit - sp >= 2;
    };
    // The variable, the constant (aux) and the operator.
    auto fusedOperator = [&](const sScriptValue* value, auto operation) __attribute__((always_inline)) {
        if (!value)
            return false;
        sp->setInt(operation(value->number(), ip->aux));
        ++sp;
        count += 2;
        ip += 3;
        return true;
    };
    // The same with a comparison and the jump if false after it.
    auto fusedCompareJump = [&](const sScriptValue* value, auto compare) __attribute__((always_inline)) {
        if (!value)
            return false;
        count += 3;
        std::int32_t target = ip[3].aux;
        if (compare(value->number(), ip->aux))
            ip += 4;
        else if (target == sScriptInterpreterCode::kBeforeStart)
            raiseAt(sp, scripterror::jumpBeforeCode);
        else
            ip = base + target;
        return true;
    };
    // The frame of a call at the next depth, one that is kept (framesKept says
    // there is one): pushed and made the running one, its locals not read yet.
    auto enterFrame = [&](std::int32_t returnIndex) __attribute__((always_inline)) {
        sScriptCallFrame* frame = frames[static_cast<std::size_t>(callDepth)].get();
        ++callDepth;
        currentFrame = running = frame;
        frame->returnIndex = returnIndex;
        return frame;
    };
    // The running frame popped; where its caller goes on.
    auto leaveFrame = [&]() __attribute__((always_inline)) {
        std::int32_t place = running->returnIndex;
        running->reset(localCells, localCount);
        --callDepth;
        running = currentFrame = running->caller;
        localCells = running ? running->locals.cells() : nullptr;
        localCount = running ? running->locals.count() : 0;
        return place;
    };
    // The same with the local returned when the comparison holds (kinds from
    // kLocalCompareReturn on): where to go on. When the return cannot be taken
    // as localReturn takes it, the load is the next step.
    auto compareReturn = [&](const sScriptValue* value, auto compare) __attribute__((always_inline)) -> const void* {
        if (!value)
            return loadLocalLabel;
        if (!compare(value->number(), ip->aux)) {
            count += 3;
            const std::int32_t target = ip[3].aux;
            if (target == sScriptInterpreterCode::kBeforeStart)
                raiseAt(sp, scripterror::jumpBeforeCode);
            ip = base + target;
        } else {
            const std::int32_t slot = ip[4].operand;
            if (count + 5 > checkAt || running->referenceCount != 0 || slot >= localCount ||
                localCells[slot].type() == TYPE_REFERENCE) {
                count += 3;
                ip += 4;
            } else {
                count += 5;
                sp->swap(localCells[slot]);
                ++sp;
                return leaveCallLabel;
            }
        }
        return ++count > checkAt ? checksLabel : ip->handler;
    };
    // A local, a constant and the operation as the one argument of a call that
    // enters at once: the value goes straight into the callee's first local, as
    // the steps would bind it. None when the steps could do anything else.
    auto argumentCall = [&](auto operation) __attribute__((always_inline)) {
        const std::int32_t slot = ip->operand;
        if (count + kArgumentCallLength + 1 > checkAt || slot >= localCount || !localCells[slot].isInt() ||
            static_cast<std::size_t>(callDepth) >= framesKept || stackLimit - sp < 3)
            return false;
        sScriptCallFrame* callee = frames[static_cast<std::size_t>(callDepth)].get();
        if (callee->locals.count() < 2)
            return false;
        count += kArgumentCallLength + 1;
        const std::int32_t value = operation(localCells[slot].number(), ip->aux);
        ++callDepth;
        currentFrame = running = callee;
        callee->returnIndex = ip[1].aux;
        callee->argumentCount = 1;
        localCells = callee->locals.cells();
        localCount = callee->locals.count();
        localCells[1].setInt(value);
        ip = base + ip[3].aux;
        return true;
    };
    // The value on top stored as an element of a variable (cells, count) at the
    // index a variable holds, as the steps store it.
    auto indexedStore = [&](sScriptValue* cells, std::int32_t cellCount) __attribute__((always_inline)) {
        const std::int32_t source = ip[1].aux;
        const sScriptValue* index = source == kFromLocal ? fusedCell(localCells, localCount, ip->operand)
                                                         : fusedCell(globals.cells(), globals.count(), ip->operand);
        sScriptValue* target = fusedCell(cells, cellCount, ip[1].operand);
        if (count + 1 > checkAt || !index || !target || sp == stackBase || sp[-1].type() == TYPE_REFERENCE)
            return false;
        sScriptValue position;
        position.setInt(index->asInt());
        // A failure reads as the store's own.
        count += 1;
        ++ip;
        sync();
        sScriptValue::arraySetTaken(*target, position, sp[-1]);
        (--sp)->setNull();
        ++ip;
        return true;
    };
    // A variable counted by a constant and stored back, and the jump after it
    // when there is one and it fits.
    auto variableStep = [&](sScriptValue* value, auto operation) __attribute__((always_inline)) {
        if (!value)
            return false;
        value->setInt(operation(value->number(), ip->aux));
        const std::int32_t target = ip[3].aux;
        if (target != kNoJump && count + 4 <= checkAt) {
            count += 4;
            ip = base + target;
        } else {
            count += 3;
            ip += 4;
        }
        return true;
    };
    auto afterExit = [&]() __attribute__((always_inline)) { return count >= budgetEnd ? rvIncomplete : result; };

    try {
        goto *next();

    checks:
        --count;
        if (count >= budgetEnd)
            return leave(rvIncomplete);
        if (count >= nextPoll) {
            if (abortRequested())
                raise(scripterror::scriptStopped);
            nextPoll = count + kAbortPollInterval;
        }
        if (count >= kMaxInstructions) {
            while (ip->handler == linkLabel)
                ip = base + ip->aux;
            if (ip->handler == endLabel)
                return leave(result);
            ++count;
            raise(scripterror::maxInstructions);
        }
        checkAt = std::min({budgetEnd, nextPoll, kMaxInstructions});
        ++count;
        goto *ip->handler;
    link:
        ip = base + ip->aux;
        goto *ip->handler;
    endOfCode:
        --count;
        return leave(result);

    unitSkip:
        ++ip;
        goto *next();
    unit:
        sync();
        selectOutputBuffer(ip->operand);
        ++ip;
        if (runUnits) {
            // The guard jump that follows is stepped over whole, not run.
            while (ip->handler == linkLabel)
                ip = base + ip->aux;
            if (ip->handler == cutLabel)
                raise(scripterror::corruptScript);
            if (ip->handler != endLabel)
                ++ip;
        }
        goto *next();
    jump:
        jumpTo(ip->aux);
        goto *next();
    call:
        sync();
        ip = base + callScriptFunction(static_cast<std::int32_t>(ip - base) + 1, ip->aux);
        readFrames(running, localCells, localCount, framesKept);
        goto *next();
    callBuiltin: {
        sync();
        ereturnvalue r = invokeBuiltin(ip->operand, static_cast<std::int32_t>(ip - base) + 1);
        reload();
        ++ip;
        if (r == rvIncomplete || r == rvWait)
            return leave(r);
        if (finished)
            return leave(afterExit());
        goto *next();
    }
    enter:
        sync();
        enterFunction(ip->operand);
        reload();
        ++ip;
        goto *next();
    ret: {
        // A value (or a global's reference) returned by a call with nothing to
        // copy back only drops the frame.
        if (running && running->referenceCount == 0 && sp != stackBase && !sScriptValue::isLocalRef(sp[-1])) {
            ip = base + leaveFrame();
            goto *next();
        }
        sync();
        ip = base + returnFromFunction();
        reload();
        goto *next();
    }
    exit:
        finished = true;
        ++ip;
        return leave(afterExit());
    line:
        currentFile = ip->operand >> 24;
        currentLine = ip->operand & 0xFFFFFF;
        ++ip;
        goto *next();
    jumpFalse:
        if (topInt() == 0) {
            (--sp)->setNull();
            jumpTo(ip->aux);
        } else {
            (--sp)->setNull();
            ++ip;
        }
        goto *next();
    jumpTrue:
        if (topInt() != 0) {
            (--sp)->setNull();
            jumpTo(ip->aux);
        } else {
            (--sp)->setNull();
            ++ip;
        }
        goto *next();
    pop:
        if (sp != stackBase)
            (--sp)->setNull();
        ++ip;
        goto *next();
    storeLocal:
        storeTo(localVariables(), nullptr);
        goto *next();
    loadLocal:
        push().setRef(-ip->operand);
        ++ip;
        goto *next();
    storeGlobal:
        storeTo(&globals, &globals);
        goto *next();
    loadGlobal:
        push().setRef(ip->operand);
        ++ip;
        goto *next();
    storeLocalElement:
        sync();
        storeElement(nullptr, ip->operand);
        reload();
        ++ip;
        goto *next();
    loadLocalElement:
        sync();
        loadElement(nullptr, ip->operand);
        reload();
        ++ip;
        goto *next();
    storeGlobalElement:
        sync();
        storeElement(&globals, ip->operand);
        reload();
        ++ip;
        goto *next();
    loadGlobalElement:
        sync();
        loadElement(&globals, ip->operand);
        reload();
        ++ip;
        goto *next();
    pushInt:
        push().setInt(ip->operand);
        ++ip;
        goto *next();
    pushString:
        sScriptValue::assign(push(), texts[ip->aux]);
        ++ip;
        goto *next();
    pushFloat:
        push().setFloat(numbers[ip->aux]);
        ++ip;
        goto *next();
    opAnd:
        binary(OP_AND, [](std::int32_t a, std::int32_t b) { return a != 0 && b != 0; });
        goto *next();
    opOr:
        binary(OP_OR, [](std::int32_t a, std::int32_t b) { return a != 0 || b != 0; });
        goto *next();
    opNot: {
        std::int32_t value = topInt();
        sp[-1].setInt(value == 0);
        ++ip;
        goto *next();
    }
    lt:
        binary(OP_LT, std::less<>());
        goto *next();
    gt:
        binary(OP_GT, std::greater<>());
        goto *next();
    le:
        binary(OP_LE, std::less_equal<>());
        goto *next();
    ge:
        binary(OP_GE, std::greater_equal<>());
        goto *next();
    ne:
        binary(OP_NE, std::not_equal_to<>());
        goto *next();
    eq:
        binary(OP_EQ, std::equal_to<>());
        goto *next();
    add:
        binary(OP_ADD, scriptAdd);
        goto *next();
    sub:
        binary(OP_SUB, scriptSub);
        goto *next();
    mul:
        binary(OP_MUL, scriptMul);
        goto *next();
    div:
        binary(OP_DIV, scriptDiv);
        goto *next();
    neg: {
        std::int32_t value = topInt();
        sp[-1].setInt(scriptSub(0, value));
        ++ip;
        goto *next();
    }
    mod:
        binary(OP_MOD, scriptMod);
        goto *next();
    concat:
        sync();
        operateOnTop(OP_CONCAT);
        reload();
        ++ip;
        goto *next();
    labelName:
        ++ip;
        goto *next();
    corrupt:
    cutOperand:
        raise(scripterror::corruptScript);

    callEnter: {
        // The count, the call, the callee's by-value modes and its entry: the
        // frame is pushed and the arguments bound as those steps do.
        const std::int32_t n = ip->operand;
        if (count + n + 2 > checkAt || static_cast<std::size_t>(callDepth) >= framesKept || sp - stackBase < n ||
            stackLimit - sp <= n)
            goto pushInt;
        count += n + 2;
        sScriptCallFrame* caller = running;
        sScriptCallFrame* frame = enterFrame(static_cast<std::int32_t>(ip - base) + 2);
        if (frame->locals.count() <= n) {
            sync();
            variableCell(frame->locals, n);
        }
        sScriptValue* locals = frame->locals.cells();
        for (std::int32_t i = n; i >= 1; --i) {
            sScriptValue* argument = sp - 1;
            if (argument->type() != TYPE_REFERENCE) {
                locals[i].swap(*argument);
            } else {
                sync();
                bindReference(locals[i], argument, caller);
            }
            (--sp)->setNull();
        }
        frame->argumentCount = n;
        localCells = locals;
        localCount = frame->locals.count();
        ip = base + ip->aux;
        goto *next();
    }
    leaveCall:
        // A fused return whose value is on top: the frame goes.
        ip = base + leaveFrame();
        goto *next();
    localReturn: {
        // A local's value handed back: taken out of the frame that goes away.
        const std::int32_t slot = ip->operand;
        if (count + 1 > checkAt || !running || running->referenceCount != 0 || slot >= localCount ||
            sp == stackLimit || localCells[slot].type() == TYPE_REFERENCE)
            goto loadLocal;
        count += 1;
        sp->swap(localCells[slot]);
        ++sp;
        ip = base + leaveFrame();
        goto *next();
    }
    addReturn: {
        // Two ints added and the sum handed back by a call with nothing to copy back.
        if (count + 1 > checkAt || sp - stackBase < 2 || !sp[-2].isInt() || !sp[-1].isInt() || !running ||
            running->referenceCount != 0)
            goto add;
        count += 1;
        sp[-2].setInt(scriptAdd(sp[-2].number(), sp[-1].number()));
        (--sp)->setNull();
        ip = base + leaveFrame();
        goto *next();
    }
    localLtReturn:
        goto *compareReturn(localInt(fits(4)), std::less<>());
    localGtReturn:
        goto *compareReturn(localInt(fits(4)), std::greater<>());
    localLeReturn:
        goto *compareReturn(localInt(fits(4)), std::less_equal<>());
    localGeReturn:
        goto *compareReturn(localInt(fits(4)), std::greater_equal<>());
    localNeReturn:
        goto *compareReturn(localInt(fits(4)), std::not_equal_to<>());
    localEqReturn:
        goto *compareReturn(localInt(fits(4)), std::equal_to<>());
    localAddCall:
        if (argumentCall(scriptAdd))
            goto *next();
        goto localAdd;
    localSubCall:
        if (argumentCall(scriptSub))
            goto *next();
        goto localSub;
    localLt:
        if (fusedOperator(localInt(fits(3)), std::less<>()))
            goto *next();
        goto loadLocal;
    localGt:
        if (fusedOperator(localInt(fits(3)), std::greater<>()))
            goto *next();
        goto loadLocal;
    localLe:
        if (fusedOperator(localInt(fits(3)), std::less_equal<>()))
            goto *next();
        goto loadLocal;
    localGe:
        if (fusedOperator(localInt(fits(3)), std::greater_equal<>()))
            goto *next();
        goto loadLocal;
    localNe:
        if (fusedOperator(localInt(fits(3)), std::not_equal_to<>()))
            goto *next();
        goto loadLocal;
    localEq:
        if (fusedOperator(localInt(fits(3)), std::equal_to<>()))
            goto *next();
        goto loadLocal;
    localAdd:
        if (fusedOperator(localInt(fits(3)), scriptAdd))
            goto *next();
        goto loadLocal;
    localSub:
        if (fusedOperator(localInt(fits(3)), scriptSub))
            goto *next();
        goto loadLocal;
    globalLt:
        if (fusedOperator(fusedInt(&globals, ip->operand, fits(3)), std::less<>()))
            goto *next();
        goto loadGlobal;
    globalGt:
        if (fusedOperator(fusedInt(&globals, ip->operand, fits(3)), std::greater<>()))
            goto *next();
        goto loadGlobal;
    globalLe:
        if (fusedOperator(fusedInt(&globals, ip->operand, fits(3)), std::less_equal<>()))
            goto *next();
        goto loadGlobal;
    globalGe:
        if (fusedOperator(fusedInt(&globals, ip->operand, fits(3)), std::greater_equal<>()))
            goto *next();
        goto loadGlobal;
    globalNe:
        if (fusedOperator(fusedInt(&globals, ip->operand, fits(3)), std::not_equal_to<>()))
            goto *next();
        goto loadGlobal;
    globalEq:
        if (fusedOperator(fusedInt(&globals, ip->operand, fits(3)), std::equal_to<>()))
            goto *next();
        goto loadGlobal;
    globalAdd:
        if (fusedOperator(fusedInt(&globals, ip->operand, fits(3)), scriptAdd))
            goto *next();
        goto loadGlobal;
    globalSub:
        if (fusedOperator(fusedInt(&globals, ip->operand, fits(3)), scriptSub))
            goto *next();
        goto loadGlobal;
    localLtJump:
        if (fusedCompareJump(localInt(fits(4)), std::less<>()))
            goto *next();
        goto loadLocal;
    localGtJump:
        if (fusedCompareJump(localInt(fits(4)), std::greater<>()))
            goto *next();
        goto loadLocal;
    localLeJump:
        if (fusedCompareJump(localInt(fits(4)), std::less_equal<>()))
            goto *next();
        goto loadLocal;
    localGeJump:
        if (fusedCompareJump(localInt(fits(4)), std::greater_equal<>()))
            goto *next();
        goto loadLocal;
    localNeJump:
        if (fusedCompareJump(localInt(fits(4)), std::not_equal_to<>()))
            goto *next();
        goto loadLocal;
    localEqJump:
        if (fusedCompareJump(localInt(fits(4)), std::equal_to<>()))
            goto *next();
        goto loadLocal;
    globalLtJump:
        if (fusedCompareJump(fusedInt(&globals, ip->operand, fits(4)), std::less<>()))
            goto *next();
        goto loadGlobal;
    globalGtJump:
        if (fusedCompareJump(fusedInt(&globals, ip->operand, fits(4)), std::greater<>()))
            goto *next();
        goto loadGlobal;
    globalLeJump:
        if (fusedCompareJump(fusedInt(&globals, ip->operand, fits(4)), std::less_equal<>()))
            goto *next();
        goto loadGlobal;
    globalGeJump:
        if (fusedCompareJump(fusedInt(&globals, ip->operand, fits(4)), std::greater_equal<>()))
            goto *next();
        goto loadGlobal;
    globalNeJump:
        if (fusedCompareJump(fusedInt(&globals, ip->operand, fits(4)), std::not_equal_to<>()))
            goto *next();
        goto loadGlobal;
    globalEqJump:
        if (fusedCompareJump(fusedInt(&globals, ip->operand, fits(4)), std::equal_to<>()))
            goto *next();
        goto loadGlobal;
    concatOperands:
        // The result is made straight from where the operands lie; a failure
        // reads as the concatenation's own.
        if (fits(3)) {
            count += 2;
            ip += 2;
            sync();
            const bool done = concatenateInPlace(ip - 2, localCells, localCount);
            reloadTop(stack, sp, stackBase, stackLimit);
            if (done) {
                ++ip;
                goto *next();
            }
            count -= 2;
            ip -= 2;
        }
        if (ip[2].operand == kFromText)
            goto pushString;
        if (ip[2].operand == kFromLocal)
            goto loadLocal;
        goto loadGlobal;
    indexedStoreLocal:
        if (running && indexedStore(localCells, localCount))
            goto *next();
        goto indexedStoreFallback;
    indexedStoreGlobal:
        if (indexedStore(globals.cells(), globals.count()))
            goto *next();
    indexedStoreFallback:
        if (ip[1].aux == kFromLocal)
            goto loadLocal;
        goto loadGlobal;
    localAddStep:
        if (variableStep(localInt(fits(4)), scriptAdd))
            goto *next();
        goto loadLocal;
    localSubStep:
        if (variableStep(localInt(fits(4)), scriptSub))
            goto *next();
        goto loadLocal;
    globalAddStep:
        if (variableStep(fusedInt(&globals, ip->operand, fits(4)), scriptAdd))
            goto *next();
        goto loadGlobal;
    globalSubStep:
        if (variableStep(fusedInt(&globals, ip->operand, fits(4)), scriptSub))
            goto *next();
        goto loadGlobal;
    } catch (...) {
        // A failed run keeps its count; its top went back before the throw.
        cursor.seek(decoded.positionOf(static_cast<std::int32_t>(ip - base)));
        instructionCount = static_cast<std::int32_t>(count);
        throw;
    }
}
#pragma GCC diagnostic pop
