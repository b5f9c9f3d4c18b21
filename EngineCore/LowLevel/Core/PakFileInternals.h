#pragma once

#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Foundation/Array.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// What the pack's sources share: the log, the reads, and the header and entry table as stored.
namespace Quorin::EngineCore::PakFileInternals
{
constexpr uint32 kKeyLength = 4;
constexpr uint32 kRecordFieldsLength = PakFile::kMinRecordLength - 4;

inline uint32 ReadUint32(const uint8* bytes) { return uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 | uint32(bytes[3]) << 24; }
inline uint16 ReadUint16(const uint8* bytes) { return uint16(bytes[0] | bytes[1] << 8); }

// Who reports, about which pack.
struct PakContext
{
    const char* pCaller;
    const char* pName;
    // Receives the text of the report, so that the caller can name the cause again.
    String* pFailure;
};

void Report(const PakContext& context, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A file that is no pack of ours, or whose table does not match its key: only kept for the caller,
// whose own line reports the failed open.
void Note(const PakContext& context, const char* format, ...) __attribute__((format(printf, 2, 3)));

// An entry's bytes that do not sum to its checksum, or do not unpack: logged and told to the host.
void ReportCrcMismatch(const char* caller, uint32 crc, uint32 expected);
void ReportCorruptEntry(const char* caller);

// Through stdio rather than the descriptor, so that memory-backed handles work as well.
[[nodiscard]] bool GetStreamSize(std::FILE* file, uint64& size);

bool ReadAt(std::FILE* file, uint64 offset, uint8* destination, uint32 count);

[[nodiscard]] inline bool BytesBeginWith(const uint8* bytes, uint32 count, const char* text, uint32 length)
{
    return length <= count && std::memcmp(bytes, text, length) == 0;
}

[[nodiscard]] inline bool BytesEndWith(const uint8* bytes, uint32 count, const char* text, uint32 length)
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

    [[nodiscard]] uint32 GetTableLength() const { return iTableEnd - iHeaderLength; }
};

// Reads the header at `baseOffset` and checks every size it gives against the file.
bool ReadHeader(std::FILE* file, uint32 baseOffset, uint64 fileSize, PakHeader& header, const PakContext& context);

bool CheckTableCrc(const PakHeader& header, uint32 crc, bool engineCheck, const PakContext& context);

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
bool ReserveRecords(Array<PakRecord>& records, uint32 count, const PakContext& context);

bool CheckRecord(const PakHeader& header, uint32 baseOffset, uint64 fileSize, const PakRecord& record, const PakContext& context);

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
    [[nodiscard]] bool Finish() const { return iDone == iCount || Fail(); }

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

    [[nodiscard]] bool Fail() const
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
                     IntegerHashTable<PakFile::PakFileEntry, kMemoryTagNone>& entries, const PakContext& context);
}
