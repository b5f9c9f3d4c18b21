/*
 * Checks the pack reader against packs that PakWriter builds in memory. A test builds the bytes,
 * may damage them, writes them to a temporary file and opens it; entries then come back whole or
 * in ranges through OpenFile, or through ReadFileChunk with buffers sized beforehand, while
 * VerifyFile checks a pack without a PakFile object. Lookups find nothing until SetReadable(true),
 * which the fixture's Open calls after a successful open. Refusals are judged by the result, the
 * recorded warnings and the count of corruption reports, which are shared state that a test sets
 * up before the call it checks.
 */
#include "EngineCore/LowLevel/Core/CodecMemory.h"
#include "EngineCore/LowLevel/Core/PakFile.h"

#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/NRV2BStreams.h"
#include "Tests/Support/PakFixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using Quorin::Tools::PakWriter;
using Compression = PakWriter::Compression;

// Lives at namespace scope because the callback captures nothing. It is a plain integer, so it
// suits tests that read on one thread; the threaded test installs no counter.
uint32 gCorruptionReports = 0;

// Counts the kernel's data-corruption reports while it lives.
class CorruptionCounter
{
public:
    // The count restarts at 0 here, so a test that makes a counter in each pass of a loop can
    // expect exactly 1 every time.
    CorruptionCounter()
    {
        gCorruptionReports = 0;
        CoreServices::SetDataCorruptionCallback([] { ++gCorruptionReports; });
    }
    // Removes the callback whoever set it, so two counters must not overlap: the end of the inner
    // one would leave the outer one counting nothing.
    ~CorruptionCounter() { CoreServices::SetDataCorruptionCallback(nullptr); }
};

// Looks through the warnings LogRecorder holds at this moment, so a recorder has to be alive
// before the call under test, and older warnings count too unless they were cleared.
bool HasWarningContaining(const std::string& text)
{
    for (const std::string& warning : LogRecorder::Warnings())
        if (warning.find(text) != std::string::npos)
            return true;
    return false;
}

// A pack of one entry whose stored bytes are `stored`, as they stand, claiming `unpackedSize`.
Bytes PackOfStoredStream(const char* path, const PakWriter::Options& options, const Bytes& stored, uint32 unpackedSize)
{
    PakWriter writer(options);
    // The size claimed is independent of the stream, which lets a test store a lie under a
    // matching checksum. Checks here are EXPECT, because ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(writer.AddPackedEntry(path, stored.data(), uint32(stored.size()), unpackedSize, PakWriter::EntryOptions()));
    Buffer pack;
    EXPECT_TRUE(writer.Build(pack));
    return ToBytes(pack);
}

// Gives each test a temporary folder of its own and one pack path in it; Open overwrites that
// file, so a test can go through several packs in turn.
class PakFileTest : public ::testing::Test
{
protected:
    // Writes the pack (after `prefix` bytes) and opens it readable.
    bool Open(PakFile& pak, const Bytes& pack, bool keepInMemory = false, const Bytes& prefix = {})
    {
        Bytes file = prefix;
        file.insert(file.end(), pack.begin(), pack.end());
        WriteFile(sPath, file);
        // The pack's base offset is the length of the prefix. On failure the pack is not made
        // readable, but the file stays at sPath, where a test can still hand it to VerifyFile.
        if (!pak.Open(String(sPath.c_str()), false, nullptr, String("gam"), uint32(prefix.size()), nullptr, keepInMemory))
            return false;
        pak.SetReadable(true);
        return true;
    }

    // Reads the whole entry, as no range is passed. A failed read is recorded as a test failure
    // with the path and whatever the buffer holds is returned, so callers can compare the bytes
    // directly.
    static Bytes Read(PakFile& pak, const char* path, uint32* outSize = nullptr)
    {
        Buffer out;
        uint32 size = 0;
        EXPECT_TRUE(pak.OpenFile(String(path), &out, &size)) << path;
        if (outSize)
            *outSize = size;
        return ToBytes(out);
    }

    // Must stay declared before sPath, whose initialiser uses it.
    TempFolder oFolder;
    std::string sPath = oFolder / "test.kpk";
};

// Every version the reader reads, with each of its codecs.
struct FormatCase
{
    uint8 iVersion;
    // Without effect on the codec below PakFile::kFirstZlibLzmaVersion, where entries are NRV2B;
    // AllFormats puts kZlib there as a filler.
    Compression eCompression;
};

std::vector<FormatCase> AllFormats()
{
    std::vector<FormatCase> formats;
    // 15 is the highest version the header can hold, as it sits in the low four bits of the first
    // byte. Versions without a choice of codec get one case, the others two.
    for (uint8 version = 0; version <= 15; ++version)
    {
        formats.push_back({version, Compression::kZlib});
        if (version >= PakFile::kFirstZlibLzmaVersion)
            formats.push_back({version, Compression::kLzma});
    }
    return formats;
}

class PakFileFormatTest : public PakFileTest, public ::testing::WithParamInterface<FormatCase>
{
protected:
    std::vector<PakEntrySpec> Entries() const
    {
        // The writer refuses to store an entry uncompressed in older versions, so there the two
        // sound files are packed like the rest. The entries are picked for their edges: no bytes,
        // a single byte, text that shrinks well, noise that does not, and stored files on both
        // sides of the partly scrambled length.
        const bool canStore = GetParam().iVersion >= PakFile::kFirstEntryPhaseVersion;
        return {
            {"Resources/Scripts/Main.lua", TextLikeBytes(3000, 1)},
            {"Empty.txt", {}},
            {"One", {0x7F}},
            {"Resources/Meshes/Big.msh", TextLikeBytes(40000, 2)},
            {"Noise.bin", RandomBytes(9000, 3)},
            {"Resources/Sounds/Music.ogg", RandomBytes(20000, 4), canStore},
            {"Resources/Sounds/Small.ogg", RandomBytes(1000, 5), canStore},
        };
    }
};

TEST_P(PakFileFormatTest, EveryEntryReadsBackInEveryLayout)
{
    const std::vector<PakEntrySpec> entries = Entries();
    for (const bool longHeader : {false, true})
        for (const bool keepInMemory : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "long header " << longHeader << ", in memory " << keepInMemory);
            PakWriter::Options options = PackOptions(GetParam().iVersion, GetParam().eCompression);
            // The two header values are set in both layouts, but only the long header has room for
            // them: with a short one they must read back as 0.
            options.bLongHeader = longHeader;
            options.aLongHeaderValues[0] = 0x11223344;
            options.aLongHeaderValues[1] = 0x55667788;
            const Bytes pack = BuildPack(options, entries);
            PakFile pak;
            ASSERT_TRUE(Open(pak, pack, keepInMemory));
            EXPECT_EQ(pak.GetVersion(), GetParam().iVersion);
            EXPECT_EQ(pak.GetEntryCount(), entries.size());
            EXPECT_EQ(pak.GetLongHeaderValue(0), longHeader ? 0x11223344u : 0u);
            EXPECT_EQ(pak.GetLongHeaderValue(1), longHeader ? 0x55667788u : 0u);
            for (const PakEntrySpec& entry : entries)
            {
                SCOPED_TRACE(entry.sPath);
                uint32 size = 0;
                EXPECT_EQ(Read(pak, entry.sPath.c_str(), &size), entry.aBytes);
                EXPECT_EQ(size, entry.aBytes.size());
                // A CRC of 0 is the answer for an entry that is not found or not marked present,
                // so this checks presence as well.
                EXPECT_NE(pak.GetFileCRC(String(entry.sPath.c_str())), 0u);

                uint32 stored = 0, unpacked = 0;
                ASSERT_TRUE(pak.GetFileSizes(String(entry.sPath.c_str()), stored, unpacked));
                EXPECT_EQ(unpacked, entry.aBytes.size());
                // Equal sizes are expected just for stored entries longer than the partly
                // scrambled start: the 20000 bytes of Music.ogg are checked, the 1000 bytes of
                // Small.ogg are not.
                if (entry.bStore && entry.aBytes.size() > PakFile::kPartialScrambleLength)
                {
                    EXPECT_EQ(stored, unpacked);
                }

                // The file thread's reader, with buffers sized from the entry's sizes.
                Buffer work, out;
                // The capacities are exactly the sizes GetFileSizes gave, which shows that a
                // caller may rely on them without adding slack.
                ASSERT_TRUE(work.Reserve(stored) && out.Reserve(unpacked));
                if (stored)
                {
                    ASSERT_TRUE(pak.ReadFileChunk(String(entry.sPath.c_str()), work, out));
                    EXPECT_EQ(ToBytes(out), entry.aBytes);
                }
            }
            // The third argument is the pack's base offset. The last one asks for the entries' own
            // checksums too; with false a pack whose table is good passes even if an entry's bytes
            // are damaged.
            EXPECT_TRUE(PakFile::VerifyFile(String(sPath.c_str()), false, 0, true));
        }
}

