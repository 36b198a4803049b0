/*
 * Checks the scanner on whole texts: each text goes in through the read callback of a
 * ScannerInput, yylex is called until it returns 0, and the tokens are compared by code, value and
 * line. scanAll does that pulling and codes flattens its list into one string for the case tables.
 * The callback and the line counter belong to the scanner as a whole, so a ScannerInput must
 * outlive its scan and be gone before the next is made: its destructor removes whatever callback
 * is set.
 */
#include "script/scanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/script/scanner_input.h"

namespace {

// One token as the parser sees it, rendered as "code:value@line".
struct Token {
    int code = 0;
    int line = 0;
    std::string value;
};

// Reads just the field that belongs to the code, since one value object serves a whole scan and
// the others may hold leftovers. Floats come out with six decimals: 12.50 becomes 12.500000.
std::string render(int code, const sScriptTokenValue& value) {
    switch (code) {
    case TOKEN_BADCHAR: return std::to_string(value.character);
    case TOKEN_INTEGER: return std::to_string(value.integer);
    case TOKEN_FLOAT: return std::to_string(value.number);
    case TOKEN_STRING:
    case TOKEN_TEXT:
    case TOKEN_NAME:
    case TOKEN_VARIABLE:
    case TOKEN_REFERENCE: return value.text;
    default: return "";
    }
}

std::vector<Token> scanAll(std::string_view text, int startLine = 1) {
    ScannerInput input(text, startLine);
    std::vector<Token> tokens;
    sScriptTokenValue value;
    sScriptTokenLocation location;
    // The value is rendered before the next call because yylex writes into the same two objects
    // each time. Code 0 is not stored.
    for (int code; (code = yylex(value, location)) != 0;) tokens.push_back({code, location.line, render(code, value)});
    return tokens;
}

// "code value" pairs, blank-separated, lines left out.
std::string codes(std::string_view text) {
    std::string out;
    for (const Token& t : scanAll(text)) {
        if (!out.empty()) out += ' ';
        out += std::to_string(t.code);
        if (!t.value.empty()) out += ':' + t.value;
    }
    return out;
}

TEST(Scanner, RulePrioritiesAndLongestMatch) {
    struct Case {
        const char* text;
        const char* tokens;
    };
    // The longest match wins, so whileX is one name although it starts with a keyword, and $a--$b
    // gives the single code 305 where $a- -$b gives 45 twice. A float needs digits on both sides
    // of the point: 1. and .5 each fall apart into an integer and a 46. Integers wrap to 32 signed
    // bits, so 4294967295 gives -1. A quote without a partner becomes a bad character and scanning
    // goes on behind it. A # or // comment needs its line feed, while an unclosed block comment
    // swallows the rest.
    const Case cases[] = {
        {"WHILE wHiLe while", "273 273 273"},
        {"if else break continue function return global exit for to switch case default",
         "279 288 280 281 282 283 284 285 274 275 276 277 278"},
        {"True Event TRUE true EVENT event", "270:True 270:Event 260 260 265 265"},
        {"FALSE timeout NOTFOUND invalidinput EVENTFAILED", "261 262 263 264 266"},
        {"TYPE_NULL TYPE_INT TYPE_FLAGS32 TYPE_ARRAY TYPE_STRING TYPE_REFERENCE TYPE_DATE TYPE_FLOAT",
         "259:0 259:1 259:2 259:3 259:4 259:5 259:6 259:7"},
        {"type_int iffy whileX _a1", "270:type_int 270:iffy 270:whileX 270:_a1"},
        {"$a_1 &$b $1 $ &a", "271:$a_1 272:&$b 258:36 259:1 258:36 258:38 270:a"},
        {"12.50 1. .5", "267:12.500000 259:1 46 46 259:5"},
        {">= <= == != && || ! %", "297 298 299 300 295 296 307 301"},
        {"+= -= *= /= .= %= ++ -- [ ]", "289 290 291 292 293 294 304 305 308 309"},
        {"$a--$b", "271:$a 305 271:$b"},
        {"$a- -$b", "271:$a 45 45 271:$b"},
        {"|a\\|b| || |x", "269:|a\\|b| 296 258:124 270:x"},
        {"\"a\\\"b\" \"open", "268:\"a\\\"b\" 258:34 270:open"},
        {"\"a\\\nb\"", "258:34 270:a 258:92 270:b 258:34"},
        {"/* x * / ** */ */ y", "42 47 270:y"},
        {"/* /* */ z /* never closed", "270:z"},
        {"# line\n// line\nx # last", "270:x 258:35 270:last"},
        {"// last", "47 47 270:last"},
        {"@^~`'\\\x0b\x80", "258:64 258:94 258:126 258:96 258:39 258:92 258:11 258:128"},
        {"4294967296 2147483648 4294967295 2147483647", "259:0 259:-2147483648 259:-1 259:2147483647"},
        {" \t\f\r\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(codes(c.text), c.tokens) << c.text;
    for (const char* c = kScriptCharTokens; *c; ++c) EXPECT_EQ(codes(std::string(1, *c)), std::to_string(*c)) << *c;
}

TEST(Scanner, NulStartsNoTokenAndEndsALiteralsValue) {
    using namespace std::string_literals;
    EXPECT_EQ(codes("a\0b"s), "270:a 258:0 270:b");
    const std::vector<Token> tokens = scanAll("\"ab\0cd\" |x\0y|"s);
    // Two tokens, not more, show that each literal was matched through the NUL up to its closing
    // mark; only the stored text stops at the NUL.
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].code, TOKEN_STRING);
    EXPECT_EQ(tokens[0].value, "\"ab");
    EXPECT_EQ(tokens[1].code, TOKEN_TEXT);
    EXPECT_EQ(tokens[1].value, "|x");
}

TEST(Scanner, TokensCarryTheLineOnWhichTheyStart) {
    const char* text =
        "a\n"
        "\"one\ntwo\nthree\" b\n"
        "/* c\n c */ d # e\n"
        "|t\nu| f";
    const std::vector<Token> tokens = scanAll(text, 10);
    const std::vector<std::pair<int, int>> expected = {
        {TOKEN_NAME, 10}, {TOKEN_STRING, 11}, {TOKEN_NAME, 13}, {TOKEN_NAME, 15}, {TOKEN_TEXT, 16}, {TOKEN_NAME, 17}};
    ASSERT_EQ(tokens.size(), expected.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].code, expected[i].first) << i;
        EXPECT_EQ(tokens[i].line, expected[i].second) << i;
    }
    EXPECT_EQ(scannerLine(), 17);

    // CR LF line ends give the same tokens on the same lines.
    std::string crlf;
    for (const char* p = text; *p; ++p) crlf += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
    const std::vector<Token> again = scanAll(crlf, 10);
    ASSERT_EQ(again.size(), tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(again[i].line, tokens[i].line);
        EXPECT_EQ(again[i].value, tokens[i].value);
    }
}

