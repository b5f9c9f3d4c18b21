#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// 4-bit IMA ADPCM, one mono 16-bit sample per code. The compressed form carries a 4-byte header ("U",
// step index, predictor as little-endian i16) before every 256th code byte, so that a receiver that
// lost bytes finds its state again at the next header.
class SNDADPCMState
{
public:
    static constexpr uint32 kHeaderSize = 4;
    static constexpr uint8 kHeaderMark = 'U';
    static constexpr uint8 kMaxStepIndex = 88;

    // The sample of one code; the state moves on.
    int16 DecodeCode(uint8 code);
    // The code for the sample `x`; the state follows what a decoder will rebuild.
    uint8 EncodeSample(int32 x);

    // Counts one code byte; true when a header belongs before it.
    [[nodiscard]] bool CountCodeByte()
    {
        if (bCountedWithHeader)
            return bCountedWithHeader = false;
        return iHeaderCounter++ == 0;
    }
    // A byte in a header's place that is not one: the next byte is examined again.
    void MissHeader() { iHeaderCounter = 0; }
    // A step that ends right after a header: the code byte after it was counted with the header, so
    // that the next header is still looked for 256 code bytes on.
    void EndStepAfterHeader() { bCountedWithHeader = true; }
    void WriteHeader(uint8* out) const;
    // `in` holds `kHeaderSize` bytes starting with the mark.
    void ReadHeader(const uint8* in);

    [[nodiscard]] int16 GetPredictor() const { return iPredictor; }
    [[nodiscard]] uint8 GetStepIndex() const { return iStepIndex; }
    [[nodiscard]] int32 GetStep() const;
    void Reset() { iPredictor = 0, iStepIndex = 0, iHeaderCounter = 0, bCountedWithHeader = false; }

private:
    void MoveStepIndex(uint8 code);

    int16 iPredictor = 0;
    uint8 iStepIndex = 0;
    uint8 iHeaderCounter = 0;
    bool bCountedWithHeader = false;
};
}
