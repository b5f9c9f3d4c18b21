#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/ProgressData.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <atomic>
#include <cstdio>

namespace Quorin::EngineCore
{
// A content pack (".kpk"): a header, a scrambled and checksummed entry table keyed by the CRC-32 of
// each path, then the entries' scrambled, usually compressed bytes. The pack may start at a base
// offset inside a larger file. Lookups and reads are safe from the main thread and the file thread at
// once: the table does not change once open, and reads of the shared file handle take the pack's own
// read mutex.
class PakFile : public ProgressData, public TaggedObject<kMemoryTagNone>
{
public:
    struct PakFileEntry
    {
        String sPath;
        uint32 iDataOffset = 0;
        uint32 iStoredSize = 0;
        uint32 iUnpackedSize = 0;
        uint32 iCrc = 0;
        uint16 iFlags = 0;
    };

    // Header byte 0: the low nibble is the version, the high nibble these flags.
    static constexpr uint8 kFlagLongHeader = 0x40;
    static constexpr uint8 kCompressionMask = 0x30;
    static constexpr uint8 kCompressionZlib = 0x00;
    static constexpr uint8 kCompressionLzma = 0x10;

    static constexpr uint16 kEntryFlagPresent = 0x4;
    static constexpr uint16 kEntryFlagInMemory = 0x10;

    static constexpr uint32 kShortHeaderLength = 25;
    static constexpr uint32 kLongHeaderLength = 33;
    static constexpr uint32 kHeaderMagic = 8;
    // Path length, data offset, stored and unpacked sizes, CRC-32 and flags of an empty path.
    static constexpr uint32 kMinRecordLength = 22;
    // Entries scrambled in their first bytes only (version 4 and above) are stored uncompressed.
    static constexpr uint32 kPartialScrambleLength = 4096;
    // Versions from which entries are zlib or LZMA (below: NRV2B), the data scramble restarts at each
    // entry, ranges can be read, and the stored flags are used as they are.
    static constexpr uint8 kFirstTableCrcVersion = 2;
    static constexpr uint8 kFirstZlibLzmaVersion = 3;
    static constexpr uint8 kFirstEntryPhaseVersion = 4;
    static constexpr uint8 kFirstRangeVersion = 5;
    static constexpr uint8 kFirstStoredFlagsVersion = 6;
    // What serving ranges of one compressed entry may hold for it: an LZMA dictionary, the unpacked
    // start of an NRV2B entry (the strongest LZMA level's dictionary).
    static constexpr uint32 kMaxRangeMemory = 64u << 20;
    // Entries whose ranges are being read, kept so that the next range goes on where the last ended.
    static constexpr uint32 kKeptStreams = 4;

    PakFile() = default;
    ~PakFile() override;
    PakFile(const PakFile&) = delete;
    PakFile& operator=(const PakFile&) = delete;

    // `game`, when given, holds a folder prefix on entry and the name of the first entry ending in
    // `gameExtension` on return (prefix, extension and its dot cut off). `pluginFolder`, when given, is
    // emptied when the pack carries no plug-in manifest. The engine-check flag adds a build constant to
    // the table checksum. With `keepInMemory` the data area is read into memory and the file closed.
    bool Open(const String& path, bool engineCheck, String* game, const String& gameExtension, uint32 baseOffset, String* pluginFolder,
              bool keepInMemory);
    void Close();
    // Why the last `Open` failed, in words; empty after a success.
    [[nodiscard]] const String& GetOpenFailure() const { return sOpenFailure; }

    // Until set, lookups by path find nothing; the owner sets it once the pack is mounted.
    void SetReadable(bool readable) { bReadable.store(readable, std::memory_order_release); }
    [[nodiscard]] bool IsReadable() const { return bReadable.load(std::memory_order_acquire); }

