#pragma once

#include <string>
#include <vector>

// Splits a program text into words by the rules of the original platform's
// command lines. The first word (the program) ends at a blank or TAB outside
// double quotes, and each quote only switches quoting. In the words after it,
// 2n backslashes before a quote give n backslashes and the quote switches
// quoting; 2n+1 give n backslashes and a literal quote; "" inside quotes gives
// one literal quote; other backslashes are kept as they are.
void splitQuotedArguments(const std::string& text, std::vector<std::string>& words);
