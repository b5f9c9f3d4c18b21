// The microphone of the sound device: capture, level and spectrum, recording and diffusion.
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/FFTSampleIter.h"
#include "EngineCore/LowLevel/Foundation/FFTransform.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDDevice_AudioBackend.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kSpectrumCapacity = 2048;
constexpr uint32 kMinSpectrumBytes = 256;
constexpr uint32 kMaxSpectrumSamples = 1024;
// The transform's magnitudes: a pure tone shows at its frequency whatever its phase (the real parts
// alone can cancel it out).
constexpr int32 kMagnitudeSpectrum = 0;

// Copies the two bytes out, so data need not be aligned for int16. The index counts samples, not
// bytes, and the caller keeps it within the block.
int16 SampleAt(const uint8* data, uint32 index)
{
    int16 sample;
    std::memcpy(&sample, data + 2 * index, sizeof(sample));
    return sample;
}

// Negates in 32 bits, so a sample of -32768 gives 32768, which an int16 could not hold. With no
// samples the peak is 0.
uint32 PeakOf(const uint8* data, uint32 samples)
{
    uint32 peak = 0;
    for (uint32 i = 0; i < samples; ++i)
    {
        const int32 sample = SampleAt(data, i);
        const uint32 magnitude = uint32(sample < 0 ? -sample : sample);
        peak = magnitude > peak ? magnitude : peak;
    }
    return peak;
}
}

bool SNDDevice::EnableMicrophone(bool enable)
{
    if (!IsReady())
        return false;
    // Stopped while the back end still captures, so that a named recording is encoded and stored
    // before the microphone goes off.
    if (!enable && bRecording)
        StopRecording();
    return pActiveBackend->EnableMicrophone(enable, iMicrophoneRate);
}

// Rounds down to the nearest listed rate, and to 5000 below the last one: 48000 gives 44100, 16000
// gives 11025 and 7999 gives 5000. The first match wins, so the table must stay in descending
// order.
void SNDDevice::SetMicrophoneRate(uint32 rate)
{
    static constexpr uint32 kRates[] = {44100, 22050, 11025, 8000};
    iMicrophoneRate = 5000;
    for (const uint32 step : kRates)
        if (rate >= step)
        {
            iMicrophoneRate = step;
            return;
        }
}

void SNDDevice::SetMicrophoneRecordingQuality(float quality) { fRecordingQuality = quality < 0.0f ? 0.0f : quality > 1.0f ? 1.0f : quality; }

bool SNDDevice::EnableMicrophoneSpectrumAnalyzer(bool enable)
{
    if (!enable)
    {
        DestroySpectrumAnalyzer();
        return true;
    }
    if (!GetCapabilities().bCaptureSupported)
        return false;
    // An analyzer that exists is kept with the rate it was sized for. A rate set later reaches the
    // transform only after disabling and enabling again.
    if (pSpectrum)
        return true;
    pSpectrum = QUORIN_NEW(FFTransform, kMemoryTagSounds);
    pSpectrumSamples = QUORIN_NEW(FFTSampleIter, kMemoryTagSounds);
    // Any failure removes both objects, so a non-null pSpectrum means that pSpectrumSamples exists
    // too. MeasureMicrophoneBlock checks only the first.
    if (!pSpectrum || !pSpectrumSamples || !pSpectrum->SetSize(iMicrophoneRate, kSpectrumCapacity))
    {
        DestroySpectrumAnalyzer();
        return false;
    }
    return true;
}

void SNDDevice::DestroySpectrumAnalyzer()
{
    Memory::Delete(pSpectrum, kMemoryTagSounds);
    Memory::Delete(pSpectrumSamples, kMemoryTagSounds);
    pSpectrum = nullptr;
    pSpectrumSamples = nullptr;
}

// Capture --------------------------------------------------------------------------------------------

void SNDDevice::TakeCapturedSamples()
{
    uint32 size = 0;
    const uint8* data = nullptr;
    // Without a block there is nothing to release. Otherwise the data is used only up to
    // ReleaseCapturedSamples at the end, which every later path reaches.
    if (!pActiveBackend->GetCapturedSamples(size, data))
        return;
    if (bRecording)
    {
        // A stream whose encoder did not open (quality 0) takes nothing: it produces no bytes.
        if (pDiffusion)
        {
            if (pDiffusion->GetCodec() != SNDStream::kCodecNone)
                pDiffusion->AppendInput(data, size);
        }
        else if (!bRecordingFull)
        {
            // The block is cut to the room left: with 1000 bytes of room, a block of 4096 adds
            // 1000 and raises the full flag. The subtraction cannot wrap, because the buffer
            // starts empty and never grows past the limit. The flag only asks for the stop;
            // StopFullRecording carries it out.
            MutexLock lock(oRecordedPCMMutex);
            const uint32 room = iRecordingLimit - oRecordedPCM.GetDataSize();
            const uint32 taken = size < room ? size : room;
            oRecordedPCM.ReserveDoubling(oRecordedPCM.GetDataSize() + taken);
            oRecordedPCM.AddData(taken, data);
            if (oRecordedPCM.GetDataSize() >= iRecordingLimit)
                bRecordingFull = true;
        }
    }
    // Level and spectrum follow each captured block, whether or not a recording runs.
    MeasureMicrophoneBlock(data, size);
    pActiveBackend->ReleaseCapturedSamples();
}

