/*
 * Exercises a bank that maps numeric indices to animation clips, filled either from a file or by
 * hand. The file tests describe clips and banks, write them through the fixture, load the bank
 * with GetBank and compare its table with the expected one; clip files must exist before a bank
 * naming them is loaded. The hand-made cases create resources without loading them and follow
 * reference counts as entries are set, replaced and cleared. Saving is checked by parsing the
 * written file, not just by asking the bank in memory. References obtained by a test are released
 * at its end, because counts and unloading depend on them.
 */
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"

#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "Tests/Support/AnimationTestSupport.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using Tools::BankDescription;
using Tools::AnimClipDescription;

// Offers two routes to a resource: the Write helpers put a file on disk for GetBank to load, while
// MakeClip and MakeBank create an object that needs no file. Either way the test owns one
// reference and must release it.
class AnimBankTest : public Testing::AnimationResourceTest
{
protected:
    // A clip of one keyed channel named after the clip, so tests can tell clips apart.
    void WriteNamedClip(const std::string& name)
    {
        AnimClipDescription clip;
        AnimClipDescription::Track& track = clip.AddTrack(clip.AddChannel(name.c_str()), AnimChannel::kTrackTranslation, AnimCurve::kTypeVector3);
        clip.AddKey(track, 0, 1, 2, 3);
        WriteClip(name, clip);
    }

    // Index → clip name.
    static std::map<uint32, std::string> Contents(const AnimBank* bank)
    {
        // Being sorted by index, the map compares equal whatever order the table keeps; file order
        // is what ReadEntries checks.
        std::map<uint32, std::string> contents;
        const AnimBank::ClipTable& clips = bank->GetClips();
        for (uint32 i = 0; i < clips.GetCount(); ++i)
            contents[clips.GetKeyAt(i)] = clips.GetAt(i)->GetName().GetBuffer();
        return contents;
    }

    // The (index, name) entries of a bank file in file order.
    static std::vector<std::pair<uint32, std::string>> ReadEntries(const std::string& path, uint8& version)
    {
        std::vector<std::pair<uint32, std::string>> entries;
        File file;
        // ReadHead hands back the entry count, fills in the version and leaves the file at the
        // first entry. The loop then expects the version 2 layout, an index followed by a name.
        const uint32 count = Testing::ReadHead(file, path, version);
        for (uint32 i = 0; i < count; ++i)
        {
            uint32 index = 0;
            String name;
            file >> index >> name;
            entries.emplace_back(index, name.GetBuffer());
        }
        return entries;
    }

    AnimClip* MakeClip(const char* name)
    {
        // The last argument, false, creates the clip without loading it, so no file of that name
        // is needed. The check is an EXPECT because ASSERT macros can't be used in a function that
        // returns a value.
        Resource* clip = oFactory.CreateResource(AnimClip::kResourceType, name, String(), false);
        EXPECT_NE(clip, nullptr);
        return static_cast<AnimClip*>(clip);
    }
    AnimBank* MakeBank(const char* name)
    {
        Resource* bank = oFactory.CreateResource(AnimBank::kResourceType, name, String(), false);
        EXPECT_NE(bank, nullptr);
        return static_cast<AnimBank*>(bank);
    }
};

TEST_F(AnimBankTest, CreateMakesAnEmptySaveableBankInAnimationMemory)
{
    // The count is taken first so that only the difference matters. An empty bank adds exactly one
    // block: its table takes none under this tag until it holds something.
    const uint32 blocks = Memory::GetTagAllocationCount(kMemoryTagAnimations);
    Resource* resource = nullptr;
    ASSERT_TRUE(AnimBank::Create(resource));
    EXPECT_EQ(resource->GetType(), 10u);
    EXPECT_EQ(resource->GetReferenceCount(), 1u);
    EXPECT_EQ(resource->GetStateFlags(), uint32(Resource::kStateSaveable));
    EXPECT_EQ(static_cast<AnimBank*>(resource)->GetClips().GetCount(), 0u);
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagAnimations), blocks + 1);
    resource->Release();
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagAnimations), blocks);
}

