#include "Tests/Platform/Shell/ShellGameFixture.h"

#include <string>
#include <vector>

namespace Quorin::Testing
{
namespace
{
using Platform::HostEvent;

// A game written in Lua alone: its user's model "Menu" builds a panel holding three buttons, and a
// label above it, with hud calls, and hears which button a click lands on.
constexpr const char* kOnInit = R"(function Menu.onInit ( )
  local hUser = this.getUser ( )
  local hPanel = hud.newComponent ( hUser, hud.kComponentTypeContainer, "menu" )
  hud.setComponentPosition ( hPanel, 50, 50 )
  hud.setComponentSize ( hPanel, 80, 80 )
  hud.setComponentBackgroundColor ( hPanel, 40, 40, 80, 255 )
  local tButtons = { play = 70, options = 50, quit = 30 }
  for sTag, nY in pairs ( tButtons ) do
    local hButton = hud.newComponent ( hUser, hud.kComponentTypeButton, "menu." .. sTag )
    hud.setComponentContainer ( hButton, hPanel )
    hud.setComponentPosition ( hButton, 50, nY )
    hud.setComponentSize ( hButton, 60, 15 )
  end
  -- The play button tells the model when it takes and loses the focus, through actions of its own.
  for sHandler, kEvent in pairs ( { onFocused = hud.kEventTypeGainFocus, onUnfocused = hud.kEventTypeLooseFocus } ) do
    local hAction = hud.newAction ( hUser, sHandler )
    hud.beginActionCommand ( hAction, hud.kCommandTypeSendEventToUser )
    hud.pushActionCommandRuntimeArgument ( hAction, hud.kRuntimeValueCurrentUser )
    hud.pushActionCommandArgument ( hAction, "Menu" )
    hud.pushActionCommandArgument ( hAction, sHandler )
    hud.endActionCommand ( hAction )
    hud.addComponentEventHandler ( hud.getComponent ( hUser, "menu.play" ), kEvent, hAction )
  end
  local hTitle = hud.newComponent ( hUser, hud.kComponentTypeLabel, "title" )
  hud.setComponentPosition ( hTitle, 50, 95 )
  hud.setComponentSize ( hTitle, 80, 8 )
  log.message ( "Menu built ", hud.getComponentCount ( hUser ), " ", hud.getContainerChildCount ( hPanel ) )
end
)";

constexpr const char* kOnMouseButtonDown = R"(function Menu.onMouseButtonDown ( nButton, nX, nY )
  local hComponent = hud.getUnderCursorComponent ( this.getUser ( ) )
  if hComponent and hud.getComponentType ( hComponent ) == hud.kComponentTypeButton then
    log.message ( "Menu clicked ", hud.getComponentTag ( hComponent ) )
  else
    log.message ( "Menu clicked nothing" )
  end
end
)";

constexpr const char* kOnFocused = R"(function Menu.onFocused ( )
  log.message ( "Menu focused ", hud.getComponentTag ( hud.getFocusedComponent ( this.getUser ( ) ) ) )
end
)";
constexpr const char* kOnUnfocused = R"(function Menu.onUnfocused ( )
  log.message ( "Menu unfocused, now ", hud.getComponentTag ( hud.getFocusedComponent ( this.getUser ( ) ) ) )
end
)";

class HUDMenuTest : public ShellGameTest
{
protected:
    void Launch()
    {
        LaunchUserModelGame("Menu", {{"onInit", kOnInit},
                                     {"onMouseButtonDown", kOnMouseButtonDown},
                                     {"onFocused", kOnFocused},
                                     {"onUnfocused", kOnUnfocused}});
    }

    std::vector<std::string> Frame(std::vector<HostEvent> events) { return ShellGameTest::Frame(events, {"Menu "}); }
};

// The view is 320 x 480 points, y from the top. The panel spans 10% to 90% of the view each way, so
// a button at height h% of the panel sits at (10 + 0.8 h)% from the bottom.
TEST_F(HUDMenuTest, AClickOnAButtonOfAMenuBuiltInLuaReachesItsHandler)
{
    EngineCore::Testing::LogRecorder::Clear();
    ASSERT_NO_FATAL_FAILURE(Launch());
    // The model starts with the launch.
    EXPECT_EQ(EngineCore::Testing::LogRecorder::CountBeginningWith("Menu built 5 3"), 1u);
    const auto heightOf = [](float percentOfPanel) { return 480.0f * (1.0f - (10.0f + 0.8f * percentOfPanel) / 100.0f); };
    EXPECT_EQ(Frame({Event(HostEvent::kPointerMove, 160, heightOf(70)), Button(true, 160, heightOf(70))}),
              std::vector<std::string>{"Menu clicked menu.play"});
    // The press gave the button the focus, whose action runs with the HUD's actions after the frame's
    // events: its event comes a frame later.
    EXPECT_EQ(Frame({Button(false, 160, heightOf(70))}), std::vector<std::string>{"Menu focused menu.play"});
    EXPECT_EQ(Frame({Event(HostEvent::kPointerMove, 160, heightOf(30)), Button(true, 160, heightOf(30))}),
              std::vector<std::string>{"Menu clicked menu.quit"});
    EXPECT_EQ(Frame({Button(false, 160, heightOf(30))}), std::vector<std::string>{"Menu unfocused, now menu.quit"});
    // Between two buttons the panel alone is under the pointer.
    EXPECT_EQ(Frame({Event(HostEvent::kPointerMove, 160, heightOf(60)), Button(true, 160, heightOf(60))}),
              std::vector<std::string>{"Menu clicked nothing"});
}
}
}
