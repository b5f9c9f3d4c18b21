#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "Tests/Support/DeviceTextureServices.h"
#include "Tests/Support/LiveHost.h"
#include "Tests/Support/PostPassReference.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// A suite of live draws run on both back ends: the device on Mesa's surfaceless platform, OpenGL ES
// 1.1 for the parameter true and 2.0 for false, `Size` pixels square, in an open scene. The context is
// one of the shared ones, as a new one is (`LiveHost::CreateOwn` for a suite that needs a new one).
template <uint16 Size>
class LiveDeviceTest : public ::testing::TestWithParam<bool>
{
protected:
    static constexpr uint16 kSize = Size;

    void OpenDevice()
    {
        ASSERT_TRUE(oHost.Create(kSize, kSize, GetParam()));
        oServices.emplace(oDevice);
        oDevice.SetHost(oHost.Get());
        ASSERT_TRUE(oDevice.Init({.iWidth = kSize, .iHeight = kSize}));
        ASSERT_TRUE(oDevice.BeginFrame());
        ASSERT_TRUE(oDevice.BeginScene(true, true, 0));
    }
    // After the suite has released what it made with the device.
    void CloseDevice()
    {
        oDevice.Shutdown();
        oServices.reset();
        oHost.Destroy();
    }
    bool IsGLES1() const { return GetParam(); }
    // Identity model, view and projection, so positions are given on the target itself (the camera's
    // axes are the world's), over a black target.
    void PlaceOnTheTarget()
    {
        const Matrix44 identity;
        oDevice.SetModelMatrix(identity, &identity);
        oDevice.SetViewMatrix(identity, &identity);
        oDevice.EditInputDatas().mProjection.SetIdentity();
        oDevice.Clear({.bColor = true, .bDepth = true, .bRefreshViewport = true, .iColor = 0x000000FF});
    }

    // The target's pixels, bottom row first like the reference images.
    std::vector<uint8> ReadBottomUp()
    {
        std::vector<uint8> top(size_t(kSize) * kSize * 4);
        uint16 width = kSize, height = kSize;
        EXPECT_TRUE(oDevice.ReadPixels(0, 0, width, height, top.data()));
        return FlipRows(top, kSize, kSize);
    }
    LiveHost oHost;
    GFXDevice oDevice;
    std::optional<DeviceTextureServices> oServices;
};

// The OpenGL ES 2.0 device alone, 16 pixels square, in an open frame; `Open` and `Close` for suites
// that stand for several runs of the engine in one test. A shared context, or one of its own for a
// suite that sets `bOwnContext` before `Open`.
class LiveGLES2DeviceTest : public ::testing::Test
{
protected:
    static constexpr uint16 kSize = 16;

    void SetUp() override { Open(); }
    void TearDown() override { Close(); }
    void Open()
    {
        pDevice = std::make_unique<GFXDevice>();
        oServices.emplace(*pDevice);
        ASSERT_TRUE(bOwnContext ? oHost.CreateOwn(kSize, kSize, false) : oHost.Create(kSize, kSize, false));
        pDevice->SetHost(oHost.Get());
        ASSERT_TRUE(pDevice->Init({.iWidth = kSize, .iHeight = kSize}));
        ASSERT_TRUE(pDevice->BeginFrame());
    }
    void Close()
    {
        if (pDevice)
            pDevice->Shutdown();
        pDevice.reset();
        oServices.reset();
        oHost.Destroy();
    }

    bool bOwnContext = false;
    LiveHost oHost;
    std::unique_ptr<GFXDevice> pDevice;
    std::optional<DeviceTextureServices> oServices;
};

inline std::string BackEndName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "GLES1" : "GLES2"; }
}
