/*
 * Builds the "Director" model from script text, runs its handlers from Lua and checks that the
 * camera and light calls inside them act on two real objects, with results read both from the C++
 * attributes and from the values the handlers return.
 */
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"

#include "Tests/Support/AIPackageRuntimeTestSupport.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
// The words of its code bind both packages into the model's state, with their constants.
const AITest::Files kDirectorModel = {{"model.txt", ""},
                                      {"handlers/onCue.lua", "function Director.onCue ( hCamera, hLight )\n"
                                                             "  camera.setFieldOfView ( hCamera, camera.getFieldOfView ( hCamera ) * 2 )\n"
                                                             "  light.setColor ( hLight, 1, 0.5, 0 )\n"
                                                             "end\n"},
                                      {"handlers/onAsk.lua", "function Director.onAsk ( hObject )\n"
                                                             "  return light.getType ( hObject ) == light.kTypeDirectional, camera.kMapTypePixelMap\n"
                                                             "end\n"}};

using AIScriptAPI_CameraLightAIModelTest = AITest::AIPackageRuntimeTest;

TEST_F(AIScriptAPI_CameraLightAIModelTest, AModelsScriptsReachTheCameraAndTheLight)
{
    AIModel* model = Load("Director", kDirectorModel);
    ASSERT_NE(model, nullptr);
    AIInstance instance(model, nullptr);
    // The handlers are called while this instance is the running one; the pop at the end pairs
    // with this push.
    ASSERT_TRUE(AIInstance::PushRunning(&instance, &oRuntime));
    Object eye, lamp;
    eye.CreateAttributes(Object::kTypeCamera, false);
    lamp.CreateAttributes(Object::kTypeLight, false);
    SetObjectGlobal("hCamera", &eye);
    SetObjectGlobal("hLight", &lamp);
    EXPECT_EQ(luaL_dostring(State(), "Director.onCue ( hCamera, hLight )"), 0) << lua_tostring(State(), -1);
    // The default angle is 0.3839724 radians, 22 degrees, so the handler reads 22 and sets 44.
    EXPECT_NEAR(eye.GetCameraAttributes()->GetFieldOfView(), 2.0f * 0.3839724f, 1e-5f);
    // Colours are stored as bytes: 0.5 * 255 is 127.5, cut to 127.
    EXPECT_EQ(lamp.GetLightAttributes()->GetColor()[1], 127);
    EXPECT_EQ(Eval("Director.onAsk ( hLight )"), "true");
    // select drops the first result, which leaves the constant kMapTypePixelMap, 5.
    EXPECT_EQ(Eval("select ( 2, Director.onAsk ( hLight ) )"), "5");
    EXPECT_EQ(Eval("Director.onAsk ( hCamera )"), "false");
    AIInstance::PopRunning(&oRuntime);
}
}
}
