/*
 * Checks how cutting a scene into a tree of sectors decides which shapes, particle effects and
 * point lights a view takes in, and how such trees are built and kept up. The drawing tests lay
 * out a fixed tree by hand, place objects or overwrite their sector indexes, run camera setup,
 * sector walk and collection in that order, then look in the renderer's lists. The building tests
 * leave the cutting to the sector manager and compare its sectors with figures worked out by hand.
 * Cases within a test share one manager, so its settings are put back between them.
 */
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/RendererTestSupport.h"

#include <algorithm>
#include <functional>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

// Scenes of unit boxes cut into sectors, seen by the camera at (0, 0, 10) looking
// down -z.
class RendererSectorsTest : public Testing::RendererTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererTestBase::SetUp();
        OpenDevice(false, false);
    }

    SceneSectorManager& Sectors() const { return pScene->GetSectorManager(); }

    // Looks in the list left by the last collection, so the answer is out of date after a change
    // until the view is collected again.
    bool IsDrawn(const Object* object) const
    {
        const Array<Object*>& shapes = pRenderer->GetVisibleShapes();
        return std::find(shapes.begin(), shapes.end(), object) != shapes.end();
    }

    // Each step feeds the next: the sectors are worked out for the camera just set up, and the
    // objects are then tested against them. Object transforms are not updated here, so a test does
    // that itself beforehand, and a sector index it has set by hand is still in place when the
    // objects are tested. A failed ASSERT leaves only this helper, not the calling test.
    void Collect()
    {
        ASSERT_TRUE(pRenderer->SetupCamera(pCamera, nullptr, nullptr));
        pRenderer->ComputeVisibleSectors(pCamera);
        ASSERT_TRUE(pRenderer->CollectVisibleObjects(pCamera, true));
    }

    // Root (-40..40)^3 halved on x (1 above, 2 below), both halves on y (3, 4 and 5, 6), sector 3 on z
    // at 0 (7, 8) and sector 7 on z at 20 (9 behind the camera, 10 holding it).
    void MakeTree()
    {
        ASSERT_TRUE(Sectors().CreateRoot(Box(Vector3(-40.0f, -40.0f, -40.0f), Vector3(40.0f, 40.0f, 40.0f))));
        // The arguments are the sector, the axis (1 for x, 2 for y, 3 for z) and the position; the
        // result is the index of the child above the cut, and the child below has the next one.
        // The tests name sectors by these numbers, so the order of the cuts must stay as it is.
        ASSERT_EQ(Sectors().SplitSector(0, 1, 0.0f), 1);
        ASSERT_EQ(Sectors().SplitSector(1, 2, 0.0f), 3);
        ASSERT_EQ(Sectors().SplitSector(2, 2, 0.0f), 5);
        ASSERT_EQ(Sectors().SplitSector(3, 3, 0.0f), 7);
        ASSERT_EQ(Sectors().SplitSector(7, 3, 20.0f), 9);
    }

    // Every sector sees only the sectors listed.
    void SeeOnly(const std::vector<uint32>& seen)
    {
        // Works on the sectors that exist now, so it has to follow MakeTree() and be repeated for
        // a rebuilt tree. Each set has room for the whole tree, and a sector that is not listed
        // stays hidden.
        for (uint32 i = 0; i < Sectors().GetSectorCount(); ++i)
        {
            SceneSectorPVS& pvs = Sectors().GetSector(i).oPVS;
            ASSERT_TRUE(pvs.Allocate(Sectors().GetSectorCount()));
            for (uint32 sector : seen)
                pvs.SetVisible(sector, true);
        }
    }

    // A box of the unit mesh scaled by `half`.
    Object* NewSizedBox(const Vector3& position, float half)
    {
        Object* box = NewBox(position);
        // The unit mesh reaches 0.5 to each side, so a scale of 7 at x = 3 gives a box from -0.5
        // to 6.5.
        box->GetTransform().SetScale(Vector3(half, half, half));
        return box;
    }
};

