/*
 * Streams files from disk into a pack: the calling thread reads them in pieces, workers compress
 * the pieces, and the calling thread appends the results in entry order. Zeros hold the place of
 * the head, whose length follows from the paths alone. A Unit carries a piece from the reader to a
 * worker and back, handed over under the pool's mutex. PackStream keeps the running offset and CRC
 * and records an entry after its last byte. Finish must come last: it writes the real head over
 * the zeros and scrambles the data in place.
 */
#include "Tools/Pack/PakStreamWriter.h"

#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/FileDescriptor.h"
#include "EngineCore/LowLevel/Foundation/FileSaver.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tools/Common/ToolArguments.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace Quorin::Tools
{
using namespace EngineCore;

namespace
{
// What a deflate piece takes from the piece before it.
constexpr uint32 kDeflateWindow = 32768;
// The largest size that still fits in 32 bits with a buffer's block header added. The whole pack,
// head included, is held to it too.
constexpr uint64 kMostStoredBytes = 0xFFFFFFFFu - Buffer::kBlockHeaderSize;
// Bytes patched in place at the end (the head, the scrambled data) this much at a time.
constexpr uint32 kPatchPiece = 1u << 20;

// kCopy units go into the pack as read and never reach a worker. A kWhole unit is a complete entry
// compressed in one codec call, so kPieceLength does not limit it.
enum class UnitKind : uint8
{
    kCopy,
    kDeflatePiece,
    kWhole
};

// One piece of one entry on its way through the workers.
struct Unit
{
    uint32 iEntry = 0;
    UnitKind eKind = UnitKind::kCopy;
    bool bFirst = false;
    bool bLast = false;
    // A zlib entry of several pieces: its Adler-32, written after its last piece.
    bool bTrailer = false;
    // Covers the entry's input up to the end of this piece, so on the last piece it is the
    // checksum of the whole entry.
    uint32 iAdler = 0;
    // Charged against the memory bound when the unit is queued and given back, with this same
    // value, when it is retired.
    uint64 iCost = 0;
    Buffer oInput;
    // Up to 32768 input bytes that come just before this piece; empty on an entry's first piece.
    Buffer oDictionary;
    Buffer oOutput;
    // Set by the worker, or by the reader itself for a kCopy unit, which no other thread sees.
    bool bDone = false;
    bool bFailed = false;
};

// Compresses a piece so that its output can be joined directly to its neighbours'. For an entry of
// 2.5 MiB the first piece gives the zlib header and flushed blocks, the second raw flushed blocks,
// and the third raw blocks that end the stream; Take then adds the checksum.
bool DeflatePiece(Unit& unit)
{
    z_stream stream = {};
    // The first piece carries the zlib header, and a piece alone its trailer too; the others are raw
    // blocks that go on from the bytes before them.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, unit.bFirst ? 15 : -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // Lets matches reach back into the previous piece. A decoder needs no notice of it, as those
    // bytes are already in its window by then.
    bool done = unit.oDictionary.GetDataSize() == 0 || deflateSetDictionary(&stream, unit.oDictionary.GetData(), unit.oDictionary.GetDataSize()) == Z_OK;
    // Room for the flush's empty block past the bound.
    const uLong room = deflateBound(&stream, unit.oInput.GetDataSize()) + 16;
    done = done && room < kMostStoredBytes && unit.oOutput.Reserve(uint32(room));
    if (done)
    {
        stream.next_in = unit.oInput.GetData();
        stream.avail_in = unit.oInput.GetDataSize();
        stream.next_out = unit.oOutput.GetData();
        stream.avail_out = uInt(room);
        // A sync flush ends the output on a byte boundary without closing the stream, so the next
        // piece's blocks can follow.
        const int result = deflate(&stream, unit.bLast ? Z_FINISH : Z_SYNC_FLUSH);
        // A flush is complete only when room is left over: with avail_out at zero, zlib may still
        // be holding output back.
        done = unit.bLast ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
        done = done && unit.oOutput.SetDataSize(uint32(stream.total_out));
    }
    deflateEnd(&stream);
    return done;
}

// Checks the room before narrowing it: an input of 3,000,000,000 bytes asks for 4,500,001,024,
// which does not fit in 32 bits, so the unit fails before the codec is called.
bool CompressWhole(const PakWriter::Options& options, Unit& unit)
{
    const uint32 size = unit.oInput.GetDataSize();
    const uint64 room = PakWriter::GetCompressionRoom(size);
    uint32 produced = 0;
    return room < kMostStoredBytes && unit.oOutput.Reserve(uint32(room)) &&
           PakWriter::CompressStream(options, unit.oInput.GetData(), size, unit.oOutput.GetData(), produced) && unit.oOutput.SetDataSize(produced);
}

// Workers that take units in the order given; the caller waits for each in that order.
class WorkerPool
{
public:
    // The options are kept by reference and read by the workers without the lock, so they must
    // outlive the pool and stay unchanged.
    WorkerPool(const PakWriter::Options& options, uint32 count) : rOptions(options)
    {
        for (uint32 i = 0; i < count; ++i)
            aThreads.emplace_back([this] { Run(); });
    }
    // Units still queued are compressed before the threads end, since Run returns only once the
    // queue is empty. Deleting units is left to the caller.
    ~WorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(oMutex);
            bStop = true;
        }
        oWork.notify_all();
        for (std::thread& thread : aThreads)
            thread.join();
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The caller still owns the unit but must not touch or delete it until Wait has returned for
    // it.
    void Submit(Unit* unit)
    {
        {
            std::lock_guard<std::mutex> lock(oMutex);
            aQueue.push_back(unit);
        }
        oWork.notify_one();
    }

    void Wait(const Unit* unit)
    {
        std::unique_lock<std::mutex> lock(oMutex);
        oDone.wait(lock, [unit] { return unit->bDone; });
    }

private:
    void Run()
    {
        for (;;)
        {
            Unit* unit = nullptr;
            {
                std::unique_lock<std::mutex> lock(oMutex);
                oWork.wait(lock, [this] { return bStop || !aQueue.empty(); });
                if (aQueue.empty())
                    return;
                unit = aQueue.front();
                aQueue.pop_front();
            }
            // Runs outside the lock so that workers compress in parallel; the unit has left the
            // queue, so no other worker can take it.
            const bool compressed = unit->eKind == UnitKind::kDeflatePiece ? DeflatePiece(*unit) : CompressWhole(rOptions, *unit);
            {
                std::lock_guard<std::mutex> lock(oMutex);
                unit->bFailed = !compressed;
                // The worker's last access to the unit. Being set under the mutex, it also makes
                // the output and bFailed visible to the caller, who may then delete the unit at
                // once.
                unit->bDone = true;
            }
            oDone.notify_all();
        }
    }

    const PakWriter::Options& rOptions;
    std::mutex oMutex;
    std::condition_variable oWork;
    std::condition_variable oDone;
    std::deque<Unit*> aQueue;
    bool bStop = false;
    std::vector<std::thread> aThreads;
};

// Moves `count` bytes between `data` and the file at `offset` through `transfer` (pread or pwrite),
// through interruptions and short counts; a transfer that moves nothing fails with `stalled`.
template <typename Data, typename Transfer>
bool TransferAt(Transfer transfer, int file, uint64 offset, Data* data, uint64 count, int stalled)
{
    while (count > 0)
    {
        const ssize_t moved = transfer(file, data, count, off_t(offset));
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0)
        {
            // A count of zero sets no errno, so one is supplied for the message that Fail logs.
            if (moved == 0)
                errno = stalled;
            return false;
        }
        // If 60 of 100 bytes were moved, the next turn asks for the other 40 at offset + 60.
        data += moved;
        offset += uint64(moved);
        count -= uint64(moved);
    }
    return true;
}

