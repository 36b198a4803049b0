// The date builtins: dates made from the clock, numbers and texts, written in
// the script's date format or as stamps, read field by field, moved, compared
// and converted between GMT and local time. The interpreter's dateFormat and
// localTime decide how a date becomes text.
#include <array>
#include <cstdint>
#include <string>

#include "foundation/calendar.h"
#include "foundation/date_time.h"
#include "foundation/file_time.h"
#include "script/core_builtins.h"
#include "script/interpreter.h"
#include "script/script_constants.h"
#include "script/script_array.h"
#include "script/script_value.h"

namespace {

enum : std::int32_t {
    kTimeNow = -0x1580,
    kFirstSegment = -0x1559,  // dateyear, then in order to datedayofweek
    kAddYears = -0x1565,
    kAddMonths = -0x1566,
    kAddDays = -0x1567,
    kAddHours = -0x1568,
    kAddMinutes = -0x1569,
    kAddSeconds = -0x156A,
    kFirstDiff = -0x156C,  // datediffsecs, datediffminutes, datediffdays, datediffhours
};

constexpr std::int32_t kHighestFormat = 6;

// The fields of dateyear to datedayofweek, in id order.
constexpr std::array<int sXPDateTime::*, 8> kSegments{
    &sXPDateTime::year,   &sXPDateTime::month,  &sXPDateTime::day,         &sXPDateTime::hour,
    &sXPDateTime::minute, &sXPDateTime::second, &sXPDateTime::millisecond, &sXPDateTime::dayOfWeek,
};

// Milliseconds per unit of datediffsecs, datediffminutes, datediffdays and datediffhours.
constexpr std::array<std::int64_t, 4> kDiffUnits{1000, 60000, 86400000, 3600000};

// The date of a date value; a value without a date payload reads blank.
sXPDateTime dateOf(const sScriptValue& value)
{
    const sXPDateTime* date = value.date();
    return date ? *date : sXPDateTime();
}

// The date form of an argument: a date copied, a text read as an HTTP date,
// anything else blank.
sXPDateTime dateForm(const sScriptValue& value)
{
    sScriptValue form;
    sScriptValue::toDate(form, value);
    return dateOf(form);
}

// Normalises fields just set; a date that fails becomes blank.
void normaliseOrBlank(sXPDateTime& date)
{
    if (date.normalise() != rvOK)
        date.clear();
}

bool yearInCalendar(std::int64_t year)
{
    return year >= calendarFirstYear && year <= calendarLastYear;
}

// Whether the date's instant, moved by amount units, stays a 100-ns count of
// 64 bits after 1601; a day that does not exist has no instant to move.
bool instantMoves(const sXPDateTime& date, std::int64_t amount, std::int64_t ticksPerUnit)
{
    const sXPFileTime instant(date);
    std::int64_t delta = 0;
    std::int64_t moved = 0;
    return !instant.isZero() && !__builtin_mul_overflow(amount, ticksPerUnit, &delta)
        && !__builtin_add_overflow(instant.ticks, delta, &moved) && moved > 0;
}

template <class Span>
void moveInstant(sXPDateTime& date, std::int64_t amount, void (sXPDateTime::*add)(const Span&))
{
    if (instantMoves(date, amount, Span::ticksPerUnit))
        (date.*add)(Span(amount));
    else
        date.clear();
}

// The date moved by amount in the unit of the dateadd builtin with that id.
// Checked: an amount that carries the year outside the calendar gives the
// blank date. The date keeps its zone flag, which the instant moves reset.
void addToDate(sXPDateTime& date, std::int32_t id, std::int32_t amount)
{
    if (date.isBlank())
        return;
    const bool wasGmt = date.isGmt;
    switch (id) {
    case kAddYears:
        if (!yearInCalendar(std::int64_t{date.year} + amount)) {
            date.clear();
            return;
        }
        date.addYears(sXPTimeSpanYears(amount));
        break;
    case kAddMonths: date.addMonths(sXPTimeSpanMonths(amount)); break;
    case kAddDays: moveInstant(date, amount, &sXPDateTime::addDays); break;
    case kAddHours: moveInstant(date, amount, &sXPDateTime::addHours); break;
    case kAddMinutes: moveInstant(date, amount, &sXPDateTime::addMinutes); break;
    case kAddSeconds: moveInstant(date, amount, &sXPDateTime::addSeconds); break;
    default: moveInstant(date, amount, &sXPDateTime::addMillis); break;
    }
    if (date.isBlank() || !yearInCalendar(date.year)) {
        date.clear();
        return;
    }
    date.isGmt = wasGmt;
}

}  // namespace

