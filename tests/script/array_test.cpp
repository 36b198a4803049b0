/*
 * Pins down how script arrays behave, both as the container sScriptArray and through the static
 * operations of sScriptValue that scripts rely on. Most tests build a value with arrayOf, run an
 * operation and compare the flat text that listOf makes of the result. Operations that produce a
 * value write it to their first argument, while arraySet and arrayPush change that argument in
 * place. Much of the checking concerns edge cases: operands that are not arrays, indexes out of
 * range, failures that must leave operands alone, and very deep nesting. The random tests depend
 * on generator state kept per thread, so they seed it or start a new thread first.
 */
#include "script/script_array.h"

#include "script/script_random.h"

#include "tests/script/value_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

// An array value of ints (written as numbers) and texts (written as strings).
struct Item {
    // Selects the member that counts: arrayOf reads text when this is true and number otherwise.
    bool isText;
    std::int32_t number;
    std::string text;
    // Both constructors convert implicitly so that a braced list such as {4, "-9", 12} can mix the
    // two kinds.
    Item(std::int32_t n) : isText(false), number(n) {}  // NOLINT(google-explicit-constructor)
    Item(const char* t) : isText(true), number(0), text(t) {}  // NOLINT(google-explicit-constructor)
};

sScriptValue arrayOf(const std::vector<Item>& items) {
    sScriptValue v;
    sScriptArray& array = v.makeArray();
    // The element that push returns is filled at once and not kept, because a later push may move
    // the cells.
    for (const Item& item : items) {
        if (item.isText)
            array.push().setText(item.text);
        else
            array.push().setInt(item.number);
    }
    return v;
}

// The text forms of the elements, joined by '|'.
std::string listOf(const sScriptValue& v) {
    std::string out;
    const sScriptArray* array = v.array();
    // A null array pointer ends the loop before it starts and gives an empty text, the same as an
    // empty array does. Tests that must tell the two apart check the type or the count as well.
    for (int i = 0; array && i < array->count(); ++i) {
        if (i) out += '|';
        const sScriptValue& e = (*array)[i];
        // An inner array shows up as its count, so {1, 50} is written as 2 and looks just like the
        // number 2.
        out += e.isNull() ? std::string("null") : e.textForm();
    }
    return out;
}

TEST(Array, ElementAccessGrowsWithNulls) {
    sScriptValue v;
    v.makeArray();
    sScriptValue::arraySet(v, intValue(5), textValue("five"));
    EXPECT_EQ(listOf(v), "null|null|null|null|null|five");

    // Reading index 9 of three elements grows the array to 9 + 1 = 10, so a read is not free of
    // side effects on its source.
    sScriptValue three = arrayOf({1, 2, 3}), r;
    sScriptValue::arrayGet(r, three, intValue(9));
    EXPECT_TRUE(r.isNull());
    EXPECT_EQ(three.array()->count(), 10);  // the read itself appended

    sScriptValue notArray = intValue(4);
    // Gives r a value that is not null, so that the null seen below must come from the call.
    r.setInt(1);
    sScriptValue::arrayGet(r, notArray, intValue(0));
    EXPECT_TRUE(r.isNull());
    EXPECT_EQ(notArray.type(), TYPE_INT);

    // A negative index lands on element 0, which held null until now.
    sScriptValue::arraySet(v, intValue(-3), intValue(9));
    EXPECT_EQ((*v.array())[0].number(), 9);

    // Storing into a variable that is no array turns it into one; the 7 is dropped and does not
    // become element 0.
    sScriptValue variable = intValue(7);
    sScriptValue::arraySet(variable, intValue(2), textValue("x"));
    EXPECT_EQ(listOf(variable), "null|null|x");

    // A text index reads as an integer.
    sScriptValue::arrayGet(r, variable, textValue("2"));
    EXPECT_EQ(r.text(), "x");
}

