/*
 * Gives scripts the lwconfig functions, which query and edit the configuration through the shared
 * sScriptConfigEditor. One constexpr table describes each function: registerConfigBuiltins passes
 * its ids and names to the assembler, and callConfigBuiltin finds the row by id, checks the
 * argument count, reads the texts and runs the row's handler. The handler receives all of this in
 * one sScriptConfigCall and writes its answer into result, in one case into argument arrays as
 * well. Static assertions stop the build when ids or names in the table collide or leave their
 * blocks.
 */
#include "serverscript/config_builtins.h"

#include <array>
#include <iterator>
#include <list>
#include <set>
#include <string>

#include "foundation/string_utils.h"
#include "script/assembler.h"
#include "script/script_array.h"
#include "script/script_constants.h"
#include "script/script_value.h"
#include "serverscript/builtin_index.h"
#include "serverscript/config_editor.h"
#include "serverscript/server_builtins.h"
#include "serverscript/server_interpreter.h"

// One call of an lwconfig builtin after its count check, with its texts read.
struct sScriptConfigCall {
    // Lets a handler that serves several rows, such as fileOps, tell which one was called.
    std::int32_t id;
    // Numbered from 1, while texts starts at 0: texts[0] comes from arguments[1].
    sScriptArray& arguments;
    // The number of arguments really passed, which a handler needs when its row allows a range.
    std::int32_t count;
    sScriptValue& result;
    // Five is the largest text count in the table, that of lwconfigSetTypeSettingSplit; a row with
    // more texts needs a larger array. Slots without an argument stay empty.
    std::array<std::string, 5> texts;
};

