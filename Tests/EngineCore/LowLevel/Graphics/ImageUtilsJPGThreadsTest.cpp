/*
 * Checks JPG decoding on a worker thread by encoding gradient images in memory and handing them to
 * decoders. A decoder gets its compressed bytes and its target size first, is then started, and
 * its pixels are read only once it has stopped running. The cases compare the threaded result with
 * a direct decode, follow a failed decode, and measure texture memory around several decoders at
 * once.
 */
#include "Tests/Support/ImageFixtures.h"

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Graphics/JPGDecompressor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::Pixels;
using Decompressor = ImageUtils::JPGDecompressor;

// The size argument carries the buffer's capacity in and the encoded byte count out, so the vector
// is trimmed to the real file afterwards.
Pixels EncodeGradient(uint32 width, uint32 height)
{
    Pixels out(size_t(width) * height * 3 + 4096);
    uint32 size = uint32(out.size());
    EXPECT_TRUE(ImageUtils::EncodeJPG(width, height, 3, Testing::GradientImage(width, height, 3).data(), out.data(), size, 90));
    out.resize(size);
    return out;
}

// A decoder set up the way a texture reader sets it up.
std::unique_ptr<Decompressor> MakeDecoder(const Pixels& file, uint32 width, uint32 height)
{
    std::unique_ptr<Decompressor> decoder(new (QUORIN_HERE) Decompressor());
    uint8* data = decoder->AllocateCompressedData(uint32(file.size()));
    EXPECT_NE(data, nullptr);
    std::memcpy(data, file.data(), file.size());
    EXPECT_TRUE(decoder->AllocatePixels(width, height));
    return decoder;
}

// Pixels are looked at only after this returns, since the thread may still be writing them.
void WaitForStop(const Decompressor& decoder)
{
    while (decoder.IsRunning())
        std::this_thread::yield();
}

TEST(ImageUtilsJPGThreads, DecodesOnItsOwnThread)
{
    const Pixels file = EncodeGradient(64, 32);
    Pixels expected(64 * 32 * 3);
    ASSERT_TRUE(ImageUtils::DecodeJPG(file.data(), uint32(file.size()), 64, 32, expected.data()));

    auto decoder = MakeDecoder(file, 64, 32);
    EXPECT_STREQ(decoder->GetName(), "JPGDecompressorThread");
    EXPECT_EQ(decoder->GetKind(), 4u);
    ASSERT_TRUE(decoder->Start());
    WaitForStop(*decoder);
    ASSERT_NE(decoder->GetPixels(), nullptr);
    EXPECT_EQ(Pixels(decoder->GetPixels(), decoder->GetPixels() + expected.size()), expected);
}

TEST(ImageUtilsJPGThreads, AFailedDecodeLeavesNoPixels)
{
    Pixels file = EncodeGradient(32, 32);
    // Half the file is enough to start a decode but not to finish it.
    file.resize(file.size() / 2);
    auto decoder = MakeDecoder(file, 32, 32);
    ASSERT_TRUE(decoder->Start());
    WaitForStop(*decoder);
    EXPECT_EQ(decoder->GetPixels(), nullptr);
    EXPECT_EQ(decoder->GetTargetWidth(), 0u);
    // Run where the thread could not start.
    auto direct = MakeDecoder(file, 32, 32);
    // Decode returns 1 although this decode fails, so the outcome has to be read from GetPixels.
    EXPECT_EQ(direct->Decode(), 1);
    EXPECT_EQ(direct->GetPixels(), nullptr);
}

TEST(ImageUtilsJPGThreads, ManyDecodersRunAtOnceAndFreeEverything)
{
    // The inner scope destroys the file and all decoders before usage is compared with this
    // starting figure.
    const uint32 before = Memory::GetTagMemoryUsed(kMemoryTagTextures);
    {
        const Pixels file = EncodeGradient(128, 64);
        std::vector<std::unique_ptr<Decompressor>> decoders;
        // Some straight into their pixels, some through the resampling path.
        for (uint32 i = 0; i < 6; ++i)
            decoders.push_back(MakeDecoder(file, i % 2 ? 128 : 256, i % 2 ? 64 : 128));
        for (auto& decoder : decoders)
            ASSERT_TRUE(decoder->Start());
        for (auto& decoder : decoders)
        {
            WaitForStop(*decoder);
            EXPECT_NE(decoder->GetPixels(), nullptr);
        }
        // Destroyed while still running: the destructor waits for the thread.
        auto running = MakeDecoder(file, 512, 256);
        // Locals are destroyed in reverse order, so this decoder goes first, straight after its
        // start.
        ASSERT_TRUE(running->Start());
    }
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagTextures), before);
}
}
}
