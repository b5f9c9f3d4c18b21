#include "EngineCore/HighLevel/Object/ObjectSfxAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleOptions.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/RendererTestSupport.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::LeakCheckPause;

class RendererEffectsLiveTest : public Testing::RendererLiveTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererLiveTestBase::SetUp();
        if (HasFatalFailure())
            return;
        pScene->SetBackgroundColor(0x000000FF);
    }

    // One opaque particle, big enough to cover the middle of the view, spawned at the emitter.
    void AddParticleAtTheMiddle()
    {
        GFXParticleSystem* system = Temporary<GFXParticleSystem>(GFXParticleSystem::kResourceType);
        GFXParticleSystemSettings& s = *system;
        s.iFlags = GFXParticleSystem::kFlagAutoStart | GFXParticleSystem::kFlagMainThread;
        s.iEmitterShape = GFXParticleSystem::kShapeLine;
        s.fEmitterRadius = 0.0f;
        s.iParticleLimit = 1;
        s.iInitialBurst = 255;
        s.iSpeed = 0;
        s.iSizeVariation = s.iLifeVariation = 0;
        s.aColors[0] = s.aColors[1] = s.aColors[2] = s.aColors[3] = 0xFF2010FF;
        s.aSizes[0] = s.aSizes[1] = s.aSizes[2] = s.aSizes[3] = 2.0f;
        Object* effect = New(Object::kTypeSfx);
        ASSERT_TRUE(pScene->AddObject(effect));
        GFXParticleSystemInstance* emitter = effect->GetSfxAttributes()->AddParticleSystem(system);
        ASSERT_NE(emitter, nullptr);
        effect->GetSfxAttributes()->OnObjectRunOneFrame(0.0f);
        effect->GetSfxAttributes()->OnObjectRunOneFrame(0.1f);
        ASSERT_EQ(emitter->GetParticleCount(), 1);
        effect->Update(false);
    }
};

TEST_P(RendererEffectsLiveTest, TheEmittersOfVisibleSfxObjectsAreDrawnAfterTheObjects)
{
    [[maybe_unused]] const LeakCheckPause pause;
    AddParticleAtTheMiddle();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> picture = ReadTarget();
    // The middle is the particle's colour (its texture is white); a corner keeps the background.
    const uint8* middle = &picture[(32 * kSize + 32) * 4];
    const uint8* corner = &picture[0];
    EXPECT_NEAR(middle[0], 0xFF, 3);
    EXPECT_NEAR(middle[1], 0x20, 3);
    EXPECT_NEAR(middle[2], 0x10, 3);
    EXPECT_NEAR(corner[0], 0, 3);
    EXPECT_NEAR(corner[1], 0, 3);
}

TEST_P(RendererEffectsLiveTest, WithTheParticleOptionOffNoEmitterIsDrawn)
{
    [[maybe_unused]] const LeakCheckPause pause;
    AddParticleAtTheMiddle();
    if (HasFatalFailure())
        return;
    GFXParticleOptions::SetEnabled(false);
    const bool drawn = DrawFrame();
    GFXParticleOptions::SetEnabled(true);
    ASSERT_TRUE(drawn);
    const std::vector<uint8> picture = ReadTarget();
    EXPECT_NEAR(picture[(32 * kSize + 32) * 4], 0, 3);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, RendererEffectsLiveTest, ::testing::Values(false), Testing::BackEndName);
}
}
