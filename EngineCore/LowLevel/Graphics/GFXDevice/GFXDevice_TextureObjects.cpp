/*
 * Creates, fills, updates and deletes GL textures, and offers these operations to textures through
 * a table of function pointers. CreateTextureObject handles 2D textures and hands anything deeper
 * than one slice to CreateVolumeTextureObject; both generate a name, set the sampling and then
 * upload. Every generated name is kept in aTextureObjects until DestroyTextureObject removes it,
 * while ReleaseTextureStorage puts a texture into oTextureStoragePool, from which a later creation
 * without pixels can take it. Uploads bind textures behind the context's back, so its remembered
 * bindings are dropped each time.
 */
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceLog.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXTextureFormat.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"

namespace Quorin::EngineCore
{
namespace
{
// Taking one away flips the lowest set bit and those below it: 64 & 63 is 0, but 96 & 95 is 64.
// Zero passes as well, so callers must reject it first.
bool IsPowerOfTwo(uint32 value) { return (value & (value - 1)) == 0; }
}

// The context has to forget its bindings, as it would otherwise take its old texture for still
// bound on unit 0 and skip a binding that is needed.
void GFXDevice::BindTextureForUpload(uint32 name, uint32 target) const
{
    GFXDeviceContext::ForgetTextureBindings();
    const GFXGLFunctions& gl = GL();
    if (oCaps.bMultiTexture)
        gl.pfnActiveTexture(GL_TEXTURE0);
    gl.pfnBindTexture(target, name);
    // Level sizes count tightly packed rows.
    gl.pfnPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

// On success the new texture stays bound to the target, and the sampling and upload calls that
// follow rely on that.
bool GFXDevice::GenerateTextureForUpload(uint32& slot, uint32 target)
{
    GL().pfnGenTextures(1, &slot);
    if (slot == 0)
        return false;
    if (aTextureObjects.Find(slot) == kNotFound)
        aTextureObjects.Add(slot);
    BindTextureForUpload(slot, target);
    return true;
}

// One level gets a filter without mipmaps, because GL treats a texture with a mipmap filter and
// missing levels as incomplete.
void GFXDevice::SetUploadSampling(uint32 target, uint32 levelCount)
{
    const GFXGLFunctions& gl = GL();
    // The filter first: a driver that sizes its storage from the first level then makes the whole
    // chain at once, instead of one level and again with the next.
    gl.pfnTexParameteri(target, GL_TEXTURE_MIN_FILTER, levelCount == 1 ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
    gl.pfnTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.pfnTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.pfnTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Expects slot to be 0 on entry, which CreateTextureObject sees to. All checks come before a name
// is generated, so a refusal has nothing to delete.
bool GFXDevice::CreateVolumeTextureObject(uint32& slot, const GFXTextureObjectSettings& settings)
{
    const uint32 width = settings.iWidth, height = settings.iHeight, depth = settings.iDepth;
    const uint32 limit = oCaps.iMax3DTextureSize;
    if (!oCaps.bTexture3D || settings.iLevelCount != 1 || width == 0 || height == 0 || width > limit || height > limit || depth > limit)
        return false;
    // pNeeds points to the capability flag a format depends on; null means that it depends on
    // none.
    const GFXTextureFormat* entry = GFXTextureFormat::Find(settings.iFormat, settings.iSourceFormat);
    if (entry == nullptr || entry->IsCompressed() || !entry->HasData() || (entry->pNeeds != nullptr && !(oCaps.*entry->pNeeds)))
    {
        Log::WarningF(LogCategory::kRendering, "Volume texture format %u from pixel format %u is not supported", unsigned(settings.iFormat),
                      unsigned(settings.iSourceFormat));
        return false;
    }
    // The slices lie one after another: 32x32x32 at 4 bytes a texel needs 4096 * 32 = 131072
    // bytes. Without data the length test is skipped and only storage is made.
    const uint64 size = entry->GetLevelSize(width, height) * depth;
    if (settings.pData && size > settings.iDataSize)
    {
        Log::WarningF(LogCategory::kRendering, "Texture data too short: %ux%ux%u needs %llu bytes, %u given", unsigned(width), unsigned(height),
                      unsigned(depth), static_cast<unsigned long long>(size), unsigned(settings.iDataSize));
        return false;
    }
    if (!GenerateTextureForUpload(slot, GL_TEXTURE_3D_OES))
        return false;
    SetUploadSampling(GL_TEXTURE_3D_OES, 1);
    const GFXGLFunctions& gl = GL();
    // The third axis is never sent again by the context, which knows only two.
    gl.pfnTexParameteri(GL_TEXTURE_3D_OES, GL_TEXTURE_WRAP_R_OES, GL_CLAMP_TO_EDGE);
    gl.pfnTexImage3DOES(GL_TEXTURE_3D_OES, 0, GLenum(entry->iGLFormat), GLsizei(width), GLsizei(height), GLsizei(depth), 0, entry->iGLFormat,
                        entry->iGLType, settings.pData);
    gl.pfnBindTexture(GL_TEXTURE_3D_OES, 0);
    return true;
}

bool GFXDevice::CreateTextureObject(uint32& slot, const GFXTextureObjectSettings& settings)
{
    slot = 0;
    if (settings.iDepth > 1)
        return CreateVolumeTextureObject(slot, settings);
    const uint8 format = settings.iFormat, sourceFormat = settings.iSourceFormat;
    const void* data = settings.pData;
    uint32 width = settings.iWidth, height = settings.iHeight, levelCount = settings.iLevelCount;
    if (width == 0 || height == 0 || levelCount == 0 || (levelCount > 1 && !oCaps.bMipmaps))
        return false;
    // Other sizes need the capability and keep only their first level; the levels after it in the
    // data are not read.
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
    {
        if (!oCaps.bNonPowerOfTwoTextures)
            return false;
        levelCount = 1;
    }
    if (width > oCaps.iMaxTextureSize || height > oCaps.iMaxTextureSize)
        return false;
    // Kept storage was made from its own format, as storage without pixels is.
    if (settings.bReuseStorage && !data && sourceFormat == format && width <= 0xFFFF && height <= 0xFFFF && levelCount <= 0xFF)
    {
        // The limits tested above keep the casts in this key exact; a width of 65536 would
        // otherwise turn into 0 and ask for the wrong storage. If the pool has no match, a new
        // texture is made below.
        slot = oTextureStoragePool.Take({GFXTextureObject::kKindTexture, format, uint8(levelCount), 1, uint16(width), uint16(height), 0});
        if (slot)
            return true;
    }
    if (!GenerateTextureForUpload(slot, GL_TEXTURE_2D))
        return false;
    const GFXTextureFormat* entry = GFXTextureFormat::Find(format, sourceFormat);
    // Here the name already exists, so this and the later failure must destroy the texture, which
    // also sets slot back to 0.
    if (entry == nullptr || (entry->pNeeds != nullptr && !(oCaps.*entry->pNeeds)))
    {
        Log::WarningF(LogCategory::kRendering, "Texture format %u from pixel format %u is not supported", unsigned(format),
                      unsigned(sourceFormat));
        DestroyTextureObject(slot);
        return false;
    }
    SetUploadSampling(GL_TEXTURE_2D, levelCount);
    const GFXGLFunctions& gl = GL();
    const uint8* levelData = static_cast<const uint8*>(data);
    uint64 offset = 0;
    // Levels follow each other in the data and halve down to 1 on each axis on its own. An 8x2
    // texture goes 8x2, 4x1, 2x1, 1x1; at 4 bytes a texel the levels start at 0, 64, 80 and 88 and
    // end at 92.
    for (uint32 level = 0; level < levelCount; ++level)
    {
        const uint64 size = entry->GetLevelSize(width, height);
        const bool upload = data != nullptr && entry->HasData();
        if (upload && offset + size > settings.iDataSize)
        {
            Log::WarningF(LogCategory::kRendering, "Texture data too short: level %u needs %llu bytes from %llu, %u given", unsigned(level),
                          static_cast<unsigned long long>(size), static_cast<unsigned long long>(offset), unsigned(settings.iDataSize));
            DestroyTextureObject(slot);
            return false;
        }
        // A null pointer makes GL reserve the level without filling it.
        const void* pixels = upload ? levelData + offset : nullptr;
        if (entry->IsCompressed())
            gl.pfnCompressedTexImage2D(GL_TEXTURE_2D, GLint(level), entry->iGLFormat, GLsizei(width), GLsizei(height), 0, GLsizei(size), pixels);
        else
            gl.pfnTexImage2D(GL_TEXTURE_2D, GLint(level), GLint(entry->iGLFormat), GLsizei(width), GLsizei(height), 0, entry->iGLFormat,
                             entry->iGLType, pixels);
        offset += size;
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return true;
}

// Replaces a rectangle of one level. Every test comes before the binding, so a refused update
// leaves GL as it was. A negative level means level 0, and the rectangle has to lie inside the
// level, as its position is not tested here.
bool GFXDevice::UpdateTextureObject(uint32 name, const GFXTextureUpdateSettings& settings)
{
    const GFXTextureFormat* entry = GFXTextureFormat::FindUpdateSource(settings.iSourceFormat);
    if (name == 0 || entry == nullptr || settings.pData == nullptr || entry->GetLevelSize(settings.iWidth, settings.iHeight) > settings.iDataSize)
        return false;
    BindTextureForUpload(name, GL_TEXTURE_2D);
    GL().pfnTexSubImage2D(GL_TEXTURE_2D, settings.iLevel < 0 ? 0 : GLint(settings.iLevel), GLint(settings.iX), GLint(settings.iY),
                          GLsizei(settings.iWidth), GLsizei(settings.iHeight), entry->iGLFormat, entry->iGLType, settings.pData);
    return true;
}

void GFXDevice::DestroyTextureObject(uint32& slot)
{
    if (!IsInitialized() || slot == 0)
        return;
    // GL may give a deleted name to the next texture, and a remembered binding would then wrongly
    // match it.
    GFXDeviceContext::ForgetTextureBindings();
    GL().pfnDeleteTextures(1, &slot);
    const uint32 index = aTextureObjects.Find(slot);
    if (index != kNotFound)
        aTextureObjects.RemoveAt(index);
    slot = 0;
}

// Passes ownership to the pool and clears the caller's name. What Keep returns is deleted in its
// stead; a 0 there makes the destroy call do nothing.
void GFXDevice::ReleaseTextureStorage(GFXTextureObject& storage)
{
    if (!IsInitialized() || storage.iName == 0)
        return;
    uint32 dropped = oTextureStoragePool.Keep(storage);
    storage.iName = 0;
    DestroyTextureObject(dropped);
}

// The lambdas capture nothing, so that they convert to plain function pointers, and get the device
// back as their first argument. The host holds only a bare pointer to this device and must not be
// used after it is gone.
GFXTextureHost GFXDevice::GetTextureHost()
{
    GFXTextureHost host;
    host.pDevice = this;
    host.pfnIsInitialized = [](const void* device) { return static_cast<const GFXDevice*>(device)->IsInitialized(); };
    host.pfnGetCaps = [](const void* device) -> const GFXDeviceCaps& { return static_cast<const GFXDevice*>(device)->GetCaps(); };
    host.pfnCreateTextureObject = [](void* device, uint32& slot, const GFXTextureObjectSettings& settings)
    { return static_cast<GFXDevice*>(device)->CreateTextureObject(slot, settings); };
    host.pfnUpdateTextureObject = [](void* device, uint32 name, const GFXTextureUpdateSettings& settings)
    { return static_cast<GFXDevice*>(device)->UpdateTextureObject(name, settings); };
    host.pfnDestroyTextureObject = [](void* device, uint32& slot) { static_cast<GFXDevice*>(device)->DestroyTextureObject(slot); };
    host.pfnReleaseTextureStorage = [](void* device, GFXTextureObject& storage) { static_cast<GFXDevice*>(device)->ReleaseTextureStorage(storage); };
    host.pfnCreateRenderBuffer = [](void* device, uint32& slot, uint8 format, uint32 width, uint32 height, uint32 samples)
    { return static_cast<GFXDevice*>(device)->CreateRenderBuffer(slot, format, width, height, samples); };
    host.pfnDestroyRenderBuffer = [](void* device, uint32& slot) { static_cast<GFXDevice*>(device)->DestroyRenderBuffer(slot); };
    host.pfnCreateRenderTextureFramebuffer = [](void* device, const GFXTextureObject* color, const GFXTextureObject* depth, uint32& handle)
    { return static_cast<GFXDevice*>(device)->CreateRenderTextureFramebuffer(color, depth, nullptr, handle); };
    host.pfnDestroyRenderTextureFramebuffer = [](void* device, uint32& handle) { static_cast<GFXDevice*>(device)->DestroyRenderTextureFramebuffer(handle); };
    // RGB 5-6-5, R,G,B and R,G,B,A on both back ends.
    host.iPreferred16BitFormat = 22;
    host.iPreferred24BitFormat = 1;
    host.iPreferred32BitFormat = 3;
    return host;
}
}