    // Offset and size 0 read the entry whole: unscrambled, checked and decompressed. Otherwise a range:
    // from offset 0 replacing the buffer's content, from a later offset appended to it. Of an entry
    // stored uncompressed (version 5 and above) the stored bytes, the first 4096 unscrambled; of a
    // compressed entry the unpacked bytes, unpacked no further than the range's end. Other entries
    // are read whole. `outSize` receives the unpacked size (the stored size for entries stored
    // uncompressed).
    bool OpenFile(const String& path, Buffer* out, uint32* outSize, uint32 offset = 0, uint32 size = 0);
    // The file thread's reader: `work` must already hold room for the stored size and `out` for the
    // unpacked size; nothing is allocated.
    bool ReadFileChunk(const String& path, Buffer& work, Buffer& out, uint32 offset = 0, uint32 size = 0);
    // The entry's CRC-32 when it is marked present, else 0.
    [[nodiscard]] uint32 GetFileCRC(const String& path) const;
    [[nodiscard]] bool GetFileSizes(const String& path, uint32& storedSize, uint32& unpackedSize) const;

    // Check a pack without opening it: header, table checksum, every record, and with
    // `verifyEntries` every entry's checksum. Each call has its own work buffers.
    static bool VerifyFile(const String& path, bool engineCheck, uint32 baseOffset, bool verifyEntries);
    static bool Verify(std::FILE* file, bool engineCheck, uint32 baseOffset, bool verifyEntries);

    // "\" becomes "/" and one final "/" is dropped; an empty path is left alone.
    static void NormalizePath(String& path);
    // The key phase of an entry's first byte. Below version 4 the data continues the table's key
    // stream; from version 4 each entry restarts it.
    [[nodiscard]] static uint32 GetEntryPhase(uint8 version, uint32 tableLength, uint32 dataOffset);

    static void SetExtractNativePlugins(bool extract) { bExtractNativePlugins.store(extract, std::memory_order_relaxed); }
    static void SetUseExternalPlugins(bool use) { bUseExternalPlugins.store(use, std::memory_order_relaxed); }
    [[nodiscard]] static bool GetUseExternalPlugins() { return bUseExternalPlugins.load(std::memory_order_relaxed); }
    [[nodiscard]] static bool GetExtractNativePlugins() { return bExtractNativePlugins.load(std::memory_order_relaxed); }

    [[nodiscard]] const String& GetName() const { return sName; }
    // The file manager answers only paths under this prefix and "/" from this pack.
    [[nodiscard]] const String& GetMountPrefix() const { return sMountPrefix; }
    void SetMountPrefix(const String& prefix) { sMountPrefix = prefix; }
    [[nodiscard]] uint8 GetVersion() const { return iVersion; }
    [[nodiscard]] uint8 GetFlags() const { return iFlags; }
    [[nodiscard]] bool HasPlugins() const { return bHasPlugins; }
    // The two values of a long header, kept as read.
    [[nodiscard]] uint32 GetLongHeaderValue(uint32 index) const { return index < 2 ? aLongHeaderValues[index] : 0; }
    // In the order of their keys.
    [[nodiscard]] uint32 GetEntryCount() const { return aEntries.GetCount(); }
    [[nodiscard]] const PakFileEntry& GetEntryAt(uint32 index) const { return aEntries.GetAt(index); }
    // The entry stored under exactly this path leaves the table (extracted plug-in files are read from
    // disk instead). Only while the pack is not mounted.
    bool RemoveEntry(const String& path);
    // The entry under a path key (the CRC-32 of its path), whatever the readable flag; null when absent.
    [[nodiscard]] const PakFileEntry* GetEntryByKey(uint32 key) const { return aEntries.Get(key); }
    // The paths of the plug-in manifests ("Plugins...Manifest.xml"), in table order.
    [[nodiscard]] const Array<String>& GetPluginManifests() const { return aPluginManifests; }

private:
    enum class CheckedBytes
    {
        kFailed,
        kCompressed,
        kUncompressed
    };