TEST_P(PakFileFormatTest, VerifyReadsThroughAnyStreamHandle)
{
    const Bytes pack = BuildPack(PackOptions(GetParam().iVersion, GetParam().eCompression), Entries());
    // fmemopen takes writable memory, hence the copy, which must outlive the stream. Such a stream
    // has no file descriptor behind it, so Verify has to get along with the stdio calls alone.
    Bytes copy = pack;
    std::FILE* file = fmemopen(copy.data(), copy.size(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(PakFile::Verify(file, false, 0, true));
    std::fclose(file);
}

// GoogleTest needs unique names made of letters, digits and underscores. Old versions are labelled
// by the codec they really use, not by the filler in eCompression.
std::string FormatName(const ::testing::TestParamInfo<FormatCase>& info)
{
    const char* codec = info.param.iVersion < PakFile::kFirstZlibLzmaVersion ? "NRV2B" : info.param.eCompression == Compression::kZlib ? "Zlib" : "Lzma";
    return "Version" + std::to_string(info.param.iVersion) + codec;
}

INSTANTIATE_TEST_SUITE_P(AllVersions, PakFileFormatTest, ::testing::ValuesIn(AllFormats()), FormatName);

TEST_F(PakFileTest, RangesServeStoredBytesFromTheirOffset)
{
    const Bytes music = RandomBytes(20000, 7);
    const Bytes pack = BuildPack(PackOptions(5), {{"Music.ogg", music, true}});
    for (const bool keepInMemory : {false, true})
    {
        PakFile pak;
        ASSERT_TRUE(Open(pak, pack, keepInMemory));
        const String path("Music.ogg");
        Buffer out;
        uint32 size = 0;

        // From offset 0 the first bytes come unscrambled and replace what the buffer held.
        ASSERT_TRUE(out.AddData(3, "old"));
        ASSERT_TRUE(pak.OpenFile(path, &out, &size, 0, 5000));
        // The size handed back is that of the whole entry, 20000, and not the 5000 bytes served,
        // so a caller can plan its next ranges from it.
        EXPECT_EQ(ToBytes(out), Bytes(music.begin(), music.begin() + 5000));
        EXPECT_EQ(size, music.size());

        // Later ranges come as stored, appended; the last one is cut at the entry's end.
        ASSERT_TRUE(pak.OpenFile(path, &out, &size, 5000, 10000));
        // Asks for 1 MiB from 15000 and gets the 5000 bytes that are left: 5000 + 10000 + 5000
        // makes the whole entry.
        ASSERT_TRUE(pak.OpenFile(path, &out, &size, 15000, 1 << 20));
        EXPECT_EQ(ToBytes(out), music);

        // Offset 20000 is one past the last byte, and a range of no bytes is refused as well. Both
        // leave the buffer as it was, which the size check below confirms.
        EXPECT_FALSE(pak.OpenFile(path, &out, &size, 20000, 10));
        EXPECT_FALSE(pak.OpenFile(path, &out, &size, 4096, 0));
        EXPECT_EQ(out.GetDataSize(), music.size());

        // The file thread's range: the out buffer is refilled with at most its capacity.
        Buffer work, chunk;
        ASSERT_TRUE(work.Reserve(20000) && chunk.Reserve(20000));
        ASSERT_TRUE(pak.ReadFileChunk(path, work, chunk, 8192, 100));
        EXPECT_EQ(ToBytes(chunk), Bytes(music.begin() + 8192, music.begin() + 8292));
        // Offset 0 lies in the scrambled start of the entry, while 8192 lies past it, so the two
        // chunks take different ways. The 50 bytes take the place of the 100 before them and are
        // not appended.
        ASSERT_TRUE(pak.ReadFileChunk(path, work, chunk, 0, 50));
        EXPECT_EQ(ToBytes(chunk), Bytes(music.begin(), music.begin() + 50));
    }
}

// A range of a compressed entry is its unpacked bytes, in any version and with every codec: read in
// order, out of order and again, at any offset, replacing the buffer from offset 0 and appended after.
TEST_F(PakFileTest, RangesOfACompressedEntryAreItsUnpackedBytes)
{
    const Bytes text = TextLikeBytes(300000, 9);
    // Versions 2 and 0 stand for NRV2B here; the others cover zlib and LZMA in several versions.
    const std::pair<uint8, Compression> formats[] = {{6, Compression::kZlib}, {6, Compression::kLzma}, {4, Compression::kLzma}, {3, Compression::kZlib},
                                                     {2, Compression::kZlib}, {0, Compression::kZlib}};
    for (const auto& [version, codec] : formats)
    {
        SCOPED_TRACE(int(version));
        PakFile pak;
        ASSERT_TRUE(Open(pak, BuildPack(PackOptions(version, codec), {{"Text.txt", text}})));
        struct Range
        {
            uint32 iOffset, iSize;
        };
        // Onwards in pieces, back to the start, past the end and from the last byte.
        const Range ranges[] = {{0, 5000}, {5000, 1}, {5001, 70000}, {200000, 100}, {1, 4095}, {0, 1}, {299999, 5000}, {150000, 200000}};
        for (const Range& range : ranges)
        {
            Buffer out;
            // Bytes already in the buffer tell the two rules apart: a range from offset 0 drops
            // "old", a range from a later offset keeps it in front.
            ASSERT_TRUE(out.AddData(3, "old"));
            uint32 size = 0;
            ASSERT_TRUE(pak.OpenFile(String("Text.txt"), &out, &size, range.iOffset, range.iSize)) << range.iOffset;
            Bytes expected = range.iOffset ? Bytes{'o', 'l', 'd'} : Bytes{};
            // The end is cut at the entry's length: {299999, 5000} gives one byte, and {150000,
            // 200000} gives the last 150000.
            expected.insert(expected.end(), text.begin() + range.iOffset, text.begin() + std::min<size_t>(text.size(), range.iOffset + range.iSize));
            EXPECT_TRUE(ToBytes(out) == expected) << range.iOffset;
            EXPECT_EQ(size, text.size());
        }
        Buffer out;
        uint32 size = 0;
        EXPECT_FALSE(pak.OpenFile(String("Text.txt"), &out, &size, 300000, 10));
        EXPECT_FALSE(pak.OpenFile(String("Text.txt"), &out, &size, 10, 0));
        // A whole read after all those ranges must not be affected by where they left off.
        EXPECT_EQ(Read(pak, "Text.txt"), text);
    }
}

// What lies past a range is not unpacked: damage at the end of an entry fails its whole read, and not
// a range before it.
TEST_F(PakFileTest, ARangeIsUnpackedNoFurtherThanItsEnd)
{
    const Bytes text = TextLikeBytes(200000, 12);
    for (const Compression codec : {Compression::kZlib, Compression::kLzma})
    {
        Bytes pack = BuildPack(PackOptions(6, codec), {{"Text.txt", text}});
        // The entry's stored bytes end the pack; the scramble is a XOR, so flipped bits stay flipped.
        for (size_t i = pack.size() - 4; i < pack.size(); ++i)
            pack[i] ^= 0x5A;
        PakFile pak;
        ASSERT_TRUE(Open(pak, pack));
        Buffer out;
        uint32 size = 0;
        // The flipped bytes are the last four of the stream, far behind this range. Serving it
        // means that neither the end of the stream nor the checksum of the entry was needed.
        ASSERT_TRUE(pak.OpenFile(String("Text.txt"), &out, &size, 0, 1000));
        EXPECT_TRUE(ToBytes(out) == Bytes(text.begin(), text.begin() + 1000));
        // Starts where the first range ended and is appended, so the buffer then holds the first
        // 10000 bytes.
        ASSERT_TRUE(pak.OpenFile(String("Text.txt"), &out, &size, 1000, 9000));
        EXPECT_TRUE(ToBytes(out) == Bytes(text.begin(), text.begin() + 10000));
        // Made after the ranges, so that the single report counted belongs to the whole read.
        CorruptionCounter counter;
        LogRecorder log;
        EXPECT_FALSE(pak.OpenFile(String("Text.txt"), &out, &size));
        EXPECT_EQ(gCorruptionReports, 1u);
    }
}

// Once the whole read of an entry has failed its checksum, the entry is served no more: not even a range
// of its start, which does not reach the damaged bytes; its neighbour still is.
TEST_F(PakFileTest, AnEntryThatFailedItsChecksumServesNoRangeAfterwards)
{
    const Bytes text = TextLikeBytes(200000, 12);
    for (const Compression codec : {Compression::kZlib, Compression::kLzma})
    {
        // Both entries hold the same text and so the same checksum. Version 6 is used, where that
        // does not affect whether the second one is marked present.
        Bytes pack = BuildPack(PackOptions(6, codec), {{"A.txt", text}, {"Text.txt", text}});
        for (size_t i = pack.size() - 4; i < pack.size(); ++i)
            pack[i] ^= 0x5A;
        PakFile pak;
        ASSERT_TRUE(Open(pak, pack));
        // Entries are ordered by the CRC-32 of their path, not by their place in the file. The
        // damage is at the very end of the pack, so the entry with the larger data offset is the
        // one hit.
        const char* damaged = pak.GetEntryAt(0).iDataOffset > pak.GetEntryAt(1).iDataOffset ? pak.GetEntryAt(0).sPath.GetBuffer() : pak.GetEntryAt(1).sPath.GetBuffer();
        const char* whole = std::string(damaged) == "A.txt" ? "Text.txt" : "A.txt";
        Buffer out;
        uint32 size = 0;
        // Served while the damage is still unknown. The same range is refused further down, so a
        // stream that was begun here must not answer for the entry after its checksum has failed.
        ASSERT_TRUE(pak.OpenFile(String(damaged), &out, &size, 0, 1000));
        LogRecorder log;
        EXPECT_FALSE(pak.OpenFile(String(damaged), &out, &size));
        EXPECT_TRUE(HasWarningContaining("Open file CRC Check failed"));
        for (const uint32 end : {1000u, 18u})
        {
            EXPECT_FALSE(pak.OpenFile(String(damaged), &out, &size, 0, end));
            // The buffer is left empty, so bytes from an earlier read cannot pass for the range
            // just refused.
            EXPECT_EQ(out.GetDataSize(), 0u);
        }
        EXPECT_TRUE(HasWarningContaining(std::string("'") + damaged + "' is not served: its checksum failed"));
        EXPECT_EQ(Read(pak, whole), text);
    }
}

// Streams are kept for a few entries at a time: reading the start of many entries keeps no decoder
// state past the first few.
TEST_F(PakFileTest, OnlyAFewEntriesKeepTheirStreams)
{
    std::vector<PakEntrySpec> entries;
    // Three times as many entries as there are kept streams, so streams have to be dropped many
    // times over for the limit to hold.
    for (uint32 i = 0; i < 3 * PakFile::kKeptStreams; ++i)
        entries.push_back({"Text" + std::to_string(i) + ".txt", TextLikeBytes(300000, 20 + i)});
    for (const Compression codec : {Compression::kZlib, Compression::kLzma})
    {
        SCOPED_TRACE(int(codec));
        PakFile pak;
        ASSERT_TRUE(Open(pak, BuildPack(PackOptions(6, codec), entries)));
        Buffer out;
        uint32 size = 0;
        uint32 kept = 0;
        for (uint32 i = 0; i < entries.size(); ++i)
        {
            ASSERT_TRUE(pak.OpenFile(String(entries[i].sPath.c_str()), &out, &size, 0, 1000));
            // The measure is taken when as many entries as may keep a stream have been opened.
            // From here on each new stream has to take the place of an older one.
            if (i + 1 == PakFile::kKeptStreams)
                kept = Memory::GetTagMemoryUsed(CodecMemory::kMemoryTag);
        }
        // Each entry's stream holds its decoder and a piece of stored bytes: far more than this.
        EXPECT_LE(Memory::GetTagMemoryUsed(CodecMemory::kMemoryTag), kept + 16 * 1024);
    }
}

// A broken stream fails the range that reaches the break, with the corruption reported.
TEST_F(PakFileTest, ARangeThatReachesDamageFailsAsCorrupted)
{
    // Noise hardly shrinks, so the stored form is about as long as the entry and the 2000 damaged
    // bytes fall in roughly its last tenth.
    const Bytes text = RandomBytes(20000, 13);
    for (const auto& [version, codec] : {std::pair{6, Compression::kZlib}, std::pair{6, Compression::kLzma}, std::pair{2, Compression::kZlib}})
    {
        SCOPED_TRACE(version);
        Bytes pack = BuildPack(PackOptions(uint8(version), codec), {{"Noise.bin", text}});
        for (size_t i = pack.size() - 2000; i < pack.size(); ++i)
            pack[i] ^= 0x5A;
        PakFile pak;
        ASSERT_TRUE(Open(pak, pack));
        CorruptionCounter counter;
        LogRecorder log;
        Buffer out;
        uint32 size = 0;
        // Names the full length as a range, which leads through the reader for ranges and not
        // through the whole read. It must fail as a unit: no bytes from before the break are left
        // in the buffer.
        EXPECT_FALSE(pak.OpenFile(String("Noise.bin"), &out, &size, 0, uint32(text.size())));
        EXPECT_EQ(out.GetDataSize(), 0u);
        EXPECT_EQ(gCorruptionReports, 1u);
    }
}

// An NRV2B stream that breaks past a range's end but within what is unpacked for it fails the range:
// no start of a broken entry (its header, say) is served.
TEST_F(PakFileTest, AnNRV2BRangeBeforeAFaultInTheUnpackedStartFails)
{
    PakFile pak;
    // PackOfStoredStream records a checksum that fits the broken stream, so the fault comes to
    // light only in decoding. That is why the warning expected below is about decompression and
    // not about the CRC.
    ASSERT_TRUE(Open(pak, PackOfStoredStream("Movie.ogv", PackOptions(2), Quorin::Testing::NRV2BStreamReachingBehindItsStart(TextLikeBytes(1000, 14), 400), 1000)));
    CorruptionCounter counter;
    LogRecorder log;
    Buffer out;
    uint32 size = 0;
    // Ends at byte 321 of 1000, before the break. For NRV2B more than the range is unpacked, so
    // this fails where a zlib or LZMA range ahead of the damage would be served.
    EXPECT_FALSE(pak.OpenFile(String("Movie.ogv"), &out, &size, 0, 321));
    EXPECT_EQ(out.GetDataSize(), 0u);
    EXPECT_EQ(gCorruptionReports, 1u);
    EXPECT_TRUE(HasWarningContaining("decompression failed"));
}

// A padded movie stored as NRV2B, one byte longer than what its ranges may unpack: a range that ends
// exactly at that bound is served, one that ends a byte past it is refused with a line.
TEST_F(PakFileTest, NRV2BRangesEndAtTheBoundOfWhatTheyUnpack)
{
    const uint32 bound = PakFile::kMaxRangeMemory;
    // With the bound at 67108864 bytes the movie has 67108865, the smallest entry that has a byte
    // out of reach. Being mostly zeros, it packs down to very little.
    Bytes movie(size_t(bound) + 1, 0);
    const Bytes header = TextLikeBytes(4096, 15);
    std::copy(header.begin(), header.end(), movie.begin());
    // Padding runs across the bound: matches of the stream end on either side of it.
    movie[bound - 1000] = 'E';
    PakFile pak;
    ASSERT_TRUE(Open(pak, BuildPack(PackOptions(2), {{"Movie.ogv", movie}})));
    struct Case
    {
        uint32 iOffset, iSize;
        bool bServed;
    };
    // What counts is where a range ends, not how long it is: bound - 1000 + 1000 is the bound and
    // is served, while bound - 10 + 11 and bound + 1 are one byte past it and are refused.
    const Case cases[] = {{0, 4096, true}, {bound - 1000, 1000, true}, {0, bound, true}, {bound - 10, 11, false}, {bound, 1, false}};
    for (const Case& range : cases)
    {
        SCOPED_TRACE(range.iOffset + range.iSize);
        LogRecorder log;
        Buffer out;
        uint32 size = 0;
        ASSERT_EQ(pak.OpenFile(String("Movie.ogv"), &out, &size, range.iOffset, range.iSize), range.bServed);
        if (range.bServed)
        {
            ASSERT_EQ(out.GetDataSize(), range.iSize);
            // Compared in place, as a copy of the buffer could take another 64 MiB.
            EXPECT_TRUE(std::equal(out.GetData(), out.GetData() + range.iSize, movie.begin() + range.iOffset));
            EXPECT_TRUE(LogRecorder::Warnings().empty());
        }
        else
            EXPECT_TRUE(HasWarningContaining("an NRV2B entry is unpacked for ranges up to 67108864 bytes"));
    }
}

// Below version 5 an entry stored uncompressed has no ranges: it is read whole.
TEST_F(PakFileTest, StoredEntriesBeforeVersion5AreReadWholeForARange)
{
    const Bytes text = TextLikeBytes(30000, 8);
    const Bytes pack = BuildPack(PackOptions(4), {{"Text.txt", text, true}});
    PakFile pak;
    ASSERT_TRUE(Open(pak, pack));
    Buffer out;
    uint32 size = 0;
    // Asks for 100 bytes and gets all 30000, so a caller has to go by the amount of data in the
    // buffer and not by the size it asked for.
    ASSERT_TRUE(pak.OpenFile(String("Text.txt"), &out, &size, 4096, 100));
    EXPECT_EQ(ToBytes(out), text);
    EXPECT_EQ(size, text.size());
}

// A stored entry is checked in pieces of 512 KiB; past the first piece only its first 4096 bytes are
// scrambled, so the sum of the stored form must take the later pieces as they are.
TEST_F(PakFileTest, VerifyChecksStoredEntriesLargerThanOnePiece)
{
    // One piece exactly, one piece and a single byte, and 1300 KiB, which is two full pieces and a
    // rest of 276 KiB.
    for (const uint32 size : {512u * 1024, 512u * 1024 + 1, 1300u * 1024})
    {
        SCOPED_TRACE(size);
        WriteFile(sPath, BuildPack(PackOptions(5), {{"Music.ogg", RandomBytes(size, 9), true}}));
        EXPECT_TRUE(PakFile::VerifyFile(String(sPath.c_str()), false, 0, true));
    }
}

// What is not a regular file is refused at once, with why: a pipe would hold the reader for ever.
TEST_F(PakFileTest, APipeOrAFolderIsNoPack)
{
    const std::string pipe = oFolder / "pipe.kpk";
    // Nothing ever opens the pipe for writing, so a plain blocking open for reading would hang the
    // test instead of failing it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = oFolder / "folder.kpk";
    std::filesystem::create_directory(folder);
    for (const std::string& path : {pipe, folder})
    {
        SCOPED_TRACE(path);
        LogRecorder log;
        PakFile pak;
        EXPECT_FALSE(pak.Open(String(path.c_str()), false, nullptr, String("gam"), 0, nullptr, false));
        // The cause is kept in the pack for its caller and logged as a warning too; the two texts
        // are worded differently, so both are checked.
        EXPECT_NE(std::string(pak.GetOpenFailure().GetBuffer()).find("cannot open the file: it is not a regular file"), std::string::npos);
        EXPECT_TRUE(HasWarningContaining("it is not a regular file (a pipe, a device or a folder)"));
        EXPECT_FALSE(PakFile::VerifyFile(String(path.c_str()), false, 0, true));
    }
}

TEST_F(PakFileTest, TheFirstOfTwoEntriesWithOnePathIsServed)
{
    const Bytes pack = BuildPack(PackOptions(6), {{"Same.txt", {'f', 'i', 'r', 's', 't'}}, {"Other.txt", {'o'}}, {"Same.txt", {'s', 'e', 'c', 'o', 'n', 'd'}}});
    PakFile pak;
    ASSERT_TRUE(Open(pak, pack));
    // The second record for "Same.txt" is dropped when the pack is opened: three records in the
    // file give a count of 2.
    EXPECT_EQ(pak.GetEntryCount(), 2u);
    EXPECT_EQ(Read(pak, "Same.txt"), (Bytes{'f', 'i', 'r', 's', 't'}));
}

struct SharedCrcCase
{
    uint8 iVersion;
    // What GetFileCRC is expected to show for the later entries with the same content: non-zero if
    // they are marked present, 0 if not.
    bool bSecondPresent;
};

class PakFileSharedCrcTest : public PakFileTest, public ::testing::WithParamInterface<SharedCrcCase>
{
};

// Below version 6, an entry whose CRC-32 an earlier entry has at another offset is not marked present.
TEST_P(PakFileSharedCrcTest, PresenceFollowsTheVersionsRule)
{
    const Bytes same = TextLikeBytes(2000, 9);
    // "Unique.txt" stands between the equal entries, so the rule cannot be met by comparing
    // neighbours alone, and "Third.txt" shows that it holds beyond the first repeat.
    const Bytes pack = BuildPack(PackOptions(GetParam().iVersion), {{"First.txt", same}, {"Unique.txt", {'u'}}, {"Second.txt", same}, {"Third.txt", same}});
    PakFile pak;
    ASSERT_TRUE(Open(pak, pack));
    EXPECT_NE(pak.GetFileCRC(String("First.txt")), 0u);
    EXPECT_NE(pak.GetFileCRC(String("Unique.txt")), 0u);
    EXPECT_EQ(pak.GetFileCRC(String("Second.txt")) != 0, GetParam().bSecondPresent);
    EXPECT_EQ(pak.GetFileCRC(String("Third.txt")) != 0, GetParam().bSecondPresent);
    // Presence governs what GetFileCRC reports, not whether the entry can be read: "Second.txt" is
    // served in every version tested.
    EXPECT_EQ(Read(pak, "Second.txt"), same);
}

// Versions 5 and 6 are the two sides of the change; the others show that it holds away from the
// boundary.
INSTANTIATE_TEST_SUITE_P(Versions, PakFileSharedCrcTest,
                         ::testing::Values(SharedCrcCase{0, false}, SharedCrcCase{3, false}, SharedCrcCase{5, false}, SharedCrcCase{6, true},
                                           SharedCrcCase{15, true}));

TEST_F(PakFileTest, SharedDataAtOneOffsetStaysPresent)
{
    // Two records pointing at the same stored bytes, made by repointing the second record.
    const Bytes same = TextLikeBytes(500, 10);
    Bytes pack = BuildPack(PackOptions(1), {{"A.txt", same}, {"B.txt", same}});
    EditTable(pack, [](Bytes& table) {
        // A record takes 22 bytes plus its path, so with the five letters of "A.txt" the second
        // one begins at 27. The data offset follows the four-byte path length and the path: it is
        // at 9 in the first record and at 36 in the second.
        const size_t second = 22 + 5;
        SetUint32(table, second + 4 + 5, GetUint32(table, 4 + 5));
    });
    PakFile pak;
    ASSERT_TRUE(Open(pak, pack));
    // The same checksum at another offset would leave the entry unmarked in this version; at the
    // same offset it stays present.
    EXPECT_NE(pak.GetFileCRC(String("B.txt")), 0u);
    EXPECT_EQ(Read(pak, "B.txt"), same);
}

TEST_F(PakFileTest, StoredFlagsFromVersion6AreUsedAsTheyAre)
{
    // The last value of a spec is the entry's flags as written to the file. "Hidden.txt" has none,
    // so it has no CRC to show and yet can be read.
    const Bytes pack = BuildPack(PackOptions(6), {{"Hidden.txt", {'h'}, false, 0}, {"Memory.txt", {'m'}, false, PakFile::kEntryFlagPresent | PakFile::kEntryFlagInMemory}});
    PakFile pak;
    ASSERT_TRUE(Open(pak, pack));
    EXPECT_EQ(pak.GetFileCRC(String("Hidden.txt")), 0u);
    EXPECT_EQ(Read(pak, "Hidden.txt"), Bytes{'h'});
    // An in-memory mark read from the file would point at a memory copy that does not exist.
    EXPECT_EQ(Read(pak, "Memory.txt"), Bytes{'m'});
}

TEST_F(PakFileTest, LookupsNormalisePathsAndDropTheRootFolder)
{
    const Bytes pack = BuildPack(PackOptions(6), {{"Resources/Models/Car.mdl", {'c'}}, {"Top.txt", {'t'}}});
    PakFile pak;
    ASSERT_TRUE(Open(pak, pack));
    EXPECT_EQ(Read(pak, "Resources\\Models\\Car.mdl"), Bytes{'c'});
    EXPECT_EQ(Read(pak, "Top.txt/"), Bytes{'t'});
    EXPECT_EQ(pak.GetFileCRC(String("Resources\\Models\\Car.mdl")), pak.GetFileCRC(String("Resources/Models/Car.mdl")));

    const String root("/data/game/");
    // The root path is shared by the whole process, so it is reset below; otherwise later tests
    // would have it taken off their paths as well.
    CoreServices::SetRootPath(&root);
    EXPECT_EQ(Read(pak, "/data/game/Resources/Models/Car.mdl"), Bytes{'c'});
    CoreServices::SetRootPath(nullptr);

    Buffer out;
    // A path that is not in the pack and a missing output buffer both end in false; the second one
    // is refused even though the entry exists.
    EXPECT_FALSE(pak.OpenFile(String("Resources/Models/Bus.mdl"), &out, nullptr));
    EXPECT_FALSE(pak.OpenFile(String("Top.txt"), nullptr, nullptr));
}

TEST(PakFileNormalizePath, TurnsBackslashesAndDropsOneFinalSlash)
{
    // Only one final slash goes, so "folder//" keeps one. A lone backslash becomes empty, which
    // shows the order: it is turned into a slash first and then dropped as the final one.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"a\\b\\c", "a/b/c"}, {"folder/", "folder"}, {"folder//", "folder/"}, {"\\", ""}, {"a/b", "a/b"},
    };
    for (const auto& [input, expected] : cases)
    {
        String path(input);
        PakFile::NormalizePath(path);
        EXPECT_STREQ(path.GetBuffer(), expected) << input;
    }
}

TEST_F(PakFileTest, NothingIsFoundUntilThePackIsReadable)
{
    const Bytes pack = BuildPack(PackOptions(6), {{"File.txt", {'f'}}});
    WriteFile(sPath, pack);
    PakFile pak;
    ASSERT_TRUE(pak.Open(String(sPath.c_str()), false, nullptr, String("gam"), 0, nullptr, false));
    const String path("File.txt");
    Buffer out, work;
    uint32 stored = 0, unpacked = 0;
    // There is ample room in both buffers, so the refusals below can only come from the pack not
    // being readable yet.
    ASSERT_TRUE(work.Reserve(64) && out.Reserve(64));
    EXPECT_FALSE(pak.OpenFile(path, &out, nullptr));
    EXPECT_FALSE(pak.ReadFileChunk(path, work, out));
    EXPECT_EQ(pak.GetFileCRC(path), 0u);
    EXPECT_FALSE(pak.GetFileSizes(path, stored, unpacked));
    // No second open is needed: the entries were already loaded, and the same path is found from
    // here on.
    pak.SetReadable(true);
    EXPECT_TRUE(pak.OpenFile(path, &out, nullptr));
}

TEST_F(PakFileTest, OpenNamesTheGameAndNotesPlugins)
{
    const Bytes pack = BuildPack(PackOptions(6), {{"Resources/a.txt", {'a'}}, {"Games/Racer.gam", {'g'}}, {"Games/Other.gam", {'o'}}});
    WriteFile(sPath, pack);
    MessageCapture messages;
    PakFile pak;
    String game("Games/");
    String pluginFolder("/plugins/");
    // The game argument goes both ways. It comes in as the folder to look in and goes out as the
    // name of the game found, without folder and extension: "Games/Racer.gam" becomes "Racer". The
    // first match in the pack wins, so "Other" is neither returned nor reported.
    ASSERT_TRUE(pak.Open(String(sPath.c_str()), false, &game, String("gam"), 0, &pluginFolder, false));
    EXPECT_STREQ(game.GetBuffer(), "Racer");
    // A pack without plug-ins empties the caller's folder, which is why it is set again before the
    // next open.
    EXPECT_TRUE(pluginFolder.IsEmpty());
    EXPECT_FALSE(pak.HasPlugins());
    EXPECT_EQ(MessageCapture::Messages(), std::vector<std::string>{"Found entry for : Racer"});

    const Bytes withPlugins = BuildPack(PackOptions(6), {{"Plugins/Physics/Manifest.xml", {'<'}}});
    WriteFile(sPath, withPlugins);
    String noGame("Games/");
    pluginFolder = "/plugins/";
    ASSERT_TRUE(pak.Open(String(sPath.c_str()), false, &noGame, String("gam"), 0, &pluginFolder, false));
    // With no game in the pack the argument keeps the folder it came in with, so a caller can tell
    // that nothing was found by comparing the two.
    EXPECT_STREQ(noGame.GetBuffer(), "Games/");
    EXPECT_TRUE(pak.HasPlugins());
    // Without the kernel's plug-in step nothing is extracted and the folder is left as it was.
    EXPECT_STREQ(pluginFolder.GetBuffer(), "/plugins/");
    ASSERT_EQ(pak.GetPluginManifests().GetCount(), 1u);
    EXPECT_STREQ(pak.GetPluginManifests()[0].GetBuffer(), "Plugins/Physics/Manifest.xml");
}

TEST_F(PakFileTest, AGameNameStaysUnderTheGameFolder)
{
    // Each hostile entry comes first and is passed over for the plain one behind it.
    const std::string hostile[] = {"Games/../Evil.gam",
                                   "Games/../../etc/Evil.gam",
                                   "Other/Evil.gam",
                                   "Evil.gam",
                                   "Games/.gam",
                                   "Games//abs/Evil.gam",
                                   "Games/a\\..\\..\\Evil.gam",
                                   "Games/sub/../../Evil.gam",
                                   "Games/file://Evil.gam",
                                   "Games/C:Evil.gam",
                                   "Games/Evilgam"};
    for (const std::string& path : hostile)
    {
        // The names cover several ways out: parent steps with either slash, other folders, an
        // empty name, a drive or a scheme, and "Games//abs/Evil.gam", which without its "Games/"
        // would be an absolute path.
        SCOPED_TRACE(path);
        WriteFile(sPath, BuildPack(PackOptions(6), {{path, {'e'}}, {"Games/Racer.gam", {'g'}}}));
        PakFile pak;
        String game("Games/");
        LogRecorder log;
        ASSERT_TRUE(pak.Open(String(sPath.c_str()), false, &game, String("gam"), 0, nullptr, false));
        EXPECT_STREQ(game.GetBuffer(), "Racer");
        // "Games/Evilgam" has no dot before "gam", so it is no game entry in the first place and
        // is passed over without a warning.
        if (path != "Games/Evilgam")
        {
            EXPECT_TRUE(HasWarningContaining("Ignored game entry outside the game folder : "));
        }
    }
    // A game in a folder of its own under the game folder keeps its folder.
    WriteFile(sPath, BuildPack(PackOptions(6), {{"Games/Series/Racer.gam", {'g'}}}));
    PakFile pak;
    String game("Games/");
    ASSERT_TRUE(pak.Open(String(sPath.c_str()), false, &game, String("gam"), 0, nullptr, false));
    EXPECT_STREQ(game.GetBuffer(), "Series/Racer");
}

TEST_F(PakFileTest, APackInsideALargerFileOpensAtItsBaseOffset)
{
    const Bytes text = TextLikeBytes(6000, 11);
    const Bytes pack = BuildPack(PackOptions(3, Compression::kLzma), {{"Inner.txt", text}});
    const Bytes prefix = RandomBytes(777, 12);
    PakFile pak;
    // Offsets in the pack count from its own first byte, so the reader has to add the 777 bytes in
    // front of it to each of them.
    ASSERT_TRUE(Open(pak, pack, false, prefix));
    EXPECT_EQ(Read(pak, "Inner.txt"), text);
    EXPECT_TRUE(PakFile::VerifyFile(String(sPath.c_str()), false, uint32(prefix.size()), true));
    // At offset 0 there is only the noise of the prefix, which does not pass for a pack header.
    EXPECT_FALSE(PakFile::VerifyFile(String(sPath.c_str()), false, 0, true));
}

TEST_F(PakFileTest, KeptInMemoryThePackNoLongerNeedsItsFile)
{
    const Bytes text = TextLikeBytes(5000, 13);
    const Bytes pack = BuildPack(PackOptions(6), {{"Kept.txt", text}});
    MessageCapture messages;
    {
        PakFile pak;
        ASSERT_TRUE(Open(pak, pack, true));
        // The file goes while the pack is still open, and the entry is read after that.
        std::remove(sPath.c_str());
        EXPECT_EQ(Read(pak, "Kept.txt"), text);
    }
    // The inner scope has ended the pack's life by now. A pack kept in memory leaves without the
    // "Closed PAK" message that a pack read from its file logs in the next test.
    EXPECT_TRUE(MessageCapture::Messages().empty());
}

TEST_F(PakFileTest, CloseLogsThePackItClosed)
{
    const Bytes pack = BuildPack(PackOptions(6), {{"File.txt", {'f'}}});
    MessageCapture messages;
    PakFile pak;
    ASSERT_TRUE(Open(pak, pack));
    pak.Close();
    // The comparison is with the complete list, so opening the pack must not have logged a message
    // either.
    EXPECT_EQ(MessageCapture::Messages(), std::vector<std::string>{"Closed PAK '" + sPath + "'"});
    EXPECT_EQ(pak.GetEntryCount(), 0u);
    Buffer out;
    EXPECT_FALSE(pak.OpenFile(String("File.txt"), &out, nullptr));
}

TEST_F(PakFileTest, ManyEntriesAreAllFound)
{
    std::vector<PakEntrySpec> entries;
    // Each content is its own index in two bytes, low byte first, so a mix-up of entries shows:
    // item 300 holds 44 and 1, as 300 is 256 + 44.
    for (uint32 i = 0; i < 3000; ++i)
        entries.push_back({"Resources/Item" + std::to_string(i) + ".txt", {uint8(i), uint8(i >> 8)}});
    const Bytes pack = BuildPack(PackOptions(6), entries);
    PakFile pak;
    ASSERT_TRUE(Open(pak, pack));
    EXPECT_EQ(pak.GetEntryCount(), entries.size());
    // Entries are kept in rising order of the CRC-32 of their path. The comparison is strict, so
    // these 3000 paths must also have 3000 different sums.
    for (uint32 i = 1; i < pak.GetEntryCount(); ++i)
        EXPECT_LT(Crc32::ComputeString(pak.GetEntryAt(i - 1).sPath.GetBuffer(), 0), Crc32::ComputeString(pak.GetEntryAt(i).sPath.GetBuffer(), 0));
    for (const PakEntrySpec& entry : entries)
        ASSERT_EQ(Read(pak, entry.sPath.c_str()), entry.aBytes);
}

// A compressed stream exactly as long as what it unpacks to looks like a stored entry: it is still
// found compressed, by both readers, whichever form they try first.
TEST_F(PakFileTest, ACompressedEntryThatKeepsItsSizeIsStillUnpacked)
{
    constexpr uint32 kSize = 8000;
    const Bytes noise = RandomBytes(kSize, 21);
    Bytes data, stream;
    // Looks for a stream of exactly 8000 bytes. Pure noise comes out a little longer than it went
    // in; each pass swaps one more noise byte for a zero, which shrinks the result step by step.
    // When the loop stops, data is still the input that gave this stream.
    for (uint32 random = kSize; random > 0 && stream.size() != kSize; --random)
    {
        data.assign(noise.begin(), noise.begin() + random);
        data.resize(kSize, 0);
        // Holds the room available when passed to compress2 and the length used when it returns,
        // so it is set anew in each pass.
        uLongf length = compressBound(kSize);
        stream.resize(length);
        ASSERT_EQ(compress2(stream.data(), &length, data.data(), kSize, 9), Z_OK);
        stream.resize(length);
    }
    // Guards the search: if no mix gave the exact length, the test would prove nothing.
    ASSERT_EQ(stream.size(), kSize);
    PakWriter writer(PackOptions(6));
    ASSERT_TRUE(writer.AddPackedEntry("Same.bin", stream.data(), kSize, kSize, PakWriter::EntryOptions()));
    // The options are built by a lambda that is called on the spot. This entry is the counterpart:
    // it has the same two sizes as "Same.bin", but its bytes must be served without unpacking.
    ASSERT_TRUE(writer.AddEntry("Stored.bin", noise.data(), kSize, [] {
        PakWriter::EntryOptions store;
        store.bStore = true;
        return store;
    }()));
    Buffer pack;
    ASSERT_TRUE(writer.Build(pack));
    PakFile pak;
    ASSERT_TRUE(Open(pak, ToBytes(pack)));
    for (const auto& [path, expected] : {std::pair<const char*, const Bytes*>{"Same.bin", &data}, std::pair<const char*, const Bytes*>{"Stored.bin", &noise}})
    {
        SCOPED_TRACE(path);
        uint32 size = 0;
        EXPECT_EQ(Read(pak, path, &size), *expected);
        EXPECT_EQ(size, kSize);
        Buffer work, out;
        ASSERT_TRUE(work.Reserve(kSize) && out.Reserve(kSize));
        // The second reader must tell the two apart as well, although the sizes it has for them
        // are the same.
        ASSERT_TRUE(pak.ReadFileChunk(String(path), work, out));
        EXPECT_EQ(ToBytes(out), *expected);
    }
}

TEST_F(PakFileTest, ReadFileChunkRefusesBuffersThatAreTooSmall)
{
    const Bytes text = TextLikeBytes(10000, 14);
    const Bytes pack = BuildPack(PackOptions(6), {{"Text.txt", text}});
    PakFile pak;
    ASSERT_TRUE(Open(pak, pack));
    uint32 stored = 0, unpacked = 0;
    ASSERT_TRUE(pak.GetFileSizes(String("Text.txt"), stored, unpacked));
    LogRecorder warnings;
    Buffer work, out;
    // One byte short in the output buffer, and further down one byte short in the work buffer,
    // with the other buffer large enough each time; so each limit is tested on its own.
    ASSERT_TRUE(work.Reserve(stored) && out.Reserve(unpacked - 1));
    EXPECT_FALSE(pak.ReadFileChunk(String("Text.txt"), work, out));
    Buffer smallWork, bigOut;
    ASSERT_TRUE(smallWork.Reserve(stored - 1) && bigOut.Reserve(unpacked));
    EXPECT_FALSE(pak.ReadFileChunk(String("Text.txt"), smallWork, bigOut));
    EXPECT_EQ(LogRecorder::Warnings().size(), 2u);
    EXPECT_TRUE(HasWarningContaining("buffers too small for 'Text.txt'"));
}

// Damaged packs: each is refused with a result and a line that says what is wrong.
struct DamageCase
{
    const char* pName;
    uint8 iVersion;
    // Changes the finished pack in place, after the writer is done and before the file is written,
    // so no checksum is brought up to date unless the damage does it itself.
    std::function<void(Bytes& pack)> fDamage;
    // Looked for both in the logged warnings and in the failure text the pack keeps, so it has to
    // be a part common to the two.
    const char* pWarning;
    // A file that is no pack, or whose table does not match its key, fails without a line of the
    // reader's own: its caller reports the failed open.
    bool bLogged = true;
};

class PakFileDamageTest : public PakFileTest, public ::testing::WithParamInterface<DamageCase>
{
};

TEST_P(PakFileDamageTest, OpenAndVerifyRefuseThePack)
{
    Bytes pack = BuildPack(PackOptions(GetParam().iVersion), {{"Resources/Scenes/Level1.xml", TextLikeBytes(3000, 15)}, {"Noise.bin", RandomBytes(500, 16)}});
    GetParam().fDamage(pack);
    LogRecorder warnings;
    PakFile pak;
    EXPECT_FALSE(Open(pak, pack));
    // A refused open must not leave some of the records behind, even if the fault is found after
    // good ones.
    EXPECT_EQ(pak.GetEntryCount(), 0u);
    const bool logged = GetParam().bLogged;
    EXPECT_EQ(HasWarningContaining(GetParam().pWarning), logged) << (LogRecorder::Warnings().empty() ? "" : LogRecorder::Warnings()[0]);
    EXPECT_TRUE(logged || LogRecorder::Warnings().empty());
    // The pack keeps the cause for its caller's own line.
    EXPECT_NE(std::string(pak.GetOpenFailure().GetBuffer()).find(GetParam().pWarning), std::string::npos) << pak.GetOpenFailure().GetBuffer();
    // Forgets the warnings of the open, so that those VerifyFile gives are judged alone.
    LogRecorder::Clear();
    // The entries' checksums are not asked for, so the refusal has to come from the header and the
    // table.
    EXPECT_FALSE(PakFile::VerifyFile(String(sPath.c_str()), false, 0, false));
    EXPECT_EQ(HasWarningContaining(GetParam().pWarning), logged);
}

// Offsets in the table of the damage cases' pack: its first path is 27 characters long.
constexpr size_t kFirstDataOffset = 4 + 27;
// Past the data offset and one more four-byte field: 31 + 8 = 39.
constexpr size_t kFirstUnpackedSize = kFirstDataOffset + 8;
// A record is 22 bytes plus its path, so the second one starts at 49, with its path length as its
// first field.
constexpr size_t kSecondRecord = 22 + 27;

// The short header has the entry count at byte 17, the end of the table at 21 and is 25 bytes
// long, so a table end of 20 falls inside it. The first path length is so large that adding the 22
// fixed bytes in 32 bits would wrap round to 6 and seem to fit. The second one, 15 in place of the
// 9 letters of "Noise.bin", passes the end of the table by just six bytes.
const DamageCase kDamageCases[] = {
    {"WrongMagic", 6, [](Bytes& pack) { pack[1] = 9; }, "not a pack: it does not begin with a pack header (bytes 1-4 hold 9, not 8)", false},
    {"CutShort", 6, [](Bytes& pack) { pack.resize(PakFile::kLongHeaderLength - 1); }, "not a pack: too short for a pack header", false},
    {"TableChecksum", 6, [](Bytes& pack) { pack[30] ^= 0x20; }, "corrupt entry table: its CRC-32", false},
    {"KeyOfVersion2", 2, [](Bytes& pack) { pack[13] ^= 1; }, "corrupt entry table", false},
    {"TableEndPastTheFile", 1, [](Bytes& pack) { SetUint32(pack, 21, uint32(pack.size()) + 1); }, "truncated: the table ends at"},
    {"TableEndInsideTheHeader", 1, [](Bytes& pack) { SetUint32(pack, 21, 20); }, "inside the 25-byte header"},
    {"CountBeyondTheTable", 1, [](Bytes& pack) { SetUint32(pack, 17, 0x40000000); }, "entries cannot fit in a"},
    {"CountOneTooMany", 1, [](Bytes& pack) { SetUint32(pack, 17, 3); }, "entry 2 of 3 does not fit"},
    {"PathLengthPastTheTable", 1, [](Bytes& pack) { EditTable(pack, [](Bytes& table) { SetUint32(table, 0, 0xFFFFFFF0u); }); }, "entry 0 of 2 does not fit"},
    {"SecondPathLengthPastTheTable", 1, [](Bytes& pack) { EditTable(pack, [](Bytes& table) { SetUint32(table, kSecondRecord, 15); }); },
     "entry 1 of 2 does not fit"},
    {"DataPastTheFile", 1, [](Bytes& pack) { EditTable(pack, [](Bytes& table) { SetUint32(table, kFirstDataOffset, 0xFFFFFF00u); }); },
     "truncated: entry 0 ("},
    {"HostileUnpackedSize", 1, [](Bytes& pack) { EditTable(pack, [](Bytes& table) { SetUint32(table, kFirstUnpackedSize, 0xFFFFFFFFu); }); },
     "claims 4294967295 unpacked bytes from"},
};

INSTANTIATE_TEST_SUITE_P(Damage, PakFileDamageTest, ::testing::ValuesIn(kDamageCases), [](const auto& info) { return std::string(info.param.pName); });

// A count in proportion to its table whose records would pass what one block holds: refused before the
// table is read. The file is sparse, so its 2.3 GB take no room.
TEST_F(PakFileTest, AHostileEntryCountIsRefusedBeforeItsTableIsRead)
{
    constexpr uint32 kCount = 107374182;
    // The table is as large as the count says, so the check of one against the other passes and
    // the limit on memory has to refuse it. At 22 bytes a record that is 2362232004 bytes, which
    // still fits in 32 bits.
    constexpr uint32 kTableEnd = PakFile::kShortHeaderLength + kCount * PakFile::kMinRecordLength;
    Bytes header(PakFile::kShortHeaderLength, 0);
    header[0] = 1;
    SetUint32(header, 1, PakFile::kHeaderMagic);
    SetUint32(header, 17, kCount);
    SetUint32(header, 21, kTableEnd);
    WriteFile(sPath, header);
    // Extends the file to the end the header claims; otherwise it would be refused as truncated
    // before its count mattered.
    std::filesystem::resize_file(sPath, kTableEnd);

    LogRecorder warnings;
    EXPECT_FALSE(PakFile::VerifyFile(String(sPath.c_str()), false, 0, true));
    EXPECT_TRUE(HasWarningContaining("not enough memory for the records of 107374182 entries"));
    LogRecorder::Clear();
    PakFile pak;
    EXPECT_FALSE(pak.Open(String(sPath.c_str()), false, nullptr, String("gam"), 0, nullptr, false));
    EXPECT_TRUE(HasWarningContaining("not enough memory for the records of 107374182 entries"));
    EXPECT_EQ(pak.GetEntryCount(), 0u);
}

TEST_F(PakFileTest, AVersion1PackOpensWhateverItsKey)
{
    Bytes pack = BuildPack(PackOptions(1), {{"File.txt", {'f'}}});
    PakFile pak;
    ASSERT_TRUE(Open(pak, pack));
    EXPECT_EQ(Read(pak, "File.txt"), Bytes{'f'});
}

TEST_F(PakFileTest, TheEngineCheckVariantRefusesOrdinaryPacks)
{
    WriteFile(sPath, BuildPack(PackOptions(6), {{"File.txt", {'f'}}}));
    LogRecorder warnings;
    PakFile pak;
    // The second argument selects the variant. The last check of this test verifies the same file
    // without it and passes, so nothing but the flag is behind the refusal.
    EXPECT_FALSE(pak.Open(String(sPath.c_str()), true, nullptr, String("gam"), 0, nullptr, false));
    EXPECT_FALSE(PakFile::VerifyFile(String(sPath.c_str()), true, 0, false));
    EXPECT_TRUE(PakFile::VerifyFile(String(sPath.c_str()), false, 0, false));
}

TEST_F(PakFileTest, EveryTruncationIsRefused)
{
    for (const uint8 version : {1, 6})
    {
        const Bytes pack = BuildPack(PackOptions(version), {{"A.txt", TextLikeBytes(200, 17)}, {"B.txt", {'b'}}});
        // Tries every shorter length from 0 up, so a cut falls in the header, in the table and in
        // the data of both entries.
        for (size_t length = 0; length < pack.size(); ++length)
        {
            SCOPED_TRACE(testing::Message() << "version " << int(version) << ", " << length << " of " << pack.size() << " bytes");
            LogRecorder warnings;
            PakFile pak;
            EXPECT_FALSE(Open(pak, Bytes(pack.begin(), pack.begin() + length)));
            // Too short for a header it is no pack: its caller alone reports it.
            EXPECT_EQ(LogRecorder::Warnings().empty(), length < PakFile::kLongHeaderLength);
            EXPECT_FALSE(pak.GetOpenFailure().IsEmpty());
            EXPECT_FALSE(PakFile::VerifyFile(String(sPath.c_str()), false, 0, true));
        }
        PakFile pak;
        // The counterpart at full length: without it a reader that refused everything would pass.
        EXPECT_TRUE(Open(pak, pack));
    }
}

TEST_F(PakFileTest, ADamagedEntryFailsItsCheckAndIsReported)
{
    for (const uint8 version : {2, 4, 6})
    {
        SCOPED_TRACE(testing::Message() << "version " << int(version));
        const Bytes text = TextLikeBytes(3000, 18);
        Bytes pack = BuildPack(PackOptions(version), {{"Text.txt", text}, {"Other.txt", {'o'}}});
        // The end of the table, kept at byte 21, is where the stored data begins. This flips a bit
        // in the eleventh byte of the first entry and leaves the table alone, so the pack still
        // opens.
        pack[GetUint32(pack, 21) + 10] ^= 0x01;
        PakFile pak;
        ASSERT_TRUE(Open(pak, pack));
        CorruptionCounter corruption;
        LogRecorder warnings;
        Buffer out;
        EXPECT_FALSE(pak.OpenFile(String("Text.txt"), &out, nullptr));
        ASSERT_EQ(LogRecorder::Warnings().size(), 1u);
        EXPECT_EQ(LogRecorder::Warnings()[0].rfind("PakFile::OpenFile : Open file CRC Check failed (0x", 0), 0u) << LogRecorder::Warnings()[0];
        EXPECT_EQ(gCorruptionReports, 1u);

        Buffer work, chunk;
        ASSERT_TRUE(work.Reserve(4000) && chunk.Reserve(4000));
        // The second reader has to find and report the damage itself, which brings the count to 2,
        // while the neighbour in the next check stays readable.
        EXPECT_FALSE(pak.ReadFileChunk(String("Text.txt"), work, chunk));
        EXPECT_EQ(gCorruptionReports, 2u);
        EXPECT_EQ(Read(pak, "Other.txt"), Bytes{'o'});

        EXPECT_FALSE(PakFile::VerifyFile(String(sPath.c_str()), false, 0, true));
        EXPECT_TRUE(HasWarningContaining("entry 0 fails its CRC-32 check"));
        // Without the check of the entries the damage goes unnoticed, as header and table are in
        // order.
        EXPECT_TRUE(PakFile::VerifyFile(String(sPath.c_str()), false, 0, false));
    }
}

TEST_F(PakFileTest, TheCrcCheckMessageGivesComputedThenExpected)
{
    Bytes pack = BuildPack(PackOptions(6), {{"Text.txt", TextLikeBytes(300, 25)}});
    const uint32 tableEnd = GetUint32(pack, 21);
    pack.back() ^= 0x80;
    // From version 4 an entry's key stream starts at its first byte.
    Bytes stored(pack.begin() + tableEnd, pack.end());
    // Takes the scramble off with the four key bytes at offset 13, used in turn. What remains is
    // the compressed form with its flipped bit: the checksum covers that form, not the unpacked
    // text.
    for (size_t i = 0; i < stored.size(); ++i)
        stored[i] ^= pack[13 + i % 4];
    const uint32 computed = crc32(0, stored.data(), uInt(stored.size()));

    PakFile pak;
    ASSERT_TRUE(Open(pak, pack));
    // This is the sum from the table, which the damage did not touch, so it stands on the right of
    // the message.
    const uint32 expected = pak.GetFileCRC(String("Text.txt"));
    LogRecorder warnings;
    Buffer out;
    EXPECT_FALSE(pak.OpenFile(String("Text.txt"), &out, nullptr));
    char text[128];
    std::snprintf(text, sizeof text, "PakFile::OpenFile : Open file CRC Check failed (%#08x != %#08x)", computed, expected);
    EXPECT_EQ(LogRecorder::Warnings(), std::vector<std::string>{text});
}

struct PakStreamCase
{
    const char* pName;
    uint8 iVersion;
    Compression eCompression;
    Bytes aStored;
    // The size the entry claims, which a case may set apart from what its stream gives.
    uint32 iUnpackedSize;
};

class PakFileStreamTest : public PakFileTest, public ::testing::WithParamInterface<PakStreamCase>
{
};

// Stored bytes that pass their checksum but do not decode to the unpacked size.
TEST_P(PakFileStreamTest, ABrokenStreamIsReportedAsCorrupted)
{
    const Bytes& stored = GetParam().aStored;
    PakFile pak;
    ASSERT_TRUE(Open(pak, PackOfStoredStream("Broken.bin", PackOptions(GetParam().iVersion, GetParam().eCompression), stored, GetParam().iUnpackedSize)));
    CorruptionCounter corruption;
    LogRecorder warnings;
    Buffer out;
    EXPECT_FALSE(pak.OpenFile(String("Broken.bin"), &out, nullptr));
    // Exactly one warning, and about decoding: the checksum matches the stored bytes, so the CRC
    // check must have let them through.
    EXPECT_EQ(LogRecorder::Warnings(), std::vector<std::string>{"PakFile::OpenFile : decompression failed, file has been corrupted"});
    EXPECT_EQ(gCorruptionReports, 1u);

    Buffer work, chunk;
    // Both buffers have just the room the entry claims, so the refusal cannot be about their size,
    // and a stream with more output has nowhere to put it.
    ASSERT_TRUE(work.Reserve(uint32(stored.size())) && chunk.Reserve(GetParam().iUnpackedSize));
    EXPECT_FALSE(pak.ReadFileChunk(String("Broken.bin"), work, chunk));
    EXPECT_EQ(gCorruptionReports, 2u);
}

Bytes ZlibStream(const Bytes& bytes)
{
    // compressBound gives the most the result can take, so it fits; the vector is then cut to the
    // length compress2 reports.
    Bytes out(compressBound(uLong(bytes.size())));
    uLongf length = out.size();
    compress2(out.data(), &length, bytes.data(), uLong(bytes.size()), 9);
    out.resize(length);
    return out;
}

// Besides garbage for each codec there are two good streams with a wrong claim: 500 bytes that
// should be 600 end too early, and 500 that should be 400 go on too long. Both must fail, so a
// stream has to end exactly at the claimed size.
INSTANTIATE_TEST_SUITE_P(Streams, PakFileStreamTest,
                         ::testing::Values(PakStreamCase{"GarbageNRV2B", 2, Compression::kZlib, RandomBytes(64, 19), 100},
                                           PakStreamCase{"GarbageZlib", 6, Compression::kZlib, RandomBytes(64, 20), 100},
                                           PakStreamCase{"GarbageLzma", 6, Compression::kLzma, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}, 100},
                                           PakStreamCase{"ZlibShortOfItsSize", 6, Compression::kZlib, ZlibStream(TextLikeBytes(500, 21)), 600},
                                           PakStreamCase{"ZlibPastItsSize", 6, Compression::kZlib, ZlibStream(TextLikeBytes(500, 22)), 400}),
                         [](const auto& info) { return std::string(info.param.pName); });