TEST(Array, LimitFailsWithMemAllocAndLeavesOperands) {
    sScriptValue v = arrayOf({1, 2});
    // An index needs a count one higher: 1879048191 needs 0x70000000 elements, and for 0x7FFFFFFF
    // the count no longer fits in 32 signed bits. Each must fail before the array changes.
    for (std::int32_t index : {0x70000000, 0x7FFFFFFF, 1879048191}) {
        SCOPED_TRACE(index);
        try {
            sScriptValue::arraySet(v, intValue(index), intValue(1));
            ADD_FAILURE() << "no failure";
        } catch (ereturnvalue code) {
            EXPECT_EQ(code, rvMemAlloc);
        }
        EXPECT_EQ(listOf(v), "1|2");
        sScriptValue r;
        // A read past the end grows the array too, so it meets the same limit and must also leave
        // the two elements as they were.
        EXPECT_THROW(sScriptValue::arrayGet(r, v, intValue(index)), ereturnvalue);
        EXPECT_EQ(v.array()->count(), 2);
    }
    // The failure has to come before the scalar is turned into an array, or the variable would
    // lose its 3.
    sScriptValue scalar = intValue(3);
    EXPECT_THROW(sScriptValue::arraySet(scalar, intValue(0x70000000), intValue(1)), ereturnvalue);
    EXPECT_EQ(scalar.type(), TYPE_INT);
}

TEST(Array, GrowthRuleAndLinearStorage) {
    sScriptArray array;
    EXPECT_EQ(array.capacity(), 0);
    EXPECT_EQ(array.growthStep(), 100);
    // When full, the capacity becomes the needed count plus the growth step: 1 + 100 = 101 here,
    // and 102 + 100 = 202 when the 102nd element arrives.
    array.push();
    EXPECT_EQ(array.capacity(), 101);
    for (int i = 1; i < 101; ++i) array.push();
    EXPECT_EQ(array.capacity(), 101);
    array.push();
    EXPECT_EQ(array.capacity(), 202);
    // The cells move far fewer times than once per hundred appends.
    int moves = 0;
    const sScriptValue* cells = array.cells();
    for (int i = 0; i < 200000; ++i) {
        array.push().setInt(i);
        // Steps of about a hundred would mean some 2000 moves for 200000 appends. Staying under 40
        // shows that the reported capacity can grow without the cells being moved, which keeps the
        // total copying linear.
        if (array.cells() != cells) ++moves;
        cells = array.cells();
    }
    EXPECT_LT(moves, 40);
    // The 102 elements from before the loop plus 200000.
    EXPECT_EQ(array.count(), 200102);
    EXPECT_GE(array.capacity(), array.count());
    EXPECT_LE(array.capacity() - array.count(), 100);
    // Shrinking keeps the cells; clear frees them.
    array.dropTo(10);
    EXPECT_EQ(array.count(), 10);
    // The pointer is the one saved by the last pass of the loop, so the storage was neither freed
    // nor moved by dropping elements.
    EXPECT_EQ(array.cells(), cells);
    array.clear();
    EXPECT_EQ(array.count(), 0);
    EXPECT_EQ(array.capacity(), 0);
}

TEST(Array, StackOperations) {
    sScriptArray stack;
    // An empty stack is no error: pop reports false and the two peeking methods return null
    // pointers. beforeLast also returns null while there is a single element.
    EXPECT_FALSE(stack.pop());
    EXPECT_EQ(stack.last(), nullptr);
    EXPECT_EQ(stack.beforeLast(), nullptr);
    stack.push().setInt(1);
    EXPECT_EQ(stack.beforeLast(), nullptr);
    stack.pushValue(textValue("two"));
    EXPECT_EQ(stack.last()->text(), "two");
    EXPECT_EQ(stack.beforeLast()->number(), 1);
    sScriptValue top;
    EXPECT_TRUE(stack.popInto(top));
    EXPECT_EQ(top.text(), "two");
    EXPECT_TRUE(stack.pop());
    EXPECT_EQ(stack.count(), 0);

    // The script level operation returns the popped element in r and shortens v itself; on an
    // empty array it yields null.
    sScriptValue v = arrayOf({1, "b"}), r;
    sScriptValue::arrayPop(r, v);
    EXPECT_EQ(r.text(), "b");
    EXPECT_EQ(listOf(v), "1");
    sScriptValue empty = arrayOf({});
    sScriptValue::arrayPop(r, empty);
    EXPECT_TRUE(r.isNull());
    sScriptValue::arrayPush(empty, textValue("x"));
    sScriptValue scalar = intValue(5);
    sScriptValue::arrayPush(scalar, intValue(6));
    EXPECT_EQ(listOf(scalar), "6");  // the old content is dropped
}

