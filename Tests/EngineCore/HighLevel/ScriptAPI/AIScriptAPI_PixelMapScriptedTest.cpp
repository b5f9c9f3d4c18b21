#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ScriptedGameTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

// On its first frame the painter draws into a new 16 x 16 map, with coordinates past every edge,
// then reads every pixel back and logs each row as one letter a pixel.
const char* const kPainter = "function Painter.onEnterFrame ( )\n"
                             "  if this.done ( ) == 1 then return end\n"
                             "  this.done ( 1 )\n"
                             "  local h = pixelmap.newInstance ( )\n"
                             "  log.message ( \"resized \", pixelmap.resize ( h, 16, 16 ), \" locked \", pixelmap.lock ( h ) )\n"
                             "  pixelmap.clear ( h, 0, 0, 0, 255 )\n"
                             "  pixelmap.setBlendMode ( h, pixelmap.kBlendModeReplace )\n"
                             "  pixelmap.setFillMode ( h, pixelmap.kFillModeSolid )\n"
                             "  pixelmap.setFillColor ( h, 0, 0, 255, 255 )\n"
                             "  pixelmap.setPenColor ( h, 255, 0, 0, 255 )\n"
                             "  pixelmap.drawRectangle ( h, 9, 6, 2, 2 )\n"
                             "  pixelmap.setPenColor ( h, 0, 255, 0, 255 )\n"
                             "  pixelmap.drawLine ( h, -4, 15, 15, 8 )\n"
                             "  pixelmap.drawPoint ( h, 40, -3 )\n"
                             "  pixelmap.setPenMode ( h, pixelmap.kPenModeNone )\n"
                             "  pixelmap.setFillColor ( h, 255, 255, 255, 255 )\n"
                             "  pixelmap.drawRectangle ( h, 12, 1000, 1e9, 13 )\n"
                             "  pixelmap.unlock ( h )\n"
                             "  for y = 0, 15 do\n"
                             "    local sRow = \"\"\n"
                             "    for x = 0, 15 do\n"
                             "      local r, g, b, a = pixelmap.getPixel ( h, x, y )\n"
                             "      if a ~= 255 then sRow = sRow .. \"?\"\n"
                             "      elseif r == 255 and g == 255 and b == 255 then sRow = sRow .. \"W\"\n"
                             "      elseif r == 255 and g + b == 0 then sRow = sRow .. \"R\"\n"
                             "      elseif g == 255 and r + b == 0 then sRow = sRow .. \"G\"\n"
                             "      elseif b == 255 and r + g == 0 then sRow = sRow .. \"B\"\n"
                             "      elseif r + g + b == 0 then sRow = sRow .. \".\"\n"
                             "      else sRow = sRow .. \"?\" end\n"
                             "    end\n"
                             "    log.message ( \"row \", sRow )\n"
                             "  end\n"
                             "end\n";

// On its first frame the flooder asks for two maps of 16384 x 16384 (a gigabyte of pixels each),
// then for twelve maps of 2048 x 2048 (32 MB each with their texture), shrinks them all, and asks for
// one of 4096 x 4096 in the room they gave back.
const char* const kFlooder = "function Flooder.onEnterFrame ( )\n"
                             "  if this.done ( ) == 1 then return end\n"
                             "  this.done ( 1 )\n"
                             "  local a, b = pixelmap.newInstance ( ), pixelmap.newInstance ( )\n"
                             "  log.message ( \"huge \", pixelmap.resize ( a, 16384, 16384 ), \" \", pixelmap.resize ( b, 16384, 16384 ),\n"
                             "               \" locked \", pixelmap.lock ( a ) )\n"
                             "  local maps, kept = { }, 0\n"
                             "  for i = 1, 12 do\n"
                             "    maps[i] = pixelmap.newInstance ( )\n"
                             "    if pixelmap.resize ( maps[i], 2048, 2048 ) then kept = kept + 1 end\n"
                             "  end\n"
                             "  log.message ( \"kept \", kept )\n"
                             "  for i = 1, 12 do pixelmap.resize ( maps[i], 8, 8 ) end\n"
                             "  log.message ( \"after shrinking \", pixelmap.resize ( a, 4096, 4096 ), \" \", pixelmap.getWidth ( a ) )\n"
                             "end\n";

// On its first frame the sizer asks a new map, which has no size, for sizes no map may have (0, -1,
// NaN), then for the smallest one, then for the refused ones again; each answer with the size after.
const char* const kSizer = "function Sizer.onEnterFrame ( )\n"
                           "  if this.done ( ) == 1 then return end\n"
                           "  this.done ( 1 )\n"
                           "  local h = pixelmap.newInstance ( )\n"
                           "  local function Try ( sName, nWidth, nHeight )\n"
                           "    log.message ( \"size \", sName, \" \", pixelmap.resize ( h, nWidth, nHeight ), \" \",\n"
                           "                  pixelmap.getWidth ( h ), \"x\", pixelmap.getHeight ( h ) )\n"
                           "  end\n"
                           "  local function Refused ( )\n"
                           "    Try ( \"0x0\", 0, 0 ) Try ( \"0x8\", 0, 8 ) Try ( \"8x0\", 8, 0 )\n"
                           "    Try ( \"-1x-1\", -1, -1 ) Try ( \"NaNxNaN\", 0 / 0, 0 / 0 ) Try ( \"8xNaN\", 8, 0 / 0 )\n"
                           "  end\n"
                           "  Refused ( )\n"
                           "  Try ( \"1x1\", 1, 1 )\n"
                           "  Refused ( )\n"
                           "  Try ( \"1x1\", 1, 1 )\n"
                           "end\n";

