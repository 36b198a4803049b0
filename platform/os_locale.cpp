/*
 * Builds date and time texts by walking a picture string and replacing runs of letters with
 * values. The public functions fill a sPictureValues and pick the picture; appendPicture splits it
 * into runs and appendElement writes each element. Everything is appended, so text the caller
 * already has stays in front.
 */
#include "platform/os_locale.h"

#include <cstddef>

namespace {

struct sPictureValues {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Pads with zeros on the left but never cuts: 5 with minDigits 2 gives "05", and 2024 with
// minDigits 2 stays "2024".
void appendNumber(std::string& text, int value, std::size_t minDigits)
{
    std::string digits = std::to_string(value);
    if (digits.size() < minDigits)
        text.append(minDigits - digits.size(), '0');
    text += digits;
}

// Appends one run of a picture letter ("yyyy", "h", "tt"); false when the
// letter is no picture element, so the caller copies it as it stands.
bool appendElement(char letter, std::size_t run, const sPictureValues& v, std::string& text)
{
    // Runs longer than two letters still pad to two digits; only the year treats them differently.
    const std::size_t width = run >= 2 ? 2 : 1;
    switch (letter) {
    case 'd': appendNumber(text, v.day, width); return true;
    case 'M': appendNumber(text, v.month, width); return true;
    case 'y':
        // For 2005, "yyyy" gives "2005", "yy" gives "05" and "y" gives "5".
        if (run >= 3)
            appendNumber(text, v.year, 4);
        else
            appendNumber(text, v.year % 100, width);
        return true;
    // On the 12-hour clock, hours 0 and 12 both show as 12, and 13 shows as 1.
    case 'h': appendNumber(text, v.hour % 12 == 0 ? 12 : v.hour % 12, width); return true;
    case 'H': appendNumber(text, v.hour, width); return true;
    case 'm': appendNumber(text, v.minute, width); return true;
    case 's': appendNumber(text, v.second, width); return true;
    case 't': {
        const std::string_view designator = v.hour < 12 ? sOSLocale::amDesignator() : sOSLocale::pmDesignator();
        text += run >= 2 ? designator : designator.substr(0, 1);
        return true;
    }
    default: return false;
    }
}

// Formats a picture string as the system's date and time formatting does:
// runs of picture letters, text in single quotes copied as it stands.
void appendPicture(std::string_view picture, const sPictureValues& values, bool withSeconds, std::string& text)
{
    const std::size_t start = text.size();
    // Literals do not move this mark, so the separator before a skipped seconds element can still
    // be taken back.
    std::size_t sinceLastElement = text.size();  // where the literal after the last element began
    for (std::size_t i = 0; i < picture.size();) {
        const char c = picture[i];
        if (c == '\'') {
            const std::size_t close = picture.find('\'', i + 1);
            // A quote that is never closed runs to the end of the picture.
            const std::size_t end = close == std::string_view::npos ? picture.size() : close;
            text.append(picture.substr(i + 1, end - i - 1));
            i = end == picture.size() ? end : end + 1;
            continue;
        }
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c)
            ++run;
        // With "h:mm:ss tt" and 21:05:07, the text is "9:05:" when the seconds come up. Cutting
        // back to the mark after "05" drops the colon, and the rest makes "9:05 PM".
        if (c == 's' && !withSeconds) {
            text.resize(sinceLastElement > start ? sinceLastElement : start);
        } else if (appendElement(c, run, values, text)) {
            sinceLastElement = text.size();
        } else {
            text.append(picture.substr(i, run));
            i += run;
            continue;
        }
        i += run;
    }
}

}  // namespace

void sOSLocale::appendShortDate(int year, int month, int day, std::string& text)
{
    sPictureValues values;
    values.year = year;
    values.month = month;
    values.day = day;
    appendPicture(shortDateFormat(), values, true, text);
}

void sOSLocale::appendTime(int hour, int minute, int second, bool withSeconds, std::string& text)
{
    sPictureValues values;
    values.hour = hour;
    values.minute = minute;
    values.second = second;
    appendPicture(timeFormat(), values, withSeconds, text);
}