TEST_F(RendererSectorsTest, TheCameraSectorsVisibleSetAndTheWalkDecideWhatIsDrawn)
{
    MakeTree();
    // This box spans z from -0.5 to 0.5, across the cut at z = 0, so neither 7 nor 8 holds it
    // whole and it stays in their parent, sector 3.
    Object* right = NewBox(Vector3(3.0f, 2.0f, 0.0f));
    Object* left = NewBox(Vector3(-3.0f, 2.0f, 0.0f));
    pScene->UpdateObjectTransforms();
    ASSERT_EQ(right->GetSectorIndex(), 3);
    ASSERT_EQ(left->GetSectorIndex(), 5);
    // Both boxes are drawn while there are no visible sets, so one missing in a case below is
    // missing because of its sector.
    Collect();
    ASSERT_TRUE(IsDrawn(right) && IsDrawn(left));
    struct Case
    {
        const char* pName;
        std::function<void()> fnPrepare;
        bool bRight, bLeft;
    };
    // A box with a sector is drawn if the camera's sector sees that sector and the view reaches
    // it. Sector 9 begins at z = 20, behind the camera at z = 10, so the walk rules it out even
    // with no visible sets. An index of -1 gives nothing to test, and the box is kept.
    const Case cases[] = {
        {"every sector sees every other", [] {}, true, true},
        {"the camera's sector sees the right box's only", [this] { SeeOnly({3}); }, true, false},
        {"the left box is never occluded",
         [this, left]
         {
             SeeOnly({3});
             left->SetFlags(Object::kFlagCannotBeOccluded, true);
         },
         true, true},
        {"the camera outside the region where its sector is looked up",
         [this]
         {
             SeeOnly({3});
             // The camera at z = 10 is outside this region, so no sector is looked up for it and
             // the sets that would hide sector 5 do not apply.
             Sectors().SetCameraRegionBox(Box(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f)));
         },
         true, true},
        {"the left box given a sector behind the camera", [left] { left->SetSectorIndex(9); }, true, false},
        {"the left box outside every sector", [left] { left->SetSectorIndex(-1); }, true, true},
        {"no tree",
         [this]
         {
             // Hides the sectors first, so that the boxes being drawn shows the sets have no
             // effect once the tree is gone.
             SeeOnly({});
             Sectors().Reset();
         },
         true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        c.fnPrepare();
        ASSERT_TRUE(pRenderer->SetupCamera(pCamera, nullptr, nullptr));
        pRenderer->ComputeVisibleSectors(pCamera);
        ASSERT_TRUE(pRenderer->CollectVisibleObjects(pCamera, true));
        EXPECT_EQ(IsDrawn(right), c.bRight);
        EXPECT_EQ(IsDrawn(left), c.bLeft);
        // Back to the tree without visible sets, the camera region everywhere.
        Sectors().Reset();
        MakeTree();
        Sectors().SetCameraRegionBox(SceneSectorManager().GetCameraRegionBox());
        left->SetFlags(Object::kFlagCannotBeOccluded, false);
        // Two cases overwrite the left box's index, so it is worked out again from the box's
        // bounds. No case touches the right box's.
        Sectors().UpdateObjectSector(left, nullptr);
    }
}

TEST_F(RendererSectorsTest, ParticleAndTrailObjectsPassTheSectorTestsToo)
{
    MakeTree();
    Object* effect = New(Object::kTypeSfx);
    effect->SetFlags(Object::kFlagVisible, true);
    effect->GetTransform().SetTranslation(Vector3(-3.0f, 2.0f, 0.0f), kParentSpace);
    ASSERT_TRUE(pScene->AddObject(effect));
    pScene->UpdateObjectTransforms();
    const auto listed = [this, effect]
    {
        const Array<Object*>& effects = pRenderer->GetVisibleSfx();
        return std::find(effects.begin(), effects.end(), effect) != effects.end();
    };
    struct Case
    {
        const char* pName;
        int32 iSector;
        bool bIgnoresSectors;
        bool bListed;
    };
    // The camera's sector sees sectors 3 and 9, and the view reaches 3 but not 9, behind the camera.
    const Case cases[] = {
        {"in the sector the camera's sees", 3, false, true},
        {"in a sector the camera's does not see", 5, false, false},
        {"there, but never occluded", 5, true, true},
        {"in a seen sector the view does not reach", 9, false, false},
        {"outside every sector", -1, false, true},
    };
    SeeOnly({3, 9});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        // Only the index changes: the effect stays at (-3, 2, 0), in view, so the sector tests
        // alone can keep it off the list. Index and flag are both written for each case, and
        // nothing carries over.
        effect->SetSectorIndex(c.iSector);
        effect->SetFlags(Object::kFlagCannotBeOccluded, c.bIgnoresSectors);
        Collect();
        EXPECT_EQ(listed(), c.bListed);
    }
}

