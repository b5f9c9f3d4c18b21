/*
 * Steps a polygon trail instance through hand-picked frame times and checks its ring of points,
 * its states, its box and its saved forms. The fixture registers the trail type with a factory,
 * creates one trail under a temporary root and gives it to one instance. Settings such as interval
 * and lifetime sit on the trail, while anchors and ring sit on the instance, so a test changes the
 * first, moves the second and calls Update. Attach comes before updates that are meant to record.
 * The last two tests write trail files and instance blocks and read them back.
 */
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/RecordingTextureHost.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using Testing::RecordingTextureHost;

class GFXPolygonTrailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The root is handed over by address, so the string is a member that outlives the test
        // body; TearDown takes the pointer back before the member is destroyed.
        sRoot = (oFolder / "").c_str();
        CoreServices::SetRootPath(&sRoot);
        std::filesystem::create_directories(oFolder / "Resources/Trails");
        // The factory can only build a trail once its create function is registered, so this
        // precedes CreateResource.
        oHost.oFactory.SetCreateFunction(GFXPolygonTrail::kResourceType, &GFXPolygonTrail::Create);
        pTrail = static_cast<GFXPolygonTrail*>(oHost.oFactory.CreateResource(GFXPolygonTrail::kResourceType, String("Blade"), String(), true));
        // A failed assertion here skips the test body but still runs TearDown, which is why
        // TearDown checks pTrail for null.
        ASSERT_NE(pTrail, nullptr);
        // Without this flag an instance starts out paused and stopped when it takes the trail, and
        // the updates in the tests would record nothing.
        pTrail->SetFlags(GFXPolygonTrail::kFlagEmitAtOnce);
    }
    void TearDown() override
    {
        // The instance lets go of the trail before the fixture gives up its own reference.
        oInstance.SetTrail(nullptr);
        if (pTrail)
            pTrail->Release();
        CoreServices::SetRootPath(nullptr);
    }
    // Takes the trail and builds its ring (the first update only does that).
    void Attach()
    {
        oInstance.SetTrail(pTrail);
        // This step does not count towards the emission timer. With the default interval of 0.1,
        // two more steps of 0.05 still record nothing; if the 0.01 counted, they would reach 0.11
        // and record.
        EXPECT_FALSE(oInstance.Update(0.01f));
        EXPECT_EQ(oInstance.GetRingSize(), pTrail->GetPointCount());
    }
    // The newest point sits count - 1 slots after the head, wrapped at the end of the ring. With 3
    // slots, head 1 and count 3 this gives (1 + 3 - 1) % 3 = 0, the slot written last. It needs at
    // least one recorded point, and a ring of size 0 would divide by zero.
    const GFXPolygonTrailInstance::Point& Newest() const
    {
        return oInstance.GetPoints()[(oInstance.GetHead() + oInstance.GetCount() - 1) % oInstance.GetRingSize()];
    }

    LogRecorder oLog;
    RecordingTextureHost oHost;
    Quorin::Testing::TempFolder oFolder;
    String sRoot;
    GFXPolygonTrail* pTrail = nullptr;
    GFXPolygonTrailInstance oInstance;
};

TEST_F(GFXPolygonTrailTest, PointsAreRecordedOnlyWhenTheIntervalIsExceeded)
{
    EXPECT_EQ(pTrail->GetPointCount(), 32);
    EXPECT_FLOAT_EQ(pTrail->GetEmissionInterval(), 0.1f);
    Attach();
    // 0.05, then exactly 0.1 (not above the interval), then 0.15: the third update records.
    EXPECT_FALSE(oInstance.Update(0.05f));
    // Doubling 0.05f gives exactly 0.1f, so this step tests that the comparison is strict and not
    // merely close.
    EXPECT_FALSE(oInstance.Update(0.05f));
    EXPECT_EQ(oInstance.GetCount(), 0);
    EXPECT_TRUE(oInstance.Update(0.05f));
    EXPECT_EQ(oInstance.GetCount(), 1);
    // The timer restarts from zero: the 0.05 by which it overshot the interval is dropped, not
    // carried over.
    EXPECT_EQ(oInstance.GetEmissionTimer(), 0.0f);
    // A new point already has the age of the step that recorded it.
    EXPECT_FLOAT_EQ(Newest().fAge, 0.05f);

    // Without points in the ring a trail never shows.
    pTrail->SetPointCount(0);
    // Each step of 0.2 is above the interval of 0.1, so it is the empty ring and not the timer
    // that keeps the answer false.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(oInstance.Update(0.2f));
    EXPECT_EQ(oInstance.GetCount(), 0);
    EXPECT_EQ(oInstance.GetRingSize(), 0);
}