TEST_F(AnimBankTest, EveryVersionResolvesItsIndices)
{
    for (const char* clip : {"Walk", "Run", "Jump"})
        WriteNamedClip(clip);
    // Versions 0 and 1 number entries by position and pay no heed to the index given here: three
    // entries marked 9 come out as 0, 1 and 2. Version 2 uses the stored index, so gaps such as 3,
    // 7, 100 survive. In the third case positions still advance past entries that resolve to
    // nothing, which is why Walk lands on 3 and not on 1.
    const struct
    {
        uint8 iVersion;
        std::vector<std::pair<uint32, const char*>> aEntries;
        std::map<uint32, std::string> oExpected;
    } cases[] = {
        {0, {{0, "Walk"}, {0, "Run"}}, {{0, "Walk"}, {1, "Run"}}},
        {1, {{9, "Walk"}, {9, "Run"}, {9, "Jump"}}, {{0, "Walk"}, {1, "Run"}, {2, "Jump"}}},
        // Unset and unknown entries leave their index absent.
        {1, {{0, ""}, {0, "Jump"}, {0, "Missing"}, {0, "Walk"}}, {{1, "Jump"}, {3, "Walk"}}},
        {2, {{7, "Walk"}, {3, "Run"}, {100, "Jump"}}, {{3, "Run"}, {7, "Walk"}, {100, "Jump"}}},
        // A later entry of an index takes its place.
        {2, {{5, "Walk"}, {5, "Run"}}, {{5, "Run"}}},
    };
    uint32 number = 0;
    for (const auto& test : cases)
    {
        BankDescription description;
        description.iVersion = test.iVersion;
        for (const auto& [index, name] : test.aEntries)
            description.AddEntry(index, name);
        const std::string name = "Bank" + std::to_string(number++);
        WriteBank(name, description);
        LogRecorder log;
        AnimBank* bank = GetBank(name.c_str());
        ASSERT_NE(bank, nullptr) << name;
        EXPECT_EQ(Contents(bank), test.oExpected) << name;
        for (const auto& [index, clipName] : test.oExpected)
        {
            AnimClip* clip = bank->GetClip(index);
            ASSERT_NE(clip, nullptr);
            // A channel's ID is the checksum of its name, and WriteNamedClip names the channel
            // after the clip. Finding it proves that the clip's contents were loaded, not just
            // that a clip of that name exists.
            EXPECT_NE(clip->GetChannel(Crc32::Compute(uint32(clipName.size()), clipName.c_str(), 0)), nullptr);
        }
        // No case uses index 1000; asking for an absent index gives null.
        EXPECT_EQ(bank->GetClip(1000), nullptr);
        bank->Release();
    }
}

TEST_F(AnimBankTest, OldBanksAreSavedAsVersionTwoInIndexOrder)
{
    for (const char* clip : {"Walk", "Run", "Jump"})
        WriteNamedClip(clip);
    // All three entries carry index 0, harmless in version 1 where position decides. The save has
    // to write out the resolved 0, 1, 2, or a version 2 reader would fold them into one entry.
    BankDescription old;
    old.iVersion = 1;
    for (const char* clip : {"Walk", "Run", "Jump"})
        old.AddEntry(0, clip);
    WriteBank("Old", old);
    BankDescription unordered;
    unordered.AddEntry(7, "Walk");
    unordered.AddEntry(3, "Run");
    WriteBank("Unordered", unordered);

    const struct
    {
        const char* pBank;
        std::vector<std::pair<uint32, std::string>> aSaved;
    } cases[] = {
        {"Old", {{0, "Walk"}, {1, "Run"}, {2, "Jump"}}},
        {"Unordered", {{3, "Run"}, {7, "Walk"}}},
    };
    for (const auto& test : cases)
    {
        AnimBank* bank = GetBank(test.pBank);
        ASSERT_NE(bank, nullptr);
        // An empty path saves over the file the bank was loaded from, so BankPath finds the new
        // contents and the Reload below reads them too.
        ASSERT_TRUE(bank->Save(String()));
        uint8 version = 0;
        EXPECT_EQ(ReadEntries(BankPath(test.pBank), version), test.aSaved);
        EXPECT_EQ(version, 2);
        ASSERT_TRUE(bank->Reload());
        EXPECT_EQ(bank->GetClips().GetCount(), test.aSaved.size());
        bank->Release();
    }
}

