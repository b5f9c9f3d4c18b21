#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

#include <atomic>

namespace Quorin::EngineCore
{
class File;
class GFXMeshInstance;
class IFFTransform;
class Object;
class GFXTexture;
class GFXVertexBuffer;
class Scene;

// A scene's ocean: a square grid mesh that follows the camera, its heights taken from a wave height
// field that the ocean updater thread computes with inverse FFTs, and the settings its drawing reads.
// The settings live whether or not an ocean exists, so scripts and scene files set them first.
//
// The wave data belongs to the updater while the busy flag is set: the main thread then neither
// reads the FFT outputs nor posts another job, and frees nothing until the flag clears.
class SceneOceanManager
{
public:
    // The surface takes the scene's fog.
    static constexpr uint16 kFlagFog = 0x1;
    static constexpr uint16 kFlagFramebufferRefraction = 0x2;
    static constexpr uint8 kVersionReflectorBias = 33;
    static constexpr uint8 kVersionDepthAttenuation = 36;
    static constexpr uint8 kVersionFlags = 40;

    // The stored settings, with their defaults; the scene file's ocean section holds most of them.
    struct Settings
    {
        Vector3 vPosition;
        float fWavesAmplitude = 2.0f;
        float fWavesTiling = 4.0f;
        float fUnitSize = 1.0f;
        uint16 iGridSize = 128;
        uint16 iFlags = 0;
        Vector2 vWindDirection{0.70710677f, 0.70710677f};
        float fWavesFrequency = 0.2f;
        float fReflectorBias = 0.0f;
        uint32 iSurfaceColor = 0xFFFFFF7F;
        uint32 iUnderwaterFogColor = 0x405060FF;
        float fUnderwaterFogDensity = 0.05f;
        float fNormalMapTiling = 0.05f;
        Vector2 vNormalMapScrollingSpeed;
        float fFoamMapTiling = 0.25f;
        Vector2 vFoamMapScrollingSpeed;
        float fFresnelPower = 8.0f;
        float fFresnelBias = 0.1f;
        float fReflectionNoiseScale = 0.1f;
        float fRefractionNoiseScale = 0.1f;
        float fSurfaceColorMaxDistance = 1000.0f;
        float fDepthAttenuationFactor = 0.0f;
        float fReflectedObjectsMaxSurfaceDistance = 9999.0f;
    };

    explicit SceneOceanManager(Scene* scene) : pScene(scene) {}
    ~SceneOceanManager();
    SceneOceanManager(const SceneOceanManager&) = delete;
    SceneOceanManager& operator=(const SceneOceanManager&) = delete;

    // Any ocean goes (its foam map stays); `gridSize` must be 1 or a power of two. True when an
    // ocean exists afterwards.
    bool Create(uint16 gridSize, float unitSize, float wavesTiling);
    // Waits for a running job of this ocean first.
    void Destroy(bool keepFoamMap);
    [[nodiscard]] bool Exists() const { return pMeshInstance != nullptr; }
    // The ocean goes and every setting returns to its default.
    void Clear();
    // One scene step: the grid follows the scene's camera, the last job's heights reach the mesh and
    // the next job is posted.
    void Update(float dt);
    // Bilinear over the grid; the mean height outside it.
    [[nodiscard]] float GetHeight(float x, float z) const;
    // Bilinear over the vertex normals, not normalised again; (0, 1, 0) outside or without normals.
    [[nodiscard]] Vector3 GetNormal(float x, float z) const;

    [[nodiscard]] Settings& GetSettings() { return oSettings; }
    [[nodiscard]] const Settings& GetSettings() const { return oSettings; }
    // A value below 1e-6 in size flattens the mesh at once.
    void SetWavesAmplitude(float amplitude);
    // One reference held; null clears it.
    void SetFoamMap(GFXTexture* texture);
    [[nodiscard]] GFXTexture* GetFoamMap() const { return pFoamMap; }
    void SetUseFramebufferAsRefractionMap(bool use);
    // These three also reach the reflector, whose passes read its own copies.
    void SetUnderwaterFogDensity(float density);
    void SetUnderwaterFogColor(uint32 color);
    void SetSurfaceColor(uint32 color);
    [[nodiscard]] bool GetUseFramebufferAsRefractionMap() const { return (oSettings.iFlags & kFlagFramebufferRefraction) != 0; }