bool PatchAt(int file, uint64 offset, const uint8* data, uint64 count) { return TransferAt(::pwrite, file, offset, data, count, ENOSPC); }
bool ReadBackAt(int file, uint64 offset, uint8* data, uint64 count) { return TransferAt(::pread, file, offset, data, count, EIO); }

// The pack being written: the pieces in entry order, then the head and the scrambling once every
// entry's record is known.
class PackStream
{
public:
    // Keeps references to the sources and the check, and the path's pointer, so all three must
    // outlive this object.
    PackStream(const PakWriter::Options& options, const Array<PakStreamWriter::Source>& sources, const char* path,
               const PakStreamWriter::EntryCheck& check)
        : rSources(sources), pPath(path), rCheck(check), oRecords(options)
    {
    }

    // Entry data follows these zeros directly, so headLength must be exactly what BuildHead will
    // produce; Finish fails otherwise. A head of 10000 bytes is filled by writes of 4096, 4096 and
    // 1808.
    bool Begin(uint64 headLength)
    {
        iHeadLength = headLength;
        if (!oStream.Begin(pPath))
            return Fail("cannot write");
        uint8 zeros[4096] = {};
        for (uint64 left = headLength; left > 0;)
        {
            const uint64 count = std::min<uint64>(left, sizeof zeros);
            if (!oStream.Write(zeros, count))
                return Fail("cannot write");
            left -= count;
        }
        return true;
    }

