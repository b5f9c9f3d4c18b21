/*
 * Turns the raw header and entry table of a pack into checked values and a path lookup table, and
 * words the failures met on the way. ReadHeader comes first: the PakHeader it fills gives the
 * versions, lengths and key that the checksum test, the per-record check and the table build rely
 * on. BuildEntryTable runs last, on records already parsed from an unscrambled table. Failures
 * pass through Record, which keeps the text for the caller, except the two corruption reports,
 * which log directly and notify CoreServices.
 */
#include "EngineCore/LowLevel/Core/PakFileInternals.h"

#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstdarg>
#include <sys/types.h>

namespace Quorin::EngineCore::PakFileInternals
{
namespace
{
// Added to the table checksum by the engine-check variant, which no caller asks for.
constexpr uint32 kEngineCheckConstant = 0x2206A5C3u;

// The most an encoder gets out of one stored byte: deflate tops out at 1032:1; LZMA's 11-bit
// probabilities keep a 273-byte repeat above 0.3 bits (about 7100:1); UCL's NRV2B encoder caps its
// matches near 2 KB (about 656:1). A larger claim comes from a damaged or hostile table, and the
// unpacked size is what readers allocate.
constexpr uint32 kZlibMaxRatio = 1032;
constexpr uint32 kLzmaMaxRatio = 8192;
constexpr uint32 kNRV2BMaxRatio = 1024;

// An old version settles the ratio alone, without looking at the compression bits. An unknown code
// gets the LZMA ratio, the widest of the three.
uint32 GetMaxRatio(const PakHeader& header)
{
    if (header.iVersion < PakFile::kFirstZlibLzmaVersion)
        return kNRV2BMaxRatio;
    // Unknown codes fail when an entry is decoded; only their stored entries can be served.
    return (header.iFlags & PakFile::kCompressionMask) == PakFile::kCompressionZlib ? kZlibMaxRatio : kLzmaMaxRatio;
}
}

namespace
{
// The failure's text kept for the caller, and logged when `logged`.
void Record(const PakContext& context, bool logged, const char* format, std::va_list arguments)
{
    // A message longer than 511 characters is cut here, so a long argument shortens the text and
    // cannot overrun the buffer.
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    if (context.pFailure)
        *context.pFailure = text;
    if (!logged)
        return;
    if (context.pName && *context.pName)
        Log::WarningF(LogCategory::kNone, "%s : '%s': %s", context.pCaller, context.pName, text);
    else
        Log::WarningF(LogCategory::kNone, "%s : %s", context.pCaller, text);
}
}

// For failures that are not logged. When the context has no pFailure the text is lost, and the
// false returned by the calling check is the only sign.
void Note(const PakContext& context, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    Record(context, false, format, arguments);
    va_end(arguments);
}

void Report(const PakContext& context, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    Record(context, true, format, arguments);
    va_end(arguments);
}

// Takes no context, so nothing is written to a pFailure; the log and the corruption callback carry
// the news.
void ReportCrcMismatch(const char* caller, uint32 crc, uint32 expected)
{
    Log::WarningF(LogCategory::kNone, "%s : Open file CRC Check failed (%#08x != %#08x)", caller, crc, expected);
    CoreServices::OnDataCorruption();
}

void ReportCorruptEntry(const char* caller)
{
    Log::WarningF(LogCategory::kNone, "%s : decompression failed, file has been corrupted", caller);
    CoreServices::OnDataCorruption();
}

// Leaves the stream at its end, so a later read has to seek first, as ReadAt does. On failure
// `size` keeps its old value.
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

// A count of zero succeeds without touching the file, even a null one. A short read is a failure,
// though part of `destination` may have been written by then.
bool ReadAt(std::FILE* file, uint64 offset, uint8* destination, uint32 count)
{
    if (count == 0)
        return true;
    if (!file || fseeko(file, off_t(offset), SEEK_SET) != 0)
        return false;
    return std::fread(destination, 1, count, file) == count;
}

// Fields are stored in `header` before the later checks run, so its contents count only when this
// returns true. Until the magic matches, a mismatch is merely noted, as the file may be something
// else; after that, a bad value is a damaged pack and is logged.
bool ReadHeader(std::FILE* file, uint32 baseOffset, uint64 fileSize, PakHeader& header, const PakContext& context)
{
    // The full 33 bytes are read even for a short header.
    if (uint64(baseOffset) + PakFile::kLongHeaderLength > fileSize)
    {
        // The minimum keeps the subtraction from wrapping: offset 200 in a 100-byte file gives 0
        // bytes.
        Note(context, "not a pack: too short for a pack header (%llu bytes from offset %u, a header needs %u)", static_cast<unsigned long long>(fileSize - std::min<uint64>(fileSize, baseOffset)),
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
        Note(context, "not a pack: it does not begin with a pack header (bytes 1-4 hold %u, not %u)", magic, PakFile::kHeaderMagic);
        return false;
    }
    // One byte holds both values: 0x94 gives version 4 and flags 0x90. The flags stay in the high
    // bits, so they are tested against unshifted masks.
    header.iVersion = bytes[0] & 0x0F;
    header.iFlags = bytes[0] & 0xF0;
    std::memcpy(header.aKey, bytes + 13, kKeyLength);
    header.iEntryCount = ReadUint32(bytes + 17);
    header.iTableEnd = ReadUint32(bytes + 21);
    const bool longHeader = header.iFlags & PakFile::kFlagLongHeader;
    header.iHeaderLength = longHeader ? PakFile::kLongHeaderLength : PakFile::kShortHeaderLength;
    header.aLongHeaderValues[0] = longHeader ? ReadUint32(bytes + 25) : 0;
    header.aLongHeaderValues[1] = longHeader ? ReadUint32(bytes + 29) : 0;

    // The table runs from the end of the header to iTableEnd, so a smaller end would make its
    // unsigned length wrap to a huge one.
    if (header.iTableEnd < header.iHeaderLength)
    {
        Report(context, "corrupt header: the table ends at %u, inside the %u-byte header", header.iTableEnd, header.iHeaderLength);
        return false;
    }
    // iTableEnd counts from baseOffset, not from the start of the file. The sum is made in 64
    // bits, as a 32-bit one could wrap and pass.
    if (uint64(baseOffset) + header.iTableEnd > fileSize)
    {
        Report(context, "truncated: the table ends at %llu, past the %llu bytes of the file", static_cast<unsigned long long>(uint64(baseOffset) + header.iTableEnd),
               static_cast<unsigned long long>(fileSize));
        return false;
    }
    // Bounds the count before memory is reserved for that many records. Dividing the length avoids
    // a product that could overflow with a huge count.
    if (header.iEntryCount > header.GetTableLength() / PakFile::kMinRecordLength)
    {
        Report(context, "corrupt header: %u entries cannot fit in a %u-byte table", header.iEntryCount, header.GetTableLength());
        return false;
    }
    return true;
}

// The key doubles as the expected checksum, so `crc` must be taken over the unscrambled table.
// Versions without a table checksum pass unchecked.
bool CheckTableCrc(const PakHeader& header, uint32 crc, bool engineCheck, const PakContext& context)
{
    if (header.iVersion < PakFile::kFirstTableCrcVersion)
        return true;
    if (engineCheck)
        crc += kEngineCheckConstant;
    const uint32 key = ReadUint32(header.aKey);
    if (crc == key)
        return true;
    Note(context, "corrupt entry table: its CRC-32 %#08x does not match the key %#08x", crc, key);
    return false;
}

// Done before the records are walked, because VerifyPack does not check the result of each Add.
bool ReserveRecords(Array<PakRecord>& records, uint32 count, const PakContext& context)
{
    if (records.Reserve(count))
        return true;
    Report(context, "not enough memory for the records of %u entries", count);
    return false;
}

// Data offsets count from the end of the table. Four 32-bit values cannot overflow the 64-bit sum,
// and an entry may end exactly at the end of the file.
bool CheckRecord(const PakHeader& header, uint32 baseOffset, uint64 fileSize, const PakRecord& record, const PakContext& context)
{
    const uint64 end = uint64(baseOffset) + header.iTableEnd + record.iDataOffset + record.iStoredSize;
    if (end > fileSize)
    {
        Report(context, "truncated: entry %u (%u bytes at data offset %u) ends past the %llu bytes of the file", record.iIndex, record.iStoredSize, record.iDataOffset,
               static_cast<unsigned long long>(fileSize));
        return false;
    }
    // With zlib, 10 stored bytes may claim up to 10320 unpacked ones, and 0 stored bytes none. The
    // product needs 64 bits: at the LZMA ratio, 524288 stored bytes already reach 2^32.
    if (record.iUnpackedSize > uint64(record.iStoredSize) * GetMaxRatio(header))
    {
        Report(context, "entry %u claims %u unpacked bytes from %u stored bytes", record.iIndex, record.iUnpackedSize, record.iStoredSize);
        return false;
    }
    return true;
}

// Also writes to `records`: the path key, the flags and bAdded. After a failure `entries` may be
// partly filled.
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
        // Duplicates are judged by this key alone; the paths themselves are not compared.
        record.iPathKey = Crc32::Compute(record.iPathLength, table + record.iPathPosition, 0);
        // The in-memory mark belongs to the reader: a stored one would send reads to a memory copy
        // that does not exist.
        record.iFlags &= uint16(~PakFile::kEntryFlagInMemory);
        if (header.iVersion < PakFile::kFirstStoredFlagsVersion)
            record.iFlags |= PakFile::kEntryFlagPresent;
        order[i] = i;
    }

