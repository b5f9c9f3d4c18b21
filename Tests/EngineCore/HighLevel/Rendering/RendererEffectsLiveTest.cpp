#include "EngineCore/HighLevel/Object/ObjectSfxAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleOptions.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/RendererTestSupport.h"

#include <algorithm>
#include <cmath>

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
    void AddParticleAtTheMiddle(float size = 2.0f, float fadeDistance = 0.5f)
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
        s.aSizes[0] = s.aSizes[1] = s.aSizes[2] = s.aSizes[3] = size;
        s.fDrawValue1 = fadeDistance;
        Object* effect = New(Object::kTypeSfx);
        effect->SetFlags(Object::kFlagVisible, true);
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

// A camera looking down at a black floor at 45 degrees through a particle standing on it: where the
// quad meets the floor it fades as the scene's distance behind it over the fade distance, worked out
// here by casting each pixel's ray at the floor.
TEST_P(RendererEffectsLiveTest, SoftParticlesFadeWhereTheyMeetTheFloor)
{
    [[maybe_unused]] const LeakCheckPause pause;
    constexpr float kHalf = 1.5f, kFade = 2.0f;
    constexpr float kPi = 3.14159265358979f;
    AddParticleAtTheMiddle(kHalf, kFade);
    if (HasFatalFailure())
        return;
    GFXMaterial* black = NewMaterial();
    black->SetDiffuse(0x000000FF);
    black->SetAmbient(0x000000FF);
    black->SetEmissive(0x000000FF);
    Object* floor = NewBox(Vector3(0.0f, -0.5f, 0.0f), black);
    floor->GetTransform().SetScale(Vector3(8.0f, 1.0f, 8.0f));
    floor->Update(false);
    ObjectCameraAttributes* lens = pCamera->GetCameraAttributes();
    lens->SetNearDistance(1.0f);
    lens->SetFarDistance(50.0f);
    Quaternion down;
    down.SetAxisAngle(Vector3(1.0f, 0.0f, 0.0f), kPi / 4.0f);
    pCamera->GetTransform().SetTranslation(Vector3(0.0f, 5.0f, 5.0f), kParentSpace);
    pCamera->GetTransform().SetRotation(down, kParentSpace);
    pCamera->Update(false);
    GFXRenderTarget* target = pKernel->GetGFXDevice()->GetCurrentRenderTarget();
    target->SetBlitToScreen(true);
    ASSERT_TRUE(target->SetOffscreenRenderingEnabled(true));
    pRenderer->SetUseSoftParticles(true);
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> picture = ReadTarget();
    ASSERT_NE(target->GetOffscreenDepthTexture(), nullptr);

    // Each pixel's ray (rows read from the top) in eye space (x / p0, y / p5, -1) reaches the
    // particle's plane at the particle's distance and the floor's top (y = 0, |x|, |z| <= 4) at t,
    // its eye distance.
    const Matrix44& projection = lens->GetProjectionMatrix();
    const Matrix44& toWorld = lens->GetInverseViewMatrix();
    const Vector3 eye(0.0f, 5.0f, 5.0f);
    const float particleDistance = std::sqrt(50.0f), far = 50.0f;
    std::vector<uint8> expected(picture.size(), 0);
    uint32 faded = 0;
    for (uint32 y = 0; y < kSize; ++y)
        for (uint32 x = 0; x < kSize; ++x)
        {
            uint8* out = &expected[(y * kSize + x) * 4];
            out[3] = 0xFF;
            const float ex = ((float(x) + 0.5f) / (kSize / 2.0f) - 1.0f) / projection.m[0];
            const float ey = (1.0f - (float(y) + 0.5f) / (kSize / 2.0f)) / projection.m[5];
            if (std::fabs(ex * particleDistance) >= kHalf || std::fabs(ey * particleDistance) >= kHalf)
                continue;
            const Vector3 ray = toWorld.TransformVector(Vector3(ex, ey, -1.0f));
            float scene = far;
            if (ray.y < 0.0f)
            {
                const float t = -eye.y / ray.y;
                const Vector3 hit = eye + ray * t;
                if (std::fabs(hit.x) <= 4.0f && std::fabs(hit.z) <= 4.0f)
                    scene = t;
            }
            // Behind the floor the particle is hidden, and its fade is 0 there anyway.
            const float fade = std::clamp((scene - particleDistance) / kFade, 0.0f, 1.0f);
            faded += fade > 0.05f && fade < 0.95f ? 1 : 0;
            out[0] = uint8(std::lround(255.0f * fade));
            out[1] = uint8(std::lround(float(0x20) * fade));
            out[2] = uint8(std::lround(float(0x10) * fade));
        }
    EXPECT_GT(faded, uint32(kSize));
    // The target's alpha keeps the blend's own sum: colours only.
    Testing::ExpectSamePixels(picture, expected, kSize, 3, "soft particle");
    pRenderer->SetUseSoftParticles(false);
    target->SetOffscreenRenderingEnabled(false);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, RendererEffectsLiveTest, ::testing::Values(false), Testing::BackEndName);
}
}
