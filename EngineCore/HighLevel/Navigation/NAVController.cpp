/*
 * Moves an owner's object from node to node over the mesh the owner hands out. SetNearestNode must
 * place the controller first, since it sets the cluster that SetTargetNode checks targets against.
 * From then on Update does the work: it finds a path when there is none, claims the next node
 * through EnterNextNode, spends the frame's distance along the segments and puts the object on the
 * curve of GetPathPosition. Claims are flags in the shared mesh, so a claim taken must be given
 * back, and an empty path is the signal to search again.
 */
#include "EngineCore/HighLevel/Navigation/NAVController.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr float kNavMinStep = 1e-6f;
}

// Reset asks the owner for its mesh, so the owner must still be able to answer when the controller
// dies.
NAVController::~NAVController() { Reset(); }

SceneNavigationManager* NAVController::GetMesh() const { return pOwner ? pOwner->GetNavigationMesh() : nullptr; }

void NAVController::ReleaseHeldNodes()
{
    // Indices of -1 are ignored by the mesh. The three members keep their values, so a caller must
    // overwrite them afterwards, or the next release would free nodes that others may have taken
    // since.
    if (SceneNavigationManager* mesh = GetMesh())
        for (int32 node : {iPreviousNode, iCurrentNode, iNextNode})
            HoldNode(*mesh, node, false);
}

void NAVController::StopMoving()
{
    fSpeed = 0.0f;
    fProgress = 0.0f;
    aPath.RemoveAll();
    oVelocity = Vector3();
    fDistanceToTarget = 0.0f;
}

void NAVController::Reset()
{
    ReleaseHeldNodes();
    iPreviousNode = iCurrentNode = iNextNode = iTargetNode = -1;
    StopMoving();
    fAcceleration = 1.0f;
    fMaxSpeed = 10.0f;
    fPathMaxLength = std::numeric_limits<float>::max();
    fWaitTimeout = 1.0f;
    fWaitTime = 0.0f;
}

void NAVController::CopyFrom(const NAVController& source)
{
    // Nodes this controller held would stay marked in use with nobody to free them.
    ReleaseHeldNodes();
    iPreviousNode = iNextNode = -1;
    iCurrentNode = source.iCurrentNode;
    iTargetNode = source.iTargetNode;
    fSpeed = source.fSpeed;
    fAcceleration = source.fAcceleration;
    fMaxSpeed = source.fMaxSpeed;
    fWaitTimeout = source.fWaitTimeout;
}

void NAVController::SetNearestNode(int32 node)
{
    SceneNavigationManager* mesh = GetMesh();
    if (node == iCurrentNode || !mesh)
        return;
    // An index of a mesh since replaced places nothing.
    if (!mesh->IsValidNode(node))
        node = -1;
    // Released before the new claim: the node may be this controller's own next or previous one,
    // and releasing afterwards would clear the flag just set.
    ReleaseHeldNodes();
    HoldNode(*mesh, node, true);
    iCurrentNode = node;
    iPreviousNode = iNextNode = iTargetNode = iCluster = -1;
    StopMoving();
    if (node < 0)
        return;
    pOwner->GetTransform().SetTranslation(mesh->GetNodePosition(uint32(node)), kGlobalSpace);
    pOwner->GetTransform().Translate(Vector3(0.0f, fHeightOffset, 0.0f), kGlobalSpace);
    iCluster = mesh->GetNodeCluster(uint32(node));
}

bool NAVController::SetTargetNode(int32 node)
{
    if (node == iTargetNode)
        return true;
    SceneNavigationManager* mesh = GetMesh();
    if (!mesh)
        return false;
    iTargetNode = mesh->IsValidNode(node) && mesh->GetNodeCluster(uint32(node)) == iCluster ? node : -1;
    // The node being entered is given up, unless the object already stands on it, in which case
    // the claim must stay.
    if (iNextNode >= 0 && iNextNode != iCurrentNode)
    {
        HoldNode(*mesh, iNextNode, false);
        iNextNode = -1;
    }
    StopMoving();
    return iTargetNode == node;
}

void NAVController::SetHeightOffset(float offset)
{
    if (offset == fHeightOffset)
        return;
    const float old = fHeightOffset;
    fHeightOffset = offset;
    if (GetMesh())
        pOwner->GetTransform().Translate(Vector3(0.0f, offset - old, 0.0f), kGlobalSpace);
}

