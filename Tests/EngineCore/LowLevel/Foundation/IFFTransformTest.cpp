/*
 * Checks the two-dimensional inverse transform on square grids whose side is a power of two. A
 * caller sets the size, hands over a spectrum of interleaved real and imaginary floats in row
 * order, computes, and may then normalise the real output in place. The results are compared with
 * a direct sum and with a round trip through the forward transform. Neither direction divides by
 * the cell count, and the real output carries an alternating sign, so the tests undo both before
 * comparing.
 */
#include "EngineCore/LowLevel/Foundation/FFTransform.h"
#include "EngineCore/LowLevel/Foundation/IFFTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Complex = std::complex<double>;

// Returns n × n complex cells, each as a real and an imaginary float side by side, with values
// between -1 and 1. A fixed seed makes a failure repeatable.
std::vector<float> RandomGrid(uint32 n, unsigned seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> grid(2 * n * n);
    for (float& v : grid)
        v = uniform(engine);
    return grid;
}

// −1 where row plus column is even, +1 where it is odd: the sign the transform gives its real part.
double Sign(uint32 y, uint32 x) { return (y + x) % 2 == 0 ? -1.0 : 1.0; }

TEST(IFFTransformTest, SizeMustBeAPowerOfTwo)
{
    const struct
    {
        // A fresh object that refuses its size reports -1 and has no output grid. Size 1 counts as
        // a power of two, and twice the maximum shows that the upper limit is enforced as well.
        int32 iSize;
        bool bAccepted;
    } cases[] = {{1, true}, {2, true}, {64, true}, {0, false}, {-1, false}, {3, false}, {6, false}, {2 * IFFTransform::kMaxSize, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.iSize);
        IFFTransform transform;
        EXPECT_EQ(transform.SetSize(c.iSize), c.bAccepted);
        EXPECT_EQ(transform.GetSize(), c.bAccepted ? c.iSize : -1);
        EXPECT_EQ(transform.GetRealOutput() != nullptr, c.bAccepted);
    }

    // A refused size keeps the grids already there.
    IFFTransform transform;
    ASSERT_TRUE(transform.SetSize(4));
    EXPECT_FALSE(transform.SetSize(6));
    EXPECT_EQ(transform.GetSize(), 4);
    ASSERT_TRUE(transform.SetSize(8));
    EXPECT_EQ(transform.GetSize(), 8);
}

TEST(IFFTransformTest, ComputeNeedsGridsAndASpectrum)
{
    const std::vector<float> spectrum(2 * 4 * 4, 0.0f);
    IFFTransform unsized;
    // The spectrum may be set before the size, since only a null pointer is refused. No length is
    // passed, so the caller must supply 2·n·n floats; the tests also keep them alive until Compute
    // has run.
    EXPECT_TRUE(unsized.SetSpectrum(spectrum.data()));
    EXPECT_FALSE(unsized.Compute());
    EXPECT_FALSE(unsized.NormalizeOutput(0));

    IFFTransform sized;
    ASSERT_TRUE(sized.SetSize(4));
    EXPECT_FALSE(sized.SetSpectrum(nullptr));
    EXPECT_FALSE(sized.Compute());
    EXPECT_TRUE(sized.SetSpectrum(spectrum.data()));
    EXPECT_TRUE(sized.Compute());
}

TEST(IFFTransformTest, UnitAtTheOriginGivesAlternatingSigns)
{
    constexpr uint32 n = 8;
    std::vector<float> spectrum(2 * n * n, 0.0f);
    // A unit at the origin is the constant term, so the plain inverse is 1 in each cell. What
    // remains is the sign: -1 where row plus column is even, +1 where it is odd.
    spectrum[0] = 1.0f;
    IFFTransform transform;
    ASSERT_TRUE(transform.SetSize(n));
    ASSERT_TRUE(transform.SetSpectrum(spectrum.data()));
    ASSERT_TRUE(transform.Compute());
    for (uint32 y = 0; y < n; ++y)
        for (uint32 x = 0; x < n; ++x)
        {
            EXPECT_EQ(transform.GetRealOutput()[y * n + x], float(Sign(y, x))) << y << ", " << x;
            EXPECT_EQ(transform.GetImaginaryOutput()[y * n + x], 0.0f) << y << ", " << x;
        }

    // A range of 0 means the largest magnitude found so far. With a peak of 1, values map by (v +
    // 1) / 2, so the cell holding +1 becomes 1 and the one holding -1 becomes 0.
    ASSERT_TRUE(transform.NormalizeOutput(0));
    EXPECT_EQ(transform.GetPeak(), 1.0f);
    EXPECT_NEAR(transform.GetRealOutput()[1], 1.0f, 1e-6f);
    EXPECT_NEAR(transform.GetRealOutput()[0], 0.0f, 1e-6f);
}

