#include "EngineCore/LowLevel/Core/PakFile.h"

#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/PakFileInternals.h"
#include "EngineCore/LowLevel/Core/StreamDecoder.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"

#include <algorithm>
#include <cstring>

namespace Quorin::EngineCore
{
using namespace PakFileInternals;

namespace
{
constexpr const char* kOpenFile = "PakFile::OpenFile";
// Stored bytes are read, and bytes before a range unpacked, this much at a time.
constexpr uint32 kPiece = 64 * 1024;
// What an NRV2B start may hold past the last range end it serves: the decoder writes a match whole
// or not at all, so one that crosses the bound needs room beyond it (the encoder's matches stay near
// 2 KB).
constexpr uint32 kNRV2BMatchRoom = kPiece;
}

struct PakFile::EntryStream : public TaggedObject<kMemoryTagNone>
{
    explicit EntryStream(const PakFileEntry& entry) : rEntry(entry) {}

    const PakFileEntry& rEntry;
    bool bNRV2B = false;
    // zlib and LZMA: the unpacked bytes given out so far, the stored bytes read so far, and the last
    // piece read (unscrambled), of which the decoder took `iPieceTaken`.
    uint32 iPosition = 0;
    uint32 iStoredRead = 0;
    Buffer oPiece;
    uint32 iPieceTaken = 0;
    // Of the stored bytes read so far: an entry unpacked to its end is checked whole.
    uint32 iCrc = 0;
    StreamDecoder oDecoder;
    Buffer oSkipped;
    // NRV2B, which unpacks whole buffers only: the stored bytes, and the start unpacked so far.
    Buffer oStored;
    Buffer oStart;
};

bool PakFile::IsServedUnpacked(const PakFileEntry& entry) const
{
    // Before version 4 every entry is compressed; after it one that keeps its size is stored as it is.
    return iVersion < kFirstEntryPhaseVersion || entry.iStoredSize != entry.iUnpackedSize;
}

void PakFile::ReportCorruptStream(const EntryStream& stream) const
{
    if (const uint32 dictionary = stream.oDecoder.GetRefusedDictionary())
    {
        Report({kOpenFile, sName.GetBuffer(), nullptr}, "a range of '%s' is not served: its LZMA dictionary of %u bytes is past the %u a range may hold",
               stream.rEntry.sPath.GetBuffer(), dictionary, kMaxRangeMemory);
        return;
    }
    ReportCorruptEntry(kOpenFile);
}

PakFile::EntryStream* PakFile::TakeStream(const PakFileEntry& entry, uint32 offset)
{
    {
        MutexLock lock(oStreamMutex);
        uint32 best = kNotFound;
        for (uint32 i = 0; i < aStreams.GetCount(); ++i)
        {
            const EntryStream* kept = aStreams[i];
            if (&kept->rEntry == &entry && (kept->bNRV2B || kept->iPosition <= offset) &&
                (best == kNotFound || kept->iPosition > aStreams[best]->iPosition))
                best = i;
        }
        if (best != kNotFound)
        {
            EntryStream* stream = aStreams[best];
            aStreams.RemoveAt(best);
            return stream;
        }
    }
    const uint8 compression = iFlags & kCompressionMask;
    if (iVersion >= kFirstZlibLzmaVersion && compression != kCompressionZlib && compression != kCompressionLzma)
    {
        ReportCorruptEntry(kOpenFile);
        return nullptr;
    }
    EntryStream* stream = new (QUORIN_HERE) EntryStream(entry);
    if (!stream)
        return nullptr;
    stream->bNRV2B = iVersion < kFirstZlibLzmaVersion;
    stream->oDecoder.Start(compression == kCompressionZlib ? StreamDecoder::Codec::kZlib : StreamDecoder::Codec::kLzma, entry.iUnpackedSize, kMaxRangeMemory);
    return stream;
}

void PakFile::KeepStream(EntryStream* stream)
{
    // A stream unpacked to its end has nothing left to give.
    if (!stream->bNRV2B && stream->iPosition == stream->rEntry.iUnpackedSize)
    {
        delete stream;
        return;
    }
    EntryStream* dropped = nullptr;
    {
        MutexLock lock(oStreamMutex);
        if (!aStreams.InsertAt(0, stream))
            dropped = stream;
        else if (aStreams.GetCount() > kKeptStreams)
        {
            dropped = aStreams[aStreams.GetCount() - 1];
            aStreams.RemoveLast();
        }
    }
    delete dropped;
}

void PakFile::DropStreams()
{
    MutexLock lock(oStreamMutex);
    for (EntryStream* stream : aStreams)
        delete stream;
    aStreams.RemoveAll();
}

bool PakFile::ReadNextPiece(EntryStream& stream) const
{
    const PakFileEntry& entry = stream.rEntry;
    const uint32 length = std::min(kPiece, entry.iStoredSize - stream.iStoredRead);
    if (!stream.oPiece.Reserve(kPiece) || !stream.oPiece.SetDataSize(length) || !ReadStored(entry, stream.iStoredRead, length, stream.oPiece.GetData()))
    {
        Report({kOpenFile, sName.GetBuffer(), nullptr}, "cannot read %u bytes at %u of '%s'", length, stream.iStoredRead, entry.sPath.GetBuffer());
        return false;
    }
    stream.oPiece.XorData(kKeyLength, aKey, 0, length, GetEntryPhase(iVersion, GetTableLength(), entry.iDataOffset) + stream.iStoredRead);
    stream.iCrc = Crc32::Compute(length, stream.oPiece.GetData(), stream.iCrc);
    stream.iStoredRead += length;
    stream.iPieceTaken = 0;
    return true;
}

bool PakFile::CheckStreamEnd(EntryStream& stream) const
{
    while (stream.iStoredRead < stream.rEntry.iStoredSize)
        if (!ReadNextPiece(stream))
            return false;
    if (stream.iCrc == stream.rEntry.iCrc)
        return true;
    ReportCrcMismatch(kOpenFile, stream.iCrc, stream.rEntry.iCrc);
    MarkFailed(stream.rEntry);
    return false;
}

bool PakFile::Advance(EntryStream& stream, uint8* output, uint32 count) const
{
    if (!output && count && !stream.oSkipped.Reserve(kPiece))
        return false;
    while (count)
    {
        // Once the stored bytes are all read, the decoder may still hold output back.
        if (stream.iPieceTaken == stream.oPiece.GetDataSize() && stream.iStoredRead < stream.rEntry.iStoredSize && !ReadNextPiece(stream))
            return false;
        uint8* target = output ? output : stream.oSkipped.GetData();
        const uint32 room = output ? count : std::min(count, kPiece);
        uint32 consumed = 0, produced = 0;
        const StreamDecoder::Result result = stream.oDecoder.Decode(stream.oPiece.GetData() + stream.iPieceTaken, stream.oPiece.GetDataSize() - stream.iPieceTaken,
                                                                    consumed, target, room, produced);
        stream.iPieceTaken += consumed;
        stream.iPosition += produced;
        count -= produced;
        if (output)
            output += produced;
        // A stream that ends short of its unpacked size is as damaged as one that does not decode, and
        // one that takes nothing and gives nothing has run out of stored bytes or would never end.
        if (result == StreamDecoder::Result::kFailed || (result == StreamDecoder::Result::kEnded && count) || (!consumed && !produced))
        {
            ReportCorruptStream(stream);
            return false;
        }
    }
    return stream.iPosition < stream.rEntry.iUnpackedSize || CheckStreamEnd(stream);
}

bool PakFile::UnpackNRV2BStart(EntryStream& stream, uint32 end) const
{
    const PakFileEntry& entry = stream.rEntry;
    // Refused even when the start already holds the range: it may hold a match past the bound.
    const uint32 most = std::min(entry.iUnpackedSize, kMaxRangeMemory);
    if (end > most)
    {
        Report({kOpenFile, sName.GetBuffer(), nullptr}, "a range of '%s' ending at %u is not served: an NRV2B entry is unpacked for ranges up to %u bytes",
               entry.sPath.GetBuffer(), end, kMaxRangeMemory);
        return false;
    }
    if (stream.oStart.GetDataSize() >= end)
        return true;
    // Read whole, so checked whole; a stream that fails is dropped with what it read.
    if (stream.oStored.GetDataSize() != entry.iStoredSize && ReadCheckedEntry(entry, stream.oStored, kOpenFile) == CheckedBytes::kFailed)
        return false;
    // UCL unpacks whole buffers only, but its safe decoder checks every write against the room it is
    // given and keeps what it wrote before the room ran out: the start is unpacked into room for the
    // range, doubled while a match that crosses the range's end holds the decoder back.
    const uint32 roomMost = std::min(entry.iUnpackedSize, kMaxRangeMemory + kNRV2BMatchRoom);
    for (uint32 room = std::min(roomMost, std::max({end, 2 * stream.oStart.GetDataSize(), kPiece}));; room = std::min(roomMost, 2 * room))
    {
        uint32 produced = room;
        if (!stream.oStart.Reserve(room))
            return false;
        // Only the room running out is expected; any other fault is damage, whatever came before it.
        const bool sound = Compression::NRV2BDecompressStart(stream.oStored.GetData(), entry.iStoredSize, stream.oStart.GetData(), &produced);
        stream.oStart.SetDataSize(sound ? std::min(produced, room) : 0);
        if (sound && produced >= end)
            return true;
        if (!sound || room == roomMost)
        {
            ReportCorruptEntry(kOpenFile);
            return false;
        }
    }
}

bool PakFile::ReadUnpackedRange(const PakFileEntry& entry, uint32 offset, uint32 size, Buffer& target, bool append)
{
    // As for stored ranges: nothing is served from or past the end, nor nothing from a later offset.
    if (offset > 0 && (offset >= entry.iUnpackedSize || size == 0))
        return false;
    const uint32 count = std::min(entry.iUnpackedSize - std::min(offset, entry.iUnpackedSize), size);
    const uint32 start = append ? target.GetDataSize() : 0;
    if (!target.SetDataSize(start) || !target.AddData(count, nullptr))
        return false;
    if (count == 0)
        return true;
    EntryStream* stream = TakeStream(entry, offset);
    bool served = stream != nullptr;
    if (served && stream->bNRV2B)
    {
        served = UnpackNRV2BStart(*stream, offset + count);
        if (served)
            std::memcpy(target.GetData() + start, stream->oStart.GetData() + offset, count);
    }
    else if (served)
        served = Advance(*stream, nullptr, offset - stream->iPosition) && Advance(*stream, target.GetData() + start, count);
    if (!served)
    {
        delete stream;
        target.SetDataSize(start);
        return false;
    }
    KeepStream(stream);
    return true;
}
}
