#include <thread>

#include "script/global_variables.h"
#include "tests/script/builtin_script_fixture.h"

class EnvironmentBuiltins : public BuiltinScriptTest {
protected:
    void SetUp() override { sScriptGlobalVariables::instance().clear(); }
    void TearDown() override { sScriptGlobalVariables::instance().clear(); }
};

TEST_F(EnvironmentBuiltins, ScriptsReadListAndSetTheirEnvironment)
{
    const std::map<std::string, std::string> bBa{{"b", "2"}, {"B", "1"}, {"a", "3"}};
    expectRuns({
        // Names are case-sensitive; a missing one gives null, not an empty text.
        {R"(echo(envvar("Name"), ",", type(envvar("name")), ",", type(envvar("Name")));)", "v,0,4", {{"Name", "v"}}},
        // Listed in byte order of the names, upper case first, until FALSE.
        {R"($i = 0; while (envvarindex($i, $n, $v)) { echo($n, "=", $v, ";"); $i++; } echo($i);)", "B=1;a=3;b=2;3",
         bBa},
        // Out of range: FALSE, and the two variables keep their values.
        {R"($n = "x"; $v = 7; echo(envvarindex(-1, $n, $v), envvarindex(3, $n, $v), ",", $n, $v);)", "00,x7", bBa},
        {R"($n = "x"; $v = 7; echo(envvarindex(0, $n, $v), numenvvar(), ",", $n, $v);)", "00,x7"},
        // The index is the first argument's integer form.
        {R"(envvarindex("2", $n, $v); echo($n);)", "b", bBa},
        // An empty name is refused; numenvvar grows only for a new name.
        {R"(echo(setenvvar("", "x"), ",", numenvvar(), ",", setenvvar("A", 1), ",", numenvvar(), ",", envvar("A"), ",",
                 setenvvar("A", 2), ",", numenvvar(), ",", envvar("A"), ",", type(envvar("A")));)",
         "-3,3,1,4,1,1,4,2,4", bBa},
        // Names given with the run are made identifiers; a script's own are not.
        {R"(setenvvar("a-b", 5);
            echo(envvar("X_Y"), envvar("_st"), type(envvar("X-Y")), envvar("a-b"), type(envvar("a_b")));)",
         "qr050", {{"X-Y", "q"}, {"1st", "r"}}},
        // Names and values in their text form.
        {R"(setenvvar(5, 2.5); echo(envvar("5"), ",", envvar(5));)", "2.500000,2.500000"},
    });
}

TEST_F(EnvironmentBuiltins, ASetVariableLastsOnlyForItsRun)
{
    ASSERT_EQ(run(R"(echo(type(envvar("A"))); setenvvar("A", 1); setenvvar("B", 2); echo(numenvvar());)",
                  {{"B", "b"}}),
              "02");
    EXPECT_EQ(engine->envTable->variables, (std::map<std::string, std::string>{{"B", "b"}}))
        << "the request's variables stay as they came";
    // The same script run again starts from the run's own variables.
    ASSERT_EQ(engine->run(), rvOK) << engine->lastErrorText;
    EXPECT_EQ(engine->output(1), "02");
}

TEST_F(EnvironmentBuiltins, ProcessWideVariablesReachEveryScript)
{
    EXPECT_EQ(run(R"(echo(type(globalenvvar("K")), ",", setglobalenvvar("", 1), ",", setglobalenvvar("K", 5), ",",
                      globalenvvar("K"), ",", type(globalenvvar("K")), ",", type(globalenvvar("")));)"),
              "0,-3,1,5,4,0");
    // Another script on another thread sees the value and changes it for all.
    std::string seen;
    std::thread other([&] {
        TestScriptEngine script;
        script.addSource(R"(echo(globalenvvar("K")); setglobalenvvar("K", "six"); echo(type(envvar("K")));)", 1);
        if (script.compile() == rvOK && script.run() == rvOK)
            seen = script.output(1);
    });
    other.join();
    EXPECT_EQ(seen, "50") << "process-wide variables are no environment variables";
    EXPECT_EQ(run(R"(echo(globalenvvar("K"), type(globalenvvar("k")));)"), "six0");
}

TEST_F(EnvironmentBuiltins, CountErrorsNameTheBuiltin)
{
    expectRuns({
        {"envvar();", countError("envvar", 1, 0)},
        {"numenvvar(1);", countError("numenvvar", 0, 1)},
        {"setenvvar(\"a\");", countError("setenvvar", 2, 1)},
        {"globalenvvar(1, 2);", countError("globalenvvar", 1, 2)},
        {"setglobalenvvar(1, 2, 3);", countError("setglobalenvvar", 2, 3)},
        // envvarindex's arguments are fixed by the call itself.
        {"envvarindex(0, $n);", runError("Invalid number of function arguments. Expected 3, actual 2")},
        {"envvarindex(0, 1, $v);", runError("Invalid function argument 2. Must be a variable")},
    });
}
