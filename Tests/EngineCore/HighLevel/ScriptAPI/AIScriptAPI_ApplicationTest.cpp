/*
 * Calls the package's plug-in registration through a bare Lua state and checks which names reach a
 * real signed plug-in on disk. The fixture builds a small chain of trust in a temporary folder: an
 * authority, a signer it vouches for, and a manifest made from the library's bytes and then
 * signed. SetUp leaves the kernel without a game of this fixture's making; a test calls
 * CurrentGame to make one that knows the folder and the trust store. Register then runs the script
 * function and turns its result into text.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"
#include "EngineCore/QelX/AIVariable.h"

#include "Tests/Support/GameTestSupport.h"
#include "Tests/Support/PluginSigning.h"
#include "Tests/Support/TempFolder.h"
#include "Tests/Support/BuiltPaths.h"

#include <gtest/gtest.h>

#include <string>

// The Lua headers are C, so their functions need C linkage to match a Lua library built as C.
extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace Quorin::EngineCore
{
namespace
{
using Testing::Identity;
using Testing::kDay;
using Quorin::Testing::TempFolder;

const ScriptAPIPackage& kApplication = AIScriptAPI_Application::GetInstance();

// The script face over a game whose plug-in folder holds one signed plug-in, "Signed".
class AIScriptAPI_ApplicationTest : public Testing::GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        // The authority must exist before the signer, whose certificate it issues. Only the
        // authority goes into the trust file; the signer's certificate travels inside the
        // manifest.
        oAuthority.Make("Quorin test authority", nullptr, -kDay, kDay);
        oSigner.Make("Signed plug-in", &oAuthority, -kDay, kDay);
        const std::string library = Testing::ReadWholeFile(Quorin::Testing::BesideTestProgram(QUORIN_SIGNED_TEST_PLUGIN));
        // The manifest is made from the same library bytes that are written below, and the
        // signature covers this exact text. A change to either after this point would break the
        // match.
        const std::string manifest = Testing::MakeManifestText("Signed", "libSigned.so", library, "<certificate>" + oSigner.Body() + "</certificate>");
        oFolder.Write("trust.pem", oAuthority.Pem());
        oFolder.Write("Plugins/Signed/Manifest.xml", manifest);
        oFolder.Write("Plugins/Signed/Manifest.xml.sig", oSigner.Sign(manifest));
        oFolder.Write("Plugins/Signed/Contents/Linux/libSigned.so", library);

        pState = luaL_newstate();
        lua_newtable(pState);
        // Only the deprecated functions are put in the table. With the function on top of the
        // stack the table is at -2, and lua_setfield pops the function again.
        for (uint32 i = 0; i < kApplication.GetDeprecatedFunctionCount(); ++i)
        {
            lua_pushcfunction(pState, kApplication.GetDeprecatedFunctionAt(i)->pCallback);
            lua_setfield(pState, -2, kApplication.GetDeprecatedFunctionAt(i)->pName);
        }
        lua_setglobal(pState, "application");
    }

    void TearDown() override
    {
        lua_close(pState);
        pKernel->SetCurrentGame(nullptr);
        GameTest::TearDown();
    }

    // Kept out of SetUp so that a test can first try the call with no current game.
    Game* CurrentGame()
    {
        Game* game = NewGame();
        game->SetNativePluginFolder((oFolder / "Plugins/").c_str());
        game->SetNativePluginTrustStore((oFolder / "trust.pem").c_str());
        pKernel->SetCurrentGame(game);
        return game;
    }

    // The script's result, as text.
    std::string Register(const std::string& name)
    {
        // With the stack emptied, the table lands at index 1 and the function at 2. The call
        // replaces the function and its argument with its results, so a single result is at index
        // 2. The name is pushed with its length to keep a zero byte inside it.
        lua_settop(pState, 0);
        lua_getglobal(pState, "application");
        lua_getfield(pState, -1, "registerNativePlugin");
        lua_pushlstring(pState, name.data(), name.size());
        EXPECT_EQ(lua_pcall(pState, 1, LUA_MULTRET, 0), 0);
        // A wrong number of results or another type gives a text that matches neither expected
        // answer.
        return lua_gettop(pState) == 2 && lua_isboolean(pState, 2) ? (lua_toboolean(pState, 2) ? "true" : "false") : "not one boolean";
    }

    TempFolder oFolder;
    Identity oAuthority, oSigner;
    lua_State* pState = nullptr;
};

TEST_F(AIScriptAPI_ApplicationTest, ThePackageSitsInTheRegistryWithItsDeprecatedFunction)
{
    EXPECT_EQ(AIScriptAPI::GetPackage(2), &kApplication);
    EXPECT_STREQ(AIScriptAPI::GetPackageName(2), "application");
    ASSERT_EQ(kApplication.GetDeprecatedFunctionCount(), 4u);
    const ScriptAPIFunction* function = kApplication.GetDeprecatedFunctionAt(3);
    EXPECT_STREQ(function->pName, "registerNativePlugin");
    EXPECT_STREQ(function->pResults, "bOK");
    EXPECT_STREQ(function->pArguments, "sFilePath");
    // Lua face only.
    EXPECT_EQ(function->pNativeCallback, nullptr);
}

TEST_F(AIScriptAPI_ApplicationTest, RegistersAPluginOfTheCurrentGameByName)
{
    // No game is current yet, so even the valid name fails.
    EXPECT_EQ(Register("Signed"), "false");
    Game* game = CurrentGame();
    EXPECT_EQ(Register("Signed"), "true");
    EXPECT_EQ(game->GetNativePluginCount(), 1u);
    // Once registered, again is true at once.
    EXPECT_EQ(Register("Signed"), "true");
    EXPECT_EQ(Register("Absent"), "false");
    // isPluginRegistered sees the name as registered, exactly.
    const ScriptAPIFunction* registered = nullptr;
    // This function is in the main list, which the fixture's Lua table leaves out, so its native
    // callback is called directly.
    for (uint32 i = 0; i < kApplication.GetFunctionCount(); ++i)
        if (std::string(kApplication.GetFunctionAt(i)->pName) == "isPluginRegistered")
            registered = kApplication.GetFunctionAt(i);
    ASSERT_NE(registered, nullptr);
    for (const char* name : {"Signed", "signed", "Absent"})
    {
        QelX::AIVariable argument, output;
        argument.SetStringValue(name);
        // One argument goes in, and the returned 1 is the number of results written to output.
        ASSERT_EQ(registered->pNativeCallback(1, &argument, &output), 1);
        EXPECT_EQ(output.iType, QelX::AIVariable::kTypeBoolean);
        EXPECT_EQ(output.iBoolean != 0, std::string(name) == "Signed") << name;
    }
}

TEST_F(AIScriptAPI_ApplicationTest, ANameFromAScriptNeverLeavesThePluginFolder)
{
    // The same plug-in reachable through a sibling folder.
    oFolder.Write("Plugins/Other/placeholder", "");
    // With the folder Other in place, Other/../Signed leads to the real plug-in on disk, so the
    // refusal has to come from the name and not from a missing file.
    Game* game = CurrentGame();
    // The last name is 12 bytes long with a zero after Signed. Code that stopped at the zero would
    // see the valid name.
    const std::string escapes[] = {"../Plugins/Signed", "Other/../Signed", "./Signed", "..", ".", "", oFolder / "Plugins/Signed", "Signed/", "Signed\\",
                                   std::string("Signed\0/../x", 12)};
    for (const std::string& name : escapes)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(Register(name), "false");
    }
    // Looks past the returned false: nothing may have been registered along the way.
    EXPECT_EQ(game->GetNativePluginCount(), 0u);
}
}
}
