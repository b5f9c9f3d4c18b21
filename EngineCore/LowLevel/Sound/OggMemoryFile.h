#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

struct OggVorbis_File;
struct vorbis_info;
struct vorbis_comment;

namespace Quorin::EngineCore
{
// An Ogg Vorbis file image held in memory, read through the Vorbis file layer. The image is not
// owned: the caller keeps it alive while the file is open. One thread at a time.
class OggMemoryFile
{
public:
    OggMemoryFile() = default;
    ~OggMemoryFile() { Close(); }
    OggMemoryFile(const OggMemoryFile&) = delete;
    OggMemoryFile& operator=(const OggMemoryFile&) = delete;

    // False when the decoder does not take the image; the record is then closed.
    bool Open(const uint8* data, uint32 size);
    void Close();
    [[nodiscard]] bool IsOpen() const { return pDecoder != nullptr; }
    bool Rewind();
    // Up to `count` bytes of interleaved 16-bit PCM: the bytes read (0 at the end), or -1 when the
    // decoder meets damaged data.
    int32 ReadPCM(void* destination, uint32 count);
    [[nodiscard]] uint32 GetChannelCount() const;
    [[nodiscard]] uint32 GetSampleRate() const;
    // Samples × channels × 2, in 64 bits since a header can claim any length; -1 when unknown.
    [[nodiscard]] int64 GetPCMByteLength() const;
    [[nodiscard]] float GetLength() const;
    [[nodiscard]] float GetCursor() const;
    [[nodiscard]] int64 GetPCMBytePosition() const;
    bool SeekPCMByte(int64 offset);

    // The decoder's callbacks over the image.
    size_t Read(void* destination, size_t size, size_t count);
    int Seek(int64 offset, int whence);
    long Tell() const { return long(iPosition); }

private:
    [[nodiscard]] bool IsSeekable() const;

    const uint8* pData = nullptr;
    uint32 iSize = 0;
    uint32 iPosition = 0;
    OggVorbis_File* pDecoder = nullptr;
    vorbis_info* pInfo = nullptr;
    vorbis_comment* pComment = nullptr;
};
}
