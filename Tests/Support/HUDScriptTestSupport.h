/*
 * Test fixture that runs the same HUD script calls through Lua and through the native functions
 * and expects the same results from both. `SetUp` starts a game with two players and publishes
 * their handles; `ExpectOnSmallHUD` then rebuilds the local player's HUD tree for each face, makes
 * the calls and compares each result. Handles come from one table, so a Lua global and its native
 * counterpart carry the same value.
 */
#pragma once

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HUD.h"

#include "Tests/Support/ScriptPackageTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// The hud package over a started game whose main user is local ("hLocal") beside a remote user
// ("hRemote"). Each face runs on a fresh small HUD: a container "panel", a button "button", a
// label "label", an action "go" and a timer "tick", with their handles.
class HUDScriptTest : public ScriptPackageTest
{
protected:
    HUDScriptTest() : ScriptPackageTest(AIScriptAPI_HUD::GetInstance()) {}

    void SetUp() override
    {
        ScriptPackageTest::SetUp();
        pGame = NewGame();
        // A failed assertion here leaves `SetUp` at once, and gtest then skips the test body but
        // still calls `TearDown`.
        ASSERT_TRUE(pGame->Start());
        pKernel->SetCurrentGame(pGame);
        ScriptHandleTable::SetCurrent(&oHandles);
        pLocal = pGame->CreatePlayer(pGame->GetMainUserID(), Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
        pRemote = pGame->CreatePlayer(pGame->GetMainUserID() + 1, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
        // Checked before the players are used below, since both pointers are dereferenced from
        // here on.
        ASSERT_TRUE(pLocal && pRemote);
        pRemote->SetLocal(false);
        pTree = pLocal->GetHUDTree();
        oLocal = Global(ScriptHandleTable::kKindUser, pLocal, "hLocal");
        oRemote = Global(ScriptHandleTable::kKindUser, pRemote, "hRemote");
        BindLists();
    }
    void TearDown() override
    {
        // The game is taken off the kernel before the base class tears down what its own `SetUp`
        // made.
        pKernel->SetCurrentGame(nullptr);
        ScriptPackageTest::TearDown();
    }

    // The internal and retired rows too, as every model's scripts get them.
    void BindLists()
    {
        // The `hud` table stays on the Lua stack while the lists are bound. Each pushed value
        // moves it to index -2, `lua_setfield` pops the value again, and the final pop removes the
        // table. A name in both lists ends with the deprecated list's entry, bound last.
        lua_getglobal(pState, "hud");
        const auto bind = [this](const ScriptAPIPackage::List& list) {
            for (uint32 i = 0; i < list.iFunctionCount; ++i)
            {
                lua_pushcfunction(pState, list.pFunctions[i].pCallback);
                lua_setfield(pState, -2, list.pFunctions[i].pName);
            }
            for (uint32 i = 0; i < list.iConstantCount; ++i)
            {
                lua_pushnumber(pState, list.pConstants[i].fValue);
                lua_setfield(pState, -2, list.pConstants[i].pName);
            }
        };
        bind(rPackage.GetList(ScriptAPIPackage::kListInternal));
        bind(rPackage.GetList(ScriptAPIPackage::kListDeprecated));
        lua_pop(pState, 1);
    }

    QelX::AIVariable Global(uint8 kind, void* target, const char* name)
    {
        // The handle's number itself is stored as light userdata, not the address of an object Lua
        // could follow. The returned variable holds the same handle for native calls.
        const uint64 handle = oHandles.AddHandle(kind, target);
        lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(handle)));
        lua_setglobal(pState, name);
        return Testing::Handle(handle);
    }
    // Like `Global`, but sets no Lua global.
    QelX::AIVariable H(uint8 kind, void* target) { return Testing::Handle(oHandles.AddHandle(kind, target)); }

