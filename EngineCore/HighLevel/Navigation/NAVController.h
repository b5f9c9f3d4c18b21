#pragma once

#include "EngineCore/HighLevel/Navigation/NAVOwner.h"
#include "EngineCore/HighLevel/Navigation/SceneNavigationManager.h"

#include <limits>

namespace Quorin::EngineCore
{
class File;

// Walks one object over its scene's navigation mesh: it stands on a node, follows a path found by
// the mesh towards a target node of its own cluster on a smooth curve, speeds up to a limit, holds
// the nodes it stands on and enters, and waits (up to a time-out, then searches again) while the next
// node is held by another controller.
class NAVController
{
public:
    explicit NAVController(NAVOwner* owner) : pOwner(owner) {}
    ~NAVController();
    NAVController(const NAVController&) = delete;
    NAVController& operator=(const NAVController&) = delete;

    // Lets go of every node held and stops; the height offset and the cluster stay.
    void Reset();
    // Places the controller on a node (-1 for none) and the object on its position.
    void SetNearestNode(int32 node);
    // A target outside the controller's cluster is refused (false, and no target).
    bool SetTargetNode(int32 node);
    void SetAcceleration(float acceleration) { fAcceleration = acceleration; }
    void SetSpeedLimit(float speed) { fMaxSpeed = speed > 0.0f ? speed : 0.0f; }
    void SetHeightOffset(float offset);
    void SetPathMaxLength(float length);
    void SetWaitTimeout(float seconds) { fWaitTimeout = seconds; }
    // What an object's copy takes over: the current and target nodes, the speed, acceleration, speed
    // limit and wait timeout. No node is held for it: the copy stands where its source stood.
    void CopyFrom(const NAVController& source);
    // The object's frame step calls this first among its controllers.
    void Update(float dt);

    // The controller's section of an object record is empty.
    bool Load(File& file);
    bool Save(File& file) const;

    [[nodiscard]] int32 GetCurrentNode() const { return iCurrentNode; }
    [[nodiscard]] int32 GetNextNode() const { return iNextNode; }
    [[nodiscard]] int32 GetPreviousNode() const { return iPreviousNode; }
    [[nodiscard]] int32 GetTargetNode() const { return iTargetNode; }
    [[nodiscard]] int32 GetCluster() const { return iCluster; }
    [[nodiscard]] float GetDistanceToTarget() const { return fDistanceToTarget; }
    [[nodiscard]] float GetSpeed() const { return fSpeed; }
    [[nodiscard]] float GetProgress() const { return fProgress; }
    [[nodiscard]] const Vector3& GetVelocity() const { return oVelocity; }
    // Far end first: entry 0 ends the path, the last entry is the next node to enter.
    [[nodiscard]] const SceneNavigationManager::Path& GetPath() const { return aPath; }
    [[nodiscard]] float GetAcceleration() const { return fAcceleration; }
    [[nodiscard]] float GetSpeedLimit() const { return fMaxSpeed; }
    [[nodiscard]] float GetHeightOffset() const { return fHeightOffset; }
    [[nodiscard]] float GetWaitTimeout() const { return fWaitTimeout; }
    [[nodiscard]] float GetWaitTime() const { return fWaitTime; }
    [[nodiscard]] float GetPathMaxLength() const { return fPathMaxLength; }
    // On the curve through the previous, current, next and following nodes at the current progress.
    [[nodiscard]] Vector3 GetPathPosition();

private:
    [[nodiscard]] SceneNavigationManager* GetMesh() const;
    void HoldNode(SceneNavigationManager& mesh, int32 node, bool hold) const { mesh.SetNodeFlag(node, SceneNavigationManager::kNodeFlagInUse, hold); }
    void ReleaseHeldNodes();
    void StopMoving();
    void ClampPathToMaxLength();
    void UpdatePath(float dt);
    // Takes the path's last entry as the next node, or waits while another controller holds it;
    // false while waiting.
    bool EnterNextNode(SceneNavigationManager& mesh, float dt);
    [[nodiscard]] float GetNodeDistance(const SceneNavigationManager& mesh, int32 a, int32 b) const;
    void PlaceOnCurrentNode(const SceneNavigationManager& mesh);

    NAVOwner* pOwner;
    SceneNavigationManager::Path aPath;
    float fSpeed = 0.0f;
    float fProgress = 0.0f;
    int32 iPreviousNode = -1;
    int32 iCurrentNode = -1;
    int32 iNextNode = -1;
    int32 iTargetNode = -1;
    float fAcceleration = 1.0f;
    float fMaxSpeed = 10.0f;
    Vector3 oVelocity;
    float fDistanceToTarget = 0.0f;
    float fHeightOffset = 0.0f;
    float fPathMaxLength = std::numeric_limits<float>::max();
    int32 iCluster = -1;
    float fWaitTimeout = 1.0f;
    float fWaitTime = 0.0f;
};
}