// out[y][x] = Σ spectrum[ky][kx]·e^(+2πi(ky·y + kx·x)/n), real part signed by Sign(y, x). Every cell
// lies within 1e-6·log2(n²) of the spectrum's energy of that sum computed in double precision.
TEST(IFFTransformTest, AgreesWithADirectInverseDFT)
{
    for (uint32 n : {1u, 2u, 4u, 16u, 32u})
    {
        SCOPED_TRACE(n);
        const std::vector<float> spectrum = RandomGrid(n, n);
        IFFTransform transform;
        ASSERT_TRUE(transform.SetSize(int32(n)));
        ASSERT_TRUE(transform.SetSpectrum(spectrum.data()));
        ASSERT_TRUE(transform.Compute());

        double energy = 0.0;
        for (float v : spectrum)
            energy += double(v) * v;
        const uint32 bits = uint32(std::log2(n));
        // A side of 32 has 5 bits, so the factor is 10. For a side of 1 it would be 0 and demand
        // an exact match, hence the minimum of 1.
        const double tolerance = 1e-6 * std::max(1u, 2 * bits) * std::sqrt(energy);
        double worst = 0.0;
        for (uint32 y = 0; y < n; ++y)
            for (uint32 x = 0; x < n; ++x)
            {
                Complex sum;
                for (uint32 ky = 0; ky < n; ++ky)
                    for (uint32 kx = 0; kx < n; ++kx)
                    {
                        const float* s = &spectrum[2 * (ky * n + kx)];
                        // Whole turns don't change the result, so the index is reduced modulo n
                        // first, which keeps the angle small and precise. For n = 32, 31 · 31 =
                        // 961 becomes 1.
                        const double angle = 2.0 * std::numbers::pi * double((ky * y + kx * x) % n) / double(n);
                        sum += Complex(s[0], s[1]) * std::polar(1.0, angle);
                    }
                // Multiplying by the same sign again cancels it, as its square is 1. The imaginary
                // part carries no such sign.
                const Complex actual(transform.GetRealOutput()[y * n + x] * Sign(y, x), transform.GetImaginaryOutput()[y * n + x]);
                worst = std::max(worst, std::abs(actual - sum));
            }
        EXPECT_LE(worst, tolerance);
    }
}

