/*
 * Checks how the Base64 text after "Basic " is split into a user and a password. The decoded text
 * is cut at its first colon, so "user:pa:ss" has the password "pa:ss", and either side may be
 * empty.
 */
#include "webserver/http_basic_credentials.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HttpBasicCredentials, DecodesUserAndPassword)
{
    struct Case {
        const char* encoded;  // what follows "Basic "
        bool ok;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"QWxhZGRpbjpvcGVuIHNlc2FtZQ==", true, "Aladdin", "open sesame"},  // Aladdin:open sesame
        {"dXNlcjpwYTpzcw==", true, "user", "pa:ss"},                        // user:pa:ss
        {"Ym9iOg==", true, "bob", ""},                                      // bob:
        {"OnNlY3JldA==", true, "", "secret"},                               // :secret
        {"dXNlcg==", false, "old", "old"},                                  // user (no colon)
        {"dXNlcjpwY", false, "old", "old"},                                 // bad length
        {"dXNlcjp wYQ=", false, "old", "old"},                              // a blank inside
        {"dXNlcjpw!XNz", false, "old", "old"},                              // not Base64
        {"", false, "old", "old"},
    };
    for (const auto& c : cases) {
        sHTTPBasicCredentials credentials;
        // Preset values show that a refused text leaves user and password untouched, while
        // rawValue takes the text in either case. "dXNlcjpwY" is refused because its 9 characters
        // are no multiple of 4.
        credentials.user = "old";
        credentials.password = "old";
        EXPECT_EQ(credentials.parse(c.encoded), c.ok) << c.encoded;
        EXPECT_EQ(credentials.user, c.user) << c.encoded;
        EXPECT_EQ(credentials.password, c.password) << c.encoded;
        EXPECT_EQ(credentials.rawValue, c.encoded);
    }
}

}  // namespace