    // Equal keys fall back to table order, which std::sort would not keep by itself, so the first
    // record of a path leads its group and is the one added. Keys 7, 3, 7 sort to records 1, 0, 2;
    // records 1 and 0 are added and record 2 is not.
    std::sort(order.begin(), order.end(), [&records](uint32 a, uint32 b) {
        return records[a].iPathKey != records[b].iPathKey ? records[a].iPathKey < records[b].iPathKey : a < b;
    });
    for (uint32 i = 0; i < count; ++i)
        records[order[i]].bAdded = i == 0 || records[order[i]].iPathKey != records[order[i - 1]].iPathKey;

    // Without stored flags, presence is worked out from records sharing a checksum. The first
    // keeps the mark, and later ones keep it while every offset so far is the same. Offsets 100,
    // 100, 300, 100 leave the first two marked; the third differs, and the fourth loses its mark
    // because the group already has several offsets.
    if (header.iVersion < PakFile::kFirstStoredFlagsVersion)
    {
        Array<uint32> byCrc;
        if (!byCrc.Reserve(count))
            return false;
        // Duplicates of a path are left out, so they cannot affect the marks of the records that
        // are added.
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
        // The entry just added is taken to be the last one. Keys arrive in ascending order with
        // duplicates skipped, so keep both when changing this loop.
        PakFile::PakFileEntry& entry = entries.GetAt(entries.GetCount() - 1);
        entry.sPath.AddData(record.iPathLength, reinterpret_cast<const char*>(table + record.iPathPosition));
        entry.iDataOffset = record.iDataOffset;
        entry.iStoredSize = record.iStoredSize;
        entry.iUnpackedSize = record.iUnpackedSize;
        entry.iCrc = record.iCrc;
        // The stored in-memory bit was cleared above, so keepInMemory alone decides it.
        entry.iFlags = record.iFlags | (keepInMemory ? PakFile::kEntryFlagInMemory : 0);
    }
    return true;
}
}
