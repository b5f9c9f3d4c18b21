#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ScriptedGameTest.h"
#include "Tools/HUD/HUDTemplateDescription.h"
#include "Tools/HUD/HUDTemplateWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

// The user makes instances of the template "Hello" with no prefix, with nil, with the empty text and
// with "menu", and logs what each answers and the tag of each component the tree then holds.
const char* const kBuilder = R"(function Builder.onEnterFrame ( )
  if this.done ( ) == 1 then return end
  this.done ( 1 )
  local hUser = this.getUser ( )
  log.message ( "Made ", hud.newTemplateInstance ( hUser, "Hello" ), " ", hud.newTemplateInstance ( hUser, "Hello", nil ), " ",
                hud.newTemplateInstance ( hUser, "Hello", "" ), " ", hud.newTemplateInstance ( hUser, "Hello", "menu" ) )
  for i = 0, hud.getComponentCount ( hUser ) - 1 do
    log.message ( "Tag ", hud.getComponentTag ( hud.getComponentAt ( hUser, i ) ) )
  end
end
)";

class AIScriptAPI_HUDTemplateScriptedTest : public Testing::ScriptedGameTest
{
};

// An instance needs a prefix: left out, or nil, there is none and nothing is made; the empty text
// is a prefix like any other.
TEST_F(AIScriptAPI_HUDTemplateScriptedTest, AnInstanceWithoutAPrefixIsNotMade)
{
    Tools::HUDTemplateDescription description;
    for (const auto& [option, value] : {std::pair<const char*, const char*>{"--element", "title:label"}, {"--element", "button:button"}})
        ASSERT_TRUE(description.Apply(option, value)) << option;
    Buffer bytes;
    ASSERT_TRUE(Tools::HUDTemplateWriter::WriteToBuffer(description, bytes));
    oRoot.Write("Resources/HUD/Hello.hud", std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetDataSize()));
    LogRecorder log;
    AddGame("Hello", "Builder", kBuilder);
    ASSERT_NE(Run("Hello"), nullptr);
    EXPECT_EQ(LinesBeginningWith("Made "), std::vector<std::string>{"Made false false true true"});
    // The tree lists its components in an order of its own (by address): what counts is which.
    std::vector<std::string> tags = LinesBeginningWith("Tag ");
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<std::string>{"Tag .button", "Tag .title", "Tag menu.button", "Tag menu.title"}));
}
}
}
