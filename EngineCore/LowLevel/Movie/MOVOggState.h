#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <atomic>

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

namespace Quorin::EngineCore
{
// The codec state of a movie: the Ogg layer, the Theora and Vorbis decoders and the positions the
// decode steps keep. Only the movie's decoding files see it, so the codec headers stay out of every
// file that shows a movie.
struct MOVOggState
{
    ogg_sync_state oSync;
    ogg_page oPage;
    ogg_packet oPacket;
    ogg_stream_state oTheoraStream;
    ogg_stream_state oVorbisStream;
    // Pages that begin a stream are tried in it before it becomes one of the two above.
    ogg_stream_state oProbeStream;

    theora_info oTheoraInfo;
    theora_comment oTheoraComment;
    theora_state oTheoraState;

    vorbis_info oVorbisInfo;
    vorbis_comment oVorbisComment;
    vorbis_dsp_state oVorbisDSP;
    vorbis_block oVorbisBlock;

    // 0 when the stream is absent, 1 to 3 while its headers are read.
    int32 iTheoraHeaders = 0;
    int32 iVorbisHeaders = 0;
    int32 bDataPageSeen = 0;
    // The Theora stream's last page arrived: a movie ending without it was cut short or damaged.
    bool bTheoraEnded = false;
    bool bSyncStarted = false;
    bool bInfoStarted = false;
    bool bTheoraDecoding = false;
    bool bVorbisDecoding = false;

    // The next byte of the file's buffer to hand to the sync layer.
    std::atomic<uint32> iReadPosition{0};

    int32 bVideoFrameReady = 0;
    // The decoder's last packet decoded: only then does it hold a picture to convert (a damaged packet
    // leaves its frame buffers in no state to read).
    bool bPictureValid = false;
    int64 iVideoGranule = 0;
    // End time of the frame held by the decoder (the main thread reads it as the playback cursor).
    std::atomic<double> fVideoTime{0.0};
    // Start time of the frame the new-frame flag stands for.
    double fNewFrameTime = 0.0;
    // Read by the main thread for the playback progress.
    std::atomic<int64> iBytesConsumed{0};

    int32 iPostProcessingMax = 0;
    int32 iPostProcessingLevel = 0;
    int32 iPostProcessingStep = 0;

    int32 bAudioReady = 0;
    double fAudioClock = 0.0;
};
}
