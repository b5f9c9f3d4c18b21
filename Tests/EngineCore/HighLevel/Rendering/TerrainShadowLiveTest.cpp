#include "Tests/Support/PictureComparison.h"
#include "Tests/Support/RayBox.h"
#include "Tests/Support/RendererTestSupport.h"
#include "Tests/Support/ShadowPictureReference.h"
#include "Tests/Support/WrittenTerrain.h"

#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tools/Terrain/TerrainDescription.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// Its own namespace: the suite is compiled as one unit with the other renderer tests.
namespace Quorin::EngineCore::TerrainShadowLive
{
namespace
{
using Testing::HitBox;
using Testing::ShadowSeen;

constexpr uint16 kSide = 64;
// Unlit, the terrain shows its ambient colour times the scene's, doubled: (48, 72, 96); in a shadow
// that times the shadow colour.
constexpr uint32 kSceneAmbient = 0x6090C0FF;
constexpr uint32 kShadowColor = 0x4080C0FF;
constexpr float kHalf = 16.0f;

// A terrain whose height depends on x alone, straight between its corners: its node meshes, a vertex
// every unit, are exactly this surface when the corners lie on whole units.
struct Profile
{
    std::vector<std::pair<float, float>> aCorners;

    [[nodiscard]] float Height(float x) const
    {
        for (size_t i = 1; i < aCorners.size(); ++i)
            if (x <= aCorners[i].first)
            {
                const auto& [x0, y0] = aCorners[i - 1];
                const auto& [x1, y1] = aCorners[i];
                return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
            }
        return aCorners.back().second;
    }

    // Where the ray first meets the surface over the terrain's square, piece by piece.
    [[nodiscard]] bool Hit(const Vector3& origin, const Vector3& ray, float& distance) const
    {
        bool hit = false;
        for (size_t i = 1; i < aCorners.size(); ++i)
        {
            const auto& [x0, y0] = aCorners[i - 1];
            const auto& [x1, y1] = aCorners[i];
            const float slope = (y1 - y0) / (x1 - x0), denominator = ray.y - ray.x * slope;
            if (std::fabs(denominator) < 1e-9f)
                continue;
            const float t = (y0 + (origin.x - x0) * slope - origin.y) / denominator;
            const Vector3 p = origin + ray * t;
            if (t > 0.0f && p.x >= x0 && p.x <= x1 && std::fabs(p.z) <= kHalf && (!hit || t < distance))
            {
                distance = t;
                hit = true;
            }
        }
        return hit;
    }

    // Whether the surface rises above the ray from `point` (on it) towards the light: between two
    // corners both are straight, so the corners and the terrain's edge decide.
    [[nodiscard]] bool Blocks(const Vector3& point, const Vector3& toLight) const
    {
        if (std::fabs(toLight.x) < 1e-6f)
            return false;
        for (const auto& [x, y] : aCorners)
        {
            const float t = (x - point.x) / toLight.x;
            const Vector3 p = point + toLight * t;
            if (t > 1e-4f && std::fabs(p.z) <= kHalf && p.y < y - 1e-3f)
                return true;
        }
        return false;
    }
};

// 2 × 2 chunks of 16 units around the origin, seen from straight above by a camera 40 units up,
// under a directional sun.
class TerrainShadowLiveTest : public Testing::RendererTestBase<kSide>
{
protected:
    void Open(bool gles1)
    {
        OpenDevice(true, gles1);
        if (HasFatalFailure())
            return;
        pScene->SetBackgroundColor(0x000000FF);
        pScene->SetAmbientColor(kSceneAmbient);
        pScene->SetShadowAmbientColor(kShadowColor);
        pScene->SetShadowCasterMinScreenSize(0.01f);
        pCamera->GetTransform().SetTranslation(Vector3(0.0f, 40.0f, 0.0f), kParentSpace);
        Quaternion down;
        down.SetEuler(1.5707964f, 0.0f, 0.0f);
        pCamera->GetTransform().SetRotation(down, kParentSpace);
    }

    void MakeTerrain(const Profile& profile, uint32 flags)
    {
        oProfile = profile;
        Tools::TerrainDescription description;
        description.iChunksX = description.iChunksZ = 2;
        description.iChunkSize = 16;
        description.iVertices = 17;
        description.iNodeMeshResolution = 16;
        description.vOrigin = Vector3(-kHalf, 0.0f, -kHalf);
        description.fnHeight = [this](float x, float) { return oProfile.Height(x); };
        description.iFlags = flags;
        ASSERT_TRUE(Testing::LoadWrittenTerrain(*pScene, description));
        ASSERT_EQ(pScene->GetTerrain()->GetFlags(), flags);
    }

