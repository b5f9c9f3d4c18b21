#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/RendererTestSupport.h"

#include <vector>

namespace Quorin::EngineCore
{
// Named apart: the unity build puts the rendering tests' constants side by side.
namespace OcclusionLive
{
using Testing::LeakCheckPause;

constexpr uint32 kBackground = 0x303030FF;
constexpr uint32 kHiddenBoxes = 100;

// A wall across the whole view, drawn as an occluder, with a hundred boxes behind it and one box in
// front, seen by the camera of the fixture on OpenGL ES 1.1 (parameter true: no queries) or 2.0.
class OcclusionRendererLiveTest : public Testing::RendererLiveTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererLiveTestBase::SetUp();
        if (HasFatalFailure())
            return;
        pScene->SetBackgroundColor(kBackground);
        pScene->SetAmbientColor(0x000000FF);
        GFXMaterial* wallMaterial = Unlit(0x402000FF);
        pWall = NewBox(Vector3(0.0f, 0.0f, 0.0f), wallMaterial);
        pWall->GetTransform().SetScale(Vector3(40.0f, 40.0f, 0.5f));
        pWall->GetShapeAttributes()->GetMeshInstance()->SetOptions(GFXMeshInstance::kOptionDynamicOccluder);
        GFXMaterial* boxMaterial = Unlit(0x104020FF);
        for (uint32 i = 0; i < kHiddenBoxes; ++i)
            aHidden.push_back(NewBox(Vector3(-2.25f + 0.5f * float(i % 10), -2.25f + 0.5f * float(i / 10), -4.0f), boxMaterial));
        pFront = NewBox(Vector3(1.0f, 0.5f, 3.0f), boxMaterial);
        pRenderer->SetUseAutomaticRuntimeBatching(false);
    }

    GFXMaterial* Unlit(uint32 emissive)
    {
        GFXMaterial* material = Temporary<GFXMaterial>(GFXMaterial::kResourceType);
        material->SetEmissive(emissive);
        return material;
    }

    // A frame and the objects it drew; the query boxes it drew add to `iQueryDraws`.
    uint32 DrawCountedFrame()
    {
        GFXDevice* device = pKernel->GetGFXDevice();
        device->EditFrameStatistics() = GFXDevice::FrameStatistics();
        EXPECT_TRUE(DrawFrame());
        // Finished, so that every result is in by the next frame's reading, however busy the machine.
        device->Flush(true);
        iQueryDraws += device->GetFrameStatistics().iOcclusionQueryDraws;
        return device->GetFrameStatistics().iDrawCalls;
    }

    // `frames` frames: enough for the readings to leave the drawn count where it stays.
    uint32 DrawUntilSettled(uint32 frames)
    {
        uint32 drawn = DrawCountedFrame();
        for (uint32 frame = 1; frame < frames; ++frame)
            drawn = DrawCountedFrame();
        return drawn;
    }

    const ObjectCameraAttributes::OcclusionData& Occlusion() const { return pCamera->GetCameraAttributes()->GetOcclusionData(); }

    Object* pWall = nullptr;
    Object* pFront = nullptr;
    std::vector<Object*> aHidden;
    uint32 iQueryDraws = 0;
};

TEST_P(OcclusionRendererLiveTest, BoxesBehindAWallStopBeingDrawnOnceTheQueriesSettleAndThePictureStays)
{
    [[maybe_unused]] const LeakCheckPause pause;
    const bool queries = !GetParam();
    ASSERT_EQ(pKernel->GetGFXDevice()->GetCaps().bOcclusionQueries, queries);
    const uint32 first = DrawCountedFrame();
    const std::vector<uint8> before = ReadTarget();
    EXPECT_EQ(first, kHiddenBoxes + 2);
    iQueryDraws = 0;
    const uint32 settled = DrawUntilSettled(6);
    // The wall and the box in front; without queries, everything as before. Each frame reads the
    // last one's results and queries every candidate again, the hidden boxes too.
    EXPECT_EQ(settled, queries ? 2u : first);
    EXPECT_EQ(iQueryDraws, queries ? 6 * (kHiddenBoxes + 1) : 0u);
    ExpectSamePicture(ReadTarget(), before, 0x30);
    if (!queries)
        return;
    // Each reading in a row that found a box hidden counts; the box in front is never hidden.
    const uint32* count = Occlusion().oHiddenObjects.Get(aHidden.front());
    ASSERT_NE(count, nullptr);
    EXPECT_GT(*count, pRenderer->GetOcclusionManager().GetHiddenThreshold());
    EXPECT_EQ(Occlusion().oHiddenObjects.Get(pFront), nullptr);

    // Moved in front of the wall, a box is queried again, seen, and drawn again.
    aHidden.front()->GetTransform().SetTranslation(Vector3(-1.0f, -1.0f, 3.0f), kParentSpace);
    EXPECT_EQ(DrawUntilSettled(6), 3u);
    EXPECT_EQ(Occlusion().oHiddenObjects.Get(aHidden.front()), nullptr);
}

TEST_P(OcclusionRendererLiveTest, WithoutQueriesOrForObjectsTooLargeNothingIsHidden)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // OpenGL ES 1.1 has no queries: nothing is ever hidden there.
    const bool queries = !GetParam();
    struct Case
    {
        const char* sWhat;
        bool bEnabled;
        float fMaxSize;
    };
    // The boxes' bounding spheres have a radius of about 0.87: above half of 1.5, below half of 2.
    for (const Case& test : {Case{"queries off", false, 9999.0f}, Case{"boxes too large", true, 1.5f}, Case{"boxes small enough", true, 2.0f}})
    {
        SCOPED_TRACE(test.sWhat);
        pRenderer->SetHardwareOcclusionEnabled(test.bEnabled);
        pScene->SetPotentiallyOccludedObjectMaxSize(test.fMaxSize);
        const bool hidden = queries && test.bEnabled && test.fMaxSize > 1.8f;
        EXPECT_EQ(DrawUntilSettled(6), hidden ? 2u : kHiddenBoxes + 2);
        EXPECT_EQ(Occlusion().oHiddenObjects.GetCount() != 0, hidden);
    }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, OcclusionRendererLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
