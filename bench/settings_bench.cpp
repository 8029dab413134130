// Locating and parsing a settings block at the end of a 64 MiB file, against
// a plain sequential read of the same file in the same run. Both read in
// blocks of the scan's size from the page cache; the ratio counter is the
// scan's speed over the plain read's.
#include "settings/project_settings.h"
#include "settings/settings_source.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

namespace fs = std::filesystem;

// 64 MiB, a multiple of the eight bytes the generator below writes at a time, so its loop never
// runs past the end of the vector.
constexpr std::size_t kFileSize = std::size_t(64) << 20;

// 64 MiB of pseudo-random bytes (any chance marker broken up), then a block.
class BenchFile {
public:
    BenchFile()
        : path_(fs::temp_directory_path() / ("tarn-settings-bench-" + std::to_string(std::random_device {}()) + ".exe"))
    {
        std::vector<std::uint8_t> bytes(kFileSize);
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        // Each step shifts and xors the 64-bit state, and its eight bytes, lowest first, fill the
        // next eight bytes of the file.
        for (std::size_t i = 0; i < bytes.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            for (std::size_t b = 0; b < 8; ++b)
                bytes[i + b] = static_cast<std::uint8_t>(state >> (8 * b));
        }
        // Flipping one byte of each marker found breaks that occurrence. Each pass rescans the
        // whole 64 MiB and stops once none is left, so the only marker in the written file is the
        // appended block's own.
        while (const auto found = tarn::findMarker(bytes))
            bytes[*found] ^= 0xFF;

        tarn::ProjectSettings settings;
        settings.title = u"Benchmark";
        settings.forms.emplace_back().setPlainMovie(std::vector<std::uint8_t>(4096, 0x5A));
        settings.variables[u"greeting"].setText(u"Hello");
        tarn::Bytes block;
        if (!settings.serialize(block))
            throw std::runtime_error("cannot write the benchmark's block");
        bytes.insert(bytes.end(), block.begin(), block.end());
        std::ofstream out(path_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // The size counts the block as well, so the byte figures below cover the whole file and
        // not just the 64 MiB.
        size_ = bytes.size();
    }
    ~BenchFile() { fs::remove(path_); }
    const fs::path& path() const { return path_; }
    std::size_t size() const { return size_; }

private:
    fs::path path_;
    std::size_t size_ = 0;
};

const BenchFile& benchFile()
{
    // Built once on first use and shared by all three benchmarks; its destructor deletes the file
    // when the program exits.
    static const BenchFile file;
    return file;
}

std::size_t plainRead(const fs::path& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        throw std::runtime_error("cannot open the benchmark file");
    // Static, so it is allocated once. Sizing it to the scan's block makes each fread ask for what
    // the settings scan reads at a time.
    static std::vector<char> buffer(tarn::FileSource::kScanBlock);
    std::size_t total = 0;
    std::size_t n;
    // fread returns 0 at the end of the file or on an error, and either one ends the loop.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
        benchmark::DoNotOptimize(buffer.data());
        total += n;
    }
    std::fclose(f);
    return total;
}

void locateAndParse(const fs::path& path)
{
    tarn::ProjectSettings settings;
    // A failed load, or a title other than the one the constructor wrote, throws and ends the run.
    if (!settings.load(path) || settings.title != u"Benchmark")
        throw std::runtime_error("the benchmark's block does not load");
    benchmark::DoNotOptimize(settings.forms.data());
}

void BM_PlainSequentialRead(benchmark::State& state)
{
    const BenchFile& file = benchFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(plainRead(file.path()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

void BM_LocateAndParseBlock(benchmark::State& state)
{
    const BenchFile& file = benchFile();
    for (auto _ : state)
        locateAndParse(file.path());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

// Alternates the two in each iteration, so both see the same cache and load.
void BM_ScanSpeedOverPlainRead(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const BenchFile& file = benchFile();
    double readSeconds = 0, scanSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(plainRead(file.path()));
        const auto t1 = Clock::now();
        locateAndParse(file.path());
        const auto t2 = Clock::now();
        readSeconds += std::chrono::duration<double>(t1 - t0).count();
        scanSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // Each iteration handles the whole file once. Both times cover the same bytes, so reads of 2 s
    // against scans of 1 s give 2.0: the scan runs twice as fast.
    const double mib = static_cast<double>(file.size()) / (1 << 20) * static_cast<double>(state.iterations());
    state.counters["read_MiB/s"] = mib / readSeconds;
    state.counters["scan_MiB/s"] = mib / scanSeconds;
    state.counters["scan/read"] = readSeconds / scanSeconds;
}

} // namespace

// The work waits on file reads, so wall-clock time is reported rather than processor time.
BENCHMARK(BM_PlainSequentialRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LocateAndParseBlock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanSpeedOverPlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