    // A sun whose rays run along `direction`.
    Object* NewSun(const Vector3& direction)
    {
        const Vector3 position = direction.GetNormalized() * -50.0f;
        Object* sun = NewLight(ObjectLightAttributes::kKindDirectional, 0xFFFFFFFF, position);
        sun->GetTransform().LookAt(position + direction, Vector3(0.0f, 1.0f, 0.0f), kGlobalSpace, 1.0f);
        sun->GetLightAttributes()->SetFlags(sun->GetLightAttributes()->GetFlags() | ObjectLightAttributes::kFlagCastsShadows);
        vSunDirection = direction.GetNormalized();
        return sun;
    }

    RendererShadowManager& Shadows() { return pRenderer->GetShadowManager(); }

    std::vector<uint8> Frame(bool shadows)
    {
        Shadows().SetShadowsEnabled(shadows);
        EXPECT_TRUE(DrawFrame());
        return ReadTarget();
    }

    // The shown nodes are the surface the pictures are worked out from.
    void ExpectNodesOnTheProfile() const
    {
        const TerrainChunkTree& tree = pScene->GetTerrain()->GetChunkTree();
        ASSERT_GT(tree.GetActiveNodes().GetCount(), 0u);
        for (const TerrainChunkTree::ActiveNode& active : tree.GetActiveNodes())
        {
            const Object* object = tree.GetNode(active.iNode).pObject;
            const Vector3 origin = object->GetTransform().QueryGlobalTranslation();
            const GFXVertexBuffer& vertices = *object->GetShapeAttributes()->GetMeshInstance()->GetMesh()->GetSubset(0)->GetVertexBuffer();
            for (uint32 v = 0; v < vertices.GetVertexCount(); ++v)
            {
                const Vector3 p = *vertices.GetComponent<Vector3>(v, GFXVertexBuffer::kPosition) + origin;
                ASSERT_NEAR(p.y, oProfile.Height(p.x), 1e-3f) << p.x << ", " << p.z;
            }
        }
    }

    // The camera ray through (x, y) in pixels, against the terrain and the box.
    ShadowSeen Look(float x, float y, bool terrainCasts) const
    {
        Vector3 a, ray;
        Testing::CameraRay(pCamera->GetCameraAttributes()->GetViewProjectionMatrix(), x, y, kSize, a, ray);
        float boxAt = 0.0f, groundAt = 0.0f;
        const bool box = pBox && HitBox(pBox->GetWorldBox(), a, ray, boxAt);
        if (!oProfile.Hit(a, ray, groundAt) || (box && boxAt < groundAt))
            return ShadowSeen::kOther;
        const Vector3 point = a + ray * groundAt;
        const Vector3 toLight = vSunDirection * -1.0f;
        float unused = 0.0f;
        const bool shaded = (pBox && HitBox(pBox->GetWorldBox(), point, toLight, unused)) || (terrainCasts && oProfile.Blocks(point, toLight));
        return shaded ? ShadowSeen::kShadow : ShadowSeen::kLit;
    }

    // The shadowed frame against the plain one: the terrain darkened where the light's ray from it
    // meets a caster (the box, or the terrain itself when it casts). Returns the counts of shadowed
    // and lit pixels.
    std::pair<uint32, uint32> ExpectShadowOver(const std::vector<uint8>& plain, const std::vector<uint8>& shadowed, bool terrainCasts)
    {
        EXPECT_EQ(Shadows().GetSourceCount(), 1u);
        if (Shadows().GetSourceCount())
        {
            EXPECT_NEAR(Dot(Shadows().GetSource(0).vDirection, vSunDirection), 1.0f, 1e-4f);
        }
        uint32 inShadow = 0, lit = 0;
        const std::vector<uint8> expected = Testing::ShadowedReference(
            plain, shadowed, kSize, kShadowColor, [&](float x, float y) { return Look(x, y, terrainCasts); }, inShadow, lit);
        Testing::ExpectSamePixels(shadowed, expected, kSize, 4, "shadowed frame");
        return {inShadow, lit};
    }

