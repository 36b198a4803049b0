/*
 * Keeps the symbol tables and label positions of one compile. begin empties them, binds the
 * program and lets the builtins register; from then on a name gets its slot or id when first asked
 * for, while the position of a function or label is recorded separately. That split lets a call or
 * jump be emitted before its target exists, with finish filling in the distance.
 */
#include "script/assembler.h"

#include "script/script_program.h"

namespace {

// The slot of a known name, or the next one counted by step from counter.
std::int32_t slotFor(std::map<std::string, std::int32_t>& table, std::int32_t& counter, std::int32_t step,
                     const std::string& name)
{
    // A known name keeps its entry, so the counter moves only for a new one. With step -1 the
    // first two locals get -1 and -2; globals count 1, 2 and so on, so the sign tells the two
    // kinds apart.
    auto [entry, added] = table.try_emplace(name, 0);
    if (added) {
        counter += step;
        entry->second = counter;
    }
    return entry->second;
}

}  // namespace

void sScriptAssembler::registerBuiltin(std::int32_t id, const std::string& name)
{
    functions_[name] = id;
    // With its id as position, a builtin is patched by resolveCalls like any other function: a
    // call of id 5 whose operand ends at offset 40 is written as -35.
    if (!functionPositions_.try_emplace(id, id).second)
        throw errAssembly;
}

ereturnvalue sScriptAssembler::begin(sScriptBuiltinSource* interpreter, sScriptProgram* program, bool clearProgram)
{
    // Comes before the null check, so a begin that throws there still leaves no symbols or program
    // of the previous compile behind.
    reset();
    if (program == nullptr)
        throw rvError;
    program_ = program;
    if (clearProgram)
        program_->clear();
    // Without an interpreter there are no builtins: every name is a script function.
    return interpreter ? interpreter->registerBuiltins(*this) : rvOK;
}

void sScriptAssembler::reset()
{
    labelCount_ = 0;
    labelPositions_.clear();
    localCounter_ = 0;
    globalCounter_ = 0;
    functionCounter_ = functionIdBase;
    forgetLine();
    // A file id belongs to the program it was interned in.
    currentFile_ = -1;
    globals_.clear();
    locals_.clear();
    functions_.clear();
    functionPositions_.clear();
    undefinedFunctionName_.clear();
    program_ = nullptr;
}

std::int32_t sScriptAssembler::setCurrentFile(const std::string& fileName)
{
    currentFile_ = program_ ? program_->internUnitName(fileName) : -1;
    return currentFile_;
}

std::int32_t sScriptAssembler::globalSlot(const std::string& name)
{
    return slotFor(globals_, globalCounter_, 1, name);
}

std::int32_t sScriptAssembler::localSlot(const std::string& name)
{
    return slotFor(locals_, localCounter_, -1, name);
}

void sScriptAssembler::clearLocals()
{
    // Table and counter go together: names asked for afterwards start again at -1.
    locals_.clear();
    localCounter_ = 0;
}

std::int32_t sScriptAssembler::functionId(const std::string& name)
{
    // The name need not be defined yet. Its id has no position until defineFunction records one,
    // and a call still without it makes finish throw.
    return slotFor(functions_, functionCounter_, 1, name);
}

std::int32_t sScriptAssembler::findFunction(const std::string& name) const
{
    auto entry = functions_.find(name);
    return entry == functions_.end() ? 0 : entry->second;
}

bool sScriptAssembler::functionName(std::int32_t id, std::string& name) const
{
    // The table is keyed by name, so finding an id means walking through it.
    for (const auto& [candidate, candidateId] : functions_) {
        if (candidateId == id) {
            name = candidate;
            return true;
        }
    }
    return false;
}

bool sScriptAssembler::defineFunction(std::int32_t id, std::int32_t codeOffset)
{
    // False when the id has a position already; the first one stays.
    return functionPositions_.try_emplace(id, codeOffset).second;
}

std::int32_t sScriptAssembler::functionPosition(std::int32_t id) const
{
    auto entry = functionPositions_.find(id);
    return entry == functionPositions_.end() ? -1 : entry->second;
}

std::int32_t sScriptAssembler::newLabel()
{
    // -1 marks a label not yet placed, and finish throws for one left that way even if no jump
    // uses it. Ids start at 1, so label 1 has index 0.
    labelPositions_.push_back(-1);
    return ++labelCount_;
}

std::size_t sScriptAssembler::labelIndex(std::int32_t id) const
{
    if (id < 1 || id > labelCount_)
        throw errInternal;
    return static_cast<std::size_t>(id - 1);
}

void sScriptAssembler::placeLabel(std::int32_t id)
{
    // The label stands for the next instruction emitted; placing it again moves it.
    labelPositions_[labelIndex(id)] = codeSize();
}

std::int32_t sScriptAssembler::labelPosition(std::int32_t id) const
{
    return labelPositions_[labelIndex(id)];
}