void SNDDevice::MeasureMicrophoneBlock(const uint8* data, uint32 size)
{
    const uint32 samples = size / 2;
    // The largest peak, 32768, gives exactly 1.0. The level is set before the checks below, so it
    // needs no analyzer.
    fMicrophoneLevel = float(PeakOf(data, samples)) / 32768.0f;
    // A block under 256 bytes, or 128 samples, leaves the bands as they were.
    if (!pSpectrum || size < kMinSpectrumBytes)
        return;
    uint32 count = kMaxSpectrumSamples;
    // Halves 1024 down to the largest power of two the block can fill: 1500 bytes are 750 samples,
    // so 512 are used. The size check above keeps the count at 128 or more.
    while (count > samples)
        count >>= 1;
    *pSpectrumSamples = FFTSampleIter();
    pSpectrumSamples->pData = reinterpret_cast<const int8*>(data);
    pSpectrumSamples->iSize = count * 2;
    pSpectrumSamples->iBytesPerSample = 2;
    if (!pSpectrum->ComputeSpectrum(*pSpectrumSamples, kMagnitudeSpectrum))
        return;
    const uint32 width = iSpectrumWidth;
    if (width == 0)
        return;
    // Bins in groups of `group` + 1, the lowest group (the steady part) left out.
    const uint32 bins = count / 2;
    // With 1024 samples and a width of 7 there are 512 bins and group is 64, so each group holds
    // 65 bins. Seven whole groups take 455 bins; the first is dropped, six fill bands, and the 57
    // bins left over make the seventh. The width must not exceed kMaxSpectrumBands, since filling
    // is checked against the width alone.
    const uint32 group = bins / (width + 1);
    int32 bands[kMaxSpectrumBands];
    uint32 filled = 0;
    uint32 groupIndex = 0, inGroup = 0;
    int32 largest = 0;
    const float* output = pSpectrum->GetOutput();
    for (uint32 bin = 0; bin < bins; ++bin)
    {
        const int32 magnitude = int32(output[bin]);
        // The first bin of a group replaces the maximum, so nothing carries over from the group
        // before.
        largest = inGroup == 0 || magnitude > largest ? magnitude : largest;
        if (++inGroup < group + 1)
            continue;
        if (groupIndex > 0 && filled < width)
            bands[filled++] = largest;
        ++groupIndex;
        inGroup = 0;
    }
    // The incomplete last group still counts as a band if one is wanting.
    if (inGroup > 0 && groupIndex > 0 && filled < width)
        bands[filled++] = largest;
    // Bands past the filled ones are set to 0, and the order of the tests keeps their unset
    // entries from being read. A magnitude of 255 gives 1.0, and larger ones go above it.
    for (uint32 band = 0; band < kMaxSpectrumBands; ++band)
        aSpectrumLevels[band] = band < filled && bands[band] > 0 ? float(bands[band]) / 255.0f : 0.0f;
}

// Recording and diffusion ----------------------------------------------------------------------------

bool SNDDevice::StartMicrophoneRecording(const String& name)
{
    if (!IsReady() || bRecording)
        return false;
    // A diffusion's stream would otherwise take the recording's sound and buffer.
    DestroyDiffusion();
    // No name, no file: the extension alone names nothing.
    sRecordingName = name;
    if (!name.IsEmpty())
    {
        sRecordingName += ".";
        sRecordingName += ResourceFactory::GetTypeExtension(SNDMusic::kResourceType);
    }
    {
        MutexLock lock(oRecordedPCMMutex);
        oRecordedPCM.SetDataSize(0);
    }
    oEncodedRecording.SetDataSize(0);
    // Whole samples of mono 16-bit sound.
    iRecordingLimit = iMicrophoneRate * 2 * kMaxRecordingSeconds;
    bRecordingFull = false;
    // Set after the buffer, limit and full flag are ready, because TakeCapturedSamples appends as
    // soon as it sees this.
    bRecording = true;
    return true;
}

void SNDDevice::StopFullRecording()
{
    // The exchange takes the request down as it reads it, so one full buffer leads to one stop at
    // most, even if the recording has ended meanwhile.
    if (!bRecordingFull.exchange(false) || !bRecording || pDiffusion)
        return;
    Log::WarningF(LogCategory::kSound, "Microphone recording stopped at its longest, %u seconds", kMaxRecordingSeconds);
    StopRecording();
}