TEST(Scanner, FloatsConvertTheWholeToken) {
    sScriptTokenValue value;
    sScriptTokenLocation location;
    // The second number exceeds the range of a double and becomes infinity, the third is too small
    // and becomes 0. Converting only the first 300 of the 400 nines would give a finite number.
    ScannerInput input("0.1 " + std::string(400, '9') + ".5 0." + std::string(400, '0') + "1");
    ASSERT_EQ(yylex(value, location), TOKEN_FLOAT);
    EXPECT_EQ(value.number, 0.1);
    ASSERT_EQ(yylex(value, location), TOKEN_FLOAT);
    EXPECT_TRUE(std::isinf(value.number));
    ASSERT_EQ(yylex(value, location), TOKEN_FLOAT);
    EXPECT_EQ(value.number, 0.0);
}

TEST(Scanner, TokenTextsAreCutAt3072Characters) {
    // The literal is 5000 characters with its quotes. Its value keeps the opening quote and 3071
    // x, so the closing quote is lost, but the token still takes up all 5000: the next one is the
    // name behind it.
    const std::string literal = "\"" + std::string(4998, 'x') + "\"";
    const std::vector<Token> tokens = scanAll(literal + " next");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].code, TOKEN_STRING);
    EXPECT_EQ(tokens[0].value, "\"" + std::string(3071, 'x'));
    EXPECT_EQ(tokens[1].value, "next");
}