TEST(Array, CopiesAreDeep) {
    sScriptValue inner = arrayOf({1, 2});
    sScriptValue outer = arrayOf({"a"});
    sScriptValue::arrayPush(outer, inner);
    sScriptValue copy = outer;
    // Changes the inner array through the copy. The original must still show 1, which would fail
    // if the two shared the inner cells.
    sScriptValue::arraySet((*copy.array())[1], intValue(0), intValue(9));
    EXPECT_EQ((*(*outer.array())[1].array())[0].number(), 1);
    EXPECT_EQ((*(*copy.array())[1].array())[0].number(), 9);
    sScriptArray assigned;
    assigned.assign(*outer.array());
    // Assigning an array to itself must keep its content, so the old cells may not be cleared
    // before they are read.
    assigned.assign(assigned);
    EXPECT_EQ(assigned.count(), 2);
    EXPECT_EQ((*assigned[1].array())[1].number(), 2);
    // An array may go into itself: the copy is taken first.
    sScriptValue::arraySet(outer, intValue(2), outer);
    // Index 2 is one past the end, so the store appends. The element has 2 entries and not 3,
    // since it is a copy of outer from before it grew.
    EXPECT_EQ(outer.array()->count(), 3);
    EXPECT_EQ((*outer.array())[2].array()->count(), 2);
}

