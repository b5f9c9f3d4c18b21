/*
 * Checks the short XML text that hands a pack address and a configuration address to a starting
 * game. The first test compares the built text byte for byte; the second feeds it to the message
 * parser and reads both addresses back from a player's environment variables. Together they pin
 * both ends of the exchange, so a change to the element names, the variable names or the escaping
 * has to be made in the writer and the reader alike.
 */
#include "ClientCore/Engine/StartupDescription.h"
#include "ClientCore/Messaging/MessageParser.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "Tests/Support/GameTestSupport.h"

#include <string>

namespace Quorin::ClientCore
{
namespace
{
using EngineCore::Game;
using EngineCore::GamePlayer;
using EngineCore::String;
using EngineCore::XMLObject;
using EngineCore::Testing::GameTest;

std::string Built(const char* pack, const char* config)
{
    String text;
    StartupDescription::Build(pack, config, text);
    return text.GetBuffer();
}

TEST(StartupDescription, TheTextIsExact)
{
    const struct
    {
        const char* pPack;
        const char* pConfig;
        const char* pText;
    } cases[] = {
        {"/a/QelMain.kpk", "",
         "<QelStartUp><VE i=\"0\" n=\"Startup\"><V t=\"2\" n=\"QelStartUpOptions.PackURI\">file:///a/QelMain.kpk</V>"
         "<V t=\"2\" n=\"QelStartUpOptions.ConfigURI\">none</V></VE></QelStartUp>"},
        {"http://host/QelMain.kpk", "",
         "<QelStartUp><VE i=\"0\" n=\"Startup\"><V t=\"2\" n=\"QelStartUpOptions.PackURI\">http://host/QelMain.kpk</V>"
         "<V t=\"2\" n=\"QelStartUpOptions.ConfigURI\">none</V></VE></QelStartUp>"},
        {"file:///b/QelMain.kpk", "/b/QelClient.cfg",
         "<QelStartUp><VE i=\"0\" n=\"Startup\"><V t=\"2\" n=\"QelStartUpOptions.PackURI\">file:///b/QelMain.kpk</V>"
         "<V t=\"2\" n=\"QelStartUpOptions.ConfigURI\">file:///b/QelClient.cfg</V></VE></QelStartUp>"},
        {"QelMain.kpk", "https://host/c.cfg",
         "<QelStartUp><VE i=\"0\" n=\"Startup\"><V t=\"2\" n=\"QelStartUpOptions.PackURI\">file://QelMain.kpk</V>"
         "<V t=\"2\" n=\"QelStartUpOptions.ConfigURI\">https://host/c.cfg</V></VE></QelStartUp>"},
        {"", "",
         "<QelStartUp><VE i=\"0\" n=\"Startup\"><V t=\"2\" n=\"QelStartUpOptions.PackURI\">file://</V>"
         "<V t=\"2\" n=\"QelStartUpOptions.ConfigURI\">none</V></VE></QelStartUp>"},
        {"/a&b/<Main>.kpk", "",
         "<QelStartUp><VE i=\"0\" n=\"Startup\"><V t=\"2\" n=\"QelStartUpOptions.PackURI\">file:///a&amp;b/&lt;Main&gt;.kpk</V>"
         "<V t=\"2\" n=\"QelStartUpOptions.ConfigURI\">none</V></VE></QelStartUp>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Built(c.pPack, c.pConfig), c.pText);
}

class StartupDescriptionTest : public GameTest
{
};

TEST_F(StartupDescriptionTest, TheStartupUserReadsBothURIs)
{
    // The second pack path holds text that would close its V element and open another. Unescaped
    // it would add a variable named Injected; escaped, it comes back as plain characters and the
    // count stays at two.
    const struct
    {
        const char* pPack;
        const char* pConfig;
        const char* pPackURI;
        const char* pConfigURI;
    } cases[] = {
        {"/a/QelMain.kpk", "", "file:///a/QelMain.kpk", "none"},
        {"/x/</V><V t=\"1\" n=\"Injected\">1</V>.kpk", "c&d.cfg", "file:///x/</V><V t=\"1\" n=\"Injected\">1</V>.kpk",
         "file://c&d.cfg"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pPack);
        Game* game = NewGame();
        GamePlayer* user = game->CreatePlayer(0, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
        ASSERT_NE(user, nullptr);
        // Empties the user first, so that the two variables counted below can come only from the
        // document.
        user->ClearEnvironment();
        XMLObject document;
        ASSERT_TRUE(MessageParser::ParseXML(document, Built(c.pPack, c.pConfig).c_str()));
        ASSERT_TRUE(MessageParser::ReadEnvironmentXML(document.GetRootElement()->GetFirstChild("VE"), game));
        const auto& variables = user->GetEnvironment().oVariables;
        // Asserted, not just expected: the lines below use the variables they look up without
        // testing for null.
        ASSERT_EQ(variables.GetCount(), 2u);
        EXPECT_STREQ(user->GetEnvironmentVariable("QelStartUpOptions.PackURI")->GetStringValue().GetBuffer(), c.pPackURI);
        EXPECT_STREQ(user->GetEnvironmentVariable("QelStartUpOptions.ConfigURI")->GetStringValue().GetBuffer(), c.pConfigURI);
        EXPECT_STREQ(user->GetEnvironment().sName.GetBuffer(), "Startup");
        game->DestroyPlayer(0);
    }
}
}
}
