// Plays a 640x360 Ogg Theora movie of a moving bar from its first frame to its last through the
// engine (the player's steps: clock, video decode, conversion into the texture's bytes, then the
// draw's upload onto a recording device) against libtheora's own decoder fed the same file directly
// with a plain per-pixel conversion loop (the baseline). The movie comes from the project's writer.
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVPlayerThread.h"
#include "Tests/Support/RecordingTextureHost.h"
#include "Tools/Movie/OggTheoraWriter.h"

#include <benchmark/benchmark.h>
#include <ogg/ogg.h>
#include <theora/theora.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace Quorin;
using namespace Quorin::EngineCore;

namespace
{
constexpr uint32 kWidth = 640;
constexpr uint32 kHeight = 360;
constexpr uint32 kFrames = 30;
constexpr float kStep = 0.001f;
constexpr uint32 kStepsPerDraw = 16;

// Encoded once, on the first call, and then kept, so both benchmarks decode identical bytes. Both
// reach it before their timed loops, which keeps the encoding out of the figures.
const std::string& MovieBytes()
{
    static const std::string bytes = [] {
        Tools::MovieSpec spec;
        spec.iWidth = kWidth;
        spec.iHeight = kHeight;
        spec.iRateNumerator = 30;
        spec.iFrameCount = kFrames;
        spec.iQuality = 48;
        return Tools::EncodeOggTheora(spec, Tools::PaintMovingBar(kWidth, 64, 20));
    }();
    return bytes;
}

std::string WriteMovie()
{
    // mkdtemp writes the unique name over the X's, so the pattern must be a writable array and not
    // a literal.
    char pattern[] = "/tmp/quorin-bench-movie-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string path = folder + "/bar.ogg";
    // The unnamed stream is destroyed at the end of this statement, which closes the file before
    // its path is handed out.
    std::ofstream(path, std::ios::binary) << MovieBytes();
    return path;
}

void BM_MovieDecode(benchmark::State& state)
{
    const std::string path = WriteMovie();
    Testing::RecordingTextureHost host;
    host.oFactory.SetCreateFunction(MOVMovie::kResourceType, &MOVMovie::Create);
    auto* movie = static_cast<MOVMovie*>(host.oFactory.CreateTemporaryResource(MOVMovie::kResourceType));
    if (!movie || !movie->Open(String(("file://" + path).c_str())))
    {
        state.SkipWithError("the movie does not open");
        return;
    }
    uint32 shown = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Stopping, drawing and restarting happen off the clock. The list of uploads is emptied
        // after that draw, so only uploads made while playing are counted.
        movie->Stop();
        (void)movie->GetTexture();
        movie->Play();
        host.aUpdates.clear();
        state.ResumeTiming();
        // The player's millisecond steps, and a draw every sixtieth of a second.
        for (uint32 step = 1; !movie->IsPaused(); ++step)
        {
            MOVPlayerThread::StepMovie(*movie, kStep);
            if (step % kStepsPerDraw == 0)
                (void)movie->GetTexture();
        }
        shown = uint32(host.aUpdates.size());
    }
    state.counters["frames"] = shown;
    // Counted from kFrames and not from the uploads seen, so the items per second of both
    // benchmarks rest on the same number.
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    movie->Release();
    std::remove(path.c_str());
}
BENCHMARK(BM_MovieDecode)->Unit(benchmark::kMillisecond);

