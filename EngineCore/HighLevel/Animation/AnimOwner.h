#pragma once

namespace Quorin::EngineCore
{
class Box;
class GFXMeshInstance;
class Transform;

// What an animation needs of the entity it poses: the transform its object channel drives, the
// world box its update rate is judged by, the scene's time factor, the mesh instance whose skeleton
// it poses, and a call when a new pose moved the entity's bounds.
class AnimOwner
{
public:
    [[nodiscard]] virtual Transform& GetTransform() = 0;
    [[nodiscard]] virtual const Transform& GetTransform() const = 0;
    [[nodiscard]] virtual const Box& GetWorldBox() const = 0;
    // 1 outside a scene.
    [[nodiscard]] virtual float GetAnimationTimeFactor() const = 0;
    // Null without a shape or a mesh.
    [[nodiscard]] virtual const GFXMeshInstance* GetAnimatedMeshInstance() const = 0;
    virtual void OnPoseMovedBounds() = 0;

protected:
    ~AnimOwner() = default;
};

// The eye the poses are timed for: the share of its screen a box covers.
class AnimViewer
{
public:
    [[nodiscard]] virtual float ComputeScreenSize(const Box& box) const = 0;

protected:
    ~AnimViewer() = default;
};
}
