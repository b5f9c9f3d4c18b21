#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBlock.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ScriptedGameTest.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

constexpr uint32 kViewSide = 64;

// On its first frame the shooter asks 500 times for the view resampled to 1024 x 1024, logging each
// answer; then it logs on each frame that it went on.
const char* const kShooter = "function Shooter.onEnterFrame ( )\n"
                             "  local n = this.done ( )\n"
                             "  this.done ( n + 1 )\n"
                             "  if n > 0 then log.message ( \"went on\" ) return end\n"
                             "  for i = 1, 500 do\n"
                             "    local bOK = application.saveCurrentUserViewportToTexture ( \"Shot\", 1024, 1024 )\n"
                             "    log.message ( \"shot \", i, \" \", bOK )\n"
                             "  end\n"
                             "end\n";

class AIScriptAPI_ViewportBudgetScriptedTest : public Testing::ScriptedGameTest
{
protected:
    void SetUp() override
    {
        ScriptedGameTest::SetUp();
        AddGame("Shoot", "Shooter", kShooter);
        // The view reads back as one grey square; the cache and the host take every file.
        GFXRenderTarget* target = pKernel->GetGFXDevice()->GetMainRenderTarget();
        pKernel->SetMainRenderTarget(target);
        target->SetReadPixelsFunction(
            [](const GFXRenderTarget&, Buffer& storage, GFXPixelBlock& block, void*) {
                if (!storage.Reserve(kViewSide * kViewSide * 4) || !storage.SetDataSize(kViewSide * kViewSide * 4))
                    return false;
                std::memset(storage.GetData(), 128, kViewSide * kViewSide * 4);
                block = {storage.GetData(), kViewSide, kViewSide, kViewSide * 4};
                return true;
            },
            nullptr);
        pKernel->GetHost().SetCacheStoreBufferCallback(
            [](const String&, const Buffer&, void* stored) {
                ++*static_cast<size_t*>(stored);
                return true;
            },
            &iStored);
    }

    // Plays the shooter with room for a few captures of 1024 x 1024 and no more; the host takes every
    // capture.
    void ShootWithARoomForAFewCaptures()
    {
        Game* game = Load("Shoot");
        ASSERT_NE(game, nullptr);
        ASSERT_NE(game->GetAIRuntime(), nullptr);
        game->GetAIRuntime()->GetBudget().SetInstructionLimit(20000000);
        game->SetSaveViewportCallback([](GamePlayer*, const String&, Buffer&, void*) { return true; }, nullptr);
        Play(*game);
    }

    // The files the cache took.
    size_t iStored = 0;
};

// Captures, resamples and encodings are paid from the handler's instruction budget, by the bytes
// they go through and before they start: a handler asking for hundreds is stopped by the budget with
// its usual line long before the last, and the next frame runs.
TEST_F(AIScriptAPI_ViewportBudgetScriptedTest, ViewportCapturesInALoopAreStoppedByTheInstructionBudget)
{
    LogRecorder log;
    ASSERT_NO_FATAL_FAILURE(ShootWithARoomForAFewCaptures());
    const size_t shots = log.CountBeginningWith("shot ");
    // Past the budget the calls do nothing until the count hook's next look stops the handler.
    EXPECT_GE(shots, 1u);
    EXPECT_LT(shots, 500u);
    EXPECT_EQ(CountBudgetStops("Shooter"), 1u);
    // The first frame runs no handler; the two after it go on.
    EXPECT_EQ(log.CountBeginningWith("went on"), 1u);
}

// A capture the budget does not cover is not made: the call answers false and no file reaches the
// cache, while the handler goes on to the count hook's next look, which stops it.
TEST_F(AIScriptAPI_ViewportBudgetScriptedTest, ACaptureTheBudgetRefusesIsNotWrittenAndAnswersFalse)
{
    LogRecorder log;
    ASSERT_NO_FATAL_FAILURE(ShootWithARoomForAFewCaptures());
    size_t made = 0, refused = 0;
    for (const auto& line : LogRecorder::Lines())
    {
        made += line.sText.starts_with("shot ") && line.sText.ends_with(" true");
        refused += line.sText.starts_with("shot ") && line.sText.ends_with(" false");
    }
    EXPECT_EQ(CountBudgetStops("Shooter"), 1u);
    EXPECT_GE(made, 1u);
    EXPECT_GE(refused, 1u);
    EXPECT_EQ(iStored, made);
}
}
}
