/*
 * Decodes an open movie in step with its clock. DecodeVideoOgg passes over late frames and stops
 * at one to show, ConvertFrameOgg writes that picture into the frame buffer, and UploadFrameOgg
 * gives the buffer to the texture; DecodeAudioOgg queues 16-bit samples in aPCM. Video and sound
 * share one file position and sync layer, so whichever runs out of packets feeds pages for both.
 * Conversion has to come before the next video decode, as it reads the picture the decoder holds.
 * kFlagBuffering marks a stream that cannot keep up, and sound is dropped while it is set.
 */
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVFrameConverter.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVOggState.h"

#include <algorithm>
#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// The stream window of the file manager: past half of it, the consumed front of a streaming file goes.
constexpr uint32 kDropConsumedAfter = 262144;
// Below this much data ahead, a streaming file waits for more rather than feeding crumbs.
constexpr uint32 kMinimumAhead = 16384;
// In seconds: how far the picture may trail the clock before the movie counts as buffering.
constexpr double kBufferingLag = 2.0;
// Decoded sound held ahead of the stream: what a device drains in a few seconds, no more.
constexpr uint64 kMaxQueuedSeconds = 4;

// Scales by 32767 on both sides, so -1.0 becomes -32767 and -32768 does not occur. Values outside
// the range are clamped first, as the cast could not hold them.
int16 ToSample(float value)
{
    if (value > 1.0f)
        return 32767;
    if (value < -1.0f)
        return -32767;
    return int16(std::nearbyint(value * 32767.0f));
}
}

// True tells the caller to stop decoding. The end takes two steps: EmptyWhenExhausted empties the
// buffer once its last byte is handed on, and the next decode step that finds no packet sees it
// empty here. An empty buffer means buffering while the file streams and the end of the movie
// otherwise.
bool MOVMovie::HandleOggEndOfData()
{
    MOVOggState& state = *pOgg;
    oFile.Lock(true);
    const bool empty = oFile.GetDataSize() == 0;
    oFile.Lock(false);
    if (state.iBytesConsumed <= 0 || !empty)
        return false;
    if (oFile.IsStreaming())
        SetFlags(kFlagBuffering);
    else if (!IsPaused())
    {
        Pause();
        if (!state.bTheoraEnded)
            Log::WarningF(LogCategory::kLoadSave, "Movie '%s' ends before its last page : damaged or cut short, played up to there", GetName().GetBuffer());
        // Packet bytes leave out the page headers, so their sum stays below the file size; setting
        // the total lets the progress reach 1.0.
        state.iBytesConsumed = oFile.GetTotalSize();
    }
    return true;
}

// Frees the front of a streaming file's window for new data. With the read position at 278528 and
// 300000 bytes held, 21472 bytes stay and reading goes on from 0.
void MOVMovie::DropConsumedOggData()
{
    MOVOggState& state = *pOgg;
    oFile.Lock(true);
    if (oFile.IsStreaming() && state.iReadPosition > kDropConsumedAfter)
    {
        // The removal and the new position belong under one lock, or a reader could pair the old
        // position with the shifted data.
        oFile.RemoveLeft(state.iReadPosition);
        state.iReadPosition = 0;
    }
    oFile.Lock(false);
}

// The data the sync layer has not taken yet; an exhausted buffer is emptied (true).
static bool EmptyWhenExhausted(File& file, std::atomic<uint32>& readPosition)
{
    // The test and the emptying share one lock, so bytes that arrive in between cannot be thrown
    // away unread.
    file.Lock(true);
    const bool exhausted = readPosition >= file.GetDataSize();
    if (exhausted)
    {
        file.SetDataSize(0);
        readPosition = 0;
    }
    file.Lock(false);
    return exhausted;
}

static uint32 GetBytesAhead(File& file, uint32 readPosition)
{
    file.Lock(true);
    const uint32 size = file.GetDataSize();
    file.Lock(false);
    // Gives 0 rather than a wrapped difference when the position is past the data.
    return size > readPosition ? size - readPosition : 0;
}

