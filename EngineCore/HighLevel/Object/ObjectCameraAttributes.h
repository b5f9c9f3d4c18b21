#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Foundation/Frustum.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/Sphere.h"

namespace Quorin::EngineCore
{
class Resource;

// Makes its object a camera: the projection settings, the matrices and frustum derived lazily from
// them and from the object's global placement, and the post-effect settings, maps and occlusion
// state the renderer uses when it draws through the camera.
class ObjectCameraAttributes : public ObjectAttributes
{
public:
    static constexpr uint32 kFlagProjectionOutOfDate = 0x1;
    static constexpr uint32 kFlagViewProjectionOutOfDate = 0x2;

    // A saved depth blur focus range loads as at most this.
    static constexpr float kFocusRangeLimit = 9999.0f;
    static constexpr uint8 kDistortionMapNone = 0;
    static constexpr uint8 kDistortionMapTexture = 1;
    static constexpr uint8 kDistortionMapPixelMap = 5;

    // What the camera needs of the graphics device; the device registers itself once it exists.
    class Device
    {
    public:
        virtual void DestroyOcclusionQuery(uint32 id) = 0;

    protected:
        ~Device() = default;
    };
    static void SetDevice(Device* device);
    // Before the first projection every plane is the ground plane, as the projector's frustum is too.
    static Frustum MakeInitialFrustum();

    // The renderer's visibility state for this camera: it fills and reads it, the camera owns and
    // clears it.
    struct OcclusionData
    {
        // The camera's objects were drawn this frame: queries are issued only then.
        uint8 bRequested = 0;
        // The results of the last issue are not all read yet: nothing new is issued meanwhile.
        uint8 bPending = 0;
        // The first entry of `oIssuedQueries` whose result is still to be read.
        uint32 iResumeIndex = 0;
        // Object to the number of consecutive readings that found it hidden.
        PointerHashTable<uint32, kMemoryTagObjects> oHiddenObjects;
        // Object to the query issued for it by the last issue.
        PointerHashTable<uint32, kMemoryTagObjects> oIssuedQueries;
        // The objects to query this frame.
        Array<Object*, kMemoryTagObjects> aCandidates;
        // Every query made for the camera, reused in order.
        Array<uint32, kMemoryTagObjects> aQueryPool;
    };

    ObjectCameraAttributes() = default;
    ~ObjectCameraAttributes() override;

    bool Load(File& file, uint32 version) override;
    bool Save(File& file) override;
    bool Copy(const Object* source) override;
    [[nodiscard]] bool SearchReferencedResources(uint32 type, Array<ResourceRef>& refs, bool filtered, bool skipModels) const override;
    void OnObjectSceneChanged() override { ClearOcclusionData(); }
    // Rebuilds the view when the object moved, turned or was rescaled, then whatever is out of date.
    void OnObjectUpdate() override;
    // A camera takes no room.
    [[nodiscard]] bool ComputeBoundingBox(Box& box) const override;

    // Rebuilds the projection when the aspect or the screen rotation changed or a rebuild was asked for.
    void UpdateProjection(float aspectRatio, int16 screenRotation);
    // The box's (or sphere's) share of the screen, 0 to 1, for levels of detail.
    [[nodiscard]] float ComputeScreenSize(const Box& box) const;
    [[nodiscard]] float ComputeScreenSize(const Sphere& sphere) const;

    // Each map and the mesh is held with one reference.
    void SetRenderMap(Resource* renderMap);
    [[nodiscard]] Resource* GetRenderMap() const { return pRenderMap; }
    void SetDistortionTexture(Resource* texture) { SetDistortionMap(texture, kDistortionMapTexture); }
    void SetDistortionPixelMap(Resource* pixelMap) { SetDistortionMap(pixelMap, kDistortionMapPixelMap); }
    [[nodiscard]] Resource* GetDistortionMap() const { return pDistortionMap; }
    [[nodiscard]] uint8 GetDistortionMapKind() const { return iDistortionMapKind; }
    void SetDistortionMesh(Resource* mesh);
    [[nodiscard]] Resource* GetDistortionMesh() const { return pDistortionMesh; }
    void ClearOcclusionData();
    [[nodiscard]] OcclusionData& GetOcclusionData() { return oOcclusionData; }

