// Fuzzes the script scanner and parser with one segment of source text. The
// run traps when a parse gives a result outside 0..2, throws another code than
// the scanner's 2, or hands over a statement without a tree; leaks of trees of
// unfinished statements show under AddressSanitizer.
#include "script/parse_node.h"
#include "script/parser.h"
#include "script/scanner.h"

#include "foundation/byte_buffer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sXPReadBuffer text;
    text.assignBytes(data, static_cast<int>(size));
    setScannerInput([&text](char* buffer, int maximum) { return text.read(buffer, maximum, true); });
    setParserHooks([](const sScriptParseNode* statement) { return statement == nullptr ? 1 : 0; }, nullptr);
    resetScanner(1);
    try {
        const int result = yyparse();
        if (result < 0 || result > 2) __builtin_trap();
    } catch (int code) {
        if (code != 2) __builtin_trap();
    }
    setScannerInput(nullptr);
    setParserHooks(nullptr, nullptr);
    return 0;
}