    Profile oProfile;
    Vector3 vSunDirection;
    Object* pBox = nullptr;
};

// The ground rises one unit for every four towards +x; a tall box stands on it, a little
// downhill of the middle.
const Profile kSlope{{{-kHalf, 0.0f}, {kHalf, 8.0f}}};
// A ridge 6 high along z at x = -6, its sides rising 2 for 1, on flat ground.
const Profile kRidge{{{-kHalf, 0.0f}, {-9.0f, 0.0f}, {-6.0f, 6.0f}, {-3.0f, 0.0f}, {kHalf, 0.0f}}};

TEST_F(TerrainShadowLiveTest, ABoxStandingOnTheSlopeThrowsItsShadowOntoTheTerrain)
{
    Open(false);
    ASSERT_NO_FATAL_FAILURE(MakeTerrain(kSlope, Terrain::kFlagReceivesShadows));
    GFXMaterial* caster = NewMaterial();
    caster->SetFlags(GFXMaterial::kFlagBit13, true);
    caster->SetDiffuse(0xC04040FF);
    pBox = NewBox(Vector3(-2.0f, kSlope.Height(-2.0f) + 3.0f, -1.0f), caster);
    pBox->GetTransform().SetScale(Vector3(3.0f, 6.0f, 3.0f));
    // Down, towards +x and +z: the slope faces the sun, and the shadow falls uphill beside the box.
    NewSun(Vector3(0.9f, -1.0f, 0.5f));

    const std::vector<uint8> plain = Frame(false);
    ASSERT_NO_FATAL_FAILURE(ExpectNodesOnTheProfile());
    // Receiving alone, and casting too: a slope in the light throws no shadow onto itself.
    for (const uint32 flags : {Terrain::kFlagReceivesShadows, Terrain::kFlagReceivesShadows | Terrain::kFlagCastsShadows})
    {
        SCOPED_TRACE(flags);
        pScene->GetTerrain()->SetFlags(flags);
        const auto [inShadow, lit] = ExpectShadowOver(plain, Frame(true), false);
        EXPECT_GT(inShadow, 40u);
        EXPECT_GT(lit, 1500u);
    }
    // A terrain that does not receive shows no shadow.
    pScene->GetTerrain()->SetFlags(Terrain::kFlagCastsShadows);
    EXPECT_EQ(Frame(true), plain);
}

TEST_F(TerrainShadowLiveTest, ARidgeShadesTheGroundBehindItUnderALowSun)
{
    Open(false);
    ASSERT_NO_FATAL_FAILURE(MakeTerrain(kRidge, Terrain::kFlagReceivesShadows | Terrain::kFlagCastsShadows));
    // 20 degrees high, from -x: the shadow reaches 6 / tan 20° = 16.5 units past the crest, over the
    // chunks on the other side.
    Object* sun = NewSun(Vector3(std::cos(0.34906584f), -std::sin(0.34906584f), 0.0f));

    const std::vector<uint8> plain = Frame(false);
    ASSERT_NO_FATAL_FAILURE(ExpectNodesOnTheProfile());
    // One tap and four (the default): the ground shades itself nowhere else. (Eight reach two texels
    // out, past what the default depth bias covers at so low a sun.)
    for (const uint32 taps : {0u, 4u})
    {
        SCOPED_TRACE(taps);
        Shadows().SetPCFSampleCount(taps);
        const auto [inShadow, lit] = ExpectShadowOver(plain, Frame(true), true);
        EXPECT_GT(inShadow, 1000u);
        EXPECT_GT(lit, 1000u);
    }

    // Without the terrain both casting and receiving, or with a sun that leaves the terrain out, the
    // ground stays as it was.
    for (const uint32 flags : {0u, Terrain::kFlagReceivesShadows, Terrain::kFlagCastsShadows})
    {
        SCOPED_TRACE(flags);
        pScene->GetTerrain()->SetFlags(flags);
        EXPECT_EQ(Frame(true), plain);
    }
    pScene->GetTerrain()->SetFlags(Terrain::kFlagReceivesShadows | Terrain::kFlagCastsShadows);
    sun->GetLightAttributes()->SetFlags(sun->GetLightAttributes()->GetFlags() | ObjectLightAttributes::kFlagNoBoxes);
    EXPECT_EQ(Frame(true), plain);
}

TEST_F(TerrainShadowLiveTest, OpenGLES11DrawsTheTerrainWithoutShadowsAsBefore)
{
    Open(true);
    ASSERT_NO_FATAL_FAILURE(MakeTerrain(kRidge, 0));
    NewSun(Vector3(std::cos(0.34906584f), -std::sin(0.34906584f), 0.0f));
    const std::vector<uint8> plain = Frame(false);
    pScene->GetTerrain()->SetFlags(Terrain::kFlagReceivesShadows | Terrain::kFlagCastsShadows);
    EXPECT_EQ(Frame(true), plain);
    // The chunks were still handed over: the back end is what draws no shadow.
    EXPECT_GT(Shadows().GetReceivers().GetCount(), 0u);
    EXPECT_GT(Shadows().GetCasters().GetCount(), 0u);
}

TEST_F(TerrainShadowLiveTest, TheShownChunksReceiveWhereTheViewSeesThemAndCastWhereverTheyAre)
{
    // From the middle, 4 units up, looking along -z: the two chunks ahead are in view, the two
    // behind are not.
    Open(false);
    ASSERT_NO_FATAL_FAILURE(MakeTerrain(kSlope, 0));
    pCamera->GetTransform().SetTranslation(Vector3(0.0f, 8.0f, 0.0f), kParentSpace);
    pCamera->GetTransform().SetRotation(Quaternion(), kParentSpace);
    NewSun(Vector3(0.0f, -1.0f, 0.2f));
    GFXMaterial* material = NewMaterial();
    material->SetFlags(GFXMaterial::kFlagBit13 | GFXMaterial::kFlagBit14, true);
    Object* box = NewBox(Vector3(0.0f, 8.0f, -6.0f), material);

    ASSERT_TRUE(DrawFrame());
    const TerrainChunkTree& tree = pScene->GetTerrain()->GetChunkTree();
    ASSERT_EQ(tree.GetActiveNodes().GetCount(), 4u);
    std::vector<Object*> ahead, behind;
    for (const TerrainChunkTree::ActiveNode& node : tree.GetActiveNodes())
    {
        Object* object = tree.GetNode(node.iNode).pObject;
        object->GetShapeAttributes()->GetMeshInstance()->SetLightMask(0x6);
        (object->GetWorldBox().oMax.z <= 0.0f ? ahead : behind).push_back(object);
    }
    ASSERT_EQ(ahead.size(), 2u);

    const auto listed = [this](const Object* object, bool casters)
    {
        if (!casters)
            return std::count(Shadows().GetReceivers().begin(), Shadows().GetReceivers().end(), object) == 1;
        const auto& list = Shadows().GetCasters();
        return std::count_if(list.begin(), list.end(), [object](const RendererShadowManager::ShadowCaster& c) { return c.pObject == object; }) == 1;
    };
    const struct
    {
        const char* pName;
        uint32 iFlags;
        bool bShadows;
        bool bReceives;
        bool bCasts;
    } cases[] = {
        {"neither", 0, true, false, false},
        {"receiving", Terrain::kFlagReceivesShadows, true, true, false},
        {"casting", Terrain::kFlagCastsShadows, true, false, true},
        {"both", Terrain::kFlagReceivesShadows | Terrain::kFlagCastsShadows, true, true, true},
        {"both, with shadows off", Terrain::kFlagReceivesShadows | Terrain::kFlagCastsShadows, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pName);
        pScene->GetTerrain()->SetFlags(c.iFlags);
        Shadows().SetShadowsEnabled(c.bShadows);
        ASSERT_TRUE(DrawFrame());
        for (const Object* node : ahead)
        {
            EXPECT_EQ(listed(node, false), c.bReceives);
            EXPECT_EQ(listed(node, true), c.bCasts);
        }
        for (const Object* node : behind)
        {
            EXPECT_FALSE(listed(node, false));
            EXPECT_EQ(listed(node, true), c.bCasts);
        }
        // The terrain's come first, the shapes' after them.
        const uint32 receivers = c.bReceives ? 2u : 0u, casters = c.bCasts ? 4u : 0u;
        ASSERT_EQ(Shadows().GetReceivers().GetCount(), c.bShadows ? receivers + 1 : 0u);
        ASSERT_EQ(Shadows().GetCasters().GetCount(), c.bShadows ? casters + 1 : 0u);
        if (!c.bShadows)
            continue;
        EXPECT_EQ(Shadows().GetReceivers()[receivers], box);
        EXPECT_EQ(Shadows().GetCasters()[casters].pObject, box);
        for (uint32 i = 0; i < casters; ++i)
        {
            EXPECT_EQ(Shadows().GetCasters()[i].iKind, RendererShadowManager::kCasterTerrain);
            EXPECT_EQ(Shadows().GetCasters()[i].iLayerMask, 0x6u);
        }
    }
}
}
}
