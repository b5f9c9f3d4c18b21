// Building a pack from a folder of mixed content (text, zeros, noise and a repeated picture, a quarter
// each) against gzip -6 on one core over the same files: zlib's deflate at level 6, streamed from the
// files, in the same run. The builder runs with one worker and with one per core; its counters give
// the ratio of its time to the baseline's ("vs_gzip6", the goal 1.5 or less, or better with several
// cores) and the peak memory of the process while it builds ("peak_MiB").
// The folder holds 64 MiB by default; `--pack_megabytes=512` makes the 512 MB folder.
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "Tools/Pack/PakFolder.h"
#include "Tools/Pack/PakStreamWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace
{
using namespace Quorin;
using Quorin::Tools::PakFolder;
using Quorin::Tools::PakWriter;

uint64 gMegabytes = 64;
double gBaselineSeconds = 0;

struct Folder
{
    std::filesystem::path oRoot;
    std::vector<std::string> aFiles;
    uint64 iBytes = 0;

    Folder()
    {
        char pattern[] = "/tmp/quorin-pack-bench-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        oRoot = pattern;
        std::filesystem::create_directories(oRoot / "game");
        const uint64 each = gMegabytes * 1000 * 1000 / 4;
        std::mt19937 random(7);
        std::vector<uint8> piece(1 << 20);
        const char* names[] = {"text.txt", "zeros.bin", "noise.bin", "picture.raw"};
        for (uint32 kind = 0; kind < 4; ++kind)
        {
            const std::string path = (oRoot / "game" / names[kind]).string();
            std::ofstream file(path, std::ios::binary);
            uint64 line = 0;
            for (uint64 written = 0; written < each;)
            {
                const size_t count = size_t(std::min<uint64>(piece.size(), each - written));
                for (size_t i = 0; i < count; ++i)
                {
                    if (kind == 0)
                        piece[i] = uint8(" etaoinshrdlucmfwypvbgk\n"[(random() % 24 + line) % 24]), line += piece[i] == '\n';
                    else if (kind == 1)
                        piece[i] = 0;
                    else if (kind == 2)
                        piece[i] = uint8(random());
                    else
                        // A 256 x 256 gradient picture over and over, with a little noise.
                        piece[i] = uint8(((written + i) % 65536) / 256 + (written + i) % 256 / 8 + random() % 4);
                }
                file.write(reinterpret_cast<const char*>(piece.data()), std::streamsize(count));
                written += count;
            }
            aFiles.push_back(path);
            iBytes += each;
        }
    }
    ~Folder() { std::filesystem::remove_all(oRoot); }
};

Folder& GetFolder()
{
    static Folder folder;
    return folder;
}

// The peak resident memory since the last reset, in MiB.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double ReadPeakMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

// gzip -6 on one core: each file streamed through deflate at level 6 in 1 MiB reads.
void GzipFile(const std::string& path)
{
    z_stream stream = {};
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort();
    std::vector<uint8> input(1 << 20), output(1 << 20);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        std::abort();
    int flush = Z_NO_FLUSH;
    do
    {
        stream.avail_in = uInt(std::fread(input.data(), 1, input.size(), file));
        stream.next_in = input.data();
        flush = std::feof(file) ? Z_FINISH : Z_NO_FLUSH;
        do
        {
            stream.next_out = output.data();
            stream.avail_out = uInt(output.size());
            deflate(&stream, flush);
            benchmark::DoNotOptimize(output.data());
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    std::fclose(file);
    deflateEnd(&stream);
}

void BM_Gzip6OneCore(benchmark::State& state)
{
    Folder& folder = GetFolder();
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& path : folder.aFiles)
            GzipFile(path);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    gBaselineSeconds = seconds / double(state.iterations());
    state.SetBytesProcessed(int64_t(folder.iBytes * state.iterations()));
}

void BM_PackBuild(benchmark::State& state)
{
    Folder& folder = GetFolder();
    const std::string pack = (folder.oRoot / "game.kpk").string();
    const uint32 threads = uint32(state.range(0));
    PakWriter::Options options;
    double seconds = 0, peak = 0;
    for (auto _ : state)
    {
        ResetPeak();
        const auto start = std::chrono::steady_clock::now();
        uint32 entries = 0;
        if (!PakFolder::BuildFolder(options, (folder.oRoot / "game").c_str(), EngineCore::Array<EngineCore::String>(), pack.c_str(), threads, entries))
            std::abort();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = std::max(peak, ReadPeakMiB());
    }
    state.SetBytesProcessed(int64_t(folder.iBytes * state.iterations()));
    state.counters["workers"] = double(Tools::PakStreamWriter::GetWorkerCount(threads));
    state.counters["peak_MiB"] = peak;
    state.counters["vs_gzip6"] = gBaselineSeconds > 0 ? seconds / double(state.iterations()) / gBaselineSeconds : 0;
    state.counters["pack_MB"] = double(std::filesystem::file_size(pack)) / 1e6;
}
}

BENCHMARK(BM_Gzip6OneCore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// One worker, then one per core (0).
BENCHMARK(BM_PackBuild)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--pack_megabytes=", 17) == 0)
        {
            gMegabytes = std::strtoull(argv[i] + 17, nullptr, 10);
            std::memmove(argv + i, argv + i + 1, sizeof(char*) * size_t(argc - i));
            --argc;
            --i;
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
