#pragma once

#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"
#include "Tests/EngineCore/HighLevel/Sound/SoundKernelTestSupport.h"

#include <vector>

namespace Quorin::EngineCore::Testing
{
// A controller over a plain transform, playing from a bank of two sounds with index 1 missing.
// `Base` is the sound kernel fixture it extends.
template <typename Base>
class SoundControllerTestOn : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        this->WriteSound("A");
        this->WriteSound("B");
        // Index 1 is missing from the bank.
        this->WriteBank("Bank", 2, {{0, "A"}, {2, "B"}});
        pBank = this->GetBank("Bank");
        ASSERT_NE(pBank, nullptr);
        oController.SetSoundBank(pBank);
    }
    void TearDown() override
    {
        oController.StopAllSounds();
        oController.SetSoundBank(nullptr);
        Base::TearDown();
    }

    void MoveTo(float x)
    {
        oOwner.SetTranslation(Vector3(x, 0.0f, 0.0f), kParentSpace);
        oOwner.ComputeGlobalMatrix();
    }
    void Render(uint32 frames)
    {
        std::vector<float> samples(frames);
        this->Backend().RenderLoopback(samples.data(), frames);
    }

    Transform oOwner;
    SoundController oController{&oOwner};
    SoundBank* pBank = nullptr;
};
}
