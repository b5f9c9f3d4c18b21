/*
 * Checks how a sound bank maps indices to sounds, through loading, editing and saving. Bank files
 * are written by the fixture's WriteBank or by hand through the resource header writer, then
 * loaded by name through the resource factory. A bank stores sound names, so the tones those names
 * refer to are put on disk in SetUp before a bank is loaded. The index limit is one past the
 * highest filled index, and gaps below it read as null.
 */
#include "Tests/EngineCore/HighLevel/Sound/SoundKernelTestSupport.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "Tests/Support/LogRecorder.h"

#include <map>

namespace Quorin::EngineCore::Testing
{
namespace
{
class SoundBankTest : public SoundRoomKernelTest
{
protected:
    void SetUp() override
    {
        SoundRoomKernelTest::SetUp();
        for (const char* name : {"A", "B", "C"})
            WriteSound(name);
    }
    // Walks up to the index limit and skips gaps, so comparing two maps checks both which indices
    // are filled and with which sound.
    static std::map<uint32, std::string> Contents(const SoundBank* bank)
    {
        std::map<uint32, std::string> contents;
        for (uint32 i = 0; i < bank->GetIndexLimit(); ++i)
            if (const SNDSound* sound = bank->GetSound(i))
                contents[i] = sound->GetName().GetBuffer();
        return contents;
    }
};

TEST_F(SoundBankTest, EveryVersionLoads)
{
    // aEntries is written in the order given, and aLoaded is what must come out. In "Two" the
    // entries run 5 then 2, so file order does not matter, and the limit is 5 + 1 = 6. WriteBank
    // leaves the indices out for version 1, so the zeros in "One" never reach the file.
    struct Case
    {
        const char* pName;
        uint8 iVersion;
        std::vector<std::pair<uint32, std::string>> aEntries;
        std::map<uint32, std::string> aLoaded;
        uint32 iLimit;
    };
    const Case cases[] = {
        // Version 1 has no indices: a sound's position is its index, an empty name keeps its place.
        {"One", 1, {{0, "A"}, {0, ""}, {0, "C"}}, {{0, "A"}, {2, "C"}}, 3},
        {"Two", 2, {{5, "A"}, {2, "B"}}, {{2, "B"}, {5, "A"}}, 6},
        // A sound that does not load leaves its index empty and the bank loads.
        {"Missing", 2, {{1, "Nowhere"}, {4, "C"}}, {{4, "C"}}, 5},
        {"Empty", 2, {}, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        WriteBank(c.pName, c.iVersion, c.aEntries);
        SoundBank* bank = GetBank(c.pName);
        ASSERT_NE(bank, nullptr);
        EXPECT_EQ(Contents(bank), c.aLoaded);
        EXPECT_EQ(bank->GetIndexLimit(), c.iLimit);
    }
}

TEST_F(SoundBankTest, DamagedOrNewerFilesAreRefused)
{
    LogRecorder log;
    WriteBank("Newer", 3, {{0, "A"}});
    EXPECT_EQ(GetBank("Newer"), nullptr);
    // A count the file cannot hold allocates nothing and fails.
    Resource* bank = SoundFactory()->CreateResource(SoundBank::kResourceType, "Forged", String(), false);
    File file;
    ASSERT_TRUE(bank->OpenForSaveAndWriteHeader(file, 2, String()));
    // 0x40000000 entries at 8 bytes each make the 8589934592 bytes named in the log. That product
    // is 2 to the 33rd and would wrap to 0 in 32 bits, so the size check has to be done in a wider
    // type.
    file << uint32(0x40000000);
    file.Close();
    bank->Release();
    EXPECT_EQ(GetBank("Forged"), nullptr);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Sound bank of 8589934592 bytes runs past the end of"), 1u);
}

TEST_F(SoundBankTest, SettingSoundsMovesTheIndexLimitAndHoldsOneReferenceEach)
{
    WriteBank("Two", 2, {{5, "A"}, {2, "B"}});
    SoundBank* bank = GetBank("Two");
    ASSERT_NE(bank, nullptr);
    SNDSound* a = bank->GetSound(5);
    ASSERT_NE(a, nullptr);
    const uint32 references = a->GetReferenceCount();
    // Setting the sound already held must leave its count unchanged on balance.
    EXPECT_TRUE(bank->SetSound(5, a));
    EXPECT_EQ(a->GetReferenceCount(), references);
    EXPECT_TRUE(bank->SetSound(5, nullptr));
    EXPECT_EQ(a->GetReferenceCount(), references - 1);
    // With index 5 cleared, the highest filled index is 2, so the limit falls from 6 to 3.
    // Clearing index 7, beyond the limit, must not raise it again.
    EXPECT_EQ(bank->GetIndexLimit(), 3u);
    EXPECT_EQ(bank->GetSound(3), nullptr);
    EXPECT_TRUE(bank->SetSound(7, nullptr));
    EXPECT_EQ(bank->GetIndexLimit(), 3u);
}

TEST_F(SoundBankTest, SavesInIndexOrderAndReadsBackTheSame)
{
    SoundBank* bank = static_cast<SoundBank*>(SoundFactory()->CreateResource(SoundBank::kResourceType, "Saved", String(), true));
    ASSERT_NE(bank, nullptr);
    // CreateResource does not register the bank with the fixture as GetBank does; adding it here
    // lets TearDown release it.
    aHeld.push_back(bank);
    EXPECT_TRUE(bank->SetSound(9, GetSound("C")));
    EXPECT_TRUE(bank->SetSound(1, GetSound("A")));
    EXPECT_TRUE(bank->SetSound(4, GetSound("B")));
    ASSERT_TRUE(bank->Save(String()));
    Array<ResourceRef> references;
    EXPECT_TRUE(bank->CollectReferencedResources(ResourceKind::kAny, references, false));
    EXPECT_EQ(references[0].sName, String("A"));

    // The file, read as the loader reads it: entries by ascending index.
    File file;
    uint8 version = 0;
    ASSERT_TRUE(bank->OpenForLoadAndReadHeader(file, version, SoundBank::kVersion));
    EXPECT_EQ(version, 2);
    uint32 count = 0;
    file >> count;
    ASSERT_EQ(count, 3u);
    std::vector<std::pair<uint32, std::string>> entries;
    for (uint32 i = 0; i < count; ++i)
    {
        uint32 index = 0;
        String name;
        file >> index >> name;
        entries.emplace_back(index, name.GetBuffer());
    }
    EXPECT_EQ(entries, (std::vector<std::pair<uint32, std::string>>{{1, "A"}, {4, "B"}, {9, "C"}}));
    file.Close();
    ASSERT_TRUE(bank->Reload());
    EXPECT_EQ(Contents(bank), (std::map<uint32, std::string>{{1, "A"}, {4, "B"}, {9, "C"}}));
}
}
}
