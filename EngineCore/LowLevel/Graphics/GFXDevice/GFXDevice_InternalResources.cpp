/*
 * Builds and keeps the resources the device needs for itself: default texture and material,
 * random-normal and projector textures, and the dynamic vertex buffers, along with the numbers of
 * a sample kernel. The CheckCreate methods make a resource on first demand and return early once
 * it exists. Random contents start from fixed seeds, so they come out the same each time. Dynamic
 * buffers also grow on request, guided by a table of kinds, and only their added vertices are
 * initialised. ReleaseInternalResources lets go of the textures, the material and the buffers.
 */
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Math.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DLayer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDynamicVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXVertexFormat.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"

#include <cmath>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint8 kInternalTextureFormat = 3;
constexpr uint16 kDefaultTextureSize = 8;
constexpr uint16 kProjectorTextureSize = 32;

// A state of 0 would stay 0 for ever, so a sequence must start from a nonzero seed; from 1 the
// first step gives 270369.
uint32 XorShift(uint32 x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// The mean of three neighbouring pair sums of four states, each sum wrapped to 32 signed bits, in -1..1.
float PairSumMean(uint32 p, uint32 q, uint32 r, uint32 s)
{
    // The additions are unsigned because those wrap by definition, whereas signed overflow would
    // be undefined.
    const int32 pq = int32(p + q), qr = int32(q + r), rs = int32(r + s);
    // The factor is 2 to the power of -31, which maps the int32 range to -1..1. Doubles hold the
    // three sums exactly; a float has only 24 bits of precision, and adding them as int32 could
    // overflow.
    return float((double(pq) + double(qr) + double(rs)) * 4.656612875245797e-10 / 3.0);
}

// How each dynamic buffer is made and grown, and what its new vertices start as.
enum class VertexSetup : uint8
{
    kNone,
    kPositionAndTexCoords,
    kSkinning,
    kQuadCorners
};

struct DynamicBufferKind
{
    uint8 iFormat;
    uint8 iAlternativeFormat;
    // 0: grown to exactly the need; else to the need rounded up in steps of this many vertices past the old count.
    uint32 iGrowthStep;
    VertexSetup eSetup;
};

// Indexed by the DynamicBuffer value, so the rows must keep the order of that enum.
constexpr DynamicBufferKind kDynamicBufferKinds[GFXDevice::kDynamicBufferCount] = {
    {20, 21, 1024, VertexSetup::kPositionAndTexCoords},
    {8, 18, 0, VertexSetup::kSkinning},
    {6, 16, 0, VertexSetup::kQuadCorners},
    {6, 16, 0, VertexSetup::kNone},
    {6, 16, 0, VertexSetup::kNone},
    {6, 16, 0, VertexSetup::kQuadCorners},
    {5, 19, 256, VertexSetup::kNone},
};

void ZeroComponent(uint8* vertex, int8 offset, uint32 size)
{
    // A negative offset means that the format lacks the component.
    if (offset >= 0)
        std::memset(vertex + offset, 0, size);
}

// Sets up vertices [first, end) of `bytes`, which start at vertex `first`.
void SetupVertices(uint8* bytes, const GFXVertexFormat& format, VertexSetup setup, uint32 first, uint32 end, bool quadPrimitive)
{
    if (setup == VertexSetup::kQuadCorners)
    {
        // Two triangles a quad where the device cannot draw quads: the corners of the second come again.
        static constexpr float kCorners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 1}};
        const uint32 perQuad = quadPrimitive ? 4 : 6;
        // Starts at the first multiple of perQuad at or after first, so that corners stay aligned
        // with quads counted from vertex 0: with first 10, end 20 and 4 vertices a quad it fills
        // 12 to 15 and 16 to 19. A quad that end would cut short is not written.
        for (uint32 quad = (first + perQuad - 1) / perQuad * perQuad; quad + perQuad <= end; quad += perQuad)
            for (uint32 corner = 0; corner < perQuad; ++corner)
                std::memcpy(bytes + uint64(quad + corner - first) * format.iStride + format.iTexCoord0, kCorners[corner], sizeof kCorners[0]);
        return;
    }
    for (uint32 vertex = first; vertex < end; ++vertex)
    {
        uint8* bytesOfVertex = bytes + uint64(vertex - first) * format.iStride;
        ZeroComponent(bytesOfVertex, format.iPosition, 12);
        ZeroComponent(bytesOfVertex, format.iTexCoord0, 8);
        if (setup != VertexSetup::kSkinning)
            continue;
        ZeroComponent(bytesOfVertex, format.iNormal, 12);
        ZeroComponent(bytesOfVertex, format.iTexCoord1, 8);
        // Opaque white, which changes nothing when multiplied with another colour. The offset is
        // not tested here, so a format set up for skinning has to have a colour.
        std::memset(bytesOfVertex + format.iColor, 0xFF, 4);
    }
}
}

