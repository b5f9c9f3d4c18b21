#pragma once

namespace Quorin::EngineCore
{
class GFXParticleScene;
class Object;
class ObjectColliderWorld;
class SceneNavigationManager;

// The scene an object is in, as the object sees it: the few calls its attributes and controllers
// make on the scene's tables and managers. The scene sits a floor above and implements it. The frame
// time factors are read by every animated or emitting object each frame, so they are plain values
// here rather than calls.
class ObjectScene
{
public:
    // A group's child follows its group into the group's scene, or out of its own.
    virtual bool AddObject(Object* object) = 0;
    virtual bool RemoveObject(Object* object, bool recursive) = 0;
    // The object and its attributes or controllers changed: the scene's kind tables follow.
    virtual void UpdateObjectFastAccessCache(Object* object) = 0;
    // The object's world box changed: its sector follows.
    virtual void UpdateObjectSector(Object* object) = 0;
    // Where collider attributes keep their static geoms; null when the scene's physics could not be made.
    [[nodiscard]] virtual ObjectColliderWorld* GetColliderWorld() const = 0;
    // The navigation mesh its navigation controllers walk.
    [[nodiscard]] virtual SceneNavigationManager& GetNavigationManager() = 0;
    // What its emitters' particles ask of the scene.
    [[nodiscard]] virtual GFXParticleScene* GetParticleQueries() = 0;

    // Frame time factors for physics, animations, particles and trails.
    [[nodiscard]] float GetDynamicsFrameTimeFactor() const { return fDynamicsFrameTimeFactor; }
    void SetDynamicsFrameTimeFactor(float factor) { fDynamicsFrameTimeFactor = factor; }
    [[nodiscard]] float GetAnimationsFrameTimeFactor() const { return fAnimationsFrameTimeFactor; }
    void SetAnimationsFrameTimeFactor(float factor) { fAnimationsFrameTimeFactor = factor; }
    [[nodiscard]] float GetParticlesFrameTimeFactor() const { return fParticlesFrameTimeFactor; }
    void SetParticlesFrameTimeFactor(float factor) { fParticlesFrameTimeFactor = factor; }
    [[nodiscard]] float GetTrailsFrameTimeFactor() const { return fTrailsFrameTimeFactor; }
    void SetTrailsFrameTimeFactor(float factor) { fTrailsFrameTimeFactor = factor; }

protected:
    ~ObjectScene() = default;

private:
    float fDynamicsFrameTimeFactor = 1.0f;
    float fAnimationsFrameTimeFactor = 1.0f;
    float fParticlesFrameTimeFactor = 1.0f;
    float fTrailsFrameTimeFactor = 1.0f;
};
}
