/*
 * Builds a scene's ocean as a square grid mesh and, step by step, moves it with the camera and
 * bends it to the latest wave height field. Create makes the wave data, mesh and reflector, and
 * computes the first field itself. From then on Update uses the results of the last job before it
 * posts the next, and the busy flag marks whose turn it is with the wave data. Vertex heights are
 * offsets from the mean level, and GetHeight and GetNormal answer from the mesh.
 */
#include "EngineCore/HighLevel/Scene/SceneOceanManager.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneOceanUpdater.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace Quorin::EngineCore
{
namespace
{
// A grid this wide already spans a million vertices; larger ones (a scene file may ask for up to
// 32768) would take gigabytes for one surface.
constexpr uint16 kMaxGridSize = 1024;
constexpr uint8 kFormatNormals = 1;
constexpr uint8 kFormatColors = 6;
constexpr uint8 kTextureFormatRGBA = 3;
constexpr float kSmall = 1e-6f;
constexpr float kEdge = 10000.0f;
constexpr float kInitialTime = 0.7853982f;

// Grid coordinate of index `i` of `n`: the outer quarter on each side is twice as coarse, and the
// border reaches out to the horizon.
float GridCoordinate(uint32 i, uint32 n, bool coarsen)
{
    // With n = 128 the middle is 63.5 and the inner part ends at 31.75. Index 32 gives -31.5 and
    // stays, while index 1 gives -62.5, which coarsening moves to -31.75 + 2 * -30.75 = -93.25.
    float c = float(i) - float(n - 1) * 0.5f;
    if (i == 0)
        c = -kEdge;
    if (i == n - 1)
        c = kEdge;
    const float inner = float(n - 1) * 0.25f;
    if (!coarsen || std::fabs(c) <= inner)
        return c;
    const float side = c < 0.0f ? -inner : inner;
    return side + 2.0f * (c - side);
}
}

SceneOceanManager::~SceneOceanManager() { Destroy(false); }

bool SceneOceanManager::DeviceRunsPrograms()
{
    const GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    return device && device->IsInitialized() && device->GetCaps().bVertexPrograms && device->GetCaps().bFragmentPrograms;
}

bool SceneOceanManager::Create(uint16 gridSize, float unitSize, float wavesTiling)
{
    // The old ocean goes before the size is checked, so a refused size leaves none, though the
    // settings keep their values.
    Destroy(true);
    // A power of two shares no bit with the number below it: 128 & 127 is 0, but 96 & 95 is 64 and
    // is refused.
    if (!gridSize || (gridSize & (gridSize - 1)))
        return false;
    if (gridSize > kMaxGridSize)
    {
        Log::WarningF(LogCategory::kNone, "Ocean grid size %d is larger than the largest supported (%d)", int(gridSize), int(kMaxGridSize));
        return false;
    }
    bBusy.store(0, std::memory_order_release);
    oSettings.iGridSize = gridSize;
    oSettings.fUnitSize = unitSize;
    oSettings.fWavesTiling = wavesTiling;
    if (!CreateWaveData() || !CreateMesh())
    {
        Destroy(true);
        return false;
    }
    if (DeviceRunsPrograms() && !CreateNormalMapData())
    {
        Destroy(true);
        return false;
    }
    CreateReflector();
    // The first field is computed on the calling thread, so the texture below and the first Update
    // have results to read before a job has run.
    ComputeHeightField();
    if (pNormalMapPixels)
    {
        ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
        pNormalMap = factory ? static_cast<GFXTexture*>(factory->CreateTemporaryResource(GFXTexture::kResourceType)) : nullptr;
        // A full mip chain down to one texel: 128 gives log2 = 7, plus 1 for the base, so 8
        // levels.
        const uint32 levels = uint32(std::log2(float(gridSize))) + 1;
        if (pNormalMap && !pNormalMap->CreateRGBA({.iFormat = kTextureFormatRGBA,
                                                   .iWidth = gridSize,
                                                   .iHeight = gridSize,
                                                   .pPixels = pNormalMapPixels,
                                                   .iPixelBytes = iNormalMapBytes,
                                                   .iMipCount = levels}))
            Log::Warning(LogCategory::kRendering, "Could not create the ocean normal map");
    }
    return true;
}

bool SceneOceanManager::CreateMesh()
{
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    GFXMesh* mesh = factory ? static_cast<GFXMesh*>(factory->CreateTemporaryResource(GFXMesh::kResourceType)) : nullptr;
    GFXMeshSubset* subset = mesh ? mesh->AddSubset() : nullptr;
    const uint32 n = oSettings.iGridSize;
    // Two triangles for each cell: n = 128 gives 127 * 127 * 6 = 96774. A grid of one vertex has
    // no cells and gets no index buffer.
    const uint32 indexCount = (n - 1) * (n - 1) * 6;
    const uint8 format = DeviceRunsPrograms() ? kFormatNormals : kFormatColors;
    GFXVertexBuffer* vertices = nullptr;
    GFXIndexBuffer* indices = nullptr;
    // Each step runs only if the one before succeeded, so `made` also means that the vertices are
    // locked. Indices take two bytes for 128 * 128 = 16384 vertices, but four from 256 * 256 =
    // 65536 on.
    const bool made = subset && GFXVertexBuffer::Create(format, GFXBufferData::kDynamicDevice, 0, n * n, vertices, GFXBufferData::GetDefaultHost()) &&
                      (!indexCount || GFXIndexBuffer::Create(n * n < 65536 ? 2 : 4, GFXBufferData::kDynamicStatic, 0, indexCount, indices,
                                                             GFXBufferData::GetDefaultHost())) &&
                      vertices->Lock(GFXBufferData::kLockWrite, 0, 0, GFXBufferData::kUploadRestart);
    if (made)
    {
        const float unit = oSettings.fUnitSize;
        for (uint32 xi = 0; xi < n; ++xi)
            for (uint32 zi = 0; zi < n; ++zi)
            {
                // Vertices run along z first, then x; ApplyHeightField and FindCell rely on the
                // same order.
                const uint32 k = zi + n * xi;
                *vertices->GetLockedComponent<Vector3>(k, GFXVertexBuffer::kPosition) =
                    Vector3(unit * GridCoordinate(xi, n, true), 0.0f, unit * GridCoordinate(zi, n, true));
                const float span = n > 1 ? float(n - 1) : 1.0f;
                *vertices->GetLockedComponent<Vector2>(k, GFXVertexBuffer::kTexCoord0) =
                    Vector2(GridCoordinate(zi, n, false) / span, GridCoordinate(xi, n, false) / span);
            }
        vertices->Unlock();
        subset->SetVertexBuffer(vertices);
        subset->SetPrimitiveType(GFXMeshSubset::kTriangleList);
    }
    if (made && indices && indices->Lock(GFXBufferData::kLockWrite, 0, 0, GFXBufferData::kUploadRestart))
    {
        uint32 at = 0;
        const auto put = [&](uint32 index) {
            if (indices->GetIndexSize() == 2)
                static_cast<uint16*>(indices->GetLockedPointer())[at++] = uint16(index);
            else
                static_cast<uint32*>(indices->GetLockedPointer())[at++] = index;
        };
        for (uint32 xi = 0; xi + 1 < n; ++xi)
            for (uint32 zi = 0; zi + 1 < n; ++zi)
            {
                const uint32 k0 = zi + n * xi;
                for (uint32 index : {k0, k0 + 1, k0 + n + 1, k0 + n + 1, k0 + n, k0})
                    put(index);
            }
        indices->Unlock();
        subset->SetIndexBuffer(indices);
    }
    if (vertices)
        vertices->Release();
    if (indices)
        indices->Release();
    if (made)
    {
        pMeshInstance = new (QUORIN_HERE) GFXMeshInstance();
        if (pMeshInstance)
        {
            FlattenMesh();
            mesh->UpdateBoundingVolumes();
            pMeshInstance->SetMesh(mesh);
        }
    }
    if (mesh)
        mesh->Release();
    return pMeshInstance != nullptr;
}

void SceneOceanManager::Destroy(bool keepFoamMap)
{
    // The updater owns the wave data until it clears the flag; it never waits on the main thread.
    while (IsBusy())
        usleep(1000);
    // The pointer is nulled because Exists and GetVertexBuffer take it as the sign of an ocean,
    // and a repeated Destroy must not delete it twice.
    delete pMeshInstance;
    pMeshInstance = nullptr;
    ReleaseReflector();
    FreeWaveData();
    HoldReference(pNormalMap, static_cast<GFXTexture*>(nullptr));
    if (!keepFoamMap)
        HoldReference(pFoamMap, static_cast<GFXTexture*>(nullptr));
}

void SceneOceanManager::Clear()
{
    Destroy(false);
    oSettings = Settings();
    fCenterX = fCenterZ = 0.0f;
    SetTime(kInitialTime);
}

// Scripts reach the ocean's mesh as any other mesh and may change it: one that no longer holds the
// grid's vertices is left alone rather than written past its end.
GFXVertexBuffer* SceneOceanManager::GetVertexBuffer() const
{
    const GFXMesh* mesh = pMeshInstance ? pMeshInstance->GetMesh() : nullptr;
    GFXVertexBuffer* vertices = mesh && mesh->GetSubsetCount() ? mesh->GetSubset(0)->GetVertexBuffer() : nullptr;
    const uint32 n = uint32(oSettings.iGridSize);
    // FindCell's corners and the loops of ApplyHeightField stay below n * n, so this count check
    // keeps their indexes inside the buffer.
    return vertices && vertices->GetVertexCount() == n * n && vertices->HasComponent(GFXVertexBuffer::kPosition) ? vertices : nullptr;
}

void SceneOceanManager::FlattenMesh()
{
    GFXVertexBuffer* vertices = GetVertexBuffer();
    if (!vertices || !vertices->Lock(GFXBufferData::kLockReadWrite, 0, 0, GFXBufferData::kUploadRestart))
        return;
    for (uint32 k = 0; k < vertices->GetVertexCount(); ++k)
    {
        // Zero stands for the mean level, since GetHeight adds vPosition.y to what it reads here.
        vertices->GetLockedComponent<Vector3>(k, GFXVertexBuffer::kPosition)->y = 0.0f;
        if (vertices->HasComponent(GFXVertexBuffer::kNormal))
            *vertices->GetLockedComponent<Vector3>(k, GFXVertexBuffer::kNormal) = Vector3(0.0f, 1.0f, 0.0f);
        if (vertices->HasComponent(GFXVertexBuffer::kColor))
            *vertices->GetLockedComponent<uint32>(k, GFXVertexBuffer::kColor) = 0xFFFFFFFFu;
    }
    vertices->Unlock();
}

void SceneOceanManager::Update(float dt)
{
    GFXVertexBuffer* vertices = GetVertexBuffer();
    if (!vertices)
        return;
    // The device changed its kind since the mesh was made: the layout must follow.
    if (vertices->HasComponent(GFXVertexBuffer::kNormal) != DeviceRunsPrograms())
    {
        if (!Create(oSettings.iGridSize, oSettings.fUnitSize, oSettings.fWavesTiling))
            return;
        // CreateMesh chose the layout by the same DeviceRunsPrograms test, so the repeated call
        // gets past the check above.
        return Update(dt);
    }
    const Object* camera = pScene ? pScene->GetActiveCamera() : nullptr;
    if (!camera)
        return;
    const Vector3 eye = camera->GetTransform().GetGlobalTranslation();
    PlaceReflector(*camera);
    SetTime(GetTime() + oSettings.fWavesFrequency * dt);
    // Time and reflector move on even while a job runs; the grid centre, the heights and the next
    // job wait for a later step.
    if (IsBusy())
        return;
    // Vertices lie one unit apart inside and two in the outer part, so moves of two units put them
    // back on earlier world positions. With a unit of 1, eye.x = 7.3 gives 6 and -7.3 gives -6.
    const float step = 2.0f * oSettings.fUnitSize;
    fCenterX = eye.x - std::fmod(eye.x, step);
    fCenterZ = eye.z - std::fmod(eye.z, step);
    if (std::fabs(oSettings.fWavesFrequency) < kSmall)
        return;
    // Pixels and heights are both read before the job is posted, because the updater owns them
    // afterwards.
    if (pNormalMap && pNormalMapPixels)
        pNormalMap->Update({.pPixels = pNormalMapPixels, .iPixelBytes = iNormalMapBytes, .iLevels = pNormalMap->GetMipCount()});
    if (std::fabs(oSettings.fWavesAmplitude) >= kSmall && vertices->Lock(GFXBufferData::kLockReadWrite, 0, 0, GFXBufferData::kUploadRestart))
    {
        ApplyHeightField(*vertices, eye);
        vertices->Unlock();
    }
    if (SceneOceanUpdater* updater = Kernel::GetInstance()->GetSceneOceanUpdater())
        updater->AddJob(pScene, eye);
}

void SceneOceanManager::ApplyHeightField(GFXVertexBuffer& vertices, const Vector3& eye)
{
    const float* field = GetHeightField();
    if (!field)
        return;
    const int32 n = oSettings.iGridSize;
    const float unit = oSettings.fUnitSize;
    const float mean = oSettings.vPosition.y;
    // Waves fade with distance from the eye: 128 cells of 1 unit give a radius of 96. The border
    // lies about 20000 units out, so it stays flat.
    const float radius = 0.75f * unit * float(n);
    int32 i0 = int32(fCenterX / unit), j0 = int32(fCenterZ / unit);
    // The field repeats every n cells, and % keeps a negative sign, so the start is lifted to zero
    // or above first. With n = 128 a start of -6 becomes 122, and vertex 10 reads row 132 % 128 =
    // 4.
    while (i0 < 0)
        i0 += n;
    while (j0 < 0)
        j0 += n;
    const auto position = [&](int32 xi, int32 zi) -> Vector3& { return *vertices.GetLockedComponent<Vector3>(uint32(zi + n * xi), GFXVertexBuffer::kPosition); };
    const auto distance = [&](const Vector3& p) {
        // Measured at the mean level, not at the vertex's own height, so the last step's wave does
        // not alter this step's fade.
        const Vector3 d = Vector3(fCenterX + p.x, mean, fCenterZ + p.z) - eye;
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    };
    for (int32 xi = 0; xi < n; ++xi)
        for (int32 zi = 0; zi < n; ++zi)
        {
            Vector3& p = position(xi, zi);
            const float fade = radius < kSmall ? 1.0f : std::max(0.0f, 1.0f - distance(p) / radius);
            // Field values are centred on zero, so an amplitude of 2 gives heights from -1 to 1.
            // With a fade of 0.5, a field value of 0.75 gives 0.5 * 2 * 0.25 = 0.25.
            p.y = fade * oSettings.fWavesAmplitude * (field[((i0 + xi) % n) * n + (j0 + zi) % n] - 0.5f);
        }
    const bool normals = vertices.HasComponent(GFXVertexBuffer::kNormal);
    const Vector3 axis = normals ? Vector3() : pScene->GetActiveCamera()->GetTransform().GetZAxis(kParentSpace);
    // A second pass, since each normal needs the finished heights of its four neighbours. Border
    // vertices lack some of these and keep their earlier normal or colour.
    for (int32 xi = 1; xi + 1 < n; ++xi)
        for (int32 zi = 1; zi + 1 < n; ++zi)
        {
            const Vector3 d1 = (position(xi + 1, zi) - position(xi - 1, zi)).GetNormalized();
            const Vector3 d2 = (position(xi, zi + 1) - position(xi, zi - 1)).GetNormalized();
            // The order z by x makes level water point up: (0, 0, 1) x (1, 0, 0) = (0, 1, 0).
            // Where both directions slope, the result is shorter than 1.
            const Vector3 normal = Cross(d2, d1);
            const uint32 k = uint32(zi + n * xi);
            if (normals)
            {
                *vertices.GetLockedComponent<Vector3>(k, GFXVertexBuffer::kNormal) = normal;
                continue;
            }
            // With power 8 and bias 0.1, a dot product of -0.5 gives 0.5^8 + 0.1 = 0.104. The
            // clamp at 0 matters when the bias is negative.
            const float facing = std::max(0.0f, std::pow(1.0f + Dot(normal, axis), oSettings.fFresnelPower) + oSettings.fFresnelBias);
            const float far = oSettings.fSurfaceColorMaxDistance < kSmall ? 0.0f : std::min(1.0f, distance(position(xi, zi)) / oSettings.fSurfaceColorMaxDistance);
            uint8* color = vertices.GetLockedComponent<uint8>(k, GFXVertexBuffer::kColor);
            const uint32 fog = oSettings.iUnderwaterFogColor;
            // A fog colour of 0x405060FF gives the bytes 0x40, 0x50 and 0x60, and its lowest byte
            // is not used. The fourth byte comes from the view: facing 0.104 and far 0.25 give 90,
            // and sums above 1 stop at 255.
            color[0] = uint8(fog >> 24);
            color[1] = uint8(fog >> 16);
            color[2] = uint8(fog >> 8);
            color[3] = uint8(std::min(255.0f, 255.0f * (facing + far)));
        }
}

bool SceneOceanManager::FindCell(float x, float z, uint32 (&vertices)[4], float& u, float& v) const
{
    const uint32 n = oSettings.iGridSize;
    const float unit = oSettings.fUnitSize;
    const float half = unit * float(n / 2);
    // A grid of one vertex has n / 2 = 0 and therefore no inside. The unit is tested here, ahead
    // of the divisions.
    if (x <= fCenterX - half || x >= fCenterX + half || z <= fCenterZ - half || z >= fCenterZ + half || unit == 0.0f)
        return false;
    const float gu = (x - fCenterX + half) / unit, gv = (z - fCenterZ + half) / unit;
    // Near the far side the ceiling can reach n: with n = 128, gu = 127.5 gives 127 and 128, and
    // the clamp makes both the last row.
    const uint32 u0 = std::min(uint32(std::floor(gu)), n - 1), u1 = std::min(uint32(std::ceil(gu)), n - 1);
    const uint32 v0 = std::min(uint32(std::floor(gv)), n - 1), v1 = std::min(uint32(std::ceil(gv)), n - 1);
    vertices[0] = v0 + n * u0;
    vertices[1] = v0 + n * u1;
    vertices[2] = v1 + n * u0;
    vertices[3] = v1 + n * u1;
    u = gu - std::floor(gu);
    v = gv - std::floor(gv);
    return true;
}

namespace
{
// Bilinear over the four corners in FindCell's order.
template <typename T>
T Blend(const T (&corners)[4], float u, float v)
{
    // Blends by u first, then by v: corners 0, 1, 2, 3 with u = 0.25 and v = 0.5 give 0.25 and
    // 2.25, then 1.25.
    return (corners[0] * (1.0f - u) + corners[1] * u) * (1.0f - v) + (corners[2] * (1.0f - u) + corners[3] * u) * v;
}
}

float SceneOceanManager::GetHeight(float x, float z) const
{
    const float mean = oSettings.vPosition.y;
    GFXVertexBuffer* vertices = GetVertexBuffer();
    uint32 corners[4];
    float u, v;
    // The lock comes last, so an early way out has nothing to unlock. Reading the mesh, not the
    // height field, lets this run during a job.
    if (!vertices || !FindCell(x, z, corners, u, v) || !vertices->Lock(GFXBufferData::kLockRead, 0, 0, 0))
        return mean;
    float heights[4];
    for (uint32 c = 0; c < 4; ++c)
        heights[c] = vertices->GetLockedComponent<Vector3>(corners[c], GFXVertexBuffer::kPosition)->y;
    vertices->Unlock();
    return mean + Blend(heights, u, v);
}

Vector3 SceneOceanManager::GetNormal(float x, float z) const
{
    const Vector3 up(0.0f, 1.0f, 0.0f);
    GFXVertexBuffer* vertices = GetVertexBuffer();
    uint32 corners[4];
    float u, v;
    if (!vertices || !vertices->HasComponent(GFXVertexBuffer::kNormal) || !FindCell(x, z, corners, u, v) ||
        !vertices->Lock(GFXBufferData::kLockRead, 0, 0, 0))
        return up;
    Vector3 normals[4];
    for (uint32 c = 0; c < 4; ++c)
        normals[c] = *vertices->GetLockedComponent<Vector3>(corners[c], GFXVertexBuffer::kNormal);
    vertices->Unlock();
    return Blend(normals, u, v);
}

// Settings ---------------------------------------------------------------------------------------

void SceneOceanManager::SetWavesAmplitude(float amplitude)
{
    if (amplitude == oSettings.fWavesAmplitude)
        return;
    oSettings.fWavesAmplitude = amplitude;
    // Update skips ApplyHeightField for amplitudes this small, so without this the last waves
    // would stay on the mesh.
    if (std::fabs(amplitude) < kSmall)
        FlattenMesh();
}

void SceneOceanManager::SetFoamMap(GFXTexture* texture) { HoldReference(pFoamMap, texture); }

void SceneOceanManager::SetUseFramebufferAsRefractionMap(bool use)
{
    if (use == GetUseFramebufferAsRefractionMap())
        return;
    // The reflector needs a refraction map of its own exactly when the framebuffer does not serve
    // as one, hence the negation.
    SetReflectorRefractionMap(!use);
    if (use)
        oSettings.iFlags |= kFlagFramebufferRefraction;
    else
        oSettings.iFlags &= uint16(~kFlagFramebufferRefraction);
}
}