void GFXDevice::BuildAOSampleKernel(float (&kernel)[kAOSampleKernelSize][4])
{
    // Both seeds are put back at the end, so building the kernel does not disturb the random
    // sequences of other code.
    const uint32 savedFast = Math::GetFastRandomSeed();
    const uint32 savedSeed = Math::GetRandomSeed();
    Math::SetFastRandomSeed(1);
    Math::SetRandomSeed(1);
    uint32 state = Math::GetFastRandomSeed();
    for (float(&vector)[4] : kernel)
    {
        // Nine XorShift steps feed one vector, and neighbouring means share a state: x and y share
        // f, y and the scale share l. The last state starts the next vector, so changing the
        // number or order of steps alters all vectors after it.
        const uint32 c = state, d = XorShift(c), e = XorShift(d), f = XorShift(e);
        const uint32 g = XorShift(f), h = XorShift(g), l = XorShift(h);
        const float m = Math::RandomFloat();
        const uint32 o = l, r = XorShift(o), t = XorShift(r), u = XorShift(t);
        state = u;
        // A random draw in 0..1 puts z in 0.5..1, so no vector points towards negative z.
        const float x = PairSumMean(c, d, e, f), y = PairSumMean(f, g, h, l), z = 0.5f * m + 0.5f;
        // Becomes the length of the vector, between 0 and 1: a mean of 1 gives 1, and a mean of -1
        // gives 0.5 once the sign is dropped.
        const float scale = std::fabs(0.75f * PairSumMean(o, r, t, u) + 0.25f);
        const float length = std::sqrt(x * x + y * y + z * z);
        const float factor = length > 0.0f ? scale / length : 0.0f;
        vector[0] = x * factor;
        vector[1] = y * factor;
        vector[2] = z * factor;
        vector[3] = 0.0f;
    }
    Math::SetFastRandomSeed(savedFast);
    Math::SetRandomSeed(savedSeed);
}

void GFXDevice::BuildRandomNormals(uint8 (&pixels)[kRandomNormalTextureSize * kRandomNormalTextureSize * 4])
{
    const uint32 saved = Math::GetRandomSeed();
    Math::SetRandomSeed(1);
    for (uint32 i = 0; i < kRandomNormalTextureSize * kRandomNormalTextureSize; ++i)
    {
        const float a = 2.0f * Math::RandomFloat() - 1.0f;
        const float b = 2.0f * Math::RandomFloat() - 1.0f;
        // The small term keeps n above zero when a and b are both 0, so the divisions below yield
        // 0 rather than NaN.
        const float n = std::sqrt(a * a + b * b + 1e-10f);
        // Maps -1..1 to 0..254 with 127 for zero, truncating: a = 0.6 and b = 0.8 give 203 here
        // and 228 in the next channel.
        pixels[i * 4] = uint8(int32(a / n * 127.0f + 127.0f));
        pixels[i * 4 + 1] = uint8(int32(b / n * 127.0f + 127.0f));
        // Zero on the same scale, so the normals lie in the plane of the first two channels.
        pixels[i * 4 + 2] = 127;
        pixels[i * 4 + 3] = 0;
    }
    Math::SetRandomSeed(saved);
}