void NAVController::SetPathMaxLength(float length)
{
    fPathMaxLength = length;
    ClampPathToMaxLength();
}

void NAVController::ClampPathToMaxLength()
{
    const SceneNavigationManager* mesh = GetMesh();
    if (aPath.GetCount() == 0 || !mesh)
        return;
    // Entry 0 is the far end, so lengths are added up from the last entry. With nodes 1 apart,
    // five entries and a limit of 2.5, the sum passes the limit at the third segment with first at
    // 2: entries 0 and 1 go, and the old entry 2 becomes the target.
    uint32 first = aPath.GetCount() - 1;
    float length = 0.0f;
    while (first > 0)
    {
        length += GetNodeDistance(*mesh, int32(aPath[first]), int32(aPath[first - 1]));
        if (length > fPathMaxLength)
            break;
        --first;
    }
    aPath.RemoveAt(0, first);
    iTargetNode = int32(aPath[0]);
}

float NAVController::GetNodeDistance(const SceneNavigationManager& mesh, int32 a, int32 b) const
{
    if (!mesh.IsValidNode(a) || !mesh.IsValidNode(b))
        return 0.0f;
    return (mesh.GetNodePosition(uint32(b)) - mesh.GetNodePosition(uint32(a))).GetLength();
}

void NAVController::Update(float dt)
{
    if (dt > kNavMinStep)
        UpdatePath(dt);
}

bool NAVController::EnterNextNode(SceneNavigationManager& mesh, float dt)
{
    const int32 node = int32(aPath.GetLast());
    // Tested before the flag, because the flag on a node already entered is this controller's own
    // and would make it wait for itself.
    if (node == iNextNode)
        return true;
    if (mesh.IsNodeFlagSet(uint32(node), SceneNavigationManager::kNodeFlagInUse))
    {
        fWaitTime += dt;
        fSpeed = 0.0f;
        oVelocity = Vector3();
        if (fWaitTime > fWaitTimeout)
        {
            // Searched again next frame, around the node now taken.
            fProgress = 0.0f;
            fDistanceToTarget = 0.0f;
            aPath.RemoveAll();
        }
        return false;
    }
    fWaitTime = 0.0f;
    iNextNode = node;
    HoldNode(mesh, node, true);
    return true;
}

void NAVController::PlaceOnCurrentNode(const SceneNavigationManager& mesh)
{
    Vector3 position = mesh.GetNodePosition(uint32(iCurrentNode));
    position.y += fHeightOffset;
    pOwner->GetTransform().SetTranslation(position, kGlobalSpace);
}