    // Units must arrive in entry order and, within an entry, in file order, because the CRC and
    // the sizes accumulate from one to the next.
    bool Take(const Unit& unit)
    {
        const Buffer& bytes = unit.eKind == UnitKind::kCopy ? unit.oInput : unit.oOutput;
        if (unit.bFirst)
            BeginEntry();
        iEntryUnpacked += unit.oInput.GetDataSize();
        if (!Add(bytes.GetData(), bytes.GetDataSize()))
            return false;
        if (unit.bTrailer)
        {
            // zlib puts its checksum most significant byte first, unlike the pack's own fields.
            // Passing it through Add counts it in the stored size and the CRC.
            const uint8 trailer[4] = {uint8(unit.iAdler >> 24), uint8(unit.iAdler >> 16), uint8(unit.iAdler >> 8), uint8(unit.iAdler)};
            if (!Add(trailer, sizeof trailer))
                return false;
        }
        return !unit.bLast || EndEntry(unit.iEntry, iEntryUnpacked, unit.eKind == UnitKind::kCopy);
    }

    void BeginEntry()
    {
        iEntryOffset = iDataSize;
        iEntryCrc = 0;
        iEntryUnpacked = 0;
    }

    bool Add(const uint8* bytes, uint64 count)
    {
        // Tested before writing, so that the offset and stored size EndEntry narrows to 32 bits
        // lose nothing.
        if (iHeadLength + iDataSize + count > kMostStoredBytes)
        {
            oStream.Abandon();
            Log::WarningF(LogCategory::kNone, "PakWriter : the pack would pass 4 GB");
            return false;
        }
        if (!oStream.Write(bytes, count))
            return Fail("cannot write");
        // Seeded with the CRC so far, which makes the final value that of all the entry's stored
        // bytes, before scrambling.
        iEntryCrc = Crc32::Compute(uint32(count), bytes, iEntryCrc);
        iDataSize += count;
        return true;
    }

    // If iDataSize was 1000 at BeginEntry and is 1600 now, the record gets offset 1000 and stored
    // size 600. A false from the check fails the write even though the record has been added.
    bool EndEntry(uint32 entry, uint64 unpacked, bool partialScramble)
    {
        const PakStreamWriter::Source& source = rSources[entry];
        const uint32 stored = uint32(iDataSize - iEntryOffset);
        return oRecords.AddRecord(source.sPath.GetBuffer(), uint32(iEntryOffset), stored, uint32(unpacked), iEntryCrc, source.oOptions, partialScramble) &&
               (!rCheck || rCheck(source, iEntryCrc));
    }

    // Scrambling waits until here because the key can be the CRC of the table, which holds every
    // entry's sizes and CRC.
    bool Finish()
    {
        Buffer head;
        uint8 key[4] = {};
        if (!oRecords.BuildHead(head, iDataSize, key))
            return false;
        const int file = oStream.GetDescriptor();
        if (head.GetDataSize() != iHeadLength || !PatchAt(file, 0, head.GetData(), head.GetDataSize()))
            return Fail("cannot write");
        Buffer piece;
        bool scrambled = piece.Reserve(kPatchPiece);
        oRecords.ForEachScrambledRange([&](uint32 offset, uint32 count, uint32 phase) {
            for (uint32 done = 0; scrambled && done < count;)
            {
                const uint32 length = std::min(kPatchPiece, count - done);
                const uint64 at = iHeadLength + offset + done;
                scrambled = piece.SetDataSize(length) && ReadBackAt(file, at, piece.GetData(), length);
                // Adding done carries the key's position from piece to piece: a range of 2.5 MiB
                // uses phase, phase + 1048576 and phase + 2097152, and ends up as one pass over it
                // would.
                piece.XorData(4, key, 0, length, phase + done);
                scrambled = scrambled && PatchAt(file, at, piece.GetData(), length);
                done += length;
            }
        });
        if (!scrambled || !oStream.Commit())
            return Fail("cannot write");
        return true;
    }

    bool Fail(const char* what)
    {
        // Saved first, as abandoning the stream may change errno.
        const int error = errno;
        oStream.Abandon();
        Log::WarningF(LogCategory::kNone, "PakWriter : %s '%s': %s", what, pPath, std::strerror(error));
        return false;
    }

private:
    const Array<PakStreamWriter::Source>& rSources;
    const char* pPath;
    const PakStreamWriter::EntryCheck& rCheck;
    PakWriter oRecords;
    EngineCore::FileSaver::Stream oStream;
    uint64 iHeadLength = 0;
    uint64 iDataSize = 0;
    uint64 iEntryOffset = 0;
    uint64 iEntryUnpacked = 0;
    uint32 iEntryCrc = 0;
};
}