bool GFXDevice::CreateInternalTexture(GFXTexture*& texture, uint16 width, uint16 height, const uint8* pixels)
{
    ResourceFactory* factory = CoreServices::GetResourceFactory();
    const GFXTextureHost* host = GFXTexture::GetDeviceHost();
    // Textures of another device would be bound here by names this context never made.
    if (!factory || !host || host->pDevice != this)
        return false;
    texture = static_cast<GFXTexture*>(factory->CreateTemporaryResource(GFXTexture::kResourceType));
    // Pixels, when given, must hold four bytes for each texel; null goes along with a size of 0.
    // The cast to uint64 comes before the multiplication, as two large 16-bit sizes would overflow
    // an int.
    if (texture && texture->CreateRGBA({.iFormat = kInternalTextureFormat,
                                        .iWidth = width,
                                        .iHeight = height,
                                        .pPixels = pixels,
                                        .iPixelBytes = pixels ? uint64(width) * height * 4 : 0}))
        return true;
    // Also reached when the factory returned nothing. A texture whose creation failed must not
    // stay in the member, or the early returns of the callers would take it for a finished one.
    HoldReference(texture, static_cast<GFXTexture*>(nullptr));
    return false;
}

uint32 GFXDevice::GetDefaultTextureName() const { return pDefaultTexture ? pDefaultTexture->GetDeviceHandle() : 0; }

bool GFXDevice::CreateDefaultTexture()
{
    if (!pDefaultTexture && !CreateInternalTexture(pDefaultTexture, kDefaultTextureSize, kDefaultTextureSize, nullptr))
        return false;
    // Only the texture decides the result: a material that could not be made does not turn it to
    // false.
    CreateDefaultMaterial();
    return true;
}

bool GFXDevice::CreateDefaultMaterial()
{
    if (pDefaultMaterial)
        return true;
    ResourceFactory* factory = CoreServices::GetResourceFactory();
    pDefaultMaterial = factory ? static_cast<GFXMaterial*>(factory->CreateTemporaryResource(GFXMaterial::kResourceType)) : nullptr;
    return pDefaultMaterial != nullptr;
}

bool GFXDevice::CheckCreateRandomNormalTexture()
{
    if (pRandomNormalTexture)
        return true;
    uint8 pixels[kRandomNormalTextureSize * kRandomNormalTextureSize * 4];
    BuildRandomNormals(pixels);
    return CreateInternalTexture(pRandomNormalTexture, kRandomNormalTextureSize, kRandomNormalTextureSize, pixels);
}

void GFXDevice::CheckCreateProjectorResources()
{
    if (aProjectorTextures[0] || aProjectorTextures[1])
        return;
    constexpr uint8 kRowColors[2][4] = {{255, 255, 255, 255}, {127, 127, 127, 255}};
    constexpr uint32 kRowSize = kProjectorTextureSize * 4;
    uint8 pixels[kProjectorTextureSize * kRowSize];
    for (uint32 texture = 0; texture < 2; ++texture)
    {
        // The edge rows stay clear so that the projection ends at them under clamping.
        std::memset(pixels, 0, sizeof pixels);
        // A row is 128 bytes, so the fill covers bytes 128 to 3967, which are rows 1 to 30 of 32.
        // The first texture gets white and the second mid grey; the left and right columns are
        // filled too.
        for (uint32 i = kRowSize; i < sizeof pixels - kRowSize; i += 4)
            std::memcpy(pixels + i, kRowColors[texture], 4);
        CreateInternalTexture(aProjectorTextures[texture], kProjectorTextureSize, kProjectorTextureSize, pixels);
    }
}

