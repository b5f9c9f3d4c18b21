#include "EngineCore/LowLevel/Sound/SNDADPCMState.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/SoundStreamTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <complex>

namespace Quorin::EngineCore::Testing
{
namespace
{
constexpr uint16 kToneRate = 8000;

double RmsDifference(const std::vector<int16>& a, const std::vector<double>& b, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum / double(count));
}

std::string Header(uint8 stepIndex, int16 predictor)
{
    const uint8 written[] = {'U', stepIndex, uint8(uint16(predictor) & 0xFF), uint8(uint16(predictor) >> 8)};
    uint8 bytes[SNDADPCMState::kHeaderSize];
    SNDADPCMState state;
    state.ReadHeader(written);
    state.WriteHeader(bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

// Code bytes with a header in front of every 256 of them.
std::string Framed(const std::string& codes)
{
    std::string framed;
    for (size_t at = 0; at < codes.size(); at += 256)
        framed += Header(0, 0) + codes.substr(at, 256);
    return framed;
}

TEST(SNDStreamTest, TheCodecStaysWithinAnEighthOfItsStepOfTheSignal)
{
    // Below the clipping code every sample the decoder rebuilds lies within step / 8 (plus the shifts'
    // rounding) of what the encoder was given.
    const std::vector<int16> tone = MakeTone(440.0, 0.5, kToneRate, 12000.0);
    SNDADPCMState encoder, decoder, steps;
    size_t unclipped = 0;
    for (int16 sample : tone)
    {
        const int32 step = steps.GetStep();
        const uint8 code = encoder.EncodeSample(sample);
        const int16 decoded = decoder.DecodeCode(code);
        steps.DecodeCode(code);
        EXPECT_EQ(decoded, encoder.GetPredictor());
        if ((code & 7) != 7)
        {
            ++unclipped;
            EXPECT_LE(std::abs(decoded - sample), step / 8 + 2) << "step index " << int(steps.GetStepIndex());
        }
    }
    EXPECT_GT(unclipped, tone.size() * 9 / 10);
}

TEST(SNDStreamTest, FirstCodesFromRest)
{
    SNDADPCMState state;
    EXPECT_EQ(state.DecodeCode(7), 12);
    EXPECT_EQ(state.GetStepIndex(), 8);
    EXPECT_EQ(state.DecodeCode(0), 14);
    // Back to index 7, step 14.
    EXPECT_EQ(state.DecodeCode(8 | 7), 14 - (((7 * 14) >> 2) + (14 >> 3)));
}

TEST(SNDStreamTest, AToneComesBackThroughBothStreams)
{
    const std::vector<int16> tone = MakeTone(440.0, 1.0, kToneRate, 12000.0);
    const std::string codes = EncodeWithStream(tone, kToneRate);
    // Two codes a byte and a 4-byte header before every 256 code bytes; the last odd block waits.
    ASSERT_GT(codes.size(), tone.size() / 2 * 3 / 4);
    ASSERT_EQ(uint8(codes[0]), 'U');
    ASSERT_EQ(uint8(codes[260]), 'U');
    const std::vector<int16> decoded = DecodeWithStream(codes, kToneRate);
    ASSERT_GT(decoded.size(), size_t(kToneRate / 2));
    // Steps too short to apply a header pass over it: the same samples, none lost.
    const std::vector<int16> fine = DecodeWithStream(codes, kToneRate, 0.001f);
    ASSERT_GT(fine.size(), size_t(kToneRate / 2));
    for (size_t i = 0; i < std::min(fine.size(), decoded.size()); ++i)
        ASSERT_EQ(fine[i], decoded[i]) << i;

    // The encoder scales by its settled gain of 43086 / 65536.
    std::vector<double> expected(tone.size());
    for (size_t i = 0; i < tone.size(); ++i)
        expected[i] = tone[i] * (43086.0 / 65536.0);
    const size_t from = kToneRate / 10, count = decoded.size() - from;
    EXPECT_LT(RmsDifference(decoded, expected, from, count), 0.05 * 12000.0 * 0.657 / std::sqrt(2.0));
    size_t crossings = 0;
    for (size_t i = from + 1; i < decoded.size(); ++i)
        crossings += decoded[i - 1] < 0 && decoded[i] >= 0;
    EXPECT_NEAR(double(crossings) * kToneRate / double(count), 440.0, 5.0);
}

TEST(SNDStreamTest, TheNextHeaderResynchronisesAfterADroppedBlock)
{
    const std::vector<int16> tone = MakeTone(300.0, 0.5, kToneRate, 9000.0);
    const std::string codes = EncodeWithStream(tone, kToneRate);
    const std::vector<int16> clean = DecodeWithStream(codes, kToneRate);
    // Lose 256 bytes from the middle of the third block: the decoder reads garbage up to the next
    // header it finds, then follows the sender again.
    std::string damaged = codes;
    damaged.erase(2 * 260 + 100, 256);
    const std::vector<int16> recovered = DecodeWithStream(damaged, kToneRate);
    ASSERT_GT(recovered.size(), size_t(2000));
    // Up to the loss both agree (608 code bytes); from the fifth header on (1024 code bytes) the
    // sender's samples come back exactly, 256 code bytes late.
    ASSERT_GT(recovered.size(), size_t(3000));
    for (size_t k = 0; k < 1216; ++k)
        ASSERT_EQ(recovered[k], clean[k]) << k;
    for (size_t k = 2048 - 512; k < recovered.size() && k + 512 < clean.size(); ++k)
        ASSERT_EQ(recovered[k], clean[k + 512]) << k;
}

TEST(SNDStreamTest, AStreamJoinedMidwayTakesTheSendersScaleAtItsNextHeader)
{
    // A receiver that starts in the middle of a sender's stream (it joined late, or its first blocks
    // were not for it) starts from rest and must take the sender's state from the next header, however
    // few codes its steps hold: at 8000 Hz the converter's millisecond steps hold 8.
    const std::vector<int16> tone = MakeTone(660.0, 1.5, kToneRate, 12000.0);
    const std::string codes = EncodeWithStream(tone, kToneRate);
    const float heard = 12000.0f * 43086.0f / 65536.0f;
    for (const float step : {0.001f, 0.0012f, 0.02f})
        for (const size_t joined : {size_t(3 * 260 + 100), size_t(5 * 260 + 3), size_t(8 * 260)})
        {
            SCOPED_TRACE(testing::Message() << "steps of " << step << " s, joined at byte " << joined);
            const std::vector<int16> decoded = DecodeWithStream(codes.substr(joined), kToneRate, step);
            ASSERT_GT(decoded.size(), size_t(kToneRate / 2));
            // Past a header's worth of codes the sender's samples come back at its scale (the codec overshoots
            // a peak by a few percent).
            const size_t from = 2 * 260;
            int32 peak = 0;
            size_t crossings = 0;
            for (size_t i = from + 1; i < decoded.size(); ++i)
            {
                peak = std::max(peak, std::abs(int32(decoded[i])));
                crossings += decoded[i - 1] < 0 && decoded[i] >= 0;
            }
            EXPECT_NEAR(float(peak), heard, 0.1f * heard);
            EXPECT_NEAR(double(crossings) * kToneRate / double(decoded.size() - from), 660.0, 5.0);
        }
}

TEST(SNDStreamTest, DecodingFollowsHeadersOnly)
{
    // Bytes before the first header are skipped; the header sets the state; a header with too few
    // codes after it in the step waits.
    struct Case
    {
        const char* name;
        std::string input;
        std::vector<int16> expected;
    };
    const std::string codes(40, '\x70');
    SNDADPCMState reference;
    reference.ReadHeader(reinterpret_cast<const uint8*>(Header(20, -1000).data()));
    std::vector<int16> fromHeader;
    for (char byte : codes)
        for (uint8 code : {uint8(uint8(byte) >> 4), uint8(byte & 15)})
            fromHeader.push_back(reference.DecodeCode(code));
    const Case cases[] = {
        {"leading garbage", "\x01\x02\x03" + Header(20, -1000) + codes, fromHeader},
        {"header first", Header(20, -1000) + codes, fromHeader},
        {"no header", codes + codes, {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<int16> decoded = DecodeWithStream(c.input + std::string(64, 'x'), kToneRate, 0.01f);
        if (c.expected.empty())
        {
            EXPECT_TRUE(decoded.empty());
        }
        decoded.resize(std::min(decoded.size(), c.expected.size()));
        EXPECT_EQ(decoded, c.expected);
    }
}

TEST(SNDStreamTest, AStepIndexPastTheTableIsTakenAtItsEnd)
{
    SNDADPCMState state;
    const uint8 header[] = {'U', 200, 0x10, 0x80};
    state.ReadHeader(header);
    EXPECT_EQ(state.GetStepIndex(), SNDADPCMState::kMaxStepIndex);
    EXPECT_EQ(state.GetPredictor(), int16(-32752));
    // Full negative swing clamps at the bottom of the range.
    EXPECT_EQ(state.DecodeCode(15), -32768);
}

TEST(SNDStreamTest, CodecsOpenOnlyWithTheirSettings)
{
    struct Case
    {
        uint8 channels;
        uint16 rate;
        float quality;
        bool decoder, encoder;
    };
    const Case cases[] = {{1, 8000, 1.0f, true, true}, {0, 8000, 1.0f, false, false}, {1, 0, 1.0f, false, false}, {2, 22050, 0.0f, true, false}};
    for (const Case& c : cases)
    {
        SNDStream decoder, encoder;
        for (SNDStream* stream : {&decoder, &encoder})
            stream->SetChannelCount(c.channels), stream->SetSampleRate(c.rate), stream->SetQuality(c.quality);
        EXPECT_EQ(decoder.GetSampleRate(), 0u);
        EXPECT_EQ(decoder.OpenDecoder(), c.decoder);
        EXPECT_EQ(encoder.OpenEncoder(), c.encoder);
        EXPECT_EQ(decoder.GetSampleRate(), c.decoder ? c.rate : 0u);
        EXPECT_EQ(decoder.GetChannelCount(), c.decoder ? c.channels : 0u);
        EXPECT_EQ(decoder.GetOutputBlock().iSampleRate, c.rate);
    }
}

TEST(SNDStreamTest, InputFromOutsideIsBounded)
{
    SNDStream stream;
    LogRecorder log;
    const std::string full(SNDStream::kMaxInputBytes, 'U');
    EXPECT_TRUE(stream.AppendInput(reinterpret_cast<const uint8*>(full.data()), uint32(full.size())));
    EXPECT_FALSE(stream.AppendInput(reinterpret_cast<const uint8*>("x"), 1));
    EXPECT_EQ(stream.GetInputBuffer().GetDataSize(), SNDStream::kMaxInputBytes);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Sound stream input of 1 bytes"), 1u);
    // More than the whole room at once is refused on an empty stream too.
    SNDStream empty;
    EXPECT_FALSE(empty.AppendInput(reinterpret_cast<const uint8*>(full.data()), uint32(full.size()) + 1));
}

TEST(SNDStreamTest, TrimmingAndConsuming)
{
    // Trim drops what the codec read, or carries the excess over when it read past the input.
    SNDStream stream;
    stream.SetRole(SNDStream::kRoleOutput);
    stream.SetChannelCount(1);
    stream.SetSampleRate(kToneRate);
    ASSERT_TRUE(stream.OpenDecoder());
    const std::string codes = Framed(std::string(600, '\x31'));
    ASSERT_TRUE(stream.AppendInput(reinterpret_cast<const uint8*>(codes.data()), uint32(codes.size())));
    stream.Decode();
    stream.AdvanceClock(0.1f);
    stream.Decode();
    const uint32 read = stream.GetInputReadPosition();
    EXPECT_EQ(read, 4u + 256u + 4u + 144u);
    stream.Lock();
    stream.TrimInput();
    stream.Unlock();
    EXPECT_EQ(stream.GetInputReadPosition(), 0u);
    EXPECT_EQ(stream.GetInputBuffer().GetDataSize(), codes.size() - read);
    EXPECT_EQ(stream.GetInputBuffer().GetData()[0], 0x31);

    // Output: a part leaves the rest; more than held becomes a skip of what the mix still owes.
    stream.LockOutput();
    EXPECT_EQ(stream.GetOutputBuffer().GetDataSize(), 1600u);
    EXPECT_GT(stream.GetPeak(), 0u);
    stream.ConsumeOutput(600);
    EXPECT_EQ(stream.GetOutputBuffer().GetDataSize(), 1000u);
    EXPECT_EQ(stream.GetMixSkip(), 0u);
    stream.ConsumeOutput(1300);
    EXPECT_EQ(stream.GetOutputBuffer().GetDataSize(), 0u);
    EXPECT_EQ(stream.GetMixSkip(), 300u);
    EXPECT_EQ(stream.GetPeak(), 0u);
    stream.ConsumeOutput(200);
    EXPECT_EQ(stream.GetMixSkip(), 200u);
    stream.UnlockOutput();

    stream.Close();
    EXPECT_EQ(stream.GetSampleRate(), 0u);
    EXPECT_EQ(stream.GetInputReadPosition(), 0u);
}

// A stream closed and opened again starts from rest: its first block's header carries the resting
// predictor and step, not those the last block ended with.
TEST(SNDStreamTest, AReopenedEncoderStartsFromRest)
{
    const std::vector<int16> tone = MakeTone(440.0, 0.5, kToneRate, 12000.0);
    SNDStream stream;
    stream.SetRole(SNDStream::kRoleInput);
    std::string passes[2];
    for (std::string& codes : passes)
    {
        stream.SetChannelCount(1);
        stream.SetSampleRate(kToneRate);
        stream.SetQuality(1.0f);
        ASSERT_TRUE(stream.OpenEncoder());
        ASSERT_TRUE(stream.AppendInput(reinterpret_cast<const uint8*>(tone.data()), uint32(tone.size() * 2)));
        for (uint32 before = ~0u; stream.GetInputReadPosition() != before;)
        {
            before = stream.GetInputReadPosition();
            stream.Encode();
            codes += TakeOutput(stream);
        }
        stream.Close();
    }
    for (const std::string& codes : passes)
    {
        ASSERT_GT(codes.size(), 260u);
        EXPECT_EQ(codes.substr(0, SNDADPCMState::kHeaderSize), Header(0, 0));
    }
}

TEST(SNDStreamTest, AStarvingDecoderWaits)
{
    SNDStream stream;
    stream.SetRole(SNDStream::kRoleOutput);
    stream.SetChannelCount(1);
    stream.SetSampleRate(kToneRate);
    ASSERT_TRUE(stream.OpenDecoder());
    // 0.1 s at 8000 Hz asks for 400 code bytes and room for 6 headers: 424 waiting are not enough.
    const std::string codes = Framed(std::string(416, '\x11'));
    ASSERT_TRUE(stream.AppendInput(reinterpret_cast<const uint8*>(codes.data()), uint32(codes.size())));
    stream.Decode();
    stream.AdvanceClock(0.1f);
    stream.Decode();
    EXPECT_EQ(stream.GetInputReadPosition(), 0u);
    EXPECT_EQ(TakeOutput(stream), "");
    ASSERT_TRUE(stream.AppendInput(reinterpret_cast<const uint8*>("\x11"), 1));
    stream.AdvanceClock(0.1f);
    stream.Decode();
    EXPECT_EQ(TakeOutput(stream).size(), 1600u);
}

TEST(SNDStreamTest, TheEncoderWaitsForAnEighthSecondAndForItsBlockToBeTaken)
{
    SNDStream stream;
    stream.SetRole(SNDStream::kRoleInput);
    stream.SetChannelCount(1);
    stream.SetSampleRate(kToneRate);
    stream.SetQuality(1.0f);
    ASSERT_TRUE(stream.OpenEncoder());
    const std::vector<int16> tone = MakeTone(200.0, 1.0, kToneRate, 5000.0);
    // 1000 bytes: a 512-byte block, not above 8000 / 8.
    ASSERT_TRUE(stream.AppendInput(reinterpret_cast<const uint8*>(tone.data()), 1000));
    stream.Encode();
    EXPECT_EQ(stream.GetInputReadPosition(), 0u);
    // 1200 bytes: P = 2048, a block of 1024 bytes, 512 samples.
    ASSERT_TRUE(stream.AppendInput(reinterpret_cast<const uint8*>(tone.data()) + 1000, 200));
    stream.Encode();
    EXPECT_EQ(stream.GetInputReadPosition(), 1024u);
    stream.LockOutput();
    EXPECT_EQ(stream.GetOutputBuffer().GetDataSize(), 256u + 4u);
    stream.UnlockOutput();
    ASSERT_TRUE(stream.AppendInput(reinterpret_cast<const uint8*>(tone.data()) + 1200, 4000));
    stream.Encode();
    EXPECT_EQ(stream.GetInputReadPosition(), 0u) << "trimmed, and nothing more until the block is taken";
    EXPECT_EQ(TakeOutput(stream).size(), 260u);
    stream.Encode();
    // 4176 waiting: P = 8192, 2048 samples in 1024 code bytes and their 4 headers.
    EXPECT_EQ(stream.GetInputReadPosition(), 4096u);
    EXPECT_EQ(TakeOutput(stream).size(), 1024u + 4u * 4u);
}

TEST(SNDStreamTest, TheTransformMatchesADirectSum)
{
    constexpr uint32 n = 16;
    std::vector<float> data(2 * n);
    for (uint32 i = 0; i < 2 * n; ++i)
        data[i] = float((i * 37) % 11) - 5.0f;
    const std::vector<float> input = data;
    SNDStream::ComputeComplexFFT(data.data(), n, 1);
    for (uint32 k = 0; k < n; ++k)
    {
        std::complex<double> sum;
        for (uint32 j = 0; j < n; ++j)
            sum += std::complex<double>(input[2 * j], input[2 * j + 1]) * std::polar(1.0, 2.0 * M_PI * double(j * k) / n);
        EXPECT_NEAR(data[2 * k], sum.real(), 1e-3) << k;
        EXPECT_NEAR(data[2 * k + 1], sum.imag(), 1e-3) << k;
    }
    SNDStream::ComputeComplexFFT(data.data(), n, -1);
    for (uint32 i = 0; i < 2 * n; ++i)
        EXPECT_NEAR(data[i] / n, input[i], 1e-4);
}
}
}
