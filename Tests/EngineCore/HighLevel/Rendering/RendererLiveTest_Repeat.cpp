#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/RendererTestSupport.h"

#include <cmath>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LeakCheckPause;

// A box face-on to the camera, unlit by the scene, showing a two-texel map (black, then white) drawn
// nearest; on OpenGL ES 1.1 (parameter true) or 2.0.
class RendererLiveTest_Repeat : public Testing::RendererLiveTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererLiveTestBase::SetUp();
        if (HasFatalFailure())
            return;
        pScene->SetBackgroundColor(0x0000FFFF);
        pScene->SetAmbientColor(0x000000FF);
        pCamera->GetCameraAttributes()->SetFieldOfView(std::atan(1.2f / 9.0f));
        // Half the emission: the device's half-scale map doubles it back to the texel's own colour.
        pMaterial->SetFlags(GFXMaterial::kFlagDynamicLighting, false);
        pMaterial->SetEmissive(0x808080FF);
        pMaterial->SetAmbient(0x000000FF);
        pMaterial->SetDiffuse(0x000000FF);
        pMaterial->SetModeByte2(0);
        GFXTexture* texture = Temporary<GFXTexture>(GFXTexture::kResourceType);
        const uint8 texels[] = {0, 0, 0, 255, 255, 255, 255, 255};
        ASSERT_TRUE(
            texture->CreateRGBA({.iFormat = ImageUtils::kFormatRGBA, .iWidth = 2, .iHeight = 1, .pPixels = texels, .iPixelBytes = sizeof texels}));
        pMaterial->SetMap(GFXMaterial::kEffectMap0, GFXMapKind::kTexture, texture);
        NewBox(Vector3(0.0f, 0.0f, 0.0f));
        pRenderer->SetUseAutomaticRuntimeBatching(false);
    }

    // The runs of black and white texels across the middle row, left to right; a pixel of any other
    // colour (beyond ±3) fails the test.
    std::vector<bool> RunsAcrossTheMiddle()
    {
        EXPECT_TRUE(DrawFrame());
        const std::vector<uint8> pixels = ReadTarget();
        std::vector<bool> runs;
        for (uint32 x = 0; x < kSize; ++x)
        {
            const uint8* pixel = &pixels[(kSize / 2 * kSize + x) * 4];
            if (pixel[0] <= 3 && pixel[1] <= 3 && pixel[2] >= 252)
                continue;
            const bool white = pixel[0] >= 252 && pixel[1] >= 252 && pixel[2] >= 252;
            EXPECT_TRUE(white || (pixel[0] <= 3 && pixel[1] <= 3 && pixel[2] <= 3))
                << "pixel " << x << ": " << int(pixel[0]) << ", " << int(pixel[1]) << ", " << int(pixel[2]);
            if (runs.empty() || runs.back() != white)
                runs.push_back(white);
        }
        return runs;
    }
};

// A scale of 5 across the face shows the map five times (ten runs, black first), once its switches
// are on, as `qelmat --scale0 5,5` writes it; without the switches the scale is stored but not applied.
TEST_P(RendererLiveTest_Repeat, AScaleOfFiveRepeatsTheMapFiveTimesWhenSwitchedOn)
{
    [[maybe_unused]] const LeakCheckPause pause;
    ASSERT_TRUE(pMaterial->CreateEffectMap0Modifier());
    GFXMaterial::TexCoordModifier& modifier = *pMaterial->GetEffectMap0Modifier();
    modifier.oScaleU.fBase = 5.0f;
    modifier.oScaleV.fBase = 5.0f;
    EXPECT_EQ(RunsAcrossTheMiddle(), (std::vector<bool>{false, true}));
    modifier.iAnimatedComponents = GFXMaterial::TexCoordModifier::kAnimatedScaleU | GFXMaterial::TexCoordModifier::kAnimatedScaleV;
    std::vector<bool> repeated;
    for (uint32 i = 0; i < 5; ++i)
        repeated.insert(repeated.end(), {false, true});
    EXPECT_EQ(RunsAcrossTheMiddle(), repeated);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, RendererLiveTest_Repeat, ::testing::Values(true, false), Testing::BackEndName);
}
}