// Returns the device's own buffer with at least vertexCount vertices, or null for an unknown kind,
// a locked buffer or a failed allocation. Growth resizes the same object, so callers set up their
// vertex streams again afterwards, as DrawStereoscopicInterlaceMask does.
GFXDynamicVertexBuffer* GFXDevice::CheckCreateDynamicBuffer(DynamicBuffer which, uint32 vertexCount)
{
    if (which >= kDynamicBufferCount)
        return nullptr;
    const DynamicBufferKind& kind = kDynamicBufferKinds[which];
    GFXDynamicVertexBuffer*& buffer = aDynamicBuffers[which];
    if (!buffer)
    {
        // The skinning's second layout drops the second texture coordinates a single-texture device has no use for.
        const bool alternative = which == kDynamicBufferSkinning ? oCaps.bAlternativeVertexLayout && !oCaps.bMultiTexture
                                                                 : oCaps.bAlternativeVertexLayout;
        const GFXVertexFormat* format = GFXVertexFormat::Find(alternative ? kind.iAlternativeFormat : kind.iFormat);
        buffer = format ? QUORIN_NEW(GFXDynamicVertexBuffer, kMemoryTagBuffers, *format) : nullptr;
        if (!buffer)
            return nullptr;
    }
    const uint32 oldCount = buffer->GetVertexCount();
    // Tested before the size, so a locked buffer is refused even when it is large enough.
    if (buffer->IsLocked())
        return nullptr;
    // The second condition sends an empty buffer on to the allocation; if 0 vertices were asked
    // for, it ends in null below.
    if (vertexCount <= oldCount && oldCount)
        return buffer;
    // Made with the need; grown in steps where the kind has them.
    const uint64 steps = oldCount && kind.iGrowthStep ? (uint64(vertexCount) - oldCount + kind.iGrowthStep - 1) / kind.iGrowthStep : 0;
    // With 1000 vertices, a step of 1024 and a need of 1500, one step gives 2024. The 64-bit
    // arithmetic lets the next check catch a count beyond 32 bits instead of wrapping to a small
    // one.
    const uint64 newCount = steps ? oldCount + steps * kind.iGrowthStep : vertexCount;
    if (newCount == 0 || newCount > 0xFFFFFFFFu || !buffer->Resize(*this, uint32(newCount)))
        return nullptr;
    if (kind.eSetup != VertexSetup::kNone)
        if (uint8* bytes = buffer->Lock(GFXDynamicVertexBuffer::kLockWrite, oldCount, 0, GFXDynamicVertexBuffer::kUploadRange))
        {
            // The lock began at vertex oldCount, so bytes points at the first added vertex, as
            // SetupVertices expects.
            SetupVertices(bytes, buffer->GetFormat(), kind.eSetup, oldCount, uint32(newCount), oCaps.bQuadPrimitive);
            buffer->Unlock(*this);
        }
    return buffer;
}

void GFXDevice::ReleaseInternalResources()
{
    HoldReference(pDefaultTexture, static_cast<GFXTexture*>(nullptr));
    HoldReference(pDefaultMaterial, static_cast<GFXMaterial*>(nullptr));
    p2DLayer->Release2DCaches();
    for (GFXTexture*& texture : aProjectorTextures)
        HoldReference(texture, static_cast<GFXTexture*>(nullptr));
    HoldReference(pRandomNormalTexture, static_cast<GFXTexture*>(nullptr));
    // The draw inputs hold no reference to a dynamic buffer: one being drawn from must not outlive it there.
    pInputDatas->pDynamicVertexBuffer = nullptr;
    pInputDatas->pDynamicVertexBuffer2 = nullptr;
    for (GFXDynamicVertexBuffer*& buffer : aDynamicBuffers)
    {
        if (!buffer)
            continue;
        // Releasing the buffer object takes the device, so it comes before Delete, which is given
        // none. The cleared slot then lets CheckCreateDynamicBuffer make the buffer anew.
        buffer->ReleaseBufferObject(*this);
        Memory::Delete(buffer, kMemoryTagBuffers);
        buffer = nullptr;
    }
}
}
