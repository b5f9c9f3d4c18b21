#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramCaches.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramDescriptors.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/RendererTestSupport.h"
#include "Tests/Support/SquareMesh.h"

#include <vector>

namespace Quorin::EngineCore
{
// Named apart: the unity build puts the rendering tests' constants side by side.
namespace PassesLive
{
using Testing::FillSquare;
using Testing::LeakCheckPause;

constexpr uint32 kBackground = 0x303030FF;
constexpr uint32 kWireframe = 0x400000;

// Passes of a view seen on a small target, on OpenGL ES 1.1 (parameter true) or 2.0.
class RendererPassesLiveTest : public Testing::RendererLiveTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererLiveTestBase::SetUp();
        if (HasFatalFailure())
            return;
        pScene->SetBackgroundColor(kBackground);
        pScene->SetAmbientColor(0x000000FF);
        pRenderer->SetUseAutomaticRuntimeBatching(false);
    }

    uint32 DrawCountedFrame()
    {
        GFXDevice* device = pKernel->GetGFXDevice();
        device->EditFrameStatistics() = GFXDevice::FrameStatistics();
        EXPECT_TRUE(DrawFrame());
        return device->GetFrameStatistics().iDrawCalls;
    }

    // Pixels whose red is above half.
    static uint32 CountBright(const std::vector<uint8>& pixels)
    {
        uint32 bright = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            bright += pixels[i] > 0x80 ? 1 : 0;
        return bright;
    }

    static uint32 CountBlack(const std::vector<uint8>& pixels)
    {
        uint32 black = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            black += pixels[i] < 4 && pixels[i + 1] < 4 && pixels[i + 2] < 4 ? 1 : 0;
        return black;
    }
};

// A material that asks for it is drawn a second time, as black lines over its faces.
TEST_P(RendererPassesLiveTest, AWireframeMaterialDrawsItsSubsetAgainAsBlackLines)
{
    [[maybe_unused]] const LeakCheckPause pause;
    GFXMaterial* material = Temporary<GFXMaterial>(GFXMaterial::kResourceType);
    material->SetEmissive(0x606060FF);
    Quaternion turn;
    turn.SetEuler(0.5f, 0.6f, 0.0f);
    NewBox(Vector3(0.0f, 0.0f, 0.0f), material)->GetTransform().SetRotation(turn, kParentSpace);
    EXPECT_EQ(DrawCountedFrame(), 1u);
    const std::vector<uint8> faces = ReadTarget();
    EXPECT_EQ(CountBlack(faces), 0u);
    material->SetFlags(kWireframe, true);
    EXPECT_EQ(DrawCountedFrame(), 2u);
    EXPECT_GT(CountBlack(ReadTarget()), uint32(kSize / 4));
}

// A fogged subset's program takes the kinds of fog the scene's flags ask for: distance fog (bit 0),
// height fog (bit 1), and with all three bits the two joined by their minimum.
TEST_P(RendererPassesLiveTest, AFoggedSubsetsProgramTakesTheKindsOfFogTheScenesFlagsAskFor)
{
    [[maybe_unused]] const LeakCheckPause pause;
    if (GetParam())
        GTEST_SKIP() << "fog kinds reach the programs of OpenGL ES 2.0";
    GFXMaterial* material = NewMaterial();
    material->SetFlags(GFXMaterial::kFlagBit10, true);
    NewBox(Vector3(0.0f, 0.0f, 0.0f), material);
    pScene->SetFogDensity(0.05f);
    pScene->SetHeightFogLevel(100.0f);
    constexpr uint64 kDistance = 0x1000000, kHeight = 0x2000000, kUseMin = 0x40000000, kFogBits = kDistance | kHeight | kUseMin;
    struct Case
    {
        uint8 iFlags;
        uint64 iExpected;
    };
    // Height fog alone comes first: the box lies below the level.
    for (const Case& test : {Case{2, kHeight}, Case{1, kDistance}, Case{3, kDistance | kHeight}, Case{7, kFogBits}})
    {
        SCOPED_TRACE(int(test.iFlags));
        pScene->SetFogFlags(test.iFlags);
        EXPECT_TRUE(DrawFrame());
        const auto& programs = pKernel->GetGFXDevice()->GetProgramCaches().aVertexPrograms[GFXProgramKeys::kKindGeneric];
        bool found = false;
        for (uint32 i = 0; i < programs.GetCount(); ++i)
            found = found || (programs.GetKeyAt(i) & kFogBits) == test.iExpected;
        EXPECT_TRUE(found);
    }
}