    // Settings that change the projection mark it out of date.
    [[nodiscard]] float GetFieldOfView() const { return fFieldOfView; }
    void SetFieldOfView(float radians) { ChangeProjection(fFieldOfView, radians); }
    [[nodiscard]] float GetNearDistance() const { return fNearDistance; }
    void SetNearDistance(float distance) { ChangeProjection(fNearDistance, distance); }
    [[nodiscard]] float GetFarDistance() const { return fFarDistance; }
    void SetFarDistance(float distance) { ChangeProjection(fFarDistance, distance); }
    [[nodiscard]] float GetAspectRatioScale() const { return fAspectRatioScale; }
    void SetAspectRatioScale(float scale) { ChangeProjection(fAspectRatioScale, scale); }
    // Minimum x, y, maximum x, y, in fractions of the full view.
    void SetProjectionWindow(float minX, float minY, float maxX, float maxY) { ChangeProjection(aProjectionWindow, {minX, minY, maxX, maxY}); }
    [[nodiscard]] const float* GetProjectionWindow() const { return aProjectionWindow; }
    void SetStereoShift(float eyeShift, float focalDistance) { ChangeProjection(aStereoShift, {eyeShift, focalDistance}); }
    // The eye shift, then the focal distance.
    [[nodiscard]] const float* GetStereoShift() const { return aStereoShift; }
    void SetProjectionShift(float x, float y) { ChangeProjection(aProjectionShift, {x, y}); }
    void SetFrustumMargins(float left, float right, float top, float bottom);

    [[nodiscard]] uint32 GetFlags() const { return iFlags; }
    [[nodiscard]] const Frustum& GetFrustum() const { return oFrustum; }
    [[nodiscard]] const Matrix44& GetProjectionMatrix() const { return oProjection; }
    [[nodiscard]] const Matrix44& GetFarProjectionMatrix() const { return oFarProjection; }
    [[nodiscard]] const Matrix44& GetViewMatrix() const { return oView; }
    [[nodiscard]] const Matrix44& GetInverseViewMatrix() const { return oInverseView; }
    [[nodiscard]] const Matrix44& GetViewProjectionMatrix() const { return oViewProjection; }
    [[nodiscard]] const Matrix44& GetInverseViewProjectionMatrix() const { return oInverseViewProjection; }
    [[nodiscard]] float GetViewWidthFactor() const { return fViewWidthFactor; }
    [[nodiscard]] float GetScreenSizeFactor() const { return fScreenSizeFactor; }

    // Post effects, each stored as the renderer reads it.
    float fVelocityBlurFactor = 0.0f;
    float fMotionBlurFactor = 0.0f;
    float fDepthBlurFactor = 0.0f;
    float fDepthBlurFocusRangeMin = 0.0f;
    float fDepthBlurFocusRangeMax = 9999.0f;
    float fDistortionFactor = 0.0f;
    float fDistortionAmplitude = 0.01f;
    float fDistortionFrequency = 0.15f;
    float fDistortionTiling = 1.0f;
    float fDistortionMapFactor = 0.0f;
    float fDistortionMapAmplitude = 0.01f;
    float aDistortionMapUVOffset[2] = {0.0f, 0.0f};
    float aDistortionMapUVScale[2] = {1.0f, 1.0f};
    uint8 aDistortionMapAddressingModes[2] = {0, 0};
    uint8 bDistortionMeshEnabled = 1;
    uint8 bDistortionMeshClear = 0;
    uint8 aDistortionMeshClearColor[3] = {0, 0, 0};
    // Written by the renderer's stereoscopic pass.
    float aRendererValues[12] = {};
    float fChromaticAberrationFactor = 0.0f;
    float fChromaticAberrationAmplitude = 1.0f;

private:
    void ChangeProjection(float& setting, float value)
    {
        setting = value;
        iFlags |= kFlagProjectionOutOfDate;
    }
    template <uint32 N>
    void ChangeProjection(float (&setting)[N], const float (&values)[N])
    {
        for (uint32 i = 0; i < N; ++i)
            setting[i] = values[i];
        iFlags |= kFlagProjectionOutOfDate;
    }
    void SetDistortionMap(Resource* map, uint8 kind);
    void BuildProjection(Matrix44& matrix, float a, float farDistance) const;

    uint32 iFlags = kFlagProjectionOutOfDate | kFlagViewProjectionOutOfDate;
    Frustum oFrustum = MakeInitialFrustum();
    float fFieldOfView = 0.3839724f;
    float fAspectRatioScale = 1.0f;
    float fNearDistance = 0.1f;
    float fFarDistance = 1000.0f;
    Matrix44 oProjection;
    Matrix44 oView;
    Matrix44 oInverseView;
    Matrix44 oViewProjection;
    Matrix44 oInverseViewProjection;
    Matrix44 oFarProjection;
    float fViewWidthFactor = 2.0f;
    float fScreenSizeFactor = 2.0f;
    Resource* pRenderMap = nullptr;
    OcclusionData oOcclusionData;
    uint8 iDistortionMapKind = kDistortionMapNone;
    Resource* pDistortionMap = nullptr;
    Resource* pDistortionMesh = nullptr;
    float aProjectionWindow[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    float aStereoShift[2] = {0.0f, 0.0f};
    float aProjectionShift[2] = {0.0f, 0.0f};
    float aFrustumMargins[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float fLastAspectRatio = 1.0f;
    int16 iScreenRotation = 0;
    Quaternion oLastRotation;
    Vector3 oLastPosition;
    Vector3 oLastScale = Vector3(1.0f, 1.0f, 1.0f);

};
}
