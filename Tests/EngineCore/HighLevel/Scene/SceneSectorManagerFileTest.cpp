/*
 * Checks how a sector tree is saved to and loaded from its section of a scene file, first on a
 * bare SceneSectorManager and then through whole scenes. The bare tests save a known nine-sector
 * tree, patch its bytes at fixed offsets and load the result, expecting either an equal tree or a
 * refusal with one log line. The scene tests write a description with the tools' writer, load it
 * as a game file and compare what the scene saves again. They also cover older versions, whose
 * missing settings fall back to defaults, and files without a usable tree, for which the scene
 * builds its own.
 */
#include "Tests/Support/SceneTestSupport.h"

#include "EngineCore/HighLevel/Scene/SceneFile.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "Tests/Support/LogRecorder.h"
#include "Tools/Scene/SceneFileWriter.h"

#include <cstring>
#include <functional>
#include <limits>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using Tools::SceneDescription;

// Parent, children, axis, split and the visible set's size: where a record's fields sit.
constexpr uint32 kParent = 0, kUpper = 4, kLower = 8, kAxis = 12, kSetSize = 17, kSetBytes = 21;
// The settings of the newest layout, up to the count.
constexpr uint32 kCount = 48, kRecords = 52;
// A record of a 9-sector tree: the fields, 2 bytes of its set, its box.
constexpr uint32 kRecordSize = 21 + 2 + 24;

// Nine sectors: the root halved on x, both halves on y, the upper-upper quarter on z. Each sees
// itself and the next one.
void MakeNineSectors(SceneSectorManager& sectors)
{
    // SplitSector takes the sector, the axis (1 to 3 for x to z) and the position, and returns the
    // index of the first of the two sectors it appends. The root thus gets 1 and 2, sector 1 gets
    // 3 and 4, sector 2 gets 5 and 6, and sector 3 gets 7 and 8. The damage cases below rely on
    // this numbering.
    ASSERT_TRUE(sectors.CreateRoot(Box(Vector3(-8.0f, -4.0f, -2.0f), Vector3(8.0f, 4.0f, 2.0f))));
    ASSERT_EQ(sectors.SplitSector(0, 1, 0.0f), 1);
    ASSERT_EQ(sectors.SplitSector(1, 2, 1.0f), 3);
    ASSERT_EQ(sectors.SplitSector(2, 2, -1.0f), 5);
    ASSERT_EQ(sectors.SplitSector(3, 3, 0.5f), 7);
    // Nine sectors need nine bits, so each set takes the 2 bytes counted in kRecordSize. The
    // modulo makes the last sector see sector 0.
    for (uint32 i = 0; i < 9; ++i)
    {
        SceneSectorPVS& pvs = sectors.GetSector(i).oPVS;
        ASSERT_TRUE(pvs.Allocate(9));
        pvs.SetVisible(i, true);
        pvs.SetVisible((i + 1) % 9, true);
    }
}

// Every setting away from its default.
void SetSettings(SceneSectorManager& sectors)
{
    sectors.SetFlags(0x2);
    sectors.SetMaxDepth(6);
    sectors.SetMaxContentCount(3);
    sectors.SetMinSectorSize(Vector3(2.0f, 3.0f, 4.0f));
    sectors.SetExtraSetting(5);
    sectors.SetCameraRegionBox(Box(Vector3(-1.0f, -2.0f, -3.0f), Vector3(1.0f, 2.0f, 3.0f)));
    sectors.SetLimitsBox(Box(Vector3(-100.0f, -50.0f, -25.0f), Vector3(100.0f, 50.0f, 25.0f)));
}

std::string Saved(const SceneSectorManager& sectors, uint8 version = SceneFile::kVersion)
{
    File file;
    file.OpenInMemory(true);
    sectors.Save(file, version);
    return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetDataSize());
}

bool LoadBytes(SceneSectorManager& sectors, const std::string& bytes, uint8 version = SceneFile::kVersion)
{
    File file;
    file.OpenInMemory(true);
    file.AddData(uint32(bytes.size()), bytes.data());
    const bool loaded = sectors.Load(file, version, uint32(bytes.size()));
    // Holds for damaged sections too: a load has to notice that a size does not fit before it
    // reads, not after.
    EXPECT_FALSE(file.HasReadPastEnd());
    return loaded;
}

