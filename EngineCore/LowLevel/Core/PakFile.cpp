#include "EngineCore/LowLevel/Core/PakFile.h"

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/CoreServices.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <sys/types.h>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kPakLogCategory = 0;
constexpr uint32 kGameLogCategory = 1;
constexpr uint32 kKeyLength = 4;
constexpr uint32 kPieceSize = 0x80000;
constexpr uint32 kRecordFieldsLength = PakFile::kMinRecordLength - 4;
// Added to the table checksum by the engine-check variant, which no caller asks for.
constexpr uint32 kEngineCheckConstant = 0x2206A5C3u;

// The most an encoder gets out of one stored byte: deflate tops out at 1032:1; LZMA's 11-bit
// probabilities keep a 273-byte repeat above 0.3 bits (about 7100:1); UCL's NRV2B encoder caps its
// matches near 2 KB (about 656:1). A larger claim comes from a damaged or hostile table, and the
// unpacked size is what readers allocate.
constexpr uint32 kZlibMaxRatio = 1032;
constexpr uint32 kLzmaMaxRatio = 8192;
constexpr uint32 kNRV2BMaxRatio = 1024;

constexpr const char* kOpenFile = "PakFile::OpenFile";
constexpr const char* kReadFileChunk = "PakFile::ReadFileChunk";

uint32 ReadUint32(const uint8* bytes) { return uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 | uint32(bytes[3]) << 24; }
uint16 ReadUint16(const uint8* bytes) { return uint16(bytes[0] | bytes[1] << 8); }

// Who reports, about which pack.
struct PakContext
{
    const char* pCaller;
    const char* pName;
};

