/*
 * Checks off-screen HUD output by comparing pixels. The test builds a two-component tree, renders
 * one frame and reads it back, then draws the expected rectangle with plain GL on the same back
 * end. The map and the tree belong to the fixture, so an assertion that ends the test early still
 * gets them released.
 */
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "Tests/Support/HUDTestSupport.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LiveReferencePicture.h"
#include "Tests/Support/RendererTestSupport.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::LeakCheckPause;
using Testing::ReferenceVertex;

// A panel moved into a HUD output is drawn into its render map, which a render-map component shows
// over the whole view, texel for pixel; against the panel's rectangle drawn with plain GL.
class RendererHUDOutputLiveTest : public Testing::RendererLiveTestBase<64>
{
protected:
    void TearDown() override
    {
        pTree->Release();
        // Still null if the test stopped before the map was created.
        if (pMap)
            pMap->Release();
        RendererTestBase::TearDown();
    }

    HUDTree* pTree = new (QUORIN_HERE) HUDTree();
    GFXRenderMap* pMap = nullptr;
};

TEST_P(RendererHUDOutputLiveTest, AComponentInAnOutputIsDrawnIntoItsMapAndNotOnScreen)
{
    [[maybe_unused]] const LeakCheckPause pause;
    pScene->SetBackgroundColor(0x000000FF);
    pMap = GFXRenderMap::From(Resource::GetFactory()->CreateRegisteredResource(GFXRenderMap::kResourceType, "HUDMap", Resource::GetDefaultPackPath()));
    ASSERT_NE(pMap, nullptr);
    // The size is set before the texture is created and equals the view's, so no scaling blurs the
    // comparison.
    pMap->SetWidth(kSize);
    pMap->SetHeight(kSize);
    ASSERT_TRUE(pMap->CreateRenderTexture());

    HUDElement* panel = Testing::MakeComponent(*pTree, HUDElement::kTypePicture, 0.0f, 0.0f, 1.0f, 1.0f);
    panel->iBackgroundColor = 0x402010FF;
    panel->iBorderColor = 0;
    // The output is given by name, which must match the one the map was registered under.
    ASSERT_TRUE(pTree->SetComponentOffscreenOutput(panel, "HUDMap"));
    HUDElement* screen = Testing::MakeComponent(*pTree, HUDElement::kTypeRenderMap, 0.0f, 0.0f, 2.0f, 2.0f);
    // Zero background and border leave the map's texels as the only thing this component shows.
    screen->iBackgroundColor = 0;
    screen->iBorderColor = 0;
    // Half-scale 0x80 shows the texture as it is.
    screen->iForegroundColor = 0x80808080u | 0xFF;
    screen->SetRenderMap(pMap);

    ASSERT_TRUE(pRenderer->GetHUDManager().AddHUDTree(pTree));
    ASSERT_TRUE(DrawFrame());
    const std::vector<uint8> drawn = Testing::ReadReferencePicture(kSize);

    // Colours are doubled from the panel's half-scale background: 0x40, 0x20, 0x10 become 0x80,
    // 0x40, 0x20.
    const std::vector<ReferenceVertex> rectangle = {{{-0.5f, -0.5f, 0}, {0x80, 0x40, 0x20, 255}}, {{0.5f, -0.5f, 0}, {0x80, 0x40, 0x20, 255}},
                                                    {{0.5f, 0.5f, 0}, {0x80, 0x40, 0x20, 255}},   {{-0.5f, -0.5f, 0}, {0x80, 0x40, 0x20, 255}},
                                                    {{0.5f, 0.5f, 0}, {0x80, 0x40, 0x20, 255}},   {{-0.5f, 0.5f, 0}, {0x80, 0x40, 0x20, 255}}};
    const std::vector<uint8> reference = Testing::DrawReference(kSize, GL_TRIANGLES, {rectangle}, false, Testing::ReferenceTexture(), GetParam());
    // From -0.5 to 0.5 is half of the 64 pixels each way, hence 32 * 32.
    Testing::ExpectSameReferencePicture(kSize, drawn, reference, 32 * 32);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, RendererHUDOutputLiveTest, ::testing::Values(false, true), Testing::BackEndName);
}
}