// Overwrites four bytes in place and leaves the length alone. The fields are packed, so an offset
// such as kSetSize need not be aligned, hence the memcpy.
void Put(std::string& bytes, uint32 offset, uint32 value) { std::memcpy(&bytes[offset], &value, sizeof value); }

// Right only while every earlier record has a 2-byte set. Record(3) is 52 + 3 * 47 = 193.
uint32 Record(uint32 index) { return kRecords + index * kRecordSize; }

void ExpectSameTree(const SceneSectorManager& actual, const SceneSectorManager& expected)
{
    ASSERT_EQ(actual.GetSectorCount(), expected.GetSectorCount());
    for (uint32 i = 0; i < expected.GetSectorCount(); ++i)
    {
        SCOPED_TRACE(i);
        const SceneSectorManager::Sector& a = actual.GetSector(i);
        const SceneSectorManager::Sector& e = expected.GetSector(i);
        EXPECT_EQ(a.iParent, e.iParent);
        EXPECT_EQ(a.iUpperChild, e.iUpperChild);
        EXPECT_EQ(a.iLowerChild, e.iLowerChild);
        EXPECT_EQ(a.iDepth, e.iDepth);
        EXPECT_EQ(a.iSplitAxis, e.iSplitAxis);
        EXPECT_EQ(a.fSplitPosition, e.fSplitPosition);
        Testing::ExpectBox(a.oBox, e.oBox.oMin, e.oBox.oMax, 0.0f);
        // Asserted first, so that the memcmp below does not run past the shorter set.
        ASSERT_EQ(a.oPVS.GetByteCount(), e.oPVS.GetByteCount());
        EXPECT_EQ(std::memcmp(a.oPVS.GetBytes(), e.oPVS.GetBytes(), e.oPVS.GetByteCount()), 0);
    }
}

TEST(SceneSectorManagerFileTest, TheSectionReadsBackWhatWasWritten)
{
    SceneSectorManager written;
    SetSettings(written);
    MakeNineSectors(written);
    const std::string bytes = Saved(written);
    // 52 bytes of settings, 9 records of 47 and the 24 bytes of the limits box make 499.
    ASSERT_EQ(bytes.size(), size_t(kRecords + 9 * kRecordSize + 24));
    SceneSectorManager read;
    ASSERT_TRUE(LoadBytes(read, bytes));
    ExpectSameTree(read, written);
    EXPECT_EQ(read.GetFlags(), 0x2u);
    EXPECT_EQ(read.GetMaxDepth(), 6);
    EXPECT_EQ(read.GetMaxContentCount(), 3);
    EXPECT_EQ(read.GetExtraSetting(), 5);
    Testing::ExpectBox(read.GetLimitsBox(), Vector3(-100.0f, -50.0f, -25.0f), Vector3(100.0f, 50.0f, 25.0f), 0.0f);
    Testing::ExpectBox(read.GetCameraRegionBox(), Vector3(-1.0f, -2.0f, -3.0f), Vector3(1.0f, 2.0f, 3.0f), 0.0f);
    Testing::ExpectNear(read.GetMinSectorSize(), Vector3(2.0f, 3.0f, 4.0f), 0.0f);
    EXPECT_EQ(Saved(read), bytes);
}

TEST(SceneSectorManagerFileTest, ASectionWithoutSectorsHasNoLimitsBoxAndKeepsTheTreeThere)
{
    SceneSectorManager empty;
    SetSettings(empty);
    const std::string bytes = Saved(empty);
    EXPECT_EQ(bytes.size(), size_t(kRecords));
    SceneSectorManager read;
    // The tree is there before the load, to show that a section with a count of 0 replaces the
    // settings but not the sectors.
    MakeNineSectors(read);
    ASSERT_TRUE(LoadBytes(read, bytes));
    EXPECT_EQ(read.GetSectorCount(), 9u);
    EXPECT_EQ(read.GetMaxDepth(), 6);
    // The limits box was not there to read.
    EXPECT_EQ(read.GetLimitsBox().oMax.x, 9999.0f);
}