void Report(const PakContext& context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Report(const PakContext& context, const char* format, ...)
{
    char text[512];
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (context.pName && *context.pName)
        Log::WarningF(kPakLogCategory, "%s : '%s': %s", context.pCaller, context.pName, text);
    else
        Log::WarningF(kPakLogCategory, "%s : %s", context.pCaller, text);
}

// Through stdio rather than the descriptor, so that memory-backed handles work as well.
bool GetStreamSize(std::FILE* file, uint64& size)
{
    if (!file || fseeko(file, 0, SEEK_END) != 0)
        return false;
    const off_t end = ftello(file);
    if (end < 0)
        return false;
    size = uint64(end);
    return true;
}

bool ReadAt(std::FILE* file, uint64 offset, uint8* destination, uint32 count)
{
    if (count == 0)
        return true;
    if (!file || fseeko(file, off_t(offset), SEEK_SET) != 0)
        return false;
    return std::fread(destination, 1, count, file) == count;
}

bool BytesBeginWith(const uint8* bytes, uint32 count, const char* text, uint32 length)
{
    return length <= count && std::memcmp(bytes, text, length) == 0;
}

bool BytesEndWith(const uint8* bytes, uint32 count, const char* text, uint32 length)
{
    return length <= count && std::memcmp(bytes + count - length, text, length) == 0;
}

struct PakHeader
{
    uint8 iVersion = 0;
    uint8 iFlags = 0;
    uint8 aKey[kKeyLength] = {};
    uint32 iEntryCount = 0;
    uint32 iTableEnd = 0;
    uint32 iHeaderLength = 0;
    uint32 aLongHeaderValues[2] = {};

    uint32 GetTableLength() const { return iTableEnd - iHeaderLength; }
};

// Reads the header at `baseOffset` and checks every size it gives against the file.
bool ReadHeader(std::FILE* file, uint32 baseOffset, uint64 fileSize, PakHeader& header, const PakContext& context)
{
    // The full 33 bytes are read even for a short header.
    if (uint64(baseOffset) + PakFile::kLongHeaderLength > fileSize)
    {
        Report(context, "not a pack: %llu bytes from offset %u, a header needs %u", static_cast<unsigned long long>(fileSize - std::min<uint64>(fileSize, baseOffset)),
               baseOffset, PakFile::kLongHeaderLength);
        return false;
    }
    uint8 bytes[PakFile::kLongHeaderLength];
    if (!ReadAt(file, baseOffset, bytes, sizeof bytes))
    {
        Report(context, "cannot read the header");
        return false;
    }
    const uint32 magic = ReadUint32(bytes + 1);
    if (magic != PakFile::kHeaderMagic)
    {
        Report(context, "not a pack: bytes 1-4 hold %u, not %u", magic, PakFile::kHeaderMagic);
        return false;
    }
    header.iVersion = bytes[0] & 0x0F;
    header.iFlags = bytes[0] & 0xF0;
    std::memcpy(header.aKey, bytes + 13, kKeyLength);
    header.iEntryCount = ReadUint32(bytes + 17);
    header.iTableEnd = ReadUint32(bytes + 21);
    const bool longHeader = header.iFlags & PakFile::kFlagLongHeader;
    header.iHeaderLength = longHeader ? PakFile::kLongHeaderLength : PakFile::kShortHeaderLength;
    header.aLongHeaderValues[0] = longHeader ? ReadUint32(bytes + 25) : 0;
    header.aLongHeaderValues[1] = longHeader ? ReadUint32(bytes + 29) : 0;

    if (header.iTableEnd < header.iHeaderLength)
    {
        Report(context, "corrupt header: the table ends at %u, inside the %u-byte header", header.iTableEnd, header.iHeaderLength);
        return false;
    }
    if (uint64(baseOffset) + header.iTableEnd > fileSize)
    {
        Report(context, "truncated: the table ends at %llu, past the %llu bytes of the file", static_cast<unsigned long long>(uint64(baseOffset) + header.iTableEnd),
               static_cast<unsigned long long>(fileSize));
        return false;
    }
    if (header.iEntryCount > header.GetTableLength() / PakFile::kMinRecordLength)
    {
        Report(context, "corrupt header: %u entries cannot fit in a %u-byte table", header.iEntryCount, header.GetTableLength());
        return false;
    }
    return true;
}

bool CheckTableCrc(const PakHeader& header, uint32 crc, bool engineCheck, const PakContext& context)
{
    if (header.iVersion < PakFile::kFirstTableCrcVersion)
        return true;
    if (engineCheck)
        crc += kEngineCheckConstant;
    const uint32 key = ReadUint32(header.aKey);
    if (crc == key)
        return true;
    Report(context, "corrupt entry table: its CRC-32 %#08x does not match the key %#08x", crc, key);
    return false;
}

uint32 GetMaxRatio(const PakHeader& header)
{
    if (header.iVersion < PakFile::kFirstZlibLzmaVersion)
        return kNRV2BMaxRatio;
    // Unknown codes fail when an entry is decoded; only their stored entries can be served.
    return (header.iFlags & PakFile::kCompressionMask) == PakFile::kCompressionZlib ? kZlibMaxRatio : kLzmaMaxRatio;
}

struct PakRecord
{
    uint32 iIndex = 0;
    uint32 iPathPosition = 0;
    uint32 iPathLength = 0;
    uint32 iDataOffset = 0;
    uint32 iStoredSize = 0;
    uint32 iUnpackedSize = 0;
    uint32 iCrc = 0;
    uint16 iFlags = 0;
    // Filled when the table is built.
    uint32 iPathKey = 0;
    bool bAdded = false;
};

// Room for the table's records before any of it is read: a count from the header is refused here when
// the records would not fit one block.
bool ReserveRecords(Array<PakRecord>& records, uint32 count, const PakContext& context)
{
    if (records.Reserve(count))
        return true;
    Report(context, "not enough memory for the records of %u entries", count);
    return false;
}

bool CheckRecord(const PakHeader& header, uint32 baseOffset, uint64 fileSize, const PakRecord& record, const PakContext& context)
{
    const uint64 end = uint64(baseOffset) + header.iTableEnd + record.iDataOffset + record.iStoredSize;
    if (end > fileSize)
    {
        Report(context, "entry %u (%u bytes at data offset %u) ends past the %llu bytes of the file", record.iIndex, record.iStoredSize, record.iDataOffset,
               static_cast<unsigned long long>(fileSize));
        return false;
    }
    if (record.iUnpackedSize > uint64(record.iStoredSize) * GetMaxRatio(header))
    {
        Report(context, "entry %u claims %u unpacked bytes from %u stored bytes", record.iIndex, record.iUnpackedSize, record.iStoredSize);
        return false;
    }
    return true;
}

// Walks the records of an unscrambled entry table fed in pieces of any size: a record may span pieces.
class RecordWalker
{
public:
    RecordWalker(uint32 tableLength, uint32 count, const PakContext& context) : iTableLength(tableLength), iCount(count), rContext(context) {}

    // Calls `onRecord(const PakRecord&)` for each complete record; false, with a log line, when a
    // record cannot fit in the table, and false when `onRecord` refuses one.
    template <typename OnRecord>
    bool Feed(const uint8* bytes, uint32 count, OnRecord&& onRecord)
    {
        while (count && iDone < iCount)
        {
            uint32 used;
            if (eStage == Stage::kPath)
            {
                used = std::min(iPathLeft, count);
                iPathLeft -= used;
                if (!iPathLeft)
                    eStage = Stage::kFields;
            }
            else
            {
                const uint32 wanted = eStage == Stage::kLength ? 4 : kRecordFieldsLength;
                if (eStage == Stage::kLength && iHave == 0 && uint64(iPosition) + PakFile::kMinRecordLength > iTableLength)
                    return Fail();
                used = std::min(wanted - iHave, count);
                std::memcpy(aField + iHave, bytes, used);
                iHave += used;
                if (iHave == wanted && !CompleteField(iPosition + used, onRecord))
                    return false;
            }
            bytes += used;
            count -= used;
            iPosition += used;
        }
        return true;
    }

    // False, with a log line, when the table ended before its count of records.
    bool Finish() const { return iDone == iCount || Fail(); }

private:
    enum class Stage
    {
        kLength,
        kPath,
        kFields
    };

    template <typename OnRecord>
    bool CompleteField(uint32 position, OnRecord&& onRecord)
    {
        iHave = 0;
        if (eStage == Stage::kLength)
        {
            oRecord.iIndex = iDone;
            oRecord.iPathLength = ReadUint32(aField);
            oRecord.iPathPosition = position;
            if (uint64(position) + oRecord.iPathLength + kRecordFieldsLength > iTableLength)
                return Fail();
            iPathLeft = oRecord.iPathLength;
            eStage = iPathLeft ? Stage::kPath : Stage::kFields;
            return true;
        }
        oRecord.iDataOffset = ReadUint32(aField);
        oRecord.iStoredSize = ReadUint32(aField + 4);
        oRecord.iUnpackedSize = ReadUint32(aField + 8);
        oRecord.iCrc = ReadUint32(aField + 12);
        oRecord.iFlags = ReadUint16(aField + 16);
        eStage = Stage::kLength;
        if (!onRecord(static_cast<const PakRecord&>(oRecord)))
            return false;
        ++iDone;
        return true;
    }

    bool Fail() const
    {
        Report(rContext, "corrupt entry table: entry %u of %u does not fit in the %u-byte table", iDone, iCount, iTableLength);
        return false;
    }

    const uint32 iTableLength;
    const uint32 iCount;
    const PakContext& rContext;
    uint32 iDone = 0;
    uint32 iPosition = 0;
    Stage eStage = Stage::kLength;
    uint8 aField[kRecordFieldsLength] = {};
    uint32 iHave = 0;
    uint32 iPathLeft = 0;
    PakRecord oRecord;
};

// Fills `entries` in key order, so that each key appends. The first record of a path wins; below
// version 6 an entry stays marked present unless an entry added before it has the same CRC-32 at
// another data offset.
bool BuildEntryTable(const PakHeader& header, const uint8* table, Array<PakRecord>& records, bool keepInMemory,
                     IntegerHashTable<PakFile::PakFileEntry, kMemoryTagNone>& entries, const PakContext& context)
{
    const uint32 count = records.GetCount();
    Array<uint32> order;
    if (order.AddEmpty(count, false) == kNotFound)
        return false;
    for (uint32 i = 0; i < count; ++i)
    {
        PakRecord& record = records[i];
        record.iPathKey = Crc32::Compute(record.iPathLength, table + record.iPathPosition, 0);
        // The in-memory mark belongs to the reader: a stored one would send reads to a memory copy
        // that does not exist.
        record.iFlags &= uint16(~PakFile::kEntryFlagInMemory);
        if (header.iVersion < PakFile::kFirstStoredFlagsVersion)
            record.iFlags |= PakFile::kEntryFlagPresent;
        order[i] = i;
    }

    std::sort(order.begin(), order.end(), [&records](uint32 a, uint32 b) {
        return records[a].iPathKey != records[b].iPathKey ? records[a].iPathKey < records[b].iPathKey : a < b;
    });
    for (uint32 i = 0; i < count; ++i)
        records[order[i]].bAdded = i == 0 || records[order[i]].iPathKey != records[order[i - 1]].iPathKey;

    if (header.iVersion < PakFile::kFirstStoredFlagsVersion)
    {
        Array<uint32> byCrc;
        if (!byCrc.Reserve(count))
            return false;
        for (uint32 i = 0; i < count; ++i)
            if (records[i].bAdded)
                byCrc.Add(i);
        std::sort(byCrc.begin(), byCrc.end(),
                  [&records](uint32 a, uint32 b) { return records[a].iCrc != records[b].iCrc ? records[a].iCrc < records[b].iCrc : a < b; });
        uint32 firstOffset = 0;
        bool severalOffsets = false;
        for (uint32 i = 0; i < byCrc.GetCount(); ++i)
        {
            PakRecord& record = records[byCrc[i]];
            if (i == 0 || record.iCrc != records[byCrc[i - 1]].iCrc)
            {
                firstOffset = record.iDataOffset;
                severalOffsets = false;
                continue;
            }
            if (severalOffsets || record.iDataOffset != firstOffset)
                record.iFlags &= uint16(~PakFile::kEntryFlagPresent);
            severalOffsets = severalOffsets || record.iDataOffset != firstOffset;
        }
    }

    for (uint32 i = 0; i < count; ++i)
    {
        const PakRecord& record = records[order[i]];
        if (!record.bAdded)
            continue;
        if (!entries.AddEmpty(record.iPathKey))
        {
            Report(context, "not enough memory for %u entries", count);
            return false;
        }
        PakFile::PakFileEntry& entry = entries.GetAt(entries.GetCount() - 1);
        entry.sPath.AddData(record.iPathLength, reinterpret_cast<const char*>(table + record.iPathPosition));
        entry.iDataOffset = record.iDataOffset;
        entry.iStoredSize = record.iStoredSize;
        entry.iUnpackedSize = record.iUnpackedSize;
        entry.iCrc = record.iCrc;
        entry.iFlags = record.iFlags | (keepInMemory ? PakFile::kEntryFlagInMemory : 0);
    }
    return true;
}

// Checks an entry's stored bytes both ways a version 4 pack may have scrambled them, in pieces.
bool VerifyEntryData(std::FILE* file, const PakHeader& header, uint32 baseOffset, const PakRecord& record, Buffer& piece, const PakContext& context)
{
    const uint64 start = uint64(baseOffset) + header.iTableEnd + record.iDataOffset;
    const uint32 phase = PakFile::GetEntryPhase(header.iVersion, header.GetTableLength(), record.iDataOffset);
    const bool partialAllowed = header.iVersion >= PakFile::kFirstEntryPhaseVersion;
    uint32 wholeCrc = 0;
    uint32 partialCrc = 0;
    for (uint32 done = 0; done < record.iStoredSize;)
    {
        const uint32 count = std::min(kPieceSize, record.iStoredSize - done);
        if (!piece.Reserve(count) || !piece.SetDataSize(count) || !ReadAt(file, start + done, piece.GetData(), count))
        {
            Report(context, "cannot read entry %u", record.iIndex);
            return false;
        }
        uint8* bytes = piece.GetData();
        const uint32 head = partialAllowed && done < PakFile::kPartialScrambleLength ? std::min(PakFile::kPartialScrambleLength - done, count) : count;
        piece.XorData(kKeyLength, header.aKey, 0, head, phase + done);
        wholeCrc = Crc32::Compute(head, bytes, wholeCrc);
        if (partialAllowed)
        {
            partialCrc = Crc32::Compute(head, bytes, partialCrc);
            partialCrc = Crc32::Compute(count - head, bytes + head, partialCrc);
            piece.XorData(kKeyLength, header.aKey, head, count - head, phase + done + head);
            wholeCrc = Crc32::Compute(count - head, bytes + head, wholeCrc);
        }
        done += count;
    }
    if (wholeCrc == record.iCrc || (partialAllowed && partialCrc == record.iCrc))
        return true;
    Report(context, "entry %u fails its CRC-32 check (%#08x != %#08x)", record.iIndex, wholeCrc, record.iCrc);
    return false;
}

bool VerifyPack(std::FILE* file, bool engineCheck, uint32 baseOffset, bool verifyEntries, const PakContext& context)
{
    uint64 fileSize = 0;
    if (!GetStreamSize(file, fileSize))
    {
        Report(context, "cannot read the file size");
        return false;
    }
    PakHeader header;
    if (!ReadHeader(file, baseOffset, fileSize, header, context))
        return false;

    Array<PakRecord> records;
    if (verifyEntries && !ReserveRecords(records, header.iEntryCount, context))
        return false;
    auto onRecord = [&](const PakRecord& record) {
        if (!CheckRecord(header, baseOffset, fileSize, record, context))
            return false;
        if (verifyEntries)
            records.Add(record);
        return true;
    };

    // The table passes by in pieces: once for its checksum, so that a damaged table is reported as
    // such, then for its records.
    Buffer piece;
    auto readTable = [&](auto&& onPiece) {
        for (uint32 done = 0; done < header.GetTableLength();)
        {
            const uint32 count = std::min(kPieceSize, header.GetTableLength() - done);
            if (!piece.Reserve(count) || !piece.SetDataSize(count) || !ReadAt(file, uint64(baseOffset) + header.iHeaderLength + done, piece.GetData(), count))
            {
                Report(context, "cannot read the entry table");
                return false;
            }
            piece.XorData(kKeyLength, header.aKey, 0, count, done);
            if (!onPiece(piece.GetData(), count))
                return false;
            done += count;
        }
        return true;
    };
    uint32 tableCrc = 0;
    if (header.iVersion >= PakFile::kFirstTableCrcVersion)
    {
        const bool read = readTable([&tableCrc](const uint8* bytes, uint32 count) {
            tableCrc = Crc32::Compute(count, bytes, tableCrc);
            return true;
        });
        if (!read || !CheckTableCrc(header, tableCrc, engineCheck, context))
            return false;
    }
    RecordWalker walker(header.GetTableLength(), header.iEntryCount, context);
    if (!readTable([&](const uint8* bytes, uint32 count) { return walker.Feed(bytes, count, onRecord); }) || !walker.Finish())
        return false;

    for (const PakRecord& record : records)
        if (!VerifyEntryData(file, header, baseOffset, record, piece, context))
            return false;
    return true;
}
}