    // The reflector object at the water level that gives the surface its reflection and refraction
    // maps; null without an ocean.
    [[nodiscard]] Object* GetReflector() const { return pReflector; }
    [[nodiscard]] GFXMeshInstance* GetMeshInstance() const { return pMeshInstance; }
    [[nodiscard]] GFXTexture* GetNormalMap() const { return pNormalMap; }
    // The grid centre: x and z of the point the grid is laid around.
    [[nodiscard]] float GetCenterX() const { return fCenterX; }
    [[nodiscard]] float GetCenterZ() const { return fCenterZ; }
    [[nodiscard]] float GetTime() const { return fTime.load(std::memory_order_relaxed); }
    void SetTime(float time) { fTime.store(time, std::memory_order_relaxed); }

    // The scene file's ocean section, opened by the caller, of a file of `version`; a section shorter
    // than its fields keeps the defaults of the rest. The foam map is loaded by name.
    void Load(File& file, uint8 version);
    [[nodiscard]] String GetFoamMapName() const;
    // The section's content as a file of `version` holds it (the tools write old files with it).
    static void WriteSection(File& file, uint8 version, const Settings& settings, bool exists, const String& foamMapName);

    // Waves ------------------------------------------------------------------------------------------
    // One standard normal number from the platform's `rand`.
    static float GaussianRandom();
    [[nodiscard]] static float PhillipsSpectrum(const Vector2& k, const Vector2& wind, float power, float amplitude);
    // The job body: the spectrum at the current time, the height field and the normal-map pixels.
    // Clears the busy flag at its end.
    void ComputeHeightField();
    [[nodiscard]] bool IsBusy() const { return bBusy.load(std::memory_order_acquire) != 0; }
    // Set by the updater when it takes a job for this ocean.
    void SetBusy() { bBusy.store(1, std::memory_order_release); }
    // For a job that will never run.
    void ClearBusy() { bBusy.store(0, std::memory_order_release); }
    // The height field of the last job, N × N values in 0..1; null without an ocean. Only while the
    // busy flag is clear.
    [[nodiscard]] const float* GetHeightField() const;
    [[nodiscard]] const float* GetInitialSpectrum() const { return pInitialSpectrum; }
    [[nodiscard]] const uint8* GetNormalMapPixels() const { return pNormalMapPixels; }

private:
    bool CreateWaveData();
    void FreeWaveData();
    bool CreateMesh();
    bool CreateNormalMapData();
    // Height 0, normal up or opaque white everywhere.
    void FlattenMesh();
    [[nodiscard]] GFXVertexBuffer* GetVertexBuffer() const;
    // The four vertices around (x, z) and the blend fractions; false outside the grid.
    [[nodiscard]] bool FindCell(float x, float z, uint32 (&vertices)[4], float& u, float& v) const;
    // Heights, then normals or colours, from the last height field.
    void ApplyHeightField(GFXVertexBuffer& vertices, const Vector3& camera);
    static bool DeviceRunsPrograms();
    // Made with the ocean, its maps and colours from the settings; placed at the water level, facing the
    // camera's side of it, once per step.
    void CreateReflector();
    void PlaceReflector(const Object& camera);
    void ReleaseReflector();
    void CopyColorsToReflector();
    // A refraction map of its own for the reflector (where the device runs programs), or none.
    void SetReflectorRefractionMap(bool own);

    Scene* pScene;
    Settings oSettings;
    GFXMeshInstance* pMeshInstance = nullptr;
    GFXTexture* pFoamMap = nullptr;
    Object* pReflector = nullptr;
    float fCenterX = 0.0f;
    float fCenterZ = 0.0f;
    // Written by the main thread, read by jobs, which may see a later step's time.
    std::atomic<float> fTime{0.7853982f};
    std::atomic<uint8> bBusy{0};

    // Wave data, N × N each; a new ocean starts its height range afresh.
    IFFTransform* pHeightFFT = nullptr;
    float* pInitialSpectrum = nullptr;
    float* pSpectrum = nullptr;
    float* pDispersion = nullptr;
    uint32 iWaveCells = 0;
    // Normal-map data, only where the device runs programs.
    GFXTexture* pNormalMap = nullptr;
    uint8* pNormalMapPixels = nullptr;
    uint64 iNormalMapBytes = 0;
    IFFTransform* pSlopeXFFT = nullptr;
    IFFTransform* pSlopeZFFT = nullptr;
    float* pSlopeXSpectrum = nullptr;
    float* pSlopeZSpectrum = nullptr;
};
}
