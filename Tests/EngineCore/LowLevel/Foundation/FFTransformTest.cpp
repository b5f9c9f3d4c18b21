/*
 * Checks the sample reader and the Fourier transform, from single samples up to whole spectra.
 * Results are compared with a slow direct transform in double precision, or with values that
 * follow by hand from a simple signal. A test sizes an FFTransform, points an iterator at its
 * samples and calls ComputeSpectrum, which moves the iterator to the end of the block. To
 * transform the same block again, the position must be set back to 0 first.
 */
#include "EngineCore/LowLevel/Foundation/FFTSampleIter.h"
#include "EngineCore/LowLevel/Foundation/FFTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Complex = std::complex<double>;

// Xₖ = Σ xₙ·e^(−2πi·k·n/N), in double precision.
std::vector<Complex> DirectDFT(const std::vector<Complex>& x)
{
    const size_t n = x.size();
    std::vector<Complex> roots(n), result(n);
    // The n roots are computed once. They repeat after n steps, so the exponent k * j is reduced
    // modulo n: for n = 8, k = 3 and j = 5 the root is number 7.
    for (size_t m = 0; m < n; ++m)
        roots[m] = std::polar(1.0, -2.0 * std::numbers::pi * double(m) / double(n));
    for (size_t k = 0; k < n; ++k)
        for (size_t j = 0; j < n; ++j)
            result[k] += x[j] * roots[(k * j) % n];
    return result;
}

double Norm(const std::vector<Complex>& x)
{
    double sum = 0.0;
    // std::norm is the squared magnitude, so the root is taken once, after the sum.
    for (const Complex& v : x)
        sum += std::norm(v);
    return std::sqrt(sum);
}

// The seed fixes the sequence, so a failure shows up again on the next run.
std::vector<int16> RandomSamples(size_t count, unsigned seed)
{
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> uniform(-32768, 32767);
    std::vector<int16> samples(count);
    for (int16& s : samples)
        s = int16(uniform(engine));
    return samples;
}

// The size is in bytes, not samples. The position is left at its default, and tests that need
// another set it afterwards.
FFTSampleIter Iterator(const void* data, uint32 size, uint32 bytesPerSample, uint32 flags = 0, uint32 channel = 0)
{
    FFTSampleIter iterator;
    iterator.pData = static_cast<const int8*>(data);
    iterator.iSize = size;
    iterator.iBytesPerSample = bytesPerSample;
    iterator.iFlags = flags;
    iterator.iChannel = channel;
    return iterator;
}

TEST(FFTransformTest, SampleIteratorReadsOneChannelWithoutAdvancing)
{
    const uint8 bytes[] = {0x01, 0x80, 0xFF, 0x7F, 0x10, 0x00};
    // Positions are byte offsets, and channel 1 reads one sample further on: the 8-bit case at
    // position 3 reads byte 4. The 16-bit case at position 4 would need bytes 6 and 7 of a 6-byte
    // block and gets -1. That is also a valid sample value, so the result alone does not tell an
    // error from data.
    const struct
    {
        const char* sName;
        uint32 iBytesPerSample;
        uint32 iChannel;
        uint32 iPosition;
        bool bData;
        int32 iSample;
    } cases[] = {
        {"16-bit first", 2, 0, 0, true, -32767},
        {"16-bit second of the pair", 2, 1, 0, true, 32767},
        {"16-bit any other channel reads the first", 2, 7, 4, true, 16},
        {"16-bit unaligned", 2, 0, 1, true, -128},
        {"16-bit second past the end", 2, 1, 4, true, -1},
        {"8-bit first", 1, 0, 1, true, -128},
        {"8-bit second", 1, 1, 3, true, 16},
        {"8-bit last", 1, 0, 5, true, 0},
        {"position past the end", 1, 0, 6, true, -1},
        {"other width", 3, 0, 0, true, -1},
        {"no data", 2, 0, 0, false, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sName);
        FFTSampleIter iterator = Iterator(c.bData ? bytes : nullptr, sizeof(bytes), c.iBytesPerSample, 0, c.iChannel);
        iterator.iPosition = c.iPosition;
        EXPECT_EQ(iterator.GetSample(), c.iSample);
        EXPECT_EQ(iterator.iPosition, c.iPosition);
    }
}