PakFile::~PakFile() { Close(); }

uint32 PakFile::GetEntryPhase(uint8 version, uint32 tableLength, uint32 dataOffset)
{
    return version >= kFirstEntryPhaseVersion ? 0 : (tableLength + dataOffset) % kKeyLength;
}

void PakFile::NormalizePath(String& path)
{
    if (path.IsEmpty())
        return;
    path.Replace('\\', '/');
    const uint32 last = path.GetCharCount() - 1;
    if (path[last] == '/')
        path.RemoveData(last, 1);
}

bool PakFile::Open(const String& path, bool engineCheck, String* game, const String& gameExtension, uint32 baseOffset, String* pluginFolder,
                   bool keepInMemory)
{
    Close();
    const PakContext context{"PakFile::Open", path.GetBuffer()};
    if (path.IsEmpty())
    {
        Report(context, "no path given");
        return false;
    }
    sName = path;
    pFile = std::fopen(path.GetBuffer(), "rb");
    if (!pFile)
    {
        Report(context, "cannot open the file");
        return false;
    }
    uint64 fileSize = 0;
    if (!GetStreamSize(pFile, fileSize) || fileSize > 0xFFFFFFFFu)
    {
        Report(context, "cannot read the file size, or the file is 4 GB or larger");
        return FailOpen();
    }
    PakHeader header;
    if (!ReadHeader(pFile, baseOffset, fileSize, header, context))
        return FailOpen();
    iVersion = header.iVersion;
    iFlags = header.iFlags;
    std::memcpy(aKey, header.aKey, kKeyLength);
    iHeaderLength = header.iHeaderLength;
    aLongHeaderValues[0] = header.aLongHeaderValues[0];
    aLongHeaderValues[1] = header.aLongHeaderValues[1];
    iBaseOffset = baseOffset;
    iFileSize = uint32(fileSize);
    iDataStart = baseOffset + header.iTableEnd;

    Array<PakRecord> records;
    if (!ReserveRecords(records, header.iEntryCount, context))
        return FailOpen();
    const uint32 tableLength = header.GetTableLength();
    Buffer table;
    if (!table.Reserve(tableLength) || !table.SetDataSize(tableLength) || !ReadAt(pFile, uint64(baseOffset) + iHeaderLength, table.GetData(), tableLength))
    {
        Report(context, "cannot read the %u-byte entry table", tableLength);
        return FailOpen();
    }
    table.XorData(kKeyLength, aKey, 0, tableLength, 0);
    if (!CheckTableCrc(header, Crc32::Compute(tableLength, table.GetData(), 0), engineCheck, context))
        return FailOpen();

    RecordWalker walker(tableLength, header.iEntryCount, context);
    const bool walked = walker.Feed(table.GetData(), tableLength, [&](const PakRecord& record) {
        if (!CheckRecord(header, baseOffset, fileSize, record, context))
            return false;
        records.Add(record);
        return true;
    });
    if (!walked || !walker.Finish() || !BuildEntryTable(header, table.GetData(), records, keepInMemory, aEntries, context))
        return FailOpen();

    const uint32 gamePrefixLength = game ? game->GetCharCount() : 0;
    bool gameFound = false;
    for (const PakRecord& record : records)
    {
        const uint8* pathBytes = table.GetData() + record.iPathPosition;
        const uint32 length = record.iPathLength;
        if (BytesBeginWith(pathBytes, length, "Plugins", 7) && BytesEndWith(pathBytes, length, "Manifest.xml", 12))
        {
            bHasPlugins = true;
            if (aPluginManifests.AddEmpty() == kNotFound)
            {
                Report(context, "not enough memory for the plug-in manifests");
                return FailOpen();
            }
            aPluginManifests[aPluginManifests.GetCount() - 1].AddData(length, reinterpret_cast<const char*>(pathBytes));
        }
        if (game && !gameFound && BytesEndWith(pathBytes, length, gameExtension.GetBuffer(), gameExtension.GetCharCount()))
        {
            gameFound = true;
            const uint32 suffixLength = gameExtension.GetCharCount() + 1;
            const uint32 start = std::min(gamePrefixLength, length);
            const uint32 end = length > suffixLength ? length - suffixLength : 0;
            game->Empty();
            if (end > start)
                game->AddData(end - start, reinterpret_cast<const char*>(pathBytes + start));
            Log::MessageF(kGameLogCategory, "Found entry for : %s", game->GetBuffer());
        }
    }
    // Native code is checked above this layer: the kernel holds the step that checks and writes out
    // the plug-ins.
    if (pluginFolder && !bHasPlugins)
        pluginFolder->Empty();
    else if (pluginFolder && !CoreServices::ExtractNativePlugins(*this, engineCheck, game ? *game : String(), *pluginFolder))
        Log::WarningF(kPakLogCategory, "Native plug-ins of '%s' are not extracted: no plug-in checks are installed", sName.GetBuffer());

    if (keepInMemory)
    {
        const uint32 dataLength = iFileSize - iDataStart;
        if (!oMemoryData.Reserve(dataLength) || !oMemoryData.SetDataSize(dataLength) || !ReadAt(pFile, iDataStart, oMemoryData.GetData(), dataLength))
        {
            Report(context, "cannot read the %u-byte data area into memory", dataLength);
            return FailOpen();
        }
        std::fclose(pFile);
        pFile = nullptr;
    }
    return true;
}