namespace {

// The five file operations share one handler, which branches on these.
enum : std::int32_t {
    idOpen = -0x4201,
    idClose = -0x4202,
    idIsEdited = -0x4203,
    idSave = -0x4204,
    idReload = -0x4205,
};

// All handlers reach the editor through here, and none keeps state of its own between calls.
sScriptConfigEditor& editor()
{
    return *sScriptConfigEditor::instance();
}

// For operations whose only answer is success or failure: the result code becomes the script's
// integer form of it.
void setMapped(sScriptConfigCall& call, ereturnvalue code)
{
    call.result.setInt(resultToScriptInt(code));
}

// Works for any container of strings and keeps its order, so context names from a set come out
// sorted while setting values from a list stay as the editor listed them.
template <class Texts>
void fillTextArray(sScriptValue& target, const Texts& texts)
{
    sScriptArray& array = target.makeArray();
    for (const std::string& text : texts)
        array.push().setStringRef(text);
}

void fileOps(sScriptConfigCall& call)
{
    sScriptConfigEditor& e = editor();
    switch (call.id) {
    case idOpen: setMapped(call, e.open()); break;
    case idClose: setMapped(call, e.close()); break;
    // The one answer here that is a plain 1 or 0 and not a mapped result code.
    case idIsEdited: call.result.setInt(e.isEdited() ? 1 : 0); break;
    case idSave: setMapped(call, e.save()); break;
    case idReload: setMapped(call, e.reload()); break;
    default: break;
    }
}

void getContextList(sScriptConfigCall& call)
{
    std::set<std::string> names;
    // A failed query yields an empty array, the same answer as a query that finds no names.
    if (editor().getContextList(call.texts[0], names) != rvOK)
        names.clear();
    fillTextArray(call.result, names);
}

void getTypeSetting(sScriptConfigCall& call)
{
    std::string value;
    const auto& t = call.texts;
    // The fourth argument is a number, so it is read straight from the arguments; the table row
    // asks for three texts only.
    if (editor().getTypeSetting(t[0], t[1], t[2], value, call.arguments[4].asInt()) != rvOK)
        value.clear();
    call.result.setStringRef(value);
}

void getTypeSettingList(sScriptConfigCall& call)
{
    std::list<std::string> values;
    const auto& t = call.texts;
    if (editor().getTypeSettingList(t[0], t[1], t[2], values) != rvOK)
        values.clear();
    fillTextArray(call.result, values);
}

// Returns each setting as a pair spread over two arrays: the first word goes to argument 4 and the
// rest to argument 5, at the same index. The result is the number of pairs, 0 after a failure, for
// which both arrays are still created.
void getTypeSettingSplitList(sScriptConfigCall& call)
{
    std::list<std::string> firsts;
    std::list<std::string> rests;
    const auto& t = call.texts;
    if (editor().getTypeSettingSplitList(t[0], t[1], t[2], firsts, rests) != rvOK) {
        firsts.clear();
        rests.clear();
    }
    // Up to two pairs of quotes come off a first word: the editor's and this one.
    for (std::string& first : firsts)
        strUnquote(first);
    fillTextArray(call.arguments[4], firsts);
    fillTextArray(call.arguments[5], rests);
    call.result.setInt(static_cast<std::int32_t>(firsts.size()));
}

void getTypeSettingSplit(sScriptConfigCall& call)
{
    std::string rest;
    const auto& t = call.texts;
    if (editor().getTypeSettingSplit(t[0], t[1], t[2], t[3], rest) != rvOK)
        rest.clear();
    call.result.setStringRef(rest);
}

// The count decides, not whether the fourth text is empty: an empty fourth argument still asks for
// deletion by value, whereas leaving it out removes every value of the setting.
void deleteTypeSetting(sScriptConfigCall& call)
{
    const auto& t = call.texts;
    // Three arguments delete every such setting, a fourth only those with that value.
    setMapped(call, call.count == 4 ? editor().deleteTypeSettingValue(t[0], t[1], t[2], t[3])
                                    : editor().deleteTypeSetting(t[0], t[1], t[2]));
}

// Columns: name, id, label, count from and to, texts, trimmed, handler.
constexpr sScriptConfigBuiltin configBuiltins[] = {
    {"lwconfigOpen", idOpen, "lwconfigFileOps", 0, 0, 0, false, fileOps},
    {"lwconfigClose", idClose, "lwconfigFileOps", 0, 0, 0, false, fileOps},
    {"lwconfigIsEdited", idIsEdited, "lwconfigFileOps", 0, 0, 0, false, fileOps},
    {"lwconfigSave", idSave, "lwconfigFileOps", 0, 0, 0, false, fileOps},
    {"lwconfigReload", idReload, "lwconfigFileOps", 0, 0, 0, false, fileOps},
    {"lwconfigGetContextList", -0x4211, "lwconfigGetContextList", 1, 1, 1, false, getContextList},
    {"lwconfigGetTypeSetting", -0x4212, "lwconfigGetTypeSetting", 4, 4, 3, false, getTypeSetting},
    {"lwconfigGetTypeSettingList", -0x4213, "lwconfigGetTypeSettingList", 3, 3, 3, true, getTypeSettingList},
    {"lwconfigGetTypeSettingSplitList", -0x4214, "lwconfigGetTypeSettingSplitList", 5, 5, 3, true,
     getTypeSettingSplitList},
    {"lwconfigGetTypeSettingSplit", -0x4215, "lwconfigGetTypeSettingSplit", 4, 4, 4, false, getTypeSettingSplit},
    {"lwconfigAddContext", -0x4221, "lwconfigAddContext", 2, 2, 2, true,
     [](sScriptConfigCall& c) { setMapped(c, editor().addContext(c.texts[0], c.texts[1])); }},
    {"lwconfigDeleteContext", -0x4222, "lwconfigDeleteContext", 2, 2, 2, false,
     [](sScriptConfigCall& c) { setMapped(c, editor().deleteContext(c.texts[0], c.texts[1])); }},
    {"lwconfigRenameContext", -0x4223, "lwconfigRenameContext", 3, 3, 3, true,
     [](sScriptConfigCall& c) { setMapped(c, editor().renameContext(c.texts[0], c.texts[1], c.texts[2])); }},
    {"lwconfigCopyContext", -0x4224, "lwconfigCopyContext", 3, 3, 3, true,
     [](sScriptConfigCall& c) { setMapped(c, editor().copyContext(c.texts[0], c.texts[1], c.texts[2])); }},
    {"lwconfigSetTypeSetting", -0x4231, "lwconfigSetTypeSetting", 4, 4, 4, true,
     [](sScriptConfigCall& c) {
         const auto& t = c.texts;
         setMapped(c, editor().setTypeSetting(t[0], t[1], t[2], t[3]));
     }},
    {"lwconfigSetTypeSettingSplit", -0x4232, "lwconfigSetTypeSettingSplit", 5, 5, 5, true,
     [](sScriptConfigCall& c) {
         const auto& t = c.texts;
         setMapped(c, editor().setTypeSettingSplit(t[0], t[1], t[2], t[3], t[4]));
     }},
    {"lwconfigDeleteTypeSetting", -0x4233, "lwconfigDeleteTypeSetting", 3, 4, 4, true, deleteTypeSetting},
    {"lwconfigDeleteTypeSettingSplit", -0x4234, "lwconfigDeleteTypeSettingSplit", 4, 4, 4, true,
     [](sScriptConfigCall& c) {
         const auto& t = c.texts;
         setMapped(c, editor().deleteTypeSettingSplit(t[0], t[1], t[2], t[3]));
     }},
    {"lwconfigAddTypeSetting", -0x4235, "lwconfigAddTypeSetting", 4, 4, 4, true,
     [](sScriptConfigCall& c) {
         const auto& t = c.texts;
         setMapped(c, editor().addTypeSetting(t[0], t[1], t[2], t[3]));
     }},
};

using sScriptConfigBuiltinIndex = sScriptBuiltinIndex<configBuiltins>;

// The server and configuration libraries meet in one id space and one name
// space of the assembler.
constexpr bool disjointFromServerBuiltins()
{
    // Ids are looked up through the server index, where a negative row means not found; names are
    // compared pair by pair. All of it runs at compile time.
    for (const sScriptConfigBuiltin& config : configBuiltins) {
        if (sScriptServerBuiltinIndex::rowOf(config.id) >= 0)
            return false;
        for (const sScriptServerBuiltin& server : serverBuiltins) {
            if (server.name == config.name)
                return false;
        }
    }
    return true;
}
static_assert(disjointFromServerBuiltins(), "a server and a configuration builtin share an id or a name");

// The four blocks of the family: file operations, queries, contexts, settings.
constexpr bool rowsLieInTheirBlocks()
{
    for (const sScriptConfigBuiltin& builtin : configBuiltins) {
        // Ids are negative, so the sign is dropped before splitting: -0x4213 gives block 0x4210
        // and number 3. Numbers run from 1 to 5 in each block.
        std::int32_t block = -builtin.id & ~0xF;
        std::int32_t number = -builtin.id & 0xF;
        bool inBlock = (block == 0x4200 || block == 0x4210 || block == 0x4220 || block == 0x4230) && number >= 1 &&
                       number <= 5;
        if (!inBlock)
            return false;
        // Comparing addresses keeps a row from being matched with itself.
        for (const sScriptConfigBuiltin& other : configBuiltins) {
            if (&other != &builtin && other.name == builtin.name)
                return false;
        }
    }
    return true;
}
// Adding or removing a row means changing this count too. Of the numbers rowsLieInTheirBlocks
// admits, only 5 in block 0x4220 is still free.
static_assert(std::size(configBuiltins) == 19, "the lwconfig family has 19 builtins");
static_assert(rowsLieInTheirBlocks(), "an lwconfig builtin outside its block, or a name given twice");

}  // namespace