bool SNDDevice::StartMicrophoneDiffusion()
{
    if (!IsReady() || bRecording)
        return false;
    sRecordingName.Empty();
    {
        MutexLock lock(oRecordedPCMMutex);
        oRecordedPCM.SetDataSize(0);
    }
    oEncodedRecording.SetDataSize(0);
    // Removes the stream that StopRecording leaves behind after an earlier diffusion.
    DestroyDiffusion();
    pDiffusion = new (QUORIN_HERE) SNDStream();
    if (!pDiffusion)
        return false;
    pDiffusion->SetRole(SNDStream::kRoleInput);
    pDiffusion->SetChannelCount(1);
    // The rates SetMicrophoneRate can choose end at 44100, which fits in 16 bits.
    pDiffusion->SetSampleRate(uint16(iMicrophoneRate));
    pDiffusion->SetQuality(fRecordingQuality);
    // Registered once role, channels, rate and quality are set, so the converter never meets a
    // half-configured stream.
    RegisterStream(pDiffusion);
    bRecording = true;
    return true;
}

void SNDDevice::DestroyDiffusion()
{
    if (!pDiffusion)
        return;
    // Taken from the converter before the delete, so that it keeps no pointer to a freed stream.
    // After StopRecording this is a second removal of the same stream.
    UnregisterStream(pDiffusion);
    delete pDiffusion;
    pDiffusion = nullptr;
}

void SNDDevice::StopRecording()
{
    if (!Settle() || !bRecording || bSuspended)
        return;
    // Cleared first, so that blocks taken from here on are not added to the sound being normalised
    // and encoded.
    bRecording = false;
    if (pDiffusion)
    {
        // The stream stays until the next diffusion or the shut-down: its last bytes may still be
        // taken.
        UnregisterStream(pDiffusion);
        return;
    }
    // An unnamed or empty recording skips the encoding, and its samples are dropped below. A
    // failed encoding also stores nothing, and both buffers are still freed.
    if (!sRecordingName.IsEmpty() && oRecordedPCM.GetDataSize())
    {
        NormalizeRecording();
        if (EncodeRecording())
        {
            {
                MutexLock lock(oRecordedPCMMutex);
                oRecordedPCM.Reallocate(0);
            }
            // Confined where every cache name is: a name that would leave the cache stores nothing,
            // with a warning.
            CoreServices::CacheStoreBuffer(sRecordingName, oEncodedRecording);
        }
    }
    sRecordingName.Empty();
    MutexLock lock(oRecordedPCMMutex);
    oRecordedPCM.Reallocate(0);
    oEncodedRecording.Reallocate(0);
}

// The lock is chosen by pDiffusion, as are the unlock and the buffer. A diffusion must not be
// created or destroyed between the two calls, or the wrong lock would be released.
void SNDDevice::LockMicrophoneBuffer()
{
    if (pDiffusion)
        pDiffusion->LockOutput();
    else
        oRecordedPCMMutex.Lock();
}

void SNDDevice::UnlockMicrophoneBuffer()
{
    if (pDiffusion)
        pDiffusion->UnlockOutput();
    else
        oRecordedPCMMutex.Unlock();
}

Buffer& SNDDevice::GetMicrophoneBuffer() { return pDiffusion ? pDiffusion->GetOutputBuffer() : oRecordedPCM; }

// The recording branch takes no lock of its own, so call it between LockMicrophoneBuffer and
// UnlockMicrophoneBuffer.
void SNDDevice::ClearMicrophoneBuffer()
{
    if (pDiffusion)
        pDiffusion->ConsumeOutput(pDiffusion->GetOutputBuffer().GetDataSize());
    else
        oRecordedPCM.SetDataSize(0);
}

void SNDDevice::NormalizeRecording()
{
    MutexLock lock(oRecordedPCMMutex);
    uint8* data = oRecordedPCM.GetData();
    const uint32 samples = oRecordedPCM.GetDataSize() / 2;
    const uint32 peak = PeakOf(data, samples);
    // Silence would divide by zero, and a peak of 32767 or 32768 is already at full scale.
    if (peak == 0 || peak > 32766)
        return;
    // A peak of 16384 gives a scale just under 2, so a sample of 8192 becomes 16383.5 and is
    // stored as 16383.
    const float scale = 32767.0f / float(peak);
    for (uint32 i = 0; i < samples; ++i)
    {
        float value = float(SampleAt(data, i)) * scale;
        // Rounding in the scale could carry the peak slightly past the range, so the value is
        // limited before the narrowing.
        value = value < -32767.0f ? -32767.0f : value > 32767.0f ? 32767.0f : value;
        const int16 sample = int16(value);
        std::memcpy(data + 2 * i, &sample, sizeof(sample));
    }
}
}
