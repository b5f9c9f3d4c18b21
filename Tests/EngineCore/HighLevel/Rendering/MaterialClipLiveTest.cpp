#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "Tests/Support/FakeClock.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/RendererTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
// A box at the centre of the view whose colour is its map's: a clip of four flat frames (red, green,
// blue, white) over 2 s, so that each frame shows for half a second of the device's clock, which the
// test drives.
class MaterialClipLiveTest : public Testing::RendererLiveTestBase<64>
{
protected:
    static constexpr uint32 kFrames[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

    void SetUp() override
    {
        RendererLiveTestBase::SetUp();
        if (HasFatalFailure())
            return;
        pScene->SetBackgroundColor(0x000000FF);
        pClip = Temporary<GFXTextureClip>(GFXTextureClip::kResourceType);
        for (uint32 colour : kFrames)
        {
            int32 index = -1;
            ASSERT_TRUE(pClip->AddFrame(FlatTexture(colour), index));
        }
        pClip->SetDuration(2.0f);
        pMaterial->SetFlags(GFXMaterial::kFlagDynamicLighting, false);
        pMaterial->SetEmissive(0xFFFFFFFF);
        pMaterial->SetModeByte2(GFXMaterial::kFilteringNearestNoMipmaps);
        pBox = NewBox(Vector3(0.0f, 0.0f, 0.0f));
    }

    // The centre pixel of a frame drawn once the device's clock shows `seconds` (no earlier than it
    // showed before).
    uint32 CentreAt(float seconds)
    {
        oClock.Advance(int64_t(double(seconds - fNow) * 1e6));
        fNow = seconds;
        EXPECT_TRUE(pKernel->GetGFXDevice()->Present());
        EXPECT_TRUE(DrawFrame());
        const std::vector<uint8> pixels = ReadTarget();
        const size_t at = (size_t(kSize / 2) * kSize + kSize / 2) * 4;
        return uint32(pixels[at]) << 16 | uint32(pixels[at + 1]) << 8 | pixels[at + 2];
    }

    Quorin::Testing::FakeClock oClock;
    float fNow = 0.0f;
    GFXTextureClip* pClip = nullptr;
    Object* pBox = nullptr;
};

// Whether the clip is the material's own map or an override of the instance's, the frame follows the
// device's clock, from one draw to the next as well as across a pass of the clip.
TEST_P(MaterialClipLiveTest, TheFrameShownFollowsTheDeviceClock)
{
    const struct
    {
        const char* pName;
        std::function<void()> fnGive;
    } ways[] = {
        {"the material's map", [&] { pMaterial->SetEffectMap0TextureClip(pClip); }},
        {"an override", [&] { pBox->GetShapeAttributes()->GetMeshInstance()->SetOverriddenEffectMap0TextureClip(0, pClip); }},
    };
    const struct
    {
        float fSeconds;
        uint32 iFrame;
    } times[] = {{0.2f, 0}, {0.7f, 1}, {1.2f, 2}, {1.7f, 3}, {2.2f, 0}, {2.8f, 1}};
    float pass = 0.0f;
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.pName);
        pMaterial->SetEffectMap0Texture(nullptr);
        way.fnGive();
        for (const auto& time : times)
        {
            SCOPED_TRACE(time.fSeconds);
            const uint32 centre = CentreAt(pass + time.fSeconds);
            const uint32 expected = kFrames[time.iFrame];
            for (uint32 shift : {16u, 8u, 0u})
                EXPECT_NEAR(int(centre >> shift & 0xFF), int(expected >> shift & 0xFF), 3) << std::hex << centre;
        }
        pass += 4.0f;
    }
}

// A clip without frames gives no texture: the device's default texture, opaque white, stands in, as
// the material's own map or as an override, sampled without mipmaps whatever the material's filter
// (it has one level).
TEST_P(MaterialClipLiveTest, AClipWithoutFramesShowsTheDefaultTexture)
{
    GFXTextureClip* empty = Temporary<GFXTextureClip>(GFXTextureClip::kResourceType);
    const struct
    {
        const char* pName;
        std::function<void()> fnGive;
    } ways[] = {
        {"the material's map", [&] { pMaterial->SetEffectMap0TextureClip(empty); }},
        {"an override", [&] { pBox->GetShapeAttributes()->GetMeshInstance()->SetOverriddenEffectMap0TextureClip(0, empty); }},
    };
    for (const auto& way : ways)
        for (uint8 filtering : {GFXMaterial::kFilteringNearestNoMipmaps, GFXMaterial::kFilteringNearest, GFXMaterial::kFilteringTrilinear})
        {
            SCOPED_TRACE(std::string(way.pName) + ", filtering " + std::to_string(filtering));
            way.fnGive();
            pMaterial->SetModeByte2(filtering);
            const uint32 centre = CentreAt(fNow + 0.25f);
            for (uint32 shift : {16u, 8u, 0u})
                EXPECT_NEAR(int(centre >> shift & 0xFF), 255, 3) << std::hex << centre;
        }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, MaterialClipLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
