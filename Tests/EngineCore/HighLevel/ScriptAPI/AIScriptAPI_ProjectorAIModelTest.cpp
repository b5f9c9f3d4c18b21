/*
 * Loads a model whose handler uses the projector functions, makes an instance of it the running
 * one, and then calls those functions from the model's Lua state on a projector object. The
 * handler itself is not called; its text is there to bring the package into that state.
 */
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectProjectorAttributes.h"

#include "Tests/Support/AIPackageRuntimeTestSupport.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
// The words of its code bind the package into the model's state.
const AITest::Files kSpotModel = {{"model.txt", "variable aims number 0\n"},
                                  {"handlers/onAim.lua", "function Spot.onAim ( hObject )\n"
                                                         "  projector.setClipMaskBit ( hObject, 3, not projector.getClipMaskBit ( hObject, 3 ) )\n"
                                                         "end\n"}};

using AIScriptAPI_ProjectorAIModelTest = AITest::AIPackageRuntimeTest;

TEST_F(AIScriptAPI_ProjectorAIModelTest, AModelsScriptsReachTheClipMask)
{
    AIModel* model = Load("Spot", kSpotModel);
    ASSERT_NE(model, nullptr);
    AIInstance instance(model, nullptr);
    ASSERT_TRUE(AIInstance::PushRunning(&instance, &oRuntime));
    Object spot;
    spot.CreateAttributes(Object::kTypeProjector, false);
    // The object is a local of the test, so the global is usable only until the test returns.
    SetObjectGlobal("hSpot", &spot);
    EXPECT_EQ(luaL_dostring(State(), "projector.setClipMaskBit ( hSpot, 3, true )"), 0);
    EXPECT_EQ(Eval("projector.getClipMaskBit ( hSpot, 3 )"), "true");
    EXPECT_EQ(Eval("projector.getClipMaskBit ( hSpot, 1 )"), "false");
    // Bit 0 is set from the start, and bit 3 adds 8, which gives 0x9.
    EXPECT_EQ(spot.GetProjectorAttributes()->GetClipMask(), 0x9u);
    // Undoes PushRunning before the local instance is destroyed.
    AIInstance::PopRunning(&oRuntime);
}
}
}