TEST_F(AnimBankTest, SetClipHoldsOneReferencePerIndex)
{
    AnimBank* bank = MakeBank("Moves");
    AnimClip* walk = MakeClip("Walk");
    AnimClip* run = MakeClip("Run");

    // Clearing an index that was never set succeeds and must not leave a null entry behind.
    EXPECT_TRUE(bank->SetClip(4, nullptr));
    EXPECT_EQ(bank->GetClips().GetCount(), 0u);
    // One reference belongs to the test and one to the bank, hence 2. Setting the same clip at the
    // same index again changes nothing, while a second index takes a reference of its own and
    // makes it 3.
    EXPECT_TRUE(bank->SetClip(4, walk));
    EXPECT_EQ(walk->GetReferenceCount(), 2u);
    EXPECT_TRUE(bank->SetClip(4, walk));
    EXPECT_EQ(walk->GetReferenceCount(), 2u);
    EXPECT_TRUE(bank->SetClip(9, walk));
    EXPECT_EQ(walk->GetReferenceCount(), 3u);

    // Replacing drops the old clip's reference for this index only: walk goes from 3 to 2 because
    // index 9 still holds it.
    EXPECT_TRUE(bank->SetClip(4, run));
    EXPECT_EQ(walk->GetReferenceCount(), 2u);
    EXPECT_EQ(run->GetReferenceCount(), 2u);
    EXPECT_EQ(bank->GetClip(4), run);

    // Null removes the entry, releasing run and leaving index 9 as the only one in the table.
    EXPECT_TRUE(bank->SetClip(4, nullptr));
    EXPECT_EQ(run->GetReferenceCount(), 1u);
    EXPECT_EQ(bank->GetClip(4), nullptr);
    EXPECT_EQ(bank->GetClips().GetCount(), 1u);

    bank->Clear();
    EXPECT_EQ(walk->GetReferenceCount(), 1u);
    EXPECT_EQ(bank->GetClips().GetCount(), 0u);

    // Destroying a bank that still holds a clip must release it as Clear does. The test's own
    // reference keeps run alive so its count can be read afterwards.
    EXPECT_TRUE(bank->SetClip(1, run));
    bank->Release();
    EXPECT_EQ(run->GetReferenceCount(), 1u);
    walk->Release();
    run->Release();
}

