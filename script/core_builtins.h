#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/result_codes.h"

class sScriptArray;
class sScriptAssembler;
class sScriptCallFrame;
class sScriptInterpreter;
class sScriptValue;
struct sScriptCoreBuiltin;

// The family of a core builtin: which file holds its handler.
enum escriptbuiltinfamily : std::uint8_t {
    FAMILY_OUTPUT = 0,       // builtins_output.cpp
    FAMILY_ENVIRONMENT = 1,  // builtins_environment.cpp
    FAMILY_TYPES = 2,        // builtins_types.cpp
    FAMILY_ESCAPING = 3,     // builtins_escaping.cpp
    FAMILY_STRINGS = 4,      // builtins_strings.cpp
    FAMILY_DATES = 5,        // builtins_dates.cpp
    FAMILY_ARRAYS = 6,       // builtins_arrays.cpp (random numbers too)
};

// One call of a core builtin as its handler sees it: the arguments at 1 to
// count (copies; a by-reference argument is written back after the call), the
// null result cell, and the row of the registry, whose label names the handler
// in count errors and whose id and flag select a family member.
struct sScriptBuiltinCall {
    sScriptInterpreter& interpreter;
    const sScriptCoreBuiltin& builtin;
    sScriptArray& arguments;
    std::int32_t count;
    sScriptValue& result;

    sScriptValue& argument(std::int32_t position);
    // The count rules; each raises the count error with the row's label.
    void expectCount(std::int32_t expected);
    void expectAtLeast(std::int32_t minimum);
    void expectAtMost(std::int32_t maximum);
    // The text form of an argument: a date in the script's date format.
    std::string text(std::int32_t position);
    [[noreturn]] void misuse(std::string_view message);
};

using sScriptBuiltinHandler = ereturnvalue (*)(sScriptBuiltinCall& call);

// A row of the registry. Registration and dispatch are both made from the one
// table of rows, so a name, its id and its handler cannot drift apart.
struct sScriptCoreBuiltin {
    std::string_view name;
    std::int32_t id;
    escriptbuiltinfamily family;
    std::string_view label;
    std::int32_t flag;  // the fixed flag of a handler shared by a pair, else 0
    sScriptBuiltinHandler handler;
};

// The 108 rows in registration order.
std::span<const sScriptCoreBuiltin> coreBuiltins();
// The row of an id, or none.
const sScriptCoreBuiltin* findCoreBuiltin(std::int32_t id);
// Whether the core builtin with that id only reads its arguments, never
// changing them: it may be lent the caller's variables rather than copies.
bool coreBuiltinOnlyReads(std::int32_t id);
// Enters every core name with its id, in table order.
void registerCoreBuiltins(sScriptAssembler& assembler);
// Runs the core builtin with that id; an id the table lacks raises "unknown
// system function called".
ereturnvalue callCoreBuiltin(sScriptInterpreter& interpreter, std::int32_t id, sScriptArray& arguments,
                             std::int32_t count, sScriptValue& result);
// The core argument plans (count, pop, envvarindex); plannedCount stays -1 for
// every other id.
void coreArgumentPlan(sScriptInterpreter& interpreter, std::int32_t id, sScriptCallFrame& frame,
                      std::int32_t& plannedCount);

// The process-wide variables behind globalenvvar and setglobalenvvar; the
// codes are those of sScriptGlobalVariables.
ereturnvalue setGlobalEnvVar(std::string_view name, std::string_view value);
ereturnvalue getGlobalEnvVar(std::string_view name, std::string& value);