TEST_F(GFXPolygonTrailTest, AFullRingOverwritesItsOldestAndOldPointsDie)
{
    pTrail->SetPointCount(3);
    // With an interval of 0 every positive step exceeds it, so each update records one point.
    pTrail->SetEmissionInterval(0.0f);
    pTrail->SetLifetime(0.35f);
    Attach();
    for (int i = 0; i < 3; ++i)
    {
        oInstance.vAnchor0 = Vector3(float(i), 0.0f, 0.0f);
        EXPECT_TRUE(oInstance.Update(0.1f));
    }
    EXPECT_EQ(oInstance.GetCount(), 3);
    // Slots 0, 1 and 2 are now filled with x = 0, 1 and 2. The head moves only when the oldest
    // point is overwritten or dies.
    EXPECT_EQ(oInstance.GetHead(), 0);
    oInstance.vAnchor0 = Vector3(3.0f, 0.0f, 0.0f);
    EXPECT_TRUE(oInstance.Update(0.1f));
    EXPECT_EQ(oInstance.GetCount(), 3);
    EXPECT_EQ(oInstance.GetHead(), 1);
    // The fourth point wraps into slot 0 and replaces x = 0, which leaves slot 1 as the oldest.
    EXPECT_EQ(oInstance.GetPoints()[0].vEdge0.x, 3.0f);
    // Slot 1 was recorded by the second update and has aged through three steps of 0.1.
    EXPECT_NEAR(oInstance.GetPoints()[1].fAge, 0.3f, 1e-6f);

    // Paused: no new points, and the oldest passes its lifetime and goes.
    oInstance.Pause();
    // The ages become 0.4, 0.3 and 0.2 in slots 1, 2 and 0. Only the first is past 0.35, so two
    // points remain and the head goes to 2. Update still answers true while points are left.
    EXPECT_TRUE(oInstance.Update(0.1f));
    EXPECT_EQ(oInstance.GetCount(), 2);
    EXPECT_EQ(oInstance.GetHead(), 2);
    EXPECT_TRUE(oInstance.Update(0.1f));
    // The step before took slot 2 to 0.4 and removed it. Slot 0 goes from 0.3 to 0.5 here, so the
    // ring is empty and the answer turns false.
    EXPECT_FALSE(oInstance.Update(0.2f));
    EXPECT_EQ(oInstance.GetCount(), 0);
}

TEST_F(GFXPolygonTrailTest, PauseCutsTheRibbonAndTheFrontFollowsTheAnchors)
{
    pTrail->SetEmissionInterval(0.0f);
    Attach();
    EXPECT_TRUE(oInstance.Update(0.1f));
    oInstance.vAnchor1 = Vector3(0.0f, 5.0f, 0.0f);
    // Between two points the front point follows; a paused one stays and is cut.
    pTrail->SetEmissionInterval(1.0f);
    // The step of 0.1 is below the new interval of 1, so no point is added and the change seen in
    // the newest point comes from following the anchor.
    EXPECT_TRUE(oInstance.Update(0.1f));
    EXPECT_EQ(Newest().vEdge1.y, 5.0f);
    oInstance.Pause();
    EXPECT_EQ(Newest().iBreak, 1);
    oInstance.vAnchor1 = Vector3(0.0f, 7.0f, 0.0f);
    EXPECT_TRUE(oInstance.Update(0.1f));
    EXPECT_EQ(Newest().vEdge1.y, 5.0f);
    // Started again, the next point begins a new strip.
    oInstance.Start();
    pTrail->SetEmissionInterval(0.0f);
    EXPECT_TRUE(oInstance.Update(0.1f));
    EXPECT_EQ(oInstance.GetCount(), 2);
    EXPECT_EQ(Newest().iBreak, 0);
    EXPECT_EQ(Newest().vEdge1.y, 7.0f);
    // The break stays on the old point, so the strips remain separate after the restart.
    EXPECT_EQ(oInstance.GetPoints()[oInstance.GetHead()].iBreak, 1);

    // An owner's transform carries the anchors into the world.
    Transform owner;
    owner.SetTranslation(Vector3(10.0f, 0.0f, 0.0f), kGlobalSpace);
    // The global matrix is brought up to date by hand before the instance uses the transform.
    owner.ComputeGlobalMatrix();
    oInstance.pOwnerTransform = &owner;
    EXPECT_TRUE(oInstance.Update(0.1f));
    EXPECT_FLOAT_EQ(Newest().vEdge0.x, 10.0f);
    EXPECT_FLOAT_EQ(Newest().vEdge1.x, 10.0f);
    // The owner is a local while the instance belongs to the fixture, so the pointer is cleared
    // before the owner goes out of scope.
    oInstance.pOwnerTransform = nullptr;
}

