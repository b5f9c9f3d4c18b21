/*
 * Turns 16-bit samples into 4-bit codes and back, with a predictor and a step index as the running
 * state. Encoder and decoder apply the same update after each code, so the two stay equal.
 * WriteHeader and ReadHeader carry that state across.
 */
#include "EngineCore/LowLevel/Sound/SNDADPCMState.h"

#include <algorithm>
#include <cstdlib>

namespace Quorin::EngineCore
{
namespace
{
constexpr int16 kADPCMSteps[SNDADPCMState::kMaxStepIndex + 1] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,    31,    34,    37,
    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,
    230,   253,   279,   307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,   1060,  1166,
    1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,
    7132,  7845,  8630,  9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// The sign bit does not matter, as both halves match. Magnitudes 0 to 3 narrow the step, 4 to 7
// widen it.
constexpr int8 kADPCMIndexMoves[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

int16 ClampSample(int32 value) { return int16(std::clamp(value, -32768, 32767)); }
}

int32 SNDADPCMState::GetStep() const { return kADPCMSteps[iStepIndex]; }

void SNDADPCMState::MoveStepIndex(uint8 code) { iStepIndex = uint8(std::clamp(int32(iStepIndex) + kADPCMIndexMoves[code & 15], 0, int32(kMaxStepIndex))); }

int16 SNDADPCMState::DecodeCode(uint8 code)
{
    // The step must be read before MoveStepIndex changes it. From a fresh state, code 7 gives 49
    // >> 2 = 12, and the index moves to 8.
    const int32 step = GetStep();
    const int32 delta = (((code & 7) * step) >> 2) + (step >> 3);
    MoveStepIndex(code);
    iPredictor = ClampSample((code & 8) ? iPredictor - delta : iPredictor + delta);
    return iPredictor;
}

uint8 SNDADPCMState::EncodeSample(int32 x)
{
    const int32 step = GetStep();
    const int32 d = x - iPredictor;
    // From a fresh state, x = 12 gives min(7, 48 / 7) = 6, so the predictor becomes 10, just as
    // DecodeCode(6) yields.
    const int32 magnitude = std::min(7, (std::abs(d) * 4) / step);
    const int32 delta = ((magnitude * step) >> 2) + (step >> 3);
    iPredictor = ClampSample(d < 0 ? iPredictor - delta : iPredictor + delta);
    const uint8 code = uint8(d < 0 ? magnitude | 8 : magnitude);
    MoveStepIndex(code);
    return code;
}

void SNDADPCMState::WriteHeader(uint8* out) const
{
    out[0] = kHeaderMark;
    out[1] = iStepIndex;
    out[2] = uint8(uint16(iPredictor) & 0xFF);
    out[3] = uint8(uint16(iPredictor) >> 8);
}

void SNDADPCMState::ReadHeader(const uint8* in)
{
    // Bounded here because GetStep indexes the table without a check.
    iStepIndex = std::min(in[1], kMaxStepIndex);
    iPredictor = int16(uint16(in[2] | (in[3] << 8)));
}
}