// The table has static storage, so the span stays valid for the whole run of the program.
std::span<const sScriptConfigBuiltin> configBuiltinTable()
{
    return configBuiltins;
}

// Registers the very ids that callConfigBuiltin looks up, so both sides follow from the same rows
// and cannot drift apart.
ereturnvalue sScriptServerInterpreter::registerConfigBuiltins(sScriptAssembler& assembler)
{
    for (const sScriptConfigBuiltin& builtin : configBuiltins)
        assembler.registerBuiltin(builtin.id, std::string(builtin.name));
    return rvOK;
}

ereturnvalue sScriptServerInterpreter::callConfigBuiltin(std::int32_t builtinId, sScriptArray& arguments,
                                                         std::int32_t count, sScriptValue& result)
{
    const sScriptConfigBuiltin* builtin = sScriptConfigBuiltinIndex::find(builtinId);
    // An id outside the table is turned down before any argument is read or result is touched.
    if (!builtin)
        return rvReject;
    // The smallest allowed count is the one reported, even for too many arguments:
    // lwconfigDeleteTypeSetting called with 5 is told that 3 were expected.
    if (count < builtin->minCount || count > builtin->maxCount)
        raiseArgCountError(builtin->label, builtin->minCount, count, false);
    sScriptConfigCall call{builtinId, arguments, count, result, {}};
    sScriptValue text;
    // The second bound matters for optional arguments: lwconfigDeleteTypeSetting has 4 texts, but
    // when called with 3 arguments the loop stops there and texts[3] stays empty.
    for (std::int32_t i = 0; i < builtin->textCount && i < count; ++i) {
        valueToString(text, arguments[i + 1]);
        std::string& target = call.texts[static_cast<std::size_t>(i)];
        target = text.text();
        // Trimming is chosen per row and covers all its texts: lwconfigSetTypeSetting drops blanks
        // around a value, while lwconfigGetTypeSetting passes its texts on as given.
        if (builtin->trimmed)
            strTrimBoth(target);
    }
    builtin->handler(call);
    // Means only that the function was found and its handler ran; a failure in the editor reaches
    // the script through result.
    return rvOK;
}