bool PakFile::FailOpen()
{
    aEntries.RemoveAll();
    aPluginManifests.RemoveAll();
    oMemoryData.Reallocate(0);
    bHasPlugins = false;
    if (pFile)
        std::fclose(pFile);
    pFile = nullptr;
    return false;
}

void PakFile::Close()
{
    // Unmounted first: once this returns the file manager's worker no longer reads the pack.
    if (FileManager* manager = CoreServices::GetFileManager())
        manager->RemovePakFile(this);
    aEntries.RemoveAll();
    aPluginManifests.RemoveAll();
    bHasPlugins = false;
    MutexLock lock(oReadMutex);
    oMemoryData.Reallocate(0);
    if (!pFile)
        return;
    std::fclose(pFile);
    pFile = nullptr;
    Log::MessageF(kPakLogCategory, "Closed PAK '%s'", sName.GetBuffer());
}

const PakFile::PakFileEntry* PakFile::FindEntry(const String& path) const
{
    if (!IsReadable())
        return nullptr;
    const String& root = CoreServices::GetRootPath();
    const char* text = path.GetBuffer();
    if (!root.IsEmpty() && path.BeginsWith(root))
        text += root.GetCharCount();
    const uint32 key = Crc32::ComputeString(text, 0);
    if (const PakFileEntry* entry = aEntries.Get(key))
        return entry;
    String normalized(text);
    NormalizePath(normalized);
    const uint32 normalizedKey = Crc32::ComputeString(normalized.GetBuffer(), 0);
    return normalizedKey != key ? aEntries.Get(normalizedKey) : nullptr;
}

