/*
 * Checks a pack on disk piece by piece, without building its lookup table. VerifyFile opens a path
 * and Verify takes an open stream; both hand over to VerifyPack, which reads the header, checks
 * the table's checksum where the version has one, walks the records and, on request, checks the
 * stored bytes of each entry. The header must come first, since it supplies the lengths and the
 * key for the rest. One buffer serves the table passes and then the entries, so these steps cannot
 * overlap.
 */
#include "EngineCore/LowLevel/Core/PakFile.h"

#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/PakFileInternals.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"

#include <algorithm>
#include <cerrno>

namespace Quorin::EngineCore
{
using namespace PakFileInternals;

namespace
{
constexpr uint32 kPieceSize = 0x80000;

// Checks an entry's stored bytes both ways a version 4 pack may have scrambled them, in pieces.
bool VerifyEntryData(std::FILE* file, const PakHeader& header, uint32 baseOffset, const PakRecord& record, Buffer& piece, const PakContext& context)
{
    // CheckRecord has already accepted this record, so the range lies inside the file size
    // measured at the start.
    const uint64 start = uint64(baseOffset) + header.iTableEnd + record.iDataOffset;
    const uint32 phase = PakFile::GetEntryPhase(header.iVersion, header.GetTableLength(), record.iDataOffset);
    const bool partialAllowed = header.iVersion >= PakFile::kFirstEntryPhaseVersion;
    uint32 wholeCrc = 0;
    uint32 partialCrc = 0;
    // An entry without stored bytes skips the loop, leaves both checksums at 0 and passes only if
    // its recorded one is 0 too.
    for (uint32 done = 0; done < record.iStoredSize;)
    {
        const uint32 count = std::min(kPieceSize, record.iStoredSize - done);
        if (!piece.Reserve(count) || !piece.SetDataSize(count) || !ReadAt(file, start + done, piece.GetData(), count))
        {
            Report(context, "cannot read entry %u", record.iIndex);
            return false;
        }
        uint8* bytes = piece.GetData();
        // The bytes of this piece that both forms scramble: past the first 4096, only the whole form does.
        const uint32 head = !partialAllowed                               ? count
                            : done < PakFile::kPartialScrambleLength ? std::min(PakFile::kPartialScrambleLength - done, count)
                                                                     : 0;
        // Adding `done` carries the key on from the previous piece. In a version 4 pack a
        // 10000-byte entry fits one piece, with a head of 4096 and a tail of 5904; in later pieces
        // of a larger entry the head is 0 and all bytes are tail.
        piece.XorData(kKeyLength, header.aKey, 0, head, phase + done);
        wholeCrc = Crc32::Compute(head, bytes, wholeCrc);
        if (partialAllowed)
        {
            partialCrc = Crc32::Compute(head, bytes, partialCrc);
            // The order matters: the tail enters partialCrc as stored, is then unscrambled in
            // place, and only then enters wholeCrc.
            partialCrc = Crc32::Compute(count - head, bytes + head, partialCrc);
            piece.XorData(kKeyLength, header.aKey, head, count - head, phase + done + head);
            wholeCrc = Crc32::Compute(count - head, bytes + head, wholeCrc);
        }
        done += count;
    }
    // Either form is enough. The message below shows only the checksum of the whole form.
    if (wholeCrc == record.iCrc || (partialAllowed && partialCrc == record.iCrc))
        return true;
    Report(context, "entry %u fails its CRC-32 check (%#08x != %#08x)", record.iIndex, wholeCrc, record.iCrc);
    return false;
}

// Stops at the first failure. Without verifyEntries the records are still checked against the file
// size, but no entry data is read and `records` stays empty, so the last loop does nothing.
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
    // The table's key starts at its first byte, so `done` is the phase. When onPiece returns false
    // the pass ends without a message from here.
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
    // A record may straddle two pieces, so a single walker takes the whole pass, and Finish is
    // asked once the last piece is in.
    RecordWalker walker(header.GetTableLength(), header.iEntryCount, context);
    if (!readTable([&](const uint8* bytes, uint32 count) { return walker.Feed(bytes, count, onRecord); }) || !walker.Finish())
        return false;

    for (const PakRecord& record : records)
        if (!VerifyEntryData(file, header, baseOffset, record, piece, context))
            return false;
    return true;
}
}

// Tries the path as given, then under the root path, but only if the file was not found and the
// path does not already begin with the root. A file that exists but cannot be opened is not looked
// for elsewhere.
bool PakFile::VerifyFile(const String& path, bool engineCheck, uint32 baseOffset, bool verifyEntries)
{
    std::FILE* file = path.IsEmpty() ? nullptr : FileUtils::OpenRegularStream(path.GetBuffer());
    // errno is taken right after the open, before another call can change it. It has meaning only
    // if `file` is null.
    int error = path.IsEmpty() ? ENOENT : errno;
    const String& root = CoreServices::GetRootPath();
    if (!file && error == ENOENT && !root.IsEmpty() && !path.BeginsWith(root))
    {
        // The two strings are joined as they are, with no separator added.
        String rooted(root);
        rooted += path;
        file = FileUtils::OpenRegularStream(rooted.GetBuffer());
        error = errno;
    }
    // Messages name the path as it was passed in, even when the rooted one was opened. There is no
    // pFailure, so what is merely noted, such as a wrong magic, shows only in the result.
    const PakContext context{"PakFile::VerifyFile", path.GetBuffer(), nullptr};
    if (!file)
    {
        Report(context, "cannot open the file: %s", FileUtils::GetOpenFailureText(error));
        return false;
    }
    const bool verified = VerifyPack(file, engineCheck, baseOffset, verifyEntries, context);
    std::fclose(file);
    return verified;
}

// The stream stays open and belongs to the caller, but its position has moved. A null stream fails
// at the file size.
bool PakFile::Verify(std::FILE* file, bool engineCheck, uint32 baseOffset, bool verifyEntries)
{
    return VerifyPack(file, engineCheck, baseOffset, verifyEntries, PakContext{"PakFile::Verify", nullptr, nullptr});
}
}
