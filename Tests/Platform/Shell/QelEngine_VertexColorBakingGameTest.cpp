#include "Tests/Platform/Shell/ShellHeadlessGameFixture.h"
#include "Tools/Material/MaterialDocument.h"
#include "Tools/Mesh/MeshDocument.h"
#include "Tools/Mesh/MeshShapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::Testing
{
namespace
{
// A key gives the slab's subset a colour buffer, then bakes it under each lock the script can hold
// (the colours in modes 1 to 4, the vertices in modes 1 to 3), logging whether the lock was taken and
// whether the bake wrote; then it reads back the first vertex's colour and quits the game.
constexpr const char* kOnKeyDown = R"(    local hSlab = scene.getTaggedObject ( user.getScene ( this.getUser ( ) ), "Slab" )
    local hMesh = shape.getMesh ( hSlab )
    shape.createMeshSubsetVertexColorBuffer ( hSlab, 0 )
    for _, c in ipairs ( { { "colours", 1 }, { "colours", 2 }, { "colours", 3 }, { "colours", 4 },
                           { "vertices", 1 }, { "vertices", 2 }, { "vertices", 3 } } ) do
        local bLocked, bBaked
        if c[1] == "colours" then
            bLocked = shape.lockMeshSubsetVertexColorBuffer ( hSlab, 0, c[2] )
            bBaked = shape.computeMeshSubsetVertexColors ( hSlab, 0 )
            shape.unlockMeshSubsetVertexColorBuffer ( hSlab, 0 )
        else
            bLocked = mesh.lockSubsetVertexBuffer ( hMesh, 0, c[2] )
            bBaked = shape.computeMeshSubsetVertexColors ( hSlab, 0 )
            mesh.unlockSubsetVertexBuffer ( hMesh, 0 )
        end
        log.message ( "Bake ", c[1], " ", c[2], " ", bLocked, " ", bBaked )
    end
    shape.lockMeshSubsetVertexColorBuffer ( hSlab, 0, shape.kLockModeRead )
    local r, g, b = shape.getMeshSubsetVertexColor ( hSlab, 0, 0 )
    shape.unlockMeshSubsetVertexColorBuffer ( hSlab, 0 )
    log.message ( "Bake colour ", r, " ", g, " ", b )
    application.quit ( )
)";

// A slab whose material takes baked lighting (emissive (32, 64, 96), white diffuse, no ambient) under
// a static green light that ignores the facing, so that a bake writes (32, 64 + 255, 96) held to a byte.
class VertexColorBakingGameTest : public HeadlessGameTest
{
protected:
    void SetUp() override
    {
        HeadlessGameTest::SetUp();
        // The writers' documents live on through the launch and end after the engine has started.
        Tools::MeshDocument mesh;
        ASSERT_TRUE(Tools::MeshShapes::AddPlane(mesh.GetMesh(), 4.0f, 4.0f, 1));
        mesh.SetMeshName("Slab");
        ASSERT_TRUE(mesh.Save(Folder("Resources/Meshes/Slab.msh"), ""));
        Tools::MaterialDocument material;
        for (const auto& [option, value] : Options{{"--emissive", "204060FF"}, {"--ambient", "000000FF"}, {"--diffuse", "FFFFFFFF"}, {"--flag", "baked-lighting"}})
            ASSERT_TRUE(material.Apply(option, value)) << option;
        ASSERT_TRUE(material.Save(Folder("Resources/Materials/Slab.mat")));

        Tools::SceneDescription scene;
        scene.oEnvironment.SetColor(EngineCore::SceneEnvironment::kAmbientColor, 0x000000FF);
        for (const auto& [kind, name] : {std::pair{2, "Slab"}, {3, "Slab"}})
            scene.aResources.Add(EngineCore::ResourceRef{uint8(kind), EngineCore::String(name)});
        // Light flags 0x104: switched on, static, facing ignored.
        ASSERT_NO_FATAL_FAILURE(AddObjects(scene, {{{"--translation", "0,0,-10"}, {"--shape", "mesh=Slab,material=Slab"}},
                                                   {{"--type", "4"}, {"--state", "1"}, {"--light", "2:00FF00FF:260"}}}));
        scene.aTags.Add({EngineCore::String("Slab"), 1});
        ASSERT_NO_FATAL_FAILURE(LaunchSceneGame("Baker", "", kOnKeyDown, scene, "Bake"));
    }
};

// A bake under a script's lock writes only where the lock leaves the colours to it and the vertices
// to read: the script sees which, and the game then quits and the engine shuts down whole.
TEST_P(VertexColorBakingGameTest, TheScriptSeesWhichLocksLetTheBakeWriteAndTheGameQuits)
{
    EXPECT_EQ(Frame({Key(true), Key(false)}, {"Bake "}), (std::vector<std::string>{"Bake colours 1 true false",
                                                                                   "Bake colours 2 true true",
                                                                                   "Bake colours 3 true false",
                                                                                   "Bake colours 4 true true",
                                                                                   "Bake vertices 1 true true",
                                                                                   "Bake vertices 2 true false",
                                                                                   "Bake vertices 3 true false",
                                                                                   "Bake colour 32 255 96"}));
    for (int frame = 0; frame < 100 && !oApplication.GetView().IsStopped(); ++frame)
        Frame({}, {});
    EXPECT_TRUE(oApplication.GetView().IsStopped());
    EXPECT_TRUE(oApplication.GetView().HasGameQuit());
    EXPECT_FALSE(pKernel->IsInitialized());
}

INSTANTIATE_TEST_SUITE_P(BackEnds, VertexColorBakingGameTest, ::testing::Values(false, true), HeadlessBackEndName);
}
}