// Returns true when a new frame is ready to convert. Take 25 frames a second, frame 49 decoded
// last and the clock at 2.1: the frames at 2.00, 2.04 and 2.08 are decoded and passed over, and
// the one at 2.12 is kept, which makes four decoded.
bool MOVMovie::DecodeVideoOgg()
{
    MOVOggState& state = *pOgg;
    const float clock = GetClock();
    // The next frame is not due yet; nor while the converted one waits to be shown in its own frame
    // time: the decoder runs a frame ahead and would drop each frame it decodes before that draw. A
    // frame left unshown past its time (nothing draws the movie) no longer holds it: decoding goes on.
    if ((GetFlags() & kFlagOpenDeferred) || state.fVideoTime > double(clock) + fFrameDuration ||
        (IsFrameReady() && clock < fReadyFrameTime + fFrameDuration))
        return false;
    state.bVideoFrameReady = 0;
    // Late frames run without post-processing to save time; the working level is set again just
    // before the frame to show.
    int level = 0;
    theora_control(&state.oTheoraState, TH_DECCTL_SET_PPLEVEL, &level, sizeof(level));
    state.iPostProcessingLevel += state.iPostProcessingStep;
    // Starts at 1 for the frame to show; each late frame adds one.
    uint32 decoded = 1;
    while (state.iTheoraHeaders && !state.bVideoFrameReady)
    {
        if (!NextOggPacket(true))
        {
            if (HandleOggEndOfData() || EmptyWhenExhausted(oFile, state.iReadPosition))
                break;
            if (oFile.IsStreaming())
            {
                oFile.Lock(true);
                const bool drop = state.iReadPosition > kDropConsumedAfter;
                oFile.Lock(false);
                // Leaving the loop leads to DropConsumedOggData, which makes room in the window
                // before more is fed.
                if (drop)
                    break;
                if (GetBytesAhead(oFile, state.iReadPosition) < kMinimumAhead)
                {
                    // With the clock at 12.5 and the picture at 10.0 the lag is 2.5 seconds, and
                    // the movie buffers; a shorter wait clears the flag.
                    if (double(clock) - state.fVideoTime > kBufferingLag)
                        SetFlags(kFlagBuffering);
                    else
                        ClearFlags(kFlagBuffering);
                    return state.bVideoFrameReady;
                }
            }
            if (!FeedOgg())
                break;
            DistributeOggPages();
            continue;
        }
        state.iBytesConsumed += state.oPacket.bytes;
        const double duration = fFrameDuration;
        // Before the first frame the decoder has no position to count from, so that packet is
        // decoded first and timed afterwards.
        const bool first = !(state.fVideoTime > 0.0);
        if (!first)
        {
            // The packet's frame follows the decoder's last one.
            state.iVideoGranule = state.oTheoraState.granulepos;
            state.fVideoTime = double(theora_granule_frame(&state.oTheoraState, state.iVideoGranule) + 1) * duration;
            if (state.fVideoTime < double(clock))
            {
                // Late: decoded to keep the decoder going, never shown, without post-processing.
                state.bPictureValid = theora_decode_packetin(&state.oTheoraState, &state.oPacket) >= 0;
                // Asks for one level less at the next call, down to 0.
                state.iPostProcessingStep = state.iPostProcessingLevel > 0 ? -1 : 0;
                ++decoded;
                continue;
            }
        }
        // A level outside the decoder's range is not passed on, and the decoder then keeps the 0
        // set at the top.
        if (state.iPostProcessingLevel >= 0 && state.iPostProcessingLevel <= state.iPostProcessingMax)
            theora_control(&state.oTheoraState, TH_DECCTL_SET_PPLEVEL, &state.iPostProcessingLevel, sizeof(state.iPostProcessingLevel));
        // A damaged packet still ends the step as its frame; bPictureValid then keeps
        // ConvertFrameOgg from reading it.
        state.bPictureValid = theora_decode_packetin(&state.oTheoraState, &state.oPacket) >= 0;
        const int64 frame = theora_granule_frame(&state.oTheoraState, state.oTheoraState.granulepos);
        if (first)
        {
            state.iVideoGranule = state.oTheoraState.granulepos;
            state.fVideoTime = double(frame + 1) * duration;
        }
        // The picture shows from its own start on the clock: the first one at once.
        state.fNewFrameTime = double(frame > 0 ? frame : 0) * duration;
        // More than a quarter of a frame in hand, 0.01 seconds at 25 frames a second, allows one
        // level more next time. This replaces a lowering set by a late frame in the same call.
        if (state.fVideoTime - double(clock) > 0.25 * duration)
            state.iPostProcessingStep = state.iPostProcessingLevel < state.iPostProcessingMax ? 1 : 0;
        UpdateCatchUpWindow(decoded);
        state.bVideoFrameReady = 1;
    }
    DropConsumedOggData();
    return state.bVideoFrameReady;
}