TEST(Array, Sorting) {
    struct Case {
        const char* name;
        std::vector<Item> items;
        std::string bySort, byStrSort;
    };
    const std::vector<Case> cases = {
        {"ints", {3, 1, 2}, "1|2|3", "1|2|3"},
        {"texts of numbers", {"10", "9", "1"}, "1|9|10", "1|10|9"},
        {"case", {"a", "B"}, "a|B", "B|a"},  // integer keys equal: source order
        {"negative ints", {-1, -20, 5}, "-20|-1|5", "-1|-20|5"},
        {"empty", {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source is sorted twice into r, so it has to keep its order. arraySort compares
        // integer readings, where "a" and "B" both count as 0; arrayStrSort compares texts by
        // character code, where "B" comes before "a" and "-1" before "-20".
        sScriptValue source = arrayOf(c.items), r;
        sScriptValue::arraySort(r, source);
        EXPECT_EQ(listOf(r), c.bySort);
        sScriptValue::arrayStrSort(r, source);
        EXPECT_EQ(listOf(r), c.byStrSort);
    }
    // Stable on equal keys; an array element is keyed by its first element and copied whole.
    sScriptValue source = arrayOf({"x", 2, "y"}), r;
    // The keys are now 0, 2, 0 and 1, which gives x, y, the inner array and then the number 2.
    sScriptValue::arrayPush(source, arrayOf({1, 50}));
    sScriptValue::arraySort(r, source);
    EXPECT_EQ(listOf(r), "x|y|2|2");
    // In the text above both last elements read 2, so their types and contents are checked here.
    // The assertion stops the test before it would index a shorter array.
    ASSERT_EQ((*r.array())[2].array()->count(), 2);
    EXPECT_EQ((*(*r.array())[2].array())[1].number(), 50);
    EXPECT_EQ((*r.array())[3].number(), 2);
    // An empty inner array gains a null element when it is keyed.
    sScriptValue withEmpty = arrayOf({1});
    sScriptValue::arrayPush(withEmpty, arrayOf({}));
    sScriptValue::arraySort(r, withEmpty);
    // Looking up the key is a read of element 0, which grows the inner array of the source itself
    // and not just the one in the result.
    EXPECT_EQ((*withEmpty.array())[1].array()->count(), 1);
    // A text is not split at its commas; a source that is no array sorts to an empty array.
    sScriptValue notArray = textValue("3,1");
    sScriptValue::arraySort(r, notArray);
    ASSERT_TRUE(r.isArray());
    EXPECT_EQ(r.array()->count(), 0);
}

TEST(Array, Joining) {
    // Joining goes into inner arrays with the same separator, so {1, {2, 3}} with "-" gives 1-2-3.
    sScriptValue nested = arrayOf({1});
    sScriptValue::arrayPush(nested, arrayOf({2, 3}));
    sScriptValue quoted = arrayOf({"a b", "\"c d\"", "ef", ""});
    struct Case {
        const char* name;
        sScriptValue source;
        std::string separator;
        bool quote;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"empty in the middle", arrayOf({"a", "", "b"}), ",", false, "a,,b"},
        {"empty first", arrayOf({"", "a"}), ",", false, "a"},
        {"nested", nested, "-", false, "1-2-3"},
        {"quotes", quoted, " ", true, "\"a b\" \"c d\" ef "},
        {"no separator", arrayOf({1, 2}), "", false, "12"},
        {"not an array", intValue(7), ",", false, "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sScriptValue r;
        // A separator is written only when the result already holds text. {"a", "", "b"} therefore
        // gives a,,b, while {"", "a"} gives a with no comma in front. With quoting on, "a b" gains
        // quotes and a text already in quotes does not gain a second pair.
        sScriptValue::arrayJoin(r, textValue(c.separator), c.source, c.quote);
        EXPECT_EQ(r.text(), c.expected);
    }
    // The texts are appended to what the result holds.
    sScriptValue r = intValue(5);
    // The 5 counts as text already present, so a separator comes before the 6.
    sScriptValue::arrayJoin(r, textValue(","), arrayOf({6}), false);
    EXPECT_EQ(r.text(), "5,6");
}

TEST(Array, Searching) {
    // The rows refer to these three values by reference, so they must be declared before the table
    // and outlive it.
    sScriptValue on = intValue(1), off = intValue(0), two = intValue(2);
    struct Case {
        const char* name;
        std::vector<Item> items;
        sScriptValue value;
        const sScriptValue &strict, &caseOption, &unquoted;
        std::int32_t expected;
    };
    const std::vector<Case> cases = {
        {"case ignored", {"x", "ABC"}, textValue("abc"), off, off, off, 1},
        {"case option", {"ABC"}, textValue("abc"), off, on, off, -1},
        {"option must be exactly 1", {"ABC"}, textValue("abc"), off, two, off, 0},
        {"int matches text", {"1"}, intValue(1), off, off, off, 0},
        {"strict types", {"1"}, intValue(1), on, off, off, -1},
        {"unquoted", {"\"a\""}, textValue("a"), off, off, on, 0},
        {"quoted without option", {"\"a\""}, textValue("a"), off, off, off, -1},
        {"none", {1, 2}, intValue(3), off, off, off, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sScriptValue r;
        // The result is the index of the match, or -1. An option counts as set when it equals 1,
        // so the row that passes 2 still ignores case and finds index 0.
        sScriptValue::arrayFind(r, arrayOf(c.items), c.value, c.strict, c.caseOption, c.unquoted);
        EXPECT_EQ(r.number(), c.expected);
    }
    sScriptValue r, arrays = arrayOf({});
    sScriptValue::arrayPush(arrays, arrayOf({7, 8}));
    // {7, 8} and {1, 2} have no element in common, yet both have the count 2.
    sScriptValue::arrayFind(r, arrays, arrayOf({1, 2}), off, off, off);
    EXPECT_EQ(r.number(), 0);  // arrays match by their counts
    // Equal scalars do not match, because there is no array to search.
    sScriptValue::arrayFind(r, intValue(1), intValue(1), off, off, off);
    EXPECT_EQ(r.number(), -1);
}

TEST(Array, MinMaxReverseErase) {
    sScriptValue r, source = arrayOf({4, "-9", 12});
    // The text "-9" takes part by its integer reading, and the result is a number.
    sScriptValue::arrayMin(r, source);
    EXPECT_EQ(r.number(), -9);
    sScriptValue::arrayMax(r, source);
    EXPECT_EQ(r.number(), 12);
    // An empty array and a scalar are treated alike: 0 for the extremes and an empty array for the
    // reversal. The earlier 12 in r must be overwritten.
    for (const sScriptValue& none : {arrayOf({}), intValue(5)}) {
        sScriptValue::arrayMin(r, none);
        EXPECT_EQ(r.number(), 0);
        sScriptValue::arrayMax(r, none);
        EXPECT_EQ(r.number(), 0);
        sScriptValue::arrayReverse(r, none);
        EXPECT_EQ(r.array()->count(), 0);
    }
    sScriptValue::arrayReverse(r, source);
    EXPECT_EQ(listOf(r), "12|-9|4");
    // An index past the end removes nothing and gives a full copy. The source itself stays whole,
    // as the next call, again on three elements, shows.
    sScriptValue::arrayEraseAt(r, source, intValue(10));
    EXPECT_EQ(listOf(r), "4|-9|12");
    sScriptValue::arrayEraseAt(r, source, intValue(1));
    EXPECT_EQ(listOf(r), "4|12");
    sScriptValue::arrayEraseAt(r, intValue(3), intValue(0));
    EXPECT_EQ(r.array()->count(), 0);
}

TEST(Array, RandomGeneratorPerThread) {
    auto draws = [] {
        std::vector<int> out;
        for (int i = 0; i < 5; ++i) out.push_back(scriptRandomDraw());
        return out;
    };
    std::vector<int> first, second;
    // A new thread starts with a fresh generator state, whatever earlier tests drew on this one.
    // Equal sequences show that the second thread does not carry on from the first.
    std::thread([&] { first = draws(); }).join();
    std::thread([&] { second = draws(); }).join();
    EXPECT_EQ(first, second);
    // The new state is 2745024, and 2745024 / 65536 rounds down to 41.
    EXPECT_EQ(first[0], 41);  // state 1 * 214013 + 2531011, bits 16 to 30
    seedRandom(77);
    std::vector<int> seeded = draws();
    seedRandom(77);
    EXPECT_EQ(draws(), seeded);
    // Fifteen bits are kept from the state, so the largest draw is 32767.
    for (int d : seeded) EXPECT_LT(d, 32768);
}

TEST(Array, ShuffleIsAPermutation) {
    std::vector<Item> items;
    for (int i = 0; i < 50; ++i) items.emplace_back(i);
    sScriptValue source = arrayOf(items), r;
    // With a fixed seed the order is the same on each run, so the check that it differs from the
    // source cannot fail by chance.
    seedRandom(5);
    sScriptValue::arrayShuffle(r, source);
    std::string once = listOf(r);
    std::vector<int> seen;
    for (int i = 0; i < r.array()->count(); ++i) seen.push_back((*r.array())[i].number());
    // Sorting the shuffled numbers must give back 0 to 49, which shows that none was lost or
    // doubled.
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
    EXPECT_NE(once, listOf(source));
    seedRandom(5);
    sScriptValue::arrayShuffle(r, source);
    EXPECT_EQ(listOf(r), once);
    sScriptValue::arrayShuffle(r, intValue(1));
    EXPECT_EQ(r.array()->count(), 0);
}

// Arrays nested depth levels deep, each the only element of the one above.
sScriptValue nestedTo(int depth) {
    // Builds from the innermost array outwards: depth 1 is one empty array, and depth 3 wraps it
    // twice.
    sScriptValue v = arrayOf({});
    for (int level = 1; level < depth; ++level) {
        sScriptValue outer = arrayOf({});
        outer.array()->pushValue(std::move(v));
        v = std::move(outer);
    }
    return v;
}

TEST(Array, NestingLimit) {
    sScriptValue allowed = arrayOf({});
    // The target adds a level of its own, so a value one below the limit just fits. The same store
    // with a value at the limit must throw.
    sScriptValue::arraySet(allowed, intValue(0), nestedTo(sScriptArray::kMaxNesting - 1));
    sScriptValue deep = nestedTo(sScriptArray::kMaxNesting);
    sScriptValue target = arrayOf({1});
    EXPECT_THROW(sScriptValue::arraySet(target, intValue(0), deep), ereturnvalue);
    EXPECT_THROW(sScriptValue::arrayPush(target, deep), ereturnvalue);
    EXPECT_EQ(listOf(target), "1");
    // Copying and joining the deepest array allowed work without recursion.
    sScriptValue copy = deep;
    // Changes the copy near its top; deep is still joined and counted below as it was built.
    sScriptValue::arrayPush((*copy.array())[0], textValue("leaf"));
    sScriptValue joined;
    sScriptValue::arrayJoin(joined, textValue(","), deep, false);
    // The innermost array is empty, so no level contributes any text or separator.
    EXPECT_EQ(joined.text(), "");
    int levels = 0;
    // Follows element 0 down and stops at the innermost array, which is empty.
    for (const sScriptValue* v = &deep; v && v->isArray(); v = v->array()->empty() ? nullptr : &(*v->array())[0])
        ++levels;
    EXPECT_EQ(levels, sScriptArray::kMaxNesting);
}

TEST(Array, DestroyingAVeryDeepChainDoesNotRecurse) {
    // Built by hand far past the limit, as nothing else can.
    sScriptValue root;
    sScriptValue* level = &root;
    for (int i = 0; i < 200000; ++i) {
        // Each level holds a text and then the next level. The pointer to the last element stays
        // valid because nothing more is pushed to that array.
        sScriptArray& array = level->makeArray();
        array.push().setText("side");
        level = &array.push();
    }
    // Releases 200000 levels at once. One nested destructor call per level could exhaust the call
    // stack.
    root.setNull();
    EXPECT_TRUE(root.isNull());
    // The same for an array destroyed at the end of its scope, without a call to setNull.
    sScriptArray holder;
    level = &holder.push();
    for (int i = 0; i < 100000; ++i) level = &level->makeArray().push();
}

}  // namespace
