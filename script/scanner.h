#pragma once

#include <cstdint>
#include <functional>

#include "script/script_tokens.h"

// The value the scanner hands the parser with a token: by token an integer,
// a double, one byte, or a text of at most 3072 characters and a NUL (a
// longer token text is cut; a NUL byte inside a literal ends the copy).
struct sScriptTokenValue {
    std::int32_t integer = 0;
    double number = 0.0;
    std::uint8_t character = 0;
    char text[kScriptTokenTextMax + 1] = {};
};

// The line on which a token starts.
struct sScriptTokenLocation {
    std::int32_t line = 0;
};

// The scanner's input: stores at most maximum characters into buffer and
// answers how many, 0 at the end of the segment's text.
using sScriptScannerInput = std::function<int(char* buffer, int maximum)>;
// Text that no rule consumed would go here; every character is consumed by a
// rule, so it is installed for completeness only.
using sScriptScannerEcho = std::function<int(const char* text, int length)>;

// The scanner reads its input in pieces of this many characters and holds the
// unscanned rest in a buffer of kScannerBufferSize; a single match may be at
// most kScannerMaxMatch long, else the scan throws 2.
constexpr int kScannerReadSize = 8192;
constexpr int kScannerBufferSize = 16384;
constexpr int kScannerMaxMatch = kScannerBufferSize - 2;

// The scanner has one process-wide state; it is used only inside a compile,
// under the compiler's lock.
void setScannerInput(sScriptScannerInput input);
void setScannerEcho(sScriptScannerEcho echo);

// The next token code (0 at the end of the input), its value and its line.
// White space and comments give no token. Throws 2 when a match does not fit
// the buffer or the buffer cannot be had.
int yylex(sScriptTokenValue& value, sScriptTokenLocation& location);
// Sets the line counter, drops whatever is buffered, reads the input anew and
// leaves a block comment.
void resetScanner(int startLine);
// The line counter: the line the scanner has reached.
int scannerLine();
