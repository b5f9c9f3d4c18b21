/*
 * Decodes an Ogg Vorbis image held in memory into interleaved 16-bit PCM. Open hands vorbisfile
 * callbacks that lead back to Read, Seek and Tell on the same object, so the library's work moves
 * iPosition, a byte offset into the compressed image, while the PCM position lives in the decoder.
 * The length, position and byte-seek methods go through IsSeekable and give fixed fallbacks when
 * it fails. Close returns the object to its empty state, ready for another Open.
 */
#include "EngineCore/LowLevel/Sound/OggMemoryFile.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
constexpr int kBytesPerSample = 2;

// Read gives back a count of bytes, which matches the element count because vorbisfile asks with
// an element size of 1.
size_t ReadCallback(void* destination, size_t size, size_t count, void* file)
{
    return static_cast<OggMemoryFile*>(file)->Read(destination, size, count);
}
int SeekCallback(void* file, ogg_int64_t offset, int whence) { return static_cast<OggMemoryFile*>(file)->Seek(offset, whence); }
int CloseCallback(void*) { return 1; }
long TellCallback(void* file) { return static_cast<OggMemoryFile*>(file)->Tell(); }
}

bool OggMemoryFile::Open(const uint8* data, uint32 size)
{
    Close();
    // The decoder's state lives with the library's own allocations, outside the engine's tags.
    pDecoder = static_cast<OggVorbis_File*>(std::calloc(1, sizeof(OggVorbis_File)));
    if (!pDecoder)
        return false;
    pData = data;
    // A null image counts as empty: Read then finds nothing to copy and the open fails like that
    // of an empty file.
    iSize = data ? size : 0;
    iPosition = 0;
    const ov_callbacks callbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};
    if (ov_open_callbacks(this, pDecoder, nullptr, 0, callbacks) != 0)
    {
        // A failed open leaves nothing for ov_clear to release.
        std::free(pDecoder);
        pDecoder = nullptr;
        pData = nullptr;
        iSize = iPosition = 0;
        return false;
    }
    // Both pointers lead into the decoder's own storage, so Close must null them along with it.
    pInfo = ov_info(pDecoder, -1);
    pComment = ov_comment(pDecoder, -1);
    return true;
}

void OggMemoryFile::Close()
{
    if (pDecoder)
    {
        // ov_clear releases what the decoder holds but not the structure itself, which came from
        // calloc in Open.
        ov_clear(pDecoder);
        std::free(pDecoder);
    }
    pDecoder = nullptr;
    pInfo = nullptr;
    pComment = nullptr;
    pData = nullptr;
    iSize = iPosition = 0;
}

bool OggMemoryFile::IsSeekable() const { return pDecoder && pInfo && ov_seekable(pDecoder); }

bool OggMemoryFile::Rewind() { return !pDecoder || (ov_seekable(pDecoder) && ov_pcm_seek(pDecoder, 0) == 0); }

int32 OggMemoryFile::ReadPCM(void* destination, uint32 count)
{
    if (!pDecoder)
        return -1;
    char* bytes = static_cast<char*>(destination);
    uint32 read = 0;
    int bitstream = 0;
    while (read < count)
    {
        // One call decodes at most a packet's worth, hence the loop. The arguments ask for
        // little-endian, 2-byte, signed samples.
        const long got = ov_read(pDecoder, bytes + read, int(count - read), 0, kBytesPerSample, 1, &bitstream);
        if (got == 0)
            break;
        // A hole or a damaged packet: the data is not what the file claims.
        if (got < 0)
            return -1;
        read += uint32(got);
    }
    return int32(read);
}

uint32 OggMemoryFile::GetChannelCount() const { return pInfo ? uint32(pInfo->channels) : 0; }

uint32 OggMemoryFile::GetSampleRate() const { return pInfo ? uint32(pInfo->rate) : 0; }

int64 OggMemoryFile::GetPCMByteLength() const
{
    if (!IsSeekable())
        return -1;
    const ogg_int64_t samples = ov_pcm_total(pDecoder, -1);
    return samples < 0 ? -1 : int64(samples) * pInfo->channels * kBytesPerSample;
}

float OggMemoryFile::GetLength() const
{
    if (!IsSeekable())
        return 0.0f;
    const double seconds = ov_time_total(pDecoder, -1);
    return seconds < 0.0 ? 0.0f : float(seconds);
}

// From the sample position: the library's own time query reads outside its tables once a failed seek
// has left the position unknown.
float OggMemoryFile::GetCursor() const
{
    if (!IsSeekable() || pInfo->rate <= 0)
        return 0.0f;
    const ogg_int64_t sample = ov_pcm_tell(pDecoder);
    return sample <= 0 ? 0.0f : float(double(sample) / double(pInfo->rate));
}

int64 OggMemoryFile::GetPCMBytePosition() const
{
    if (!IsSeekable())
        return 0;
    const ogg_int64_t sample = ov_pcm_tell(pDecoder);
    return sample < 0 ? 0 : int64(sample) * pInfo->channels * kBytesPerSample;
}

bool OggMemoryFile::SeekPCMByte(int64 offset)
{
    // The division below drops a partial frame: in stereo, offset 10 becomes 10 / 2 / 2 = sample
    // 2, which starts at byte 8.
    if (!IsSeekable() || pInfo->channels <= 0)
        return false;
    // A seek before the start lands on it.
    const int64 sample = offset < 0 ? 0 : offset / pInfo->channels / kBytesPerSample;
    ov_pcm_seek(pDecoder, sample);
    return true;
}

size_t OggMemoryFile::Read(void* destination, size_t size, size_t count)
{
    const uint64 wanted = uint64(size) * count;
    // Cannot wrap: Seek and Read both keep iPosition within iSize.
    const uint32 left = iSize - iPosition;
    const uint32 n = wanted < left ? uint32(wanted) : left;
    if (n)
        std::memcpy(destination, pData + iPosition, n);
    iPosition += n;
    return n;
}

int OggMemoryFile::Seek(int64 offset, int whence)
{
    switch (whence)
    {
    case SEEK_SET:
        iPosition = offset < 0 ? 0 : offset > int64(iSize) ? iSize : uint32(offset);
        break;
    case SEEK_CUR:
        // Moving back past the start stops at the start.
        if (offset < 0)
        {
            // Negating in unsigned arithmetic also holds for the lowest int64. With offset -10 at
            // position 4, back is 10 and the position becomes 0.
            const uint64 back = 0 - uint64(offset);
            iPosition = back > iPosition ? 0 : iPosition - uint32(back);
        }
        else
            iPosition = uint64(offset) > iSize - iPosition ? iSize : iPosition + uint32(offset);
        break;
    case SEEK_END:
        // The offset is not used: vorbisfile asks for the end with offset 0, then learns the
        // image's size through Tell.
        iPosition = iSize;
        break;
    default:
        return -1;
    }
    return 0;
}
}
