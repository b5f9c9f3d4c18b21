/*
 * Checks that option 61 of a game drives the static AnimClip flag, and that a bank made by the
 * kernel's resource factory holds its clip by a reference.
 */
#include "Tests/Support/GameTestSupport.h"

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::GameTest;

class GameAnimationTest : public GameTest
{
protected:
    void TearDown() override
    {
        GameTest::TearDown();
        // The flag is static, so a value left here would reach the next test.
        AnimClip::SetGlobalFlag(false);
    }
};

TEST_F(GameAnimationTest, TheBakeOptionReachesTheClips)
{
    // Cleared first, so the true below can only come from making the game.
    AnimClip::SetGlobalFlag(false);
    Game* game = NewGame();
    // On by default.
    EXPECT_TRUE(AnimClip::GetGlobalFlag());
    game->SetOption(61, 0, true);
    EXPECT_FALSE(AnimClip::GetGlobalFlag());
    game->SetOption(61, 7, true);
    EXPECT_TRUE(AnimClip::GetGlobalFlag());
}

TEST_F(GameAnimationTest, TheKernelsFactoryMakesClipsAndBanks)
{
    ResourceFactory* factory = pKernel->GetResourceFactory();
    Resource* clip = factory->CreateTemporaryResource(AnimClip::kResourceType);
    Resource* bank = factory->CreateTemporaryResource(AnimBank::kResourceType);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(bank, nullptr);
    // The bank adds its own reference, 1 to 2, and gives it back when it goes.
    EXPECT_TRUE(static_cast<AnimBank*>(bank)->SetClip(0, static_cast<AnimClip*>(clip)));
    EXPECT_EQ(clip->GetReferenceCount(), 2u);
    bank->Release();
    EXPECT_EQ(clip->GetReferenceCount(), 1u);
    clip->Release();
}
}
}