    // The small HUD of one face.
    struct SmallHUD
    {
        // The pointers let `check` inspect the objects directly; the variables below are the
        // handles that calls take as arguments.
        HUDElement* pPanel;
        HUDElement* pButton;
        HUDElement* pLabel;
        HUDAction* pGo;
        HUDTimer* pTick;
        QelX::AIVariable oPanel, oButton, oLabel, oGo, oTick;
    };
    SmallHUD Build()
    {
        // Both faces share one tree, so what the last run left is cleared before the same tags are
        // created again. A `SmallHUD` from an earlier `Build` should not be used after this.
        pTree->Clear(false);
        SmallHUD hud{};
        hud.pPanel = pTree->CreateComponent(HUDElement::kTypeContainer, "panel");
        hud.pButton = pTree->CreateComponent(HUDElement::kTypeButton, "button");
        hud.pLabel = pTree->CreateComponent(HUDElement::kTypeLabel, "label");
        hud.pGo = pTree->CreateAction("go");
        hud.pTick = pTree->CreateTimer("tick");
        // gtest's `ASSERT_` macros need a function returning void, so this one can only expect.
        EXPECT_TRUE(hud.pPanel && hud.pButton && hud.pLabel && hud.pGo && hud.pTick);
        hud.oPanel = H(ScriptHandleTable::kKindHUDComponent, hud.pPanel);
        hud.oButton = H(ScriptHandleTable::kKindHUDComponent, hud.pButton);
        hud.oLabel = H(ScriptHandleTable::kKindHUDComponent, hud.pLabel);
        hud.oGo = H(ScriptHandleTable::kKindHUDAction, hud.pGo);
        hud.oTick = H(ScriptHandleTable::kKindHUDTimer, hud.pTick);
        return hud;
    }

    // The calls `make` lists, through the Lua face on a fresh small HUD, then through the native face
    // on another; `check` looks at the HUD each face leaves.
    void ExpectOnSmallHUD(const std::function<std::vector<Call>(const SmallHUD&)>& make,
                          const std::function<void(const SmallHUD&)>& check = nullptr)
    {
        // Lua runs first, then native. `make` is called after each `Build`, so its arguments hold
        // the handles of the current HUD. Calls in one list share that HUD, and later ones see the
        // changes of earlier ones.
        for (bool native : {false, true})
        {
            const SmallHUD hud = Build();
            for (const Call& call : make(hud))
            {
                // The Lua text is made for the native face too, as the failure message prints it.
                const std::string lua = LuaCallOf(call.pFunction, call.aArguments);
                EXPECT_EQ(native ? RunNative(call.pFunction, call.aArguments) : RunLua(lua), call.aExpected)
                    << (native ? "native: " : "") << lua;
            }
            if (check)
                check(hud);
        }
    }

    // Handle results read as what they name: a user, or a HUD object by its tag.
    std::string NameOf(const void* target) const override
    {
        if (target == pLocal)
            return "local";
        // The target's type is unknown here, so the tree is asked whether it is a live component
        // before its tag is read; actions and timers follow the same way. The prefix tells the
        // kinds apart: the button reads "c:button", the action "a:go", the timer "t:tick". A live
        // object without a tag falls through to "untagged".
        if (const String* tag = pTree->IsComponentLive(static_cast<const HUDElement*>(target)) ? pTree->GetComponentTag(static_cast<const HUDElement*>(target)) : nullptr)
            return std::string("c:") + tag->GetBuffer();
        if (const String* tag = pTree->IsActionLive(static_cast<const HUDAction*>(target)) ? pTree->GetActionTag(static_cast<const HUDAction*>(target)) : nullptr)
            return std::string("a:") + tag->GetBuffer();
        if (const String* tag = pTree->IsTimerLive(static_cast<const HUDTimer*>(target)) ? pTree->GetTimerTag(static_cast<const HUDTimer*>(target)) : nullptr)
            return std::string("t:") + tag->GetBuffer();
        return "untagged";
    }

    // Filled in by `SetUp`; the fixture deletes none of these. `pTree` is the local player's tree.
    Game* pGame = nullptr;
    GamePlayer* pLocal = nullptr;
    GamePlayer* pRemote = nullptr;
    HUDTree* pTree = nullptr;
    QelX::AIVariable oLocal, oRemote;
};
}