TEST_F(RendererSectorsTest, APointLightLightsOnlyObjectsOfItsBranch)
{
    MakeTree();
    // Light and box touch the x = 0 plane from either side: within range, but in sectors 10 and 5.
    Object* shape = NewBox(Vector3(-0.5f, 2.0f, 3.0f));
    // Reaches from x = 0.75 to 1.25 and shares the light's sector, which shows that the light does
    // work where the sectors agree.
    Object* above = NewSizedBox(Vector3(1.0f, 2.0f, 3.0f), 0.5f);
    Object* light = NewLight(ObjectLightAttributes::kKindPoint, 0xFFFFFFFF, Vector3(0.5f, 2.0f, 3.0f), 0.5f);
    pScene->UpdateObjectTransforms();
    ASSERT_EQ(shape->GetSectorIndex(), 5);
    ASSERT_EQ(light->GetSectorIndex(), 10);
    Sectors().UpdateObjectSector(above, nullptr);
    ASSERT_EQ(above->GetSectorIndex(), 10);
    Collect();
    GFXDevice* device = pKernel->GetGFXDevice();
    // By distance alone the light would count. But sector 5 lies under 2, while 10 lies under 7,
    // 3, 1 and the root, so neither sector contains the other.
    EXPECT_EQ(pRenderer->AddObjectLights(shape, pMesh->GetBoundingBox(), 0x1), 0u);
    device->ReleaseInputResources();
    EXPECT_EQ(pRenderer->AddObjectLights(above, pMesh->GetBoundingBox(), 0x1), 1u);
    device->ReleaseInputResources();
    // A sector beside the light's branch is not related; an ancestor of the light's sector is.
    shape->SetSectorIndex(4);
    // The box has not moved and the lights are those collected above, so the index alone makes the
    // difference. Sector 4 is the other half of sector 1; sector 3 contains 7, which contains 10.
    EXPECT_EQ(pRenderer->AddObjectLights(shape, pMesh->GetBoundingBox(), 0x1), 0u);
    shape->SetSectorIndex(3);
    EXPECT_EQ(pRenderer->AddObjectLights(shape, pMesh->GetBoundingBox(), 0x1), 1u);
    device->ReleaseInputResources();
    Sectors().Reset();
    // The same index got no light while the tree stood; without a tree it no longer matters and
    // the range decides.
    shape->SetSectorIndex(5);
    Collect();
    EXPECT_EQ(pRenderer->AddObjectLights(shape, pMesh->GetBoundingBox(), 0x1), 1u);
    device->ReleaseInputResources();
}

TEST_F(RendererSectorsTest, APointLightOutsideTheSectorsTheCameraSeesStillLightsWhatItReaches)
{
    MakeTree();
    // The box lies across x = 0 in the root sector; the light inside it, within sector 8, which the
    // camera's sector is not given to see.
    Object* shape = NewSizedBox(Vector3(3.0f, 3.0f, -1.5f), 7.0f);
    Object* light = NewLight(ObjectLightAttributes::kKindPoint, 0xFFFFFFFF, Vector3(3.0f, 3.0f, -1.5f), 1.4f);
    pScene->UpdateObjectTransforms();
    ASSERT_EQ(shape->GetSectorIndex(), 0);
    ASSERT_EQ(light->GetSectorIndex(), 8);
    // Only the root is seen, which holds the box but not the light. A shape in sector 8 would be
    // dropped here; a point light is kept, because it can light a drawn shape that belongs to
    // another sector.
    SeeOnly({0});
    Collect();
    ASSERT_TRUE(IsDrawn(shape));
    const Array<Object*>& lights = pRenderer->GetVisibleLights();
    EXPECT_NE(std::find(lights.begin(), lights.end(), light), lights.end());
    EXPECT_EQ(pRenderer->AddObjectLights(shape, pMesh->GetBoundingBox(), 0x1), 1u);
    pKernel->GetGFXDevice()->ReleaseInputResources();
    // A sector the view does not reach still keeps it out.
    light->SetSectorIndex(9);
    Collect();
    EXPECT_EQ(pRenderer->GetVisibleLights().GetCount(), 0u);
}

