/*
 * Reads and writes a file through one memory buffer and a cursor, in a binary or a text form.
 * Opening for load fills the buffer from the first source that has the file: the copies the file
 * manager holds, the packs, the callback, the disk, then the root folder. A streamed open takes
 * only a first chunk and registers the file with the manager, whose worker refills it. Saving
 * gathers the writes in the buffer, and Close puts them on disk. Sections reserve a size field
 * that is filled in when they end, so begin and end calls must pair.
 */
#include "EngineCore/LowLevel/Core/File.h"

#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/FileCallbackSlot.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/FileSaver.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Foundation/Vector4.h"
#include "EngineCore/LowLevel/Foundation/Waveform.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace Quorin::EngineCore
{
namespace
{
// Each attempt halves the request, so the eighth asks for 1/128 of the hint: 1024 bytes come down
// to 8.
constexpr uint32 kSaveReserveAttempts = 8;
// Longer than any number the text form writes.
constexpr uint32 kTextNumberSize = 64;

// The file manager's worker calls the open-file callback while other threads set it.
FileCallbackSlot<File::OpenFileCallback> gOpenFileCallback;
FileCallbackSlot<File::CloseFileCallback> gCloseFileCallback;

// The range from tab to carriage return takes in line feed, vertical tab and form feed, and does
// not depend on the locale.
bool IsBlank(uint8 c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The first value is 64 bits wide so that a sum or product beyond 32 bits is compared before it is
// cut; the result never exceeds b and so always fits.
uint32 Smaller(uint64 a, uint32 b) { return a < b ? uint32(a) : b; }

// The unsigned integer a value's bytes are stored as.
template <uint32 Size>
struct BitsOfSize;
template <>
struct BitsOfSize<1>
{
    using Type = uint8;
};
template <>
struct BitsOfSize<2>
{
    using Type = uint16;
};
template <>
struct BitsOfSize<4>
{
    using Type = uint32;
};
// Only sizes 1, 2 and 4 are defined, so using the binary form with a type of another size fails to
// compile.
template <typename T>
using Bits = typename BitsOfSize<sizeof(T)>::Type;

// Memory order of the float records.
constexpr float Vector2::*kVector2Fields[] = {&Vector2::x, &Vector2::y};
constexpr float Vector3::*kVector3Fields[] = {&Vector3::x, &Vector3::y, &Vector3::z};
constexpr float Vector4::*kVector4Fields[] = {&Vector4::x, &Vector4::y, &Vector4::z, &Vector4::w};
constexpr float Quaternion::*kQuaternionFields[] = {&Quaternion::x, &Quaternion::y, &Quaternion::z, &Quaternion::w};
}

// A file opened for saving and not yet closed is written here. The result is lost to the caller,
// so call Close directly where a failed save matters.
File::~File() { Close(); }

void File::SetOpenFileCallback(OpenFileCallback callback, void* userData)
{
    gOpenFileCallback.Set(callback, userData);
}

void File::SetCloseFileCallback(CloseFileCallback callback, void* userData)
{
    gCloseFileCallback.Set(callback, userData);
}

// Brings the object back to a fresh state for any kind of open. Close comes first because it still
// needs the old path, mode and stream flags to save or unregister the previous file.
void File::Start(const char* path, bool binary, bool forLoad)
{
    Close();
    // Whatever was written while closed does not belong to the new file.
    Reallocate(0);
    aSections.RemoveAll(false);
    bBinary = binary;
    bOpenedForLoad = forLoad;
    bOpenedByCallback = false;
    bInMemory = false;
    iLastCharacter = 0;
    iCursor = 0;
    iStreamOffset = 0;
    iTotalSize = 0;
    iStreamFlags.store(0, std::memory_order_release);
    bReadPastEnd = false;
    // The path as asked for stays here, while sPath may be replaced by the callback or by the
    // search under the root folder.
    sRequestedPath = path;
    sPath = path;
}

bool File::CallOpenFileCallback(String& path, Buffer& file, float& progress, uint32& streamOffset, uint32& totalSize)
{
    return gOpenFileCallback.Call(path, file, progress, streamOffset, totalSize);
}

void File::CallCloseFileCallback(const String& path) { gCloseFileCallback.Call(path); }

// Reads from iStreamOffset on, which is 0 unless a callback moved it. A streamed read takes at
// most one chunk and fails when nothing lies behind the offset, so an empty file cannot be opened
// this way.
bool File::LoadFromDisk(const String& path, bool streamed)
{
    if (!FileUtils::FileExists(path))
        return false;
    if (!streamed)
    {
        if (!LoadFromFile(path.GetBuffer(), iStreamOffset, 0))
            return false;
        iTotalSize = GetDataSize();
        return true;
    }
    uint32 size = 0;
    if (!FileUtils::GetFileSizeByPath(path, size) || size <= iStreamOffset)
        return false;
    const uint32 count = std::min(size - iStreamOffset, FileManager::kStreamChunkSize);
    if (!LoadFromFile(path.GetBuffer(), iStreamOffset, count))
        return false;
    // The size of the whole file, counted from its start and not from the offset, because
    // StartStreaming compares it with an offset counted the same way.
    iTotalSize = size;
    return true;
}

bool File::LoadFromLoadedFiles(FileManager& manager, const String& path)
{
    // Taken whole even for a streamed open: the copy is in memory already and nothing would refill
    // the rest once the file manager drops it.
    // From the offset a callback gave (a cache file's header stays out), 0 otherwise.
    if (!manager.GetLoadedFileData(path, *this, iStreamOffset, 0))
        return false;
    iTotalSize = GetDataSize();
    return true;
}

bool File::LoadFromPakFiles(FileManager& manager, bool streamed)
{
    uint32 total = 0;
    if (!manager.LoadFileFromPakFiles(sPath, *this, &total, iStreamOffset, streamed ? manager.GetStreamChunkSize() : 0))
        return false;
    // A streamed read leaves only the first chunk in the buffer, so the full size has to come from
    // the manager; otherwise the buffer holds everything.
    iTotalSize = streamed ? total : GetDataSize();
    return true;
}

// Asks the callback for the file while holding the mutex. The callback may change the path, the
// progress, the offset and the total, and may fill the buffer itself; LoadFromCallbackResult then
// works out which of these it did.
void File::LoadFromCallback(FileManager* manager, bool streamed, bool& servedByManager)
{
    const String original(sPath);
    float progress = streamed ? 0.0f : 1.0f;
    MutexLock lock(oMutex);
    bOpen = CallOpenFileCallback(sPath, *this, progress, iStreamOffset, iTotalSize);
    if (bOpen)
        LoadFromCallbackResult(manager, streamed, progress, original, servedByManager);
    // The later sources look where the caller asked, not where a failed callback pointed.
    if (!bOpen)
        sPath = original;
}

// Turns the callback's answer into stream flags. With progress above zero, a changed path means
// the data lies in a local file, and an unchanged path marks the callback itself as the source.
// With progress still zero, only the streaming flag can be set.
void File::LoadFromCallbackResult(FileManager* manager, bool streamed, float progress, const String& original, bool& servedByManager)
{
    const bool streaming = streamed && manager;
    uint8 flags = streaming ? kStreamFlagStreaming : 0;
    if (progress > 0.0f)
    {
        if (!(sPath == original))
        {
            // The callback named a local file: read it from where it lies.
            bool reopened = false;
            if (manager && LoadFromLoadedFiles(*manager, sPath))
                reopened = servedByManager = true;
            else if (LoadFromDisk(sPath, streaming))
            {
                reopened = true;
                // LoadFromDisk gave the size of the whole file; here the part before the offset is
                // taken off, so the total covers only the content behind it.
                if (streaming)
                    iTotalSize -= iStreamOffset;
            }
            // A stream whose file is not yet in place (a download still arriving) looks again at each refill.
            if (reopened || streaming)
                flags |= kStreamFlagDisk | kStreamFlagCallback;
            // A whole open with no readable file fails here, which lets OpenForLoad go on to the
            // disk; a streamed one stays open with what it has.
            bOpen = reopened || streaming;
        }
        else
            flags |= kStreamFlagCallback;
    }
    iStreamFlags.store(flags, std::memory_order_release);
    bOpenedByCallback = bOpen;
}

void File::StartStreaming(FileManager* manager, uint8 source)
{
    // Moves past the chunk already in the buffer. A file of 1000 bytes whose first chunk took all
    // of it ends at offset 1000 of 1000 and is not registered.
    iStreamOffset += GetDataSize();
    // A pack or disk source that the first chunk exhausted has nothing left to stream; the callback
    // alone knows when its source ends.
    if ((source == kStreamFlagPak || source == kStreamFlagDisk) && iStreamOffset >= iTotalSize)
    {
        iStreamFlags.store(source, std::memory_order_release);
        return;
    }
    // Set before the file is registered, so the worker finds the flags complete when it first sees
    // the file.
    iStreamFlags.store(kStreamFlagStreaming | source, std::memory_order_release);
    manager->AddStreamedFile(this);
}

// Tries each source in turn and stops at the first that delivers. The later steps are guarded by
// bOpen, so changing their order changes which copy of a file wins.
bool File::OpenForLoad(const char* path, bool binary, const char* delimiters, bool skipDelimiters, bool streamed)
{
    if (!path || !*path)
        return false;
    // A file that is still streaming stays as it is, with its path, data and cursor untouched, and
    // the call counts as a success.
    if (bOpen && IsStreaming())
        return true;
    Start(path, binary, true);
    sDelimiters = delimiters;
    bSkipDelimiters = skipDelimiters;

    FileManager* manager = CoreServices::GetFileManager();
    // Only the worker of a file manager refills a streamed file.
    const bool streaming = streamed && manager;
    bool servedByManager = false;
    bool startStream = false;
    uint8 streamSource = 0;
    if (manager && LoadFromLoadedFiles(*manager, sPath))
        bOpen = servedByManager = true;
    if (!bOpen && manager && LoadFromPakFiles(*manager, streaming))
    {
        bOpen = servedByManager = true;
        startStream = streaming;
        streamSource = kStreamFlagPak;
    }
    if (!bOpen)
    {
        LoadFromCallback(manager, streaming, servedByManager);
        startStream = bOpen && IsStreaming();
        // Only the source bits are kept, because StartStreaming adds the streaming bit itself when
        // it registers the file.
        streamSource = GetStreamFlags() & (kStreamFlagDisk | kStreamFlagCallback);
    }
    if (!bOpen && LoadFromDisk(sPath, streaming))
    {
        bOpen = true;
        startStream = streaming;
        streamSource = kStreamFlagDisk;
    }

    const String& root = CoreServices::GetRootPath();
    if (!bOpen && !root.IsEmpty())
    {
        const uint32 rootAt = sPath.FindFirst(root.GetBuffer());
        // The path does not contain the root yet, so the root is put in front of it and tried
        // once.
        if (rootAt == kNotFound)
        {
            String full(root);
            full += sPath;
            if (LoadFromDisk(full, streaming))
            {
                bOpen = true;
                sPath = std::move(full);
            }
        }
        else
        {
            // A file asked for under folders that were flattened away: drop them one at a time.
            String rest(sPath.GetBuffer() + rootAt + root.GetCharCount());
            // With root data/ and path data/a/b/c.txt, the rest starts as a/b/c.txt; this tries
            // data/b/c.txt, then data/c.txt, and ends when no slash is left. The full path itself
            // was already tried above.
            for (uint32 slash = rest.FindFirst("/"); slash != kNotFound; slash = rest.FindFirst("/"))
            {
                rest.RemoveData(0, slash + 1);
                String full(root);
                full += rest;
                if (LoadFromDisk(full, streaming))
                {
                    bOpen = true;
                    sPath = std::move(full);
                    break;
                }
            }
        }
        if (bOpen)
        {
            startStream = streaming;
            streamSource = kStreamFlagDisk;
        }
    }
    if (!bOpen)
    {
        // Drops anything a failed source may have left in the buffer.
        Reallocate(0);
        return false;
    }
    // Registered last: from here on the worker reads the paths.
    if (startStream)
        StartStreaming(manager, streamSource);
    if (!servedByManager && !bOpenedByCallback && manager && CoreServices::GetEngineMode() == 1 && manager->GetKeepLoadedFiles())
        manager->StoreLoadedFile(sPath, GetDataSize(), GetData(), 1);
    return true;
}

// Prepares an empty buffer; the data reaches the disk in Close. The size hint only saves regrowth:
// if no reservation succeeds, the open goes on and the writes grow the buffer.
bool File::OpenForSave(const char* path, bool binary, uint32 sizeHint)
{
    Start(path, binary, false);
    uint32 request = sizeHint;
    for (uint32 attempt = 0; attempt < kSaveReserveAttempts && request; ++attempt, request /= 2)
        if (Reserve(request))
            break;
    // A cached copy would serve the old bytes.
    if (FileManager* manager = CoreServices::GetFileManager())
        manager->UnloadFile(sPath);
    // The old file stays whole until `Close` has the new one on disk.
    bOpen = FileSaver::CanSave(sPath.GetBuffer());
    return bOpen;
}

// The buffer is the whole file here: Close discards it without touching the disk, so take the data
// out before closing.
void File::OpenInMemory(bool binary)
{
    Start("", binary, false);
    bInMemory = true;
    bOpen = true;
}

// Ends any kind of open and returns false only when saving failed. Closing a file that is not open
// does nothing and returns true, which is why Start and the destructor can call it freely.
bool File::Close()
{
    if (!bOpen)
        return true;
    // Off the worker's list before the data goes.
    if (iStreamFlags.load(std::memory_order_acquire))
        if (FileManager* manager = CoreServices::GetFileManager())
            manager->RemoveStreamedFile(this);
    iStreamFlags.store(0, std::memory_order_release);
    // Taken after the file has left the worker's list, so this waits for whoever still holds the
    // mutex before the buffer is freed.
    MutexLock lock(oMutex);
    const bool saved = bOpenedForLoad || bInMemory || SaveToFile(sPath.GetBuffer());
    // The system's reason, kept for the caller's own line too.
    const int error = errno;
    if (!saved)
        Log::WarningF(LogCategory::kLoadSave, "Could not write file '%s': %s", sPath.GetBuffer(), std::strerror(error));
    Reallocate(0);
    if (bOpenedByCallback)
        CallCloseFileCallback(sPath);
    bOpenedByCallback = false;
    bOpen = false;
    iCursor = 0;
    aSections.RemoveAll(false);
    // Logging, freeing and the close callback may all have changed errno since the save.
    errno = error;
    return saved;
}

uint32 File::ExistsInPakFiles(const char* path)
{
    FileManager* manager = CoreServices::GetFileManager();
    return manager && path ? manager->IsFileInPakFiles(String(path)) : 0;
}

uint32 File::GetUnpackedSizeInPakFiles(const char* path)
{
    FileManager* manager = CoreServices::GetFileManager();
    return manager && path ? manager->GetUnpackedSizeInPakFiles(String(path)) : 0;
}

// Callers hold the file's mutex across several calls with this. Each call with true needs a
// matching one with false, since Close waits on the same mutex.
bool File::Lock(bool lock)
{
    if (lock)
        oMutex.Lock();
    else
        oMutex.Unlock();
    return true;
}

// The position just behind the last byte is valid, as writing appends there. A successful move
// also rearms the warning that HasRemaining gives once.
bool File::SetCursor(uint32 cursor)
{
    if (cursor > GetDataSize())
        return false;
    iCursor = cursor;
    bReadPastEnd = false;
    return true;
}

// A cursor beyond the data gives 0 here, where a plain subtraction would wrap to a huge count.
uint32 File::GetRemaining() const { return iCursor < GetDataSize() ? GetDataSize() - iCursor : 0; }

// The check in front of the reads. With 10 bytes of data and the cursor at 8, asking for 4 fails.
// Only the first failure is logged, until SetCursor succeeds or another file is opened, so a loop
// reading a short file does not flood the log.
bool File::HasRemaining(uint32 count)
{
    if (GetRemaining() >= count)
        return true;
    if (!bReadPastEnd)
        Log::WarningF(LogCategory::kLoadSave, "Read past the end of file '%s' (%u bytes wanted at %u of %u)", sPath.GetBuffer(), count, iCursor,
                      GetDataSize());
    bReadPastEnd = true;
    return false;
}

// Writes at the cursor, which need not be the end: EndWriteSection goes back this way to fill in a
// size. On failure the cursor stays where it was. An empty write also returns false, without a
// warning.
bool File::WriteBuffer(const void* source, uint32 size, uint32 count)
{
    if (!source || !size || !count)
        return false;
    const uint64 total = uint64(size) * count;
    // Tested as a subtraction so that the end position, cursor plus total, is known to fit in 32
    // bits before it is computed.
    if (total > 0xFFFFFFFFu - iCursor)
    {
        Log::WarningF(LogCategory::kNone, "Not enough memory to allocate buffer (%d bytes requested)", int(uint32(total)));
        return false;
    }
    // A file written a few bytes at a time would otherwise copy itself whole at every write.
    if (!ReserveDoubling(uint32(iCursor + total)) || !SetDataAt(uint32(total), source, iCursor))
        return false;
    iCursor += uint32(total);
    return true;
}

// Copies what is there and returns bytes, not items: asking for 3 items of 4 bytes with 10 left
// copies and returns 10. HasRemaining is called on a short read only to log it and set the flag.
uint32 File::ReadBuffer(void* destination, uint32 size, uint32 count)
{
    if (!destination || !size || !count)
        return 0;
    const uint64 wanted = uint64(size) * count;
    const uint32 copied = Smaller(wanted, GetRemaining());
    if (copied < wanted)
        HasRemaining(uint32(wanted > 0xFFFFFFFFu ? 0xFFFFFFFFu : wanted));
    if (copied)
        std::memcpy(destination, GetData() + iCursor, copied);
    iCursor += copied;
    return copied;
}

// Gives the bytes without copying, all or none. The pointer leads into the file's own buffer, so
// it must not be used after Close or after a write that may move the buffer.
const uint8* File::ReadInPlace(uint32 size, uint32 count)
{
    const uint64 wanted = uint64(size) * count;
    if (wanted > GetRemaining())
    {
        HasRemaining(uint32(wanted > 0xFFFFFFFFu ? 0xFFFFFFFFu : wanted));
        return nullptr;
    }
    const uint8* bytes = GetData() + iCursor;
    iCursor += uint32(wanted);
    return bytes;
}

// Stores a 32-bit length and then the zlib data. The optional outputs are cleared first, so they
// read as empty on every failure.
void File::WriteCompressedBuffer(const void* source, uint32 size, uint32 count, uint32* pCompressedLength, Buffer* pCopy)
{
    if (pCompressedLength)
        *pCompressedLength = 0;
    if (pCopy)
        pCopy->Reallocate(0);
    if (!source || !size || !count)
        return;
    const uint64 length = uint64(size) * count;
    // Room for data that does not shrink: 100000 bytes get 100132. Computed in 64 bits, so a size
    // too large for the allocator is noticed instead of wrapping.
    const uint64 scratchSize = length + length / 1000 + 32;
    void* scratch = scratchSize <= 0xFFFFFFFFu ? QUORIN_ALLOCATE(uint32(scratchSize), kMemoryTagNone) : nullptr;
    uint32 compressed = 0;
    if (!scratch)
        Log::WarningF(LogCategory::kNone, "Not enough memory to allocate buffer (%d bytes requested)", int(uint32(scratchSize)));
    else
    {
        compressed = uint32(scratchSize);
        if (!Compression::ZlibCompress(static_cast<const uint8*>(source), uint32(length), static_cast<uint8*>(scratch), &compressed))
        {
            Log::WarningF(LogCategory::kLoadSave, "Could not compress %u bytes into file '%s'", uint32(length), sPath.GetBuffer());
            compressed = 0;
        }
    }
    // Written even after a failure, as a length of 0. The reader then fails on this block but
    // stands right behind it, so whatever follows can still be read.
    WriteBinary(compressed);
    if (compressed)
    {
        WriteBuffer(scratch, compressed, 1);
        if (pCompressedLength)
            *pCompressedLength = compressed;
        if (pCopy)
            pCopy->AddData(compressed, scratch);
    }
    if (scratch)
        Memory::Free(scratch, uint32(scratchSize), kMemoryTagNone);
}

// Reads what WriteCompressedBuffer stored. The destination's size is only an upper limit: a block
// that inflates to fewer bytes also succeeds.
bool File::ReadCompressedBuffer(void* destination, uint32 size, uint32 count, uint32* pCompressedLength, Buffer* pCopy)
{
    if (pCompressedLength)
        *pCompressedLength = 0;
    if (pCopy)
        pCopy->Reallocate(0);
    if (!destination || !size || !count)
        return false;
    const uint64 room = uint64(size) * count;
    uint32 compressed = 0;
    if (room > 0xFFFFFFFFu || !ReadBinary(compressed))
        return false;
    if (pCompressedLength)
        *pCompressedLength = compressed;
    const uint8* block = GetData() + iCursor;
    const bool whole = HasRemaining(compressed);
    // Moves past the block before it is inflated, so a damaged block does not stop the reads after
    // it. When the block is cut short, the cursor goes to the end of the data.
    iCursor += Smaller(compressed, GetRemaining());
    if (!whole)
        return false;
    if (pCopy)
        pCopy->AddData(compressed, block);
    uint32 produced = uint32(room);
    if (!Compression::ZlibUncompress(block, compressed, static_cast<uint8*>(destination), &produced))
    {
        Log::WarningF(LogCategory::kLoadSave, "Could not inflate a compressed block of %u bytes in file '%s'", compressed, sPath.GetBuffer());
        return false;
    }
    return true;
}

template <typename T>
File& File::WriteBinary(T value)
{
    // Taking the bits first lets floats and negative numbers pass through the same shifts. The low
    // byte goes out first on every platform: 0x01020304 is stored as 04 03 02 01.
    const Bits<T> bits = std::bit_cast<Bits<T>>(value);
    uint8 bytes[sizeof(T)];
    for (uint32 i = 0; i < sizeof(T); ++i)
        bytes[i] = uint8(bits >> (8 * i));
    WriteBuffer(bytes, sizeof(T), 1);
    return *this;
}

template <typename T>
bool File::ReadBinary(T& value)
{
    // A failed read gives zero and leaves the cursor in place, so callers that ignore the result
    // still get a defined value.
    value = T(0);
    if (!HasRemaining(sizeof(T)))
        return false;
    const uint8* bytes = GetData() + iCursor;
    Bits<T> bits = 0;
    for (uint32 i = 0; i < sizeof(T); ++i)
        bits |= Bits<T>(Bits<T>(bytes[i]) << (8 * i));
    value = std::bit_cast<T>(bits);
    iCursor += sizeof(T);
    return true;
}

File& File::WriteText(const char* format, ...)
{
    char text[kTextNumberSize];
    std::va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // vsnprintf returns the full length even when the text was cut, so the count is limited to the
    // 63 characters that are really there; a negative length is an error and writes nothing.
    if (length > 0)
        WriteBuffer(text, length < int(sizeof text) ? uint32(length) : uint32(sizeof text - 1), 1);
    return *this;
}

File& File::WriteTextCharacter(uint8 value)
{
    // The text form of a code is its character; code 0 has none.
    if (value)
        WriteBuffer(&value, 1, 1);
    return *this;
}

template <typename T>
void File::ReadTextNumber(T& value)
{
    // The value is zero when no number is found, and the cursor then stays in front of the blanks.
    value = 0;
    const uint32 size = GetDataSize();
    uint32 at = iCursor;
    while (at < size && IsBlank(GetData()[at]))
        ++at;
    // Asks for the blanks and one more byte, so data that ends in blanks counts as a read past the
    // end.
    if (!HasRemaining(at - iCursor + 1))
        return;
    // The data has no terminator: parse a terminated copy of what a number can span.
    char text[kTextNumberSize];
    const uint32 length = Smaller(size - at, kTextNumberSize - 1);
    std::memcpy(text, GetData() + at, length);
    text[length] = 0;
    char* end = text;
    if constexpr (std::is_floating_point_v<T>)
        value = std::strtof(text, &end);
    else
        value = T(std::strtol(text, &end, 10));
    // Moves just behind the digits: for a blank followed by 42; the number starts at 1, two
    // characters are parsed, and the cursor stops at 3, on the semicolon.
    if (end != text)
        iCursor = at + uint32(end - text);
}

// At the end of the data the two forms differ: binary gives 0 and logs the read, while text gives
// the mark 255 silently. Test the result where 255 may also be real data.
bool File::ReadByte(uint8& value)
{
    if (iCursor < GetDataSize())
    {
        value = GetData()[iCursor++];
        iLastCharacter = value;
        return true;
    }
    if (bBinary)
    {
        value = 0;
        HasRemaining(1);
        return false;
    }
    // Text readers stop at this mark.
    value = 255;
    iLastCharacter = value;
    return false;
}

// In text form only the low byte goes out, as a character: both 65 and 321 write A.
File& File::operator<<(uint32 value) { return bBinary ? WriteBinary(value) : WriteTextCharacter(uint8(value)); }

File& File::operator<<(uint16 value) { return bBinary ? WriteBinary(value) : WriteTextCharacter(uint8(value)); }

File& File::operator<<(int16 value) { return bBinary ? WriteBinary(value) : WriteText("%d", int(value)); }

File& File::operator<<(uint8 value) { return bBinary ? WriteBinary(value) : WriteTextCharacter(value); }

File& File::operator<<(char value) { return *this << uint8(value); }

// Text keeps three decimals, so 0.12345 comes back as 0.123; the binary form keeps the exact bits.
File& File::operator<<(float value) { return bBinary ? WriteBinary(value) : WriteText("%.3f", double(value)); }

File& File::operator<<(const String& value)
{
    // Only the binary form carries a length. In text form the caller must write a delimiter
    // itself, or the reader cannot tell where the string ends.
    if (bBinary)
        WriteBinary(value.GetCharCount());
    WriteBuffer(value.GetBuffer(), value.GetCharCount(), 1);
    return *this;
}

template <typename T, std::size_t N>
File& File::WriteFloats(const T& value, float T::*const (&fields)[N])
{
    for (std::size_t i = 0; i < N; ++i)
    {
        // Blanks go between the fields and not after the last: a vector of 1, 2 and 3 gives 1.000
        // 2.000 3.000. Write a separator before another number, or its digits run into these.
        if (i && !bBinary)
            WriteTextCharacter(' ');
        *this << value.*fields[i];
    }
    return *this;
}

template <typename T, std::size_t N>
File& File::ReadFloats(T& value, float T::*const (&fields)[N])
{
    // The blanks between the fields need no handling here, because the text reader of a float
    // skips them.
    for (const auto field : fields)
        *this >> value.*field;
    return *this;
}

File& File::operator<<(const Vector2& value) { return WriteFloats(value, kVector2Fields); }

File& File::operator<<(const Vector3& value) { return WriteFloats(value, kVector3Fields); }

File& File::operator<<(const Vector4& value) { return WriteFloats(value, kVector4Fields); }

File& File::operator<<(const Quaternion& value) { return WriteFloats(value, kQuaternionFields); }

File& File::operator>>(Vector2& value) { return ReadFloats(value, kVector2Fields); }

File& File::operator>>(Vector3& value) { return ReadFloats(value, kVector3Fields); }

File& File::operator>>(Vector4& value) { return ReadFloats(value, kVector4Fields); }

File& File::operator>>(Quaternion& value) { return ReadFloats(value, kQuaternionFields); }

File& File::operator<<(const Waveform& value)
{
    // The order of the fields is the stored format. The reading operator lists them in the same
    // order, and the two must change together.
    return *this << value.iKind << value.iAuxByte << value.iAuxWord << value.fBase << value.fAmplitude << value.fPhase << value.fFrequency;
}

template <typename T>
File& File::ReadNumber(T& value)
{
    if (bBinary)
        ReadBinary(value);
    else
        ReadTextNumber(value);
    return *this;
}

File& File::operator>>(uint32& value) { return ReadNumber(value); }

File& File::operator>>(uint16& value) { return ReadNumber(value); }

File& File::operator>>(int16& value) { return ReadNumber(value); }

File& File::operator>>(float& value) { return ReadNumber(value); }

File& File::operator>>(uint8& value)
{
    ReadByte(value);
    return *this;
}

File& File::operator>>(char& value)
{
    uint8 byte = 0;
    ReadByte(byte);
    value = char(byte);
    return *this;
}

File& File::operator>>(String& value)
{
    ReadString(value);
    return *this;
}

File& File::operator>>(Waveform& value)
{
    return *this >> value.iKind >> value.iAuxByte >> value.iAuxWord >> value.fBase >> value.fAmplitude >> value.fPhase >> value.fFrequency;
}

// The value is emptied first, so every failure leaves an empty string. Binary reads a count and
// that many characters, text without delimiters takes all that remains, and text with delimiters
// takes one token.
void File::ReadString(String& value, uint32 maxLength)
{
    value.Empty();
    const char* text = reinterpret_cast<const char*>(GetData());
    if (bBinary)
    {
        uint32 count = 0;
        // The count is checked against the limit and the remaining data before anything is copied.
        // When it is refused, the cursor stands right behind the count.
        if (!ReadBinary(count) || count == 0 || count > maxLength || !HasRemaining(count))
            return;
        value.AddData(count, text + iCursor);
        iCursor += count;
        return;
    }
    if (sDelimiters.IsEmpty())
    {
        value.AddData(GetRemaining(), text + iCursor);
        iCursor += GetRemaining();
        return;
    }
    ReadToken(value);
}

// The search is bounded by the count, so a zero byte in the data does not match the terminator of
// the delimiter string.
bool File::IsDelimiter(uint8 c) const { return std::memchr(sDelimiters.GetBuffer(), c, sDelimiters.GetCharCount()) != nullptr; }

// With blank and comma as delimiters and skipping on, the text ab, cd gives ab and then cd.
// Without skipping, each delimiter ends a token, so a,,b gives a, an empty string and b.
// iLastCharacter tells the caller what ended the token: the delimiter, the token's own last
// character at the end of the data, or 255 when nothing was left.
void File::ReadToken(String& value)
{
    const uint8* data = GetData();
    const uint32 size = GetDataSize();
    if (bSkipDelimiters)
        while (iCursor < size && IsDelimiter(data[iCursor]))
            iLastCharacter = data[iCursor++];
    if (iCursor >= size)
    {
        iLastCharacter = 255;
        return;
    }
    const uint32 start = iCursor;
    while (iCursor < size && !IsDelimiter(data[iCursor]))
        ++iCursor;
    value.AddData(iCursor - start, reinterpret_cast<const char*>(data) + start);
    // The delimiter ends the token without belonging to it.
    if (iCursor < size)
        iLastCharacter = data[iCursor++];
    else
        iLastCharacter = data[iCursor - 1];
}

// Remembers where the size field lies and leaves four bytes for it. The field is binary in text
// files too.
bool File::BeginWriteSection()
{
    // Without room on the stack the placeholder is still written, so the data keeps its shape.
    aSections.Add(Section{iCursor, 0});
    WriteBinary(uint32(0));
    return true;
}

// Leaves the section untouched when there is none to take, so both callers must stop on false.
bool File::PopSection(Section& section)
{
    if (aSections.GetCount() == 0)
    {
        Log::WarningF(LogCategory::kLoadSave, "No open section to end in file '%s'", sPath.GetBuffer());
        return false;
    }
    section = aSections.GetLast();
    aSections.RemoveLast();
    return true;
}

bool File::EndWriteSection()
{
    Section section;
    if (!PopSection(section))
        return false;
    // A section begun at 100 has its content from 104. If the cursor is at 124 when it ends, 20 is
    // written at 100 and the cursor returns to 124.
    const uint64 contentStart = uint64(section.iStart) + 4;
    const uint32 size = iCursor > contentStart ? uint32(iCursor - contentStart) : 0;
    iCursor = section.iStart;
    WriteBinary(size);
    iCursor = Smaller(contentStart + size, GetDataSize());
    return true;
}

// The size is kept beside the start so that the end of the section is known whatever is read in
// between. A size that cannot be read counts as 0.
bool File::BeginReadSection()
{
    Section section{iCursor, 0};
    ReadBinary(section.iSize);
    aSections.Add(section);
    return true;
}

bool File::EndReadSection()
{
    Section section;
    if (!PopSection(section))
        return false;
    // Goes to the stored end however much was read: a section at 100 with size 20 ends at 124.
    // Content the reader does not know is skipped this way, and a size too large stops at the end
    // of the data.
    iCursor = Smaller(uint64(section.iStart) + 4 + section.iSize, GetDataSize());
    return true;
}

// The innermost open section counts. While writing this is 0, as the size is only worked out at
// the end.
uint32 File::GetCurrentSectionSize() const { return aSections.GetCount() ? aSections[aSections.GetCount() - 1].iSize : 0; }
}
