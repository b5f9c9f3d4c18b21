/*
 * Polls the default OpenAL capture device on its own thread and passes the samples on in fixed
 * pieces. Open gets the device, Start begins capture and the thread, and Close ends the thread
 * before it frees the device that Run is reading.
 */
#include "EngineCore/LowLevel/Sound/SNDCaptureSource_OpenAL.h"

#include "EngineCore/LowLevel/Sound/MicrophoneCapture.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <unistd.h>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kPollMicroseconds = 5000;
// The device's own ring: half a second at the highest rate, far more than one poll lets gather.
constexpr uint32 kRingSamples = 22050;
}

SNDCaptureSource_OpenAL::SNDCaptureSource_OpenAL() { SetName("SNDCaptureSource"); }

SNDCaptureSource_OpenAL::~SNDCaptureSource_OpenAL() { Close(); }

bool SNDCaptureSource_OpenAL::Open(uint32 rate)
{
    Close();
    pDevice = alcCaptureOpenDevice(nullptr, ALCuint(rate), AL_FORMAT_MONO16, ALCsizei(kRingSamples));
    return pDevice != nullptr;
}

bool SNDCaptureSource_OpenAL::Start(MicrophoneCapture& capture)
{
    if (!pDevice)
        return false;
    pCapture = &capture;
    // Clears an older error, so that the check below speaks for alcCaptureStart alone.
    alcGetError(pDevice);
    alcCaptureStart(pDevice);
    return alcGetError(pDevice) == ALC_NO_ERROR && Thread::Start();
}

void SNDCaptureSource_OpenAL::Close()
{
    StopAndWait(kPollMicroseconds / 5);
    if (!pDevice)
        return;
    alcCaptureStop(pDevice);
    alcCaptureCloseDevice(pDevice);
    pDevice = nullptr;
    pCapture = nullptr;
}

int SNDCaptureSource_OpenAL::Run()
{
    while (!IsStopRequested())
    {
        ALCint waiting = 0;
        alcGetIntegerv(pDevice, ALC_CAPTURE_SAMPLES, 1, &waiting);
        // Only whole pieces are taken: with 5000 samples waiting, two go out and 904 stay in the
        // device's ring for a later poll.
        for (; waiting >= ALCint(kPieceSamples); waiting -= ALCint(kPieceSamples))
        {
            alcCaptureSamples(pDevice, aPiece, ALCsizei(kPieceSamples));
            pCapture->OnInputBuffer(reinterpret_cast<const uint8*>(aPiece), sizeof(aPiece));
        }
        usleep(kPollMicroseconds);
    }
    return 0;
}
}
