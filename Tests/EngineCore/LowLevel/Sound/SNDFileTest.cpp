#include "EngineCore/LowLevel/Sound/OggMemoryFile.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/VAGDecoder.h"
#include "Tools/Sound/OggVorbisWriter.h"
#include "Tools/Sound/VAGWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
namespace
{
using Quorin::Tools::EncodeOggVorbis;
using Quorin::Tools::MakeSine;

const uint8* Bytes(const std::string& text) { return reinterpret_cast<const uint8*>(text.data()); }

TEST(OggMemoryFileTest, AnswersForTheWholeFileAndReadsToItsEnd)
{
    const std::string image = EncodeOggVorbis(MakeSine(440.0, 1.0, 22050, 1, 0.5), 22050, 1);
    OggMemoryFile file;
    ASSERT_TRUE(file.Open(Bytes(image), uint32(image.size())));
    EXPECT_EQ(file.GetChannelCount(), 1u);
    EXPECT_EQ(file.GetSampleRate(), 22050u);
    EXPECT_EQ(file.GetPCMByteLength(), 44100);
    EXPECT_NEAR(file.GetLength(), 1.0f, 1e-4f);

    // Near the end a read takes what remains, then nothing.
    ASSERT_TRUE(file.SeekPCMByte(44100 - 1000));
    EXPECT_EQ(file.GetPCMBytePosition(), 44100 - 1000);
    std::vector<uint8> pcm(16384);
    EXPECT_EQ(file.ReadPCM(pcm.data(), 16384), 1000);
    EXPECT_EQ(file.ReadPCM(pcm.data(), 16384), 0);
    EXPECT_NEAR(file.GetCursor(), 1.0f, 1e-4f);
    // A seek before the start lands on it.
    ASSERT_TRUE(file.SeekPCMByte(-4410));
    EXPECT_EQ(file.GetPCMBytePosition(), 0);
    EXPECT_TRUE(file.Rewind());
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.ReadPCM(pcm.data(), 16), -1);
    EXPECT_EQ(file.GetPCMByteLength(), -1);
}

TEST(OggMemoryFileTest, SeeksByPCMByteOverEveryChannel)
{
    const std::string image = EncodeOggVorbis(MakeSine(440.0, 0.5, 44100, 2, 0.5), 44100, 2);
    OggMemoryFile file;
    ASSERT_TRUE(file.Open(Bytes(image), uint32(image.size())));
    // 8820 bytes of two 16-bit channels: sample 2205.
    ASSERT_TRUE(file.SeekPCMByte(8820));
    EXPECT_EQ(file.GetPCMBytePosition(), 8820);
    EXPECT_NEAR(file.GetCursor(), 2205.0f / 44100.0f, 1e-5f);
}

TEST(OggMemoryFileTest, TheCallbacksStayInsideTheImage)
{
    const std::string image = EncodeOggVorbis(MakeSine(440.0, 0.2, 22050, 1, 0.5), 22050, 1);
    OggMemoryFile file;
    ASSERT_TRUE(file.Open(Bytes(image), uint32(image.size())));
    const long size = long(image.size());
    struct Case
    {
        long iFrom;
        int64 iOffset;
        int iWhence;
        long iTo;
    };
    const Case cases[] = {
        {5, 0, SEEK_END, size},         {5, -10, SEEK_CUR, 0},           {20, -10, SEEK_CUR, 10},
        {5, -100, SEEK_SET, 0},         {5, int64(1) << 40, SEEK_CUR, size}, {5, int64(1) << 40, SEEK_SET, size},
        {5, INT64_MIN, SEEK_CUR, 0},    {size - 3, 2, SEEK_CUR, size - 1},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(file.Seek(c.iFrom, SEEK_SET), 0);
        EXPECT_EQ(file.Seek(c.iOffset, c.iWhence), 0);
        EXPECT_EQ(file.Tell(), c.iTo) << c.iFrom << " " << c.iOffset << " " << c.iWhence;
    }
    char bytes[8] = {};
    file.Seek(size - 3, SEEK_SET);
    EXPECT_EQ(file.Read(bytes, 4, 2), 3u);
    EXPECT_EQ(file.Read(bytes, 4, 2), 0u);
    EXPECT_EQ(file.Seek(0, 7), -1);
}

