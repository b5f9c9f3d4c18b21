#include "Tests/Platform/Shell/ShellGameFixture.h"

#include <string>
#include <vector>

namespace Quorin::Testing
{
namespace
{
using Platform::HostEvent;

// A game written in Lua alone: its user's model "Rows" fills a list covering the view with 1,000 rows
// of a tenth of its height, and reports the selection and the first row in view after each click.
constexpr const char* kRowsOnInit = R"(function Rows.onInit ( )
  local hList = hud.newComponent ( this.getUser ( ), hud.kComponentTypeList, "rows" )
  hud.setComponentPosition ( hList, 50, 50 )
  hud.setComponentSize ( hList, 100, 100 )
  hud.setListItemsHeight ( hList, 10 )
  hud.enableListSingleSelection ( hList, true )
  for i = 1, 1000 do
    hud.addListItem ( hList, "row " .. ( i - 1 ) )
  end
  log.message ( "Rows filled ", hud.getListItemCount ( hList ), " ", hud.getListItemTextAt ( hList, 999, 0 ) )
end
)";

constexpr const char* kRowsOnMouseButtonUp = R"(function Rows.onMouseButtonUp ( nButton, nX, nY )
  local hList = hud.getComponent ( this.getUser ( ), "rows" )
  local nCount = hud.getListSelectedItemCount ( hList )
  local nRow = hud.getListSelectedItemAt ( hList, 0 )
  local nFirst = hud.getListVerticalScrollPos ( hList ) * 0.99 * 10
  log.message ( "Rows selected ", nCount, " ", hud.getListItemTextAt ( hList, nRow, 0 ), ", first row ", string.format ( "%.0f", nFirst ) )
end
)";

class HUDListTest : public ShellGameTest
{
protected:
    void Launch() { LaunchUserModelGame("Rows", {{"onInit", kRowsOnInit}, {"onMouseButtonUp", kRowsOnMouseButtonUp}}); }

    // A click in one frame and its release in the next: what the release reports.
    std::vector<std::string> Click(float x, float y)
    {
        Frame({Event(HostEvent::kPointerMove, x, y), Button(true, x, y)}, {"Rows "});
        return Frame({Button(false, x, y)}, {"Rows "});
    }
};

// The view is 320 x 480 points, y from the top: rows are 48 points high, the scroll bar takes the
// right 16 points and its arrows the top and bottom 24.
TEST_F(HUDListTest, AThousandRowsAreFilledSelectedAndScrolledByClicks)
{
    EngineCore::Testing::LogRecorder::Clear();
    ASSERT_NO_FATAL_FAILURE(Launch());
    EXPECT_EQ(EngineCore::Testing::LogRecorder::CountBeginningWith("Rows filled 1000 row 999"), 1u);
    EXPECT_EQ(Click(100, 60), std::vector<std::string>{"Rows selected 1 row 1, first row 0"});
    // Each click on the down arrow scrolls one row.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(Click(312, 470), std::vector<std::string>{"Rows selected 1 row 1, first row " + std::to_string(i)});
    // The second row in view is now row 4; one selection at a time.
    EXPECT_EQ(Click(100, 60), std::vector<std::string>{"Rows selected 1 row 4, first row 3"});
    EXPECT_EQ(Click(312, 10), std::vector<std::string>{"Rows selected 1 row 4, first row 2"});
    EXPECT_EQ(Click(100, 10), std::vector<std::string>{"Rows selected 1 row 2, first row 2"});
}
}
}
