#pragma once

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace Quorin::Tools
{
// Interleaved 16-bit samples of a sine wave.
inline std::vector<int16_t> MakeSine(double frequency, double seconds, uint32_t rate, uint32_t channels, double amplitude)
{
    const size_t frames = size_t(seconds * rate + 0.5);
    std::vector<int16_t> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            samples[i * channels + c] = int16_t(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * frequency * double(i) / rate)));
    return samples;
}

// Mono white noise from a fixed generator: it compresses badly, so its file has many pages.
inline std::vector<int16_t> MakeNoise(double seconds, uint32_t rate, double amplitude)
{
    std::vector<int16_t> samples(size_t(seconds * rate));
    uint32_t state = 1;
    for (int16_t& sample : samples)
    {
        state = state * 1664525u + 1013904223u;
        sample = int16_t(amplitude * int16_t(state >> 16));
    }
    return samples;
}

// Encodes interleaved 16-bit samples with the reference encoder and hands each packet on in order:
// the three headers first (`header` true), then the audio packets. Containers (a plain Ogg Vorbis file,
// a movie with a sound track) decide how the packets become pages.
template <typename OnPacket>
void EncodeVorbisPackets(const std::vector<int16_t>& samples, uint32_t rate, uint32_t channels, float quality, OnPacket&& onPacket)
{
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, long(channels), long(rate), quality);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    onPacket(header, true);
    onPacket(headerComment, true);
    onPacket(headerCode, true);

    const size_t frames = samples.size() / channels;
    constexpr size_t kChunk = 1024;
    for (size_t at = 0;; at += kChunk)
    {
        const size_t count = at >= frames ? 0 : at + kChunk <= frames ? kChunk : frames - at;
        float** buffer = vorbis_analysis_buffer(&dsp, int(kChunk));
        for (size_t i = 0; i < count; ++i)
            for (uint32_t c = 0; c < channels; ++c)
                buffer[c][i] = float(samples[(at + i) * channels + c]) / 32768.0f;
        // A write of 0 frames marks the end of the stream.
        vorbis_analysis_wrote(&dsp, int(count));
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
                onPacket(packet, false);
        }
        if (count == 0)
            break;
    }
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
}

// Appends the pages an Ogg stream has ready (all of them, the last one cut short, with `all`).
inline void AppendOggPages(ogg_stream_state& stream, bool all, std::string& out)
{
    ogg_page page;
    while (all ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page))
    {
        out.append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
        out.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
    }
}

// Encodes interleaved 16-bit samples as an Ogg Vorbis file image, with the reference encoder.
inline std::string EncodeOggVorbis(const std::vector<int16_t>& samples, uint32_t rate, uint32_t channels, float quality = 0.6f)
{
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    std::string out;
    bool headersWritten = false;
    EncodeVorbisPackets(samples, rate, channels, quality, [&](ogg_packet& packet, bool header) {
        if (!header && !headersWritten)
        {
            AppendOggPages(stream, true, out);
            headersWritten = true;
        }
        ogg_stream_packetin(&stream, &packet);
        if (!header)
            AppendOggPages(stream, false, out);
    });
    AppendOggPages(stream, true, out);
    ogg_stream_clear(&stream);
    return out;
}

// Rewrites the granule position (the sample count so far) of the file's last page and its checksum:
// a file that claims another length than it holds.
inline std::string WithLastGranule(std::string file, int64_t granule)
{
    size_t last = file.rfind("OggS");
    if (last == std::string::npos || last + 27 > file.size())
        return file;
    ogg_page page;
    auto* header = reinterpret_cast<unsigned char*>(&file[last]);
    for (int i = 0; i < 8; ++i)
        header[6 + i] = static_cast<unsigned char>(uint64_t(granule) >> (8 * i));
    const size_t headerLength = 27 + header[26];
    page.header = header;
    page.header_len = long(headerLength);
    page.body = header + headerLength;
    page.body_len = long(file.size() - last - headerLength);
    ogg_page_checksum_set(&page);
    return file;
}
}
