/*
 * Runs small scripts that call the array and random-number builtins and compares the text they
 * print. Most cases pair an expression with its text: the fixture puts its helper functions in
 * front, evaluates the expression inside echo, and show makes an array's elements visible. Scripts
 * that need variables or several statements go straight to run. One test reads the interpreter's
 * globals after a failed call, and the seed test repeats a script on a second thread.
 */
#include <thread>

#include "tests/script/builtin_echo_fixture.h"

class ArrayBuiltins : public BuiltinEchoTest {};

// Runs scripts with an engine of its own, on whichever thread calls it.
class OtherRun : public BuiltinEchoTest {
    // googletest declares TestBody pure virtual, so this empty body is what lets a test create the
    // class as a plain local object.
    void TestBody() override {}
};

TEST_F(ArrayBuiltins, CountPushAndPop)
{
    expectEchoes({
        {"count(\"abc\")", "0"},
        {"count(7)", "0"},
        {"count(split(\"abc\"))", "3"},
        {"show(push(ints(\"1\"), 2, 3))", "[1][2][3]"},
        {"show(push(7, 8))", "[8]"},
        {"count(push(ints(\"1\"), ints(\"2,3\")))", "2"},  // an array is pushed whole
        {"join(\",\", push(ints(\"1\"), ints(\"2,3\")))", "1,2,3"},
    });
    EXPECT_EQ(run("$a[0] = 1; $b = push($a, 2, 3); echo(count($a), \"|\", count($b));"), "1|3")
        << "push leaves its first argument as it was";
    EXPECT_EQ(run("$a[0] = 1; $a[1] = 2; echo(pop($a), \"|\", count($a), \"|\", $a[0]);"), "2|1|1");
    // Popping an empty array or a plain number gives empty text and leaves the variable as it was:
    // the count stays 0 and $n stays 5.
    EXPECT_EQ(run("$e = split(\"\"); echo(\"<\", pop($e), \">\", count($e)); $n = 5; echo(\"<\", pop($n), \">\", $n);"),
              "<>0<>5");
    EXPECT_EQ(run("echo(pop(split(\"ab\")));"),
              "failed: Runtime Error: Invalid function argument 1. Must be a variable, on line 1 of /site/page.wlw");
    EXPECT_EQ(run("echo(count(\"a\", \"b\"));"),
              "failed: Runtime Error: Invalid number of function arguments. Expected 1, actual 2, on line 1 of /site/page.wlw");
}

TEST_F(ArrayBuiltins, OrderingReturnsNewArrays)
{
    // sort compares by number and strsort by character, so 10, 9, 1 becomes 1, 9, 10 in one and 1,
    // 10, 9 in the other. A shuffled array has no fixed order to expect, so it is sorted first to
    // show that no element was lost or doubled.
    expectEchoes({
        {"show(sort(ints(\"3,1,2\")))", "[1][2][3]"},
        {"show(sort(split(\",\", \"10,9,1\")))", "[1][9][10]"},
        {"show(strsort(split(\",\", \"10,9,1\")))", "[1][10][9]"},
        {"show(strsort(split(\",\", \"a,B\")))", "[B][a]"},
        {"show(sort(split(\",\", \"1b,0,1a\")))", "[0][1b][1a]"},  // equal keys keep their order
        {"count(sort(5))", "0"},
        {"show(reverse(ints(\"1,2,3\")))", "[3][2][1]"},
        {"count(reverse(\"abc\"))", "0"},
        {"show(sort(shuffle(ints(\"4,2,5,1,3\"))))", "[1][2][3][4][5]"},
        {"count(shuffle(\"abc\"))", "0"},
    });
    EXPECT_EQ(run(std::string(kHelpers) + "$a = ints(\"3,1,2\"); $b = sort($a); $c = reverse($a); echo(join(\",\", $a));"), "3,1,2");
    // A seeded shuffle is repeatable.
    EXPECT_EQ(run("srand(9); $a = shuffle(split(\"abcdefgh\")); srand(9); $b = shuffle(split(\"abcdefgh\"));"
                  " echo(join($a) == join($b), join($a) != \"abcdefgh\");"),
              "11");
}

