#include "EngineCore/HighLevel/Scripting/ScriptValues.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
__extension__ typedef unsigned __int128 Wide;

constexpr uint32 kShortestTextSize = 32;

// Past this power of five the scaled bounds of the smallest normal floats outgrow 128 bits.
constexpr int32 kLargestFivePower = 43;
constexpr std::array<Wide, kLargestFivePower + 1> kFivePowers = [] {
    std::array<Wide, kLargestFivePower + 1> powers{};
    Wide power = 1;
    for (Wide& entry : powers)
    {
        entry = power;
        power *= 5;
    }
    return powers;
}();

// Powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The first of 6 to 9 significant digits whose "%g" text reads back as the float, read as a double.
// Only for the floats whose shortest round trip can name another decimal (see `ShortestNumber`),
// and for the few smallest normal ones, whose bounds outgrow the integers below.
[[gnu::noinline]] double PrintedNumber(float value)
{
    char text[kShortestTextSize];
    for (int precision = 6; precision <= 9; ++precision)
    {
        std::snprintf(text, sizeof(text), "%.*g", precision, double(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    return std::strtod(text, nullptr);
}

// A decimal beyond the exact powers of ten, read as a parser reads it.
[[gnu::noinline]] double ParsedDecimal(uint64 digits, int32 exponent)
{
    char text[kShortestTextSize];
    // Twenty places hold any 64-bit count, the rest the letter and the exponent.
    char* end = std::to_chars(text, text + 20, digits).ptr;
    *end++ = 'e';
    end = std::to_chars(end, text + sizeof(text), exponent).ptr;
    double number = 0.0;
    std::from_chars(text, end, number);
    return number;
}

// Per biased float exponent: the decimal exponent of the binade's least magnitude, and the power of
// ten within the binade from which the next decimal exponent holds (infinity where there is none), so
// that a float's decimal exponent costs one comparison and no branch. Below 1 the power is the
// double nearest it, and no float lies between the two. Binades whose decimals need inexact powers
// of ten carry an exponent out of every range.
struct DecimalExponent
{
    double fFrom;
    int32 iDecimal;
};
constexpr int32 kNoDecimal = 1000;
constexpr std::array<DecimalExponent, 256> kDecimalExponents = [] {
    std::array<DecimalExponent, 256> table{};
    double binade = 0x1p-126;
    for (int32 biased = 1; biased < 255; ++biased, binade *= 2.0)
    {
        // Floor of the binary exponent times log10 2.
        const int32 decimal = ((biased - 127) * 78913) >> 18;
        table[size_t(biased)] = {__builtin_inf(), kNoDecimal};
        if (decimal + 1 < -22 || decimal + 1 > 22)
            continue;
        const double next = decimal + 1 >= 0 ? kExactPowers[decimal + 1] : 1.0 / kExactPowers[-(decimal + 1)];
        table[size_t(biased)] = {next < 2.0 * binade ? next : __builtin_inf(), decimal};
    }
    table[0] = table[255] = {__builtin_inf(), kNoDecimal};
    return table;
}();

// The decimal of the first of 6 to 9 significant digits that reads back as the float, found with
// doubles, as `PrintedNumber` finds it with text; false where that cannot be shown, and the exact
// road decides. A float's magnitude scaled by an exact power of ten (|k| <= 22) is one correctly
// rounded operation: below 10^9 its error is under 2^-23 of a unit, so its nearest whole number is
// the decimal's digits unless the fraction lies within 2^-20 of a half (then the exact road). The
// float's rounding bounds lie half its step either side (a quarter below a power of two, whose lower
// neighbour has the finer step); scaled alike, the step's half is exact (or one rounding off when
// scaled down), and the decimal's offset from the scaled float is exact. A decimal reads back as the float when it lies within the
// bounds; within 2^-20 of a unit of a bound, the double a parser finds for it (off by under 2^-23
// of a unit) could fall either side, and the exact road decides. Only the decimal that fits is
// scaled back, one correctly rounded operation on exact operands (the double a parser finds): the
// digit counts that do not fit cost no division.
bool ScaledDecimal(float value, double& number)
{
    constexpr double kMargin = 0x1p-20;
    const double magnitude = std::fabs(double(value));
    uint32 bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    const uint32 biased = (bits >> 23) & 0xFF;
    const DecimalExponent& exponent = kDecimalExponents[biased];
    // 10^decimal <= magnitude < 10^(decimal + 1).
    const int32 decimal = exponent.iDecimal + (magnitude >= exponent.fFrom ? 1 : 0);
    if (decimal > 22)
        return false;
    const uint64 halfBits = uint64(biased + 1023 - 127 - 24) << 52;
    double half = 0.0;
    std::memcpy(&half, &halfBits, sizeof(half));
    const bool narrow = (bits & 0x7FFFFF) == 0 && biased > 1;
    for (int32 digits = 6; digits <= 9; ++digits)
    {
        const int32 scale = digits - 1 - decimal;
        if (scale > 22 || scale < -22)
            return false;
        const bool up = scale >= 0;
        const double power = kExactPowers[up ? scale : -scale];
        const double scaled = up ? magnitude * power : magnitude / power;
        // Positive and below 10^10: truncation is the floor, without a call into the math library.
        const double whole = double(int64(scaled));
        const double fraction = scaled - whole;
        if (std::fabs(fraction - 0.5) < kMargin)
            return false;
        const double rounded = whole + (fraction > 0.5 ? 1.0 : 0.0);
        const double offset = rounded - scaled;
        const double above = up ? half * power : half / power;
        const double below = narrow ? 0.5 * above : above;
        if (offset < above - kMargin && offset > kMargin - below)
        {
            const double candidate = up ? rounded / power : rounded * power;
            number = bits >> 31 ? -candidate : candidate;
            return true;
        }
        if (offset < above + kMargin && offset > -below - kMargin)
            return false;
    }
    return false;
}

// A point of the float's rounding interval in units of a power of ten: its whole units and the
// fraction left over, as a numerator over the interval's shared denominator.
struct Scaled
{
    uint64 iWhole;
    Wide iRemainder;
};

// The float's rounding interval in units of a power of ten: the float `oCentre` and its bounds,
// which read back as the float themselves when `bClosed` (an even significand wins the tie).
struct Interval
{
    Scaled oLower;
    Scaled oCentre;
    Scaled oUpper;
    Wide iDenominator;
    bool bClosed;

    bool Contains(uint64 units) const
    {
        const bool aboveLower = units > oLower.iWhole || (units == oLower.iWhole && oLower.iRemainder == 0 && bClosed);
        const bool belowUpper = units < oUpper.iWhole || (units == oUpper.iWhole && (oUpper.iRemainder != 0 || bClosed));
        return aboveLower && belowUpper;
    }

    // The multiple of `step` units nearest the float, as a count of steps; an exact tie goes to the even one.
    uint64 Nearest(uint64 step) const
    {
        const uint64 steps = oCentre.iWhole / step;
        const Wide twice = 2 * (Wide(oCentre.iWhole % step) * iDenominator + oCentre.iRemainder);
        const Wide half = Wide(step) * iDenominator;
        return steps + (twice > half || (twice == half && (steps & 1)));
    }
};

// `numerator` / `denominator` in whole units and remainder; the denominator is a power of two when
// `shift` is set (the division is a shift).
Scaled Divide(Wide numerator, Wide denominator, int32 shift)
{
    if (shift)
        return {uint64(numerator >> shift), numerator & (denominator - 1)};
    return {uint64(numerator / denominator), numerator % denominator};
}
// The shortest decimal found exactly, in wide integers: for the finite, non-zero floats that
// `ScaledDecimal` leaves. Apart, so that the common road keeps its registers.
[[gnu::noinline]] double ExactDecimal(float value)
{
    uint32 bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    const uint32 biased = bits >> 23 & 0xFF;
    const uint32 fraction = bits & 0x7FFFFF;
    // The float is m 2^q; its rounding interval reaches half a step either side, or a quarter below
    // a power of two whose lower neighbour has the finer step. In units of 10^(k - 1), with
    // 10^k <= 2^q < 10^(k + 1), the interval is 10 to 100 units wide. Subnormals have a wide
    // interval: "%g" at 6 digits can name another decimal than the shortest, and they take the
    // printed form.
    const int32 q = int32(biased) - 150;
    const int32 power = ((q * 78913) >> 18) - 1;
    if (biased == 0 || power < -kLargestFivePower)
        return PrintedNumber(value);
    const uint64 significand = fraction | 0x800000;
    const bool narrowBelow = fraction == 0 && biased > 1;
    // The interval's points as X 2^(q - 2) with whole X: 4m and 4m +- 2 (or 1).
    const uint64 points[3] = {4 * significand - (narrowBelow ? 1 : 2), 4 * significand, 4 * significand + 2};
    // X 2^(q - 2) / 10^power = X 5^-power 2^(q - 2 - power), or X 2^(q - 2 - power) / 5^power.
    const int32 twos = q - 2 - power;
    Interval interval{};
    interval.bClosed = (significand & 1) == 0;
    Scaled* scaled[3] = {&interval.oLower, &interval.oCentre, &interval.oUpper};
    for (int i = 0; i < 3; ++i)
    {
        if (power >= 0)
        {
            interval.iDenominator = kFivePowers[size_t(power)];
            *scaled[i] = Divide(Wide(points[i]) << twos, interval.iDenominator, 0);
        }
        else if (twos >= 0)
        {
            interval.iDenominator = 1;
            *scaled[i] = {uint64(Wide(points[i]) * kFivePowers[size_t(-power)] << twos), 0};
        }
        else
        {
            interval.iDenominator = Wide(1) << -twos;
            *scaled[i] = Divide(Wide(points[i]) * kFivePowers[size_t(-power)], interval.iDenominator, -twos);
        }
    }
    // The shortest decimal in the interval, nearest the float among the shortest. Narrower than 100
    // units, it holds one multiple of 100 at most: with trailing zeros dropped, that is the one.
    // Otherwise the nearest multiple of 10, or the next one up past a narrow lower half; otherwise the
    // nearest unit, which is always inside (the lower half is at least 2.5 units).
    uint64 digits = interval.oUpper.iWhole / 100;
    int32 exponent = power + 2;
    if (interval.Contains(digits * 100))
        while (digits % 10 == 0)
        {
            digits /= 10;
            ++exponent;
        }
    else
    {
        digits = interval.Nearest(10);
        digits += !interval.Contains(digits * 10);
        exponent = power + 1;
        if (!interval.Contains(digits * 10))
        {
            digits = interval.Nearest(1);
            exponent = power;
        }
    }
    // Below a power of two the interval is not the same on both sides: beyond 6 digits "%g" names
    // the correctly rounded decimal there, not the shortest.
    if (fraction == 0 && digits > 999999)
        return PrintedNumber(value);
    // Up to 10 digits and an exact power of ten: one correctly rounded product or quotient is the
    // double nearest the decimal, as a parser would find it.
    double number = 0.0;
    if (exponent > -23 && exponent < 23)
        number = exponent >= 0 ? double(digits) * kExactPowers[exponent] : double(digits) / kExactPowers[-exponent];
    else
        number = ParsedDecimal(digits, exponent);
    return bits >> 31 ? -number : number;
}

// The common magnitudes, 1e-10 to 2^25, and zero, in whole numbers and without a data-dependent
// branch: the float m 2^q scaled by 10^s to [1e8, 1e9) is N / 2^t with N = 4m 10^s and t = 2 - q,
// both exact (N < 2^86, t <= 58); its rounding bounds lie 2 10^s above and below N (10^s below a
// power of two). The nearest 6, 7, 8 and 9 digit decimals are whole numbers of those units, each
// tested against the bounds at once; the first that reads back is chosen with selects, and scaled
// back by one correctly rounded division of exact operands. An exact tie between two decimals, or
// a float outside the range, goes to the roads above.
struct Binade
{
    // The least magnitude's bits from which the next decimal exponent holds: one integer comparison.
    uint32 iFrom;
    uint8 iScale;
    uint8 iShift;
    bool bCovered;
};
constexpr std::array<Binade, 256> kBinades = [] {
    std::array<Binade, 256> table{};
    double binade = 0x1p-33;
    for (int32 biased = 94; biased <= 151; ++biased, binade *= 2.0)
    {
        const DecimalExponent& exponent = kDecimalExponents[size_t(biased)];
        uint32 from = 0xFFFFFFFF;
        if (exponent.fFrom < 2.0 * binade)
        {
            // The first fraction whose float is not below the power: exact in doubles.
            const double fraction = (exponent.fFrom / binade - 1.0) * 0x1p23;
            const int64 whole = int64(fraction);
            from = uint32(biased) << 23 | uint32(whole + (double(whole) < fraction ? 1 : 0));
        }
        table[size_t(biased)] = {from, uint8(8 - exponent.iDecimal), uint8(152 - biased), true};
    }
    table[0] = {0xFFFFFFFF, 0, 1, true};
    return table;
}();
constexpr std::array<uint64, 19> kTenPowers = [] {
    std::array<uint64, 19> powers{};
    uint64 power = 1;
    for (uint64& entry : powers)
    {
        entry = power;
        power *= 10;
    }
    return powers;
}();

// The float's scaled value `whole` + `fraction` / 2^shift rounded to a multiple of `unit`, in
// `decimal`; whether it was an exact tie.
inline uint64 RoundedTo(uint64 whole, uint64 fraction, uint64 unit, uint64& decimal)
{
    const uint64 units = whole / unit;
    // Twice the remainder, plus one for any fraction: above `unit` rounds up, equal is an exact tie.
    const uint64 twice = 2 * (whole - units * unit) + (fraction != 0);
    decimal = (units + (twice > unit)) * unit;
    return twice == unit;
}

[[gnu::always_inline]] inline bool CommonDecimal(uint32 bits, double& number)
{
    const uint32 magnitudeBits = bits & 0x7FFFFFFF;
    const uint32 biased = magnitudeBits >> 23;
    const Binade& binade = kBinades[biased];
    // Subnormals share the zero's binade: only the zero itself is taken.
    if (!binade.bCovered || magnitudeBits - 1 < 0x7FFFFF)
        return false;
    const uint32 fraction = bits & 0x7FFFFF;
    const uint64 significand = fraction | (biased ? 0x800000u : 0u);
    const uint32 scale = binade.iScale - (magnitudeBits >= binade.iFrom ? 1 : 0);
    const uint32 shift = binade.iShift & 63;
    const uint64 power = kTenPowers[scale];
    const Wide scaled = Wide(4 * significand) * power;
    const uint64 whole = uint64(scaled >> shift);
    const uint64 below = uint64(scaled) & ((uint64(1) << shift) - 1);
    // A decimal d (in units) reads back when d 2^shift - scaled lies within the bounds, closed when
    // the significand is even (the even float wins a tie on reading): d - whole lies within the
    // bounds less or plus `below`, shifted down (floor) to whole units.
    const int64 open = int64(significand & 1);
    const int64 lower = int64(fraction == 0 ? power : 2 * power) - open;
    const int64 upper = int64(2 * power) - open;
    const uint64 lowest = whole - uint64((lower - int64(below)) >> shift);
    const uint64 span = uint64((upper + int64(below)) >> shift) + (whole - lowest);
    // The 9 digit decimal: the nearest whole unit.
    const uint64 halfUnit = uint64(1) << (shift - 1);
    const uint64 nine = whole + (below > halfUnit);
    uint64 six = 0, seven = 0, eight = 0;
    const uint64 tie = uint64(below == halfUnit) | RoundedTo(whole, below, 1000, six) | RoundedTo(whole, below, 100, seven) |
                     RoundedTo(whole, below, 10, eight);
    if (tie)
        return false;
    uint64 chosen = eight - lowest <= span ? eight : nine;
    chosen = seven - lowest <= span ? seven : chosen;
    chosen = six - lowest <= span ? six : chosen;
    const double magnitude = double(int64(chosen)) / kExactPowers[scale];
    uint64 result = 0;
    std::memcpy(&result, &magnitude, sizeof(result));
    result |= uint64(bits >> 31) << 63;
    std::memcpy(&number, &result, sizeof(number));
    return true;
}

// The other floats, apart so that the common road keeps its registers.
[[gnu::noinline]] double UncommonDecimal(float value)
{
    uint32 bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    // Infinities, NaNs and zeros are their own double.
    if ((bits & 0x7F800000) == 0x7F800000 || (bits & 0x7FFFFFFF) == 0)
        return double(value);
    if (double scaled = 0.0; (bits & 0x7F800000) != 0 && ScaledDecimal(value, scaled))
        return scaled;
    return ExactDecimal(value);
}
}

double ScriptValues::ShortestNumber(float value)
{
    uint32 bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    if (double number = 0.0; CommonDecimal(bits, number))
        return number;
    return UncommonDecimal(value);
}
}