bool PakFile::RemoveEntry(const String& path) { return aEntries.Remove(Crc32::ComputeString(path.GetBuffer(), 0)); }

bool PakFile::ReadStored(const PakFileEntry& entry, uint32 offset, uint32 count, uint8* destination) const
{
    if (count == 0)
        return true;
    MutexLock lock(oReadMutex);
    if (entry.iFlags & kEntryFlagInMemory)
    {
        if (uint64(entry.iDataOffset) + offset + count > oMemoryData.GetDataSize())
            return false;
        std::memcpy(destination, oMemoryData.GetData() + entry.iDataOffset + offset, count);
        return true;
    }
    return ReadAt(pFile, uint64(iDataStart) + entry.iDataOffset + offset, destination, count);
}

PakFile::CheckedBytes PakFile::ReadCheckedEntry(const PakFileEntry& entry, Buffer& work, const char* caller) const
{
    const uint32 stored = entry.iStoredSize;
    if (!work.Reserve(stored) || !work.SetDataSize(stored))
        return CheckedBytes::kFailed;
    if (!ReadStored(entry, 0, stored, work.GetData()))
    {
        Report({caller, sName.GetBuffer()}, "cannot read the %u stored bytes of '%s'", stored, entry.sPath.GetBuffer());
        return CheckedBytes::kFailed;
    }
    work.XorData(kKeyLength, aKey, 0, stored, GetEntryPhase(iVersion, GetTableLength(), entry.iDataOffset));
    uint32 crc = Crc32::Compute(stored, work.GetData(), 0);
    if (crc == entry.iCrc)
        return CheckedBytes::kCompressed;
    // Scrambled in its first bytes only: undoing the rest leaves that form.
    if (iVersion >= kFirstEntryPhaseVersion && stored > kPartialScrambleLength)
    {
        work.XorData(kKeyLength, aKey, kPartialScrambleLength, stored - kPartialScrambleLength, kPartialScrambleLength);
        crc = Crc32::Compute(stored, work.GetData(), 0);
        if (crc == entry.iCrc)
            return CheckedBytes::kUncompressed;
    }
    Log::WarningF(kPakLogCategory, "%s : Open file CRC Check failed (%#08x != %#08x)", caller, crc, entry.iCrc);
    CoreServices::OnDataCorruption();
    return CheckedBytes::kFailed;
}

