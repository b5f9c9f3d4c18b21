/*
 * Opens and closes the Ogg side of a movie and reports its progress. Bytes go from the file buffer
 * through FeedOgg into the sync layer, come out as pages that PushPage offers to the Theora and
 * Vorbis streams, and leave as packets through NextOggPacket. OpenOgg opens the file, reads the
 * headers and starts the decoders, or ends as deferred when too little of a streaming file is
 * there. The header counts and started flags in MOVOggState say which codec parts exist, and
 * CloseOgg frees by them. The samples in aPCM are guarded by oAudioLock.
 */
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVOggState.h"

#include <cmath>
#include <cstring>
#include <new>

namespace Quorin::EngineCore
{
namespace
{
// The most the sync layer takes in one go, so that no step copies a whole file.
constexpr uint32 kFeedBytes = 16384;
// The sound tracks the movie stream plays: mono or stereo at a rate a device can take.
constexpr uint32 kMaxAudioChannels = 2;
// A long, as the rate in vorbis_info is, so the comparison needs no cast.
constexpr long kMaxAudioRate = 192000;

// Offers the page to both streams without sorting: ogg_stream_pagein refuses a page whose serial
// number is not the stream's own. A stream with a header count of 0 is skipped because its state
// is not set up.
void PushPage(MOVOggState& state, ogg_page& page)
{
    // The end mark counts only on a page the Theora stream took; the sound stream's last page
    // carries one too.
    if (state.iTheoraHeaders && ogg_stream_pagein(&state.oTheoraStream, &page) == 0 && ogg_page_eos(&page))
        state.bTheoraEnded = true;
    if (state.iVorbisHeaders)
        ogg_stream_pagein(&state.oVorbisStream, &page);
}
}

// Copies the next piece of the file buffer into the sync layer and returns its size, 0 when
// nothing new is there. With 40000 bytes in the buffer and the read position at 32768, it hands
// over the remaining 7232.
uint32 MOVMovie::FeedOgg()
{
    MOVOggState& state = *pOgg;
    uint32 fed = 0;
    oFile.Lock(true);
    const uint32 size = oFile.GetDataSize();
    // The comparison also keeps the unsigned subtraction below from wrapping.
    if (size && state.iReadPosition < size)
    {
        fed = size - state.iReadPosition < kFeedBytes ? size - state.iReadPosition : kFeedBytes;
        char* room = ogg_sync_buffer(&state.oSync, long(fed));
        if (room)
        {
            std::memcpy(room, oFile.GetData() + state.iReadPosition, fed);
            ogg_sync_wrote(&state.oSync, long(fed));
            state.iReadPosition += fed;
        }
        else
            fed = 0;
    }
    oFile.Lock(false);
    return fed;
}

// Empties the sync layer of whole pages. A negative result means bytes were skipped to find the
// next page, so the loop goes on; 0 means more data is needed.
void MOVMovie::DistributeOggPages()
{
    MOVOggState& state = *pOgg;
    for (int result; (result = ogg_sync_pageout(&state.oSync, &state.oPage)) != 0;)
        if (result > 0)
            PushPage(state, state.oPage);
}

// Leaves the packet in the shared oPacket, whose data points into the stream's own memory: use it
// before taking another packet or pushing more pages.
bool MOVMovie::NextOggPacket(bool video)
{
    MOVOggState& state = *pOgg;
    ogg_stream_state& stream = video ? state.oTheoraStream : state.oVorbisStream;
    // A gap in the stream (-1) is skipped: the packets after it still decode.
    for (int result; (result = ogg_stream_packetout(&stream, &state.oPacket)) != 0;)
        if (result > 0)
            return true;
    return false;
}

bool MOVMovie::OpenOggFile(const String* path)
{
    // A file still streaming stays open and goes on streaming.
    if (oFile.IsOpen() && oFile.IsStreaming())
        return true;
    // Movies play while they arrive when a file manager streams them in.
    const bool streamed = CoreServices::GetFileManager() != nullptr;
    if (path)
        return oFile.OpenForLoad(path->GetBuffer(), true, nullptr, true, streamed);
    return OpenForLoad(oFile, true, nullptr, false, streamed);
}

bool MOVMovie::HasStreamRoom()
{
    oFile.Lock(true);
    const bool room = oFile.GetDataSize() < oFile.GetCapacity();
    oFile.Lock(false);
    return room;
}

// True with kFlagOpenDeferred clear means the decoders run; true with it set means the open must
// be tried again when more data is there; false means the movie cannot be played.
bool MOVMovie::OpenOgg(const String* path)
{
    if (!pOgg && !(pOgg = QUORIN_NEW(MOVOggState, kMemoryTagMovies)))
        return false;
    MOVOggState& state = *pOgg;
    // A repeated attempt reads the headers again from the first byte, since CloseOgg has thrown
    // away what the last attempt parsed.
    state.iReadPosition = 0;
    if (!OpenOggFile(path))
        return false;
    oFile.Lock(true);
    const bool empty = oFile.GetDataSize() == 0;
    oFile.Lock(false);
    if (empty)
    {
        // Nothing of the codecs is set up yet, so this way out needs no CloseOgg.
        SetFlags(kFlagOpenDeferred);
        return true;
    }
    ClearFlags(kFlagOpenDeferred);
    ogg_sync_init(&state.oSync);
    vorbis_info_init(&state.oVorbisInfo);
    vorbis_comment_init(&state.oVorbisComment);
    theora_comment_init(&state.oTheoraComment);
    theora_info_init(&state.oTheoraInfo);
    // From here on CloseOgg has these structures to free, and the two flags tell it so.
    state.bSyncStarted = state.bInfoStarted = true;
    // A movie needs a picture stream, while one without sound is accepted.
    if (!ReadOggHeaders() || !state.iTheoraHeaders)
    {
        // A file still arriving is tried again once more of it is there. A full window gets no more
        // before the movie takes some, which it never does without its headers: what is there is
        // all there will be, and it is no movie.
        if (oFile.IsStreaming() && HasStreamRoom())
            SetFlags(kFlagOpenDeferred);
        // The deferred flag has to be set before this call, because CloseOgg keeps the file open
        // by it.
        CloseOgg();
        return GetFlags() & kFlagOpenDeferred;
    }
    if (!StartOggDecoders())
    {
        CloseOgg();
        return false;
    }
    return true;
}

// Works in two passes: the first tries the opening page of each stream on both codecs, the second
// reads on until each stream found has its three headers. It fails when the data runs out first or
// a header is damaged.
bool MOVMovie::ReadOggHeaders()
{
    MOVOggState& state = *pOgg;
    // The pages that begin streams, up to the first data page.
    while (!state.bDataPageSeen && FeedOgg())
        while (!state.bDataPageSeen && ogg_sync_pageout(&state.oSync, &state.oPage) > 0)
        {
            // Ogg puts the opening pages of its streams before any other page, so no new stream is
            // expected after this one. The page is pushed rather than dropped, as it can hold the
            // next headers.
            if (!ogg_page_bos(&state.oPage))
            {
                PushPage(state, state.oPage);
                state.bDataPageSeen = 1;
                break;
            }
            ogg_stream_init(&state.oProbeStream, ogg_page_serialno(&state.oPage));
            ogg_stream_pagein(&state.oProbeStream, &state.oPage);
            if (ogg_stream_packetout(&state.oProbeStream, &state.oPacket) != 1)
            {
                ogg_stream_clear(&state.oProbeStream);
                continue;
            }
            state.iBytesConsumed += state.oPacket.bytes;
            if (!state.iTheoraHeaders && theora_decode_header(&state.oTheoraInfo, &state.oTheoraComment, &state.oPacket) >= 0)
            {
                // The byte copy hands the probe's buffers over to the chosen stream. The probe
                // must not be cleared on this path, or the stream would point at freed memory; the
                // next ogg_stream_init starts it afresh.
                std::memcpy(&state.oTheoraStream, &state.oProbeStream, sizeof(ogg_stream_state));
                state.iTheoraHeaders = 1;
            }
            else if (!state.iVorbisHeaders && vorbis_synthesis_headerin(&state.oVorbisInfo, &state.oVorbisComment, &state.oPacket) >= 0)
            {
                std::memcpy(&state.oVorbisStream, &state.oProbeStream, sizeof(ogg_stream_state));
                state.iVorbisHeaders = 1;
            }
            else
                ogg_stream_clear(&state.oProbeStream);
        }
    // The rest of the headers of each stream found.
    while ((state.iTheoraHeaders && state.iTheoraHeaders < 3) || (state.iVorbisHeaders && state.iVorbisHeaders < 3))
    {
        // Stopping at three leaves the first data packet in the stream for the decoder.
        while (state.iTheoraHeaders && state.iTheoraHeaders < 3 && NextOggPacket(true))
        {
            state.iBytesConsumed += state.oPacket.bytes;
            if (theora_decode_header(&state.oTheoraInfo, &state.oTheoraComment, &state.oPacket) < 0)
                return false;
            ++state.iTheoraHeaders;
        }
        while (state.iVorbisHeaders && state.iVorbisHeaders < 3 && NextOggPacket(false))
        {
            state.iBytesConsumed += state.oPacket.bytes;
            if (vorbis_synthesis_headerin(&state.oVorbisInfo, &state.oVorbisComment, &state.oPacket) < 0)
                return false;
            ++state.iVorbisHeaders;
        }
        // Takes one page at a time and reads the file only when the sync layer has none. The
        // header counts are tested again because the loops above may just have completed them, and
        // a file with no more bytes must not fail then.
        if (ogg_sync_pageout(&state.oSync, &state.oPage) > 0)
            PushPage(state, state.oPage);
        else if (((state.iTheoraHeaders && state.iTheoraHeaders < 3) || (state.iVorbisHeaders && state.iVorbisHeaders < 3)) && !FeedOgg())
            return false;
    }
    return true;
}

// Checks the sizes in the header, then starts Theora and, if there is a sound track, Vorbis.
// Trouble with the picture fails the open, while trouble with the sound only drops the sound
// track.
bool MOVMovie::StartOggDecoders()
{
    MOVOggState& state = *pOgg;
    // The offset sums in the check below are made in 64 bits, since in 32 bits a large offset
    // could wrap round and pass.
    const theora_info& info = state.oTheoraInfo;
    // The frame buffer and the texture are sized from the header: a size past any texture is damage.
    // The picture is a rectangle of the coded frame, which Theora pads to multiples of 16.
    if (!info.width || !info.height || info.width > kMaxVideoSide || info.height > kMaxVideoSide || !info.frame_width || !info.frame_height ||
        uint64(info.offset_x) + info.frame_width > info.width || uint64(info.offset_y) + info.frame_height > info.height)
    {
        Log::WarningF(LogCategory::kLoadSave, "Movie '%s' : frame size %ux%u (picture %ux%u at %u, %u) refused", GetName().GetBuffer(),
                      unsigned(info.width), unsigned(info.height), unsigned(info.frame_width), unsigned(info.frame_height), unsigned(info.offset_x),
                      unsigned(info.offset_y));
        return false;
    }
    if (theora_decode_init(&state.oTheoraState, &state.oTheoraInfo) != 0)
        return false;
    // Set as soon as the decoder exists, so that CloseOgg clears it whatever happens later.
    state.bTheoraDecoding = true;
    theora_control(&state.oTheoraState, TH_DECCTL_GET_PPLEVEL_MAX, &state.iPostProcessingMax, sizeof(state.iPostProcessingMax));
    // Starts at the best quality; DecodeVideoOgg moves the level down when it falls behind and up
    // again when it has time to spare.
    state.iPostProcessingLevel = state.iPostProcessingMax;
    theora_control(&state.oTheoraState, TH_DECCTL_SET_PPLEVEL, &state.iPostProcessingLevel, sizeof(state.iPostProcessingLevel));
    state.iPostProcessingStep = 0;
    if (state.iVorbisHeaders)
    {
        const vorbis_info& sound = state.oVorbisInfo;
        if (sound.channels < 1 || uint32(sound.channels) > kMaxAudioChannels || sound.rate < 1 || sound.rate > kMaxAudioRate)
        {
            Log::WarningF(LogCategory::kLoadSave, "Movie '%s' : sound track of %d channels at %ld Hz not played", GetName().GetBuffer(),
                          sound.channels, sound.rate);
            ogg_stream_clear(&state.oVorbisStream);
            // With the count at 0 the movie counts as silent: PushPage skips the cleared stream
            // and the channel count and sample rate read 0.
            state.iVorbisHeaders = 0;
        }
        else if (vorbis_synthesis_init(&state.oVorbisDSP, &state.oVorbisInfo) == 0)
        {
            vorbis_block_init(&state.oVorbisDSP, &state.oVorbisBlock);
            state.bVorbisDecoding = true;
            MutexLock lock(oAudioLock);
            // Room for one more second of samples: stereo at 44100 Hz takes 88200 values.
            aPCM.Reserve(uint64(aPCM.GetCount()) + uint64(sound.channels) * uint64(sound.rate));
        }
        else
        {
            ogg_stream_clear(&state.oVorbisStream);
            state.iVorbisHeaders = 0;
        }
    }
    // Pages still in the sync layer after the headers go to their streams now. This comes after
    // the sound track is settled, as PushPage goes by iVorbisHeaders.
    DistributeOggPages();
    // A header of 30000/1001 gives about 29.97 frames a second and 0.0334 seconds a frame. A zero
    // denominator or a rate near zero gives a duration of 0 instead of a division by zero.
    const float rate = info.fps_denominator ? float(info.fps_numerator) / float(info.fps_denominator) : 0.0f;
    fFrameRate = std::isfinite(rate) ? rate : 0.0f;
    fFrameDuration = std::fabs(fFrameRate) >= 1e-6f ? 1.0f / fFrameRate : 0.0f;
    fCatchUpWindow = fFrameDuration;
    // The picture size, not the padded coded size: 1080 rows where the coded frame has 1088.
    iVideoWidth = uint16(info.frame_width);
    iVideoHeight = uint16(info.frame_height);
    return true;
}

// Frees what the flags and header counts say was set up, then puts the state back to new. It
// serves a failed open as well as a deferred one, so parts may be missing.
void MOVMovie::CloseOgg()
{
    MOVOggState& state = *pOgg;
    {
        MutexLock lock(oAudioLock);
        aPCM.RemoveAll(false);
        state.bAudioReady = 0;
    }
    if (state.iVorbisHeaders)
        ogg_stream_clear(&state.oVorbisStream);
    if (state.bVorbisDecoding)
    {
        // The block goes before the decoder state it belongs to, and both go before the
        // vorbis_info below, which the decoder points to.
        vorbis_block_clear(&state.oVorbisBlock);
        vorbis_dsp_clear(&state.oVorbisDSP);
    }
    if (state.iTheoraHeaders)
        ogg_stream_clear(&state.oTheoraStream);
    if (state.bTheoraDecoding)
        theora_clear(&state.oTheoraState);
    if (state.bInfoStarted)
    {
        vorbis_comment_clear(&state.oVorbisComment);
        vorbis_info_clear(&state.oVorbisInfo);
        theora_comment_clear(&state.oTheoraComment);
        theora_info_clear(&state.oTheoraInfo);
    }
    if (state.bSyncStarted)
        ogg_sync_clear(&state.oSync);
    // A deferred movie keeps its file, so the data goes on arriving for the next attempt.
    if (!(GetFlags() & kFlagOpenDeferred))
        oFile.Close();
    // Everything back to a new state: headers, decoders, video and audio positions.
    state.~MOVOggState();
    // Rebuilt in place because the atomic members rule out assigning a fresh state; pOgg stays
    // valid. The empty parentheses also zero the codec structures, which have no initialisers.
    new (&state) MOVOggState();
    fFrameRate = 0.0f;
}

// Progress ----------------------------------------------------------------------------------------------

float MOVMovie::GetPlaybackProgressOgg() const
{
    // The share of the file's bytes consumed as packets: 500000 of 2000000 gives 0.25. It is held
    // at 0.99 until the stream has ended and the count reaches the total.
    const uint32 total = oFile.GetTotalSize();
    if (!total)
        return 0.0f;
    const int64 consumed = pOgg->iBytesConsumed.load(std::memory_order_relaxed);
    if (consumed < int64(total) || oFile.IsStreaming())
    {
        const float progress = float(double(consumed) / double(total));
        return progress < 0.99f ? progress : 0.99f;
    }
    return 1.0f;
}

// How full the stream window is: 65536 bytes in a window of 262144 give 0.25. A file that no
// longer streams, or whose bytes have all been handed on, counts as full.
float MOVMovie::GetBufferingProgressOgg()
{
    oFile.Lock(true);
    const uint32 size = oFile.GetDataSize();
    const uint32 capacity = oFile.GetCapacity();
    oFile.Lock(false);
    if (!size)
        return 0.0f;
    if (!oFile.IsStreaming() || pOgg->iReadPosition >= size)
        return 1.0f;
    if (!capacity)
        return 0.0f;
    const float progress = float(size) / float(capacity);
    return progress < 0.99f ? progress : 0.99f;
}

float MOVMovie::GetPlaybackCursor() const { return IsOgg() ? float(pOgg->fVideoTime) : 0.0f; }

// Sound side --------------------------------------------------------------------------------------------

bool MOVMovie::IsAudioReady() { return IsOgg() && pOgg->bAudioReady == 1; }

uint32 MOVMovie::GetAudioChannelCount() const { return IsOgg() && pOgg->iVorbisHeaders ? uint32(pOgg->oVorbisInfo.channels) : 0; }

uint32 MOVMovie::GetAudioSampleRate() const { return IsOgg() && pOgg->iVorbisHeaders ? uint32(pOgg->oVorbisInfo.rate) : 0; }

void MOVMovie::ConsumeAudio()
{
    if (!IsOgg())
        return;
    // The back end holds the audio lock around this call.
    aPCM.RemoveAll(false);
    // Emptying the queue is what lets DecodeAudioOgg go on, since it decodes nothing while samples
    // wait.
    pOgg->bAudioReady = 0;
}
}
