#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "Tests/Support/GameTestSupport.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/RendererTestSupport.h"
#include "Tools/Object/ObjectModelWriter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
// A model file written by the project's model writer, whose template is a shape showing the
// mesh "Crate" (a unit box) in the material "Paint" (unlit orange), and an object made from it at the
// centre of the view, as a game makes a runtime object.
class ModelInstanceLiveTest : public Testing::RendererLiveTestBase<64>
{
protected:
    static constexpr uint32 kPaint = 0xF08020;

    void SetUp() override
    {
        RendererLiveTestBase::SetUp();
        if (HasFatalFailure())
            return;
        pScene->SetBackgroundColor(0x000000FF);
        pScene->SetAmbientColor(0x000000FF);
        auto* mesh = static_cast<GFXMesh*>(NewResource(GFXMesh::kResourceType, "Crate"));
        ASSERT_TRUE(GFXMeshGenerator::GetInstance().CreateBox(mesh->AddSubset(), Vector3(1.0f, 1.0f, 1.0f), Vector3(0.0f, 0.0f, 0.0f)));
        mesh->UpdateBoundingVolumes();
        auto* paint = static_cast<GFXMaterial*>(NewResource(GFXMaterial::kResourceType, "Paint"));
        // Unlit, a material shows twice its emissive colour.
        paint->SetEmissive((kPaint >> 1 & 0x7F7F7F) << 8 | 0xFF);
        paint->SetAmbient(0x000000FF);
        paint->SetDiffuse(0x000000FF);
    }

    // The centre pixel, 0xRRGGBB, with an object of a model written from `model` (as the file
    // `name`) in the scene.
    uint32 CentreWith(Tools::ObjectModelDescription model, const std::string& name)
    {
        Tools::ObjectRecordDescription::Shape shape;
        shape.sMeshName = "Crate";
        shape.aMaterialNames.Add("Paint");
        EXPECT_TRUE(model.oTemplate.AddShape(shape));
        Buffer bytes;
        EXPECT_TRUE(Tools::ObjectModelWriter::WriteToBuffer(model, bytes));
        Testing::GameFiles::Files()["Models/" + name + ".mdo"] = std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetDataSize());
        ObjectModel* crate = pKernel->GetObjectModelFactory()->GetObjectModel(name.c_str(), "");
        EXPECT_NE(crate, nullptr);
        if (!crate)
            return 0;
        Object* object = Factory()->CreateObjectFromModel(crate, Object::kRuntimeIDFlag | 8);
        crate->Release();
        EXPECT_NE(object, nullptr);
        if (!object)
            return 0;
        EXPECT_TRUE(pScene->AddObject(object));
        EXPECT_TRUE(DrawFrame());
        const std::vector<uint8> pixels = ReadTarget();
        pScene->RemoveObject(object, true);
        object->Release();
        const size_t at = (size_t(kSize / 2) * kSize + kSize / 2) * 4;
        return uint32(pixels[at]) << 16 | uint32(pixels[at + 1]) << 8 | pixels[at + 2];
    }
};

// The writer's model is enabled unless its flags say otherwise: its objects are drawn; a model whose
// flags clear the enabled bit keeps its objects out of the picture.
TEST_P(ModelInstanceLiveTest, AnObjectOfAnEnabledModelIsDrawn)
{
    const struct
    {
        const char* pName;
        std::optional<uint32> iFlags;
        uint32 iCentre;
    } cases[] = {
        {"Defaults", std::nullopt, kPaint},
        {"EnabledAmongOthers", ObjectModel::kFlagEnabled | 0x40, kPaint},
        {"NoFlags", 0u, 0x000000},
        {"OtherBitsOnly", 0x40u, 0x000000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pName);
        Tools::ObjectModelDescription model;
        if (c.iFlags)
            model.iFlags = *c.iFlags;
        const uint32 centre = CentreWith(model, c.pName);
        for (uint32 shift : {16u, 8u, 0u})
            EXPECT_NEAR(int(centre >> shift & 0xFF), int(c.iCentre >> shift & 0xFF), 3) << std::hex << centre;
    }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, ModelInstanceLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
