#pragma once

#include <string>
#include <string_view>

// The locale's date and time texts. The process never switches locales: these
// are the United States defaults that the system's texts were designed around.
struct sOSLocale {
    static std::string_view shortDateFormat() { return "M/d/yyyy"; }
    static std::string_view timeFormat() { return "h:mm:ss tt"; }
    static std::string_view dateSeparator() { return "/"; }
    static std::string_view timeSeparator() { return ":"; }
    static std::string_view amDesignator() { return "AM"; }
    static std::string_view pmDesignator() { return "PM"; }

    // Appends the date in the short date format. The caller passes a date
    // that exists in the calendar.
    static void appendShortDate(int year, int month, int day, std::string& text);
    // Appends the time in the time format; without seconds the seconds and the
    // separator before them are left out ("h:mm tt").
    static void appendTime(int hour, int minute, int second, bool withSeconds, std::string& text);
};
