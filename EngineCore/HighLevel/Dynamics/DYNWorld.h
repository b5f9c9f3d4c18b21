#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

struct dxWorld;
struct dxSpace;
struct dxJointGroup;
struct dxGeom;

namespace Quorin::EngineCore
{
class DYNController;

// A rigid-body simulation over the physics library: one world, one hash space and one group of
// contact joints, stepped at a fixed time step over the controllers its holder lists. Contacts
// become contact joints and contact records on the controllers that touch.
class DYNWorld
{
public:
    static constexpr float kDefaultTimeStep = 1.0f / 120.0f;
    static constexpr uint32 kDefaultIterationsPerStep = 10;
    // Frame time beyond this is dropped, so that one stall does not ask for minutes of steps.
    static constexpr float kMaxFrameTime = 1.0f;
    static constexpr uint32 kMaxContactsPerPair = 16;

    // The library is started once per kernel run, before any world exists, and stopped after the
    // last world is gone.
    static bool InitPhysicsLibrary();
    static void ShutdownPhysicsLibrary();

    DYNWorld(const DYNWorld&) = delete;
    DYNWorld& operator=(const DYNWorld&) = delete;

    // A fresh world; a failed world creation leaves no world, space or group.
    void Reset();
    // Back to the default settings, with no controller listed.
    void Reinit();
    // One frame of simulated time.
    void Update(float dt);

    [[nodiscard]] float GetAccumulator() const { return fAccumulator; }
    [[nodiscard]] float GetTimeStep() const { return fTimeStep; }
    // Values that are not finite are refused with a log line, and the world keeps its own.
    void SetTimeStep(float step);
    [[nodiscard]] uint32 GetIterationsPerStep() const { return iIterationsPerStep; }
    void SetIterationsPerStep(uint32 n);
    [[nodiscard]] const Vector3& GetGravity() const { return oGravity; }
    void SetGravity(const Vector3& gravity);

    [[nodiscard]] dxWorld* GetWorld() const { return pWorld; }
    [[nodiscard]] dxSpace* GetSpace() const { return pSpace; }
    // Steps run by the last `Update`.
    [[nodiscard]] uint32 GetLastStepCount() const { return iLastStepCount; }

protected:
    DYNWorld();
    ~DYNWorld();

    // The controllers to step, in the order they are stepped; a null entry is passed over.
    [[nodiscard]] virtual uint32 GetControllerCount() const = 0;
    [[nodiscard]] virtual DYNController* GetControllerAt(uint32 index) const = 0;

    // Collision calls may come from another thread (particle rays): they share the space's caches.
    Mutex oCollisionMutex;

private:
    static void NearCallback(void* data, dxGeom* o1, dxGeom* o2);
    bool CollectControllers();
    void EmptyLists();
    void DestroyWorld();

    using ControllerList = Array<DYNController*, kMemoryTagDynamics>;

    float fAccumulator = 0.0f;
    float fTimeStep = kDefaultTimeStep;
    uint32 iIterationsPerStep = kDefaultIterationsPerStep;
    Vector3 oGravity;
    ControllerList aActive;
    ControllerList aBodies;
    dxWorld* pWorld = nullptr;
    dxSpace* pSpace = nullptr;
    dxJointGroup* pContactGroup = nullptr;
    uint32 iLastStepCount = 0;
};
}
