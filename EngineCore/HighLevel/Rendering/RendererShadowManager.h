#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// The renderer's dynamic shadows: whether they are drawn, and the buffers and filtering they use.
// Casters, sources and buffers come with the shadow passes; the settings are kept from now on.
class RendererShadowManager
{
public:
    static constexpr uint32 kMaxShadowBufferCount = 4;
    static constexpr uint32 kMinShadowBufferSize = 128;
    static constexpr uint32 kMaxBlurPassCount = 8;
    static constexpr uint32 kMaxBlurDownScale = 3;

    void SetShadowsEnabled(bool enabled) { bShadowsEnabled = enabled; }
    bool AreShadowsEnabled() const { return bShadowsEnabled; }
    // 1 to 4.
    void SetShadowBufferCount(uint32 count);
    uint32 GetShadowBufferCount() const { return iShadowBufferCount; }
    // At least 128.
    void SetShadowBufferSize(uint32 size) { iShadowBufferSize = size < kMinShadowBufferSize ? kMinShadowBufferSize : size; }
    uint32 GetShadowBufferSize() const { return iShadowBufferSize; }
    // 0, 4 or 8, as the caller checked.
    void SetPCFSampleCount(uint32 count) { iPCFSampleCount = count; }
    uint32 GetPCFSampleCount() const { return iPCFSampleCount; }
    void SetConstantSampling(bool constant) { bConstantSampling = constant; }
    bool IsConstantSampling() const { return bConstantSampling; }
    void SetDepthBias(float bias) { fDepthBias = bias; }
    float GetDepthBias() const { return fDepthBias; }

    void SetScreenSpaceBlurEnabled(bool enabled) { bScreenSpaceBlur = enabled; }
    bool IsScreenSpaceBlurEnabled() const { return bScreenSpaceBlur; }
    // At most 8 passes; the buffer down-scales at most 3.
    void SetScreenSpaceBlurPassCount(uint32 count) { iBlurPassCount = count < kMaxBlurPassCount ? count : kMaxBlurPassCount; }
    void SetScreenSpaceBlurDownScaleU(uint32 scale) { iBlurDownScaleU = scale < kMaxBlurDownScale ? scale : kMaxBlurDownScale; }
    void SetScreenSpaceBlurDownScaleV(uint32 scale) { iBlurDownScaleV = scale < kMaxBlurDownScale ? scale : kMaxBlurDownScale; }
    uint32 GetScreenSpaceBlurPassCount() const { return iBlurPassCount; }
    uint32 GetScreenSpaceBlurDownScaleU() const { return iBlurDownScaleU; }
    uint32 GetScreenSpaceBlurDownScaleV() const { return iBlurDownScaleV; }

private:
    bool bShadowsEnabled = false;
    uint32 iShadowBufferCount = kMaxShadowBufferCount;
    uint32 iShadowBufferSize = 1024;
    uint32 iPCFSampleCount = 0;
    bool bConstantSampling = false;
    float fDepthBias = 0.0f;
    bool bScreenSpaceBlur = true;
    uint32 iBlurPassCount = 1;
    uint32 iBlurDownScaleU = 1;
    uint32 iBlurDownScaleV = 1;
};
}