namespace scriptbuiltins {

ereturnvalue dateBlank(sScriptBuiltinCall& call)
{
    call.expectCount(0);
    call.result.setDate(nullptr);
    return rvOK;
}

ereturnvalue dateNow(sScriptBuiltinCall& call)
{
    call.expectCount(0);
    sXPDateTime date;
    if (call.builtin.id == kTimeNow)
        date.setNow();
    else
        date.setToday();
    call.result.setDate(date);
    return rvOK;
}

ereturnvalue dateFromNum(sScriptBuiltinCall& call)
{
    if (call.count != 6)
        call.expectCount(3);  // 4, 5 or 7 arguments are told that 3 were expected
    sXPDateTime date;
    date.year = call.argument(1).asInt();
    date.month = call.argument(2).asInt();
    date.day = call.argument(3).asInt();
    if (call.count == 6) {
        date.hour = call.argument(4).asInt();
        date.minute = call.argument(5).asInt();
        date.second = call.argument(6).asInt();
    }
    normaliseOrBlank(date);
    call.result.setDate(date);
    return rvOK;
}

ereturnvalue dateFromStr(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    sXPDateTime date;
    date.parseLocaleText(call.text(1), call.interpreter.localTime);  // a text that does not match leaves it blank
    call.result.setDate(date);
    return rvOK;
}

ereturnvalue dateToStr(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    sScriptValue form;
    sScriptValue::toDate(form, call.argument(1));
    call.interpreter.valueToString(call.result, form);
    return rvOK;
}

ereturnvalue dateFromStdStr(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    sXPDateTime date;
    date.parseStamp(call.text(1));  // blank unless it reads
    call.result.setDate(date);
    return rvOK;
}

ereturnvalue dateToStdStr(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    std::string stamp;
    dateForm(call.argument(1)).toStamp(stamp);
    call.result.setStringRef(stamp);
    return rvOK;
}

ereturnvalue dateSetFormat(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    const std::int32_t format = call.argument(1).asInt();
    if (format < 0 || format > kHighestFormat) {
        call.result.setInt(CONST_INVALIDINPUT);
        return rvOK;
    }
    call.interpreter.dateFormat = format;
    call.result.setInt(CONST_TRUE);
    return rvOK;
}

ereturnvalue dateFormat(sScriptBuiltinCall& call)
{
    call.expectCount(0);
    call.result.setInt(call.interpreter.dateFormat);
    return rvOK;
}

ereturnvalue setLocalTimeFormat(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    call.result.setInt(call.interpreter.localTime ? 1 : 0);
    call.interpreter.localTime = call.argument(1).asInt() != 0;
    return rvOK;
}

ereturnvalue localTimeFormat(sScriptBuiltinCall& call)
{
    call.expectCount(0);
    call.result.setInt(call.interpreter.localTime ? 1 : 0);
    return rvOK;
}

ereturnvalue secsToDhms(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    // The magnitude in 64 bits, so -2147483648 splits as 2147483648.
    std::int64_t seconds = call.argument(1).asInt();
    if (seconds < 0)
        seconds = -seconds;
    const std::int64_t parts[] = {seconds / 86400, seconds / 3600 % 24, seconds / 60 % 60, seconds % 60};
    sScriptValue built;
    sScriptArray& array = built.makeArray();
    for (std::int64_t part : parts)
        array.push().setInt(static_cast<std::int32_t>(part));
    call.result.swap(built);
    return rvOK;
}

ereturnvalue dateSegment(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    const sXPDateTime* date = call.argument(1).date();  // no conversion: a text gives 0
    const auto field = static_cast<std::size_t>(kFirstSegment - call.builtin.id);
    call.result.setInt(date ? date->*kSegments[field] : 0);
    return rvOK;
}

ereturnvalue dateAdd(sScriptBuiltinCall& call)
{
    call.expectCount(2);
    const std::int32_t amount = call.argument(2).asInt();
    const sScriptValue& value = call.argument(1);
    sXPDateTime date;
    if (value.type() == TYPE_DATE) {
        date = dateOf(value);
        addToDate(date, call.builtin.id, amount);
    }
    call.result.setDate(date);
    return rvOK;
}

ereturnvalue dateDiff(sScriptBuiltinCall& call)
{
    call.expectCount(2);
    // Fields read as moments whatever their zone; a blank date is 1601-01-01.
    const sXPFileTime a(dateForm(call.argument(1)));
    const sXPFileTime b(dateForm(call.argument(2)));
    const auto unit = static_cast<std::size_t>(kFirstDiff - call.builtin.id);
    call.result.setInt(scriptWrap(a.difference(b).count / kDiffUnits[unit]));
    return rvOK;
}

ereturnvalue gmtToLocal(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    sXPDateTime date = dateForm(call.argument(1));
    if (date.isGmt && !date.isBlank())
        date.toLocal();
    call.result.setDate(date);
    return rvOK;
}

ereturnvalue localToGmt(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    sXPDateTime date = dateForm(call.argument(1));
    if (!date.isGmt && !date.isBlank())
        date.toGmt();
    call.result.setDate(date);
    return rvOK;
}

ereturnvalue dateIsBlank(sScriptBuiltinCall& call)
{
    call.expectCount(1);
    const sXPDateTime* date = call.argument(1).date();
    call.result.setInt(date && !date->isBlank() ? CONST_FALSE : CONST_TRUE);
    return rvOK;
}

}  // namespace scriptbuiltins