TEST(Scanner, TokensAcrossTheBoundaryOfInputPiecesScanAsAnywhereElse) {
    const std::string pieces[] = {
        "\"a string\nover two lines\"", "|a text \\| literal|", "/* a block\n comment */ $after",
        "# a line comment\n$after", "12345.6789", "&$reference", "function", "&&", "4294967295",
        "\"unclosed", std::string(3000, 'n'),
    };
    for (const std::string& piece : pieces) {
        const std::vector<Token> alone = scanAll(piece);
        for (int offset : {1, 2, 5, 12, static_cast<int>(piece.size()) - 1}) {
            // A split needs at least one character on each side of the boundary, so short pieces
            // skip the larger offsets: && is split only after its first character.
            if (offset <= 0 || offset >= static_cast<int>(piece.size())) continue;
            // Blank lines before the piece, so that it starts offset characters before the boundary.
            const int before = kScannerReadSize - offset;
            std::string text(static_cast<std::size_t>(before), ' ');
            for (int i = 0; i < before; i += 100) text[static_cast<std::size_t>(i)] = '\n';
            // Line feeds sit at 0, 100, 200 and so on, so their number is before divided by 100,
            // rounded up: 250 characters would hold 3.
            const int lines = (before + 99) / 100;
            ScannerInput input(text + piece);
            std::vector<Token> across;
            sScriptTokenValue value;
            sScriptTokenLocation location;
            for (int code; (code = yylex(value, location)) != 0;)
                across.push_back({code, location.line, render(code, value)});
            EXPECT_LE(input.largestRequest, kScannerReadSize);
            ASSERT_EQ(across.size(), alone.size()) << piece << " at " << offset;
            for (std::size_t i = 0; i < alone.size(); ++i) {
                EXPECT_EQ(across[i].code, alone[i].code) << piece << " at " << offset;
                EXPECT_EQ(across[i].value, alone[i].value) << piece << " at " << offset;
                EXPECT_EQ(across[i].line, alone[i].line + lines) << piece << " at " << offset;
            }
        }
    }
}

// Scans to the end; the code thrown, or 0.
int scanFailure(const std::string& text) {
    ScannerInput input(text);
    sScriptTokenValue value;
    sScriptTokenLocation location;
    try {
        // Tokens are dropped, as only the throw counts. The input stands outside the try, so its
        // callback is removed on return in both outcomes.
        while (yylex(value, location) != 0) {
        }
    } catch (int code) {
        return code;
    }
    return 0;
}

TEST(Scanner, AMatchLongerThanTheBufferAllowsThrows2) {
    const int most = kScannerMaxMatch;
    struct Case {
        std::string text;
        int thrown;
    };
    // The limit holds per match, not per text: a leading x and blank leave it unchanged. Runs of
    // blanks and block comments are held to it too.
    const Case cases[] = {
        {std::string(static_cast<std::size_t>(most), 'a'), 0},
        {std::string(static_cast<std::size_t>(most + 1), 'a'), 2},
        {"x " + std::string(static_cast<std::size_t>(most), 'a') + " y", 0},
        {"x " + std::string(static_cast<std::size_t>(most + 1), 'a') + " y", 2},
        {std::string(static_cast<std::size_t>(most), ' ') + "x", 0},
        {std::string(static_cast<std::size_t>(most + 1), ' ') + "x", 2},
        // A string that never closes fails once its partial match, quote included, passes the limit.
        {"\"" + std::string(static_cast<std::size_t>(most - 1), 'a'), 0},
        {"\"" + std::string(static_cast<std::size_t>(most), 'a'), 2},
        {"/*" + std::string(static_cast<std::size_t>(most + 1), 'a') + "*/", 2},
        {std::string(40000, ' '), 2},
    };
    for (const Case& c : cases) EXPECT_EQ(scanFailure(c.text), c.thrown) << c.text.size();
    // The scanner is whole again after a reset.
    EXPECT_EQ(codes("after"), "270:after");
}

TEST(Scanner, ResetLeavesABlockCommentAndStartsOnTheGivenLine) {
    {
        ScannerInput input("/* open\n");
        sScriptTokenValue value;
        sScriptTokenLocation location;
        EXPECT_EQ(yylex(value, location), 0);
    }
    const std::vector<Token> tokens = scanAll("x", 7);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].value, "x");
    EXPECT_EQ(tokens[0].line, 7);
}

}  // namespace
