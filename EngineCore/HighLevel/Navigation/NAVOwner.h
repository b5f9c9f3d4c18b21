#pragma once

namespace Quorin::EngineCore
{
class SceneNavigationManager;
class Transform;

// What a walker needs of the entity it moves: the transform it places, and the navigation mesh of
// the scene the entity stands in (null outside a scene).
class NAVOwner
{
public:
    [[nodiscard]] virtual Transform& GetTransform() = 0;
    [[nodiscard]] virtual const Transform& GetTransform() const = 0;
    [[nodiscard]] virtual SceneNavigationManager* GetNavigationMesh() const = 0;

protected:
    ~NAVOwner() = default;
};
}
