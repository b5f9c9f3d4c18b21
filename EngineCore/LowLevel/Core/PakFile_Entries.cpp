#include "EngineCore/LowLevel/Core/PakFile.h"

#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/PakFileInternals.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"

#include <algorithm>
#include <cstring>

namespace Quorin::EngineCore
{
using namespace PakFileInternals;

namespace
{
constexpr const char* kOpenFile = "PakFile::OpenFile";
constexpr const char* kReadFileChunk = "PakFile::ReadFileChunk";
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

bool PakFile::IsLikelyStored(const PakFileEntry& entry) const
{
    // A compressed stream never keeps its size by chance in practice, and with a key of zeros both
    // forms are the same bytes, which the compressed reading owns.
    return iVersion >= kFirstEntryPhaseVersion && entry.iStoredSize > kPartialScrambleLength && entry.iStoredSize == entry.iUnpackedSize &&
           ReadUint32(aKey) != 0;
}

bool PakFile::ReadUnscrambleAndSum(const PakFileEntry& entry, Buffer& bytes, uint32 scrambled, uint32 phase, uint32& crc) const
{
    // A piece at a time, so that the unscrambling and the checksum read what the read left in the
    // cache.
    constexpr uint32 kPiece = 256 * 1024;
    const uint32 count = bytes.GetDataSize();
    crc = 0;
    for (uint32 at = 0; at < count; at += kPiece)
    {
        const uint32 length = std::min(kPiece, count - at);
        if (!ReadStored(entry, at, length, bytes.GetData() + at))
            return false;
        if (at < scrambled)
            bytes.XorData(kKeyLength, aKey, at, std::min(length, scrambled - at), phase + at);
        crc = Crc32::Compute(length, bytes.GetData() + at, crc);
    }
    return true;
}

PakFile::CheckedBytes PakFile::ReadCheckedEntry(const PakFileEntry& entry, Buffer& target, const char* caller) const
{
    const uint32 stored = entry.iStoredSize;
    if (!target.SetDataSize(0) || !target.Reserve(stored) || !target.SetDataSize(stored))
        return CheckedBytes::kFailed;
    const uint32 phase = GetEntryPhase(iVersion, GetTableLength(), entry.iDataOffset);
    // Both forms are tried, as stored: whole scramble (compressed), then first bytes only
    // (uncompressed); an entry that looks stored tries its form first, so its checksum runs once.
    const bool storedFirst = IsLikelyStored(entry);
    uint32 crc = 0;
    if (!ReadUnscrambleAndSum(entry, target, storedFirst ? kPartialScrambleLength : stored, phase, crc))
    {
        Report({caller, sName.GetBuffer(), nullptr}, "cannot read the %u stored bytes of '%s'", stored, entry.sPath.GetBuffer());
        return CheckedBytes::kFailed;
    }
    if (crc == entry.iCrc)
        return storedFirst ? CheckedBytes::kUncompressed : CheckedBytes::kCompressed;
    if (iVersion >= kFirstEntryPhaseVersion && stored > kPartialScrambleLength)
    {
        // Scrambling the rest turns one form into the other.
        target.XorData(kKeyLength, aKey, kPartialScrambleLength, stored - kPartialScrambleLength, phase + kPartialScrambleLength);
        crc = Crc32::Compute(stored, target.GetData(), 0);
        if (crc == entry.iCrc)
            return storedFirst ? CheckedBytes::kCompressed : CheckedBytes::kUncompressed;
    }
    ReportCrcMismatch(caller, crc, entry.iCrc);
    MarkFailed(entry);
    return CheckedBytes::kFailed;
}

void PakFile::MarkFailed(const PakFileEntry& entry) const
{
    MutexLock lock(oFailedMutex);
    if (aFailedEntries.Find(entry.iDataOffset) == kNotFound)
        aFailedEntries.Add(entry.iDataOffset);
}

bool PakFile::RefuseFailed(const PakFileEntry& entry, const char* caller) const
{
    {
        MutexLock lock(oFailedMutex);
        if (aFailedEntries.Find(entry.iDataOffset) == kNotFound)
            return false;
    }
    // Still a read of damaged data, reported as the failed check was.
    Report({caller, sName.GetBuffer(), nullptr}, "'%s' is not served: its checksum failed", entry.sPath.GetBuffer());
    CoreServices::OnDataCorruption();
    return true;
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
        ReportCorruptEntry(caller);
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
        Report({caller, sName.GetBuffer(), nullptr}, "cannot read %u bytes at %u of '%s'", count, offset, entry.sPath.GetBuffer());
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
    if (!entry || RefuseFailed(*entry, kOpenFile))
        return false;
    uint32 served = entry->iUnpackedSize;
    const bool range = offset || size;
    if (range && iVersion >= kFirstRangeVersion && entry->iStoredSize == entry->iUnpackedSize)
    {
        if (!ReadRange(*entry, offset, size, *out, offset > 0, kOpenFile))
            return false;
    }
    // The stored bytes of a compressed entry are no range of the file: its range is unpacked, and
    // no further than its end, whatever the entry's size, so that its reader can stream it.
    else if (range && IsServedUnpacked(*entry))
    {
        if (!ReadUnpackedRange(*entry, offset, size, *out, offset > 0))
            return false;
    }
    else
    {
        // Stored bytes go straight into the caller's buffer, with room for a terminator after them;
        // compressed ones pass through a work buffer.
        Buffer work;
        const bool direct = IsLikelyStored(*entry);
        if (entry->iUnpackedSize == 0xFFFFFFFFu || (direct && !out->Reserve(entry->iStoredSize + 1)))
            return false;
        Buffer& target = direct ? *out : work;
        switch (ReadCheckedEntry(*entry, target, kOpenFile))
        {
        case CheckedBytes::kFailed:
            out->SetDataSize(0);
            return false;
        case CheckedBytes::kUncompressed:
            served = entry->iStoredSize;
            if (!direct && (!out->SetDataSize(0) || !out->AddData(served, work.GetData())))
                return false;
            break;
        case CheckedBytes::kCompressed:
            if (direct && (!work.AddData(entry->iStoredSize, out->GetData()) || !out->SetDataSize(0)))
                return false;
            if (!out->Reserve(entry->iUnpackedSize + 1) || !out->SetDataSize(0) || !Unpack(*entry, work, *out, kOpenFile))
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
    if (!entry || RefuseFailed(*entry, kReadFileChunk))
        return false;
    if (work.GetCapacity() < entry->iStoredSize || out.GetCapacity() < entry->iUnpackedSize)
    {
        Report({kReadFileChunk, sName.GetBuffer(), nullptr}, "buffers too small for '%s' (%u of %u stored, %u of %u unpacked bytes)", entry->sPath.GetBuffer(),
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
    // A stored entry is read straight into `out`, which has room for it.
    const bool direct = IsLikelyStored(*entry);
    Buffer& target = direct ? out : work;
    switch (ReadCheckedEntry(*entry, target, kReadFileChunk))
    {
    case CheckedBytes::kFailed:
        out.SetDataSize(0);
        return false;
    case CheckedBytes::kUncompressed:
        if (direct)
            return true;
        if (out.GetCapacity() < entry->iStoredSize)
        {
            Report({kReadFileChunk, sName.GetBuffer(), nullptr}, "no room for the %u stored bytes of '%s'", entry->iStoredSize, entry->sPath.GetBuffer());
            return false;
        }
        return out.SetDataSize(0) && out.AddData(entry->iStoredSize, work.GetData());
    case CheckedBytes::kCompressed:
        if (direct && (!work.SetDataSize(0) || !work.AddData(entry->iStoredSize, out.GetData())))
            return false;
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
}
