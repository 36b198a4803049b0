/*
 * Decodes Basic credentials into locals and moves them to the fields only once both the decode and
 * the colon split succeed: "a:b:c" gives "a" and "b:c".
 */
#include "webserver/http_basic_credentials.h"

#include "foundation/base64.h"
#include "foundation/string_utils.h"

bool sHTTPBasicCredentials::parse(const std::string& encoded)
{
    rawValue = encoded;
    if (encoded.empty())
        return false;
    sXPBase64Codec codec;
    if (codec.decode(encoded) != rvOK)
        return false;
    std::string decoded;
    codec.data().toString(decoded);
    std::string head;
    std::string rest;
    if (!strSplitFirst(decoded, head, rest, ":"))
        return false;
    user = std::move(head);
    password = std::move(rest);
    return true;
}
