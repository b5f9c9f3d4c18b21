// A recording of the microphone as an Ogg Vorbis file.
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kMaxEncodedReserve = 0x80000;
constexpr uint32 kPieceBytes = 16384;

// Copies header and body at once, because the page points into the stream's own memory, which the
// next libogg call may reuse.
void AppendPage(Buffer& out, const ogg_page& page)
{
    out.ReserveDoubling(out.GetDataSize() + uint32(page.header_len + page.body_len));
    out.AddData(uint32(page.header_len), page.header);
    out.AddData(uint32(page.body_len), page.body);
}
}

bool SNDDevice::EncodeRecording()
{
    oEncodedRecording.SetDataSize(0);
    const uint32 pcmBytes = oRecordedPCM.GetDataSize();
    const float wanted = float(pcmBytes) * fRecordingQuality;
    // Only a first guess at the size: 441000 bytes at quality 0.5 reserve 220500, and 512 KiB is
    // the most. AppendPage grows the buffer when more is needed.
    oEncodedRecording.Reserve(wanted < float(kMaxEncodedReserve) ? uint32(wanted) : kMaxEncodedReserve);

    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 1, long(iMicrophoneRate), fRecordingQuality) != 0)
    {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "Kalvo/Brix3D");
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    std::srand(unsigned(std::time(nullptr)));
    ogg_stream_state stream;
    // The random number is the stream's serial number, which tells logical Ogg streams apart.
    ogg_stream_init(&stream, std::rand());

    ogg_packet headers[3];
    vorbis_analysis_headerout(&dsp, &comment, &headers[0], &headers[1], &headers[2]);
    for (ogg_packet& header : headers)
        ogg_stream_packetin(&stream, &header);
    ogg_page page;
    // Flushing puts the three headers on pages of their own, since Vorbis audio must begin on a
    // fresh page.
    while (ogg_stream_flush(&stream, &page))
        AppendPage(oEncodedRecording, page);

    const uint8* pcm = oRecordedPCM.GetData();
    bool ended = false, lastPage = false;
    for (uint32 at = 0; !ended;)
    {
        // Takes up to 8192 samples a round. With 5 bytes left, two samples are written and the
        // position moves by 5; the next round finds none, writes the end mark and finishes. An
        // empty buffer goes straight to the end mark.
        const uint32 piece = pcmBytes - at < kPieceBytes ? pcmBytes - at : kPieceBytes;
        const uint32 samples = piece / 2;
        if (samples)
        {
            float** channels = vorbis_analysis_buffer(&dsp, int(samples));
            for (uint32 i = 0; i < samples; ++i)
            {
                int16 sample;
                std::memcpy(&sample, pcm + at + 2 * i, sizeof(sample));
                // Dividing by 32768 brings the samples into the range from -1 to just under 1 that
                // the encoder expects.
                channels[0][i] = float(sample) * (1.0f / 32768.0f);
            }
        }
        // Nothing left: a write of 0 marks the end.
        vorbis_analysis_wrote(&dsp, int(samples));
        at += samples ? piece : 0;
        // One write can complete several blocks or none, so blocks are drawn until the encoder
        // wants more input.
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            // No packet is taken here, because the bitrate manager hands packets out through the
            // flush below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                while (!lastPage && ogg_stream_pageout(&stream, &page))
                {
                    AppendPage(oEncodedRecording, page);
                    lastPage = ogg_page_eos(&page) != 0;
                }
            }
        }
        // An odd last byte is no sample.
        ended = samples == 0;
    }
    // Pushes out a partly filled last page if the end-of-stream page has not come yet.
    while (!lastPage && ogg_stream_flush(&stream, &page))
    {
        AppendPage(oEncodedRecording, page);
        lastPage = ogg_page_eos(&page) != 0;
    }

    // Cleared in reverse order of set-up; the info goes last because the encoder state refers to
    // it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}
}
