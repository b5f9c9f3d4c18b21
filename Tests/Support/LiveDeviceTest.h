#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "Platform/Headless/HeadlessGLHost.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace Quorin::EngineCore::Testing
{
// A suite of live draws run on both back ends: the device on Mesa's surfaceless platform, OpenGL ES
// 1.1 for the parameter true and 2.0 for false, `Size` pixels square, in an open scene.
template <uint16 Size>
class LiveDeviceTest : public ::testing::TestWithParam<bool>
{
protected:
    static constexpr uint16 kSize = Size;

    void OpenDevice()
    {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        ASSERT_TRUE(oHost.Create(kSize, kSize, GetParam()));
        oDevice.SetHost(&oHost);
        ASSERT_TRUE(oDevice.Init(0, 0, kSize, kSize));
        ASSERT_TRUE(oDevice.BeginFrame());
        ASSERT_TRUE(oDevice.BeginScene(true, true, 0));
    }
    // After the suite has released what it made with the device.
    void CloseDevice()
    {
        oDevice.Shutdown();
        oHost.Destroy();
    }
    bool IsGLES1() const { return GetParam(); }

    Platform::HeadlessGLHost oHost;
    GFXDevice oDevice;
};

inline std::string BackEndName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "GLES1" : "GLES2"; }
}
