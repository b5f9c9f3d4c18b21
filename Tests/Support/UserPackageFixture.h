#pragma once

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_User.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"

#include "Tests/Support/SceneFileFixtures.h"
#include "Tests/Support/ScriptPackageTestSupport.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
inline const ScriptAPIPackage& kUserPackage = AIScriptAPI_User::GetInstance();

// Both faces of the user package over a started game: user 0 is local, runs "UserAI" (a number,
// a state, an "onHit" handler) with a main object and a camera and stands in the scene "Level"; user
// 1 is remote and stands in the same scene; a handle to an object names no user. Every list of the
// package is bound, as the runtime binds the names a script holds.
class UserPackageTest : public ScriptPackageTest
{
protected:
    UserPackageTest() : ScriptPackageTest(kUserPackage) {}

    void SetUp() override
    {
        ScriptPackageTest::SetUp();
        pGame = NewGame();
        pKernel->SetRootPath(String((oRoot.Path() + "/").c_str()));
        ASSERT_TRUE(Testing::WriteCrateScene(oRoot, "Scenes/Level.scn"));
        StartUserGame(pGame, NewAIModel("UserAI", {"onHit"}));
        pLocal = pGame->GetPlayer(0);
        ASSERT_NE(pLocal, nullptr);
        ASSERT_TRUE(pLocal->ChangeScene("Level", "Level", false, GamePlayer::SceneChangeLog::kUser));
        ASSERT_TRUE(pLocal->GetAIController()->GetInstanceAt(0)->ChangeState("Idle"));
        pRemote = pGame->CreatePlayer(1, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
        ASSERT_NE(pRemote, nullptr);
        pRemote->SetLocal(false);
        pRemote->SetSceneID(pLocal->GetSceneID());

        pSpare = New(Object::kTypeCamera, 20);
        pLamp = New(Object::kTypeLight, 21);
        SetGlobal("hSpare", pSpare);
        SetGlobal("hLamp", pLamp);
        SetUserGlobal("hLocal", pLocal);
        SetUserGlobal("hRemote", pRemote);
        // A handle of another kind names no user.
        SetGlobal("hMissing", pLamp);
        BindOtherLists();
    }

    void TearDown() override
    {
        pKernel->SetCurrentGame(nullptr);
        ScriptPackageTest::TearDown();
    }

    void BindOtherLists()
    {
        lua_getglobal(pState, "user");
        for (uint32 list = ScriptAPIPackage::kListInternal; list < ScriptAPIPackage::kListCount; ++list)
            BindList(kUserPackage.GetList(list));
        lua_pop(pState, 1);
    }

    // Every function of the list into the table on top of the stack.
    void BindList(const ScriptAPIPackage::List& list)
    {
        for (uint32 i = 0; i < list.iFunctionCount; ++i)
        {
            lua_pushcfunction(pState, list.pFunctions[i].pCallback);
            lua_setfield(pState, -2, list.pFunctions[i].pName);
        }
    }

    // Another package's lists, as a Lua table of its name.
    void BindPackage(const ScriptAPIPackage& package)
    {
        lua_newtable(pState);
        for (uint32 list = 0; list < ScriptAPIPackage::kListCount; ++list)
            BindList(package.GetList(list));
        for (uint32 i = 0; i < package.GetConstantCount(); ++i)
        {
            lua_pushnumber(pState, package.GetConstantAt(i)->fValue);
            lua_setfield(pState, -2, package.GetConstantAt(i)->pName);
        }
        lua_setglobal(pState, package.GetName());
    }

    QelX::AIVariable UserHandle(GamePlayer* user) { return Testing::Handle(oHandles.AddHandle(ScriptHandleTable::kKindUser, user)); }
    void SetUserGlobal(const char* name, GamePlayer* user)
    {
        lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(oHandles.AddHandle(ScriptHandleTable::kKindUser, user))));
        lua_setglobal(pState, name);
    }

    std::string NameOf(const void* target) const override
    {
        if (target == pLocal)
            return "local";
        if (target == pRemote)
            return "remote";
        if (target == pGame->GetReferencedScene(Crc32::ComputeString("Level", 0)))
            return "level";
        if (target == pLocal->GetDefaultCamera())
            return "main camera";
        if (target == pLocal->GetMainObject())
            return "main object";
        if (target == pSpare)
            return "spare";
        return "handle";
    }

    // Any row of the package, with its faces.
    static const ScriptAPIFunction* Row(const std::string& name, const ScriptAPIPackage& package = kUserPackage)
    {
        for (uint32 list = 0; list < ScriptAPIPackage::kListCount; ++list)
            for (uint32 i = 0; i < package.GetList(list).iFunctionCount; ++i)
                if (name == package.GetList(list).pFunctions[i].pName)
                    return &package.GetList(list).pFunctions[i];
        return nullptr;
    }

    std::vector<std::string> Native(const std::string& function, const std::vector<QelX::AIVariable>& arguments,
                                    const ScriptAPIPackage& package = kUserPackage)
    {
        const ScriptAPIFunction* row = Row(function, package);
        QelX::AIVariable outputs[4];
        const int count = row ? row->pNativeCallback(int(arguments.size()), arguments.data(), outputs) : -1;
        EXPECT_NE(row, nullptr) << function;
        std::vector<std::string> values;
        for (int i = 0; i < count; ++i)
            values.push_back(Describe(outputs[i]));
        return values;
    }

    // One function called on the local user, the remote user and no user, through each face it has;
    // the arguments after the user are given as Lua text and as native values.
    struct UserCase
    {
        const char* pFunction;
        std::string sArguments;
        std::vector<QelX::AIVariable> aArguments;
        Lines aLocal;
        Lines aRemote;
        Lines aMissing;
    };

    void ExpectForEveryUser(const std::vector<UserCase>& cases)
    {
        for (const UserCase& c : cases)
        {
            const ScriptAPIFunction* row = Row(c.pFunction);
            ASSERT_NE(row, nullptr) << c.pFunction;
            const struct
            {
                const char* pGlobal;
                QelX::AIVariable oHandle;
                const Lines& rExpected;
            } users[] = {{"hLocal", UserHandle(pLocal), c.aLocal}, {"hRemote", UserHandle(pRemote), c.aRemote}, {"hMissing", H(pLamp), c.aMissing}};
            for (const auto& user : users)
            {
                const std::string lua = std::string("user.") + c.pFunction + " ( " + user.pGlobal + (c.sArguments.empty() ? "" : ", ") + c.sArguments + " )";
                EXPECT_EQ(RunLua(lua), user.rExpected) << lua;
                if (!row->pNativeCallback)
                    continue;
                std::vector<QelX::AIVariable> arguments{user.oHandle};
                arguments.insert(arguments.end(), c.aArguments.begin(), c.aArguments.end());
                EXPECT_EQ(Native(c.pFunction, arguments), user.rExpected) << "native " << lua;
            }
        }
    }

    Quorin::Testing::TempFolder oRoot;
    Game* pGame = nullptr;
    GamePlayer* pLocal = nullptr;
    GamePlayer* pRemote = nullptr;
    Object* pSpare = nullptr;
    Object* pLamp = nullptr;
};

}