TEST(SceneSectorManagerFileTest, DamagedSectionsAreRefusedWithALogLine)
{
    SceneSectorManager source;
    MakeNineSectors(source);
    const std::string good = Saved(source);
    struct Case
    {
        const char* pName;
        std::function<void(std::string&)> fnDamage;
        const char* pWhy;
    };
    // Each row breaks one rule of the section. The good one has 447 bytes after its settings; ten
    // records need 450 even with empty visible sets, so a count of 10 is already too many. A tree
    // is valid when only sector 0 has the parent 0xFFFFFFFF, parents come before their children,
    // parent and child name each other, and the axis is known. In the nine-sector tree, 9 is the
    // first index past the end, and sector 4 is a leaf.
    const Case cases[] = {
        {"cut in the settings", [](std::string& b) { b.resize(30); }, "the settings run past the section"},
        {"a count past the section", [](std::string& b) { Put(b, kCount, 10); }, "the sector count runs past the section"},
        {"one sector more than the records", [](std::string& b) { Put(b, kCount, 9 + 1); }, "the sector count runs past the section"},
        {"a huge count", [](std::string& b) { Put(b, kCount, 0xFFFFFFFF); }, "the sector count runs past the section"},
        {"a visible set past the section", [](std::string& b) { Put(b, Record(8) + kSetSize, 0x7FFFFFFF); },
         "a sector's visible set runs past the section"},
        {"cut in the limits box", [](std::string& b) { b.resize(b.size() - 10); }, "the limits box runs past the section"},
        {"a root with a parent", [](std::string& b) { Put(b, Record(0) + kParent, 0); }, "its indices do not make a tree"},
        {"a second root", [](std::string& b) { Put(b, Record(4) + kParent, 0xFFFFFFFF); }, "its indices do not make a tree"},
        {"a parent after its child", [](std::string& b) { Put(b, Record(3) + kParent, 5); }, "its indices do not make a tree"},
        {"a parent past the count", [](std::string& b) { Put(b, Record(3) + kParent, 900); }, "its indices do not make a tree"},
        {"a child past the count", [](std::string& b) { Put(b, Record(0) + kUpper, 9); }, "its indices do not make a tree"},
        {"a child before its parent", [](std::string& b) { Put(b, Record(3) + kLower, 2); }, "its indices do not make a tree"},
        {"a child of another parent", [](std::string& b) { Put(b, Record(0) + kLower, 3); }, "its indices do not make a tree"},
        {"a child naming itself", [](std::string& b) { Put(b, Record(4) + kUpper, 4); }, "its indices do not make a tree"},
        {"an unknown axis", [](std::string& b) { b[Record(1) + kAxis] = 4; }, "its indices do not make a tree"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        std::string bytes = good;
        c.fnDamage(bytes);
        SceneSectorManager read;
        LogRecorder log;
        EXPECT_FALSE(LoadBytes(read, bytes));
        EXPECT_EQ(read.GetSectorCount(), 0u);
        // The manager belongs to no scene here, so the name in the message is empty.
        EXPECT_EQ(LogRecorder::CountBeginningWith(std::string("Sectors of scene '' refused : ") + c.pWhy), 1u);
    }
}

TEST(SceneSectorManagerFileTest, VisibleSetsOfAnotherSizeAreLeftOutAndTheNextRecordReadInPlace)
{
    SceneSectorManager source;
    MakeNineSectors(source);
    std::string bytes = Saved(source);
    // Sector 2 stores three bytes, sector 5 none.
    Put(bytes, Record(2) + kSetSize, 3);
    // The extra byte moves all later records up by one, which is why sector 5 is patched at
    // Record(5) + 1. Its size is set to 0 and its two bytes are taken out, so every record still
    // matches its own stated size.
    bytes.insert(Record(2) + kSetBytes, 1, '\xFF');
    Put(bytes, Record(5) + 1 + kSetSize, 0);
    bytes.erase(Record(5) + 1 + kSetBytes, 2);
    SceneSectorManager read;
    LogRecorder log;
    ASSERT_TRUE(LoadBytes(read, bytes));
    // Two sets are dropped, yet the warning comes once for the whole tree.
    EXPECT_EQ(LogRecorder::CountBeginningWith("Sectors of scene '' : visible sets of another size than the tree's are left out"), 1u);
    ASSERT_EQ(read.GetSectorCount(), 9u);
    EXPECT_FALSE(read.GetSector(2).oPVS.HasBuffer());
    EXPECT_FALSE(read.GetSector(5).oPVS.HasBuffer());
    // Sector 2 sees everything now; the others keep their sets and their boxes.
    EXPECT_TRUE(read.IsPotentiallyVisible(2, 7));
    // Sector 3 kept its set, which holds only 3 and 4.
    EXPECT_FALSE(read.IsPotentiallyVisible(3, 7));
    EXPECT_TRUE(read.IsPotentiallyVisible(3, 4));
    // A box follows its sector's set in the record, so a set skipped by the wrong length would
    // show up here as a wrong box.
    for (uint32 i = 0; i < 9; ++i)
        Testing::ExpectBox(read.GetSector(i).oBox, source.GetSector(i).oBox.oMin, source.GetSector(i).oBox.oMax, 0.0f);
    EXPECT_EQ(read.GetLimitsBox().oMax.x, 9999.0f);
}

// Whole scene files.
class SceneSectorsFileTest : public Testing::SceneTest
{
protected:
    Scene* LoadScene(const std::string& name, const SceneDescription& description)
    {
        // The file exists only in the in-memory game files, under the path the scene's name leads
        // to. The load has to succeed even when the sector section in it is refused.
        Testing::GameFiles::Files()["Scenes/" + name + ".scn"] = FileBytes(description);
        Scene* scene = pKernel->GetSceneFactory()->GetScene(name.c_str(), "");
        EXPECT_NE(scene, nullptr);
        aScenes.push_back(scene);
        EXPECT_TRUE(scene->Load());
        return scene;
    }

    static std::string FileBytes(const SceneDescription& description)
    {
        Buffer bytes;
        EXPECT_TRUE(Tools::SceneFileWriter::WriteToBuffer(description, bytes));
        return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetDataSize());
    }

    // What a save writes after the header (the tag and the version), kept in memory.
    static std::string SavedContent(Scene* scene)
    {
        File file;
        file.OpenInMemory(true);
        scene->WriteContent(file);
        return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetDataSize());
    }
    // Cut from the front of FileBytes before comparing it with SavedContent, which has no header.
    static constexpr size_t kHeaderSize = 8;
};

