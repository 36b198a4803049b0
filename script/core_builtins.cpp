/*
 * Holds the one table of core builtins and everything derived from it: names are registered from
 * its rows, and a call finds its row by id through an index computed at compile time. A call
 * arrives at the interpreter's callBuiltin, which looks up the row, packs the arguments and result
 * into an sScriptBuiltinCall and runs the row's handler. Two smaller tables keyed by the same ids
 * describe how arguments are passed: one fixes the by-value or by-reference modes, the other names
 * the builtins that may be lent the caller's variables. The tables are constant; the state changed
 * here belongs to the interpreter, the assembler or the shared global variables.
 */
#include "script/core_builtins.h"

#include <array>

#include "script/assembler.h"
#include "script/global_variables.h"
#include "script/interpreter.h"
#include "script/runtime_errors.h"
#include "script/script_array.h"
#include "script/script_value.h"

namespace {

namespace sb = scriptbuiltins;

// The ids belong to the compiled format: a compiled script calls a builtin by
// its id, so none may ever change. Rows stand in registration order.
constexpr std::array<sScriptCoreBuiltin, 108> kCoreBuiltins{{
    {"echo", -0x1001, FAMILY_OUTPUT, "echo", 0, &sb::echo},
    {"print", -0x1002, FAMILY_OUTPUT, "print", 0, &sb::echo},
    {"echohtml", -0x1003, FAMILY_OUTPUT, "echohtml", 0, &sb::echoHtml},
    {"echodebug", -0x1004, FAMILY_OUTPUT, "echodebug", 0, &sb::echoDebug},
    {"lineno", -0x1031, FAMILY_OUTPUT, "lineno", 0, &sb::lineNo},
    {"scriptpath", -0x1032, FAMILY_OUTPUT, "scriptpath", 0, &sb::scriptPath},
    {"yield", -0x1051, FAMILY_OUTPUT, "yield", 0, &sb::yield},
    {"envvar", -0x1301, FAMILY_ENVIRONMENT, "envvar", 0, &sb::envVar},
    {"numenvvar", -0x1302, FAMILY_ENVIRONMENT, "numenvvar", 0, &sb::numEnvVar},
    {"envvarindex", -0x1303, FAMILY_ENVIRONMENT, "envvarindex", 0, &sb::envVarIndex},
    {"setenvvar", -0x1304, FAMILY_ENVIRONMENT, "setenvvar", 0, &sb::setEnvVar},
    {"globalenvvar", -0x1305, FAMILY_ENVIRONMENT, "globalenvvar", 0, &sb::globalEnvVar},
    {"setglobalenvvar", -0x1306, FAMILY_ENVIRONMENT, "setglobalenvvar", 0, &sb::setGlobalEnvVar},
    {"getscriptpath", -0x1310, FAMILY_OUTPUT, "getscriptpath", 0, &sb::getScriptPath},
    {"type", -0x1401, FAMILY_TYPES, "type", 0, &sb::type},
    {"tonull", -0x1402, FAMILY_TYPES, "tonull", 0, &sb::toNull},
    {"toint", -0x1403, FAMILY_TYPES, "totype", 0, &sb::toType},
    {"toflags", -0x1404, FAMILY_TYPES, "totype", 0, &sb::toType},
    {"toarray", -0x1405, FAMILY_TYPES, "totype", 0, &sb::toType},
    {"tostring", -0x1406, FAMILY_TYPES, "totype", 0, &sb::toType},
    {"todate", -0x1407, FAMILY_TYPES, "totype", 0, &sb::toType},
    {"tofloat", -0x1408, FAMILY_TYPES, "totype", 0, &sb::toType},
    {"isblank", -0x1409, FAMILY_TYPES, "isblank", 0, &sb::isBlank},
    {"isfuncdef", -0x1410, FAMILY_TYPES, "isfuncdef", 0, &sb::isFuncDef},
    {"isvalidint", -0x1415, FAMILY_TYPES, "isvalidint", 0, &sb::isValidInt},
    {"isvalidpositiveint", -0x1416, FAMILY_TYPES, "isvalidint", 1, &sb::isValidInt},
    {"isvalididentifier", -0x1417, FAMILY_TYPES, "isvalididentifier", 0, &sb::isValidIdentifier},
    {"isvalididentifierallowws", -0x1418, FAMILY_TYPES, "isvalididentifier", 1, &sb::isValidIdentifier},
    {"escapestr", -0x1441, FAMILY_ESCAPING, "escapestr", 0, &sb::escapeStr},
    {"unescapestr", -0x1442, FAMILY_ESCAPING, "unescapestr", 0, &sb::unescapeStr},
    {"escapetohtml", -0x1443, FAMILY_ESCAPING, "escapetohtml", 0, &sb::escapeToHtml},
    {"htmltoescape", -0x1444, FAMILY_ESCAPING, "htmltoescape", 0, &sb::htmlToEscape},
    {"texttohtml", -0x1445, FAMILY_ESCAPING, "texttohtml", 0, &sb::textToHtml},
    {"htmltotext", -0x1446, FAMILY_ESCAPING, "htmltotext", 0, &sb::htmlToText},
    {"urlencode", -0x1447, FAMILY_ESCAPING, "urlendecode", 0, &sb::urlEnDecode},
    {"urldecode", -0x1448, FAMILY_ESCAPING, "urlendecode", 0, &sb::urlEnDecode},
    {"urlqueryencode", -0x1449, FAMILY_ESCAPING, "urlendecode", 0, &sb::urlEnDecode},
    {"urlquerydecode", -0x144A, FAMILY_ESCAPING, "urlendecode", 0, &sb::urlEnDecode},
    {"validateipaddress", -0x144B, FAMILY_TYPES, "validateipaddress", 0, &sb::validateIpAddress},
    {"strlen", -0x1501, FAMILY_STRINGS, "strlen", 0, &sb::strLen},
    {"strcmp", -0x1502, FAMILY_STRINGS, "stringcompare", 0, &sb::stringCompare},
    {"stricmp", -0x1503, FAMILY_STRINGS, "stringcompare", 0, &sb::stringCompare},
    {"strncmp", -0x1504, FAMILY_STRINGS, "stringcompare", 0, &sb::stringCompare},
    {"strnicmp", -0x1505, FAMILY_STRINGS, "stringcompare", 0, &sb::stringCompare},
    {"strstr", -0x1506, FAMILY_STRINGS, "strstr", 0, &sb::strStr},
    {"strrstr", -0x1507, FAMILY_STRINGS, "strrstr", 0, &sb::strRStr},
    {"strtoupper", -0x1510, FAMILY_STRINGS, "strcase", 0, &sb::strCase},
    {"strtolower", -0x1511, FAMILY_STRINGS, "strcase", 0, &sb::strCase},
    {"addquotes", -0x1516, FAMILY_STRINGS, "addquotes", 0, &sb::addQuotes},
    {"trim", -0x1512, FAMILY_STRINGS, "strtrim", 0, &sb::strTrim},
    {"ltrim", -0x1513, FAMILY_STRINGS, "strtrim", 0, &sb::strTrim},
    {"rtrim", -0x1514, FAMILY_STRINGS, "strtrim", 0, &sb::strTrim},
    {"trimquotes", -0x1515, FAMILY_STRINGS, "trimquotes", 0, &sb::trimQuotes},
    {"substr", -0x1520, FAMILY_STRINGS, "substr", 0, &sb::subStr},
    {"leftstr", -0x1521, FAMILY_STRINGS, "leftright", 0, &sb::leftRight},
    {"rightstr", -0x1522, FAMILY_STRINGS, "leftright", 0, &sb::leftRight},
    {"dateblank", -0x1550, FAMILY_DATES, "dateblank", 0, &sb::dateBlank},
    {"timenow", -0x1580, FAMILY_DATES, "datenow", 0, &sb::dateNow},
    {"datenow", -0x1551, FAMILY_DATES, "datenow", 0, &sb::dateNow},
    {"datefromnum", -0x1552, FAMILY_DATES, "datefromnum", 0, &sb::dateFromNum},
    {"datefromstr", -0x1553, FAMILY_DATES, "datefromstr", 0, &sb::dateFromStr},
    {"datetostr", -0x1554, FAMILY_DATES, "datetostr", 0, &sb::dateToStr},
    {"datefromstdstr", -0x1555, FAMILY_DATES, "datefromstdstr", 0, &sb::dateFromStdStr},
    {"datetostdstr", -0x1556, FAMILY_DATES, "datetostdstr", 0, &sb::dateToStdStr},
    {"datesetformat", -0x1557, FAMILY_DATES, "datesetformat", 0, &sb::dateSetFormat},
    {"dateformat", -0x1558, FAMILY_DATES, "dateformat", 0, &sb::dateFormat},
    {"setlocaltimeformat", -0x1561, FAMILY_DATES, "setlocaltimeformat", 0, &sb::setLocalTimeFormat},
    {"localtimeformat", -0x1562, FAMILY_DATES, "localtimeformat", 0, &sb::localTimeFormat},
    {"secstodhms", -0x1563, FAMILY_DATES, "secstodhms", 0, &sb::secsToDhms},
    {"dateyear", -0x1559, FAMILY_DATES, "datesegment", 0, &sb::dateSegment},
    {"datemonth", -0x155A, FAMILY_DATES, "datesegment", 0, &sb::dateSegment},
    {"dateday", -0x155B, FAMILY_DATES, "datesegment", 0, &sb::dateSegment},
    {"datehour", -0x155C, FAMILY_DATES, "datesegment", 0, &sb::dateSegment},
    {"dateminute", -0x155D, FAMILY_DATES, "datesegment", 0, &sb::dateSegment},
    {"datesec", -0x155E, FAMILY_DATES, "datesegment", 0, &sb::dateSegment},
    {"datemilisec", -0x155F, FAMILY_DATES, "datesegment", 0, &sb::dateSegment},
    {"datedayofweek", -0x1560, FAMILY_DATES, "datesegment", 0, &sb::dateSegment},
    {"dateaddyears", -0x1565, FAMILY_DATES, "dateadd", 0, &sb::dateAdd},
    {"dateaddmonths", -0x1566, FAMILY_DATES, "dateadd", 0, &sb::dateAdd},
    {"dateadddays", -0x1567, FAMILY_DATES, "dateadd", 0, &sb::dateAdd},
    {"dateaddhours", -0x1568, FAMILY_DATES, "dateadd", 0, &sb::dateAdd},
    {"dateaddminutes", -0x1569, FAMILY_DATES, "dateadd", 0, &sb::dateAdd},
    {"dateaddsecs", -0x156A, FAMILY_DATES, "dateadd", 0, &sb::dateAdd},
    {"dateaddmilisecs", -0x156B, FAMILY_DATES, "dateadd", 0, &sb::dateAdd},
    {"datediffsecs", -0x156C, FAMILY_DATES, "datediff", 0, &sb::dateDiff},
    {"datediffminutes", -0x156D, FAMILY_DATES, "datediff", 0, &sb::dateDiff},
    {"datediffdays", -0x156E, FAMILY_DATES, "datediff", 0, &sb::dateDiff},
    {"datediffhours", -0x156F, FAMILY_DATES, "datediff", 0, &sb::dateDiff},
    {"gmttolocal", -0x1570, FAMILY_DATES, "gmttolocal", 0, &sb::gmtToLocal},
    {"localtogmt", -0x1571, FAMILY_DATES, "localtogmt", 0, &sb::localToGmt},
    {"dateisblank", -0x1576, FAMILY_DATES, "dateisblank", 0, &sb::dateIsBlank},
    {"count", -0x1601, FAMILY_ARRAYS, "size", 0, &sb::count},
    {"push", -0x1602, FAMILY_ARRAYS, "push", 0, &sb::push},
    {"pop", -0x1603, FAMILY_ARRAYS, "pop", 0, &sb::pop},
    {"sort", -0x1604, FAMILY_ARRAYS, "sort", 0, &sb::sort},
    {"strsort", -0x1605, FAMILY_ARRAYS, "sort", 1, &sb::sort},
    {"reverse", -0x1606, FAMILY_ARRAYS, "reverse", 0, &sb::reverse},
    {"split", -0x1607, FAMILY_ARRAYS, "split", 1, &sb::split},
    {"splitwithquotes", -0x160D, FAMILY_ARRAYS, "split", 0, &sb::split},
    {"join", -0x1608, FAMILY_ARRAYS, "join", 0, &sb::join},
    {"joinwithquotes", -0x160F, FAMILY_ARRAYS, "join", 1, &sb::join},
    {"min", -0x1609, FAMILY_ARRAYS, "min", 0, &sb::min},
    {"max", -0x160A, FAMILY_ARRAYS, "max", 0, &sb::max},
    {"shuffle", -0x160B, FAMILY_ARRAYS, "shuffle", 0, &sb::shuffle},
    {"find", -0x160C, FAMILY_ARRAYS, "find", 0, &sb::find},
    {"erase", -0x160E, FAMILY_ARRAYS, "erase", 0, &sb::erase},
    {"rand", -0x1701, FAMILY_ARRAYS, "rand", 0, &sb::rand},
    {"srand", -0x1702, FAMILY_ARRAYS, "srand", 0, &sb::srand},
}};

// The ids are negative, so the highest is the one nearest zero: echo's. A new id beyond either end
// needs the matching limit moved, or the index below no longer compiles.
constexpr std::int32_t kHighestId = -0x1001;
// The id of srand. The two limits span 0x1702 - 0x1001 + 1 = 1794 ids, so the index has 1794
// one-byte slots, gaps between the blocks included.
constexpr std::int32_t kLowestId = -0x1702;
// Marks a slot without a builtin. Rows are stored in one byte and 0xFF is taken by this mark, so
// the table can hold at most 255 rows (0 to 254) before the slot type has to grow.
constexpr std::uint8_t kNoRow = 0xFF;
using sIdIndex = std::array<std::uint8_t, kHighestId - kLowestId + 1>;

// Row of each id, so a call finds its handler in one step. Made at compile
// time: an id outside the range or given twice does not compile.
constexpr sIdIndex makeIdIndex()
{
    sIdIndex index{};
    // Zero is a real row (echo), so the slots must start at the mark; left at zero, every unused
    // id would run echo.
    index.fill(kNoRow);
    for (std::size_t row = 0; row < kCoreBuiltins.size(); ++row) {
        std::int32_t id = kCoreBuiltins[row].id;
        // The range tests come first, so the slot is read only for an id that has one. A slot that
        // is already filled means two rows share an id. Reaching the throw during constant
        // evaluation is what stops the build.
        if (id > kHighestId || id < kLowestId || index[static_cast<std::size_t>(kHighestId - id)] != kNoRow)
            throw "core builtin ids must be distinct and inside the core blocks";
        // Distance below the highest id gives the slot: echo (-0x1001) goes to slot 0, lineno
        // (-0x1031) to slot 0x30 = 48, which then holds its row, 4. The rows need no id order;
        // timenow, for one, stands before datenow although its id is lower.
        index[static_cast<std::size_t>(kHighestId - id)] = static_cast<std::uint8_t>(row);
    }
    return index;
}

// Being constexpr forces the evaluation at compile time, so the checks in makeIdIndex cost nothing
// at run time and the index is ready before any code runs.
constexpr sIdIndex kIdIndex = makeIdIndex();

// The builtins whose arguments the call itself fixes: modes 0 by value, 1 by reference.
struct sArgumentPlan {
    std::int32_t id;
    // In argument order; only the first count entries are used and the rest are filler. A plan for
    // more than three arguments needs a larger array.
    std::array<std::int32_t, 3> modes;
    std::int32_t count;
};

// An id appears here at most once, as the search stops at the first match. pop takes its array by
// reference; envvarindex takes its first argument by value and gets the second and third back by
// reference.
constexpr std::array<sArgumentPlan, 3> kArgumentPlans{{
    {-0x1601, {0, 0, 0}, 1},  // count
    {-0x1603, {1, 0, 0}, 1},  // pop
    {-0x1303, {0, 1, 1}, 3},  // envvarindex
}};

// The builtins that only read their arguments, which are therefore lent the
// caller's variables instead of copies (sScriptArgumentLoan). sort and strsort
// are not among them: finding a sort key gives an empty inner array an element.
constexpr std::array<std::int32_t, 10> kReadingBuiltins{
    -0x1601,  // count
    -0x1602,  // push
    -0x1606,  // reverse
    -0x1608,  // join
    -0x160F,  // joinwithquotes
    -0x1609,  // min
    -0x160A,  // max
    -0x160B,  // shuffle
    -0x160C,  // find
    -0x160E,  // erase
};

}  // namespace