// The same file through libtheora's legacy decoder, and a per-pixel conversion into RGBA rows.
void BM_MovieDecodeBaseline(benchmark::State& state)
{
    const std::string& bytes = MovieBytes();
    // Rows lie 1024 pixels apart although the picture is 640 wide. The alpha bytes are not written
    // below and stay 0.
    std::vector<uint8_t> rgba(size_t(1024) * 512 * 4);
    uint32 frames = 0;
    for (auto _ : state)
    {
        ogg_sync_state sync;
        ogg_sync_init(&sync);
        // The whole file goes in at once, so the page loop below can run until it is dry without
        // refilling.
        char* room = ogg_sync_buffer(&sync, long(bytes.size()));
        std::memcpy(room, bytes.data(), bytes.size());
        ogg_sync_wrote(&sync, long(bytes.size()));
        ogg_stream_state stream;
        theora_info info;
        theora_comment comment;
        theora_state decoder;
        theora_info_init(&info);
        theora_comment_init(&comment);
        ogg_page page;
        ogg_packet packet;
        int headers = 0;
        bool started = false;
        frames = 0;
        while (ogg_sync_pageout(&sync, &page) > 0)
        {
            // The stream state is set up for serial number 1 and takes only pages that carry it,
            // so pages of other streams are passed over.
            if (ogg_page_serialno(&page) != 1)
                continue;
            if (!started)
                ogg_stream_init(&stream, 1);
            started = true;
            ogg_stream_pagein(&stream, &page);
            while (ogg_stream_packetout(&stream, &packet) > 0)
            {
                // The first three packets are Theora's headers. The decoder can be set up only
                // once all three are read, and none of them goes on to it as picture data.
                if (headers < 3)
                {
                    theora_decode_header(&info, &comment, &packet);
                    if (++headers == 3)
                    {
                        // The post-processing the engine starts its movies with.
                        theora_decode_init(&decoder, &info);
                        int level = 0;
                        theora_control(&decoder, TH_DECCTL_GET_PPLEVEL_MAX, &level, sizeof(level));
                        theora_control(&decoder, TH_DECCTL_SET_PPLEVEL, &level, sizeof(level));
                    }
                    continue;
                }
                theora_decode_packetin(&decoder, &packet);
                yuv_buffer picture;
                theora_decode_YUVout(&decoder, &picture);
                for (int y = 0; y < picture.y_height; ++y)
                {
                    // The picture is stored bottom row first: row 0 of 360 lands at row 359, 359 *
                    // 4096 = 1,470,464 bytes in.
                    uint8_t* out = rgba.data() + size_t(picture.y_height - 1 - y) * 1024 * 4;
                    const uint8_t* luma = picture.y + y * picture.y_stride;
                    // Chroma has half the resolution both ways, so each 2 x 2 block of pixels
                    // shares one cb and one cr sample.
                    const uint8_t* cb = picture.u + (y / 2) * picture.uv_stride;
                    const uint8_t* cr = picture.v + (y / 2) * picture.uv_stride;
                    for (int x = 0; x < picture.y_width; ++x)
                    {
                        // Colour conversion in 16.16 fixed point, with chroma centred on zero:
                        // 91881 / 65536 is about 1.402. A luma of 100 with cr 228 and cb 128 gives
                        // v = 100 and u = 0, hence r = 240, g = 29, b = 100.
                        const int l = luma[x], u = cb[x / 2] - 128, v = cr[x / 2] - 128;
                        const int r = l + ((v * 91881) >> 16), g = l - (((u * 22553) >> 16) + ((v * 46801) >> 16)), b = l + ((u * 116129) >> 16);
                        // Sums can leave the byte range, and a bare cast would wrap: 375 would
                        // come out as 119 instead of 255.
                        out[4 * x] = uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
                        out[4 * x + 1] = uint8_t(g < 0 ? 0 : g > 255 ? 255 : g);
                        out[4 * x + 2] = uint8_t(b < 0 ? 0 : b > 255 ? 255 : b);
                    }
                }
                ++frames;
            }
        }
        benchmark::DoNotOptimize(rgba.data());
        // All decoder and stream state is built and cleared within each pass, so the baseline's
        // time includes its set-up and teardown.
        theora_clear(&decoder);
        ogg_stream_clear(&stream);
        theora_comment_clear(&comment);
        theora_info_clear(&info);
        ogg_sync_clear(&sync);
    }
    state.counters["frames"] = frames;
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_MovieDecodeBaseline)->Unit(benchmark::kMillisecond);
}