TEST_F(RendererSectorsTest, BuildsCutTheContentsBoxInHalvesDownToTheSmallestSize)
{
    struct Case
    {
        const char* pName;
        std::function<void()> fnPrepare;
        uint32 iSectors;
        Box oRoot;
    };
    // When every sector is cut down to level d there are 2^(d+1) - 1 of them: 63 for five levels,
    // 15 for three, 2047 for ten. No side is cut below 16 units, and a root side shorter than that
    // is grown about its middle, so a unit box at x = 100 gets a root from 92 to 108.
    const Case cases[] = {
        {"nothing to cut", [] {}, 1, Box()},
        {"one box grown to the smallest size", [this] { NewBox(Vector3(100.0f, 0.0f, 0.0f)); }, 1,
         Box(Vector3(92.0f, -8.0f, -8.0f), Vector3(108.0f, 8.0f, 8.0f))},
        // 1001 units on x: halves of 500.5, 250.25, 125.1, 62.6 and 31.3 units, not 15.6.
        {"a long row",
         [this]
         {
             // The root is just 16 units in y and z, so all cuts fall on x. Most halves hold no
             // box and are cut all the same, since the content limit is 0 here.
             NewBox(Vector3(-500.0f, 0.0f, 0.0f));
             NewBox(Vector3(500.0f, 0.0f, 0.0f));
         },
         63, Box(Vector3(-500.5f, -8.0f, -8.0f), Vector3(500.5f, 8.0f, 8.0f))},
        {"a long row three levels deep",
         [this]
         {
             Sectors().SetMaxDepth(3);
             NewBox(Vector3(-500.0f, 0.0f, 0.0f));
             NewBox(Vector3(500.0f, 0.0f, 0.0f));
         },
         15, Box(Vector3(-500.5f, -8.0f, -8.0f), Vector3(500.5f, 8.0f, 8.0f))},
        {"a long row of few objects a sector",
         [this]
         {
             // Two boxes do not exceed a limit of 2, so the root stays whole although its size
             // would allow five levels.
             Sectors().SetMaxContentCount(2);
             NewBox(Vector3(-500.0f, 0.0f, 0.0f));
             NewBox(Vector3(500.0f, 0.0f, 0.0f));
         },
         1, Box(Vector3(-500.5f, -8.0f, -8.0f), Vector3(500.5f, 8.0f, 8.0f))},
        {"a large cube to the full depth",
         [this]
         {
             NewBox(Vector3(-2000.0f, -2000.0f, -2000.0f));
             NewBox(Vector3(2000.0f, 2000.0f, 2000.0f));
         },
         2047, Box(Vector3(-2000.5f, -2000.5f, -2000.5f), Vector3(2000.5f, 2000.5f, 2000.5f))},
        {"clamped to the limits",
         [this]
         {
             // Depth 0 allows no cut and leaves only the root box to check. The contents run from
             // -500.5 to 20.5 in x: the low end is pulled in to -50, while the high end is within
             // the limits and stays.
             Sectors().SetMaxDepth(0);
             Sectors().SetLimitsBox(Box(Vector3(-50.0f, -50.0f, -50.0f), Vector3(50.0f, 50.0f, 50.0f)));
             NewBox(Vector3(-500.0f, 0.0f, 0.0f));
             NewBox(Vector3(20.0f, 0.0f, 0.0f));
         },
         1, Box(Vector3(-50.0f, -8.0f, -8.0f), Vector3(20.5f, 8.0f, 8.0f))},
        {"a dynamic point light widens the box",
         [this]
         {
             Sectors().SetMaxDepth(0);
             NewBox(Vector3(0.0f, 0.0f, 0.0f));
             // With radius 1 the light reaches from z = 99 to 101, so the root runs from the box's
             // -0.5 to 101.
             NewLight(ObjectLightAttributes::kKindPoint, 0xFFFFFFFF, Vector3(0.0f, 0.0f, 100.0f), 1.0f);
         },
         1, Box(Vector3(-8.0f, -8.0f, -0.5f), Vector3(8.0f, 8.0f, 101.0f))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        pScene->Clear();
        pCamera = nullptr;
        // These settings belong to the manager, not to the scene's contents, so they are put back
        // before each case changes its own. The default limits are read from a fresh manager.
        Sectors().SetMaxDepth(10);
        Sectors().SetMaxContentCount(0);
        Sectors().SetLimitsBox(SceneSectorManager().GetLimitsBox());
        c.fnPrepare();
        pScene->UpdateObjectTransforms();
        // Has to exist before Build() runs in order to catch its message.
        LogRecorder log;
        ASSERT_TRUE(Sectors().Build());
        EXPECT_EQ(Sectors().GetSectorCount(), c.iSectors);
        Testing::ExpectBox(Sectors().GetSector(0).oBox, c.oRoot.oMin, c.oRoot.oMax, 1e-3f);
        const std::string line = "Scene 'View' successfully sectorized (" + std::to_string(c.iSectors) + " sectors)";
        EXPECT_EQ(LogRecorder::CountBeginningWith(line), 1u);
    }
}

TEST_F(RendererSectorsTest, ObjectsGetTheSmallestSectorHoldingThemAndFollowTheirMoves)
{
    Object* west = NewBox(Vector3(-500.0f, 0.0f, 0.0f));
    Object* east = NewBox(Vector3(500.0f, 0.0f, 0.0f));
    // Across the root's split at x = 0.
    Object* middle = NewBox(Vector3(0.0f, 0.0f, 0.0f));
    pScene->UpdateObjectTransforms();
    ASSERT_TRUE(Sectors().Build());
    EXPECT_EQ(middle->GetSectorIndex(), 0);
    // Also fails the test if the point is in no sector or in one that was cut further, so the
    // indexes compared below are those of leaves.
    const auto leafAt = [this](const Vector3& point)
    {
        const int32 sector = Sectors().GetSectorAt(point);
        EXPECT_TRUE(sector >= 0 && Sectors().GetSector(uint32(sector)).IsLeaf());
        return sector;
    };
    EXPECT_EQ(west->GetSectorIndex(), leafAt(Vector3(-500.0f, 0.0f, 0.0f)));
    EXPECT_EQ(east->GetSectorIndex(), leafAt(Vector3(500.0f, 0.0f, 0.0f)));
    // The camera's room, 5 units about it, reaches past the root's 16 units in z.
    EXPECT_EQ(pCamera->GetSectorIndex(), -1);
    // Moving, the box's bounds are computed again and its sector follows.
    middle->GetTransform().SetTranslation(Vector3(-300.0f, 0.0f, 0.0f), kParentSpace);
    // The 32 leaves are about 31.3 units wide. The seventh, from about -312.8 to -281.5, holds the
    // moved box's -300.5 to -299.5 whole.
    pScene->UpdateObjectTransforms();
    EXPECT_EQ(middle->GetSectorIndex(), leafAt(Vector3(-300.0f, 0.0f, 0.0f)));
    // The tree is not built again for the move: 900 is beyond the root's end at 500.5, so the box
    // loses its sector.
    middle->GetTransform().SetTranslation(Vector3(900.0f, 0.0f, 0.0f), kParentSpace);
    pScene->UpdateObjectTransforms();
    EXPECT_EQ(middle->GetSectorIndex(), -1);
}

TEST_F(RendererSectorsTest, SplittingAtContentPicksTheCornerNearestTheMiddle)
{
    Sectors().SetFlags(SceneSectorManager::kFlagSplitAtContent);
    // A single level means one cut at most, which gives 3 sectors and one position to check.
    Sectors().SetMaxDepth(1);
    struct Case
    {
        const char* pName;
        std::vector<float> aPlaces;
        uint32 iSectors;
        // For boxes at 0, 30 and 50 the root runs from -0.5 to 50.5, with its middle at 25. The
        // nearest box side is 29.5, the low side of the second box, 4.5 units away.
        float fSplit;
    };
    // Boxes along x; the root runs from the first box's low side to the last one's high side.
    const Case cases[] = {
        {"a corner near the middle", {0.0f, 30.0f, 50.0f}, 3, 29.5f},
        {"one box: its corner is in the outer 5 percent", {0.0f}, 1, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        pScene->Clear();
        pCamera = nullptr;
        for (float x : c.aPlaces)
            NewBox(Vector3(x, 0.0f, 0.0f));
        // A lone box would get a root of the smallest size, too small to cut anyway. The light
        // stretches the root to -0.5..101, whose outer 5 percent is about 5.1 units, so the box's
        // side at 0.5 is refused for its place and not for the root's size.
        if (c.aPlaces.size() == 1)
            NewLight(ObjectLightAttributes::kKindPoint, 0xFFFFFFFF, Vector3(100.0f, 0.0f, 0.0f), 1.0f);
        pScene->UpdateObjectTransforms();
        ASSERT_TRUE(Sectors().Build());
        ASSERT_EQ(Sectors().GetSectorCount(), c.iSectors);
        if (c.iSectors > 1)
        {
            EXPECT_EQ(Sectors().GetSector(0).iSplitAxis, 1);
            EXPECT_FLOAT_EQ(Sectors().GetSector(0).fSplitPosition, c.fSplit);
        }
    }
}
}
}
