#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result_codes.h"

class sXPByteBuffer;

// Text helpers over byte strings. Letters, digits and white space are those of
// the "C" locale. Positions and lengths are int; -1 means not found. Read-only
// arguments are views, so a std::string, a literal or a slice all pass without
// a copy; outputs and in-place arguments are std::string.

// Comparison and search.
int strCompare(std::string_view a, std::string_view b);           // -1, 0, 1; stops at a NUL
int strCompareNoCase(std::string_view a, std::string_view b);     // <0, 0, >0
int strCompareNoCaseN(std::string_view a, std::string_view b, int n);
bool strEqualUnquoted(std::string_view a, std::string_view b, bool ignoreCase);
int strFind(std::string_view text, std::string_view needle);
int strFindNoCase(std::string_view text, std::string_view needle);
int strFindLast(std::string_view text, std::string_view needle);

// Case.
void strToUpperCase(std::string_view source, std::string& destination);
void strToLowerCase(std::string_view source, std::string& destination);
void strMakeUpper(std::string& text);
void strCapitalise(std::string& text);

// Cutting. An empty separator means the first blank or TAB.
bool strSplitFirst(std::string_view text, std::string& head, std::string& rest,
                   std::string_view separator);
bool strSplitFirstQuoted(std::string_view text, std::string& head, std::string& rest,
                         std::string_view separator);
int strSplit(std::string_view separator, std::string_view text, std::vector<std::string>& parts,
             bool plain, bool skipEmpty, int limit);
// strSplit with a plain separator and parts.size() as the limit, into views of
// text instead of copies; the count of parts.
int strSplitViews(std::string_view separator, std::string_view text, std::span<std::string_view> parts,
                  bool skipEmpty);
// Reads the line at position: 1 (a line with text), 14 (an empty line) or 33 (end of data).
ereturnvalue bufferGetLine(const sXPByteBuffer& buffer, int& position, std::string& line);
void strSubstr(std::string_view source, std::string& destination, int start, int count);

// Trimming (CR, LF, blank, TAB) and quoting, in place.
std::string& strTrimLeft(std::string& text);
std::string& strTrimRight(std::string& text);
std::string& strTrimBoth(std::string& text);
// strTrimBoth for a view: the part of text without those bytes at either end.
std::string_view strTrimmedView(std::string_view text);
void strUnquote(std::string& text);
void strQuote(std::string& text, bool skipIfQuoted, bool onlyIfBlank);
// Ensures the text ends with the path separator, which on this platform is '/'.
void strEnsureTrailingBackslash(std::string& text);

// Numbers. strToInt and strToUnsigned parse as atoi does, saturating at
// INT_MAX / INT_MIN instead of overflowing.
void intToString(std::string& destination, int value);
void strAppendInt(std::string& destination, int value);
void doubleToString(std::string& destination, double value);
int strToInt(std::string_view text);
double strToDouble(std::string_view text);
bool strToUnsigned(std::string_view text, int& value);
// 1 to 9 digits 0-9. The flag is accepted for the script builtins' form and changes nothing.
bool strIsPositiveInt(std::string_view text, bool flag = false);
bool clampToRange(int& value, int min, int max);
int hexDigitValue(char c);
char hexDigit(int value);
