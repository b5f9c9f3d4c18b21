#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ScriptedGameTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

// Each setting is given 0/0, a number that compares false with every bound, and read back; the
// crate is a projector.
const char* const kSetter = R"(  local hScene = application.getCurrentUserScene ( )
  local nNaN = 0 / 0
  scene.setGammaCorrection ( hScene, nNaN )
  scene.setBloomIntensity ( hScene, nNaN )
  scene.setBloomThreshold ( hScene, nNaN )
  scene.setColorContrast ( hScene, nNaN )
  scene.setOceanDepthAttenuationFactor ( hScene, nNaN )
  log.message ( "Set GammaCorrection ", scene.getGammaCorrection ( hScene ) )
  log.message ( "Set BloomIntensity ", scene.getBloomIntensity ( hScene ) )
  log.message ( "Set BloomThreshold ", scene.getBloomThreshold ( hScene ) )
  log.message ( "Set ColorContrast ", scene.getColorContrast ( hScene ) )
  log.message ( "Set OceanDepthAttenuationFactor ", scene.getOceanDepthAttenuationFactor ( hScene ) )
  projector.setFieldOfView ( hCrate, nNaN )
  log.message ( "Set FieldOfView ", string.format ( "%.4f", projector.getFieldOfView ( hCrate ) ) )
)";

class AIScriptAPI_ClampedSettingsScriptedTest : public Testing::ScriptedGameTest
{
};

// A clamp raises a value to its lower bound, then lowers it to its upper one: what is not a number
// comes out as the lower bound, never stored as it is.
TEST_F(AIScriptAPI_ClampedSettingsScriptedTest, ANumberThatIsNoNumberIsStoredAsTheLowerBound)
{
    LogRecorder log;
    AddCrateGame("Clamp", "Setter", kSetter, {{"--type", "512"}, {"--projector", "fov=0.5"}});
    ASSERT_NE(Run("Clamp"), nullptr);
    // The field of view's lower bound is 0.001 radians, in degrees.
    const std::vector<std::string> expected = {"Set GammaCorrection 0", "Set BloomIntensity 0", "Set BloomThreshold 0", "Set ColorContrast -1",
                                               "Set OceanDepthAttenuationFactor 0", "Set FieldOfView 0.0573"};
    EXPECT_EQ(LinesBeginningWith("Set "), expected);
}
}
}