    bool FailOpen();
    // Lists `path` when it names a plug-in manifest; false when the list cannot grow.
    bool AddIfPluginManifest(const uint8* path, uint32 length);
    // Hands the listed plug-ins to the kernel's check, or empties `pluginFolder` when there are none.
    void ExtractPlugins(bool engineCheck, const String* game, String* pluginFolder);
    [[nodiscard]] uint32 GetTableLength() const { return iDataStart - iBaseOffset - iHeaderLength; }
    [[nodiscard]] const PakFileEntry* FindEntry(const String& path) const;
    bool ReadStored(const PakFileEntry& entry, uint32 offset, uint32 count, uint8* destination) const;
    // Whether an entry is most likely stored uncompressed, scrambled in its first bytes only.
    [[nodiscard]] bool IsLikelyStored(const PakFileEntry& entry) const;
    // Reads the entry's stored bytes into `bytes` (sized to them), unscrambles the first `scrambled`
    // from `phase` and sums them all into `crc`; false when they cannot be read.
    bool ReadUnscrambleAndSum(const PakFileEntry& entry, Buffer& bytes, uint32 scrambled, uint32 phase, uint32& crc) const;
    // `target` receives the stored bytes, unscrambled in the form whose checksum matched.
    CheckedBytes ReadCheckedEntry(const PakFileEntry& entry, Buffer& target, const char* caller) const;
    bool Unpack(const PakFileEntry& entry, const Buffer& work, Buffer& out, const char* caller) const;
    bool ReadRange(const PakFileEntry& entry, uint32 offset, uint32 size, Buffer& target, bool append, const char* caller) const;
    // An entry whose checksum failed once is served no more, not even its start, which a range would
    // otherwise give without reaching the bytes that fail.
    void MarkFailed(const PakFileEntry& entry) const;
    [[nodiscard]] bool RefuseFailed(const PakFileEntry& entry, const char* caller) const;

    // A compressed entry being read in ranges: how far it is unpacked, and the decoder's state there.
    struct EntryStream;
    [[nodiscard]] bool IsServedUnpacked(const PakFileEntry& entry) const;
    bool ReadUnpackedRange(const PakFileEntry& entry, uint32 offset, uint32 size, Buffer& target, bool append);
    // A kept stream of the entry that has not passed `offset`, or a new one; null when none can be made.
    EntryStream* TakeStream(const PakFileEntry& entry, uint32 offset);
    void KeepStream(EntryStream* stream);
    void DropStreams();
    // Unpacks the stream's next `count` bytes into `output`, or past them when it is null. The range
    // that reaches the entry's end has every stored byte checked.
    bool Advance(EntryStream& stream, uint8* output, uint32 count) const;
    bool ReadNextPiece(EntryStream& stream) const;
    bool CheckStreamEnd(EntryStream& stream) const;
    // Unpacks an NRV2B entry's start until it holds `end` bytes.
    bool UnpackNRV2BStart(EntryStream& stream, uint32 end) const;
    void ReportCorruptStream(const EntryStream& stream) const;

    static inline std::atomic<bool> bExtractNativePlugins{false};
    static inline std::atomic<bool> bUseExternalPlugins{false};

    std::FILE* pFile = nullptr;
    uint8 iVersion = 6;
    uint8 iFlags = 0;
    uint8 aKey[4] = {};
    uint32 iBaseOffset = 0;
    uint32 iDataStart = 0;
    uint32 iFileSize = 0;
    std::atomic<bool> bReadable{false};
    bool bHasPlugins = false;
    IntegerHashTable<PakFileEntry, kMemoryTagNone> aEntries;
    Array<String> aPluginManifests;
    String sName;
    String sMountPrefix;
    String sOpenFailure;
    Buffer oMemoryData;
    uint32 aLongHeaderValues[2] = {};
    uint32 iHeaderLength = kLongHeaderLength;
    // Serialises reads of the shared file handle (and of the memory data) across threads.
    mutable Mutex oReadMutex;
    // Newest first; a stream in use is out of the list, with its reader alone.
    Array<EntryStream*> aStreams;
    Mutex oStreamMutex;
    // The data offsets of the entries whose checksum failed.
    mutable Array<uint32> aFailedEntries;
    mutable Mutex oFailedMutex;
};
}