void NAVController::UpdatePath(float dt)
{
    SceneNavigationManager* mesh = GetMesh();
    if (!mesh)
        return;
    if (iTargetNode == iCurrentNode)
    {
        iTargetNode = -1;
        fSpeed = 0.0f;
        fDistanceToTarget = 0.0f;
        fWaitTime = 0.0f;
        return;
    }
    // Indices of a mesh since replaced or rebuilt lead nowhere.
    if (!mesh->IsValidNode(iCurrentNode) || !mesh->IsValidNode(iTargetNode) || (iNextNode >= 0 && !mesh->IsValidNode(iNextNode)))
        return;
    if (aPath.GetCount() == 0)
    {
        if (!mesh->FindPath(uint32(iCurrentNode), uint32(iTargetNode), aPath))
            aPath.RemoveAll();
        else
        {
            // Clamped while the start node is still in the path, so that the length counts from
            // the current node. The start is the last entry and is dropped after that, which
            // leaves the next node to enter at the end.
            ClampPathToMaxLength();
            fProgress = 0.0f;
            aPath.RemoveLast();
        }
        if (aPath.GetCount() == 0)
            return;
    }
    for (uint32 node : aPath)
        if (!mesh->IsValidNode(int32(node)))
        {
            aPath.RemoveAll();
            return;
        }
    if (!EnterNextNode(*mesh, dt))
        return;

    fSpeed = fSpeed + fAcceleration * 0.5f * dt < fMaxSpeed ? fSpeed + fAcceleration * 0.5f * dt : fMaxSpeed;
    if (fSpeed > 0.0f)
    {
        float step = fSpeed * dt;
        const float length = GetNodeDistance(*mesh, iCurrentNode, iNextNode);
        float remaining = (1.0f - fProgress) * length;
        bool passed = false;
        // Whole segments are used up first. With segments of length 1, progress 0.4 and a step of
        // 2.5, the first takes 0.6 and the second 1, and the 0.9 left over becomes the progress on
        // the third.
        while (remaining < step)
        {
            if (aPath.GetCount())
                aPath.RemoveLast();
            iPreviousNode = iCurrentNode;
            iCurrentNode = iNextNode;
            fProgress = 0.0f;
            HoldNode(*mesh, iPreviousNode, false);
            HoldNode(*mesh, iCurrentNode, true);
            passed = true;
            if (aPath.GetCount() && !EnterNextNode(*mesh, dt))
            {
                // Waiting on the node just reached, not short of it.
                PlaceOnCurrentNode(*mesh);
                return;
            }
            if (iCurrentNode == iNextNode)
            {
                step = 0.0f;
                remaining = 0.0f;
            }
            else
            {
                step -= remaining;
                remaining = GetNodeDistance(*mesh, iCurrentNode, iNextNode);
            }
        }
        const float segment = GetNodeDistance(*mesh, iCurrentNode, iNextNode);
        // Two nodes on one spot, or no next node, give a length near 0 that must not be divided
        // by.
        if (segment >= kNavMinStep)
            fProgress = fProgress + step / segment < 1.0f ? fProgress + step / segment : 1.0f;
        if (step > 0.0f)
        {
            Vector3 position = GetPathPosition();
            position.y += fHeightOffset;
            const Vector3 move = position - pOwner->GetTransform().QueryGlobalTranslation();
            oVelocity = move.GetSquaredLength() > 0.0f ? move.GetNormalized() * fSpeed : Vector3();
            pOwner->GetTransform().SetTranslation(position, kGlobalSpace);
        }
        else if (passed)
            // The end of the path: on its last node, not one frame's step short of it.
            PlaceOnCurrentNode(*mesh);
    }
    fDistanceToTarget = mesh->IsValidNode(iTargetNode)
                            ? (pOwner->GetTransform().QueryGlobalTranslation() - mesh->GetNodePosition(uint32(iTargetNode))).GetLength()
                            : 0.0f;
}

Vector3 NAVController::GetPathPosition()
{
    const SceneNavigationManager* mesh = GetMesh();
    if (!mesh || !mesh->IsValidNode(iCurrentNode))
        return pOwner->GetTransform().QueryGlobalTranslation();
    const Vector3& p1 = mesh->GetNodePosition(uint32(iCurrentNode));
    if (iNextNode == iCurrentNode || !mesh->IsValidNode(iNextNode))
        return p1;
    fProgress = fProgress < 0.0f ? 0.0f : (fProgress > 1.0f ? 1.0f : fProgress);
    const Vector3& p2 = mesh->GetNodePosition(uint32(iNextNode));
    const Vector3& p0 = mesh->IsValidNode(iPreviousNode) ? mesh->GetNodePosition(uint32(iPreviousNode)) : p1;
    // The path's last entry is still the next node, so the one after it is second from the end.
    // Where the path has no outer point, the nearer node stands in for it.
    const bool hasAfter = aPath.GetCount() >= 2 && mesh->IsValidNode(int32(aPath[aPath.GetCount() - 2]));
    const Vector3& p3 = hasAfter ? mesh->GetNodePosition(aPath[aPath.GetCount() - 2]) : p2;
    const float t = fProgress;
    // Catmull-Rom on x and z: t = 0 gives b and t = 1 gives c. With a = b = 0, c = d = 1 and t =
    // 0.25 the result is about 0.203. Height is interpolated linearly, so it cannot swing above or
    // below the two nodes.
    const auto curve = [t](float a, float b, float c, float d)
    {
        return 0.5f * (2.0f * b + (c - a) * t + (2.0f * a - 5.0f * b + 4.0f * c - d) * t * t + (3.0f * b - a - 3.0f * c + d) * t * t * t);
    };
    return Vector3(curve(p0.x, p1.x, p2.x, p3.x), p1.y + t * (p2.y - p1.y), curve(p0.z, p1.z, p2.z, p3.z));
}

bool NAVController::Load(File& file)
{
    if (!file.BeginReadSection())
        return false;
    file.EndReadSection();
    return true;
}

bool NAVController::Save(File& file) const { return file.BeginWriteSection() && file.EndWriteSection(); }
}