TEST_F(ArrayBuiltins, SplitKeepsEmptyPartsAndQuotes)
{
    // One argument is cut into characters, while an empty separator cuts at white space. Matching
    // goes from the left, so the three dashes in a--b---c leave -c. splitwithquotes does not cut
    // inside quotes and removes quotes that enclose a whole part, but keeps those in the middle of
    // one.
    expectEchoes({
        {"show(split(\",\", \"a,,b\"))", "[a][][b]"},
        {"show(split(\",\", \"a,\"))", "[a][]"},
        {"show(split(\",\", \",a\"))", "[][a]"},
        {"count(split(\",\", \"\"))", "0"},
        {"show(split(\"abc\"))", "[a][b][c]"},
        {"count(split(\"\"))", "0"},
        {"show(split(12))", "[1][2]"},
        {"show(split(\"\", \"a  b\"))", "[a][][b]"},
        {"show(split(\"\", \"a\\tb\\nc\"))", "[a][b][c]"},
        {"show(split(\"--\", \"a--b---c\"))", "[a][b][-c]"},
        {"show(split(\"AB\", \"xabyABz\"))", "[xaby][z]"},
        {"show(splitwithquotes(\"AB\", \"xabyABz\"))", "[x][y][z]"},  // without regard to case
        {"show(splitwithquotes(\",\", \"\\\"a,b\\\",c\"))", "[a,b][c]"},
        {"show(split(\",\", \"\\\"a,b\\\",c\"))", "[\"a][b\"][c]"},
        {"show(splitwithquotes(\",\", \"'x',y\"))", "[x][y]"},
        {"show(splitwithquotes(\",\", \"x\\\"a,b\\\"y,z\"))", "[x\"a,b\"y][z]"},
        {"show(splitwithquotes(\"ab\"))", "[a][b]"},
    });
}

TEST_F(ArrayBuiltins, JoinFlattensAndPutsTheSeparatorBetweenNonEmptyPieces)
{
    // A separator is written before a piece only once there is text in front of it: "a", "", "b"
    // gives a,,b but "", "a" gives just a. joinwithquotes quotes a piece that contains a space,
    // unless it has quotes already.
    expectEchoes({
        {"join(\",\", ints(\"1,2\"), ints(\"3\"))", "1,2,3"},
        {"join(ints(\"1,2\"))", "12"},
        {"join(\"-\", 1, ints(\"2,3\"))", "1-2-3"},
        {"join(\",\", \"a\", \"\", \"b\")", "a,,b"},
        {"join(\",\", \"\", \"a\")", "a"},
        {"join(\"x\")", "x"},
        {"join(\",\")", ","},  // one argument is joined, not taken as the separator
        {"join(\",\", split(\"abc\"))", "a,b,c"},
        {"join(\", \", push(ints(\"1\"), push(ints(\"2\"), ints(\"3,4\"))))", "1, 2, 3, 4"},
        {"joinwithquotes(\",\", \"a b\", \"\\\"c d\\\"\", \"e\")", "\"a b\",\"c d\",e"},
        {"joinwithquotes(split(\",\", \"a b,c\"))", "\"a b\"c"},
    });
}