// A billboard keeps its own scale, unless it takes its parents' (transform flag 0x40000): then it
// is drawn at its global one, the scales of every link that passes them on multiplied in.
TEST_P(RendererPassesLiveTest, ABillboardTakesItsParentsScaleOnlyWhenItsTransformInheritsIt)
{
    [[maybe_unused]] const LeakCheckPause pause;
    constexpr uint32 kFacing = 0x10;
    GFXMaterial* material = Temporary<GFXMaterial>(GFXMaterial::kResourceType);
    material->SetEmissive(0xFFFFFFFF);
    const auto covered = [this]
    {
        EXPECT_TRUE(DrawFrame());
        return CountBright(ReadTarget());
    };
    Object* billboard = NewBox(Vector3(0.0f, 0.0f, 0.0f), material);
    billboard->GetShapeAttributes()->GetMeshInstance()->SetOptions(kFacing);
    // What one, two and three times its size cover, on its own.
    std::vector<uint32> sizes;
    for (const float scale : {1.0f, 2.0f, 3.0f})
    {
        billboard->GetTransform().SetScale(Vector3(scale, scale, scale));
        sizes.push_back(covered());
    }
    ASSERT_LT(sizes[0], sizes[1]);
    ASSERT_LT(sizes[1], sizes[2]);
    billboard->GetTransform().SetScale(Vector3(1.0f, 1.0f, 1.0f));

    Object* grandparent = New();
    Object* parent = New();
    for (Object* node : {grandparent, parent})
    {
        node->SetFlags(Object::kFlagVisible, true);
        ASSERT_TRUE(pScene->AddObject(node));
    }
    Attach(grandparent, parent);
    Attach(parent, billboard);
    grandparent->GetTransform().SetScale(Vector3(1.5f, 1.5f, 1.5f));
    parent->GetTransform().SetScale(Vector3(2.0f, 2.0f, 2.0f));
    struct Case
    {
        const char* pName;
        bool bBillboardInherits, bParentInherits;
        uint32 iSize;
    };
    const Case cases[] = {
        {"its own scale", false, true, 0},
        {"its parent's", true, false, 1},
        {"its parent's and grandparent's", true, true, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        ASSERT_TRUE(billboard->GetTransform().SetOption(kTransformOptionInheritsParentScale, c.bBillboardInherits));
        ASSERT_TRUE(parent->GetTransform().SetOption(kTransformOptionInheritsParentScale, c.bParentInherits));
        pScene->UpdateObjectTransforms();
        EXPECT_EQ(covered(), sizes[c.iSize]);
    }
}

// A normal map an instance gives a subset needs the subset's tangents as much as the material's own:
// both are drawn alike, the light falling on the face at 45 degrees to the map's normals.
TEST_P(RendererPassesLiveTest, ANormalMapGivenByTheInstanceIsDrawnAsTheMaterialsOwn)
{
    [[maybe_unused]] const LeakCheckPause pause;
    pCamera->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 2.5f), kParentSpace);
    NewLight(ObjectLightAttributes::kKindDirectional, 0x606060FF, Vector3(0.0f, 0.0f, 5.0f));
    // Every normal (1, 0, 1), unit length once the bytes are read back as -1..1.
    std::vector<uint8> normals;
    for (uint32 i = 0; i < 16; ++i)
        normals.insert(normals.end(), {218, 128, 218});
    GFXTexture* normalMap = Temporary<GFXTexture>(GFXTexture::kResourceType);
    ASSERT_TRUE(normalMap->CreateRGB24(
        {.iFormat = ImageUtils::kFormatRGB, .iWidth = 4, .iHeight = 4, .pPixels = normals.data(), .iPixelBytes = normals.size()}));
    const auto perPixel = [this]
    {
        GFXMaterial* material = NewMaterial();
        material->SetFlags(GFXMaterial::kFlagProgramLighting, true);
        return material;
    };
    GFXMaterial* plain = perPixel();
    Object* box = NewBox(Vector3(0.0f, 0.0f, 0.0f), plain);
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> unmapped = ReadTarget();

    GFXMeshInstance* instance = box->GetShapeAttributes()->GetMeshInstance();
    instance->SetOverriddenNormalMapTexture(0, normalMap);
    ASSERT_TRUE(DrawFrame());
    EXPECT_NE(pMesh->GetSubset(0)->GetTangentBuffer(), nullptr);
    const std::vector<uint8> overridden = ReadTarget();

    instance->SetOverriddenNormalMapTexture(0, nullptr);
    GFXMaterial* mapped = perPixel();
    mapped->SetNormalMapTexture(normalMap);
    instance->SetSubsetMaterial(0, mapped);
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> own = ReadTarget();
    ExpectSamePicture(overridden, own, 0x30, "the instance's map against the material's");
    // The fixed pipeline draws no normal map; with programs the face is lit at cos 45 degrees.
    const size_t middle = (size_t(kSize / 2) * kSize + kSize / 2) * 4;
    ASSERT_GT(unmapped[middle], 0x60);
    ASSERT_LT(unmapped[middle], 0xF0);
    EXPECT_NEAR(own[middle], GetParam() ? unmapped[middle] : 0.7071f * float(unmapped[middle]), 3.0f);
}

