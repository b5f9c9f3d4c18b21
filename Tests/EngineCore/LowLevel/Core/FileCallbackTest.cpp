#include "EngineCore/LowLevel/Core/File.h"

#include "Tests/Support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace Quorin::EngineCore
{
namespace
{
using Quorin::Testing::WaitUntil;

// A callback's own user data: a call that gets another pair's data counts a mismatch.
struct PairData
{
    std::atomic<uint32> iCalls{0};
    std::atomic<uint32>* pMismatches = nullptr;
};

PairData* gFirstPair = nullptr;
PairData* gSecondPair = nullptr;

template <PairData** Own>
bool ServeOwnPair(String&, Buffer& file, float&, uint32&, uint32&, void* userData)
{
    PairData& data = *static_cast<PairData*>(userData);
    if (&data != *Own)
        data.pMismatches->fetch_add(1);
    data.iCalls.fetch_add(1);
    return file.AddData(1, "x");
}

bool OpenThroughCallback()
{
    File file;
    return file.OpenForLoad("Callback/Pair");
}

class FileCallbackThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oFirst.pMismatches = &iMismatches;
        oSecond.pMismatches = &iMismatches;
        gFirstPair = &oFirst;
        gSecondPair = &oSecond;
    }
    void TearDown() override
    {
        File::SetOpenFileCallback(nullptr, nullptr);
        gFirstPair = gSecondPair = nullptr;
    }

    void SetFirst() { File::SetOpenFileCallback(&ServeOwnPair<&gFirstPair>, &oFirst); }
    void SetSecond() { File::SetOpenFileCallback(&ServeOwnPair<&gSecondPair>, &oSecond); }

    std::atomic<uint32> iMismatches{0};
    PairData oFirst;
    PairData oSecond;
};

TEST_F(FileCallbackThreads, AThreadOpeningFilesAlwaysGetsTheUserDataOfTheCallbackItCalls)
{
    constexpr uint32 kOpens = 20000;
    SetFirst();
    std::atomic<bool> done{false};
    std::atomic<uint32> failedOpens{0};
    std::thread opener([&] {
        for (uint32 i = 0; i < kOpens; ++i)
            if (!OpenThroughCallback())
                failedOpens.fetch_add(1);
        done.store(true);
    });
    for (uint32 switches = 0; !done.load(); ++switches)
        switches % 2 ? SetFirst() : SetSecond();
    opener.join();
    EXPECT_EQ(iMismatches.load(), 0u);
    EXPECT_EQ(failedOpens.load(), 0u);
    EXPECT_EQ(oFirst.iCalls.load() + oSecond.iCalls.load(), kOpens);
}

// The first pair's callback holds its call until the second pair has served another open: by then
// the switch has happened, yet the setter may not have returned, since the first pair's data is in use.
std::atomic<bool> gHeldCallEntered{false};
std::atomic<bool> gSetterReturned{false};
std::atomic<bool> gSetterReturnedDuringHeldCall{false};

bool HoldUntilTheSecondPairServes(String&, Buffer& file, float&, uint32&, uint32&, void* userData)
{
    const PairData& first = *static_cast<const PairData*>(userData);
    // Only the first call is held; later ones (opens made before the switch) fail at once.
    if (gHeldCallEntered.exchange(true))
        return false;
    const bool served = WaitUntil([] { return gSecondPair->iCalls.load() > 0; });
    gSetterReturnedDuringHeldCall.store(gSetterReturned.load());
    return served && &first == gFirstPair && file.AddData(1, "x");
}

TEST_F(FileCallbackThreads, SettingACallbackWaitsForCallsOfTheOldPairButNotForNewOnes)
{
    gHeldCallEntered.store(false);
    gSetterReturned.store(false);
    gSetterReturnedDuringHeldCall.store(false);
    File::SetOpenFileCallback(&HoldUntilTheSecondPairServes, &oFirst);
    std::atomic<bool> heldOpened{false};
    std::thread held([&] { heldOpened.store(OpenThroughCallback()); });
    ASSERT_TRUE(WaitUntil([] { return gHeldCallEntered.load(); }));
    std::thread setter([&] {
        SetSecond();
        gSetterReturned.store(true);
    });
    // Opens begun after the switch are served by the second pair while the held call runs.
    EXPECT_TRUE(WaitUntil([] { return OpenThroughCallback() && gSecondPair->iCalls.load() > 0; }));
    held.join();
    setter.join();
    EXPECT_TRUE(heldOpened.load());
    EXPECT_FALSE(gSetterReturnedDuringHeldCall.load());
    EXPECT_EQ(iMismatches.load(), 0u);
}

// A callback that switches callbacks does not wait for its own call to end.
bool SwitchOffFromInside(String&, Buffer& file, float&, uint32&, uint32&, void*)
{
    File::SetOpenFileCallback(nullptr, nullptr);
    return file.AddData(1, "x");
}

TEST_F(FileCallbackThreads, ACallbackMaySetTheCallbackItself)
{
    File::SetOpenFileCallback(&SwitchOffFromInside, nullptr);
    EXPECT_TRUE(OpenThroughCallback());
    EXPECT_FALSE(OpenThroughCallback());
}
}
}
