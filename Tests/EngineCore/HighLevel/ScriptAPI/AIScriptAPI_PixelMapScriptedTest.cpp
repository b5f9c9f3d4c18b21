#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "Tests/Support/FakeClock.h"
#include "Tests/Support/GameTestSupport.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/AI/AIModelSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::GameFiles;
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

class AIScriptAPI_PixelMapScriptedTest : public Testing::GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        ASSERT_TRUE(pKernel->GetGFXDevice()->Init({.iWidth = 64, .iHeight = 64}));
        pKernel->SetRootPath(String((oRoot.Path() + "/").c_str()));
        oRoot.Write("Sources/Painter/model.txt", "variable done number 0\n");
        oRoot.Write("Sources/Painter/handlers/onEnterFrame.lua", kPainter);
        ASSERT_TRUE(Tools::AIModelSource::Build(String((oRoot / "Sources/Painter").c_str()), "Painter", String((oRoot.Path() + "/").c_str())));
        Tools::GameDescription description;
        description.aUserAIModels.Add("Painter");
        oRoot.Write("Games/Paint.gam", GameFiles::Bytes(description));
    }

    Quorin::Testing::TempFolder oRoot;
};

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
    Quorin::Testing::FakeClock clock;
    Game* game = pKernel->GetGameFactory()->GetGame("Paint");
    ASSERT_NE(game, nullptr);
    aGames.push_back(game);
    LogRecorder log;
    ASSERT_TRUE(game->Start());
    for (int frame = 0; frame < 3; ++frame)
    {
        clock.Advance(50000);
        ASSERT_TRUE(game->Update());
    }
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
}
}