// Sets how far the sound may run ahead while the picture catches up. Four frames decoded at 25 a
// second give 0.16 seconds. If later steps decode one frame each, the window is 0 for three steps
// while the remembered count falls from 4 to 1, then 0.04.
void MOVMovie::UpdateCatchUpWindow(uint32 decoded)
{
    if (decoded < iFramesInLastStep || fFrameRate <= float(decoded))
    {
        fCatchUpWindow = 0.0f;
        iFramesInLastStep = iFramesInLastStep ? iFramesInLastStep - 1 : 0;
    }
    else
    {
        fCatchUpWindow = float(decoded) * fFrameDuration;
        iFramesInLastStep = decoded;
    }
}

// Interleaves the decoder's separate channels, left before right for stereo. Past the limit,
// 384000 values for stereo at 48000 Hz, samples are dropped; the limit is a multiple of the
// channel count, so the cut falls between whole sample frames.
void MOVMovie::AppendAudio(float** pcm, uint32 frames, uint32 channels)
{
    const uint64 limit = uint64(channels) * uint64(pOgg->oVorbisInfo.rate) * kMaxQueuedSeconds;
    MutexLock lock(oAudioLock);
    for (uint32 i = 0; i < frames; ++i)
        for (uint32 channel = 0; channel < channels; ++channel)
            if (aPCM.GetCount() < limit)
                aPCM.Add(ToSample(pcm[channel][i]));
}

bool MOVMovie::DecodeAudioOgg()
{
    MOVOggState& state = *pOgg;
    if (!state.bVorbisDecoding || (GetFlags() & kFlagOpenDeferred))
        return false;
    {
        MutexLock lock(oAudioLock);
        if (aPCM.GetCount())
        {
            // Samples still waiting are offered again and nothing is decoded until ConsumeAudio
            // takes them.
            state.bAudioReady = 1;
            return true;
        }
    }
    const double clock = GetClock();
    if (state.fAudioClock == 0.0)
    {
        // The first call only sets the sound clock, starting it behind the movie clock by the
        // catch-up window.
        state.fAudioClock = clock - fCatchUpWindow;
        return true;
    }
    const uint32 channels = uint32(state.oVorbisInfo.channels);
    const double rate = double(state.oVorbisInfo.rate);
    int64 minimum = int64(rate * std::floor(0.5 * fFrameDuration));
    do
    {
        float** pcm = nullptr;
        const int available = vorbis_synthesis_pcmout(&state.oVorbisDSP, &pcm);
        if (available > 0)
        {
            // Sound too far behind the clock is decoded but not queued, which lets it catch up.
            // With window and frame both 0.04, a piece at 2.00 is kept until the clock passes
            // 2.08.
            if (!(GetFlags() & kFlagBuffering) && clock <= state.fAudioClock + fCatchUpWindow + fFrameDuration)
                AppendAudio(pcm, uint32(available), channels);
            // Taken off the decoder whether queued or not, and the sound clock moves on with it:
            // 1024 samples at 48000 Hz are 0.0213 seconds.
            vorbis_synthesis_read(&state.oVorbisDSP, available);
            state.fAudioClock += double(available) / rate;
            minimum -= available;
        }
        else if (NextOggPacket(false))
        {
            state.iBytesConsumed += state.oPacket.bytes;
            // A packet that does not decode is skipped and the loop goes on to the next.
            if (vorbis_synthesis(&state.oVorbisBlock, &state.oPacket) == 0)
                vorbis_synthesis_blockin(&state.oVorbisDSP, &state.oVorbisBlock);
        }
        else
        {
            if (HandleOggEndOfData() || EmptyWhenExhausted(oFile, state.iReadPosition))
                break;
            DropConsumedOggData();
            // Less than kMinimumAhead is left alone here; DecodeVideoOgg feeds the tail of a file
            // that no longer streams, sound pages included.
            if (GetBytesAhead(oFile, state.iReadPosition) < kMinimumAhead || !FeedOgg())
                break;
            DistributeOggPages();
        }
    } while (minimum > 0 || state.fAudioClock <= clock + fCatchUpWindow);
    MutexLock lock(oAudioLock);
    state.bAudioReady = !(GetFlags() & kFlagBuffering) && aPCM.GetCount() ? 1 : 0;
    return true;
}

