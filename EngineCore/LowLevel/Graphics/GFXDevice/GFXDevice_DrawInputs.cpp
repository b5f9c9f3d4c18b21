/*
 * Stores what the next draws read: matrices, buffers, lights, projectors, texture-coordinate
 * overrides and a few render states. The setters fill `pInputDatas`, from which the draw and draw
 * state code later takes its values; the colour, depth and stencil setters also pass theirs on to
 * the current context. Buffers are held by reference, while lights are only pointed at and must
 * outlive their lists. `ReleaseInputResources` lets go of buffers, lights, projectors and skin
 * matrices. `GetBufferObjectHost` wraps the buffer object methods as plain function pointers for
 * code that does not know the device.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXBufferObject.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXLight.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// v rotated by q: q v q*.
Vector3 RotateByQuaternion(const Quaternion& q, const Vector3& v)
{
    // The vector travels as a quaternion with w = 0. The result keeps its length only if q has
    // unit length.
    const Quaternion rotated = q * Quaternion(v.x, v.y, v.z, 0.0f) * q.GetConjugate();
    return Vector3(rotated.x, rotated.y, rotated.z);
}
}

// Keeps or drops the held inverse without working one out; `GetInverseModelMatrix` does that on
// demand. An inverse from the caller serves only until the next call: setting the same matrix
// again without one starts afresh.
bool GFXDevice::SetModelMatrix(const Matrix44& model, const Matrix44* inverse)
{
    InputDatas& inputs = *pInputDatas;
    // The passes of one mesh, and meshes that do not move, set the same matrix again: its inverse stays.
    const bool same = inputs.bInverseModelWorkedOut && std::memcmp(inputs.mModel.m, model.m, sizeof model.m) == 0;
    inputs.mModel = model;
    if (inverse)
    {
        inputs.mInverseModelHeld = *inverse;
        inputs.bInverseModelKnown = true;
    }
    else if (!same)
        inputs.bInverseModelKnown = false;
    inputs.bInverseModelWorkedOut = inverse == nullptr;
    return true;
}

bool GFXDevice::SetViewMatrix(const Matrix44& view, const Matrix44* inverse)
{
    InputDatas& inputs = *pInputDatas;
    inputs.mView = view;
    const Vector3 axes[3] = {Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f)};
    // Should the view not come apart, the camera axes stay at identity and the eye position keeps
    // its previous value.
    for (uint32 row = 0; row < 3; ++row)
        for (uint32 column = 0; column < 3; ++column)
            inputs.mCameraAxes[row][column] = row == column ? 1.0f : 0.0f;
    Vector3 translation;
    if (view.Decompose(translation, inputs.qViewRotation, inputs.vViewScale, inputs.vViewShear))
    {
        inputs.vEyePosition = translation;
        for (uint32 row = 0; row < 3; ++row)
        {
            // Row i holds the unit axis i turned by the view's rotation.
            const Vector3 axis = RotateByQuaternion(inputs.qViewRotation, axes[row]);
            inputs.mCameraAxes[row][0] = axis.x;
            inputs.mCameraAxes[row][1] = axis.y;
            inputs.mCameraAxes[row][2] = axis.z;
        }
        // The eye is the point that the view moves to the origin, hence the turned and negated
        // translation. Without rotation, a translation of (0, 0, -5) puts the eye at (0, 0, 5).
        const Vector3 eye = RotateByQuaternion(inputs.qViewRotation, translation);
        inputs.vEyePosition = Vector3(-eye.x, -eye.y, -eye.z);
    }
    if (inverse)
        inputs.mInverseView = *inverse;
    else
        inputs.mInverseView.Invert(view);
    return true;
}

bool GFXDevice::SetTextureOffsetAndScale(float offsetU, float offsetV, float scaleU, float scaleV)
{
    InputDatas& inputs = *pInputDatas;
    // Each call replaces the previous overrides. Only the flags are cleared, so a record may be
    // read only when its flag is set. Offsets (0.5, 0) with scales (1, 2) set U offset and V
    // scale, flags 1 | 8 = 9.
    inputs.iTexCoordOverrideFlags = 0;
    const auto set = [&inputs](uint8 flag, uint32 record, float value)
    {
        inputs.iTexCoordOverrideFlags |= flag;
        inputs.aTexCoordOverrides[record].iKind = Waveform::kKindConstant;
        inputs.aTexCoordOverrides[record].fBase = value;
    };
    // Both zeros count as no offset.
    if (offsetU != 0.0f)
        set(InputDatas::kOverrideOffsetU, InputDatas::kRecordOffsetU, offsetU);
    if (offsetV != 0.0f)
        set(InputDatas::kOverrideOffsetV, InputDatas::kRecordOffsetV, offsetV);
    if (scaleU != 1.0f)
        set(InputDatas::kOverrideScaleU, InputDatas::kRecordScaleU, scaleU);
    if (scaleV != 1.0f)
        set(InputDatas::kOverrideScaleV, InputDatas::kRecordScaleV, scaleV);
    return true;
}

bool GFXDevice::SetColorWriteMask(bool red, bool green, bool blue, bool alpha)
{
    // Kept on the device too, so the choice is recorded even without a context. In the mask red is
    // bit 0 and alpha bit 3: colour without alpha gives 7.
    aColorWriteFlags[0] = red;
    aColorWriteFlags[1] = green;
    aColorWriteFlags[2] = blue;
    aColorWriteFlags[3] = alpha;
    if (GFXDeviceContext* context = GetCurrentContext())
        context->SetState(GFXDeviceContext::kColorWriteMask, uint32(red) | uint32(green) << 1 | uint32(blue) << 2 | uint32(alpha) << 3);
    return true;
}

bool GFXDevice::SetDepthState(bool test, bool write)
{
    // These flags are also limits for later draws: `SetupDrawBlendState` tests or writes depth for
    // a material only where they allow it.
    bDepthTestFlag = test;
    bDepthWriteFlag = write;
    if (GFXDeviceContext* context = GetCurrentContext())
    {
        context->SetState(GFXDeviceContext::kDepthTestEnabled, test);
        context->SetState(GFXDeviceContext::kDepthWriteEnabled, write);
    }
    return true;
}

bool GFXDevice::SetStencilEqualTest(bool enabled, uint8 reference)
{
    using Context = GFXDeviceContext;
    GFXDeviceContext* context = GetCurrentContext();
    if (!context)
        return false;
    context->SetState(Context::kStencilTestEnabled, enabled ? 1u : 0u);
    // Switched off, the other stencil words keep their values; each enabling call sets them all
    // again.
    if (!enabled)
        return true;
    context->SetState(Context::kStencilFunc, Context::kEqual);
    context->SetState(Context::kStencilRef, reference);
    // Only the lowest bit is compared, so reference 3 matches every odd stencil value. All three
    // operations keep the stored value, so the test never changes the stencil buffer.
    context->SetState(Context::kStencilFuncMask, 1);
    context->SetState(Context::kStencilFailOp, Context::kKeep);
    context->SetState(Context::kStencilDepthFailOp, Context::kKeep);
    context->SetState(Context::kStencilPassOp, Context::kKeep);
    return true;
}

void GFXDevice::AddLight(const GFXLight* light)
{
    // Red, green and blue all 0: the light adds nothing.
    if (!light || light->iColor <= 0xFF)
        return;
    const uint32 group = (light->iFlags & GFXLight::kFlagSecondGroup) ? InputDatas::kSecondDirectionalLights : InputDatas::kDirectionalLights;
    // Directional lights are always appended: the first and unshaded flags are not looked at for
    // them.
    if (light->iKind == GFXLight::kKindDirectional)
    {
        pInputDatas->aLights[group].Add(light);
        return;
    }
    // Relies on the enum order directional, point, unshaded within a group. An unshaded light of
    // the second group lands in 3 + 2 = 5, `kSecondUnshadedLights`.
    auto& list = pInputDatas->aLights[group + ((light->iFlags & GFXLight::kFlagUnshaded) ? 2 : 1)];
    // A list that cannot grow drops the light.
    if (light->iFlags & GFXLight::kFlagFirst)
        list.InsertAt(0, light);
    else
        list.Add(light);
}

void GFXDevice::AddProjector(const GFXProjector& projector)
{
    pInputDatas->aProjectors.Add(projector);
}

bool GFXDevice::SetStereoscopicEye(uint8 eye)
{
    iStereoscopicEye = eye;
    return true;
}

// Setting slot 0 or 1, even to null, also drops the dynamic buffer there, so a slot never has two
// sources. Slot 2 has no dynamic counterpart.
void GFXDevice::SetVertexBuffer(uint32 slot, GFXVertexBuffer* buffer)
{
    GFXVertexBuffer** slots[3] = {&pInputDatas->pVertexBuffer, &pInputDatas->pVertexBuffer2, &pInputDatas->pVertexBuffer3};
    if (slot >= 3)
        return;
    HoldReference(*slots[slot], buffer);
    if (slot == 0)
        pInputDatas->pDynamicVertexBuffer = nullptr;
    else if (slot == 1)
        pInputDatas->pDynamicVertexBuffer2 = nullptr;
}

void GFXDevice::SetDynamicVertexBuffer(uint32 slot, DynamicBuffer which)
{
    GFXDynamicVertexBuffer* buffer = GetDynamicBuffer(which);
    if (!buffer || slot >= 2)
        return;
    // Must come before the assignment, because it clears the dynamic pointer of the slot.
    SetVertexBuffer(slot, nullptr);
    (slot == 0 ? pInputDatas->pDynamicVertexBuffer : pInputDatas->pDynamicVertexBuffer2) = buffer;
}

void GFXDevice::SetIndexBuffer(GFXIndexBuffer* buffer) { HoldReference(pInputDatas->pIndexBuffer, buffer); }

void GFXDevice::ReleaseDrawBuffers()
{
    // Null in slots 0 and 1 clears the dynamic buffers as well.
    for (uint32 slot = 0; slot < 3; ++slot)
        SetVertexBuffer(slot, nullptr);
    SetIndexBuffer(nullptr);
}

void GFXDevice::EmptyLightLists()
{
    for (auto& list : pInputDatas->aLights)
        list.RemoveAll(false, false);
}

void GFXDevice::ReleaseInputResources()
{
    if (!IsInitialized())
        return;
    ReleaseDrawBuffers();
    EmptyLightLists();
    pInputDatas->aProjectors.RemoveAll(false, false);
    pInputDatas->aSkinMatrices.RemoveAll(false, false);
}

// The lambdas capture nothing, which lets them become plain function pointers; the device travels
// as `void*` and must outlive every use of the host. The `index` argument chooses between index
// and vertex buffers.
GFXBufferObjectHost GFXDevice::GetBufferObjectHost()
{
    GFXBufferObjectHost host;
    host.pDevice = this;
    host.pfnCreate = [](void* device, bool index, GFXBufferObject*& slot, const GFXBufferObjectSettings& settings)
    {
        GFXDevice* self = static_cast<GFXDevice*>(device);
        return index ? self->CreateIndexBufferObject(slot, settings.iElementSize, settings.iByteSize, settings.bDynamic, settings.pData)
                     : self->CreateVertexBufferObject(slot, settings.iElementSize, settings.iByteSize, settings.bDynamic, settings.pData);
    };
    host.pfnUpdate = [](void* device, bool index, GFXBufferObject* record, const GFXBufferObjectUpdate& update)
    {
        GFXDevice* self = static_cast<GFXDevice*>(device);
        return index ? self->UpdateIndexBufferObject(record, update.iByteOffset, update.iByteSize, update.pData, update.bOrphan)
                     : self->UpdateVertexBufferObject(record, update.iByteOffset, update.iByteSize, update.pData, update.bOrphan);
    };
    host.pfnDestroy = [](void* device, bool index, GFXBufferObject*& slot)
    {
        GFXDevice* self = static_cast<GFXDevice*>(device);
        if (index)
            self->DestroyIndexBufferObject(slot);
        else
            self->DestroyVertexBufferObject(slot);
    };
    return host;
}
}
