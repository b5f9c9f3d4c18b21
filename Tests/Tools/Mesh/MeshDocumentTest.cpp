/*
 * Checks the mesh instance file that a MeshDocument writes by reading it with the engine's
 * GFXMeshInstance. The document is filled, saved and destroyed first; then a factory holding a
 * mesh and a material of the same names is installed, so that loading turns the names in the file
 * back into those objects. The order matters, as the loader looks names up in the installed
 * factory.
 */
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/Mesh/MeshDocument.h"
#include "Tools/Mesh/MeshShapes.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::Tools
{
namespace
{
using namespace EngineCore;

// The instance block names the mesh and each subset's material: a game holding those resources gets
// them back from it.
TEST(MeshDocumentTest, InstanceGivesEachSubsetItsMaterial)
{
    Quorin::Testing::TempFolder folder;
    const std::string path = folder.Path() + "/crate.msi";
    {
        MeshDocument document;
        ASSERT_TRUE(MeshShapes::AddBox(document.GetMesh(), Vector3(1, 1, 1)));
        ASSERT_TRUE(MeshShapes::AddBox(document.GetMesh(), Vector3(2, 2, 2)));
        document.SetMeshName("Props/Crate");
        // An empty name is refused and leaves subset 0 without a material, which reads back as
        // null below.
        EXPECT_FALSE(document.SetSubsetMaterial(0, ""));
        ASSERT_TRUE(document.SetSubsetMaterial(1, "Wood"));
        ASSERT_TRUE(document.SaveInstance(path));
        // Two boxes make subsets 0 and 1. The name for subset 2 is accepted at first, and it is
        // the save that refuses it.
        ASSERT_TRUE(document.SetSubsetMaterial(2, "Nothing"));
        EXPECT_FALSE(document.SaveInstance(folder.Path() + "/bad.msi"));
    }

    ResourceFactory factory;
    CoreServices::SetResourceFactory(&factory);
    factory.SetCreateFunction(GFXMesh::kResourceType, &GFXMesh::Create);
    factory.SetCreateFunction(GFXMaterial::kResourceType, &GFXMaterial::Create);
    Resource* mesh = factory.CreateRegisteredResource(GFXMesh::kResourceType, "Props/Crate", String());
    Resource* wood = factory.CreateRegisteredResource(GFXMaterial::kResourceType, "Wood", String());
    File file;
    ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
    {
        // The instance ends with this block, before the mesh and the material are released and the
        // factory is unset.
        GFXMeshInstance instance;
        EXPECT_TRUE(instance.Load(file, GFXMeshInstance::kVersion));
        // The cursor at the end shows that the reader took as many bytes as the writer put out.
        EXPECT_EQ(file.GetCursor(), file.GetDataSize());
        EXPECT_EQ(instance.GetMesh(), mesh);
        ASSERT_EQ(instance.GetSubsetMaterialCount(), 2u);
        EXPECT_EQ(instance.GetSubsetMaterial(0), nullptr);
        EXPECT_EQ(instance.GetSubsetMaterial(1), wood);
    }
    file.Close();
    mesh->Release();
    wood->Release();
    CoreServices::SetResourceFactory(nullptr);
}
}
}