std::span<const sScriptCoreBuiltin> coreBuiltins()
{
    // The span views the constant table itself, so it and pointers to its rows stay valid for the
    // whole run.
    return kCoreBuiltins;
}

// Returns a pointer into the constant table, which the caller does not own, or null, which the
// caller must test for.
const sScriptCoreBuiltin* findCoreBuiltin(std::int32_t id)
{
    // Must precede the subtraction: id 0 would give -0x1001, which turns into a huge index once
    // cast to an unsigned type, and a large positive id would overflow the subtraction.
    if (id > kHighestId || id < kLowestId)
        return nullptr;
    // An id inside the range can still be a gap: -0x1005 leads to slot 4, which holds the mark and
    // so yields null.
    std::uint8_t row = kIdIndex[static_cast<std::size_t>(kHighestId - id)];
    return row == kNoRow ? nullptr : &kCoreBuiltins[row];
}

// An id not in the list, known or not, answers false, which keeps its arguments as copies. Before
// adding a builtin, make sure its handler leaves its arguments untouched, since a change would
// land in the caller's own variables.
bool coreBuiltinOnlyReads(std::int32_t id)
{
    for (std::int32_t reader : kReadingBuiltins)
        if (reader == id)
            return true;
    return false;
}

void registerCoreBuiltins(sScriptAssembler& assembler)
{
    // Builtins that share a handler are still registered one by one, so each script name keeps its
    // own id, and that id later tells the shared handler which member was called.
    for (const sScriptCoreBuiltin& builtin : kCoreBuiltins)
        assembler.registerBuiltin(builtin.id, std::string(builtin.name));
}