// Every bin of the transform lies within 1e-6·log2(N) of ‖x‖₂ (the input's energy) of a direct DFT
// computed in double precision, for N from 1 to 4096.
TEST(FFTransformTest, TransformAgreesWithADirectDFT)
{
    std::mt19937 engine(17);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    // Zero stages means a single value, the smallest input the transform has to accept.
    for (uint32 stages = 0; stages <= 12; ++stages)
    {
        SCOPED_TRACE(stages);
        const uint32 n = 1u << stages;
        std::vector<float> re(n), im(n);
        std::vector<Complex> x(n);
        for (uint32 i = 0; i < n; ++i)
        {
            re[i] = uniform(engine);
            im[i] = uniform(engine);
            // The input is copied here because Transform writes its result over re and im.
            x[i] = Complex(re[i], im[i]);
        }
        FFTransform::Transform(re.data(), im.data(), stages);
        const std::vector<Complex> expected = DirectDFT(x);
        // For N = 1 log2 is 0. Taking at least 1 keeps the tolerance from vanishing.
        const double tolerance = 1e-6 * std::max(1u, stages) * Norm(x);
        double worst = 0.0;
        for (uint32 k = 0; k < n; ++k)
            worst = std::max(worst, std::abs(Complex(re[k], im[k]) - expected[k]));
        EXPECT_LE(worst, tolerance);
    }
}

TEST(FFTransformTest, SpectrumOfRandomSamplesAgreesWithADirectDFT)
{
    constexpr uint32 kCount = 1024;
    const std::vector<int16> samples = RandomSamples(kCount, 3);
    std::vector<Complex> x(samples.begin(), samples.end());
    const std::vector<Complex> expected = DirectDFT(x);
    FFTransform transform;
    ASSERT_TRUE(transform.SetSize(0, 2048));

    // Mode 1: twice the real parts over N, then the raw samples. Within 1e-6·log2(N)·‖x‖₂, scaled alike.
    const double tolerance = 1e-6 * 10 * Norm(x) * 2.0 / kCount;
    FFTSampleIter iterator = Iterator(samples.data(), kCount * 2, 2);
    ASSERT_TRUE(transform.ComputeSpectrum(iterator, FFTransform::kModeRawSpectrum));
    EXPECT_EQ(transform.GetSampleCount(), kCount);
    EXPECT_EQ(iterator.iPosition, kCount * 2);
    const float* output = transform.GetOutput();
    for (uint32 i = 0; i < kCount / 2; ++i)
        ASSERT_NEAR(output[i], 2.0 * expected[i].real() / kCount, tolerance) << i;
    // The upper half has to equal the samples exactly, as a 16-bit integer fits in a float without
    // rounding.
    for (uint32 i = kCount / 2; i < kCount; ++i)
        ASSERT_EQ(output[i], float(samples[i])) << i;

    // Magnitudes come from a reciprocal square-root estimate: within 0.2 percent.
    iterator.iPosition = 0;
    ASSERT_TRUE(transform.ComputeSpectrum(iterator, 0));
    // Bin 0 is divided by N alone, while the other bins carry twice that. The fixed tolerance is
    // added so that bins close to zero are not held to a purely relative bound.
    EXPECT_NEAR(output[0], std::abs(expected[0]) / kCount, 2e-3 * std::abs(expected[0]) / kCount + tolerance);
    for (uint32 i = 1; i < kCount / 2; ++i)
    {
        const double magnitude = 2.0 * std::abs(expected[i]) / kCount;
        ASSERT_NEAR(output[i], magnitude, 2e-3 * magnitude + tolerance) << i;
    }
}

TEST(FFTransformTest, ConstantBlock)
{
    constexpr uint32 kCount = 256;
    const std::vector<int16> samples(kCount, -300);
    FFTransform transform;
    ASSERT_TRUE(transform.SetSize(0, 2048));
    FFTSampleIter iterator = Iterator(samples.data(), kCount * 2, 2);
    ASSERT_TRUE(transform.ComputeSpectrum(iterator, FFTransform::kModeRawSpectrum));
    const float* output = transform.GetOutput();
    // The sum is 256 * -300 = -76800, and twice that over 256 gives -600. The sign stays because
    // this mode outputs real parts.
    EXPECT_FLOAT_EQ(output[0], -600);
    for (uint32 i = 1; i < kCount / 2; ++i)
        EXPECT_NEAR(output[i], 0, 1e-3) << i;
    for (uint32 i = kCount / 2; i < kCount; ++i)
        EXPECT_EQ(output[i], -300) << i;

    iterator.iPosition = 0;
    ASSERT_TRUE(transform.ComputeSpectrum(iterator, 2));
    // As a magnitude the same bin is 76800 / 256 = 300, positive and without the factor of two.
    EXPECT_NEAR(output[0], 300, 300 * 2e-3);
    for (uint32 i = 1; i < kCount / 2; ++i)
        EXPECT_NEAR(output[i], 0, 1e-3) << i;
}

