#include "Tests/Support/OceanTestSupport.h"
#include "Tests/Support/RendererTestSupport.h"

#include "EngineCore/HighLevel/Scene/SceneOceanManager.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"


namespace Quorin::EngineCore
{
namespace
{
// The ocean over a live device: with programs (OpenGL ES 2.0) its vertices carry normals and it has
// a normal map with its whole mip chain; without (1.1) they carry colours.
class OceanRendererLiveTest : public Testing::RendererTestBase<16>, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        RendererTestBase::SetUp();
        OpenDevice(true, GetParam());
        if (HasFatalFailure())
            return;
        pCamera->GetTransform().SetTranslation(Vector3(0.5f, 3.0f, 0.5f), kParentSpace);
    }

    void TearDown() override
    {
        pScene->GetOceanManager().Destroy(false);
        RendererTestBase::TearDown();
    }

    SceneOceanManager& Ocean() { return pScene->GetOceanManager(); }

    void Step() { Testing::StepOceanInPlace(Ocean()); }
};

TEST_P(OceanRendererLiveTest, TheVertexLayoutAndNormalMapFollowTheDevice)
{
    constexpr uint32 n = 16;
    ASSERT_TRUE(Ocean().Create(n, 1.0f, 4.0f));
    Step();
    const GFXVertexBuffer* vertices = Ocean().GetMeshInstance()->GetMesh()->GetSubset(0)->GetVertexBuffer();
    const bool programs = !GetParam();
    EXPECT_EQ(vertices->GetFormat(), programs ? 1 : 6);
    EXPECT_EQ(vertices->HasComponent(GFXVertexBuffer::kNormal), programs);
    const uint32 k = 7 + n * 8;
    if (programs)
    {
        // Interior normals are d2 × d1 of the neighbours: unit length, upward.
        const Vector3& normal = *vertices->GetComponent<Vector3>(k, GFXVertexBuffer::kNormal);
        EXPECT_NEAR(normal.GetLength(), 1.0f, 1e-4f);
        EXPECT_GT(normal.y, 0.0f);
        const GFXTexture* map = Ocean().GetNormalMap();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->GetWidth(), n);
        EXPECT_EQ(map->GetMipCount(), 5);
        // Each level halves the one before with a 2 × 2 box.
        const uint8* level0 = Ocean().GetNormalMapPixels();
        const uint8* level1 = level0 + n * n * 4;
        for (uint32 channel = 0; channel < 3; ++channel)
        {
            const uint32 sum = level0[channel] + level0[4 + channel] + level0[n * 4 + channel] + level0[n * 4 + 4 + channel];
            EXPECT_NEAR(level1[channel], sum / 4.0f, 1.0f) << channel;
            EXPECT_EQ(level0[3], 0xFF);
        }
        // Up from the texel's own slopes: the blue byte is at least the middle.
        EXPECT_GE(level0[2], 128);
    }
    else
    {
        EXPECT_EQ(Ocean().GetNormalMap(), nullptr);
        const uint8* color = vertices->GetComponent<uint8>(k, GFXVertexBuffer::kColor);
        EXPECT_EQ(color[0], 0x40);
        EXPECT_EQ(color[1], 0x50);
        EXPECT_EQ(color[2], 0x60);
    }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, OceanRendererLiveTest, ::testing::Values(true, false));
}
}