bool PakFile::Unpack(const PakFileEntry& entry, const Buffer& work, Buffer& out, const char* caller) const
{
    uint32 produced = entry.iUnpackedSize;
    uint32 result = 0;
    // An empty entry has nothing to decode (and an empty LZMA output would read as a failure).
    if (entry.iUnpackedSize == 0)
        result = 1;
    else if (iVersion < kFirstZlibLzmaVersion)
        result = Compression::NRV2BDecompress(work.GetData(), entry.iStoredSize, out.GetData(), &produced);
    else if ((iFlags & kCompressionMask) == kCompressionZlib)
        result = Compression::ZlibUncompress(work.GetData(), entry.iStoredSize, out.GetData(), &produced);
    else if ((iFlags & kCompressionMask) == kCompressionLzma)
        result = Compression::LzmaUncompress(work.GetData(), entry.iStoredSize, out.GetData(), &produced);
    // A stream that ends short of the unpacked size is as damaged as one that does not decode.
    if (!result || produced != entry.iUnpackedSize)
    {
        Log::WarningF(kPakLogCategory, "%s : decompression failed, file has been corrupted", caller);
        CoreServices::OnDataCorruption();
        return false;
    }
    return out.SetDataSize(produced);
}

bool PakFile::ReadRange(const PakFileEntry& entry, uint32 offset, uint32 size, Buffer& target, bool append, const char* caller) const
{
    if (offset > 0 && (offset >= entry.iStoredSize || size == 0))
        return false;
    const uint32 count = std::min(entry.iStoredSize - std::min(offset, entry.iStoredSize), size);
    if (count == 0)
        return false;
    const uint32 start = append ? target.GetDataSize() : 0;
    if (!target.SetDataSize(start) || !target.AddData(count, nullptr))
        return false;
    if (!ReadStored(entry, offset, count, target.GetData() + start))
    {
        target.SetDataSize(start);
        Report({caller, sName.GetBuffer()}, "cannot read %u bytes at %u of '%s'", count, offset, entry.sPath.GetBuffer());
        return false;
    }
    // Only the start of an entry is unscrambled: ranges serve entries scrambled in their first bytes.
    if (offset == 0)
        target.XorData(kKeyLength, aKey, start, std::min(count, kPartialScrambleLength), 0);
    return true;
}

