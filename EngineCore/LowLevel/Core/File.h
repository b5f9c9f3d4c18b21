#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <atomic>
#include <cstddef>

namespace Quorin::EngineCore
{
class FileManager;
class Quaternion;
class Vector2;
class Vector3;
class Vector4;
class Waveform;

// The stream every engine file is read and written through: the whole file in memory with a cursor.
// Typed values are little-endian in binary mode and plain text in text mode; nested sections (a
// uint32 byte count, then the content) let a reader skip what it does not know.
//
// Reads never leave the data: a read that lacks bytes delivers zero (an empty string), leaves the
// cursor where it was and marks the file (`HasReadPastEnd`, one log line per open).
class File : public Buffer
{
public:
    // Where a streamed file's data comes from; the file manager's worker refills it from there.
    static constexpr uint8 kStreamFlagStreaming = 0x1;
    static constexpr uint8 kStreamFlagPak = 0x2;
    static constexpr uint8 kStreamFlagDisk = 0x4;
    static constexpr uint8 kStreamFlagCallback = 0x8;
    static constexpr uint8 kStreamSourceMask = 0xF;

    struct Section
    {
        // Position of the section's size field.
        uint32 iStart;
        uint32 iSize;
    };

    // Serves a file from elsewhere (the download cache): true when it filled `file`. It may rewrite
    // `path` to the path that served it.
    using OpenFileCallback = bool (*)(String& path, Buffer& file, float& progress, uint32& streamOffset, uint32& totalSize, void* userData);
    using CloseFileCallback = void (*)(const String& path, void* userData);

    File() = default;
    ~File() override;

    // Sources in order: the file manager's loaded files, the mounted packs, the open-file callback,
    // the disk, the path under the root folder, then the path with its leading folders dropped one by
    // one under the root folder. False, without a log line, when none has the file.
    //
    // A streamed open takes a first chunk and lets the file manager's worker append the rest, at
    // most a window at a time: readers hold `Lock` while they take data off the front. Opening a
    // file that is still streaming changes nothing.
    bool OpenForLoad(const char* path, bool binary = true, const char* delimiters = nullptr, bool skipDelimiters = true, bool streamed = false);
    // Builds the file in memory; `Close` writes it. False when its folder is missing or not writable.
    bool OpenForSave(const char* path, bool binary = true, uint32 sizeHint = 0);
    // Builds a file in memory for a writer that hands the bytes on (`GetBuffer` before `Close`); nothing
    // reaches the disk.
    void OpenInMemory(bool binary = true);
    // A file opened for saving reaches the disk here: false when it could not be saved (the old file
    // then stays as it was).
    bool Close();
    // Held by readers of data that another thread appends.
    bool Lock(bool lock);
    // Non-zero (the entry's CRC-32) when a mounted pack holds the path.
    [[nodiscard]] static uint32 ExistsInPakFiles(const char* path);
    // What opening the path from a mounted pack would unpack, before it is unpacked; 0 when no pack
    // holds it.
    [[nodiscard]] static uint32 GetUnpackedSizeInPakFiles(const char* path);

    [[nodiscard]] bool IsOpen() const { return bOpen; }
    [[nodiscard]] bool IsBinary() const { return bBinary; }
    [[nodiscard]] const String& GetPath() const { return sPath; }
    [[nodiscard]] const String& GetRequestedPath() const { return sRequestedPath; }
    [[nodiscard]] uint32 GetCursor() const { return iCursor; }
    // Back to a position `GetCursor` gave, with no section opened since; false past the data.
    bool SetCursor(uint32 cursor);
    [[nodiscard]] bool HasReadPastEnd() const { return bReadPastEnd; }
    // Streamed files: read under `Lock`, as the worker changes them.
    [[nodiscard]] bool IsStreaming() const { return iStreamFlags.load(std::memory_order_acquire) & kStreamFlagStreaming; }
    [[nodiscard]] uint8 GetStreamFlags() const { return iStreamFlags.load(std::memory_order_acquire); }
    [[nodiscard]] uint32 GetStreamOffset() const { return iStreamOffset; }
    [[nodiscard]] uint32 GetTotalSize() const { return iTotalSize; }
    // The byte the last single-character read delivered (255 at the end of a text).
    [[nodiscard]] uint8 GetLastCharacter() const { return iLastCharacter; }
    [[nodiscard]] Buffer& GetBuffer() { return *this; }
    [[nodiscard]] const Buffer& GetBuffer() const { return *this; }

    // Each returns once no other thread is still calling the previous pair, so its user data may go
    // then; the caller must hold no lock that the callback takes.
    static void SetOpenFileCallback(OpenFileCallback callback, void* userData);
    static void SetCloseFileCallback(CloseFileCallback callback, void* userData);
    // The callbacks themselves, for readers that take what the cache serves on their own terms; each
    // served open is closed once.
    static bool CallOpenFileCallback(String& path, Buffer& file, float& progress, uint32& streamOffset, uint32& totalSize);
    static void CallCloseFileCallback(const String& path);

