#pragma once

#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "Tests/Support/KernelTestSupport.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "Tools/Sound/OggVorbisWriter.h"
#include "Tests/Support/TempFolder.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// The kernel over a fresh root folder, and its sound device on the loopback output, which plays only
// as far as a test renders it. `Base` is the kernel fixture it extends.
template <typename Base>
class SoundKernelTestOn : public Base
{
protected:
    static constexpr uint32 kRate = AudioBackend_OpenAL::kLoopbackRate;
    // One game frame at 60 frames a second.
    static constexpr uint32 kFrame = kRate / 60;

    using Base::Base;

    void SetUp() override
    {
        Base::SetUp();
        AudioBackend_OpenAL::SetOutput(AudioBackend_OpenAL::Output::kLoopback);
        ASSERT_TRUE(this->pKernel->Init(1));
        this->pKernel->SetRootPath(String((oFolder.Path() + "/").c_str()));
        ASSERT_TRUE(Device()->Init());
        // Saves write into folders that exist.
        std::filesystem::create_directories(oFolder / "Resources/SoundBanks");
    }
    void TearDown() override
    {
        for (Resource* resource : aHeld)
            resource->Release();
        aHeld.clear();
        Base::TearDown();
        AudioBackend_OpenAL::SetOutput(AudioBackend_OpenAL::Output::kSystem);
    }

    SNDDevice* Device() const { return this->pKernel->GetSNDDevice(); }
    ResourceFactory* SoundFactory() const { return this->pKernel->GetResourceFactory(); }
    AudioBackend_OpenAL& Backend() const { return *static_cast<AudioBackend_OpenAL*>(Device()->GetActiveBackend()); }

    // A mono Ogg Vorbis tone at 22050 Hz, amplitude 0.3.
    static std::string Tone(double frequency, double seconds)
    {
        return Quorin::Tools::EncodeOggVorbis(Quorin::Tools::MakeSine(frequency, seconds, 22050, 1, 0.3), 22050, 1);
    }
    // A one-second tone in "Resources/Sounds/<name>.snd".
    void WriteSound(const std::string& name, double frequency = 300.0) { oFolder.Write("Resources/Sounds/" + name + ".snd", Tone(frequency, 1.0)); }
    // A mono tone of that length in "Resources/Musics/<name>.mus".
    void WriteMusic(const std::string& name, double frequency, double seconds)
    {
        oFolder.Write("Resources/Musics/" + name + ".mus", Tone(frequency, seconds));
    }
    // A bank file of any version, through the resource header writer: (index, name) entries, the
    // index left out before version 2.
    void WriteBank(const std::string& name, uint8 version, const std::vector<std::pair<uint32, std::string>>& entries)
    {
        Resource* bank = SoundFactory()->CreateResource(SoundBank::kResourceType, String(name.c_str()), String(), false);
        ASSERT_NE(bank, nullptr);
        File file;
        ASSERT_TRUE(bank->OpenForSaveAndWriteHeader(file, version, String()));
        file << uint32(entries.size());
        for (const auto& [index, sound] : entries)
        {
            if (version >= 2)
                file << index;
            file << String(sound.c_str());
        }
        file.Close();
        bank->Release();
    }
    template <typename Kind>
    Kind* Get(uint32 type, const std::string& name)
    {
        Resource* resource = SoundFactory()->GetResource(type, String(name.c_str()), String(), false);
        if (resource)
            aHeld.push_back(resource);
        return static_cast<Kind*>(resource);
    }
    SoundBank* GetBank(const std::string& name) { return Get<SoundBank>(SoundBank::kResourceType, name); }
    SNDSound* GetSound(const std::string& name) { return Get<SNDSound>(SNDSound::kResourceType, name); }
    SNDMusic* GetMusic(const std::string& name) { return Get<SNDMusic>(SNDMusic::kResourceType, name); }

    Quorin::Testing::TempFolder oFolder;
    std::vector<Resource*> aHeld;
};
using SoundKernelTest = SoundKernelTestOn<KernelTest>;

// The sound room's own: the kernel makes its sound banks and nothing of the high level above it.
inline bool InstallSoundBanks()
{
    KernelHooks hooks = Kernel::GetInstance()->GetHooks();
    hooks.apfnCreateResource[SoundBank::kResourceType] = &SoundBank::Create;
    return Kernel::GetInstance()->SetHooks(hooks);
}
using SoundRoomKernelTest = SoundKernelTestOn<KernelTestWith<&InstallSoundBanks>>;
}
