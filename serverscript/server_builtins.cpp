#include "serverscript/server_builtins.h"

#include <iterator>

// Checks of the table made while compiling: a wrong id or family in a row stops
// the build rather than a script.
namespace {

// The id blocks, by magnitude, and the family whose handlers serve each.
struct sScriptIdBlock {
    std::int32_t first;
    std::int32_t last;
    escriptserverfamily family;
};

constexpr sScriptIdBlock idBlocks[] = {
    {0x3001, 0x3006, SERVER_FAMILY_RESPONSE},    // response
    {0x3151, 0x3152, SERVER_FAMILY_SYSTEM},      // DNS
    {0x3301, 0x3301, SERVER_FAMILY_RESPONSE},    // status
    {0x3501, 0x3530, SERVER_FAMILY_BACKGROUND},  // jobs, waits, semaphores
    {0x3650, 0x3658, SERVER_FAMILY_BACKGROUND},  // log builtins
    {0x4001, 0x4003, SERVER_FAMILY_SYSTEM},      // network texts and base64
    {0x4150, 0x4152, SERVER_FAMILY_SYSTEM},      // operating-system facts
    {0x4301, 0x4306, SERVER_FAMILY_SYSTEM},      // files and MIME types
    {0x4401, 0x4407, SERVER_FAMILY_CONTROL},     // server control and statistics
};

constexpr bool rowsLieInTheirBlocks()
{
    for (const sScriptServerBuiltin& builtin : serverBuiltins) {
        bool placed = false;
        for (const sScriptIdBlock& block : idBlocks)
            placed = placed || (-builtin.id >= block.first && -builtin.id <= block.last &&
                                builtin.family == block.family);
        if (!placed)
            return false;
    }
    return true;
}

constexpr bool namesAreUnique()
{
    for (std::size_t i = 0; i < std::size(serverBuiltins); ++i) {
        for (std::size_t j = i + 1; j < std::size(serverBuiltins); ++j) {
            if (serverBuiltins[i].name == serverBuiltins[j].name)
                return false;
        }
    }
    return true;
}

static_assert(std::size(serverBuiltins) == 51, "the server library has 51 builtins");
static_assert(rowsLieInTheirBlocks(), "a server builtin outside its family's id block");
static_assert(namesAreUnique(), "a server builtin name given twice");
// Ids given twice stop the build in the index itself.
static_assert(sScriptServerBuiltinIndex::rowOf(-0x3530) == 19);

}  // namespace
