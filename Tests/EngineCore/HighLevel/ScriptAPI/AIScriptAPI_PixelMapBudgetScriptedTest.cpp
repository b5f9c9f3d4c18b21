#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelWork.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ScriptedGameTest.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

// A 256 x 256 map: 65,536 pixels an operation over all of it, a thousand of them far more than the
// budget of two million instructions covers.
constexpr int kAsks = 1000;
constexpr uint64 kInstructions = 2000000;

struct PixelWorkCase
{
    const char* pModel;
    // Run once the map is sized and locked; then `pWork` in a loop, whose answer, when the work has
    // one, is logged when false.
    const char* pSetup;
    const char* pWork;
    bool bAnswers;
};
const PixelWorkCase kCases[] = {
    {"Clear", "", "pixelmap.clear ( h, 1, 2, 3, 255 )", false},
    {"Fill", "pixelmap.setFillMode ( h, pixelmap.kFillModeSolid )", "pixelmap.drawRectangle ( h, 0, 0, 255, 255 )", false},
    {"BrushFill",
     "pixelmap.createBrushFromRectangle ( h, \"b\", 0, 0, 7, 7 ) pixelmap.setFillMode ( h, pixelmap.kFillModeBrush ) pixelmap.setFillBrush ( h, \"b\" )",
     "pixelmap.drawRectangle ( h, 0, 0, 255, 255 )", false},
    {"BrushLine", "pixelmap.createBrushFromRectangle ( h, \"b\", 0, 0, 63, 63 ) pixelmap.setPenMode ( h, pixelmap.kPenModeBrush ) pixelmap.setPenBrush ( h, \"b\" )",
     "pixelmap.drawLine ( h, 0, 0, 3, 0 )", false},
    {"BrushPoint", "pixelmap.createBrushFromRectangle ( h, \"b\", 0, 0, 255, 255 ) pixelmap.setPenMode ( h, pixelmap.kPenModeBrush ) pixelmap.setPenBrush ( h, \"b\" )",
     "pixelmap.drawPoint ( h, 128, 128 )", false},
    {"Upload", "", "pixelmap.setPixel ( h, 0, 0, 1, 2, 3, 4 ) pixelmap.unlock ( h ) pixelmap.lock ( h )", false},
    {"Brush", "", "pixelmap.createBrushFromRectangle ( h, \"b\", 0, 0, 255, 255 )", true},
    {"Save", "", "pixelmap.saveToTexture ( h, \"shot\" )", true},
    // A file stored costs what it costs whatever the size: saves of a map of 64 pixels are stopped too.
    {"SmallSave", "pixelmap.resize ( h, 8, 8 ) pixelmap.lock ( h )", "pixelmap.saveToTexture ( h, \"shot\" )", true},
    {"Resize", "", "pixelmap.resize ( h, 256, i % 2 == 0 and 256 or 128 )", true},
    // A file is read whole before its header is checked: its bytes are paid for, a file that holds no
    // image too.
    {"JunkFile", "", "pixelmap.createBrushFromTexture ( h, \"b\", \"Junk\" )", true},
};

// On its first frame the model sizes a map, locks it, sets it up and asks for the work a thousand
// times, logging each refusal it is told of, and that it is done; on later frames that it went on.
std::string Worker(const PixelWorkCase& test)
{
    const std::string work = test.bAnswers ? std::string("if not ") + test.pWork + " then log.message ( \"refused \", i ) end" : test.pWork;
    return std::string("function ") + test.pModel + ".onEnterFrame ( )\n"
           "  local n = this.done ( )\n"
           "  this.done ( n + 1 )\n"
           "  if n > 0 then log.message ( \"went on\" ) return end\n"
           "  local h = pixelmap.newInstance ( )\n"
           "  pixelmap.resize ( h, 256, 256 )\n"
           "  pixelmap.lock ( h )\n"
           "  " + test.pSetup + "\n"
           "  for i = 1, " + std::to_string(kAsks) + " do " + work + " end\n"
           "  log.message ( \"done\" )\n"
           "end\n";
}

class AIScriptAPI_PixelMapBudgetScriptedTest : public Testing::ScriptedGameTest
{
protected:
    void SetUp() override
    {
        ScriptedGameTest::SetUp();
        for (const PixelWorkCase& test : kCases)
            AddGame(test.pModel, test.pModel, Worker(test).c_str());
        oRoot.Write("Resources/Textures/Junk.tga", std::string(1 << 20, '\0'));
        pKernel->GetHost().SetCacheStoreBufferCallback(
            [](const String&, const Buffer&, void* stores)
            {
                ++*static_cast<uint64*>(stores);
                return true;
            },
            &iStores);
    }

    uint64 iStores = 0;
};

// Pixel work happens in C, where the count hook never looks: each operation pays for the pixels it
// goes over by their kind of work, and a save for its file, before it starts. A handler asking for a
// thousand operations over a whole map is refused the ones its budget does not cover (those that
// answer say false) and stopped with its usual line, and the next frame runs; no more files are
// stored than the budget pays for.
TEST_F(AIScriptAPI_PixelMapBudgetScriptedTest, PixelWorkInALoopIsStoppedByTheInstructionBudget)
{
    for (const PixelWorkCase& test : kCases)
    {
        SCOPED_TRACE(test.pModel);
        LogRecorder log;
        iStores = 0;
        Game* game = Load(test.pModel);
        ASSERT_NE(game, nullptr);
        ASSERT_NE(game->GetAIRuntime(), nullptr);
        game->GetAIRuntime()->GetBudget().SetInstructionLimit(kInstructions);
        Play(*game, 3);
        EXPECT_EQ(CountBudgetStops(test.pModel), 1u);
        EXPECT_EQ(log.CountBeginningWith("done"), 0u);
        EXPECT_EQ(log.CountBeginningWith("refused ") > 0, test.bAnswers);
        EXPECT_EQ(log.CountBeginningWith("went on"), 1u);
        EXPECT_LE(iStores * GFXPixelWork::kInstructionsPerFile, kInstructions);
        aGames.pop_back();
        game->Release();
    }
}
}
}