TEST_F(GFXPolygonTrailTest, StopEmptiesTheRingAndStartResumesAfterOneUpdate)
{
    pTrail->SetEmissionInterval(0.0f);
    Attach();
    EXPECT_TRUE(oInstance.Update(0.1f));
    oInstance.Stop();
    EXPECT_EQ(oInstance.GetCount(), 0);
    oInstance.Start();
    // After Stop the first update only clears the state and records nothing. After Pause, by
    // contrast, the first update following Start records at once.
    EXPECT_FALSE(oInstance.Update(0.1f));
    EXPECT_EQ(oInstance.GetState(), 0u);
    EXPECT_TRUE(oInstance.Update(0.1f));
    EXPECT_EQ(oInstance.GetCount(), 1);

    // A trail that does not emit at once leaves a new instance stopped and paused.
    pTrail->SetFlags(0);
    GFXPolygonTrailInstance other;
    other.SetTrail(pTrail);
    EXPECT_EQ(other.GetState(), GFXPolygonTrailInstance::kStatePaused | GFXPolygonTrailInstance::kStateStopped);
    EXPECT_FALSE(other.Update(0.1f));
    // The first update of a new instance answers false in any case, so it takes a second one to
    // show that the stopped state holds recording back.
    EXPECT_FALSE(other.Update(0.1f));
    EXPECT_EQ(other.GetCount(), 0);

    oInstance.SetOpacity(1.5f);
    EXPECT_EQ(oInstance.GetOpacity(), 1.0f);
    oInstance.SetOpacity(-2.0f);
    EXPECT_EQ(oInstance.GetOpacity(), 0.0f);
}

TEST_F(GFXPolygonTrailTest, TheBoxGrowsAtOnceAndShrinksGradually)
{
    pTrail->SetEmissionInterval(0.0f);
    pTrail->SetPointCount(4);
    Attach();
    oInstance.vAnchor0 = Vector3(-4.0f, 0.0f, 0.0f);
    oInstance.vAnchor1 = Vector3(4.0f, 2.0f, 0.0f);
    EXPECT_TRUE(oInstance.Update(0.25f));
    EXPECT_FLOAT_EQ(oInstance.GetBoundingBoxMin().x, -4.0f);
    EXPECT_FLOAT_EQ(oInstance.GetBoundingBoxMax().y, 2.0f);
    // Narrower anchors: the points still hold the old ones until they are overwritten.
    oInstance.vAnchor0 = Vector3(0.0f, 0.0f, 0.0f);
    oInstance.vAnchor1 = Vector3(0.0f, 0.0f, 0.0f);
    // Four steps are as many as the ring has slots: they write slots 1, 2 and 3 and then slot 0,
    // which held the wide first point.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(oInstance.Update(0.25f));
    // Every point now lies at the origin; the box moves a quarter of the way a frame.
    EXPECT_LT(oInstance.GetBoundingBoxMin().x, 0.0f);
    const float before = oInstance.GetBoundingBoxMin().x;
    EXPECT_TRUE(oInstance.Update(0.25f));
    // Checked as a ratio, so the test does not depend on how far the box has shrunk by now; from
    // -3, for example, it would go to -2.25.
    EXPECT_FLOAT_EQ(oInstance.GetBoundingBoxMin().x, before * 0.75f);
    oInstance.Reset();
    EXPECT_FLOAT_EQ(oInstance.GetBoundingBoxMin().x, 0.0f);
    EXPECT_FLOAT_EQ(oInstance.GetBoundingBoxMax().y, 0.0f);
}

