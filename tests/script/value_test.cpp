/*
 * Checks the script value type: its setters, its conversions between types, and the operators
 * built on them. The tests are mostly tables of named cases, each run through one conversion or
 * operator that writes into a result value. That result is often reused and holds another type
 * beforehand, so leftovers of an earlier payload would show. Later tests cover ownership: copies
 * share their text until one changes, assignment from inside the target must work, and copies may
 * be made on several threads.
 */
#include "script/script_value.h"

#include "foundation/date_time.h"
#include "script/script_array.h"

#include "tests/script/value_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The elements are 0 to count - 1. Arrays count as their length in arithmetic and comparisons, so
// the tables mostly use the count alone.
sScriptValue arrayOf(int count) {
    sScriptValue v;
    sScriptArray& array = v.makeArray();
    for (int i = 0; i < count; ++i) array.push().setInt(i);
    return v;
}

// The hour is fixed at 8, and the weekday is taken as given rather than worked out from the date,
// so a test can make two dates that differ in weekday alone.
sScriptValue dateValue(int year, int month, int day, int dayOfWeek, bool gmt) {
    sXPDateTime date;
    date.year = year;
    date.month = month;
    date.day = day;
    date.hour = 8;
    date.dayOfWeek = dayOfWeek;
    date.isGmt = gmt;
    sScriptValue v;
    v.setDate(date);
    return v;
}

std::string textOf(const sScriptValue& v) {
    sScriptValue text;
    sScriptValue::toString(text, v);
    EXPECT_EQ(text.type(), TYPE_STRING);
    // Copied by length, so a NUL inside the text survives.
    return std::string(text.text());
}

using Operator = std::function<void(sScriptValue&, const sScriptValue&, const sScriptValue&)>;

