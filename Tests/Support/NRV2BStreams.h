#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Quorin::Testing
{
// NRV2B streams written bit by bit, for faults the encoder never makes. The decoder reads a control
// byte whenever it needs a bit and has none left, and the literal and offset bytes in between.
class NRV2BStreamWriter
{
public:
    void Bit(bool bit)
    {
        if (!iBitsLeft)
        {
            iControl = aBytes.size();
            aBytes.push_back(0);
            iBitsLeft = 8;
        }
        --iBitsLeft;
        if (bit)
            aBytes[iControl] |= uint8_t(1u << iBitsLeft);
    }
    void Literal(uint8_t byte)
    {
        Bit(true);
        Byte(byte);
    }
    void Byte(uint8_t byte) { aBytes.push_back(byte); }
    const std::vector<uint8_t>& Bytes() const { return aBytes; }

private:
    std::vector<uint8_t> aBytes;
    size_t iControl = 0;
    int iBitsLeft = 0;
};

// `literals` bytes of `text`, then a match 512 bytes back: past the start while fewer than 512 bytes
// were written, so the stream breaks there.
inline std::vector<uint8_t> NRV2BStreamReachingBehindItsStart(const std::vector<uint8_t>& text, size_t literals)
{
    NRV2BStreamWriter writer;
    for (size_t i = 0; i < literals; ++i)
        writer.Literal(text[i % text.size()]);
    // No more literals; offset code 4 (bits 0 0 0, end bit 1) with a low byte of 255 is offset 512;
    // length code 3, then bits enough that the stream never runs short first.
    for (const bool bit : {false, false, false, false, true})
        writer.Bit(bit);
    writer.Byte(255);
    for (int i = 0; i < 16; ++i)
        writer.Bit(true);
    return writer.Bytes();
}
}