// The builtins that only read are given the caller's variables themselves for
// the call; every other one works on copies. Either way the caller's arrays
// come back as they were, also from a variable named twice, a call inside a
// function (its locals) and a call that fails.
TEST_F(ArrayBuiltins, ArgumentsComeBackUnchanged)
{
    const std::string a = std::string(kHelpers) + "$a = ints(\"3,1,2\"); ";
    struct Case {
        std::string script;
        std::string expected;
    };
    // Several expected texts are counts run together: 343 is 3 for $a, 4 for $b and 3 for the
    // array pushed as one element. In join($x, $x) the first array serves as separator through its
    // first element, 3, so 3, 1, 2 becomes 33132. The last case pushes nine arrays onto three
    // elements, hence 12 before the same 33132.
    const Case cases[] = {
        {a + "$j = join(\",\", $a, $a); echo($j, \"|\", join(\"-\", $a));", "3,1,2,3,1,2|3-1-2"},
        {a + "$b = push($a, $a); echo(count($a), count($b), count($b[3]), show($a));", "343[3][1][2]"},
        {a + "echo(count($a), min($a), max($a), find($a, 2), show(erase($a, 0)), show($a));", "3132[1][2][3][1][2]"},
        {a + "echo(show(reverse($a)), count(shuffle($a)), show($a));", "[2][1][3]3[3][1][2]"},
        {a + "function f($x) { return join(\",\", $x) . \"|\" . join($x, $x); } echo(f($a), \"|\", show($a));",
         "3,1,2|33132|[3][1][2]"},
        // Finding a sort key gives an empty inner array an element: in the copy only.
        {"$a[0] = split(\"\"); $a[1] = 2; $b = sort($a); $c = strsort($a); echo(count($a[0]), count($b[0]));", "01"},
        {a + "$b = sort($a); echo(show($b), show($a));", "[1][2][3][3][1][2]"},
        // More variables than a call is lent: all are copied.
        {a + "$b = $a; $c = $a; $d = $a; $e = $a; $f = $a; $g = $a; $h = $a; $k = $a;"
             " echo(count(push($a, $b, $c, $d, $e, $f, $g, $h, $k, $a)), join($a, $k));",
         "1233132"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.script), c.expected) << c.script;
    // The failed call ends the script, so no later echo could show $a; the test reads it from the
    // interpreter's globals instead.
    EXPECT_EQ(run(a + "$s = find($a);"), countError("find", 5, 1));
    const sScriptArray* kept = engine->interpreter->globals.at(1).array();
    ASSERT_NE(kept, nullptr) << "the array lent to the failed call is the variable's again";
    EXPECT_EQ(kept->count(), 3);
}

TEST_F(ArrayBuiltins, MinMaxFindAndErase)
{
    // find ignores case by default. Its third argument, when 1, stops the number 1 from matching
    // the text "1"; the fourth makes case count; the fifth ignores quotes around an element. An
    // index outside the array makes erase return all the elements.
    expectEchoes({
        {"min(ints(\"3,1,2\"))", "1"},
        {"max(ints(\"3,1,2\"))", "3"},
        {"max(ints(\"-3,-1,-2\"))", "-1"},
        {"min(split(\"\"))", "0"},
        {"max(\"9\") . \"|\" . max(\"abc\")", "9|abc"},
        {"find(split(\",\", \"x,ABC\"), \"abc\")", "1"},
        {"find(split(\",\", \"x,ABC\"), \"abc\", 0, 1)", "-1"},
        {"find(split(\",\", \"x,1\"), 1)", "1"},
        {"find(split(\",\", \"x,1\"), 1, 1)", "-1"},
        {"find(split(\",\", \"x,1\"), 1, \"1\")", "-1"},  // options are integer forms
        {"find(split(\",\", \"x,1\"), 1, 2)", "1"},       // only exactly 1 sets one
        {"find(splitwithquotes(\",\", \"x,'\\\"y\\\"'\"), \"y\", 0, 0, 1)", "1"},
        {"find(splitwithquotes(\",\", \"x,'\\\"y\\\"'\"), \"y\")", "-1"},
        {"find(\"abc\", \"a\")", "-1"},
        {"show(erase(split(\"abc\"), 1))", "[a][c]"},
        {"show(erase(split(\"abc\"), 10))", "[a][b][c]"},
        {"show(erase(split(\"abc\"), -1))", "[a][b][c]"},
        {"count(erase(5, 0))", "0"},
    });
}

