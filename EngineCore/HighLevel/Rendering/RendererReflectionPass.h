#pragma once

#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

namespace Quorin::EngineCore
{
class GFXRenderMap;
class Object;
class ObjectReflectorAttributes;
class Renderer;
class Vector3;

// Before the main view, draws the reflection and refraction maps of the reflectors the camera sees
// from their front: the scene again from a mirror camera clipped by the reflector's plane, and from
// the camera itself clipped by the reversed plane. The scene's ocean reflector comes first.
class RendererReflectionPass
{
public:
    RendererReflectionPass();
    ~RendererReflectionPass();
    RendererReflectionPass(const RendererReflectionPass&) = delete;
    RendererReflectionPass& operator=(const RendererReflectionPass&) = delete;

    void SetRenderer(Renderer* renderer) { pRenderer = renderer; }
    // Draws the maps of this frame's reflectors into the renderer's current target or their own
    // framebuffers. Always true.
    bool Render();

    [[nodiscard]] const Array<Object*>& GetReflectors() const { return aReflectors; }
    [[nodiscard]] Object* GetMirrorCamera() const { return pMirrorCamera; }

    // Where a camera at `position` with global axes `axes` is seen from in a mirror of unit normal
    // `normal` and distance `distance`: the mirrored position and the mirrored axes, Y turned over so
    // that the frame stays right-handed.
    static void MirrorPlacement(const Vector3& normal, float distance, Vector3& position, Vector3 (&axes)[3]);

private:
    // The current view's framing of the target, read once per frame.
    struct Framing
    {
        float fWidth = 0.0f;
        float fHeight = 0.0f;
        float fFramebufferRatio = 0.0f;
        float fCopyRatio = 1.0f;
    };

    void GatherReflectors(const ObjectCameraAttributes::OcclusionData& occlusion);
    [[nodiscard]] bool IsShown(const Object* object) const;
    // One map of one reflector; `reflection` picks the mirrored view, else the refracted one.
    void RenderImage(Object* camera, const ObjectReflectorAttributes& reflector, bool reflection, const Framing& framing);
    // Field of view, aspect, distances and projection window of the camera, each written only when it
    // differs so that an unchanged mirror camera keeps its projection.
    void MatchCamera(const Object* camera, float aspectRatio, float farDistance);

    Renderer* pRenderer = nullptr;
    Array<Object*> aReflectors;
    Object* pMirrorCamera = nullptr;
};
}