ereturnvalue callCoreBuiltin(sScriptInterpreter& interpreter, std::int32_t id, sScriptArray& arguments,
                             std::int32_t count, sScriptValue& result)
{
    const sScriptCoreBuiltin* builtin = findCoreBuiltin(id);
    // The raise does not return; the row is dereferenced right after it, so this has to stay the
    // only way past a null row.
    if (!builtin)
        interpreter.raiseRuntimeError(scripterror::unknownBuiltin);
    // The call object holds references to the caller's arguments and result and lives only until
    // the handler returns, so a handler must not keep it. The initialisers follow the field order
    // of sScriptBuiltinCall.
    sScriptBuiltinCall call{interpreter, *builtin, arguments, count, result};
    return builtin->handler(call);
}

// For envvarindex this adds the modes 0, 1, 1 to the frame and sets plannedCount to 3. An id
// without a plan leaves both the frame and plannedCount as they were, which is how the caller
// recognises that case.
void coreArgumentPlan(sScriptInterpreter& interpreter, std::int32_t id, sScriptCallFrame& frame,
                      std::int32_t& plannedCount)
{
    for (const sArgumentPlan& plan : kArgumentPlans) {
        if (plan.id != id)
            continue;
        // Modes are appended one at a time, so their order in the plan is the order of the
        // arguments.
        for (std::int32_t i = 0; i < plan.count; ++i)
            interpreter.addArgumentMode(frame, plan.modes[static_cast<std::size_t>(i)]);
        plannedCount = plan.count;
        return;
    }
}

