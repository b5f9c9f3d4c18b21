#pragma once

#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "Tests/Support/LoopbackCapture.h"
#include "Tests/Support/NullAudioDrivers.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/Sound/OggVorbisWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// A sound device on OpenAL Soft's loopback output (mono float at 44100 Hz), which plays only as far
// as the test renders it: deterministic. Sounds and musics load by name from a fresh root folder.
class SoundTest : public ::testing::Test
{
protected:
    static constexpr uint32 kRate = AudioBackend_OpenAL::kLoopbackRate;
    // One game frame at 60 frames a second.
    static constexpr uint32 kFrame = kRate / 60;

    SoundTest() : sRoot((oFolder.Path() + "/").c_str())
    {
        CoreServices::SetRootPath(&sRoot);
        CoreServices::SetResourceFactory(&oFactory);
        oFactory.SetCreateFunction(SNDSound::kResourceType, &SNDSound::Create);
        oFactory.SetCreateFunction(SNDMusic::kResourceType, &SNDMusic::Create);
        AudioBackend_OpenAL::SetOutput(AudioBackend_OpenAL::Output::kLoopback);
        pDevice = QUORIN_NEW(SNDDevice, kMemoryTagSounds);
        EXPECT_TRUE(pDevice->Init());
        pDevice->SetMasterVolume(1.0f);
    }
    ~SoundTest() override
    {
        // Pending decodes finish before their device goes.
        while (oFactory.UpdatePendingResources())
            ;
        for (Resource* resource : aHeld)
            resource->Release();
        Memory::Delete(pDevice, kMemoryTagSounds);
        AudioBackend_OpenAL::SetOutput(AudioBackend_OpenAL::Output::kSystem);
        CoreServices::SetResourceFactory(nullptr);
        CoreServices::SetRootPath(nullptr);
    }

    AudioBackend_OpenAL& Backend() { return *static_cast<AudioBackend_OpenAL*>(pDevice->GetActiveBackend()); }

    // Writes the file of a sound ("snd") or a music ("mus") resource.
    void WriteResource(uint32 type, const std::string& name, const std::string& bytes)
    {
        oFolder.Write(std::string("Resources/") + ResourceFactory::GetTypeFolder(type) + name + "." + ResourceFactory::GetTypeExtension(type), bytes);
    }
    // Loads it through the factory; the test holds it until its end.
    template <typename Kind>
    Kind* Load(const std::string& name)
    {
        Resource* resource = oFactory.GetResource(Kind::kResourceType, String(name.c_str()), String(), false);
        if (resource)
            aHeld.push_back(resource);
        return static_cast<Kind*>(resource);
    }
    template <typename Kind>
    Kind* WriteAndLoad(const std::string& name, const std::string& bytes)
    {
        WriteResource(Kind::kResourceType, name, bytes);
        return Load<Kind>(name);
    }

    std::vector<float> Render(double seconds) { return CaptureLoopback(*pDevice, seconds); }
    static double Rms(const std::vector<float>& samples, size_t from, size_t count) { return CapturedRms(samples, from, count); }
    // From the rising zero crossings between the first and the last one of the range.
    static double Frequency(const std::vector<float>& samples, size_t from, size_t count)
    {
        size_t first = 0, last = 0, crossings = 0;
        for (size_t i = from + 1; i < from + count; ++i)
            if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
            {
                if (!crossings++)
                    first = i;
                last = i;
            }
        return crossings > 1 ? double(crossings - 1) * kRate / double(last - first) : 0.0;
    }

    Quorin::Testing::TempFolder oFolder;
    String sRoot;
    ResourceFactory oFactory;
    SNDDevice* pDevice = nullptr;
    std::vector<Resource*> aHeld;
};
}
