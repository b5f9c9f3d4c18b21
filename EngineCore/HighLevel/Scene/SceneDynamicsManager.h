#pragma once

namespace Quorin::EngineCore
{
// A scene's rigid-body simulation over the physics library.
class SceneDynamicsManager
{
public:
    // The library is started once per kernel run, before any scene exists, and stopped after the
    // last scene is gone.
    static bool InitPhysicsLibrary();
    static void ShutdownPhysicsLibrary();
};
}
