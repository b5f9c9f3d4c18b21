// Reading every entry of a pack (file read, unscramble, CRC-32 check, decompression) against
// decompressing the same streams with the codecs directly, in the same run. Compare bytes_per_second
// of each pair: the pack path aims at 0.9 of the raw codec or better.

#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "Tests/Support/GeneratedBytes.h"
#include "Tools/Pack/PakWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::Tools::PakWriter;
using Bytes = std::vector<uint8>;

// 48 entries of 1,331,200 bytes make 63,897,600 unpacked bytes per pass, shown as about 63.9 in
// `unpacked_MB`.
constexpr uint32 kEntryCount = 48;
constexpr uint32 kEntrySize = 1300 * 1024;

// Smooth gradients with noise, as uncompressed textures compress.
Bytes ImageLike(uint32 size, uint32 seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    // A ramp along each 1024 bytes, a slow rise every 4096, and noise of 0 to 5. Byte 5000 is 226
    // + 1 plus noise, so 227 to 232; higher sums wrap at 256.
    for (uint32 i = 0; i < size; ++i)
        bytes[i] = uint8((i % 1024) / 4 + (i / 4096) + random() % 6);
    return bytes;
}

// Owns the temporary pack file and deletes it on destruction. A copy would delete the same file,
// so fixtures are handed out by reference.
struct PackFixture
{
    std::string sPath;
    std::vector<std::string> aNames;
    std::vector<Bytes> aStreams;
    uint64 iUnpackedBytes = 0;
    uint64 iPackBytes = 0;

    ~PackFixture()
    {
        // The path is empty for a codec whose fixture was never requested, and then there is
        // nothing to delete.
        if (!sPath.empty())
            std::remove(sPath.c_str());
    }
};

// The same content in both codecs; each stream is compressed once and given to the writer as it is,
// so that both sides of a pair decode exactly the same bytes.
PackFixture& GetFixture(PakWriter::Compression compression)
{
    // The comparison picks the slot: zlib is 0, LZMA is 1. Being static, both last until the
    // program ends, which is when the files are removed.
    static PackFixture fixtures[2];
    PackFixture& fixture = fixtures[compression == PakWriter::Compression::kLzma];
    // A path that is set marks a finished fixture. Any failure while building aborts the program,
    // so a half-built one is never returned.
    if (!fixture.sPath.empty())
        return fixture;
    PakWriter::Options options;
    options.eCompression = compression;
    PakWriter writer(options);
    for (uint32 i = 0; i < kEntryCount; ++i)
    {
        // Odd entries look like images, even ones like text. The index is the seed, so entries
        // differ from each other but are the same for both codecs.
        const Bytes content = i % 2 ? ImageLike(kEntrySize, i) : Testing::TextLikeBytes(kEntrySize, i);
        // Leaves room for data that grows when compressed: 1,331,200 + 665,600 + 1,024 = 1,997,824
        // bytes.
        Bytes stream(content.size() + content.size() / 2 + 1024);
        // Goes in as the room available and comes back as the compressed size, to which the stream
        // is then cut.
        uint32 length = uint32(stream.size());
        const uint32 result = compression == PakWriter::Compression::kZlib ? Compression::ZlibCompress(content.data(), kEntrySize, stream.data(), &length)
                                                                          : Compression::LzmaCompress(content.data(), kEntrySize, stream.data(), &length);
        if (!result)
            std::abort();
        stream.resize(length);
        fixture.aNames.push_back("Resources/Entry" + std::to_string(i) + (i % 2 ? ".tga" : ".xml"));
        if (!writer.AddPackedEntry(fixture.aNames.back().c_str(), stream.data(), length, kEntrySize, PakWriter::EntryOptions()))
            std::abort();
        // Moving a vector passes on its heap block, so the address given to the writer stays valid
        // while the fixture lives.
        fixture.aStreams.push_back(std::move(stream));
        fixture.iUnpackedBytes += kEntrySize;
    }
    // mkstemp replaces the X characters in place, so this must be a writable array. It also
    // creates the file; the descriptor is closed because the writer works from the path.
    char path[] = "/tmp/quorin-pakbench-XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0)
        std::abort();
    close(descriptor);
    fixture.sPath = path;
    if (!writer.WriteToFile(path))
        std::abort();
    std::FILE* file = std::fopen(path, "rb");
    if (!file || std::fseek(file, 0, SEEK_END) != 0)
        std::abort();
    // The position at the end of the file is the size of the whole pack.
    fixture.iPackBytes = uint64(std::ftell(file));
    std::fclose(file);
    return fixture;
}