// Not the handler of the same name in scriptbuiltins: this one takes plain text and needs no
// interpreter. The result code of the store is handed back unchanged.
ereturnvalue setGlobalEnvVar(std::string_view name, std::string_view value)
{
    return sScriptGlobalVariables::instance().set(name, value);
}

ereturnvalue getGlobalEnvVar(std::string_view name, std::string& value)
{
    return sScriptGlobalVariables::instance().get(name, value);
}

// The core's virtual operations; the server interpreter calls them for every
// id it does not know itself.
ereturnvalue sScriptInterpreter::registerBuiltins(sScriptAssembler& assembler)
{
    // Registration reports no result of its own, so this step always answers rvOK.
    registerCoreBuiltins(assembler);
    return rvOK;
}

void sScriptInterpreter::argumentPlan(std::int32_t builtinId, sScriptCallFrame& frame, std::int32_t& plannedCount)
{
    coreArgumentPlan(*this, builtinId, frame, plannedCount);
}

ereturnvalue sScriptInterpreter::callBuiltin(std::int32_t builtinId, sScriptArray& arguments, std::int32_t count,
                                             sScriptValue& result)
{
    // Passing *this hands the handlers the actual object, so virtual calls they make on the
    // interpreter reach a derived class's overrides.
    return callCoreBuiltin(*this, builtinId, arguments, count, result);
}