TEST_F(PakFileTest, AnUnknownCompressionFailsItsCompressedEntriesOnly)
{
    const Bytes music = RandomBytes(10000, 23);
    Bytes pack = BuildPack(PackOptions(6), {{"Text.txt", TextLikeBytes(1000, 24)}, {"Music.ogg", music, true}});
    // The low four bits of the first byte hold the version, which stays 6; the high four hold the
    // compression and get a value the reader has no codec for.
    pack[0] = (pack[0] & 0x0F) | 0x20;
    PakFile pak;
    ASSERT_TRUE(Open(pak, pack));
    CorruptionCounter corruption;
    LogRecorder warnings;
    Buffer out;
    EXPECT_FALSE(pak.OpenFile(String("Text.txt"), &out, nullptr));
    EXPECT_EQ(LogRecorder::Warnings(), std::vector<std::string>{"PakFile::OpenFile : decompression failed, file has been corrupted"});
    EXPECT_EQ(gCorruptionReports, 1u);
    // A stored entry needs no codec, so it is still served from the same pack.
    EXPECT_EQ(Read(pak, "Music.ogg"), music);
}

TEST_F(PakFileTest, TheWriterRefusesWhatTheFormatCannotHold)
{
    LogRecorder warnings;
    // One more than the four bits for the version can hold. The writer stays usable as an object,
    // but it is not valid and refuses entries.
    PakWriter tooNew(PackOptions(16));
    EXPECT_FALSE(tooNew.IsValid());
    EXPECT_FALSE(tooNew.AddEntry("a", "x", 1));

    PakWriter old(PackOptions(3));
    PakWriter::EntryOptions store;
    store.bStore = true;
    EXPECT_FALSE(old.AddEntry("Music.ogg", "x", 1, store));
    EXPECT_TRUE(HasWarningContaining("'Music.ogg' cannot be stored uncompressed below version 4"));
}
// The file thread and the main thread read one pack at once; checks run on a third.
TEST(PakFileThreads, ConcurrentReadersShareOnePack)
{
    TempFolder folder;
    const std::string path = folder / "shared.kpk";
    std::vector<PakEntrySpec> entries;
    // Every third entry is noise stored as it is, the others are text packed with LZMA, so the
    // threads go through both ways of reading. The longest entry is the last, with 3000 + 500 * 23
    // = 14500 bytes.
    for (uint32 i = 0; i < 24; ++i)
        entries.push_back({"Entry" + std::to_string(i), i % 3 ? TextLikeBytes(3000 + 500 * i, i) : RandomBytes(6000 + 100 * i, i), i % 3 == 0});
    WriteFile(path, BuildPack(PackOptions(6, Compression::kLzma), entries));
    PakFile pak;
    ASSERT_TRUE(pak.Open(String(path.c_str()), false, nullptr, String("gam"), 0, nullptr, false));
    pak.SetReadable(true);

    // Counted from three threads at once and checked after they have been joined.
    std::atomic<uint32> mismatches{0};
    auto readWhole = [&] {
        for (uint32 round = 0; round < 4; ++round)
            for (const PakEntrySpec& entry : entries)
            {
                Buffer out;
                if (!pak.OpenFile(String(entry.sPath.c_str()), &out, nullptr) || ToBytes(out) != entry.aBytes)
                    ++mismatches;
            }
    };
    auto readChunks = [&] {
        // These buffers belong to this one thread and serve all its reads: 64 KiB is more than the
        // longest entry needs, and each read replaces the last one's bytes.
        Buffer work, out;
        if (!work.Reserve(1 << 16) || !out.Reserve(1 << 16))
            ++mismatches;
        for (uint32 round = 0; round < 4; ++round)
            for (const PakEntrySpec& entry : entries)
                if (!pak.ReadFileChunk(String(entry.sPath.c_str()), work, out) || ToBytes(out) != entry.aBytes)
                    ++mismatches;
    };
    // Opens the file by its path in each round and does not use the shared PakFile, so it checks
    // that a verification can run beside the readers.
    auto verify = [&] {
        for (uint32 round = 0; round < 4; ++round)
            if (!PakFile::VerifyFile(String(path.c_str()), false, 0, true))
                ++mismatches;
    };
    // The main thread does the whole reads itself, next to these two. The lambdas hold references
    // to locals of this test, so both threads must be joined before it ends.
    std::thread fileThread(readChunks), networkThread(verify);
    readWhole();
    fileThread.join();
    networkThread.join();
    EXPECT_EQ(mismatches.load(), 0u);
}
}
}
