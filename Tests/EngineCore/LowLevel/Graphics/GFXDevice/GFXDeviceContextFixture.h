/*
 * Brings up a device on the recording OpenGL driver and gives context tests their starting point.
 * Start picks the back end by API and applies the render states once; a test then changes states
 * and calls Apply, which returns the driver calls of that one apply as strings. TearDown shuts the
 * device down, so the context reference from Start must not be kept beyond the test.
 */
#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "Tests/Support/RecordingGL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
constexpr uint16 kWindowWidth = 64;
constexpr uint16 kWindowHeight = 32;

// Floats as the recorder printed them.
inline void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected)
{
    // The assertion leaves the function on unequal sizes, before the loop could index past the end
    // of `expected`.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "component " << i;
}

// A context of the recording driver's device; `api` picks the back end.
class GFXDeviceContextTest : public ::testing::Test
{
protected:
    void SetUp() override { RecordingGL::Reset(); }
    void TearDown() override { oDevice.Shutdown(); }

    GFXDeviceContext& Start(uint32 api)
    {
        oHost.iContextAPI = api;
        oDevice.SetHost(&oHost);
        EXPECT_TRUE(oDevice.Init({.iWidth = kWindowWidth, .iHeight = kWindowHeight}));
        GFXDeviceContext& context = *GFXDeviceContext::GetCurrent();
        // Gets the first apply out of the way, so that its calls do not turn up in a later Apply.
        context.ApplyRenderStates();
        return context;
    }

    // What an apply sends now.
    static std::vector<std::string> Apply(GFXDeviceContext& context)
    {
        RecordingGL::Calls().clear();
        context.ApplyRenderStates();
        return RecordingGL::Calls();
    }

    // Reads the API that Start stored, so it is meaningful only after Start.
    bool IsFixedFunction() const { return oHost.iContextAPI == RecordingGLHost::kContextAPIGLES1; }

    // The fixed-function back end with lighting on and the material diffuse `diffuse`.
    GFXDeviceContext& StartLit(uint32 diffuse)
    {
        GFXDeviceContext& context = Start(RecordingGLHost::kContextAPIGLES1);
        context.SetState(GFXDeviceContext::kLightingEnabled, 1);
        context.SetState(GFXDeviceContext::kMaterialDiffuse, diffuse);
        return context;
    }

    RecordingGLHost oHost;
    GFXDevice oDevice;
};
}