// Positions start at 1. The position is not compared with count here, so a handler checks the
// count first. The result is a reference to the cell, so assigning to it changes the argument
// itself, which is how a by-reference argument gets its new value.
sScriptValue& sScriptBuiltinCall::argument(std::int32_t position)
{
    return arguments[position];
}

void sScriptBuiltinCall::expectCount(std::int32_t expected)
{
    // The label, not the script name, goes into the error: count called with two arguments where
    // one is expected reports "size", expected 1, given 2.
    if (count != expected)
        interpreter.raiseArgCountError(builtin.label, expected, count, false);
}

void sScriptBuiltinCall::expectAtLeast(std::int32_t minimum)
{
    // The only count rule that passes true, marking the number as a lower bound rather than an
    // exact count.
    if (count < minimum)
        interpreter.raiseArgCountError(builtin.label, minimum, count, true);
}

void sScriptBuiltinCall::expectAtMost(std::int32_t maximum)
{
    // A handler with optional arguments pairs this with expectAtLeast to accept a range, for
    // instance 1 to 3.
    if (count > maximum)
        interpreter.raiseArgCountError(builtin.label, maximum, count, false);
}

std::string sScriptBuiltinCall::text(std::int32_t position)
{
    // The conversion goes into a separate cell, so the argument keeps its type and value. The text
    // is copied out because that cell is gone once the function returns.
    sScriptValue form;
    interpreter.valueToString(form, arguments[position]);
    return std::string(form.text());
}

void sScriptBuiltinCall::misuse(std::string_view message)
{
    // Declared as never returning, so a handler needs no return after it; raiseBuiltinError
    // therefore has to leave by other means than a normal return.
    interpreter.raiseBuiltinError(builtin.label, message);
}

ereturnvalue scriptbuiltins::notBuilt(sScriptBuiltinCall& call)
{
    // The same error as for an id without a row, so a script sees no difference between the two.
    // No return value is needed because the raise does not come back.
    call.interpreter.raiseRuntimeError(scripterror::unknownBuiltin);
}
