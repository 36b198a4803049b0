#pragma once

#include "foundation/result_codes.h"

#include <cstdint>
#include <string>
#include <string_view>

// Percent-encoding and decoding of URL texts, dot-segment removal and the
// character search the URL parser is built on. Every byte counts as an unsigned
// value 0-255; bytes 0x80-0xFF are never letters, digits or white space here.

// Replaces text by its form-value encoding ("a b&c" -> "a%20b%26c", or "a+b%26c"
// with spaceAsPlus). rvOK, or rvEmpty for an empty text.
ereturnvalue urlEncodeText(std::string& text, bool spaceAsPlus);

// Decodes text in place, '+' as a blank. rvOK; rvDataError for a malformed or cut
// escape; rvReject when an escape decoded to '/' or NUL (the text is decoded all
// the same). The code of the last irregularity wins.
ereturnvalue urlDecodeText(std::string& text);

// As urlDecodeText, but '+' stays '+' (request paths).
ereturnvalue urlUnescapePath(std::string& text);

// output := input with the bytes that are not allowed in a path escaped; '%' is
// kept, so escaped text passes through. rvOK, or rvEmpty for an empty output.
ereturnvalue urlEscapePath(std::string_view input, std::string& output);

// Removes "." and ".." segments in place; separator is '/' or '\'.
void urlRemoveDotSegments(std::string& path, char separator);

// Stop rules of urlFindChar.
enum eurlfindmode {
    urlFindAfterSpace = 0,   // only white space may stand before the character
    urlFindBeforeSpace = 1,  // stops at white space
    urlFindSchemeChars = 2,  // stops at a byte that cannot be in a URL scheme
    urlFindAnywhere = 3,     // never stops
};

// Looks for c in text[from, to] (both inclusive), forwards or backwards, under
// the stop rule of mode. position := the hit, or -1; true when found.
bool urlFindChar(std::string_view text, int32_t from, int32_t to, int32_t& position, char c,
                 int mode, bool backwards);
