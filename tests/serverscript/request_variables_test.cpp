/*
 * Checks which variables a script sees once the fields of its query, form body and cookies have
 * been merged with the server's environment. A helper builds a job, fills in its environment and
 * body, runs setRequestVariables and returns the resulting table. Server variables come first,
 * then cookies, then query fields, then form fields, and a later source can only add names that
 * are still free.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "script/interpreter.h"
#include "serverscript/script_job.h"

namespace {

// The job's variables after setRequestVariables, for an environment, a body.
std::map<std::string, std::string> requestVariables(const std::map<std::string, std::string>& variables,
                                                    const std::string& body = {})
{
    sScriptJob job;
    sXPEnvironment environment;
    for (const auto& [name, value] : variables)
        environment.set(name, value, true);
    job.setEnvironment(environment);
    job.requestBody.appendString(body);
    EXPECT_EQ(job.setRequestVariables(), rvOK);
    // Returned as a copy, since the job is local and ends here.
    return job.engine->envTable->variables;
}

TEST(RequestVariablesTest, QueryFormAndCookieFieldsAddButNeverReplace)
{
    // The query tries a repeated name, an encoded value, a field without a name and a clash with
    // HOME. The body repeats a and b, which are already taken, so only d is new.
    auto vars = requestVariables({{"QUERY_STRING", "a=1&a=2&b=%41&=x&HOME=q"},
                                  {"HOME", "/home/server"},
                                  {"HTTP_COOKIE", "c=7; b=cookie; c=8"}},
                                 "a=form&d=4&d=5&b=form");
    EXPECT_EQ(vars["a"], "1");           // the first pair of a name wins
    EXPECT_EQ(vars["b"], "cookie");      // a cookie before a query field
    EXPECT_EQ(vars["c"], "8");           // a later cookie replaces an earlier one
    EXPECT_EQ(vars["d"], "4");           // a form field adds what the query lacks
    EXPECT_EQ(vars["HOME"], "/home/server");
    EXPECT_EQ(vars.count(""), 0u);
}

TEST(RequestVariablesTest, FieldsNamedLikeServerVariablesAreDropped)
{
    struct Case {
        const char* where;  // "query", "body" or "cookie"
        const char* field;
        const char* variable;  // what the script would see
    };
    // Some names put '-' or '~' where a server variable has '_', and %7E decodes to '~', so a
    // look-alike is dropped as well as an exact match. REMOTE_USER and AUTH_TYPE are refused
    // although the environment below does not set them.
    const Case cases[] = {
        {"query", "REMOTE_USER=admin", "REMOTE_USER"},
        {"query", "REMOTE-USER=admin", "REMOTE_USER"},
        {"query", "REMOTE%7EADDR=6.6.6.6", "REMOTE~ADDR"},
        {"query", "SERVER%7ENAME=evil", "SERVER~NAME"},
        {"query", "HTTP_X_FORWARDED=1", "HTTP_X_FORWARDED"},
        {"body", "AUTH_TYPE=Basic", "AUTH_TYPE"},
        {"body", "DOCUMENT_ROOT=/x", "DOCUMENT_ROOT"},
        {"cookie", "DOCUMENT_ROOT=/x", "DOCUMENT_ROOT"},
        {"cookie", "HOME=/y", "HOME"},
        {"cookie", "ZZZ=late", "ZZZ"},
        {"cookie", "SERVER-NAME=evil", "SERVER-NAME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.where) + " " + c.field);
        // The map is sorted, so HOME is set before HTTP_COOKIE and ZZZ after it. That puts
        // protected names on both sides of the cookie.
        std::map<std::string, std::string> environment = {{"DOCUMENT_ROOT", "/srv"},
                                                          {"HOME", "/home/server"},
                                                          {"ZZZ", "server"},
                                                          {"SERVER_NAME", "www"},
                                                          {"REMOTE_ADDR", "127.0.0.1"}};
        std::string body;
        if (std::string(c.where) == "query")
            environment["QUERY_STRING"] = c.field;
        else if (std::string(c.where) == "cookie")
            environment["HTTP_COOKIE"] = c.field;
        else
            body = c.field;
        // The baseline has the same environment but no body, so in a body row any difference would
        // come from the field.
        const std::map<std::string, std::string> before = requestVariables(environment);
        auto vars = requestVariables(environment, body);
        EXPECT_EQ(vars, before);
        EXPECT_EQ(vars.count("REMOTE_USER"), 0u);
        EXPECT_EQ(vars["DOCUMENT_ROOT"], "/srv");
        EXPECT_EQ(vars["HOME"], "/home/server");
    }
}

}  // namespace

namespace {

TEST(RequestVariablesTest, ABodyBeyondTheMemoryBudgetIsNotReadAsFields)
{
    sScriptJob job;
    // The body is 70 bytes long, 6 for the first field and its separator and 64 of filler: above
    // the limit of 32 and below that of 1024.
    job.requestBody.appendString("big=1&" + std::string(64, 'x'));
    job.engine->interpreter->setMemoryLimit(32);
    // Skipping the body is not an error. It stays in the job, so the second call can still read
    // its fields under the higher limit.
    EXPECT_EQ(job.setRequestVariables(), rvOK);
    EXPECT_EQ(job.engine->envTable->variables.count("big"), 0u);
    job.engine->interpreter->setMemoryLimit(1024);
    EXPECT_EQ(job.setRequestVariables(), rvOK);
    EXPECT_EQ(job.engine->envTable->variables["big"], "1");
}

}  // namespace
