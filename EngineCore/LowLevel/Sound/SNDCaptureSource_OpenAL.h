#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Thread.h"
#include "EngineCore/LowLevel/Sound/SNDCaptureSource.h"

struct ALCdevice_struct;

namespace Quorin::EngineCore
{
// The system's default capture device through OpenAL Soft. A thread of its own takes what the
// device has captured in pieces of 4096 bytes and hands them on.
class SNDCaptureSource_OpenAL : public SNDCaptureSource, public Thread, public TaggedObject<kMemoryTagSounds>
{
public:
    static constexpr uint32 kPieceSamples = 2048;

    SNDCaptureSource_OpenAL();
    ~SNDCaptureSource_OpenAL() override;

    bool Open(uint32 rate) override;
    bool Start(MicrophoneCapture& capture) override;
    void Close() override;

protected:
    int Run() override;

private:
    ALCdevice_struct* pDevice = nullptr;
    MicrophoneCapture* pCapture = nullptr;
    int16 aPiece[kPieceSamples];
};
}
