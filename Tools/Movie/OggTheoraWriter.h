#pragma once

#include "Tools/Sound/OggVorbisWriter.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Quorin::Tools
{
// What a movie shows: frame `frame` painted as rows of RGB bytes, top row first.
using PaintMovieFrame = std::function<void(uint32_t frame, std::vector<uint8_t>& rgb)>;

struct MovieSpec
{
    // Multiples of 16 keep the coded frame and the picture the same size.
    uint32_t iWidth = 64;
    uint32_t iHeight = 32;
    // Where the picture lies in the coded frame, from its top left; even, to keep the chroma aligned.
    uint32_t iPictureX = 0;
    uint32_t iPictureY = 0;
    uint32_t iRateNumerator = 10;
    uint32_t iRateDenominator = 1;
    uint32_t iFrameCount = 10;
    // 0..63; the highest keeps flat colours within a step or two of what was painted.
    int iQuality = 63;
    // Interleaved 16-bit samples of the sound track; none without samples.
    std::vector<int16_t> aSamples;
    uint32_t iSampleRate = 44100;
    uint32_t iChannels = 1;
};

// Full-range BT.601 luma and chroma of an RGB colour, the inverse of the conversion that shows them.
inline void RGBToYCbCr(const uint8_t* rgb, double& y, double& cb, double& cr)
{
    const double r = rgb[0], g = rgb[1], b = rgb[2];
    y = 0.299 * r + 0.587 * g + 0.114 * b;
    cb = 128.0 - 0.168736 * r - 0.331264 * g + 0.5 * b;
    cr = 128.0 + 0.5 * r - 0.418688 * g - 0.081312 * b;
}

inline uint8_t ToByte(double value) { return uint8_t(std::clamp(value + 0.5, 0.0, 255.0)); }

// A frame as 4:2:0 planes of the coded size, the painted picture at (x, y); columns and rows around it
// repeat its edge.
struct TheoraPlanes
{
    std::vector<uint8_t> aY, aCb, aCr;

    void Fill(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height, uint32_t codedWidth, uint32_t codedHeight, uint32_t x, uint32_t y)
    {
        aY.assign(size_t(codedWidth) * codedHeight, 0);
        aCb.assign(size_t(codedWidth / 2) * (codedHeight / 2), 0);
        aCr.assign(aCb.size(), 0);
        std::vector<double> cbSum(aCb.size(), 0.0), crSum(aCb.size(), 0.0);
        for (uint32_t row = 0; row < codedHeight; ++row)
            for (uint32_t column = 0; column < codedWidth; ++column)
            {
                const uint32_t pictureRow = std::min(row < y ? 0 : row - y, height - 1);
                const uint32_t pictureColumn = std::min(column < x ? 0 : column - x, width - 1);
                const uint8_t* pixel = &rgb[(size_t(pictureRow) * width + pictureColumn) * 3];
                double y, cb, cr;
                RGBToYCbCr(pixel, y, cb, cr);
                aY[size_t(row) * codedWidth + column] = ToByte(y);
                const size_t chroma = size_t(row / 2) * (codedWidth / 2) + column / 2;
                cbSum[chroma] += cb;
                crSum[chroma] += cr;
            }
        for (size_t i = 0; i < aCb.size(); ++i)
        {
            aCb[i] = ToByte(cbSum[i] / 4.0);
            aCr[i] = ToByte(crSum[i] / 4.0);
        }
    }
};

// An Ogg file holding one Theora stream (serial 1) of the painted frames and, with samples, one
// Vorbis stream (serial 2), encoded by the reference encoders. Each data page holds one packet (a
// frame, or some 20 ms of sound) and the pages of both streams are interleaved by their end times, as
// players expect them: a movie cut anywhere keeps what came before the cut.
inline std::string EncodeOggTheora(const MovieSpec& spec, const PaintMovieFrame& paint)
{
    const uint32_t codedWidth = (spec.iPictureX + spec.iWidth + 15) & ~15u;
    const uint32_t codedHeight = (spec.iPictureY + spec.iHeight + 15) & ~15u;
    th_info info;
    th_info_init(&info);
    info.frame_width = codedWidth;
    info.frame_height = codedHeight;
    info.pic_width = spec.iWidth;
    info.pic_height = spec.iHeight;
    info.pic_x = spec.iPictureX;
    info.pic_y = spec.iPictureY;
    info.fps_numerator = spec.iRateNumerator;
    info.fps_denominator = spec.iRateDenominator;
    info.aspect_numerator = info.aspect_denominator = 1;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    info.quality = spec.iQuality;
    info.target_bitrate = 0;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    th_comment comment;
    th_comment_init(&comment);

    ogg_stream_state video, audio;
    ogg_stream_init(&video, 1);
    ogg_stream_init(&audio, 2);
    const bool withSound = !spec.aSamples.empty();

    struct Page
    {
        double fEnd;
        std::string aBytes;
    };
    std::vector<Page> pages;
    const auto takePages = [&pages](ogg_stream_state& stream, bool all, const std::function<double(int64_t)>& endOf) {
        ogg_page page;
        while (all ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page))
        {
            std::string bytes(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
            bytes.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
            pages.push_back({endOf(ogg_page_granulepos(&page)), std::move(bytes)});
        }
    };
    const auto videoEnd = [&](int64_t granule) { return th_granule_time(encoder, granule); };
    const auto audioEnd = [&](int64_t granule) { return double(granule) / spec.iSampleRate; };

    // Headers: the first page of each stream, then the rest of the headers, before any data page.
    std::string head, rest;
    ogg_packet packet;
    bool firstVideo = true;
    while (th_encode_flushheader(encoder, &comment, &packet) > 0)
    {
        ogg_stream_packetin(&video, &packet);
        AppendOggPages(video, true, firstVideo ? head : rest);
        firstVideo = false;
    }
    uint32_t audioHeaders = 0;
    if (withSound)
    {
        EncodeVorbisPackets(spec.aSamples, spec.iSampleRate, spec.iChannels, 0.6f, [&](ogg_packet& vorbis, bool header) {
            ogg_stream_packetin(&audio, &vorbis);
            if (!header)
                takePages(audio, true, audioEnd);
            else if (++audioHeaders == 1)
                AppendOggPages(audio, true, head);
            else if (audioHeaders == 3)
                AppendOggPages(audio, true, rest);
        });
        takePages(audio, true, audioEnd);
    }

    std::vector<uint8_t> rgb(size_t(spec.iWidth) * spec.iHeight * 3);
    TheoraPlanes planes;
    for (uint32_t frame = 0; frame < spec.iFrameCount; ++frame)
    {
        std::fill(rgb.begin(), rgb.end(), 0);
        paint(frame, rgb);
        planes.Fill(rgb, spec.iWidth, spec.iHeight, codedWidth, codedHeight, spec.iPictureX, spec.iPictureY);
        th_ycbcr_buffer buffer;
        buffer[0] = {int(codedWidth), int(codedHeight), int(codedWidth), planes.aY.data()};
        buffer[1] = {int(codedWidth / 2), int(codedHeight / 2), int(codedWidth / 2), planes.aCb.data()};
        buffer[2] = {int(codedWidth / 2), int(codedHeight / 2), int(codedWidth / 2), planes.aCr.data()};
        th_encode_ycbcr_in(encoder, buffer);
        while (th_encode_packetout(encoder, frame + 1 == spec.iFrameCount, &packet) > 0)
        {
            ogg_stream_packetin(&video, &packet);
            takePages(video, true, videoEnd);
        }
    }
    takePages(video, true, videoEnd);
    std::stable_sort(pages.begin(), pages.end(), [](const Page& a, const Page& b) { return a.fEnd < b.fEnd; });

    std::string out = head + rest;
    for (const Page& page : pages)
        out += page.aBytes;
    ogg_stream_clear(&video);
    ogg_stream_clear(&audio);
    th_comment_clear(&comment);
    th_encode_free(encoder);
    th_info_clear(&info);
    return out;
}

// Painters of the test movies: a solid colour per frame from a list, and a vertical bar moving right.
inline PaintMovieFrame PaintSolidColours(std::vector<uint32_t> colours)
{
    return [colours = std::move(colours)](uint32_t frame, std::vector<uint8_t>& rgb) {
        const uint32_t colour = colours[frame % colours.size()];
        for (size_t i = 0; i < rgb.size(); i += 3)
        {
            rgb[i] = uint8_t(colour >> 16);
            rgb[i + 1] = uint8_t(colour >> 8);
            rgb[i + 2] = uint8_t(colour);
        }
    };
}

// A white bar `barWidth` columns wide on black, starting at column `step` × frame.
inline PaintMovieFrame PaintMovingBar(uint32_t width, uint32_t barWidth, uint32_t step)
{
    return [=](uint32_t frame, std::vector<uint8_t>& rgb) {
        const uint32_t height = uint32_t(rgb.size() / 3 / width);
        const uint32_t left = (frame * step) % width;
        for (uint32_t row = 0; row < height; ++row)
            for (uint32_t column = left; column < left + barWidth && column < width; ++column)
                std::fill_n(&rgb[(size_t(row) * width + column) * 3], 3, uint8_t(255));
    };
}
}
