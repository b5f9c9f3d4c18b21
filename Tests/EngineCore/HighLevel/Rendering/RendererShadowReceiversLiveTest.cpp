#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "Tests/Support/PictureComparison.h"
#include "Tests/Support/RayBox.h"
#include "Tests/Support/RendererTestSupport.h"
#include "Tests/Support/ShadowPictureReference.h"

#include <algorithm>
#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
using Testing::ExpectSamePixels;
using Testing::HitBox;
using Testing::ShadowSeen;

// A box over a wide receiver, under a sun slanted so that the box's shadow falls beside it; the
// camera looks straight down.
class RendererShadowReceiversLiveTest : public Testing::RendererTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererTestBase::SetUp();
        OpenDevice(true, false);
        GFXMaterial* caster = NewMaterial();
        caster->SetFlags(GFXMaterial::kFlagBit13, true);
        caster->SetDiffuse(0xC04040FF);
        pReceiver = NewMaterial();
        pReceiver->SetFlags(GFXMaterial::kFlagBit14, true);
        pReceiver->SetDiffuse(0x90A0B0FF);
        pCamera->GetTransform().SetTranslation(Vector3(0.0f, 20.0f, 0.0f), kParentSpace);
        Quaternion down;
        down.SetEuler(1.5707964f, 0.0f, 0.0f);
        pCamera->GetTransform().SetRotation(down, kParentSpace);
        pBox = NewBox(Vector3(-1.0f, 2.0f, 1.5f), caster);
        pBox->GetTransform().SetScale(Vector3(2.5f, 1.0f, 2.5f));
        pGround = NewBox(Vector3(0.0f, -3.0f, 0.0f), pReceiver);
        pGround->GetTransform().SetScale(Vector3(12.0f, 4.0f, 12.0f));
        Quaternion slanted;
        slanted.SetEuler(1.1f, 0.35f, 0.0f);
        pSun = NewLight(ObjectLightAttributes::kKindDirectional, 0xFFFFFFFF, Vector3(0.0f, 50.0f, 0.0f), 1.0f, slanted);
        pSun->GetLightAttributes()->SetFlags(pSun->GetLightAttributes()->GetFlags() | ObjectLightAttributes::kFlagCastsShadows);
        pScene->SetShadowAmbientColor(kShadowColor);
        pScene->SetShadowCasterMinScreenSize(0.01f);
    }

    RendererShadowManager& Shadows() { return pRenderer->GetShadowManager(); }

    std::vector<uint8> Frame(bool shadows)
    {
        Shadows().SetShadowsEnabled(shadows);
        EXPECT_TRUE(DrawFrame());
        return ReadTarget();
    }

    // The camera ray through (x, y) in pixels, against the scene: the box, the receiver's top in the
    // box's shadow, or in the light.
    ShadowSeen Look(float x, float y, const Vector3& toLight) const
    {
        Vector3 a, ray;
        Testing::CameraRay(pCamera->GetCameraAttributes()->GetViewProjectionMatrix(), x, y, kSize, a, ray);
        float boxAt = 0.0f, groundAt = 0.0f;
        const bool box = HitBox(pBox->GetWorldBox(), a, ray, boxAt);
        if (!HitBox(pGround->GetWorldBox(), a, ray, groundAt) || (box && boxAt < groundAt))
            return ShadowSeen::kOther;
        const Vector3 point = a + ray * groundAt;
        // Only the receiver's top is looked at.
        if (std::fabs(point.y - pGround->GetWorldBox().oMax.y) > 1e-3f)
            return ShadowSeen::kOther;
        float unused = 0.0f;
        return HitBox(pBox->GetWorldBox(), point, toLight, unused) ? ShadowSeen::kShadow : ShadowSeen::kLit;
    }

    // The shadowed frame against the plain one: darkened where the receiver's top lies in the
    // caster's shadow, as the light's rays through the caster's box find it.
    void ExpectShadowOver(const std::vector<uint8>& plain, const std::vector<uint8>& shadowed) const
    {
        ASSERT_EQ(pRenderer->GetShadowManager().GetSourceCount(), 1u);
        const Vector3 toLight = pRenderer->GetShadowManager().GetSource(0).vDirection * -1.0f;
        uint32 inShadow = 0, lit = 0;
        const std::vector<uint8> expected = Testing::ShadowedReference(
            plain, shadowed, kSize, kShadowColor, [&](float x, float y) { return Look(x, y, toLight); }, inShadow, lit);
        EXPECT_GT(inShadow, 40u);
        EXPECT_GT(lit, 400u);
        ExpectSamePixels(shadowed, expected, kSize, 4, "shadowed frame");
    }

    static constexpr uint32 kShadowColor = 0x4080C0FF;
    GFXMaterial* pReceiver = nullptr;
    Object* pBox = nullptr;
    Object* pGround = nullptr;
    Object* pSun = nullptr;
};

TEST_F(RendererShadowReceiversLiveTest, TheReceiverIsDarkenedByTheShadowColourWhereTheLightSeesTheCaster)
{
    const std::vector<uint8> plain = Frame(false);
    // One tap, four and eight: the filtered forms differ only along the edge.
    for (const uint32 taps : {0u, 4u, 8u})
    {
        SCOPED_TRACE(taps);
        Shadows().SetPCFSampleCount(taps);
        ExpectShadowOver(plain, Frame(true));
    }
    // The pass leaves nothing behind: without shadows the frame is the plain one again.
    EXPECT_EQ(Frame(false), plain);
}
TEST_F(RendererShadowReceiversLiveTest, AFlatReceiverFacingTheCameraSquarelyIsDarkenedToo)
{
    // A floor seen from straight above: the receivers have no depth in the view, and their range in
    // it is a single distance.
    GFXMesh* flat = Temporary<GFXMesh>(GFXMesh::kResourceType);
    ASSERT_TRUE(GFXMeshGenerator::GetInstance().CreateBox(flat->AddSubset(), Vector3(1.0f, 0.0f, 1.0f), Vector3()));
    flat->UpdateBoundingVolumes();
    ObjectShapeAttributes* shape = pGround->GetShapeAttributes();
    ASSERT_TRUE(shape->SetMesh(flat));
    shape->GetMeshInstance()->SetSubsetMaterial(0, pReceiver);
    pGround->GetTransform().SetTranslation(Vector3(0.0f, -1.0f, 0.0f), kParentSpace);
    pGround->GetTransform().SetScale(Vector3(12.0f, 1.0f, 12.0f));
    const std::vector<uint8> plain = Frame(false);
    const std::vector<uint8> shadowed = Frame(true);
    ASSERT_EQ(Shadows().GetSourceCount(), 1u);
    EXPECT_FLOAT_EQ(Shadows().GetSource(0).fRangeStart, Shadows().GetSource(0).fRangeEnd);
    ExpectShadowOver(plain, shadowed);
}
TEST_F(RendererShadowReceiversLiveTest, AWhiteShadowColourOrNoReceiverDrawsThePlainFrame)
{
    const std::vector<uint8> plain = Frame(false);
    pScene->SetShadowAmbientColor(0xFFFFFFFF);
    EXPECT_EQ(Frame(true), plain);
    pScene->SetShadowAmbientColor(kShadowColor);
    pReceiver->SetFlags(GFXMaterial::kFlagBit14, false);
    EXPECT_EQ(Frame(true), plain);
}
}
}