bool PakFile::OpenFile(const String& path, Buffer* out, uint32* outSize, uint32 offset, uint32 size)
{
    if (!out)
        return false;
    const PakFileEntry* entry = FindEntry(path);
    if (!entry)
        return false;
    uint32 served = entry->iUnpackedSize;
    if ((offset || size) && iVersion >= kFirstRangeVersion)
    {
        if (!ReadRange(*entry, offset, size, *out, offset > 0, kOpenFile))
            return false;
    }
    else
    {
        Buffer work;
        switch (ReadCheckedEntry(*entry, work, kOpenFile))
        {
        case CheckedBytes::kFailed:
            return false;
        case CheckedBytes::kUncompressed:
            served = entry->iStoredSize;
            if (!out->SetDataSize(0) || !out->AddData(served, work.GetData()))
                return false;
            break;
        case CheckedBytes::kCompressed:
            // Room for a terminator after the bytes.
            if (entry->iUnpackedSize == 0xFFFFFFFFu || !out->Reserve(entry->iUnpackedSize + 1) || !out->SetDataSize(0) || !Unpack(*entry, work, *out, kOpenFile))
                return false;
            break;
        }
    }
    if (outSize)
        *outSize = served;
    return true;
}

bool PakFile::ReadFileChunk(const String& path, Buffer& work, Buffer& out, uint32 offset, uint32 size)
{
    const PakFileEntry* entry = FindEntry(path);
    if (!entry)
        return false;
    if (work.GetCapacity() < entry->iStoredSize || out.GetCapacity() < entry->iUnpackedSize)
    {
        Report({kReadFileChunk, sName.GetBuffer()}, "buffers too small for '%s' (%u of %u stored, %u of %u unpacked bytes)", entry->sPath.GetBuffer(),
               work.GetCapacity(), entry->iStoredSize, out.GetCapacity(), entry->iUnpackedSize);
        return false;
    }
    if (offset >= entry->iStoredSize)
        return false;
    if ((offset || size) && iVersion >= kFirstRangeVersion)
    {
        if (!ReadRange(*entry, offset, size, work, false, kReadFileChunk))
            return false;
        return out.SetDataSize(0) && out.AddData(std::min(work.GetDataSize(), out.GetCapacity()), work.GetData());
    }
    switch (ReadCheckedEntry(*entry, work, kReadFileChunk))
    {
    case CheckedBytes::kFailed:
        return false;
    case CheckedBytes::kUncompressed:
        if (out.GetCapacity() < entry->iStoredSize)
        {
            Report({kReadFileChunk, sName.GetBuffer()}, "no room for the %u stored bytes of '%s'", entry->iStoredSize, entry->sPath.GetBuffer());
            return false;
        }
        return out.SetDataSize(0) && out.AddData(entry->iStoredSize, work.GetData());
    case CheckedBytes::kCompressed:
        return out.SetDataSize(0) && Unpack(*entry, work, out, kReadFileChunk);
    }
    return false;
}

