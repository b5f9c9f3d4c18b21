#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/RendererTestSupport.h"

#include <vector>

namespace Quorin::EngineCore
{
// Named apart: the unity build puts the rendering tests' constants side by side.
namespace PassesLive
{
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

INSTANTIATE_TEST_SUITE_P(BothBackEnds, RendererPassesLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
