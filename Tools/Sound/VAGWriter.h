#pragma once

#include "EngineCore/LowLevel/Sound/VAGDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Quorin::Tools
{
// Encodes mono 16-bit samples as a VAG file image ("VAGp", 4-bit ADPCM): the 48-byte header, a silent
// first block, one 16-byte block per 28 samples (the last padded with silence) and an end block.
// Each block takes the predictor and shift whose decoding comes closest to the samples, tried against
// the very arithmetic the player decodes with (double history, outputs rounded half up).
class VAGWriter
{
public:
    static constexpr uint32_t kSamplesPerBlock = 28;
    static constexpr uint32_t kBlockSize = 16;
    static constexpr uint32_t kHeaderSize = 48;
    static constexpr uint8_t kEndMark = 7;

    static std::string Encode(const std::vector<int16_t>& samples, uint32_t rate, const char* name = "qeltone")
    {
        std::string out(kHeaderSize, '\0');
        out.replace(0, 4, "VAGp");
        const size_t blocks = (samples.size() + kSamplesPerBlock - 1) / kSamplesPerBlock;
        PutBigEndian(out, 4, 0x20);
        PutBigEndian(out, 12, uint32_t((blocks + 2) * kBlockSize));
        PutBigEndian(out, 16, rate);
        for (size_t i = 0; name[i] && i < 16; ++i)
            out[32 + i] = name[i];
        out.append(kBlockSize, '\0');
        History history;
        for (size_t b = 0; b < blocks; ++b)
        {
            int16_t block[kSamplesPerBlock] = {};
            for (size_t i = 0; i < kSamplesPerBlock && b * kSamplesPerBlock + i < samples.size(); ++i)
                block[i] = samples[b * kSamplesPerBlock + i];
            EncodeBlock(block, history, out);
        }
        std::string end(kBlockSize, '\0');
        end[1] = char(kEndMark);
        out += end;
        return out;
    }

private:
    struct History
    {
        double s1 = 0.0, s2 = 0.0;
    };
    static constexpr uint32_t kLargestShift = 12;

    static void PutBigEndian(std::string& out, size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out[at + size_t(i)] = char(value >> (24 - 8 * i));
    }

    // Quantises the block with one predictor and shift, as the player decodes it; the squared error.
    static double Try(const int16_t* block, uint32_t predictor, uint32_t shift, History& history, uint8_t nibbles[kSamplesPerBlock])
    {
        const double* c = EngineCore::kVAGCoefficients[predictor];
        const double step = double(1u << (kLargestShift - shift));
        double error = 0.0;
        for (uint32_t i = 0; i < kSamplesPerBlock; ++i)
        {
            const double predicted = history.s1 * c[0] + history.s2 * c[1];
            const double wanted = std::round((block[i] - predicted) / step);
            const int32_t nibble = wanted < -8.0 ? -8 : wanted > 7.0 ? 7 : int32_t(wanted);
            const double s = nibble * step + predicted;
            // The player keeps the low 16 bits of the rounded value: a step past the range wraps.
            const int16_t decoded = int16_t(uint16_t(int64_t(s + 0.5)));
            error += double(decoded - block[i]) * double(decoded - block[i]);
            nibbles[i] = uint8_t(nibble & 0xF);
            history.s2 = history.s1;
            history.s1 = s;
        }
        return error;
    }

    static void EncodeBlock(const int16_t* block, History& history, std::string& out)
    {
        double bestError = std::numeric_limits<double>::max();
        History bestHistory;
        uint8_t best[kSamplesPerBlock] = {};
        uint8_t header = 0;
        for (uint32_t predictor = 0; predictor < 5; ++predictor)
            for (uint32_t shift = 0; shift <= kLargestShift; ++shift)
            {
                History trial = history;
                uint8_t nibbles[kSamplesPerBlock];
                const double error = Try(block, predictor, shift, trial, nibbles);
                if (error < bestError)
                {
                    bestError = error;
                    bestHistory = trial;
                    header = uint8_t(predictor << 4 | shift);
                    std::copy(nibbles, nibbles + kSamplesPerBlock, best);
                }
            }
        history = bestHistory;
        out += char(header);
        out += '\0';
        for (uint32_t i = 0; i < kSamplesPerBlock; i += 2)
            out += char(best[i] | best[i + 1] << 4);
    }
};
}