uint32 PakFile::GetFileCRC(const String& path) const
{
    const PakFileEntry* entry = FindEntry(path);
    return entry && (entry->iFlags & kEntryFlagPresent) ? entry->iCrc : 0;
}

bool PakFile::GetFileSizes(const String& path, uint32& storedSize, uint32& unpackedSize) const
{
    const PakFileEntry* entry = FindEntry(path);
    if (!entry)
        return false;
    storedSize = entry->iStoredSize;
    unpackedSize = entry->iUnpackedSize;
    return true;
}

bool PakFile::VerifyFile(const String& path, bool engineCheck, uint32 baseOffset, bool verifyEntries)
{
    std::FILE* file = path.IsEmpty() ? nullptr : std::fopen(path.GetBuffer(), "rb");
    const String& root = CoreServices::GetRootPath();
    if (!file && !root.IsEmpty() && !path.BeginsWith(root))
    {
        String rooted(root);
        rooted += path;
        file = std::fopen(rooted.GetBuffer(), "rb");
    }
    const PakContext context{"PakFile::VerifyFile", path.GetBuffer()};
    if (!file)
    {
        Report(context, "cannot open the file");
        return false;
    }
    const bool verified = VerifyPack(file, engineCheck, baseOffset, verifyEntries, context);
    std::fclose(file);
    return verified;
}

bool PakFile::Verify(std::FILE* file, bool engineCheck, uint32 baseOffset, bool verifyEntries)
{
    return VerifyPack(file, engineCheck, baseOffset, verifyEntries, PakContext{"PakFile::Verify", nullptr});
}
}
