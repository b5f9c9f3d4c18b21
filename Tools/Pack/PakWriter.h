#pragma once

#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <algorithm>

namespace Quorin::Tools
{
// Builds packs that `EngineCore::PakFile` reads, in memory or to a file, from (path, bytes) entries.
// Entries are compressed as they are added; the table, the key and the scrambling are settled by
// `Build`. Failures are results with a log line.
class PakWriter
{
public:
    // Entries of versions 3 and above; below 3 they are always NRV2B.
    enum class Compression : uint8
    {
        kZlib,
        kLzma
    };

    struct Options
    {
        uint8 iVersion = 6;
        Compression eCompression = Compression::kZlib;
        bool bLongHeader = false;
        uint32 aLongHeaderValues[2] = {};
        // Versions 0 and 1 only; from version 2 the key is the CRC-32 of the table.
        uint32 iKey = 0x5A17C3E9u;
    };

    struct EntryOptions
    {
        // Versions 4 and above: kept uncompressed with only its first 4096 bytes scrambled, so that
        // it can be read in ranges. An entry of 4096 bytes or fewer is compressed all the same: its
        // partial scramble would be a whole one, and a wholly scrambled entry is always decoded.
        bool bStore = false;
        uint16 iFlags = EngineCore::PakFile::kEntryFlagPresent;
    };

    explicit PakWriter(const Options& options);
    PakWriter(const PakWriter&) = delete;
    PakWriter& operator=(const PakWriter&) = delete;

    // False, with a log line from the constructor, when the options describe no readable pack.
    bool IsValid() const { return bValid; }

    bool AddEntry(const char* path, const void* bytes, uint32 size, const EntryOptions& options);
    bool AddEntry(const char* path, const void* bytes, uint32 size) { return AddEntry(path, bytes, size, EntryOptions()); }
    // Takes `stored` as the entry's stored bytes, as given: already compressed, or deliberately not.
    bool AddPackedEntry(const char* path, const void* stored, uint32 storedSize, uint32 unpackedSize, const EntryOptions& options);

    // An entry whose stored bytes are kept elsewhere (a pack written as a stream): its record alone,
    // with its data offset and the CRC-32 of its stored bytes, unscrambled.
    bool AddRecord(const char* path, uint32 dataOffset, uint32 storedSize, uint32 unpackedSize, uint32 crc, const EntryOptions& options,
                   bool partialScramble);

    bool Build(EngineCore::Buffer& pack) const;
    bool WriteToFile(const char* path) const;
    // The header and the scrambled table for the entries added, in front of `dataSize` bytes of data;
    // `key` receives the key that scrambles them.
    bool BuildHead(EngineCore::Buffer& head, uint64 dataSize, uint8 (&key)[4]) const;
    // Each data range that the key scrambles: `scramble(dataOffset, count, phase)`.
    template <typename Scramble>
    void ForEachScrambledRange(Scramble scramble) const
    {
        const uint32 tableLength = GetTableLength();
        for (const Entry& item : aEntries)
        {
            const EngineCore::PakFile::PakFileEntry& entry = item.oRecord;
            const uint32 scrambled = item.bPartialScramble ? std::min(entry.iStoredSize, EngineCore::PakFile::kPartialScrambleLength) : entry.iStoredSize;
            scramble(entry.iDataOffset, scrambled, EngineCore::PakFile::GetEntryPhase(oOptions.iVersion, tableLength, entry.iDataOffset));
        }
    }

    uint32 GetEntryCount() const { return aEntries.GetCount(); }
    const Options& GetOptions() const { return oOptions; }

    // One stream compressed as a pack of `options` holds its entries (NRV2B below version 3) into
    // `destination`, which has `GetCompressionRoom(size)` bytes; false with nothing meaningful written
    // when the codec fails.
    static uint64 GetCompressionRoom(uint32 size);
    static bool CompressStream(const Options& options, const void* source, uint32 size, uint8* destination, uint32& produced);

private:
    struct Entry
    {
        // The record as the table holds it; the data offset counts from the start of the data.
        EngineCore::PakFile::PakFileEntry oRecord;
        bool bPartialScramble = false;
    };

    bool CanAdd(const char* path, const EntryOptions& options) const;
    [[nodiscard]] uint32 GetTableLength() const;
    // Room for `extra` more bytes at the end of the data, grown geometrically.
    bool MakeRoom(uint64 extra);
    bool AddStoredBytes(const char* path, uint32 storedSize, uint32 unpackedSize, const EntryOptions& options, bool partialScramble);

    Options oOptions;
    bool bValid = false;
    EngineCore::Array<Entry> aEntries;
    // Every entry's stored bytes, unscrambled, back to back.
    EngineCore::Buffer oData;
};
}