// The handlers, one per row or one per shared family member group; each
// family file defines its own.
namespace scriptbuiltins {
// Output and script information.
ereturnvalue echo(sScriptBuiltinCall& call);  // echo and print
ereturnvalue echoHtml(sScriptBuiltinCall& call);
ereturnvalue echoDebug(sScriptBuiltinCall& call);
ereturnvalue lineNo(sScriptBuiltinCall& call);
ereturnvalue scriptPath(sScriptBuiltinCall& call);
ereturnvalue getScriptPath(sScriptBuiltinCall& call);
ereturnvalue yield(sScriptBuiltinCall& call);
// Environment variables.
ereturnvalue envVar(sScriptBuiltinCall& call);
ereturnvalue numEnvVar(sScriptBuiltinCall& call);
ereturnvalue envVarIndex(sScriptBuiltinCall& call);
ereturnvalue setEnvVar(sScriptBuiltinCall& call);
ereturnvalue globalEnvVar(sScriptBuiltinCall& call);
ereturnvalue setGlobalEnvVar(sScriptBuiltinCall& call);
// Types, conversion and validation.
ereturnvalue type(sScriptBuiltinCall& call);
ereturnvalue toNull(sScriptBuiltinCall& call);
ereturnvalue toType(sScriptBuiltinCall& call);  // by id
ereturnvalue isBlank(sScriptBuiltinCall& call);
ereturnvalue isFuncDef(sScriptBuiltinCall& call);
ereturnvalue isValidInt(sScriptBuiltinCall& call);         // by flag
ereturnvalue isValidIdentifier(sScriptBuiltinCall& call);  // by flag
ereturnvalue validateIpAddress(sScriptBuiltinCall& call);
// Escaping and URL coding.
ereturnvalue escapeStr(sScriptBuiltinCall& call);
ereturnvalue unescapeStr(sScriptBuiltinCall& call);
ereturnvalue escapeToHtml(sScriptBuiltinCall& call);
ereturnvalue htmlToEscape(sScriptBuiltinCall& call);
ereturnvalue textToHtml(sScriptBuiltinCall& call);
ereturnvalue htmlToText(sScriptBuiltinCall& call);
ereturnvalue urlEnDecode(sScriptBuiltinCall& call);  // by id
// Strings.
ereturnvalue strLen(sScriptBuiltinCall& call);
ereturnvalue stringCompare(sScriptBuiltinCall& call);  // by id
ereturnvalue strStr(sScriptBuiltinCall& call);
ereturnvalue strRStr(sScriptBuiltinCall& call);
ereturnvalue strCase(sScriptBuiltinCall& call);  // by id
ereturnvalue addQuotes(sScriptBuiltinCall& call);
ereturnvalue strTrim(sScriptBuiltinCall& call);  // by id
ereturnvalue trimQuotes(sScriptBuiltinCall& call);
ereturnvalue subStr(sScriptBuiltinCall& call);
ereturnvalue leftRight(sScriptBuiltinCall& call);  // by id
// Dates.
ereturnvalue dateBlank(sScriptBuiltinCall& call);
ereturnvalue dateNow(sScriptBuiltinCall& call);  // by id
ereturnvalue dateFromNum(sScriptBuiltinCall& call);
ereturnvalue dateFromStr(sScriptBuiltinCall& call);
ereturnvalue dateToStr(sScriptBuiltinCall& call);
ereturnvalue dateFromStdStr(sScriptBuiltinCall& call);
ereturnvalue dateToStdStr(sScriptBuiltinCall& call);
ereturnvalue dateSetFormat(sScriptBuiltinCall& call);
ereturnvalue dateFormat(sScriptBuiltinCall& call);
ereturnvalue setLocalTimeFormat(sScriptBuiltinCall& call);
ereturnvalue localTimeFormat(sScriptBuiltinCall& call);
ereturnvalue secsToDhms(sScriptBuiltinCall& call);
ereturnvalue dateSegment(sScriptBuiltinCall& call);  // by id
ereturnvalue dateAdd(sScriptBuiltinCall& call);      // by id
ereturnvalue dateDiff(sScriptBuiltinCall& call);     // by id
ereturnvalue gmtToLocal(sScriptBuiltinCall& call);
ereturnvalue localToGmt(sScriptBuiltinCall& call);
ereturnvalue dateIsBlank(sScriptBuiltinCall& call);
// Arrays and random numbers.
ereturnvalue count(sScriptBuiltinCall& call);
ereturnvalue push(sScriptBuiltinCall& call);
ereturnvalue pop(sScriptBuiltinCall& call);
ereturnvalue sort(sScriptBuiltinCall& call);  // by flag
ereturnvalue reverse(sScriptBuiltinCall& call);
ereturnvalue split(sScriptBuiltinCall& call);  // by flag
ereturnvalue join(sScriptBuiltinCall& call);   // by flag
ereturnvalue min(sScriptBuiltinCall& call);
ereturnvalue max(sScriptBuiltinCall& call);
ereturnvalue shuffle(sScriptBuiltinCall& call);
ereturnvalue find(sScriptBuiltinCall& call);
ereturnvalue erase(sScriptBuiltinCall& call);
ereturnvalue rand(sScriptBuiltinCall& call);
ereturnvalue srand(sScriptBuiltinCall& call);
// What a handler not yet written does: the call is refused as an unknown
// builtin, which ends the script.
[[noreturn]] ereturnvalue notBuilt(sScriptBuiltinCall& call);
}  // namespace scriptbuiltins
