#pragma once

#include <array>
#include <cstdint>

class sScriptInterpreter;
class sScriptValue;

// The by-value arguments of a builtin that only reads them, lent to it rather
// than copied: each argument that names a variable has the variable's value
// moved onto the stack in place of the reference, so that binding moves it into
// the builtin's frame, and when the loan ends (the call returned or raised an
// error) every value goes back to its variable. A variable named twice is lent
// once and copied for its other places; a call that names more than kMaxLoans
// variables is given copies by binding as usual.
//
// Made after the builtin's frame is pushed and its modes planned (all by value)
// and before its arguments are bound; ended before the frame is popped. While
// it lasts nothing may grow a variable array (the builtins that only read do
// not), so the lent cells stay where they are.
class sScriptArgumentLoan {
public:
    static constexpr int kMaxLoans = 8;

    explicit sScriptArgumentLoan(sScriptInterpreter& interpreter);
    ~sScriptArgumentLoan();
    sScriptArgumentLoan(const sScriptArgumentLoan&) = delete;
    sScriptArgumentLoan& operator=(const sScriptArgumentLoan&) = delete;

    // The arguments now lie in the frame's locals (binding cannot fail after
    // its count checks: no reference is left among them).
    void bound() noexcept { bound_ = true; }

private:
    struct Loan {
        sScriptValue* variable;
        std::int32_t stackIndex;  // where the value lies until it is bound
        std::int32_t position;    // the argument's number, its local once bound
    };

    void lend();
    void giveBack() noexcept;
    static const Loan* find(const std::array<Loan, kMaxLoans>& loans, int count,
                            const sScriptValue* variable) noexcept;

    sScriptInterpreter& interpreter_;
    std::array<Loan, kMaxLoans> loans_{};
    int count_ = 0;
    bool bound_ = false;
};
