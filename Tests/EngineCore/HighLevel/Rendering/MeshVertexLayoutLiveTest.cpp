#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LivePixels.h"
#include "Tests/Support/RendererTestSupport.h"
#include "Tools/Mesh/MeshExtras.h"
#include "Tools/Mesh/MeshLayout.h"
#include "Tools/Mesh/MeshShapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Tools::MeshLayout;

constexpr uint32 kEmissive = 0x201008FF;
constexpr uint32 kDiffuse = 0x403020FF;
constexpr uint32 kVertexColor = 0x205030FF;
constexpr uint32 kOtherVertexColor = 0x602050FF;
// The red, green and blue of a colour 0xRRGGBBAA, as 0xRRGGBB.
uint32 Rgb(uint32 color) { return color >> 8; }
// Each channel of two colours added, as lights add up, clamped, and doubled, as a material without a
// map is drawn through the device's half-scale white map.
uint32 Shown(uint32 a, uint32 b = 0)
{
    uint32 sum = 0;
    for (uint32 shift : {16u, 8u, 0u})
    {
        uint32 channel = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
        channel = 2 * (channel > 0xFF ? 0xFF : channel);
        sum |= (channel > 0xFF ? 0xFF : channel) << shift;
    }
    return sum;
}

// Boxes whose vertices the mesh tool laid out (without normals, with colours of their own), drawn by
// the renderer on OpenGL ES 1.1 (parameter true) and 2.0 under a white directional light that shines
// from the camera onto their fronts, with a black ambient: each front's colour is worked out here, and
// is the same on both back ends.
class MeshVertexLayoutLiveTest : public Testing::RendererLiveTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererLiveTestBase::SetUp();
        if (HasFatalFailure())
            return;
        pScene->SetBackgroundColor(0x000000FF);
        pScene->SetAmbientColor(0x000000FF);
        pMaterial->SetEmissive(kEmissive);
        pMaterial->SetDiffuse(kDiffuse);
        NewLight(ObjectLightAttributes::kKindDirectional, 0xFFFFFFFF, Vector3(0.0f, 0.0f, 20.0f));
    }

    // A unit box as the mesh tool makes it, in the layout holding `components`, its vertices given
    // `colors` when there are any.
    GFXMesh* ToolBox(uint32 components, const std::vector<uint32>& colors = {})
    {
        GFXMesh* mesh = Temporary<GFXMesh>(GFXMesh::kResourceType);
        EXPECT_TRUE(Tools::MeshShapes::AddBox(*mesh, Vector3(1.0f, 1.0f, 1.0f)));
        std::string error;
        EXPECT_TRUE(MeshLayout::SetComponents(*mesh->GetSubset(0), components, error)) << error;
        if (!colors.empty())
        {
            EXPECT_TRUE(Tools::MeshExtras::SetColors(*mesh->GetSubset(0), colors, error)) << error;
        }
        mesh->UpdateBoundingVolumes();
        return mesh;
    }

    // The column of the target where the last frame showed `point`.
    uint16 ColumnOf(const Vector3& point)
    {
        const GFXDevice::InputDatas& inputs = pKernel->GetGFXDevice()->EditInputDatas();
        Matrix44 viewProjection;
        viewProjection.Multiply(inputs.mProjection, inputs.mView);
        Vector3 projected;
        projected.Project(viewProjection, point);
        return uint16((projected.x + 1.0f) * 0.5f * float(kSize));
    }

    // The red, green and blue of the frame's pixel in `column` halfway up; its alpha is not the picture's.
    void ExpectShown(uint16 column, uint32 rgb)
    {
        const Testing::LiveColour actual = Testing::ReadLivePixel(*pKernel->GetGFXDevice(), column, kSize / 2);
        Testing::ExpectLivePixel(actual, {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF), actual[3]});
    }
};

constexpr uint32 Bit(GFXVertexBuffer::Component component) { return 1u << component; }
constexpr uint32 kPosition = Bit(GFXVertexBuffer::kPosition);
constexpr uint32 kNormal = Bit(GFXVertexBuffer::kNormal);
constexpr uint32 kUV = Bit(GFXVertexBuffer::kTexCoord0);
constexpr uint32 kColor = Bit(GFXVertexBuffer::kColor);

// A mesh without normals takes no light: its material's emissive colour alone, as a mesh with
// normals shows it unlit, whatever other components it holds.
TEST_P(MeshVertexLayoutLiveTest, AMeshWithoutNormalsTakesNoLight)
{
    const struct
    {
        const char* pName;
        uint32 iComponents;
        uint32 iExpected;
    } cases[] = {
        {"normals", kPosition | kNormal | kUV, Shown(Rgb(kEmissive), Rgb(kDiffuse))},
        {"no normals", kPosition | kUV, Shown(Rgb(kEmissive))},
        {"positions and colours", kPosition | kColor, Shown(Rgb(kEmissive))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pName);
        Object* box = NewBox(Vector3(), nullptr, ToolBox(c.iComponents));
        ASSERT_TRUE(DrawFrame());
        ExpectShown(kSize / 2, c.iExpected);
        pScene->RemoveObject(box, true);
    }
}