namespace
{
// An LZMA entry too large to hold whole: read from its file and written into the pack as the encoder
// goes, so that only the encoder's own tables are held.
struct LzmaFeed
{
    int iFile = -1;
    uint64 iLeft = 0;
    // Needed because the read callback returns 0 both at the end of the input and on an error.
    bool bReadFailed = false;
    bool bWriteFailed = false;
    PackStream* pPack = nullptr;
};

// Does Take's work for one entry, calling Add directly between BeginEntry and EndEntry, so units
// of earlier entries must have been written before it is called.
bool StreamLzmaEntry(PackStream& pack, uint32 entry, const PakStreamWriter::Source& source, int file, uint64 size)
{
    LzmaFeed feed;
    feed.iFile = file;
    feed.iLeft = size;
    feed.pPack = &pack;
    pack.BeginEntry();
    const auto read = [](void* context, uint8* buffer, size_t count) -> size_t {
        LzmaFeed& self = *static_cast<LzmaFeed*>(context);
        // Holds the encoder to the size it was told, even if the file has grown.
        count = size_t(std::min<uint64>(count, self.iLeft));
        if (count == 0 || !ToolArguments::ReadWhole(self.iFile, buffer, count))
            return self.bReadFailed = count != 0, 0;
        self.iLeft -= count;
        return count;
    };
    const auto write = [](void* context, const uint8* bytes, size_t count) {
        LzmaFeed& self = *static_cast<LzmaFeed*>(context);
        // After one failure Add is not called again, as it has already abandoned the stream and
        // logged the reason.
        self.bWriteFailed = self.bWriteFailed || !self.pPack->Add(bytes, count);
        return !self.bWriteFailed;
    };
    const bool encoded = Compression::LzmaCompressStream(size, read, write, &feed) != 0;
    if (feed.bWriteFailed)
        return false;
    uint8 past = 0;
    // Tries one byte past the expected size: a file that has grown yields it, while the end of the
    // file gives 0.
    if (feed.bReadFailed || feed.iLeft || ::read(file, &past, 1) != 0)
    {
        Log::WarningF(LogCategory::kNone, "qelpack : cannot read '%s' whole (it changed while read)", source.sFile.GetBuffer());
        return false;
    }
    if (!encoded)
    {
        Log::WarningF(LogCategory::kNone, "PakWriter : cannot compress '%s'", source.sFile.GetBuffer());
        return false;
    }
    return pack.EndEntry(entry, size, false);
}
}

uint32 PakStreamWriter::GetWorkerCount(uint32 threads)
{
    // hardware_concurrency may return 0 when the number is unknown; one worker is used then.
    return threads ? threads : std::max(1u, std::thread::hardware_concurrency());
}