TEST(RendererCurveTest, ACurveTakes32SegmentsForTheWholeScreenRoundedToTheNearestHalvesDown)
{
    struct Case
    {
        float fScreenSize;
        uint32 iSegments;
    };
    for (const Case& test : {Case{0.0f, 0}, Case{0.25f, 8}, Case{0.265625f, 8}, Case{0.27f, 9}, Case{1.0f, 32}})
        EXPECT_EQ(Renderer::ComputeCurveSegments(test.fScreenSize), test.iSegments) << test.fScreenSize;
}

TEST(RendererScreenSizeFadeTest, AFadeGoesFromWholeBelowTheMinimumToNoneAboveTheFadeSize)
{
    struct Case
    {
        float fScreenSize;
        float fMin;
        float fFade;
        float fFadeOut;
    };
    for (const Case& test : {Case{0.01f, 0.03f, 0.05f, 1.0f}, Case{0.03f, 0.03f, 0.05f, 1.0f}, Case{0.04f, 0.03f, 0.05f, 0.5f},
                             Case{0.05f, 0.03f, 0.05f, 0.0f}, Case{0.2f, 0.03f, 0.05f, 0.0f}, Case{0.05f, 0.05f, 0.05f, 1.0f}})
        EXPECT_NEAR(Renderer::ComputeScreenSizeFadeOut(test.fScreenSize, test.fMin, test.fFade), test.fFadeOut, 1e-5f) << test.fScreenSize;
}

// Strips and fans cover the square their four indices make, as a list of its two triangles does;
// lines and a line strip draw its outline only.
TEST_P(RendererPassesLiveTest, ASubsetIsDrawnAsItsPrimitiveKind)
{
    [[maybe_unused]] const LeakCheckPause pause;
    GFXMaterial* material = Temporary<GFXMaterial>(GFXMaterial::kResourceType);
    material->SetEmissive(0xFFFFFFFF);
    const auto drawSquare = [&](uint32 kind, const std::vector<uint32>& indices)
    {
        GFXMesh* mesh = Temporary<GFXMesh>(GFXMesh::kResourceType);
        FillSquare(*mesh, kind, indices);
        Object* square = NewBox(Vector3(0.0f, 0.0f, 0.0f), material, mesh);
        EXPECT_TRUE(DrawFrame());
        square->SetFlags(Object::kFlagVisible, false);
        return CountBright(ReadTarget());
    };
    const uint32 whole = drawSquare(GFXMeshSubset::kTriangleList, {0, 1, 2, 0, 2, 3});
    ASSERT_GT(whole, uint32(kSize * kSize / 8));
    struct Case
    {
        uint32 iKind;
        std::vector<uint32> aIndices;
        bool bFills;
    };
    const Case cases[] = {{GFXMeshSubset::kTriangleStrip, {0, 1, 3, 2}, true},
                          {GFXMeshSubset::kTriangleFan, {0, 1, 2, 3}, true},
                          {GFXMeshSubset::kLineList, {0, 1, 1, 2, 2, 3, 3, 0}, false},
                          {GFXMeshSubset::kLineStrip, {0, 1, 2, 3, 0}, false}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.iKind);
        const uint32 lit = drawSquare(test.iKind, test.aIndices);
        if (test.bFills)
            EXPECT_NEAR(double(lit), double(whole), double(kSize));
        else
        {
            EXPECT_GT(lit, 0u);
            EXPECT_LT(lit, whole / 2);
        }
    }
}

// A batch joins triangle lists only: two fans beside each other cover what two lists do.
TEST_P(RendererPassesLiveTest, FansAreDrawnWholeWhereListsWouldBeBatched)
{
    [[maybe_unused]] const LeakCheckPause pause;
    pRenderer->SetUseAutomaticRuntimeBatching(true);
    GFXMaterial* material = Temporary<GFXMaterial>(GFXMaterial::kResourceType);
    material->SetEmissive(0xFFFFFFFF);
    // Drawn twice: objects join batches once they have faded in, from their second frame.
    uint32 calls = 0;
    const auto drawPair = [&](uint32 kind, const std::vector<uint32>& indices)
    {
        GFXMesh* mesh = Temporary<GFXMesh>(GFXMesh::kResourceType);
        FillSquare(*mesh, kind, indices);
        Object* left = NewBox(Vector3(-1.5f, 0.0f, 0.0f), material, mesh);
        Object* right = NewBox(Vector3(1.5f, 0.0f, 0.0f), material, mesh);
        EXPECT_TRUE(DrawFrame());
        calls = DrawCountedFrame();
        left->SetFlags(Object::kFlagVisible, false);
        right->SetFlags(Object::kFlagVisible, false);
        return CountBright(ReadTarget());
    };
    const uint32 lists = drawPair(GFXMeshSubset::kTriangleList, {0, 1, 2, 0, 2, 3});
    ASSERT_GT(lists, uint32(kSize * kSize / 8));
    ASSERT_EQ(calls, 1u);
    EXPECT_NEAR(double(drawPair(GFXMeshSubset::kTriangleFan, {0, 1, 2, 3})), double(lists), double(kSize));
    EXPECT_EQ(calls, 2u);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, RendererPassesLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