// The engine's forward transform over rows and then columns, fed to the inverse, gives back n² times
// the input (real part signed by Sign(y, x)), every cell within 1e-5 of the input's largest value.
TEST(IFFTransformTest, InverseAfterForwardReturnsTheInput)
{
    for (uint32 n : {2u, 16u, 64u})
    {
        SCOPED_TRACE(n);
        const std::vector<float> input = RandomGrid(n, 100 + n);
        const uint32 stages = uint32(std::log2(n));

        std::vector<float> re(n * n), im(n * n), lineRe(n), lineIm(n);
        for (uint32 i = 0; i < n * n; ++i)
        {
            re[i] = input[2 * i];
            im[i] = input[2 * i + 1];
        }
        // Rows are contiguous and can be transformed in place. The columns below aren't, so each
        // is gathered into a line buffer, transformed and written back. The forward transform
        // takes the number of stages, log2 of the length, not the length.
        for (uint32 y = 0; y < n; ++y)
            FFTransform::Transform(&re[y * n], &im[y * n], stages);
        for (uint32 x = 0; x < n; ++x)
        {
            for (uint32 y = 0; y < n; ++y)
                lineRe[y] = re[y * n + x], lineIm[y] = im[y * n + x];
            FFTransform::Transform(lineRe.data(), lineIm.data(), stages);
            for (uint32 y = 0; y < n; ++y)
                re[y * n + x] = lineRe[y], im[y * n + x] = lineIm[y];
        }
        std::vector<float> spectrum(2 * n * n);
        for (uint32 i = 0; i < n * n; ++i)
        {
            spectrum[2 * i] = re[i];
            spectrum[2 * i + 1] = im[i];
        }

        IFFTransform transform;
        ASSERT_TRUE(transform.SetSize(int32(n)));
        ASSERT_TRUE(transform.SetSpectrum(spectrum.data()));
        ASSERT_TRUE(transform.Compute());
        // The round trip multiplies the input by n², so a side of 64 is scaled back by 1/4096.
        const double scale = 1.0 / (double(n) * n);
        double worst = 0.0;
        for (uint32 y = 0; y < n; ++y)
            for (uint32 x = 0; x < n; ++x)
            {
                const uint32 i = y * n + x;
                worst = std::max(worst, std::fabs(transform.GetRealOutput()[i] * Sign(y, x) * scale - input[2 * i]));
                worst = std::max(worst, std::fabs(transform.GetImaginaryOutput()[i] * scale - input[2 * i + 1]));
            }
        EXPECT_LE(worst, 1e-5);
    }
}

TEST(IFFTransformTest, NormalizeWithAGivenRange)
{
    // A 1 × 1 grid returns the negated spectrum value, so each case sets its own output.
    const struct
    {
        float fValue;
        float fNormalized;
    } cases[] = {{-2, 0}, {0, 0.5f}, {1, 0.75f}, {2, 1}, {3, 1}, {-5, 0}};
    IFFTransform transform;
    ASSERT_TRUE(transform.SetSize(1));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fValue);
        const float spectrum[2] = {-c.fValue, 0};
        ASSERT_TRUE(transform.SetSpectrum(spectrum));
        ASSERT_TRUE(transform.Compute());
        ASSERT_EQ(transform.GetRealOutput()[0], c.fValue);
        ASSERT_TRUE(transform.NormalizeOutput(2));
        EXPECT_EQ(transform.GetRealOutput()[0], c.fNormalized);
    }
    // A given range leaves the peak alone, so after all these rows it still holds -1, its value
    // before any peak has been measured.
    EXPECT_EQ(transform.GetPeak(), -1.0f);
}

TEST(IFFTransformTest, NormalizeByThePeakSoFar)
{
    // Alternating grids of amplitude a; the peak only grows.
    const struct
    {
        float fAmplitude;
        float fPeak;
        float fHigh;
    } cases[] = {{1, 1, 1}, {0.5f, 1, 0.75f}, {4, 4, 1}, {2, 4, 0.75f}};
    constexpr uint32 n = 4;
    // One object serves all rows because the peak has to carry over, so the order of the rows
    // matters. Amplitude 0.5 after a peak of 1 gives (0.5 + 1) / 2 = 0.75, and 2 after a peak of 4
    // gives (2 + 4) / 8 = 0.75.
    IFFTransform transform;
    ASSERT_TRUE(transform.SetSize(n));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fAmplitude);
        std::vector<float> spectrum(2 * n * n, 0.0f);
        spectrum[0] = c.fAmplitude;
        ASSERT_TRUE(transform.SetSpectrum(spectrum.data()));
        ASSERT_TRUE(transform.Compute());
        ASSERT_TRUE(transform.NormalizeOutput(0));
        EXPECT_EQ(transform.GetPeak(), c.fPeak);
        // Odd cells hold +a, even cells −a.
        EXPECT_NEAR(transform.GetRealOutput()[1], c.fHigh, 1e-6f);
        // The cell holding -a mirrors the one holding +a about 0.5, so the two normalised values
        // add up to 1.
        EXPECT_NEAR(transform.GetRealOutput()[0], 1.0f - c.fHigh, 1e-6f);
    }
}
}
}
