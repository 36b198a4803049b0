/*
 * Measures how fast a request is parsed from bytes already in memory, with no socket involved.
 * Each benchmark picks a text and a piece size, and parse() appends the text piece by piece to a
 * buffer, feeding the request after each piece as a connection would after each receive. A small
 * GET shows the cost of the head, whole and split in two; a chunked upload shows the cost of
 * decoding a body. Results are also given as bytes per second of raw request text.
 */
#include "foundation/byte_buffer.h"
#include "webserver/http_request.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// A browser's GET: about 500 bytes, 12 headers.
const std::string browserGet =
    "GET /docs/index.html?lang=en HTTP/1.1\r\n"
    "Host: www.example.com\r\n"
    "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0\r\n"
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,*/*;q=0.8\r\n"
    "Accept-Language: en-GB,en;q=0.5\r\n"
    "Accept-Encoding: gzip, deflate, br\r\n"
    "Referer: http://www.example.com/docs/\r\n"
    "Connection: keep-alive\r\n"
    "Cookie: session=8d6f0c1a2b3c4d5e6f708192a3b4c5d6; theme=dark; lang=en\r\n"
    "Upgrade-Insecure-Requests: 1\r\n"
    "If-Modified-Since: Sat, 14 Mar 2009 15:09:26 GMT\r\n"
    "Cache-Control: max-age=0\r\n"
    "Sec-Fetch-Dest: document\r\n"
    "\r\n";

// A 1 MiB upload in 16 KiB chunks.
std::string chunkedUpload() {
    std::string text = "POST /upload HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string chunk(16384, 'x');
    for (int i = 0; i < 64; ++i) {
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
        text += size;
        text += chunk;
        text += "\r\n";
    }
    return text + "0\r\n\r\n";
}

// piece must be above zero, or the inner loop would not advance. Request and buffer are made anew
// for each iteration, so their construction and destruction are timed too.
void parse(benchmark::State& state, const std::string& text, size_t piece) {
    for (auto _ : state) {
        sHTTPRequest request;
        sXPByteBuffer buffer;
        ereturnvalue r = rvEmpty;
        for (size_t at = 0; at < text.size(); at += piece) {
            buffer.appendString(std::string_view(text).substr(at, piece));
            // Overwritten by each feed: only the result after the last piece decides whether the
            // request parsed.
            r = request.feed(buffer, false);
        }
        if (r != rvOK) state.SkipWithError("the request did not parse");
        benchmark::DoNotOptimize(request.body().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_BrowserGetHead(benchmark::State& state) { parse(state, browserGet, browserGet.size()); }

void BM_BrowserGetHeadInTwoPieces(benchmark::State& state) {
    // The added one keeps it at two pieces for an odd length: 501 bytes give 251 and 250, where
    // plain halves would leave a third piece of one byte.
    parse(state, browserGet, browserGet.size() / 2 + 1);
}

void BM_ChunkedBody1MiB(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the
    // iteration count; the text is built once.
    static const std::string text = chunkedUpload();
    parse(state, text, text.size());
}

void BM_ChunkedBody1MiBIn4KiBReceives(benchmark::State& state) {
    static const std::string text = chunkedUpload();
    // A chunk with its framing takes 16392 bytes, four pieces and 8 bytes more, so the chunk
    // borders shift within the pieces as the upload goes on.
    parse(state, text, 4096);
}

}  // namespace

BENCHMARK(BM_BrowserGetHead);
BENCHMARK(BM_BrowserGetHeadInTwoPieces);
BENCHMARK(BM_ChunkedBody1MiB);
BENCHMARK(BM_ChunkedBody1MiBIn4KiBReceives);
BENCHMARK_MAIN();
