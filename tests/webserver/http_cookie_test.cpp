/*
 * Pins both directions of the cookie code: formatting one cookie as a Set-Cookie value, reading
 * such a value back, and splitting a request's Cookie header into several cookies. The expected
 * strings fix the attribute order, the lack of escaping and the result code for bad input. Output
 * arguments are often filled with old content first, so a call that appends or leaves something
 * behind fails. One test feeds formatted text back into the parser, so a change to either side has
 * to keep the two in step.
 */
#include "webserver/http_cookie.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Callers give no weekday, yet the header text expected for 6 November 1994 starts with "Sun".
// normalise() runs last so that it sees the complete date.
sXPDateTime date(int year, int month, int day, int hour, int minute, int second)
{
    sXPDateTime d;
    d.year = year;
    d.month = month;
    d.day = day;
    d.hour = hour;
    d.minute = minute;
    d.second = second;
    d.normalise();
    return d;
}

// The defaults stand for absent attributes: a blank expiry and empty domain and path put nothing
// in the text, so a and b give just "a=b".
sHTTPCookie cookieOf(const char* name, const char* value, const char* domain = "",
                     sXPDateTime expiry = sXPDateTime(), const char* path = "", bool secure = false)
{
    sHTTPCookie cookie;
    cookie.name = name;
    cookie.value = value;
    cookie.domain = domain;
    cookie.expiry = expiry;
    cookie.path = path;
    cookie.secure = secure;
    return cookie;
}