TEST_F(AnimBankTest, BanksShareTheirClipsThroughTheFactory)
{
    WriteNamedClip("Walk");
    BankDescription description;
    description.AddEntry(0, "Walk");
    WriteBank("First", description);
    // The description is extended, not restarted, so the second bank names Walk at both 0 and 1.
    description.AddEntry(1, "Walk");
    WriteBank("Second", description);

    AnimBank* first = GetBank("First");
    AnimBank* second = GetBank("Second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    AnimClip* walk = first->GetClip(0);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(second->GetClip(0), walk);
    EXPECT_EQ(second->GetClip(1), walk);
    // One reference from the first bank and two from the second. GetClip adds none, so the
    // pointers fetched above don't count.
    EXPECT_EQ(walk->GetReferenceCount(), 3u);

    first->Release();
    EXPECT_EQ(walk->GetReferenceCount(), 2u);
    second->Release();
    // Only the banks held the clip, so the last release unloads it; walk must not be used from
    // here on.
    EXPECT_FALSE(oFactory.IsResourceLoaded(AnimClip::kResourceType, "Walk", String()));
}

TEST_F(AnimBankTest, ClipNamesAreReadUnderTheBanksFolder)
{
    AnimClipDescription clip;
    clip.AddKey(clip.AddTrack(clip.AddChannel("Hips"), AnimChannel::kTrackTranslation, AnimCurve::kTypeVector3), 0, 1, 1, 1);
    Buffer bytes;
    ASSERT_TRUE(Tools::AnimClipWriter::WriteToBuffer(clip, bytes));
    // The folder comes before Resources on disk but leads the resource name:
    // Hero/Resources/AnimClips/Walk.ani is the clip "Hero/Walk".
    WriteBytes("Hero/Resources/AnimClips/Walk.ani", bytes);
    BankDescription bank;
    bank.AddEntry(2, "Walk");
    ASSERT_TRUE(Tools::BankWriter::WriteToBuffer(bank, bytes));
    WriteBytes("Hero/Resources/AnimBanks/Moves.anb", bytes);

    AnimBank* moves = GetBank("Hero/Moves");
    ASSERT_NE(moves, nullptr);
    ASSERT_NE(moves->GetClip(2), nullptr);
    EXPECT_STREQ(moves->GetClip(2)->GetName().GetBuffer(), "Hero/Walk");
    // The bank stores plain "Walk", which resolves under Hero only while that bank is loading. The
    // kernel's prefix must be empty again afterwards, or later loads would look in the wrong
    // folder.
    EXPECT_TRUE(Kernel::GetInstance()->GetResourcePathPrefix().IsEmpty());
    moves->Release();
}

TEST_F(AnimBankTest, ReferencesNameEachClipOnce)
{
    AnimBank* bank = MakeBank("Moves");
    AnimClip* walk = MakeClip("Walk");
    AnimClip* run = MakeClip("Run");
    ASSERT_TRUE(bank->SetClip(5, walk));
    ASSERT_TRUE(bank->SetClip(2, run));
    ASSERT_TRUE(bank->SetClip(8, walk));
    Array<ResourceRef> references;
    // An entry already in the list must stay first and untouched, as results are appended.
    references.Add(ResourceRef{2, "Wall"});
    // Clips are gathered in index order, 2, 5, 8, so Run comes before Walk, and the second Walk at
    // 8 is dropped. Type 9 is the clip type.
    EXPECT_TRUE(bank->CollectReferencedResources(ResourceKind::kAny, references, false));
    ASSERT_EQ(references.GetCount(), 3u);
    EXPECT_EQ(references[1], (ResourceRef{9, "Run"}));
    EXPECT_EQ(references[2], (ResourceRef{9, "Walk"}));
    // The return value tells whether anything was added; with both clips already listed it is
    // false.
    EXPECT_FALSE(bank->CollectReferencedResources(ResourceKind::kAny, references, false));
    bank->Release();
    walk->Release();
    run->Release();
}

TEST_F(AnimBankTest, MissingBadAndForgedFiles)
{
    {
        LogRecorder log;
        EXPECT_EQ(GetBank("Nowhere"), nullptr);
    }
    BankDescription badTag;
    badTag.sTag = "RwQ";
    WriteBank("BadTag", badTag);
    EXPECT_EQ(GetBank("BadTag"), nullptr);

    WriteNamedClip("Walk");
    BankDescription forged;
    forged.AddEntry(0, "Walk");
    Buffer bytes;
    ASSERT_TRUE(Tools::BankWriter::WriteToBuffer(forged, bytes));
    // The entry count sits right after the 8-byte header. At 8 bytes an entry this claims 2^31 * 8
    // = 17179869184 bytes, a product that would wrap to 0 in 32 bits and pass a size check, so it
    // has to be computed wider.
    const uint32 count = 0x80000000u;
    bytes.SetDataAt(4, &count, 8);
    WriteBytes("Resources/AnimBanks/Forged.anb", bytes);
    LogRecorder log;
    AnimBank* bank = GetBank("Forged");
    // A refused table does not fail the load: the bank exists but is empty, unlike a wrong tag,
    // which gives no bank at all.
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->GetClips().GetCount(), 0u);
    EXPECT_EQ(log.CountBeginningWith("Animation bank clip table of 17179869184 bytes runs past the end of"), 1u);
    bank->Release();
}
}
}
