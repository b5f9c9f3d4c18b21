#include "Tests/Platform/Shell/OffscreenWindow.h"
#include "Tests/Platform/Shell/ShellGameFixture.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Quorin::Testing
{
namespace
{
// The user's model logs every key going down and up, with the text of its edit component "field";
// space gives the field the focus.
constexpr const char* kTypistInit = R"(function Typist.onInit ( )
  local hField = hud.newComponent ( this.getUser ( ), hud.kComponentTypeEdit, "field" )
  hud.setComponentPosition ( hField, 50, 50 )
  hud.setComponentSize ( hField, 80, 10 )
end
)";
constexpr const char* kTypistKeyDown = R"(function Typist.onKeyboardKeyDown ( nKey )
  log.message ( "Typist down ", nKey )
end
)";
constexpr const char* kTypistKeyUp = R"(function Typist.onKeyboardKeyUp ( nKey )
  local hField = hud.getComponent ( this.getUser ( ), "field" )
  log.message ( "Typist up ", nKey, " '", hud.getEditText ( hField ), "'" )
  if nKey == 36 then hud.setFocus ( hField ) end
end
)";

// Keys typed in the player's window, as SDL reports them: a key event, then the text it types.
class WindowTypingTest : private OffscreenWindowHolder, public ShellGameTest
{
protected:
    WindowTypingTest() : ShellGameTest(oSDL) {}

    // The key `key` pressed, typing `text` (none for nullptr), and let go.
    static void Type(SDL_Keycode key, const char* text)
    {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        if (text)
        {
            SDL_Event typed{};
            typed.type = SDL_TEXTINPUT;
            std::strncpy(typed.text.text, text, sizeof typed.text.text - 1);
            ASSERT_EQ(SDL_PushEvent(&typed), 1);
        }
        event.type = SDL_KEYUP;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    // What the model logs over the next frames.
    std::vector<std::string> Logged()
    {
        std::vector<std::string> lines;
        for (int frame = 0; frame < 3; ++frame)
            for (const std::string& line : Frame({}, {"Typist "}))
                lines.push_back(line);
        return lines;
    }
};

// A typed key reaches the game once, with its own code, and its character reaches the focused edit
// component; a key that types nothing is pressed all the same.
TEST_F(WindowTypingTest, ATypedKeyIsOnePressWithItsCharacter)
{
    ASSERT_NO_FATAL_FAILURE(LaunchUserModelGame("Typist", {{"onInit", kTypistInit}, {"onKeyboardKeyDown", kTypistKeyDown}, {"onKeyboardKeyUp", kTypistKeyUp}}));
    Logged();
    ASSERT_NO_FATAL_FAILURE(Type(SDLK_SPACE, " "));
    EXPECT_EQ(Logged(), (std::vector<std::string>{"Typist down 36", "Typist up 36 ''"}));
    ASSERT_NO_FATAL_FAILURE(Type(SDLK_LEFT, nullptr));
    EXPECT_EQ(Logged(), (std::vector<std::string>{"Typist down 33", "Typist up 33 ''"}));
    // The field has the focus: the letters' keys (7 and 8) reach the game and their characters the field.
    ASSERT_NO_FATAL_FAILURE(Type(SDLK_h, "h"));
    EXPECT_EQ(Logged(), (std::vector<std::string>{"Typist down 7", "Typist up 7 'h'"}));
    ASSERT_NO_FATAL_FAILURE(Type(SDLK_i, "i"));
    EXPECT_EQ(Logged(), (std::vector<std::string>{"Typist down 8", "Typist up 8 'hi'"}));
}
}
}
