/*
 * Moves HUD components between the screen and named offscreen outputs, each drawing to the render
 * map of the same name. The fixture first saves two maps to disk, so that the tree can get them by
 * name through the resource factory. An output comes into being with its first component, is
 * shared by later ones, and disappears with its last, whether that one moves away, is destroyed or
 * is cleared with the tree. While on an output, a component is absent from the tree's top-level
 * list and from its hit test.
 */
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDOutput.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Tests/Support/HUDTestSupport.h"
#include "Tests/Support/ResourceTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Quorin::EngineCore
{
namespace
{
// A tree over a factory that loads render maps from the test's root folder.
class HUDOutputTest : public Testing::ResourceTest
{
protected:
    HUDOutputTest()
    {
        // The create functions must be registered before the loop below asks the factory for a
        // render map.
        oFactory.SetCreateFunction(GFXTexture::kResourceType, &GFXTexture::Allocate);
        oFactory.SetCreateFunction(GFXRenderMap::kResourceType, &GFXRenderMap::Allocate);
        for (const char* name : {"Panel", "Other"})
        {
            Resource* map = oFactory.CreateResource(GFXRenderMap::kResourceType, name, String(), false);
            String path;
            map->BuildFileNames(path, nullptr, true);
            // The folder has to exist before the map is saved into it.
            std::filesystem::create_directories(std::filesystem::path(path.GetBuffer()).parent_path());
            EXPECT_TRUE(map->Save(path));
            // The fixture keeps no reference after saving; the outputs obtain the map by its name.
            map->Release();
        }
    }
    ~HUDOutputTest() override { pTree->Release(); }

    // The list stores non-const pointers, so the const is cast away for the search alone.
    // kNotFound means the component is not at the top level.
    uint32 IndexOnScreen(const HUDElement* component) const { return pTree->GetTopLevelComponents().Find(const_cast<HUDElement*>(component)); }
    const HUDOutput* Output(const char* name) const
    {
        // The lookup gives a pointer to the stored pointer, or null for an unknown name, hence the
        // extra step before the return.
        const HUDOutput* const* output = pTree->GetOutputs().Get(name);
        return output ? *output : nullptr;
    }

    HUDTree* pTree = new (QUORIN_HERE) HUDTree();
    HUDElement* pFirst = Testing::MakeComponent(*pTree, HUDElement::kTypePicture, 0, 0, 2, 2);
    HUDElement* pSecond = Testing::MakeComponent(*pTree, HUDElement::kTypePicture, 0, 0, 1, 1);
};

TEST_F(HUDOutputTest, AnOutputLivesFromItsFirstComponentToItsLast)
{
    // Both pictures cover the centre, so the raised z-order decides which one the hit test
    // returns.
    pSecond->SetZOrder(200);
    EXPECT_EQ(pTree->GetComponentAtPoint(Vector2(0, 0)), pSecond);
    ASSERT_TRUE(pTree->SetComponentOffscreenOutput(pSecond, "Panel"));
    const HUDOutput* output = Output("Panel");
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(output->IsEnabled());
    EXPECT_STREQ(output->GetRenderMap()->GetName().GetBuffer(), "Panel");
    EXPECT_EQ(IndexOnScreen(pSecond), kNotFound);
    // Off the screen, off the hit test.
    EXPECT_EQ(pTree->GetComponentAtPoint(Vector2(0, 0)), pFirst);
    // Asking for the output a component is already on is refused.
    EXPECT_FALSE(pTree->SetComponentOffscreenOutput(pSecond, "Panel"));

    ASSERT_TRUE(pTree->SetComponentOffscreenOutput(pFirst, "Panel"));
    EXPECT_EQ(pTree->GetOutputs().GetCount(), 1u);
    EXPECT_EQ(output->GetElements().GetCount(), 2u);
    // Disabling keeps the output and its elements; an unknown name returns false and creates
    // nothing.
    EXPECT_TRUE(pTree->EnableOffscreenOutput("Panel", false));
    EXPECT_FALSE(output->IsEnabled());
    EXPECT_FALSE(pTree->EnableOffscreenOutput("Nothing", true));

    ASSERT_TRUE(pTree->SetComponentOffscreenOutput(pSecond, ""));
    EXPECT_EQ(pTree->GetOutputs().GetCount(), 1u);
    ASSERT_TRUE(pTree->SetComponentOffscreenOutput(pFirst, ""));
    // The last component has left and the output is gone, so the pointer taken above must not be
    // used from here on.
    EXPECT_EQ(pTree->GetOutputs().GetCount(), 0u);
    // Back at the end of the top level, not sorted again: the first now lies over the second.
    EXPECT_EQ(IndexOnScreen(pSecond), 0u);
    EXPECT_EQ(IndexOnScreen(pFirst), 1u);
    // Already on the screen, so there is nothing to move back.
    EXPECT_FALSE(pTree->SetComponentOffscreenOutput(pFirst, ""));
}

TEST_F(HUDOutputTest, ComponentsThatCannotMoveStayAndDestroyedOnesLeaveTheirOutput)
{
    HUDElement* container = Testing::MakeComponent(*pTree, HUDElement::kTypeContainer, 0, 0, 1, 1);
    container->AddChild(pSecond);
    // A child of another component cannot be moved on its own; its top-level container can, as
    // shown further down.
    EXPECT_FALSE(pTree->SetComponentOffscreenOutput(pSecond, "Panel"));
    // Without a loadable map the call fails before anything changes: the component stays on the
    // screen and no output is left behind.
    EXPECT_FALSE(pTree->SetComponentOffscreenOutput(pFirst, "NoSuchMap"));
    EXPECT_NE(IndexOnScreen(pFirst), kNotFound);
    EXPECT_EQ(pTree->GetOutputs().GetCount(), 0u);

    // A component moved to a second output leaves the first, which goes with it.
    ASSERT_TRUE(pTree->SetComponentOffscreenOutput(pFirst, "Panel"));
    ASSERT_TRUE(pTree->SetComponentOffscreenOutput(pFirst, "Other"));
    EXPECT_EQ(Output("Panel"), nullptr);
    EXPECT_EQ(Output("Other")->GetElements().GetCount(), 1u);
    // Destroying the only element of "Other" removes that output too.
    pTree->DestroyComponent(pFirst);
    EXPECT_EQ(pTree->GetOutputs().GetCount(), 0u);

    ASSERT_TRUE(pTree->SetComponentOffscreenOutput(container, "Panel"));
    pTree->Clear(true);
    EXPECT_EQ(pTree->GetOutputs().GetCount(), 0u);
    EXPECT_EQ(pTree->GetComponentCount(), 0u);
}
}
}