bool PakStreamWriter::Write(const PakWriter::Options& options, const Array<Source>& sources, const char* path, uint32 threads, const EntryCheck& check)
{
    // Rejects bad options before anything is written.
    PakWriter probe(options);
    if (!probe.IsValid() || !path)
        return false;
    uint64 headLength = options.bLongHeader ? PakFile::kLongHeaderLength : PakFile::kShortHeaderLength;
    for (const Source& source : sources)
        headLength += PakFile::kMinRecordLength + source.sPath.GetCharCount();

    PackStream pack(options, sources, path, check);
    if (!pack.Begin(headLength))
        return false;
    const uint32 workers = GetWorkerCount(threads);
    // Enough pieces in flight to keep every worker busy while the oldest is written.
    const size_t mostUnits = 2 * size_t(workers) + 2;
    std::deque<Unit*> inFlight;
    uint64 inFlightCost = 0;
    bool written = true;
    {
        WorkerPool pool(options, workers);
        // Settles the oldest unit. After a failure it still waits for the unit and deletes it, but
        // writes nothing.
        auto retire = [&]() {
            Unit* unit = inFlight.front();
            pool.Wait(unit);
            inFlight.pop_front();
            inFlightCost -= unit->iCost;
            if (unit->bFailed)
                Log::WarningF(LogCategory::kNone, "PakWriter : cannot compress '%s'", sources[unit->iEntry].sFile.GetBuffer());
            written = written && !unit->bFailed && pack.Take(*unit);
            delete unit;
        };
        const bool zlib = options.iVersion >= PakFile::kFirstZlibLzmaVersion && options.eCompression == PakWriter::Compression::kZlib;
        Buffer window;
        for (uint32 entry = 0; written && entry < sources.GetCount(); ++entry)
        {
            const Source& source = sources[entry];
            uint64 size = 0;
            EngineCore::FileDescriptor file(ToolArguments::OpenRegularFile(source.sFile.GetBuffer(), kMostStoredBytes, size));
            if (file.Get() < 0)
            {
                Log::WarningF(LogCategory::kNone, "qelpack : %s", ToolArguments::GetRefusal().c_str());
                written = false;
                break;
            }
            // A file marked bStore but no longer than the partial scramble is compressed after
            // all, as in AddEntry. Versions before zlib and LZMA end up as kWhole whatever
            // eCompression says.
            const UnitKind kind = source.oOptions.bStore && size > PakFile::kPartialScrambleLength ? UnitKind::kCopy
                                  : zlib                                                        ? UnitKind::kDeflatePiece
                                                                                                : UnitKind::kWhole;
            const bool lzma = options.iVersion >= PakFile::kFirstZlibLzmaVersion && options.eCompression == PakWriter::Compression::kLzma;
            // The sum is 2.5 times the size plus 1024, so under the 64 MiB bound LZMA entries
            // above 26,843,136 bytes take this path.
            if (kind == UnitKind::kWhole && lzma && size + PakWriter::GetCompressionRoom(uint32(size)) > kMemoryBound)
            {
                // In entry order: the pieces before it are written first.
                while (!inFlight.empty())
                    retire();
                written = written && StreamLzmaEntry(pack, entry, source, file.Get(), size);
                continue;
            }
            const uint64 pieceLength = kind == UnitKind::kWhole ? size : kPieceLength;
            uint32 adler = adler32(0, nullptr, 0);
            uint64 at = 0;
            // Emptied for each entry, as a zlib stream cannot refer back to another entry's bytes.
            window.SetDataSize(0);
            // Runs once even for an empty file, giving a unit of length 0 that is both first and
            // last, so the entry still gets its record.
            do
            {
                const uint32 length = uint32(std::min(pieceLength, size - at));
                // A full zlib piece costs 2 * 1048576 + 32768 = 2129920 bytes, so 31 fit the
                // bound; from 15 workers on, that limit is reached before mostUnits.
                const uint64 cost = kind == UnitKind::kWhole ? length + PakWriter::GetCompressionRoom(length) : uint64(length) * 2 + kDeflateWindow;
                // Stops once nothing is in flight, whatever the cost, so a unit larger than the
                // bound still goes through, alone.
                while (written && !inFlight.empty() && (inFlight.size() >= mostUnits || inFlightCost + cost > kMemoryBound))
                    retire();
                Unit* unit = new (std::nothrow) Unit;
                if (!written || !unit || !unit->oInput.Reserve(std::max(length, 1u)) || !unit->oInput.SetDataSize(length) ||
                    !ToolArguments::ReadWhole(file.Get(), unit->oInput.GetData(), length))
                {
                    if (written)
                        Log::WarningF(LogCategory::kNone, "qelpack : cannot read '%s' whole (it changed while read, or memory ran out)",
                                      source.sFile.GetBuffer());
                    delete unit;
                    written = false;
                    break;
                }
                unit->iEntry = entry;
                unit->eKind = kind;
                unit->iCost = cost;
                unit->bFirst = at == 0;
                at += length;
                unit->bLast = at == size;
                if (kind == UnitKind::kDeflatePiece)
                {
                    if (!unit->bFirst && !unit->oDictionary.AddData(window.GetDataSize(), window.GetData()))
                        written = false;
                    adler = adler32(adler, unit->oInput.GetData(), length);
                    // The last bytes of this piece are the next one's dictionary.
                    const uint32 kept = std::min(length, kDeflateWindow);
                    window.SetDataSize(0);
                    // Copied before the unit is submitted, while its input still belongs to this
                    // thread.
                    written = written && window.AddData(kept, unit->oInput.GetData() + length - kept);
                    // A piece that is both first and last gets its checksum from zlib itself.
                    unit->bTrailer = unit->bLast && !unit->bFirst;
                    unit->iAdler = adler;
                }
                inFlight.push_back(unit);
                inFlightCost += cost;
                if (kind == UnitKind::kCopy)
                    unit->bDone = true;
                else
                    pool.Submit(unit);
            } while (written && at < size);
            uint8 past = 0;
            if (written && ::read(file.Get(), &past, 1) != 0)
            {
                Log::WarningF(LogCategory::kNone, "qelpack : cannot read '%s' whole (it changed while read, or memory ran out)", source.sFile.GetBuffer());
                written = false;
            }
        }
        // Runs after failures too, since retire is what frees the units, and inside this block
        // because it needs the pool alive.
        while (!inFlight.empty())
            retire();
    }
    return written && pack.Finish();
}
}