// Converted once before timing, so that building a String is not charged to the reads.
std::vector<String> Names(const PackFixture& fixture)
{
    std::vector<String> names;
    for (const std::string& name : fixture.aNames)
        names.emplace_back(name.c_str());
    return names;
}

bool OpenPack(PakFile& pack, const PackFixture& fixture)
{
    if (!pack.Open(String(fixture.sPath.c_str()), false, nullptr, String("gam"), 0, nullptr, false))
        return false;
    // Done only once the pack has opened, and before any entry is read.
    pack.SetReadable(true);
    return true;
}

// Reads every entry through `read(pack, name)` on each pass.
template <typename Read>
void ReadPack(benchmark::State& state, PakWriter::Compression compression, Read&& read)
{
    const PackFixture& fixture = GetFixture(compression);
    PakFile pack;
    if (!OpenPack(pack, fixture))
        return state.SkipWithError("the pack did not open");
    const std::vector<String> names = Names(fixture);
    for (auto _ : state)
        for (const String& name : names)
            if (!read(pack, name))
                return state.SkipWithError("an entry did not read");
    // Counts unpacked bytes, as RawCodec does, so the two rates can be divided directly.
    state.SetBytesProcessed(int64_t(state.iterations() * fixture.iUnpackedBytes));
    state.counters["pack_MB"] = double(fixture.iPackBytes) / 1e6;
    state.counters["unpacked_MB"] = double(fixture.iUnpackedBytes) / 1e6;
}

void PackOpenFile(benchmark::State& state, PakWriter::Compression compression)
{
    // One buffer serves all entries and passes, so it is not constructed anew for each read.
    Buffer out;
    ReadPack(state, compression, [&out](PakFile& pack, const String& name) {
        uint32 size = 0;
        benchmark::DoNotOptimize(out.GetData());
        return pack.OpenFile(name, &out, &size);
    });
}

// The file thread's reader, with buffers sized once.
void PackReadFileChunk(benchmark::State& state, PakWriter::Compression compression)
{
    Buffer work, out;
    // `work` gets 2,662,400 bytes, twice an unpacked entry, and `out` exactly one entry. Reserving
    // here keeps these allocations out of the timed loop.
    if (!work.Reserve(kEntrySize * 2) || !out.Reserve(kEntrySize))
        return state.SkipWithError("no memory");
    ReadPack(state, compression, [&work, &out](PakFile& pack, const String& name) {
        benchmark::DoNotOptimize(out.GetData());
        return pack.ReadFileChunk(name, work, out);
    });
}

// The baseline: the codec alone on the same streams, held in memory.
void RawCodec(benchmark::State& state, PakWriter::Compression compression)
{
    // The fixture is shared with the pack benchmarks, so the streams decoded here are the very
    // ones stored in the pack.
    const PackFixture& fixture = GetFixture(compression);
    Bytes out(kEntrySize);
    for (auto _ : state)
        for (const Bytes& stream : fixture.aStreams)
        {
            // Reset for each stream, because the call takes the room in `out` from it and
            // overwrites it with the decoded size.
            uint32 length = kEntrySize;
            const uint32 result = compression == PakWriter::Compression::kZlib
                                      ? Compression::ZlibUncompress(stream.data(), uint32(stream.size()), out.data(), &length)
                                      : Compression::LzmaUncompress(stream.data(), uint32(stream.size()), out.data(), &length);
            // A stream that decodes to any other length is a failure too; otherwise the byte rate
            // would count data that was never produced.
            if (!result || length != kEntrySize)
                return state.SkipWithError("a stream did not decode");
            benchmark::DoNotOptimize(out.data());
        }
    state.SetBytesProcessed(int64_t(state.iterations() * fixture.iUnpackedBytes));
}

// For each codec the baseline is registered first, followed by the two pack readers to compare
// with it. Each runs for at least two seconds, since a single pass decodes nearly 64 MB.
BENCHMARK_CAPTURE(RawCodec, Zlib, PakWriter::Compression::kZlib)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(PackOpenFile, Zlib, PakWriter::Compression::kZlib)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(PackReadFileChunk, Zlib, PakWriter::Compression::kZlib)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(RawCodec, Lzma, PakWriter::Compression::kLzma)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(PackOpenFile, Lzma, PakWriter::Compression::kLzma)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(PackReadFileChunk, Lzma, PakWriter::Compression::kLzma)->Unit(benchmark::kMillisecond)->MinTime(2);
}