TEST_F(SceneSectorsFileTest, TreesOfEveryVersionLoadAndSaveBackAsTheNewestHoldsThem)
{
    // The versions sit on both sides of each change in the layout: 29 and 30 for the flags, 34 and
    // 35 for the extra setting and the camera region, 38 and 39 for the limits box.
    for (const uint8 version : {22, 29, 30, 34, 35, 38, 39, 42, 43})
    {
        SCOPED_TRACE(int(version));
        SceneSectorManager written;
        SetSettings(written);
        MakeNineSectors(written);
        SceneDescription file;
        file.iVersion = version;
        file.pSectors = &written;
        Scene* scene = LoadScene("Sectors" + std::to_string(version), file);
        ExpectSameTree(scene->GetSectorManager(), written);
        // What the version does not hold keeps its default.
        SceneSectorManager expected;
        MakeNineSectors(expected);
        SetSettings(expected);
        // The steps add up for older files. Version 34 keeps its flags but gets the extra setting
        // 8 and the default camera region and limits boxes; version 29 loses the flags as well.
        if (version < 30)
            expected.SetFlags(0);
        if (version < 35)
        {
            expected.SetExtraSetting(8);
            expected.SetCameraRegionBox(SceneSectorManager().GetCameraRegionBox());
        }
        if (version < 39)
            expected.SetLimitsBox(SceneSectorManager().GetLimitsBox());
        SceneDescription newest;
        newest.pSectors = &expected;
        EXPECT_EQ(SavedContent(scene), FileBytes(newest).substr(kHeaderSize));
    }
}

