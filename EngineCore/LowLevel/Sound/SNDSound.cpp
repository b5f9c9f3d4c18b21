/*
 * Loads a sound file and turns it into one sample held by the sound device. Ogg Vorbis that the
 * device cannot take compressed goes through a decoder, on a worker when one starts; other data is
 * handed to the device as it is. While `pDecoder` is set the sample is still to come: polling
 * `IsBackgroundWorkDone` creates it and drops the decoder. Reloading and destruction wait for that
 * step before they free the sample.
 */
#include "EngineCore/LowLevel/Sound/SNDSound.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Sound/SNDDevice_OGGDecompressor.h"

#include <unistd.h>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kBigFileBytes = 102400;
constexpr uint32 kOutputMargin = 128;
constexpr uint32 kSoundWaitMicroseconds = 1000;
}

bool SNDSound::Create(Resource*& resource) { return ResourceSupport::Create<SNDSound>(resource, "Not enough memory to allocate sound", 0); }

SNDSound::~SNDSound()
{
    // The wait comes first because it can itself create the sample, through
    // `IsBackgroundWorkDone`; freed in the other order, that sample would be left behind.
    WaitForDecoder();
    FreeSample();
}

void SNDSound::WaitForDecoder()
{
    while (!IsBackgroundWorkDone())
        usleep(kSoundWaitMicroseconds);
}

void SNDSound::FreeSample()
{
    if (iSample)
        if (SNDDevice* device = SNDDevice::GetInstance())
            device->FreeSample(iSample);
    iSample = 0;
}

bool SNDSound::IsBackgroundWorkDone()
{
    if (!pDecoder)
        return true;
    if (pDecoder->IsRunning())
        return false;
    SNDDevice* device = SNDDevice::GetInstance();
    // Only what the decoder wrote becomes the sample: a file that does not decode plays nothing.
    if (!pDecoder->GetDecodedBytes() || !device ||
        !device->CreateSample(iSample, GetName().GetBuffer(), pDecoder->GetOutput(), pDecoder->GetDecodedBytes(), true, pDecoder->GetChannelCount(),
                              pDecoder->GetSampleRate()))
    {
        iSample = 0;
        Log::WarningF(LogCategory::kSound, "Sound '%s' could not be decoded : refused", GetName().GetBuffer());
    }
    // The sample is made from the decoder's own output, so the decoder goes only after
    // `CreateSample`. The null pointer makes later polls return true at once.
    delete pDecoder;
    pDecoder = nullptr;
    return true;
}

bool SNDSound::IsDecodedSizeAllowed(const String& name, int64 bytes)
{
    // The limit itself is allowed: 67108864 bytes, about 349 seconds of 16-bit stereo at 48 kHz.
    if (bytes <= kMaxDecodedBytes)
        return true;
    Log::WarningF(LogCategory::kSound, "Sound '%s' claims %lld bytes of PCM, more than the %lld allowed : refused", name.GetBuffer(),
                  static_cast<long long>(bytes), static_cast<long long>(kMaxDecodedBytes));
    return false;
}

bool SNDSound::StartDecoder(const uint8* data, uint32 size, uint32 channels, uint32 rate, int64 pcmBytes)
{
    // The size is checked before the cast to `uint32` below: 64 MiB plus the margin fits, while an
    // unchecked 64-bit claim could wrap to a tiny buffer.
    if (pcmBytes <= 0 || !IsDecodedSizeAllowed(GetName(), pcmBytes))
        return false;
    SNDDevice::OGGDecompressor* decoder = new (QUORIN_HERE) SNDDevice::OGGDecompressor();
    if (!decoder || !decoder->Prepare(data, size, uint32(pcmBytes) + kOutputMargin, channels, rate))
    {
        delete decoder;
        return false;
    }
    pDecoder = decoder;
    // True from this branch means only that decoding began: a file that fails later leaves
    // `iSample` at 0 although the load succeeded.
    if (decoder->Start())
    {
        if (ResourceFactory* factory = GetFactory())
            factory->AddPendingResource(this);
        return true;
    }
    decoder->Run();
    // The decode ran here: finishing it makes the sample, which is what is answered.
    (void)IsBackgroundWorkDone();
    return iSample != 0;
}

bool SNDSound::Load()
{
    SNDDevice* device = SNDDevice::GetInstance();
    if (!device || !device->IsInitialized())
        return false;
    File file;
    if (!OpenForLoad(file, true, nullptr, false))
        return false;
    // No return lies between this and `SetModifying(false)`, so a refused file ends the
    // modification too.
    SetModifying(true);
    const uint8* data = file.GetData();
    const uint32 size = file.GetDataSize();
    if (size > kBigFileBytes)
        Log::WarningF(LogCategory::kLoadSave, "Loading a big sound file : '%s' (%d bytes)", GetName().GetBuffer(), int(size));
    bool loaded = false;
    uint32 channels = 0, rate = 0;
    float length = 0.0f;
    int64 pcmBytes = 0;
    if (!device->GetCapabilities().bCompressedSamplesSupported && SNDDevice::GetOggInfo(data, size, channels, rate, length, pcmBytes))
    {
        fLength = length;
        loaded = StartDecoder(data, size, channels, rate, pcmBytes);
    }
    else if (device->CreateSample(iSample, GetName().GetBuffer(), data, size, false, 0, 0))
    {
        loaded = true;
        uint32 dataBytes = 0, dataOffset = 0;
        if (SNDDevice::GetWAVInfo(data, size, channels, rate, length, dataBytes, dataOffset))
            fLength = length;
        else
            fLength = device->GetSampleLength(iSample);
    }
    file.Close();
    SetModifying(false);
    SetModified(true, true);
    return loaded;
}

bool SNDSound::Reload()
{
    WaitForDecoder();
    FreeSample();
    return Load() && OnLoaded() != 0;
}
}
