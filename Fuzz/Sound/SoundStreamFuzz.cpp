// Voice from another player as an output stream meets it: bytes arrive in pieces and the decoder
// steps over them at a pace, headers or not, while the consumer takes the decoded sound.
#include "EngineCore/LowLevel/Sound/SNDStream.h"

#include <algorithm>
#include <cstdint>

using namespace Quorin;
using namespace Quorin::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1u << 20))
        return 0;
    static const uint16 kRates[] = {8000, 11025, 22050, 44100};
    SNDStream stream;
    stream.SetRole(SNDStream::kRoleOutput);
    stream.SetChannelCount(1);
    stream.SetSampleRate(kRates[data[0] & 3]);
    if (!stream.OpenDecoder())
        return 0;
    // The second byte sets the piece size and the time between codec steps.
    const uint32 piece = 16u * (1u + (data[1] >> 4));
    const float step = 0.001f * float(1 + (data[1] & 15)) * ((data[0] & 4) ? 10.0f : 1.0f);
    uint32 taken = 0;
    for (size_t at = 2; at < size || taken < 4; at += piece)
    {
        if (at < size)
            stream.AppendInput(data + at, uint32(std::min<size_t>(piece, size - at)));
        stream.AdvanceClock(step);
        stream.Decode();
        stream.LockOutput();
        // Sometimes less than all of it, as the mix does.
        const uint32 held = stream.GetOutputBuffer().GetDataSize();
        stream.ConsumeOutput((data[0] & 8) ? held / 3 + 1 : held);
        stream.UnlockOutput();
        if (at >= size)
            ++taken;
    }
    stream.Close();
    return 0;
}