TEST_F(SceneSectorsFileTest, AFileWithoutAUsableTreeIsSectorizedAtLoad)
{
    struct Case
    {
        const char* pName;
        std::function<void(SceneDescription&, SceneSectorManager&)> fnPrepare;
        const char* pWarning;
    };
    // Four ways to end up without a tree: a version too old to have the section, a section with no
    // sectors, a root box with no height, and indices that contradict each other. Only the last
    // one is reported as refused; the others lead to sectorizing without a warning checked here.
    const Case cases[] = {
        {"before sectors", [](SceneDescription& d, SceneSectorManager&) { d.iVersion = SceneFile::kVersionSectors - 1; }, nullptr},
        {"no sectors", [](SceneDescription&, SceneSectorManager&) {}, nullptr},
        {"a flat root",
         [](SceneDescription&, SceneSectorManager& s) { s.CreateRoot(Box(Vector3(-1.0f, 0.0f, -1.0f), Vector3(1.0f, 0.0f, 1.0f))); }, nullptr},
        {"a damaged tree",
         [](SceneDescription& d, SceneSectorManager& s)
         {
             MakeNineSectors(s);
             std::string bytes = Saved(s);
             Put(bytes, Record(3) + kParent, 5);
             // The patched bytes are handed over raw, because the manager itself still holds a
             // sound tree and would be written as one.
             d.aSectorsContent.AddEmpty(uint32(bytes.size()));
             std::memcpy(d.aSectorsContent.begin(), bytes.data(), bytes.size());
         },
         "Sectors of scene 'Damaged' refused : its indices do not make a tree"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        SceneDescription description;
        SceneSectorManager sectors;
        c.fnPrepare(description, sectors);
        description.pSectors = &sectors;
        LogRecorder log;
        const std::string name = c.pWarning ? "Damaged" : "Plain";
        Scene* scene = LoadScene(name, description);
        if (c.pWarning)
        {
            EXPECT_EQ(LogRecorder::CountBeginningWith(c.pWarning), 1u);
        }
        EXPECT_EQ(LogRecorder::CountBeginningWith("Sectorizing scene '" + name + "'"), 1u);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Scene '" + name + "' successfully sectorized (1 sectors)"), 1u);
        // The scene has no objects, so the tree built for it is a single sector with a zero box.
        ASSERT_EQ(scene->GetSectorManager().GetSectorCount(), 1u);
        EXPECT_TRUE(scene->GetSectorManager().GetSector(0).oBox.IsZero());
        scene->Clear();
        EXPECT_EQ(scene->GetSectorManager().GetSectorCount(), 0u);
    }
}

TEST_F(SceneSectorsFileTest, ASmallestSectorSizeThatIsNotPositiveBuildsWithTheDefault)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* pName;
        Vector3 vSize;
        const char* pWarning;
    };
    // The default of 16 replaces only the axes that are not above zero: (-0, 4, -1e-30) becomes 16
    // 4 16. Negative zero counts as not positive. NaN fails every ordered comparison, so a check
    // for "size <= 0" would let it through, while "not size > 0" catches it.
    const Case cases[] = {
        {"zero", Vector3(0.0f, 0.0f, 0.0f), "Scene 'Odd' is sectorized with the smallest sector size 16 16 16, not 0 0 0"},
        {"negative on one axis", Vector3(-0.0f, 4.0f, -1e-30f), "Scene 'Odd' is sectorized with the smallest sector size 16 4 16, not -0 4 -1e-30"},
        {"not a number", Vector3(nan, 2.0f, 2.0f), "Scene 'Odd' is sectorized with the smallest sector size 16 2 2, not nan 2 2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        // An empty scene has a zero box: without a floor on the size it would be halved to the
        // deepest level.
        SceneSectorManager written;
        written.SetMaxDepth(0xFFFF);
        written.SetMinSectorSize(c.vSize);
        SceneDescription description;
        description.pSectors = &written;
        LogRecorder log;
        Scene* scene = LoadScene("Odd", description);
        EXPECT_EQ(LogRecorder::CountBeginningWith(c.pWarning), 1u);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Scene 'Odd' successfully sectorized (1 sectors)"), 1u);
        EXPECT_EQ(scene->GetSectorManager().GetSectorCount(), 1u);
        // The setting is held as the file gave it.
        EXPECT_EQ(std::memcmp(&scene->GetSectorManager().GetMinSectorSize(), &c.vSize, sizeof(Vector3)), 0);
        scene->Clear();
    }
}
}
}