// The colours a mesh's vertices were written with show under a material with baked lighting, as an
// instance's own colours do, with or without normals, lit or not, alone or drawn as one batch with
// another box; a material without it shows its own colours.
TEST_P(MeshVertexLayoutLiveTest, AMeshsOwnColoursShowUnderBakedLighting)
{
    GFXMaterial* baked = NewMaterial();
    baked->SetFlags(GFXMaterial::kFlagDynamicLighting, false);
    baked->SetFlags(GFXMaterial::kFlagBakedLighting, true);
    baked->SetBlendingMode(1);
    baked->SetEmissive(kEmissive);
    GFXMaterial* bakedAndLit = NewMaterial();
    bakedAndLit->SetFlags(GFXMaterial::kFlagBakedLighting, true);
    bakedAndLit->SetBlendingMode(1);
    bakedAndLit->SetDiffuse(0x202020FF);
    const struct
    {
        const char* pName;
        GFXMaterial* pMaterial;
        uint32 iComponents;
        uint32 iExpected;
    } cases[] = {
        {"baked lighting", baked, kPosition | kNormal | kUV, Shown(Rgb(kVertexColor))},
        {"baked lighting without normals", baked, kPosition | kColor, Shown(Rgb(kVertexColor))},
        {"baked and dynamic lighting", bakedAndLit, kPosition | kNormal | kUV, Shown(Rgb(kVertexColor), 0x202020)},
        {"plain diffuse", pMaterial, kPosition | kNormal | kUV, Shown(Rgb(kEmissive), Rgb(kDiffuse))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pName);
        for (bool twice : {false, true})
        {
            SCOPED_TRACE(twice ? "two boxes" : "one box");
            GFXMesh* mesh = ToolBox(c.iComponents, {kVertexColor});
            std::vector<Object*> boxes = {NewBox(Vector3(twice ? -1.0f : 0.0f, 0.0f, 0.0f), c.pMaterial, mesh)};
            if (twice)
                boxes.push_back(NewBox(Vector3(1.0f, 0.0f, 0.0f), c.pMaterial, mesh));
            ASSERT_TRUE(DrawFrame());
            for (const Object* box : boxes)
                ExpectShown(ColumnOf(box->GetTransform().GetTranslation() + Vector3(0.0f, 0.0f, 0.5f)), c.iExpected);
            for (Object* box : boxes)
                pScene->RemoveObject(box, true);
        }
    }
}

// The instance's own colours stand before the mesh's.
TEST_P(MeshVertexLayoutLiveTest, AnInstancesColoursStandBeforeTheMeshs)
{
    GFXMaterial* baked = NewMaterial();
    baked->SetFlags(GFXMaterial::kFlagDynamicLighting, false);
    baked->SetFlags(GFXMaterial::kFlagBakedLighting, true);
    baked->SetBlendingMode(1);
    GFXMesh* mesh = ToolBox(kPosition | kNormal | kUV, {kVertexColor});
    Object* box = NewBox(Vector3(), baked, mesh);
    const uint32 count = mesh->GetSubset(0)->GetVertexBuffer()->GetVertexCount();
    GFXVertexBuffer* colors = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(3, GFXBufferData::kDynamicStatic, 0, count, colors, nullptr));
    ASSERT_TRUE(colors->Lock(GFXBufferData::kLockWrite, 0, 0, 0));
    for (uint32 v = 0; v < count; ++v)
    {
        uint8* bytes = colors->GetLockedComponent<uint8>(v, GFXVertexBuffer::kColor);
        for (uint32 i = 0; i < 4; ++i)
            bytes[i] = uint8(kOtherVertexColor >> (24 - 8 * i));
    }
    colors->Unlock();
    box->GetShapeAttributes()->GetMeshInstance()->SetSubsetVertexColorBuffer(0, colors);
    colors->Release();
    ASSERT_TRUE(DrawFrame());
    ExpectShown(kSize / 2, Shown(Rgb(kOtherVertexColor)));
}

// A mesh's own vertex alpha reaches a material that reads only it: combine mode 3 mixes map 1 into map 0
// by it on OpenGL ES 2.0 (and the alpha, blended over the black background, weighs the result); the
// fixed pipeline ignores the colours of such a material and shows map 0.
TEST_P(MeshVertexLayoutLiveTest, AMeshsOwnVertexAlphaMixesTheMapsOfCombineMode3)
{
    constexpr uint32 kMap0 = 0xFF0000, kMap1 = 0x00FF00;
    GFXMaterial* mixed = NewMaterial();
    mixed->SetFlags(GFXMaterial::kFlagDynamicLighting, false);
    mixed->SetEmissive(0x808080FF);
    mixed->SetEffectMap0Texture(FlatTexture(kMap0));
    mixed->SetEffectMap1Texture(FlatTexture(kMap1));
    mixed->SetEffectMap1CombineMode(3);
    for (const uint32 alpha : {0x40u, 0xC0u, 0xFFu})
    {
        SCOPED_TRACE(testing::Message() << "vertex alpha " << alpha);
        Object* box = NewBox(Vector3(), mixed, ToolBox(kPosition | kNormal | kUV | kColor, {0xFFFFFF00u | alpha}));
        ASSERT_TRUE(DrawFrame());
        const float a = float(alpha) / 255.0f;
        uint32 expected = 0;
        for (const uint32 shift : {16u, 8u, 0u})
        {
            const float zero = float((kMap0 >> shift) & 0xFF), one = float((kMap1 >> shift) & 0xFF);
            const float shown = GetParam() ? zero : (zero * a + one * (1.0f - a)) * a;
            expected |= uint32(shown + 0.5f) << shift;
        }
        ExpectShown(kSize / 2, expected);
        pScene->RemoveObject(box, true);
    }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, MeshVertexLayoutLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