TEST_F(ArrayBuiltins, RandStaysWithinItsBoundsWithoutOverflow)
{
    struct Case {
        std::string bounds;
        std::int64_t least;
        std::int64_t most;
    };
    // A low bound under 0 is taken as 0, and a high bound under low becomes low + 1, so 10, 1
    // draws 10 or 11. The smallest integer given twice meets both rules and draws 0 or 1.
    const Case cases[] = {
        {"5, 5", 5, 5},
        {"10, 1", 10, 11},
        {"-3, 2", 0, 2},
        {"0, 9", 0, 9},
        {"0, 2147483647", 0, 32767},
        {"-2147483648, -2147483648", 0, 1},
        // high becomes low + 1 in 64 bits; the sum wraps like script arithmetic.
        {"2147483647, 0", -2147483648LL, 2147483647},
    };
    for (const Case& c : cases) {
        const std::string out =
            run("$s = \"\"; for ($i = 1 to 200) $s = $s . rand(" + c.bounds + ") . \",\"; echo($s);");
        std::size_t start = 0;
        int draws = 0;
        // The script writes a comma after each number, the last one too, so every number ends at a
        // comma and none is left over.
        for (std::size_t comma = out.find(','); comma != std::string::npos; comma = out.find(',', start)) {
            const std::int64_t n = std::stoll(out.substr(start, comma - start));
            EXPECT_TRUE(n >= c.least && n <= c.most) << c.bounds << " gave " << n;
            // This case's range spans all 32-bit values and proves nothing by itself, so the two
            // possible results are checked by name: 2147483647 and, one higher, the wrapped
            // -2147483648.
            if (c.least == -2147483648LL) {
                EXPECT_TRUE(n == 2147483647 || n == -2147483648LL) << n;
            }
            start = comma + 1;
            ++draws;
        }
        // Without the count, a run that printed too few numbers could pass the range checks.
        EXPECT_EQ(draws, 200) << c.bounds << ": " << out;
    }
}

TEST_F(ArrayBuiltins, SeedsArePerThreadAndRepeatable)
{
    EXPECT_EQ(echo("srand(0)"), "0");
    // The generator's known sequence from seed 1.
    const std::string draws = "echo(srand(1), \":\", rand(0, 32767), \",\", rand(0, 32767), \",\", rand(0, 32767));";
    EXPECT_EQ(run(draws), "1:41,18467,6334");
    EXPECT_EQ(run("srand(\"77\"); $a = rand(0, 32767); srand(77); echo($a == rand(0, 32767));"), "1");

    // Another thread with the same seed draws the same, whatever this one does.
    const std::string seeded = "srand(12345); echo(rand(0, 32767), \",\", rand(0, 32767), \",\", rand(0, 32767));";
    const std::string here = run(seeded);
    std::string there;
    // The engine is created and run inside the thread. The result is written through a reference,
    // so it may be read only after join.
    std::thread other([&] {
        OtherRun elsewhere;
        there = elsewhere.run(seeded);
    });
    other.join();
    EXPECT_EQ(there, here);
    // The seed outlives the run that set it: the next script draws 41, the first number after seed
    // 1, without calling srand.
    run("srand(1);");
    EXPECT_EQ(run("echo(rand(0, 32767));"), "41") << "the other thread's draws left this one's state alone";
}

TEST_F(ArrayBuiltins, CountErrorsNameTheSharedLabels)
{
    // Variants report under one name, such as strsort under sort. split refuses three arguments
    // with a message that still speaks of a minimum of 1, and find, which accepts two to five,
    // names 5 for one argument as well as for six.
    expectCountErrors({
        {"push(1)", "push", 2, 1, true},
        {"sort()", "sort", 1, 0},
        {"strsort(1, 2)", "sort", 1, 2},
        {"reverse()", "reverse", 1, 0},
        {"split()", "split", 1, 0, true},
        {"split(1, 2, 3)", "split", 1, 3, true},
        {"splitwithquotes(1, 2, 3)", "split", 1, 3, true},
        {"join()", "join", 1, 0, true},
        {"joinwithquotes()", "join", 1, 0, true},
        {"min()", "min", 1, 0},
        {"max(1, 2)", "max", 1, 2},
        {"shuffle()", "shuffle", 1, 0},
        {"find(1)", "find", 5, 1},
        {"find(1, 2, 3, 4, 5, 6)", "find", 5, 6},
        {"erase(1)", "erase", 2, 1},
        {"rand(1)", "rand", 2, 1},
        {"srand()", "srand", 1, 0},
    });
}
