// The microphone of the OpenAL back end: the system's capture device, or the source that stands in
// for it.
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"

namespace Quorin::EngineCore
{
SNDCaptureSource* AudioBackend_OpenAL::pRequestedCapture = nullptr;

bool AudioBackend_OpenAL::EnableMicrophone(bool enable, uint32& rate)
{
    if (!bCaptureAvailable)
        return false;
    if (!enable)
    {
        if (!oCapture.Disable())
            return false;
        oSession.SetCategory(SNDAudioSession::kCategoryAmbientSound);
        return true;
    }
    oSession.SetCategory(SNDAudioSession::kCategoryPlayAndRecord);
    if (oCapture.Enable(pRequestedCapture ? *pRequestedCapture : oSystemCapture, rate))
        return true;
    oSession.SetCategory(SNDAudioSession::kCategoryAmbientSound);
    return false;
}

bool AudioBackend_OpenAL::GetCapturedSamples(uint32& size, const uint8*& data) { return oCapture.GetSamples(size, data); }

void AudioBackend_OpenAL::ReleaseCapturedSamples() { oCapture.ReleaseSamples(); }
}
