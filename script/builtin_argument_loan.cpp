#include "script/builtin_argument_loan.h"

#include "script/interpreter.h"

sScriptArgumentLoan::sScriptArgumentLoan(sScriptInterpreter& interpreter) : interpreter_(interpreter)
{
    // A destructor does not run for a constructor that throws.
    try {
        lend();
    } catch (...) {
        giveBack();
        throw;
    }
}

sScriptArgumentLoan::~sScriptArgumentLoan()
{
    giveBack();
}

void sScriptArgumentLoan::lend()
{
    sScriptValueStack& stack = interpreter_.stack;
    const sScriptValue* top = stack.last();
    // A broken count is left for binding to report.
    if (!top || !top->isInt() || top->number() < 0 || top->number() >= stack.count())
        return;
    const std::int32_t first = stack.count() - 1 - top->number();
    const std::int32_t end = stack.count() - 1;
    // Resolving may create a variable and so move the cells of the others:
    // every variable is made to exist first. Then the loans are chosen; with
    // more variables than loans there is none, so binding copies nothing and
    // cannot fail once past its count checks.
    for (std::int32_t i = first; i < end; ++i)
        if (stack[i].type() == TYPE_REFERENCE)
            interpreter_.resolveCallerReference(&stack[i]);
    std::array<Loan, kMaxLoans> chosen{};
    int n = 0;
    for (std::int32_t i = first; i < end; ++i) {
        if (stack[i].type() != TYPE_REFERENCE)
            continue;
        sScriptValue* variable = interpreter_.resolveCallerReference(&stack[i]);
        if (find(chosen, n, variable))
            continue;
        if (n == kMaxLoans)
            return;
        chosen[static_cast<std::size_t>(n++)] = {variable, i, i - first + 1};
    }
    // The first place of a variable takes its value; a later one copies it.
    for (std::int32_t i = first; i < end; ++i) {
        sScriptValue& argument = stack[i];
        if (argument.type() != TYPE_REFERENCE)
            continue;
        const Loan* loan = find(chosen, n, interpreter_.resolveCallerReference(&argument));
        if (loan->stackIndex != i) {
            sScriptValue::assign(argument, stack[loan->stackIndex]);
            continue;
        }
        argument.setNull();
        argument.swap(*loan->variable);
        loans_[static_cast<std::size_t>(count_++)] = *loan;
    }
}

void sScriptArgumentLoan::giveBack() noexcept
{
    for (int k = 0; k < count_; ++k) {
        const Loan& loan = loans_[static_cast<std::size_t>(k)];
        sScriptValue& holder =
            bound_ ? interpreter_.currentFrame->locals[loan.position] : interpreter_.stack[loan.stackIndex];
        *loan.variable = std::move(holder);
    }
    count_ = 0;
}

const sScriptArgumentLoan::Loan* sScriptArgumentLoan::find(const std::array<Loan, kMaxLoans>& loans, int count,
                                                           const sScriptValue* variable) noexcept
{
    for (int k = 0; k < count; ++k)
        if (loans[static_cast<std::size_t>(k)].variable == variable)
            return &loans[static_cast<std::size_t>(k)];
    return nullptr;
}
