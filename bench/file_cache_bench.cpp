// Hits per second of the file cache: many threads on one hot file, and the
// same spread over 10,000 files, all held in memory.
#include "webserver/file_cache.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Has no factor in common with the stride in BM_SpreadFetch, which depends on that to reach every
// file.
constexpr int spreadFiles = 10000;

// Writes the hot file and the spread files into a fresh temporary folder and puts each through the
// cache once, so that the timed loops start with every file already asked for. It is shared by all
// benchmarks and threads, which only read its paths and time; the folder goes when the fixture is
// destroyed.
class CacheFixture {
public:
    CacheFixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lwws-bench-XXXXXX").string();
        // mkdtemp replaces the six X in place, so pattern holds the real folder name afterwards.
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder_ = pattern;
        hot = write("hot.html", std::string(4096, 'h'));
        for (int i = 0; i < spreadFiles; ++i)
            spread.push_back(write(std::to_string(i) + ".html", std::string(256, 's')));
        // Taken once, after the files are written; warm and the static request benchmark pass this
        // same time, so no clock reading is timed.
        now.setNow();
        warm(hot);
        for (const auto& path : spread)
            warm(path);
    }
    ~CacheFixture()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    sHTTPFileCache cache;
    sXPFilePath hot;
    std::vector<sXPFilePath> spread;
    sXPFileTime now;

private:
    sXPFilePath write(const std::string& name, const std::string& content)
    {
        const std::string path = (folder_ / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return sXPFilePath(path);
    }
    void warm(const sXPFilePath& path)
    {
        std::int64_t first = -1, last = -1;
        sHTTPFileBody body;
        cache.fileKind(path, now);
        // A file that cannot be fetched ends the program here, rather than letting a benchmark
        // time failures.
        if (cache.fetch(path, first, last, body) != rvOK)
            std::abort();
    }

    std::filesystem::path folder_;
};

CacheFixture& fixture()
{
    // Built by the first caller; other benchmark threads arriving meanwhile wait until it is
    // complete. The benchmarks call fixture() before their loops, which keeps this work out of the
    // measured time.
    static CacheFixture theFixture;
    return theFixture;
}

void fetchOnce(CacheFixture& f, const sXPFilePath& path)
{
    // Range and body are new for each fetch, so releasing the body is part of the measured time.
    std::int64_t first = -1, last = -1;
    sHTTPFileBody body;
    benchmark::DoNotOptimize(f.cache.fetch(path, first, last, body));
    benchmark::DoNotOptimize(body.bytes().data());
}

void BM_HotFileFetch(benchmark::State& state)
{
    CacheFixture& f = fixture();
    for (auto _ : state)
        fetchOnce(f, f.hot);
    state.SetItemsProcessed(state.iterations());
}

void BM_SpreadFetch(benchmark::State& state)
{
    CacheFixture& f = fixture();
    // Each thread starts 613 files after the one before, so that threads do not walk the list in
    // step.
    std::size_t next = static_cast<std::size_t>(state.thread_index()) * 613;
    for (auto _ : state) {
        fetchOnce(f, f.spread[next % f.spread.size()]);
        // 7919 is coprime to 10000, so a thread visits every file once before it repeats one.
        // Thread 1 takes 613, then 8532, then 16451 % 10000 = 6451.
        next += 7919;
    }
    state.SetItemsProcessed(state.iterations());
}

// What the static-file server asks per request: kind, facts, then the body.
void BM_HotFileStaticRequest(benchmark::State& state)
{
    CacheFixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.cache.fileKind(f.hot, f.now));
        std::uint64_t size = 0;
        sXPDateTime modified;
        benchmark::DoNotOptimize(f.cache.fileInfo(f.hot, size, modified));
        fetchOnce(f, f.hot);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_HotFileFetch)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK(BM_SpreadFetch)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK(BM_HotFileStaticRequest)->Threads(1)->Threads(16)->UseRealTime();

BENCHMARK_MAIN();