    // Nothing happens unless all three are non-zero.
    bool WriteBuffer(const void* source, uint32 size, uint32 count);
    // Copies what is there, up to size × count bytes; answers the bytes copied.
    uint32 ReadBuffer(void* destination, uint32 size, uint32 count);
    // The next size × count bytes where they stand, for readers that decode them without a copy, and
    // the cursor past them; null (nothing read, the read-past-end flag set) when fewer are left.
    const uint8* ReadInPlace(uint32 size, uint32 count);
    // A uint32 compressed length, then a zlib stream. Zero bytes write nothing; a failure writes the
    // length 0 alone. `pCopy` receives the compressed bytes (empty on failure).
    void WriteCompressedBuffer(const void* source, uint32 size, uint32 count, uint32* pCompressedLength = nullptr, Buffer* pCopy = nullptr);
    // Inflates into room for size × count bytes and moves past the block. False, with a log line, when
    // the block is cut short or does not inflate.
    bool ReadCompressedBuffer(void* destination, uint32 size, uint32 count, uint32* pCompressedLength = nullptr, Buffer* pCopy = nullptr);

    File& operator<<(uint32 value);
    File& operator<<(uint16 value);
    File& operator<<(int16 value);
    File& operator<<(uint8 value);
    File& operator<<(char value);
    File& operator<<(float value);
    File& operator<<(const String& value);
    // The floats in memory order; the text form separates them with a blank.
    File& operator<<(const Vector2& value);
    File& operator<<(const Vector3& value);
    File& operator<<(const Vector4& value);
    File& operator<<(const Quaternion& value);
    // Kind, auxiliary byte and word, then base, amplitude, phase and frequency, each in its own form.
    File& operator<<(const Waveform& value);

    File& operator>>(uint32& value);
    File& operator>>(uint16& value);
    File& operator>>(int16& value);
    File& operator>>(uint8& value);
    File& operator>>(char& value);
    File& operator>>(float& value);
    File& operator>>(String& value);
    File& operator>>(Vector2& value);
    File& operator>>(Vector3& value);
    File& operator>>(Vector4& value);
    File& operator>>(Quaternion& value);
    File& operator>>(Waveform& value);

    // Binary: a counted string; a count of 0 or above `maxLength` gives the empty string and leaves
    // the cursor after the count. Text: the next token, or the rest of the data without delimiters.
    void ReadString(String& value, uint32 maxLength = kNotFound);

    bool BeginWriteSection();
    bool EndWriteSection();
    bool BeginReadSection();
    // Moves to the section's end, whatever the reader consumed; a size running past the data ends at
    // the data's end.
    bool EndReadSection();
    [[nodiscard]] uint32 GetCurrentSectionSize() const;

private:
    // The worker refills streamed files.
    friend class FileManager;

    // A streamed open's first chunk, or the whole file, from disk.
    bool LoadFromDisk(const String& path, bool streamed);
    // The file manager's loaded copy, whole.
    bool LoadFromLoadedFiles(FileManager& manager, const String& path);
    bool LoadFromPakFiles(FileManager& manager, bool streamed);
    void LoadFromCallback(FileManager* manager, bool streamed, bool& servedByManager);
    void LoadFromCallbackResult(FileManager* manager, bool streamed, float progress, const String& original, bool& servedByManager);
    // Hands a file with more to come to the file manager's worker.
    void StartStreaming(FileManager* manager, uint8 source);

    // Values of 1, 2 or 4 bytes, little-endian.
    template <typename T>
    File& WriteBinary(T value);
    template <typename T>
    bool ReadBinary(T& value);
    // Numbers whose text form is decimal.
    template <typename T>
    File& ReadNumber(T& value);
    template <typename T>
    void ReadTextNumber(T& value);
    template <typename T, std::size_t N>
    File& WriteFloats(const T& value, float T::*const (&fields)[N]);
    template <typename T, std::size_t N>
    File& ReadFloats(T& value, float T::*const (&fields)[N]);
    File& WriteText(const char* format, ...) __attribute__((format(printf, 2, 3)));
    File& WriteTextCharacter(uint8 value);
    bool ReadByte(uint8& value);
    // Bytes from the cursor to the end of the data.
    [[nodiscard]] uint32 GetRemaining() const;
    // False (and the file marked) when fewer than `count` bytes remain.
    bool HasRemaining(uint32 count);
    void ReadToken(String& value);
    // The innermost section, taken off the stack; false and a log line when none is open.
    bool PopSection(Section& section);
    [[nodiscard]] bool IsDelimiter(uint8 c) const;
    // Closes the file and sets it up for a new open.
    void Start(const char* path, bool binary, bool forLoad);

    String sPath;
    String sRequestedPath;
    uint32 iCursor = 0;
    uint32 iStreamOffset = 0;
    uint32 iTotalSize = 0;
    bool bBinary = false;
    bool bOpen = false;
    bool bOpenedByCallback = false;
    bool bOpenedForLoad = false;
    bool bInMemory = false;
    bool bSkipDelimiters = true;
    bool bReadPastEnd = false;
    uint8 iLastCharacter = 0;
    String sDelimiters;
    Array<Section, kMemoryTagCache> aSections;
    Mutex oMutex;
    std::atomic<uint8> iStreamFlags{0};
};
}
