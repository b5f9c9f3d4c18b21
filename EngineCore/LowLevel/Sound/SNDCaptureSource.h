#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class MicrophoneCapture;

// Where the microphone's sound comes from: mono signed 16-bit samples at the rate it was opened
// with, handed to the capture from a thread of the source's own, as the hardware does.
class SNDCaptureSource
{
public:
    virtual ~SNDCaptureSource() = default;
    // False when there is no input to open.
    virtual bool Open(uint32 rate) = 0;
    // From here on the source calls `MicrophoneCapture::OnInputBuffer` on its thread.
    virtual bool Start(MicrophoneCapture& capture) = 0;
    // No call into the capture follows its return.
    virtual void Close() = 0;
};
}
