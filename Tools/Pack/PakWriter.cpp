/*
 * Assembles a pack in memory. Adding an entry appends its stored bytes, compressed or not, to
 * oData and a matching record to aEntries, both left unscrambled. Build then has BuildHead lay out
 * the header and table and derive the key, appends a copy of the data and scrambles the ranges
 * that ForEachScrambledRange gives. A caller that keeps the data elsewhere uses AddRecord and
 * BuildHead instead, and oData stays empty.
 */
#include "Tools/Pack/PakWriter.h"

#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Quorin::Tools
{
using EngineCore::Buffer;
using EngineCore::Crc32;
using EngineCore::Log;
namespace LogCategory = EngineCore::LogCategory;
using EngineCore::PakFile;

namespace
{
constexpr uint32 kKeyLength = 4;
// The largest size to which a buffer's block header can be added within 32 bits.
constexpr uint64 kMaxSize = 0xFFFFFFFFu - Buffer::kBlockHeaderSize;

// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
bool AddUint32(Buffer& buffer, uint32 value)
{
    const uint8 bytes[4] = {uint8(value), uint8(value >> 8), uint8(value >> 16), uint8(value >> 24)};
    return buffer.AddData(4, bytes);
}

bool AddUint16(Buffer& buffer, uint16 value)
{
    const uint8 bytes[2] = {uint8(value), uint8(value >> 8)};
    return buffer.AddData(2, bytes);
}
}

// Bad options do not throw: bValid stays false, and CanAdd and BuildHead then refuse all work.
// Versions up to 15 fit in four bits of the header's first byte, which also carries the flags.
PakWriter::PakWriter(const Options& options) : oOptions(options)
{
    bValid = options.iVersion <= 15;
    if (!bValid)
        Log::WarningF(LogCategory::kNone, "PakWriter : version %u is not a pack version (0 to 15)", options.iVersion);
}

bool PakWriter::CanAdd(const char* path, const EntryOptions& options) const
{
    if (!bValid || !path)
        return false;
    // Applies whatever the entry's size, even to one so small that AddEntry would compress it.
    if (options.bStore && oOptions.iVersion < PakFile::kFirstEntryPhaseVersion)
    {
        Log::WarningF(LogCategory::kNone, "PakWriter : '%s' cannot be stored uncompressed below version %u", path, PakFile::kFirstEntryPhaseVersion);
        return false;
    }
    return true;
}

// Adds in 64 bits so that the limit test cannot wrap. With 90 bytes used of a capacity of 100,
// asking for 20 more reserves 200; near the limit the doubling is cut to kMaxSize.
bool PakWriter::MakeRoom(uint64 extra)
{
    const uint64 needed = uint64(oData.GetDataSize()) + extra;
    if (needed > kMaxSize)
    {
        Log::WarningF(LogCategory::kNone, "PakWriter : the pack's data would pass 4 GB");
        return false;
    }
    if (needed <= oData.GetCapacity())
        return true;
    return oData.Reserve(uint32(std::min(kMaxSize, std::max(needed, uint64(oData.GetCapacity()) * 2))));
}

// The caller must already have put the bytes just past the current end of oData, in room made by
// MakeRoom; this gives them a record and then counts them in.
bool PakWriter::AddStoredBytes(const char* path, uint32 storedSize, uint32 unpackedSize, const EntryOptions& options, bool partialScramble)
{
    const uint32 offset = oData.GetDataSize();
    Entry entry;
    entry.oRecord.sPath = path;
    entry.oRecord.iDataOffset = offset;
    entry.oRecord.iStoredSize = storedSize;
    entry.oRecord.iUnpackedSize = unpackedSize;
    entry.oRecord.iCrc = Crc32::Compute(storedSize, oData.GetData() + offset, 0);
    entry.oRecord.iFlags = options.iFlags;
    entry.bPartialScramble = partialScramble;
    if (!oData.SetDataSize(offset + storedSize) || aEntries.Add(entry) == kNotFound)
    {
        // Takes the bytes back out, so that the next entry starts where this one would have.
        oData.SetDataSize(offset);
        return false;
    }
    return true;
}

// Null bytes are accepted for an empty entry. Compression writes straight into oData, so MakeRoom
// is asked for the worst case, not the final size: an entry can be refused at the 4 GB limit
// although its compressed form would fit.
bool PakWriter::AddEntry(const char* path, const void* bytes, uint32 size, const EntryOptions& options)
{
    if (!CanAdd(path, options) || (!bytes && size))
        return false;
    const uint8* source = static_cast<const uint8*>(bytes);
    if (options.bStore && size > PakFile::kPartialScrambleLength)
    {
        if (!MakeRoom(size))
            return false;
        std::memcpy(oData.GetData() + oData.GetDataSize(), source, size);
        return AddStoredBytes(path, size, size, options, true);
    }

    if (!MakeRoom(GetCompressionRoom(size)))
        return false;
    uint32 produced = 0;
    if (!CompressStream(oOptions, source, size, oData.GetData() + oData.GetDataSize(), produced))
    {
        Log::WarningF(LogCategory::kNone, "PakWriter : cannot compress '%s' (%u bytes)", path, size);
        return false;
    }
    return AddStoredBytes(path, produced, size, options, false);
}

// Above the worst case of all three encoders (zlib adds about 0.03%, LZMA a third, NRV2B an eighth).
uint64 PakWriter::GetCompressionRoom(uint32 size) { return uint64(size) + size / 2 + 1024; }

// The codec takes produced as the room available and leaves the length written in it: for 1000
// bytes it goes in as 2524. The room is narrowed to 32 bits here, so callers must first check that
// it fits, as AddEntry does through MakeRoom.
bool PakWriter::CompressStream(const Options& options, const void* source, uint32 size, uint8* destination, uint32& produced)
{
    const uint8* bytes = static_cast<const uint8*>(source);
    produced = uint32(GetCompressionRoom(size));
    uint32 result;
    if (options.iVersion < PakFile::kFirstZlibLzmaVersion)
        result = EngineCore::Compression::NRV2BCompress(bytes, size, destination, &produced);
    else if (options.eCompression == Compression::kZlib)
        result = EngineCore::Compression::ZlibCompress(bytes, size, destination, &produced);
    else
        result = EngineCore::Compression::LzmaCompress(bytes, size, destination, &produced);
    return result != 0;
}

// The bytes are not decoded or checked against unpackedSize. Unlike AddEntry, it applies bStore at
// any size, and the flag alone decides whether the scramble is partial.
bool PakWriter::AddPackedEntry(const char* path, const void* stored, uint32 storedSize, uint32 unpackedSize, const EntryOptions& options)
{
    if (!CanAdd(path, options) || (!stored && storedSize) || !MakeRoom(storedSize))
        return false;
    if (storedSize)
        std::memcpy(oData.GetData() + oData.GetDataSize(), stored, storedSize);
    return AddStoredBytes(path, storedSize, unpackedSize, options, options.bStore);
}

// Adds nothing to oData, so such a record suits BuildHead and ForEachScrambledRange but not Build,
// which would lack its bytes.
bool PakWriter::AddRecord(const char* path, uint32 dataOffset, uint32 storedSize, uint32 unpackedSize, uint32 crc, const EntryOptions& options,
                          bool partialScramble)
{
    if (!CanAdd(path, options))
        return false;
    Entry entry;
    entry.oRecord.sPath = path;
    entry.oRecord.iDataOffset = dataOffset;
    entry.oRecord.iStoredSize = storedSize;
    entry.oRecord.iUnpackedSize = unpackedSize;
    entry.oRecord.iCrc = crc;
    entry.oRecord.iFlags = options.iFlags;
    entry.bPartialScramble = partialScramble;
    return aEntries.Add(entry) != kNotFound;
}

uint32 PakWriter::GetTableLength() const
{
    uint64 tableLength = 0;
    for (const Entry& entry : aEntries)
        tableLength += PakFile::kMinRecordLength + entry.oRecord.sPath.GetCharCount();
    // Clamped to one past the limit, so that a huge table fails BuildHead's size test instead of
    // wrapping to a small length.
    return uint32(std::min<uint64>(tableLength, kMaxSize + 1));
}

// The order matters: the records go in first, the key is taken from them, the header is completed
// with the key, and the table is scrambled last.
bool PakWriter::BuildHead(Buffer& head, uint64 dataSize, uint8 (&keyBytes)[kKeyLength]) const
{
    if (!bValid)
        return false;
    const uint8 version = oOptions.iVersion;
    const uint32 headerLength = oOptions.bLongHeader ? PakFile::kLongHeaderLength : PakFile::kShortHeaderLength;
    const uint64 tableLength = GetTableLength();
    if (headerLength + tableLength + dataSize > kMaxSize)
    {
        Log::WarningF(LogCategory::kNone, "PakWriter : the pack would pass 4 GB");
        return false;
    }
    const uint32 tableEnd = uint32(headerLength + tableLength);

    // Bytes 2 to 12 stay zero; the others are filled in here or once the key is known.
    uint8 header[PakFile::kLongHeaderLength] = {};
    header[0] = version | (oOptions.bLongHeader ? PakFile::kFlagLongHeader : 0);
    if (version >= PakFile::kFirstZlibLzmaVersion)
        header[0] |= oOptions.eCompression == Compression::kLzma ? PakFile::kCompressionLzma : PakFile::kCompressionZlib;

    if (!head.Reserve(tableEnd) || !head.SetDataSize(0) || !head.AddData(headerLength, header))
        return false;
    bool written = true;
    for (const Entry& item : aEntries)
    {
        const PakFile::PakFileEntry& entry = item.oRecord;
        written = written && AddUint32(head, entry.sPath.GetCharCount()) && head.AddData(entry.sPath.GetCharCount(), entry.sPath.GetBuffer()) &&
                  AddUint32(head, entry.iDataOffset) && AddUint32(head, entry.iStoredSize) && AddUint32(head, entry.iUnpackedSize) &&
                  AddUint32(head, entry.iCrc) && AddUint16(head, entry.iFlags);
    }
    if (!written)
        return false;

    // Must be computed while the table is still unscrambled.
    const uint32 key = version >= PakFile::kFirstTableCrcVersion ? Crc32::Compute(uint32(tableLength), head.GetData() + headerLength, 0) : oOptions.iKey;
    for (uint32 b = 0; b < kKeyLength; ++b)
        keyBytes[b] = uint8(key >> (8 * b));
    uint8* bytes = head.GetData();
    bytes[1] = PakFile::kHeaderMagic;
    std::memcpy(bytes + 13, keyBytes, kKeyLength);
    const uint32 count = aEntries.GetCount();
    // The entry count and then the offset where the data begins, low byte first: a count of 300 is
    // stored as 2C 01 00 00.
    const uint8 fields[8] = {uint8(count), uint8(count >> 8), uint8(count >> 16), uint8(count >> 24),
                             uint8(tableEnd), uint8(tableEnd >> 8), uint8(tableEnd >> 16), uint8(tableEnd >> 24)};
    std::memcpy(bytes + 17, fields, sizeof fields);
    if (oOptions.bLongHeader)
        for (uint32 i = 0; i < 2; ++i)
            for (uint32 b = 0; b < 4; ++b)
                bytes[25 + 4 * i + b] = uint8(oOptions.aLongHeaderValues[i] >> (8 * b));
    // Leaves out the header, which has to stay readable because it holds the key.
    head.XorData(kKeyLength, keyBytes, headerLength, uint32(tableLength), 0);
    return true;
}

// Scrambles only the copy in pack, so it can be called again or followed by more entries.
// BuildHead has already limited the total, so the 32-bit sum below cannot wrap.
bool PakWriter::Build(Buffer& pack) const
{
    uint8 key[kKeyLength] = {};
    if (!BuildHead(pack, oData.GetDataSize(), key))
        return false;
    const uint32 tableEnd = pack.GetDataSize();
    if (!pack.Reserve(tableEnd + oData.GetDataSize()) || !pack.AddData(oData.GetDataSize(), oData.GetData()))
        return false;
    // Record offsets count from the start of the data, hence tableEnd is added.
    ForEachScrambledRange([&](uint32 offset, uint32 count, uint32 phase) { pack.XorData(kKeyLength, key, tableEnd + offset, count, phase); });
    return true;
}

// Holds a second copy of all the data while saving, on top of oData.
bool PakWriter::WriteToFile(const char* path) const
{
    Buffer pack;
    if (!Build(pack))
        return false;
    if (pack.SaveToFile(path))
        return true;
    Log::WarningF(LogCategory::kNone, "PakWriter : cannot write '%s': %s", path ? path : "", std::strerror(errno));
    return false;
}
}