TEST_F(GFXPolygonTrailTest, TheTrailFileKeepsEveryField)
{
    GFXTexture* texture = static_cast<GFXTexture*>(oHost.oFactory.CreateResource(GFXTexture::kResourceType, String("Streak"), String(), true));
    pTrail->SetTexture(texture);
    // The trail keeps the texture in use after the test gives up its own reference.
    texture->Release();
    pTrail->SetFlags(3);
    pTrail->SetPointCount(40);
    pTrail->SetLifetime(2.5f);
    pTrail->SetMiddlePosition(200);
    pTrail->SetEmissionInterval(0.05f);
    pTrail->SetColors(0x11223344, 0x55667788, 0x99AABBCC);
    pTrail->SetEndWidthFactor(0.25f);
    Array<ResourceRef> references;
    EXPECT_TRUE(pTrail->CollectReferencedResources(ResourceKind::kAny, references, false));
    // The answer tells whether something was added: the list already holds the texture, so the
    // second call is false.
    EXPECT_FALSE(pTrail->CollectReferencedResources(ResourceKind::kAny, references, false));
    ASSERT_TRUE(pTrail->Save(String()));

    const std::string saved = Quorin::Testing::TempFolder::Read(oFolder / "Resources/Trails/Blade.tra");
    // Header, flags, count, lifetime, middle, interval, three colours from the low byte up, width, name.
    ASSERT_EQ(saved.size(), 8u + 4 + 2 + 4 + 1 + 4 + 12 + 4 + 4 + 6);
    // The first colour starts at 8 + 4 + 2 + 4 + 1 + 4 = 23.
    EXPECT_EQ(saved.substr(23, 4), std::string("\x44\x33\x22\x11", 4));
    EXPECT_EQ(saved.substr(saved.size() - 6), "Streak");

    oFolder.Write("Resources/Trails/Copy.tra", saved);
    GFXPolygonTrail* copy = static_cast<GFXPolygonTrail*>(oHost.oFactory.GetResource(GFXPolygonTrail::kResourceType, String("Copy"), String(), false));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetFlags(), 3u);
    EXPECT_EQ(copy->GetPointCount(), 40);
    EXPECT_FLOAT_EQ(copy->GetLifetime(), 2.5f);
    EXPECT_EQ(copy->GetMiddlePosition(), 200);
    EXPECT_FLOAT_EQ(copy->GetEmissionInterval(), 0.05f);
    EXPECT_EQ(copy->GetMiddleColor(), 0x55667788u);
    EXPECT_FLOAT_EQ(copy->GetEndWidthFactor(), 0.25f);
    ASSERT_NE(copy->GetTexture(), nullptr);
    EXPECT_STREQ(copy->GetTexture()->GetName().GetBuffer(), "Streak");
    copy->Release();

    // A texture that does not load leaves none, with a line; a cut file changes nothing.
    std::string outside = saved.substr(0, saved.size() - 10) + std::string("\x08\0\0\0../Escap", 12);
    oFolder.Write("Resources/Trails/Outside.tra", outside);
    GFXPolygonTrail* bare = static_cast<GFXPolygonTrail*>(oHost.oFactory.GetResource(GFXPolygonTrail::kResourceType, String("Outside"), String(), false));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetTexture(), nullptr);
    EXPECT_EQ(LogRecorder::Warnings().back(), "Could not load texture");
    bare->Release();
    // Colours start at byte 23, so 30 bytes end one short of the second colour's last byte.
    oFolder.Write("Resources/Trails/Cut.tra", saved.substr(0, 30));
    EXPECT_EQ(oHost.oFactory.GetResource(GFXPolygonTrail::kResourceType, String("Cut"), String(), false), nullptr);
}

TEST_F(GFXPolygonTrailTest, TheInstanceBlockNamesTheTrailAndKeepsTheAnchors)
{
    const std::string path = oFolder / "block.bin";
    oInstance.SetTrail(pTrail);
    oInstance.vAnchor0 = Vector3(1.0f, 2.0f, 3.0f);
    oInstance.vAnchor1 = Vector3(4.0f, 5.0f, 6.0f);
    GFXPolygonTrailInstance empty;
    empty.vAnchor0 = Vector3(7.0f, 8.0f, 9.0f);
    {
        File file;
        ASSERT_TRUE(file.OpenForSave(path.c_str()));
        ASSERT_TRUE(oInstance.Save(file));
        // The two blocks follow each other directly, so the second loads correctly only if the
        // first Load reads exactly what Save wrote.
        ASSERT_TRUE(empty.Save(file));
        file.Close();
    }
    File file;
    ASSERT_TRUE(file.OpenForLoad(path.c_str()));
    GFXPolygonTrailInstance loaded;
    EXPECT_TRUE(loaded.Load(file));
    EXPECT_EQ(loaded.GetTrail(), pTrail);
    EXPECT_EQ(loaded.vAnchor1.z, 6.0f);
    Array<ResourceRef> references;
    EXPECT_TRUE(loaded.CollectReferencedResources(ResourceKind::kAny, references, false));
    EXPECT_EQ(references[0].iType, 20);
    // No trail named: the anchors are still read, and the answer is false.
    GFXPolygonTrailInstance second;
    EXPECT_FALSE(second.Load(file));
    EXPECT_EQ(second.vAnchor0.y, 8.0f);
    EXPECT_EQ(second.GetTrail(), nullptr);
    // Both blocks have been used up, so a read at the end of the file also answers false.
    EXPECT_FALSE(second.Load(file));
}
}
}