TEST(OggMemoryFileTest, ImagesThatAreNotVorbisDoNotOpen)
{
    OggMemoryFile file;
    const std::string noise(1000, '\x33');
    EXPECT_FALSE(file.Open(Bytes(noise), uint32(noise.size())));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Open(nullptr, 0));
    uint32 channels = 0, rate = 0;
    float length = 0.0f;
    int64 bytes = 0;
    EXPECT_FALSE(SNDDevice::GetOggInfo(Bytes("OggS"), 3, channels, rate, length, bytes));
    EXPECT_FALSE(SNDDevice::GetOggInfo(Bytes(noise), uint32(noise.size()), channels, rate, length, bytes));
}

TEST(SNDDeviceFilesTest, DecodesAWholeOggVorbisFileIntoRoomThatFitsIt)
{
    const std::vector<int16_t> sine = MakeSine(440.0, 0.5, 22050, 1, 0.5);
    const std::string image = EncodeOggVorbis(sine, 22050, 1);
    uint32 channels = 0, rate = 0;
    float length = 0.0f;
    int64 bytes = 0;
    ASSERT_TRUE(SNDDevice::GetOggInfo(Bytes(image), uint32(image.size()), channels, rate, length, bytes));
    EXPECT_EQ(bytes, int64(sine.size() * 2));
    std::vector<uint8> out(size_t(bytes) + 128);
    uint32 decoded = 0;
    bool tooSmall = true;
    ASSERT_TRUE(SNDDevice::DecodeOggVorbis(Bytes(image), uint32(image.size()), uint32(out.size()), out.data(), decoded, tooSmall));
    EXPECT_FALSE(tooSmall);
    EXPECT_EQ(decoded, uint32(bytes));
    // Lossy, but close to the sine it was made from.
    int16_t sample = 0;
    std::memcpy(&sample, out.data() + 2 * 1000, 2);
    EXPECT_NEAR(sample, sine[1000], 800);

    EXPECT_FALSE(SNDDevice::DecodeOggVorbis(Bytes(image), uint32(image.size()), uint32(bytes) - 2, out.data(), decoded, tooSmall));
    EXPECT_TRUE(tooSmall);
    EXPECT_EQ(decoded, 0u);
}

// A VAG image: the 48-byte header, the silent first block, then the given blocks.
std::vector<uint8> MakeVAG(const std::vector<std::vector<uint8>>& blocks)
{
    std::vector<uint8> image(64, 0);
    std::memcpy(image.data(), "VAGp", 4);
    for (const std::vector<uint8>& block : blocks)
    {
        std::vector<uint8> padded = block;
        padded.resize(16, 0);
        image.insert(image.end(), padded.begin(), padded.end());
    }
    return image;
}

std::vector<int16_t> DecodeAll(const std::vector<uint8>& image, uint32 capacity)
{
    std::vector<uint8> out(capacity);
    uint32 bytes = 0;
    EXPECT_TRUE(DecodeVAG(image.data(), uint32(image.size()), capacity, out.data(), bytes));
    std::vector<int16_t> samples(bytes / 2);
    if (bytes)
        std::memcpy(samples.data(), out.data(), bytes);
    return samples;
}

TEST(VAGDecoderTest, DecodesNibblesThroughThePredictor)
{
    // Predictor 0, shift 12: a nibble is its own signed value. Low nibble first: 1, 7, -8, -1, each
    // written as s + 0.5 truncated, so -8 and -1 come out as -7 and 0.
    // Then predictor 2, shift 12: 1.796875 s1 - 0.8125 s2 over the last two samples.
    const std::vector<uint8> image = MakeVAG({{0x0C, 0, 0x71, 0xF8}, {0x2C, 0, 0x02}});
    const std::vector<int16_t> samples = DecodeAll(image, 1024);
    ASSERT_EQ(samples.size(), 56u);
    EXPECT_EQ((std::vector<int16_t>(samples.begin(), samples.begin() + 4)), (std::vector<int16_t>{1, 7, -7, 0}));
    // The rest of the first block is zero nibbles: 0 each.
    EXPECT_EQ(samples[27], 0);
    // s1 = 0, s2 = 0 before the second block: 2 + 0 = 2, then 0 + 2 × 1.796875 = 3.59 → 4 (rounded half up).
    EXPECT_EQ(samples[28], 2);
    EXPECT_EQ(samples[29], int16_t(2 * 1.796875 + 0.5));
    EXPECT_EQ(samples[30], int16_t(3.59375 * 1.796875 - 0.8125 * 2 + 0.5));
}

