#pragma once

#include <cstdint>

// The Gregorian calendar from 1601-01-01 (a Monday), the first day of file
// times, to the end of 30827, the last year a file time is converted for.
constexpr int calendarFirstYear = 1601;
constexpr int calendarLastYear = 30827;

bool calendarIsLeapYear(int year);
// 28 to 31; 0 for a month outside 1-12.
int calendarDaysInMonth(int year, int month);
// True for a day that exists in a year from 1601 to 30827.
bool calendarDateExists(int year, int month, int day);
// Days since 1601-01-01 of a date that exists.
std::int64_t calendarDayNumber(int year, int month, int day);
// The date of a day number (0 or more), with its day of the week, Monday 1 to Sunday 7.
void calendarDateOfDay(std::int64_t dayNumber, int& year, int& month, int& day, int& dayOfWeek);