// Finds the visible rectangle in the decoder's planes and converts it into pFrameBuffer; false
// leaves the time of the ready frame as it was.
bool MOVMovie::ConvertFrameOgg()
{
    MOVOggState& state = *pOgg;
    if ((GetFlags() & kFlagOpenDeferred) || !pFrameBuffer || !pTexture || !state.bTheoraDecoding || !state.bPictureValid)
        return false;
    yuv_buffer picture;
    // The planes belong to the decoder and hold this picture only until it decodes again.
    if (theora_decode_YUVout(&state.oTheoraState, &picture) != 0 || !picture.y || !picture.u || !picture.v)
        return false;
    // The picture starts at its offsets (from the top left) in the coded frame the decoder holds.
    const uint32 x = state.oTheoraInfo.offset_x, y = state.oTheoraInfo.offset_y;
    if (picture.y_width <= 0 || picture.y_height <= 0 || picture.uv_width <= 0 || picture.uv_height <= 0 || x >= uint32(picture.y_width) ||
        y >= uint32(picture.y_height))
        return false;
    // The offset is scaled to the smaller chroma plane: 16 in a luma width of 1920 becomes 8 in a
    // chroma width of 960.
    const uint32 chromaX = uint32(uint64(x) * uint32(picture.uv_width) / uint32(picture.y_width));
    const uint32 chromaY = uint32(uint64(y) * uint32(picture.uv_height) / uint32(picture.y_height));
    // Never past the texture, nor past the planes the decoder holds.
    const uint32 columns = std::min({uint32(iVideoWidth), uint32(iTextureWidth), uint32(picture.y_width) - x, 2 * (uint32(picture.uv_width) - chromaX)});
    // One chroma row serves two picture rows, hence the factor 2. With 1088 coded rows, 544 chroma
    // rows and an offset of 8, both planes allow 1080.
    const uint32 rows = std::min({uint32(iVideoHeight), uint32(iTextureHeight), uint32(picture.y_height) - y, 2 * (uint32(picture.uv_height) - chromaY)});
    const MOVFrameConverter::Picture planes = {picture.y + int64(y) * picture.y_stride + x, picture.u + int64(chromaY) * picture.uv_stride + chromaX,
                                               picture.v + int64(chromaY) * picture.uv_stride + chromaX, picture.y_stride, picture.uv_stride};
    // The row length follows the texture, not the picture, so a narrower picture still starts each
    // row in the right place.
    const uint32 stride = uint32(iTextureWidth) * pTexture->GetBytesPerPixel();
    // Bottom row first: the picture's last row lands on the texture's first.
    if (!MOVFrameConverter::Convert(planes, columns, rows, pFrameBuffer, stride, pTexture->GetPixelFormat(), GetFlags() & kFlagColorKey,
                                    iColorKey.load(std::memory_order_acquire)))
        return false;
    // DecodeVideoOgg holds the next decode by this time while the frame waits to be shown.
    fReadyFrameTime = float(state.fNewFrameTime);
    return true;
}

void MOVMovie::UploadFrameOgg()
{
    // Sends the whole buffer at texture size, even where the picture covers less of it.
    if (pTexture && pFrameBuffer)
        pTexture->Update({.pPixels = pFrameBuffer, .iPixelBytes = iFrameBufferSize, .iWidth = iTextureWidth, .iHeight = iTextureHeight});
}

void MOVMovie::LeaveBufferingWhenReady()
{
    // Buffering ends once the picture has reached the clock and the window is more than half full.
    if (IsOgg() && pOgg->fVideoTime >= double(GetClock()) && GetBufferingProgress() > 0.5f)
    {
        // Sound decoded while buffering was dropped, so its clock restarts at the picture's time.
        pOgg->fAudioClock = pOgg->fVideoTime;
        ClearFlags(kFlagBuffering);
    }
}
}
