/*
 * Tests the Base64 codec in both directions, including texts it must reject. One codec object
 * holds both the bytes and the text, and either call sets both sides, so the tests check the two
 * after each call and reuse the object to show that nothing is left over from the call before.
 */
#include "foundation/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string decoded(const sXPBase64Codec& codec)
{
    return std::string(codec.data().view());
}

TEST(Base64, Rfc4648Vectors)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\xfe", 3), "AP/+"},
        {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
    };
    sXPBase64Codec codec;  // reused: every call starts afresh
    for (const auto& c : cases) {
        sXPByteBuffer input;
        input.assignString(c.bytes);
        EXPECT_EQ(codec.encode(input), rvOK) << c.text;
        EXPECT_EQ(codec.text(), c.text);
        EXPECT_EQ(decoded(codec), c.bytes);

        EXPECT_EQ(codec.decode(c.text), rvOK) << c.text;
        EXPECT_EQ(decoded(codec), c.bytes) << c.text;
        EXPECT_EQ(codec.text(), c.text);
    }
}

TEST(Base64, EveryByteValueSurvivesWithoutLineBreaks)
{
    std::string all;
    for (int repeat = 0; repeat < 4; ++repeat)
        for (int b = 0; b < 256; ++b)
            all += static_cast<char>(b);
    sXPByteBuffer input;
    input.assignString(all);
    sXPBase64Codec codec;
    ASSERT_EQ(codec.encode(input), rvOK);
    // 1024 bytes make 342 groups of three, the last one padded, and so 1368 characters.
    EXPECT_EQ(codec.text().size(), (all.size() + 2) / 3 * 4);
    EXPECT_EQ(codec.text().find_first_of("\r\n"), std::string::npos);
    // A copy, so that decode does not read from the text it is about to set.
    std::string text = codec.text();
    ASSERT_EQ(codec.decode(text), rvOK);
    EXPECT_EQ(decoded(codec), all);
}

TEST(Base64, EmptyInput)
{
    sXPBase64Codec codec;
    sXPByteBuffer nothing;
    EXPECT_EQ(codec.encode(nothing), rvEmpty);
    EXPECT_EQ(codec.text(), "");
    EXPECT_EQ(codec.decode(""), rvEmpty);
    EXPECT_EQ(codec.data().size(), 0);
}

TEST(Base64, BadTextsFailWithoutCrashing)
{
    struct Case {
        std::string text;
        ereturnvalue result;
        std::string kept;  // the groups decoded before the failure
    };
    // A length that is no multiple of 4 fails before any group is decoded, so "Zm9vY" keeps
    // nothing. With 8 characters the first group is decoded before the second fails, which leaves
    // "foo". In "Zg==Zm9v" the two pads cut the second group to its first byte, 'f', hence "ff".
    const Case cases[] = {
        {"Zm9", rvInvalidInput, ""},
        {"Zm9vY", rvInvalidInput, ""},
        {"Zm 9", rvInvalidInput, ""},
        {"Zm9v\r\nYm", rvInvalidInput, "foo"},
        {"Zm9vYm-y", rvInvalidInput, "foo"},
        {"Zm9vYm_y", rvInvalidInput, "foo"},
        {std::string("Zm9v\0mFy", 8), rvInvalidInput, "foo"},
        {"Zm9v\xe9" "mFy", rvInvalidInput, "foo"},
        {"====", rvOK, std::string(1, '\0')},
        // Two pads hold for the rest of the text: later groups give one byte each.
        {"Zg==Zm9v", rvOK, "ff"},
    };
    sXPBase64Codec codec;
    for (const auto& c : cases) {
        EXPECT_EQ(codec.decode(c.text), c.result) << c.text;
        EXPECT_EQ(decoded(codec), c.kept) << c.text;
        // The text is kept as given even when decoding fails.
        EXPECT_EQ(codec.text(), c.text);
    }
}

}  // namespace