class AIScriptAPI_PixelMapScriptedTest : public Testing::ScriptedGameTest
{
protected:
    void SetUp() override
    {
        ScriptedGameTest::SetUp();
        AddGame("Paint", "Painter", kPainter);
        AddGame("Flood", "Flooder", kFlooder);
        AddGame("Size", "Sizer", kSizer);
    }
};

// A size of 0, a negative one or NaN is refused, whether the map has a size or not yet: the answer is
// false and the map keeps what it had. Asking a map for the size it has answers true.
TEST_F(AIScriptAPI_PixelMapScriptedTest, ASizeNoMapMayHaveIsRefused)
{
    LogRecorder log;
    ASSERT_NE(Run("Size"), nullptr);
    std::vector<std::string> said;
    for (const auto& line : LogRecorder::Lines())
        if (line.sText.rfind("size ", 0) == 0)
            said.push_back(line.sText);
    std::vector<std::string> expected;
    // The smallest size asked, 1 x 1, makes a map of 8 x 8.
    for (const char* had : {"0x0", "8x8"})
    {
        for (const char* refused : {"0x0", "0x8", "8x0", "-1x-1", "NaNxNaN", "8xNaN"})
            expected.push_back(std::string("size ") + refused + " false " + had);
        expected.push_back("size 1x1 true 8x8");
    }
    EXPECT_EQ(said, expected);
}

// The figure worked out from the drawing rules: a blue rectangle with a red outline, a green line
// stepping along its longer axis from the left edge, a green point on the last column of row 0, and
// a white block filling the clipped corner.
std::vector<std::string> ExpectedRows()
{
    std::vector<std::string> rows(16, std::string(16, '.'));
    const auto put = [&](int x, int y, char c) { rows[size_t(y)][size_t(x)] = c; };
    for (int y = 2; y <= 6; ++y)
        for (int x = 2; x <= 9; ++x)
            put(x, y, y == 2 || y == 6 || x == 2 || x == 9 ? 'R' : 'B');
    // -4 reads as 0: the line runs from (0, 15) to (15, 8).
    const int dx = 15, dy = 7;
    for (int x = 0, y = 15, sum = 0; x <= 15; ++x)
    {
        put(x, y, 'G');
        sum += 2 * dy;
        if (sum > dx)
        {
            --y;
            sum -= 2 * dx;
        }
    }
    put(15, 0, 'G');
    for (int y = 13; y <= 15; ++y)
        for (int x = 12; x <= 15; ++x)
            put(x, y, 'W');
    return rows;
}

TEST_F(AIScriptAPI_PixelMapScriptedTest, AScriptDrawsAFigureWhosePixelsReadBackAsComputed)
{
    LogRecorder log;
    ASSERT_NE(Run("Paint"), nullptr);
    std::vector<std::string> rows;
    bool ready = false;
    for (const auto& line : LogRecorder::Lines())
    {
        EXPECT_NE(line.cLevel, 'E') << line.sText;
        if (line.sText == "resized true locked true")
            ready = true;
        else if (line.sText.rfind("row ", 0) == 0)
            rows.push_back(line.sText.substr(4));
    }
    EXPECT_TRUE(ready);
    EXPECT_EQ(rows, ExpectedRows());
}

// Maps past the game's script memory budget (256 MB, pixels and texture counted) are refused with a
// warning and leave the map unsized; maps within it fit until the budget is spent, and shrinking
// gives the memory back. Once the handler's maps go, so does their memory.
TEST_F(AIScriptAPI_PixelMapScriptedTest, MapsPastTheScriptMemoryBudgetAreRefused)
{
    const uint64 before = Memory::GetTagMemoryUsed(kMemoryTagScriptValues);
    LogRecorder log;
    Game* game = Load("Flood");
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->GetAIRuntime(), nullptr);
    // Sizing pays for its pixels too: here the memory budget alone is held, with instructions to spare.
    game->GetAIRuntime()->GetBudget().SetInstructionLimit(ScriptBudget::kDefaultInstructions * 4);
    Play(*game);
    // 2048 x 2048 maps take 32 MB each: seven fit beside the game's own Lua memory, the eighth not.
    constexpr uint64 kMapBytes = uint64(2048) * 2048 * 8;
    ASSERT_EQ(ScriptBudget::kDefaultBytes / kMapBytes, 8u);
    std::vector<std::string> said;
    for (const auto& line : LogRecorder::Lines())
        if (line.sText.rfind("huge ", 0) == 0 || line.sText.rfind("kept ", 0) == 0 || line.sText.rfind("after ", 0) == 0)
            said.push_back(line.sText);
    EXPECT_EQ(said, (std::vector<std::string>{"huge false false locked false", "kept 7", "after shrinking true 4096"}));
    EXPECT_EQ(log.CountBeginningWith("Not enough script memory for a pixel map of 2147483648 bytes"), 2u);
    EXPECT_EQ(log.CountBeginningWith("Not enough script memory for a pixel map of 33554432 bytes"), 5u);
    // What stays is the running game's own script values, not a map.
    EXPECT_LT(Memory::GetTagMemoryUsed(kMemoryTagScriptValues), before + (uint64(1) << 20));
}
}
}
