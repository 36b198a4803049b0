#pragma once

#include <string>
#include <string_view>

// The text conversions of the script language, on byte strings. Each reads its
// source up to the first NUL byte (a NUL ends the conversion) and appends its
// output to the destination.

// TAB, LF, FF, CR, double quote and backslash become \t \n \f \r \" and \\.
void strEscape(std::string& destination, std::string_view source);
// Backslash sequences resolved: \" \$ \\ \n \r \t, and a backslash before any
// other byte gives that byte (\f gives f). A lone backslash at the very end
// is kept.
void strUnescape(std::string_view source, std::string& destination);
// strUnescape, then strTextToHtml.
void strEscapeToHtml(std::string& destination, std::string_view source);
// strHtmlToText, then strEscape.
void strHtmlToEscape(std::string& destination, std::string_view source);
// Entities for the bytes 1 to 127 that have one (quot, amp, lt, gt); TAB gives
// "&nbsp;", LF "<BR>\n", FF "<P>\n", CR nothing; every other byte is copied.
void strTextToHtml(std::string& destination, std::string_view source);
// The text of an HTML source: the source as it stands, as the system gives it.
void strHtmlToText(std::string_view source, std::string& destination);
// Each byte that cannot stand at its place in an identifier (a letter or "_"
// first, then also digits) becomes "_"; an empty source gives "_".
void makeIdentifier(std::string& destination, std::string_view source);
// Whether makeIdentifier gives the text back unchanged.
bool isIdentifierText(std::string_view text);
