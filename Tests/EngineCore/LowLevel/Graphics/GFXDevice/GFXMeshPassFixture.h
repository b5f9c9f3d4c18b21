#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDrawMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"

#include <gtest/gtest.h>

#include <cstring>

// Named, not anonymous: the mesh pass tests of two files share the fixture, and the suite is compiled
// as one unit with the other live tests.
namespace Quorin::EngineCore::MeshPassLive
{
using Context = GFXDeviceContext;
using Testing::LeakCheckPause;

constexpr uint16 kSize = 16;

// The device with a current context on OpenGL ES 1.1 (true) or 2.0, a one-triangle mesh and a
// material without textures.
class GFXMeshPassLiveTest : public Testing::LiveDeviceTest<kSize>
{
protected:
    void SetUp() override
    {
        OpenDevice();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(GFXVertexBuffer::Create(1, GFXBufferData::kDynamicStatic, 0, 3, pVertices, nullptr));
        ASSERT_TRUE(pVertices->Lock(GFXBufferData::kLockWrite, 0, 0, GFXBufferData::kUploadRestart));
        const float vertices[3][8] = {{-1, -1, 0, 0, 0, 1, 0, 0}, {3, -1, 0, 0, 0, 1, 2, 0}, {-1, 3, 0, 0, 0, 1, 0, 2}};
        std::memcpy(pVertices->GetLockedPointer(), vertices, sizeof vertices);
        pVertices->Unlock();
        oDevice.SetVertexBuffer(0, pVertices);
        oDevice.SetPrimitiveKind(GFXDevice::kPrimitiveTriangles);
        oDevice.SetDepthState(true, true);
        oMaterial.iCombineMode = 0;
        Inputs().pMaterial = &oMaterial;
    }

    void TearDown() override
    {
        Inputs().pMaterial = nullptr;
        oDevice.ReleaseInputResources();
        if (pVertices)
            pVertices->Release();
        CloseDevice();
    }

    GFXDevice::InputDatas& Inputs() { return oDevice.EditInputDatas(); }
    static Context& Current() { return *Context::GetCurrent(); }
    uint32 DrawCalls() const { return oDevice.GetFrameStatistics().iDrawCalls; }
    bool Draw(float opacity = 1.0f, bool overlay = false) { return oDevice.DrawPrimitives({.bOverlay = overlay, .fOpacity = opacity}); }

    GFXDrawMaterial oMaterial;
    GFXVertexBuffer* pVertices = nullptr;
};
}