TEST(HttpCookie, SetCookieValues)
{
    struct Case {
        const char* what;
        sHTTPCookie cookie;
        ereturnvalue result;
        std::string text;
    };
    // The nameless case is the odd one: it returns rvUnknownFormat but still builds "=b", whereas
    // a line break in a field leaves the output empty.
    const Case cases[] = {
        {"name and value only", cookieOf("a", "b"), rvOK, "a=b"},
        {"every field, in order", cookieOf("a", "b", ".example.com", date(1994, 11, 6, 8, 49, 37), "/docs", true),
         rvOK, "a=b; domain=.example.com; expires=Sun, 06 Nov 1994 08:49:37 GMT; path=/docs; secure"},
        {"no name: built, but invalid", cookieOf("", "b"), rvUnknownFormat, "=b"},
        {"no escaping", cookieOf("token", "x=y"), rvOK, "token=x=y"},
    };
    for (const auto& c : cases) {
        std::string text = "stale";
        EXPECT_EQ(c.cookie.toSetCookieValue(text), c.result) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
}

TEST(HttpCookie, EmptyValueDeletesTheCookie)
{
    sHTTPCookie cookie;
    cookie.name = "a";
    cookie.path = "/";
    std::string text;
    // The formatter reads the clock itself, so the test takes the time before and after the call
    // and expects a date between the two, each moved back one hour.
    sXPDateTime before;
    before.setNow();
    ASSERT_EQ(cookie.toSetCookieValue(text), rvOK);
    sXPDateTime after;
    after.setNow();

    const std::string head = "a=deleted; expires=";
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    // The 8 is the length of "; path=/". This check stops the size subtractions below from
    // wrapping around when the text is too short.
    ASSERT_GT(text.size(), head.size() + 8);
    EXPECT_EQ(text.substr(text.size() - 8), "; path=/");
    sXPDateTime expires;
    ASSERT_EQ(expires.parse(text.substr(head.size(), text.size() - head.size() - 8)), rvOK) << text;
    before.addHours(sXPTimeSpanHours(-1));
    after.addHours(sXPTimeSpanHours(-1));
    // The header carries whole seconds. If before were 10:00:00.700, an expiry printed as 10:00:00
    // would compare as earlier and fail; after needs no such cut.
    before.millisecond = 0;
    EXPECT_LE(before, expires);
    EXPECT_LE(expires, after);
    EXPECT_EQ(cookie.value, "") << "the cookie itself is not changed";
    EXPECT_TRUE(cookie.expiry.isBlank());
}

TEST(HttpCookie, LineBreaksNeverReachTheHeader)
{
    // The NUL case passes its length of 3, because a string built from the bare literal would end
    // at "x" and test nothing.
    const std::string bad[] = {"x\r\nSet-Cookie: admin=1", "x\ny", "x\rY", std::string("x\0y", 3)};
    for (const auto& text : bad) {
        for (int field = 0; field < 4; ++field) {
            sHTTPCookie cookie = cookieOf("a", "b");
            // The pointers refer to the cookie of this round, so each of the four fields is spoilt
            // alone while the others stay valid.
            std::string* target[] = {&cookie.name, &cookie.value, &cookie.domain, &cookie.path};
            *target[field] = text;
            std::string out = "stale";
            EXPECT_EQ(cookie.toSetCookieValue(out), rvUnknownFormat) << field;
            EXPECT_EQ(out, "") << field;
        }
    }
}

TEST(HttpCookie, ParsesOneCookieWithAttributes)
{
    sHTTPCookie cookie;
    cookie.expiry = date(2000, 1, 1, 0, 0, 0);
    // Spaces around the name and value are trimmed, attribute names match in any case, and the
    // value is split at the first '=' only, giving "a=b". HttpOnly and SameSite are accepted
    // without effect on the checked fields.
    EXPECT_EQ(cookie.parse(" id = a=b ; Expires=Sun, 06 Nov 1994 08:49:37 GMT; PATH=/x; domain=.example.com;"
                           " Secure; HttpOnly; SameSite=Lax"),
              rvOK);
    EXPECT_EQ(cookie.name, "id");
    EXPECT_EQ(cookie.value, "a=b");
    EXPECT_EQ(cookie.expiry, date(1994, 11, 6, 8, 49, 37));
    EXPECT_EQ(cookie.path, "/x");
    EXPECT_EQ(cookie.domain, ".example.com");
    EXPECT_TRUE(cookie.secure);

    // An unreadable date does not fail the cookie; the expiry is just left blank. A missing name,
    // tested below, does fail it.
    EXPECT_EQ(cookie.parse("id=1; expires=soon"), rvOK);
    EXPECT_TRUE(cookie.expiry.isBlank()) << "nothing of the previous cookie stays";
    EXPECT_EQ(cookie.path, "");
    EXPECT_FALSE(cookie.secure);
    EXPECT_EQ(cookie.parse("=1; path=/"), rvUnknownFormat);

    // What the formatter writes reads back.
    const sHTTPCookie written = cookieOf("s", "v", "example.org", date(2031, 2, 28, 23, 59, 59), "/", true);
    std::string text;
    ASSERT_EQ(written.toSetCookieValue(text), rvOK);
    sHTTPCookie back;
    ASSERT_EQ(back.parse(text), rvOK);
    EXPECT_EQ(back.name, "s");
    EXPECT_EQ(back.value, "v");
    EXPECT_EQ(back.domain, "example.org");
    EXPECT_EQ(back.expiry, written.expiry);
    EXPECT_EQ(back.path, "/");
    EXPECT_TRUE(back.secure);
}

TEST(HttpCookie, CookieHeaders)
{
    struct Case {
        const char* what;
        std::string header;
        Pairs cookies;
    };
    const Case cases[] = {
        {"two pairs", "a=1; b=2", {{"a", "1"}, {"b", "2"}}},
        {"empty parts", "a=1;;b=2;", {{"a", "1"}, {"b", "2"}}},
        {"a pair without a name is dropped", "a=1; =x; b=2", {{"a", "1"}, {"b", "2"}}},
        {"a browser's analytics and session cookies",
         "_ga=GA1.2.1033501218.1368477899; _gid=GA1.2.700893415.1590000000; PHPSESSID=298zf09hf012fh2; "
         "csrftoken=u32t4o3tb3gg43",
         {{"_ga", "GA1.2.1033501218.1368477899"},
          {"_gid", "GA1.2.700893415.1590000000"},
          {"PHPSESSID", "298zf09hf012fh2"},
          {"csrftoken", "u32t4o3tb3gg43"}}},
        {"values keep everything after the first '='", "token=YWJjZA==; q=a=b", {{"token", "YWJjZA=="}, {"q", "a=b"}}},
        {"quoted values and a flag without value", "pref=\"dark mode\"; flag", {{"pref", "\"dark mode\""}, {"flag", ""}}},
        {"old-style attributes come back as cookies", "$Version=1; sid=abc; $Path=/",
         {{"$Version", "1"}, {"sid", "abc"}, {"$Path", "/"}}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        // The vector starts with one default cookie, so the "nothing" case passes only if the
        // parser empties the list first.
        std::vector<sHTTPCookie> cookies(1);
        parseCookieHeader(cookies, c.header);
        Pairs got;
        for (const auto& cookie : cookies)
            got.emplace_back(cookie.name, cookie.value);
        EXPECT_EQ(got, c.cookies) << c.what;
    }
}

}  // namespace