TEST(VAGDecoderTest, StopsAtTheEndMarkTheCapacityOrTheData)
{
    // A block flagged 7 ends the decoding before its samples.
    EXPECT_EQ(DecodeAll(MakeVAG({{0x0C, 0, 0x11}, {0x0C, 7, 0x11}, {0x0C, 0, 0x11}}), 1024).size(), 28u);
    // No more than the capacity is written.
    EXPECT_EQ(DecodeAll(MakeVAG({{0x0C, 0, 0x11}, {0x0C, 0, 0x11}}), 20).size(), 10u);
    // An image shorter than its header, or a block cut short, decodes to nothing more.
    std::vector<uint8> cut = MakeVAG({{0x0C, 0, 0x11}});
    cut.pop_back();
    EXPECT_TRUE(DecodeAll(cut, 1024).empty());
    EXPECT_TRUE(DecodeAll(std::vector<uint8>(40, 0), 1024).empty());
}

// The tools' VAG writer against the player's decoder: tones of several loudnesses and pitches (and a
// length that ends inside a block) come back sample for sample within a sixteenth of their peak.
TEST(VAGWriterTest, ToneDecodesCloseToItsSamples)
{
    struct Tone
    {
        double fFrequency, fSeconds, fAmplitude;
    };
    for (const Tone& tone : {Tone{440.0, 0.25, 0.5}, Tone{2000.0, 0.1, 0.9}, Tone{55.0, 0.01, 0.05}})
    {
        std::vector<int16_t> sine = MakeSine(tone.fFrequency, tone.fSeconds, 44100, 1, 1.0);
        for (int16_t& sample : sine)
            sample = int16_t(sample * tone.fAmplitude);
        const std::string image = Quorin::Tools::VAGWriter::Encode(sine, 44100);
        ASSERT_EQ(image.substr(0, 4), "VAGp");
        ASSERT_EQ(image.size() % 16, 0u);
        std::vector<uint8> bytes(image.begin(), image.end());
        const std::vector<int16_t> decoded = DecodeAll(bytes, uint32(bytes.size() * 8));
        // Whole blocks: the last one padded with silence, then the end mark stops the decoding.
        ASSERT_EQ(decoded.size(), (sine.size() + 27) / 28 * 28) << tone.fFrequency;
        int32 worst = 0;
        for (size_t i = 0; i < sine.size(); ++i)
            worst = std::max(worst, std::abs(int32(decoded[i]) - sine[i]));
        EXPECT_LE(worst, int32(32767 * tone.fAmplitude / 16)) << tone.fFrequency;
        for (size_t i = sine.size(); i < decoded.size(); ++i)
            EXPECT_LE(std::abs(decoded[i]), int32(32767 * tone.fAmplitude / 8) + 2) << i;
    }
}

// A 16-bit PCM WAV image with a fmt chunk of `formatSize` bytes.
std::string MakeWAV(uint32 formatSize, uint16 bits, uint16 channels, uint32 rate, uint32 dataBytes)
{
    std::string wav = "RIFF....WAVEfmt ";
    const auto put32 = [&](uint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [&](uint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    put32(formatSize);
    put16(1);
    put16(channels);
    put32(rate);
    put32(rate * channels * bits / 8);
    put16(uint16(channels * bits / 8));
    put16(bits);
    wav.append(formatSize - 16, '\0');
    wav += "data";
    put32(dataBytes);
    wav.append(dataBytes, '\0');
    return wav;
}

TEST(SNDDeviceFilesTest, WAVInfoFollowsTheFormatChunk)
{
    uint32 channels = 0, rate = 0, dataBytes = 0, dataOffset = 0;
    float length = 0.0f;
    const std::string wav = MakeWAV(18, 16, 2, 22050, 88200);
    ASSERT_TRUE(SNDDevice::GetWAVInfo(Bytes(wav), uint32(wav.size()), channels, rate, length, dataBytes, dataOffset));
    EXPECT_EQ(wav.substr(38, 4), "data");
    EXPECT_EQ(dataOffset, 46u);
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(rate, 22050u);
    EXPECT_EQ(dataBytes, 88200u);
    EXPECT_FLOAT_EQ(length, 1.0f);

    const std::string eightBit = MakeWAV(16, 8, 1, 8000, 100);
    EXPECT_FALSE(SNDDevice::GetWAVInfo(Bytes(eightBit), uint32(eightBit.size()), channels, rate, length, dataBytes, dataOffset));
    // A fmt chunk size that points past the image.
    std::string far = MakeWAV(16, 16, 1, 8000, 100);
    far[16] = '\xF0';
    far[19] = '\x7F';
    EXPECT_FALSE(SNDDevice::GetWAVInfo(Bytes(far), uint32(far.size()), channels, rate, length, dataBytes, dataOffset));
    EXPECT_FALSE(SNDDevice::GetWAVInfo(Bytes(wav), 30, channels, rate, length, dataBytes, dataOffset));
}
}
}
