#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/file_time.h"
#include "foundation/result_codes.h"
#include "foundation/time_span.h"

// A calendar date and time as broken-down fields, GMT or local time of the
// machine. Month 0 marks the blank date (every number 0, isGmt true).
class sXPDateTime {
public:
    int year = 0;
    int month = 0;        // 1-12
    int day = 0;          // 1-31
    int hour = 0;         // 0-23
    int minute = 0;       // 0-59
    int second = 0;       // 0-59
    int millisecond = 0;  // 0-999
    int dayOfWeek = 0;    // Monday 1 to Sunday 7
    bool isGmt = true;

    sXPDateTime() = default;
    // The fields of the file time as UTC; blank for 0 or a time before 1601.
    explicit sXPDateTime(const sXPFileTime& fileTime) { setFileTime(fileTime); }

    void setFileTime(const sXPFileTime& fileTime);
    void setNow();
    void setToday();
    void clearTime();
    // Seconds since 1970-01-01 UTC, as file systems give them; a negative
    // value leaves the blank date.
    void setTime(std::int64_t secondsSince1970);
    void clear() { *this = sXPDateTime(); }
    bool isBlank() const { return month == 0; }

    // 1 when every field is in its range, else 4. Neither the year nor the
    // length of the month is checked.
    ereturnvalue validate() const;
    // 25 (fields kept) when out of range; else 1 with dayOfWeek recomputed and
    // isGmt set. A date that does not exist (31 April) becomes blank, still 1.
    ereturnvalue normalise();
    // UTC minus local time in minutes now (positive west of Greenwich); 0 for a
    // zone without daylight-saving rules.
    static int localOffsetMinutes();
    // Converts the fields between GMT and local time: 27 when they already are
    // what is asked, 14 for a blank date or for fields that cannot be
    // converted (which leave the blank date with the new flag), else 1.
    ereturnvalue toLocal();
    ereturnvalue toGmt();

    // Years and months move the fields; the day is never adjusted. The shorter
    // units move the instant through a file time: the result is GMT-flagged.
    void addYears(const sXPTimeSpanYears& span);
    void addMonths(const sXPTimeSpanMonths& span);
    void addDays(const sXPTimeSpanDays& span);
    void addHours(const sXPTimeSpanHours& span);
    void addMinutes(const sXPTimeSpanMinutes& span);
    void addSeconds(const sXPTimeSpanSeconds& span);
    void addMillis(const sXPTimeSpanMillis& span);

    // Field by field from year to millisecond; dayOfWeek and isGmt take no part.
    bool operator==(const sXPDateTime& other) const { return (*this <=> other) == 0; }
    std::strong_ordering operator<=>(const sXPDateTime& other) const;

    // Text forms; each replaces the text.
    void toStandardText(std::string& text) const;  // 2009/03/14 15:09:26.535 6 -0500
    void toHttpText(std::string& text) const;      // Sun, 06 Nov 1994 08:49:37 GMT
    void toTimeText(std::string& text) const;      // 15:09:26
    void toDateText(std::string& text) const;      // 2009-03-14
    void toStamp(std::string& text) const;         // 2009031415:09:26:535
    // Mode 0 date; 1, 2 date and time; 3 date and time without seconds;
    // 4, 5 (and any other) time; 6 time without seconds.
    void toLocaleText(std::string& text, int mode, bool asLocal) const;

    // Parsers: each starts from the blank date and leaves it behind unless it returns 1.
    // The HTTP date forms (RFC 1123, RFC 850, asctime): 1, 14 for an empty text, or 25.
    ereturnvalue parse(std::string_view text);
    ereturnvalue parseStamp(std::string_view text);
    // The locale's short date and time; the result is a GMT date.
    ereturnvalue parseLocaleText(std::string_view text, bool asLocal);
    // The script builtins' form: the format number is not used.
    ereturnvalue parseLocaleText(std::string_view text, int formatNumber, bool asLocal);

private:
    template <class Span>
    void moveInstant(const Span& span, void (sXPFileTime::*add)(const Span&));
};