TEST(Value, ArithmeticWrapsTruncatesAndNeverTraps) {
    struct Case {
        const char* name;
        Operator op;
        sScriptValue a, b;
        std::int32_t expected;
    };
    // Operands become 32-bit integers before the operation and the result wraps. 65536 * 65537 is
    // 2^32 + 65536, which leaves 65536. 1.9 + 1.9 is 1 + 1, so 2 and not 3. Division truncates
    // toward zero, and a zero divisor gives 0. INT_MIN / -1 would be 2^31, which does not fit, and
    // wraps to INT_MIN.
    const std::vector<Case> cases = {
        {"max + 1", valueAdd, intValue(INT_MAX), intValue(1), INT_MIN},
        {"min - 1", valueSub, intValue(INT_MIN), intValue(1), INT_MAX},
        {"product wraps", valueMul, intValue(65536), intValue(65537), 65536},
        {"min * -1", valueMul, intValue(INT_MIN), intValue(-1), INT_MIN},
        {"7 / 0", valueDiv, intValue(7), intValue(0), 0},
        {"7 % 0", valueMod, intValue(7), intValue(0), 0},
        {"-7 / 2", valueDiv, intValue(-7), intValue(2), -3},
        {"-7 % 2", valueMod, intValue(-7), intValue(2), -1},
        {"min / -1", valueDiv, intValue(INT_MIN), intValue(-1), INT_MIN},
        {"min % -1", valueMod, intValue(INT_MIN), intValue(-1), 0},
        {"1.9 + 1.9", valueAdd, floatValue(1.9), floatValue(1.9), 2},
        {"texts 7 * 6", valueMul, textValue("7"), textValue("6"), 42},
        {"array + null", valueAdd, arrayOf(3), sScriptValue(), 3},
        {"1 && 0", valueAnd, intValue(1), intValue(0), 0},
        {"2 && text 3", valueAnd, intValue(2), textValue("3"), 1},
        {"0 || text abc", valueOr, intValue(0), textValue("abc"), 0},
        {"0 || 5", valueOr, intValue(0), intValue(5), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sScriptValue r;
        // The operator has to drop this text and leave an integer behind.
        r.setText("old payload");
        c.op(r, c.a, c.b);
        EXPECT_EQ(r.type(), TYPE_INT);
        EXPECT_EQ(r.number(), c.expected);
    }
    sScriptValue r;
    // The least integer has no positive counterpart in 32 bits, so negation gives it back.
    valueNeg(r, intValue(INT_MIN));
    EXPECT_EQ(r.number(), INT_MIN);
    valueNot(r, textValue("0"));
    EXPECT_EQ(r.number(), 1);
    valueNot(r, floatValue(0.5));
    EXPECT_EQ(r.number(), 1);  // 0.5 truncates to 0
}

TEST(Value, NumberConversions) {
    sScriptValue nan = textValue("nan");
    sScriptValue huge;
    // 1e400 is beyond the range of a double, so the conversion yields infinity.
    sScriptValue::toFloat(huge, textValue("1e400"));
    struct Case {
        const char* name;
        sScriptValue value;
        std::int32_t asInt;
        double asFloat;
    };
    // Text is read for each target on its own: "-3.5e1" is -3 as an integer, where reading stops
    // at the point, but -35 as a float. A float is truncated and keeps its low 32 bits, so 2^32 +
    // 5 gives 5; from 2^63 on the result is 0. Flags share the bits of an integer, yet become a
    // float as an unsigned number.
    const std::vector<Case> cases = {
        {"null", sScriptValue(), 0, 0.0},
        {"text 12abc", textValue("12abc"), 12, 12.0},
        {"text abc", textValue("abc"), 0, 0.0},
        {"blank then 42", textValue(" 42"), 42, 42.0},
        {"text -3.5e1", textValue("-3.5e1"), -3, -35.0},
        {"float -3.99", floatValue(-3.99), -3, -3.99},
        {"float 2^32 + 5", floatValue(4294967301.0), 5, 4294967301.0},
        {"float 2^63", floatValue(9223372036854775808.0), 0, 9223372036854775808.0},
        {"float -2^63", floatValue(-9223372036854775808.0), 0, -9223372036854775808.0},
        {"float 1e400 from text", huge, 0, HUGE_VAL},
        {"flags 0xFFFFFFFF", flagsValue(0xFFFFFFFFu), -1, 4294967295.0},
        {"array of 3", arrayOf(3), 3, 3.0},
        {"date", dateValue(2024, 5, 6, 1, true), 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sScriptValue r;
        sScriptValue::toInt(r, c.value);
        EXPECT_EQ(r.type(), TYPE_INT);
        EXPECT_EQ(r.number(), c.asInt);
        sScriptValue::toFlags(r, c.value);
        EXPECT_EQ(r.type(), TYPE_FLAGS32);
        EXPECT_EQ(r.number(), c.asInt);
        sScriptValue::toFloat(r, c.value);
        EXPECT_EQ(r.type(), TYPE_FLOAT);
        EXPECT_EQ(r.floatNumber(), c.asFloat);
    }
    // toint(tofloat(...)) of a NaN made from text, and of an infinity.
    sScriptValue x, n;
    sScriptValue::toFloat(x, nan);
    // A NaN is not equal even to itself, so it cannot go through the equality check of the table.
    EXPECT_TRUE(std::isnan(x.floatNumber()));
    sScriptValue::toInt(n, x);
    EXPECT_EQ(n.number(), 0);
    sScriptValue::toInt(n, huge);
    EXPECT_EQ(n.number(), 0);
    EXPECT_EQ(sScriptValue::floatToInt(-HUGE_VAL), 0);
}

TEST(Value, TextForms) {
    sScriptValue blankDate;
    blankDate.setDate(nullptr);
    struct Case {
        const char* name;
        sScriptValue value;
        std::string text;
    };
    // Floats have six decimals, and flags print as a signed number. The date is not marked as GMT,
    // yet its text ends in GMT and shows the hour unshifted.
    const std::vector<Case> cases = {
        {"null", sScriptValue(), ""},
        {"int", intValue(-42), "-42"},
        {"flags", flagsValue(0xFFFFFFFFu), "-1"},
        {"2.5", floatValue(2.5), "2.500000"},
        {"-0.1", floatValue(-0.1), "-0.100000"},
        {"array of 3", arrayOf(3), "3"},
        {"blank date", blankDate, "BLANK"},
        {"date", dateValue(1994, 11, 6, 7, false), "Sun, 06 Nov 1994 08:00:00 GMT"},
        {"text with NUL", textValue(std::string_view("a\0b", 3)), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textOf(c.value), c.text);
        // makeString() converts in place, so it works on a copy and leaves the case as it was.
        sScriptValue made = c.value;
        sScriptValue::makeString(made);
        EXPECT_EQ(made.type(), TYPE_STRING);
        EXPECT_EQ(made.text(), c.text);
    }
    sScriptValue ref;
    // The sign tells the kinds of reference apart: -3 is local and 4 is not.
    ref.setRef(-3);
    EXPECT_EQ(textOf(ref), "-3");
    EXPECT_TRUE(sScriptValue::isLocalRef(ref));
    ref.setRef(4);
    EXPECT_FALSE(sScriptValue::isLocalRef(ref));
    // The largest double has its whole fixed-notation text.
    char expected[400];
    // 1e308 has 309 digits before the point, so with the point and six decimals the text is 316
    // characters. A fixed buffer sized for ordinary numbers would cut it; 400 leaves room for the
    // sign and the closing NUL too.
    std::snprintf(expected, sizeof expected, "%f", 1e308);
    std::string big = textOf(floatValue(1e308));
    EXPECT_GT(big.size(), 300u);
    EXPECT_EQ(big, expected);
    std::snprintf(expected, sizeof expected, "%f", -1.7976931348623157e308);
    EXPECT_EQ(textOf(floatValue(-1.7976931348623157e308)), expected);
}

TEST(Value, Setters) {
    sScriptValue v;
    EXPECT_EQ(v.type(), TYPE_NULL);
    EXPECT_EQ(v.setInt(7), 7);
    // A NUL character gives an empty text, not a text of one byte.
    v.setChar('\0');
    EXPECT_EQ(v.type(), TYPE_STRING);
    EXPECT_EQ(v.text(), "");
    v.setChar('x');
    EXPECT_EQ(v.text(), "x");
    // A null pointer gives an empty value of the type asked for, not a null value. The same holds
    // for the string, float, array and date setters below.
    v.setCString(nullptr);
    EXPECT_EQ(v.type(), TYPE_STRING);
    EXPECT_EQ(v.text(), "");
    v.setString(nullptr);
    EXPECT_EQ(v.text(), "");
    std::string s("abc");
    v.setString(&s);
    EXPECT_EQ(v.text(), "abc");
    EXPECT_STREQ(v.cText(), "abc");
    v.setFloatFrom(nullptr);
    EXPECT_EQ(v.type(), TYPE_FLOAT);
    EXPECT_EQ(v.floatNumber(), 0.0);
    v.setArray(nullptr);
    ASSERT_NE(v.array(), nullptr);
    EXPECT_EQ(v.array()->count(), 0);
    v.setDate(nullptr);
    ASSERT_NE(v.date(), nullptr);
    EXPECT_TRUE(v.date()->isBlank());
    v.setNull();
    EXPECT_EQ(v.type(), TYPE_NULL);
    // Asking for the array of a value that holds none gives a null pointer, so callers must check
    // the type or the pointer.
    EXPECT_EQ(v.array(), nullptr);
}

TEST(Value, ConversionsToArrayAndDate) {
    sScriptValue r;
    // A value that is no array becomes an empty array; the 5 does not turn into an element.
    sScriptValue::toArray(r, intValue(5));
    ASSERT_NE(r.array(), nullptr);
    EXPECT_EQ(r.array()->count(), 0);
    sScriptValue source = arrayOf(3);
    sScriptValue::toArray(r, source);
    ASSERT_EQ(r.array()->count(), 3);
    EXPECT_NE(r.array(), source.array());  // a copy, never shared
    sScriptValue::toDate(r, textValue("Sun, 06 Nov 1994 08:49:37 GMT"));
    ASSERT_NE(r.date(), nullptr);
    EXPECT_EQ(r.date()->year, 1994);
    // Text that cannot be read as a date gives a blank date, and so does an integer. The type is a
    // date in either case, so isBlank() is how a caller notices.
    sScriptValue::toDate(r, textValue("not a date"));
    EXPECT_TRUE(r.date()->isBlank());
    sScriptValue::toDate(r, intValue(5));
    EXPECT_EQ(r.type(), TYPE_DATE);
    EXPECT_TRUE(r.date()->isBlank());
}

TEST(Value, Comparisons) {
    struct Case {
        const char* name;
        sScriptValue a, b;
        escriptcompare op;
        bool expected;
    };
    sScriptValue nan;
    sScriptValue::toFloat(nan, textValue("nan"));
    // Two texts compare byte by byte as unsigned values, up to a NUL: "B" is 0x42 and "a" is 0x61,
    // so "a" is not less, and "10" comes before "9". Two floats compare as floats. Text or float
    // against an integer compares as integers, so "abc" equals 0 and 1.5 equals 1. With a NaN, !=
    // holds and <= does not.
    const std::vector<Case> cases = {
        {"text a < text B", textValue("a"), textValue("B"), COMPARE_LT, false},
        {"abc == ABC", textValue("abc"), textValue("ABC"), COMPARE_EQ, false},
        {"prefix is smaller", textValue("ab"), textValue("abc"), COMPARE_LT, true},
        {"unsigned bytes", textValue("\xe9"), textValue("a"), COMPARE_GT, true},
        {"after a NUL", textValue(std::string_view("ab\0x", 4)), textValue(std::string_view("ab\0y", 4)), COMPARE_EQ,
         true},
        {"text 10 < text 9", textValue("10"), textValue("9"), COMPARE_LT, true},
        {"int 10 < text 9", intValue(10), textValue("9"), COMPARE_LT, false},
        {"text abc == 0", textValue("abc"), intValue(0), COMPARE_EQ, true},
        {"float vs float", floatValue(1.5), floatValue(1.25), COMPARE_GT, true},
        {"float vs int as ints", floatValue(1.5), intValue(1), COMPARE_EQ, true},
        {"NaN != NaN", nan, nan, COMPARE_NE, true},
        {"NaN <= NaN", nan, nan, COMPARE_LE, false},
        {"arrays by count", arrayOf(2), arrayOf(2), COMPARE_EQ, true},
        {"array vs int", arrayOf(3), intValue(2), COMPARE_GT, true},
        {"dates ignore weekday and zone", dateValue(2020, 1, 2, 3, true), dateValue(2020, 1, 2, 5, false),
         COMPARE_EQ, true},
        {"dates by field", dateValue(2020, 1, 2, 3, true), dateValue(2020, 2, 1, 3, true), COMPARE_LT, true},
        {"int >= int", intValue(-1), intValue(-1), COMPARE_GE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valueCompareFast(c.op, c.a, c.b), c.expected);
    }
    // The operands 3 and "2" compare as integers, so 3 is the greater one; the flag is the
    // expected outcome.
    const std::vector<std::pair<Operator, bool>> operators = {
        {valueLess, false}, {valueGreater, true}, {valueLessEqual, false},
        {valueGreaterEqual, true}, {valueNotEqual, true}, {valueEqual, false},
    };
    for (const auto& [op, expected] : operators) {
        sScriptValue r;
        op(r, intValue(3), textValue("2"));
        EXPECT_EQ(r.type(), TYPE_INT);
        EXPECT_EQ(r.number(), expected ? 1 : 0);
    }
    EXPECT_EQ(commonCompareType(textValue("1"), intValue(1)), TYPE_INT);
    EXPECT_EQ(commonCompareType(floatValue(1), floatValue(1)), TYPE_FLOAT);
}

// The last argument says whether case counts. Ignoring it, "a" comes before "B"; minding it, "a"
// is 0x61 and "B" 0x42, so "a" is the greater.
TEST(Value, TextComparisonsWithCaseFlag) {
    sScriptValue r;
    stringEqual(r, textValue("abc"), textValue("ABC"), false);
    EXPECT_EQ(r.number(), 1);
    stringEqual(r, textValue("abc"), textValue("ABC"), true);
    EXPECT_EQ(r.number(), 0);
    stringLess(r, textValue("a"), textValue("B"), false);
    EXPECT_EQ(r.number(), 1);
    stringGreater(r, textValue("a"), textValue("B"), true);
    EXPECT_EQ(r.number(), 1);
    stringLessEqual(r, textValue("x"), textValue("X"), false);
    EXPECT_EQ(r.number(), 1);
    stringGreaterEqual(r, textValue("a"), textValue("b"), true);
    EXPECT_EQ(r.number(), 0);
    // Both sides are compared as text here, so the integer 12 becomes "12" first.
    stringNotEqual(r, intValue(12), textValue("12"), true);
    EXPECT_EQ(r.number(), 0);
    // The quotes around the first text are left out of the comparison, while the case flag still
    // applies.
    stringEqualUnquoted(r, textValue("\"Abc\""), textValue("abc"), false);
    EXPECT_EQ(r.number(), 1);
    stringEqualUnquoted(r, textValue("\"Abc\""), textValue("abc"), true);
    EXPECT_EQ(r.number(), 0);
}

TEST(Value, BlankTest) {
    sScriptValue nan;
    sScriptValue::toFloat(nan, textValue("nan"));
    sScriptValue blankDate;
    blankDate.setDate(nullptr);
    struct Case {
        const char* name;
        sScriptValue value;
        bool blank;
    };
    // Blank means null, zero, empty or a blank date, and a NaN counts too. A text of one blank is
    // not blank, and neither is 0.1, although it would truncate to 0 as an integer.
    const std::vector<Case> cases = {
        {"null", sScriptValue(), true},      {"int 0", intValue(0), true},
        {"int 1", intValue(1), false},       {"flags 0", flagsValue(0), true},
        {"float 0.0", floatValue(0.0), true}, {"float NaN", nan, true},
        {"float 0.1", floatValue(0.1), false}, {"empty text", textValue(""), true},
        {"one blank", textValue(" "), false}, {"empty array", arrayOf(0), true},
        {"array", arrayOf(1), false},        {"blank date", blankDate, true},
        {"date", dateValue(2020, 1, 1, 3, true), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sScriptValue::isBlank(c.value), c.blank);
    }
}

TEST(Value, ConcatenationAndInPlaceAppend) {
    sScriptValue r;
    // Each side takes its text form first, so 2.5 brings its six decimals: "1" and "2.500000" join
    // to "12.500000".
    valueConcat(r, intValue(1), floatValue(2.5));
    EXPECT_EQ(r.text(), "12.500000");
    valueConcat(r, sScriptValue(), arrayOf(2));
    EXPECT_EQ(r.text(), "2");
    // Integers in their decimal form, the least one included.
    valueConcat(r, intValue(-2147483647 - 1), intValue(0));
    EXPECT_EQ(r.text(), "-21474836480");
    valueConcat(r, textValue("item"), intValue(2147483647));
    EXPECT_EQ(r.text(), "item2147483647");
    valueConcat(r, intValue(-7), textValue(""));
    EXPECT_EQ(r.text(), "-7");
    sScriptValue s = textValue("ab");
    // Both operands are the same value, which must come out unchanged.
    valueConcat(r, s, s);
    EXPECT_EQ(r.text(), "abab");
    EXPECT_EQ(s.text(), "ab");
    // A text appended to itself, in place and across a regrowth.
    sScriptValue grow = textValue("xy");
    // Two characters doubled ten times make 2048. The view passed in points into the very text
    // being extended, so its bytes must still be readable when the text moves to larger memory.
    for (int i = 0; i < 10; ++i) grow.appendText(grow.text());
    EXPECT_EQ(grow.text().size(), 2048u);
    EXPECT_EQ(grow.text().substr(2040), "xyxyxyxy");
    sScriptValue number = intValue(5);
    // Appending to an integer turns it into its text form first.
    number.appendText("!");
    EXPECT_EQ(number.text(), "5!");
}

TEST(Value, CopiesShareTextUntilOneChanges) {
    sScriptValue a = textValue("shared text");
    sScriptValue b = a;
    // The same address shows that the copy took no memory of its own for the text.
    EXPECT_EQ(a.text().data(), b.text().data());
    // The text is shared at this point, so the append must detach b first or a would change with
    // it.
    b.appendText("!");
    EXPECT_EQ(a.text(), "shared text");
    EXPECT_EQ(b.text(), "shared text!");
    EXPECT_NE(a.text().data(), b.text().data());
    // Self-assignment and assignment from inside the target.
    sScriptValue::assign(a, a);
    EXPECT_EQ(a.text(), "shared text");
    sScriptValue outer = arrayOf(0);
    outer.array()->push().setText("inner");
    // The source is an element of the array that the assignment releases. Its content has to be
    // secured before the old array goes, or the source would be gone before it is read.
    sScriptValue::assign(outer, (*outer.array())[0]);
    EXPECT_EQ(outer.text(), "inner");
    sScriptValue holder = arrayOf(2);
    // The second element holds 1, so the array is replaced by that integer.
    sScriptValue::assign(holder, (*holder.array())[1]);
    EXPECT_EQ(holder.type(), TYPE_INT);
    EXPECT_EQ(holder.number(), 1);
    // Moving leaves null behind and allocates nothing.
    sScriptValue moved = std::move(b);
    EXPECT_EQ(b.type(), TYPE_NULL);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved.text(), "shared text!");
}

TEST(Value, SharedTextAcrossThreads) {
    // The threads copy and drop this one text at the same time, so the sharing has to be kept
    // track of safely across threads. Each append must work on a text of the thread's own.
    const sScriptValue constant = textValue("a constant of a kept program");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&constant] {
            for (int i = 0; i < 2000; ++i) {
                sScriptValue copy = constant;
                copy.appendText("x");
                // A failed ASSERT returns from the lambda alone, so it ends this thread's loop and
                // not the test.
                ASSERT_EQ(copy.text().size(), constant.text().size() + 1);
            }
        });
    for (std::thread& t : threads) t.join();
    // Read after the joins, when no thread can still touch the text.
    EXPECT_EQ(constant.text(), "a constant of a kept program");
}

TEST(Value, TypeNames) {
    // The names are looked up by type number, so the table must keep the order of the type
    // constants and grow with them.
    EXPECT_EQ(std::size(kScriptTypeNames), 8u);
    EXPECT_EQ(kScriptTypeNames[TYPE_FLAGS32], "TYPE_FLAGS32");
    EXPECT_EQ(kScriptTypeNames[TYPE_FLOAT], "TYPE_FLOAT");
}

}  // namespace