TEST(FFTransformTest, StereoChannelOneReadsTheSecondSampleOfEachPair)
{
    constexpr uint32 kCount = 64;
    // Two samples for each point in time. The odd places are copied out as a mono signal, which
    // must give the same spectrum as channel 1 read in place.
    const std::vector<int16> interleaved = RandomSamples(2 * kCount, 9);
    std::vector<int16> right(kCount);
    for (uint32 i = 0; i < kCount; ++i)
        right[i] = interleaved[2 * i + 1];

    FFTransform stereo, mono;
    ASSERT_TRUE(stereo.SetSize(0, 256));
    ASSERT_TRUE(mono.SetSize(0, 256));
    FFTSampleIter stereoIterator = Iterator(interleaved.data(), 4 * kCount, 2, FFTSampleIter::kFlagStereo, 1);
    FFTSampleIter monoIterator = Iterator(right.data(), 2 * kCount, 2);
    ASSERT_TRUE(stereo.ComputeSpectrum(stereoIterator, FFTransform::kModeRawSpectrum));
    ASSERT_TRUE(mono.ComputeSpectrum(monoIterator, FFTransform::kModeRawSpectrum));
    // 256 bytes at 4 bytes a pair are 64 samples: the count is per channel.
    EXPECT_EQ(stereo.GetSampleCount(), kCount);
    EXPECT_EQ(stereoIterator.iPosition, 4 * kCount);
    // Both runs compute on the same numbers, so the outputs are compared bit for bit, without a
    // tolerance.
    EXPECT_EQ(std::memcmp(stereo.GetOutput(), mono.GetOutput(), kCount * sizeof(float)), 0);
}

TEST(FFTransformTest, EightBitSamples)
{
    // Bin 0 sums to 10 - 10 + 10 - 10 = 0, and bin 1 cancels too. Four samples give an output of
    // two bins, 0 and 1.
    const int8 samples[] = {10, -10, 10, -10};
    FFTransform transform;
    ASSERT_TRUE(transform.SetSize(0, 16));
    FFTSampleIter iterator = Iterator(samples, sizeof(samples), 1);
    ASSERT_TRUE(transform.ComputeSpectrum(iterator, 0));
    // All the energy sits at the highest frequency, bin 2, which the output does not reach.
    EXPECT_NEAR(transform.GetOutput()[0], 0, 1e-3);
    EXPECT_NEAR(transform.GetOutput()[1], 0, 1e-3);
}

TEST(FFTransformTest, RefusedBlocksLeaveTheOutputUntouched)
{
    const std::vector<int16> samples = RandomSamples(64, 1);
    FFTransform transform;
    ASSERT_TRUE(transform.SetSize(42, 32));
    EXPECT_EQ(transform.GetUserValue(), 42u);
    FFTSampleIter fits = Iterator(samples.data(), 32 * 2, 2);
    ASSERT_TRUE(transform.ComputeSpectrum(fits, FFTransform::kModeRawSpectrum));
    // GetOutput points at the transform's own buffer, so a copy is needed to see whether a later
    // call changed it.
    const std::vector<float> before(transform.GetOutput(), transform.GetOutput() + 32);

    const struct
    {
        const char* sName;
        uint32 iBytes;
    } cases[] = {
        {"larger than the capacity", 64 * 2},
        {"not a power of two", 24 * 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sName);
        FFTSampleIter iterator = Iterator(samples.data(), c.iBytes, 2);
        EXPECT_FALSE(transform.ComputeSpectrum(iterator, FFTransform::kModeRawSpectrum));
        EXPECT_EQ(transform.GetSampleCount(), 32u);
        EXPECT_EQ(std::memcmp(transform.GetOutput(), before.data(), 32 * sizeof(float)), 0);
    }

    // An empty block has nothing to transform.
    FFTSampleIter empty = Iterator(nullptr, 0, 2);
    // An empty block counts as success: the sample count drops to 0, but the old output stays in
    // the buffer.
    EXPECT_TRUE(transform.ComputeSpectrum(empty, 0));
    EXPECT_EQ(transform.GetSampleCount(), 0u);
    EXPECT_EQ(std::memcmp(transform.GetOutput(), before.data(), 32 * sizeof(float)), 0);

    FFTransform unsized;
    FFTSampleIter iterator = Iterator(samples.data(), 8, 2);
    // Four samples are a valid length, so the refusal comes from the missing SetSize call.
    EXPECT_FALSE(unsized.ComputeSpectrum(iterator, FFTransform::kModeRawSpectrum));
}
}
}
