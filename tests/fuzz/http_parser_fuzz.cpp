// Fuzzes the request parser. The first input byte chooses how the rest is cut
// into pieces; the run traps when the pieces give other requests or another
// result than the whole, or when a parse leaves the buffer inconsistent.
#include "webserver/http_request.h"

#include "foundation/byte_buffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Outcome {
    std::vector<std::string> requests;
    ereturnvalue last = rvEmpty;
    std::string leftover;
    bool operator==(const Outcome&) const = default;
};

std::string summary(const sHTTPRequest& request) {
    std::string s = request.startLine();
    for (const auto& [name, value] : request.headers()) s += "|" + name + ":" + value;
    s += "|" + std::string(request.body().view());
    sXPByteBuffer decoded;
    s += "|" + std::to_string(request.getDecodedBody(decoded)) + std::string(decoded.view());
    request.describe(s, 100);
    return s;
}

Outcome run(std::string_view input, unsigned seed, int32_t maxBody) {
    Outcome out;
    std::mt19937 random(seed);
    const size_t largest = 1 + seed % 97;
    sXPByteBuffer buffer;
    auto request = std::make_unique<sHTTPRequest>();
    request->setMaxBodySize(maxBody);
    for (size_t at = 0; at < input.size();) {
        const size_t n = seed == 0 ? input.size()
                                   : std::uniform_int_distribution<size_t>(1, largest)(random);
        buffer.appendString(input.substr(at, n));
        at += n;
        while (buffer.size() > 0) {
            const int before = buffer.size();
            out.last = request->feed(buffer, false);
            if (buffer.size() > before || buffer.endMark() != buffer.size()) __builtin_trap();
            if (out.last == rvOK) {
                out.requests.push_back(summary(*request));
                request = std::make_unique<sHTTPRequest>();
                request->setMaxBodySize(maxBody);
                continue;
            }
            if (out.last != rvEmpty && out.last != rvIncomplete) return out;
            break;
        }
    }
    out.leftover = std::string(buffer.view());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const unsigned seed = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    // A small body limit as well, so that the too-large paths are reached.
    for (const int32_t maxBody : {0, 300}) {
        const Outcome whole = run(input, 0, maxBody);
        if (seed != 0 && !(run(input, seed, maxBody) == whole)) __builtin_trap();
    }
    return 0;
}
