/*
 * Lets scripts steer objects over a scene's navigation mesh and query the mesh itself. Object
 * functions work through the object's navigation controller; without one, setters do nothing and
 * getters give an empty value. Only SetNearestNode creates a controller, so it is the usual first
 * call for an object. Functions that choose a node ask the mesh of the object's own scene and hand
 * the result to the controller. Scene functions check a node number against the mesh before they
 * use it.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Navigation.h"

#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"
#include "EngineCore/LowLevel/Foundation/Box.h"

#include <algorithm>

namespace Quorin::EngineCore
{
namespace
{
namespace NavigationPackage
{
using Mesh = SceneNavigationManager;
// Node arguments are numbers read as unsigned integers, though their records name them "h".
using NodeArgument = ScriptMisnamed<uint32>;
// A node result: nil for none.
using Node = ScriptOptional<uint32>;
using Number = ScriptOptional<float>;

// Node 0 is a real node, so "none" has to reach scripts as nil and not as 0.
Node NodeOf(int32 node) { return node >= 0 ? Node{uint32(node), true} : Node{}; }
// The engine's node numbers are signed, none being -1 (4294967295 as scripts give it).
int32 ToNode(NodeArgument node) { return int32(node.oValue); }

// An object outside any scene has no mesh, so callers must test for null.
Mesh* MeshOf(const Object& object) { return object.GetScene() ? &object.GetScene()->GetNavigationManager() : nullptr; }

// A controller value read through `Getter`; the result type's empty value without a controller.
template <typename Result, auto Getter>
Result Get(AIScriptObject object)
{
    // The getter is a template argument, so each table row gets its own function without a
    // hand-written wrapper. For a float the empty value is 0.
    const NAVController* navigation = object->GetNAVController();
    return navigation ? Result{(navigation->*Getter)()} : Result{};
}

// Kept apart from Get because the controller's negative "none" has to become nil.
template <int32 (NAVController::*Getter)() const>
Node GetNode(AIScriptObject object)
{
    const NAVController* navigation = object->GetNAVController();
    return navigation ? NodeOf((navigation->*Getter)()) : Node{};
}

template <void (NAVController::*Setter)(float)>
void Set(AIScriptObject object, float value)
{
    // Does not create a controller: a value set before the object has one is dropped.
    if (NAVController* navigation = object->GetNAVController())
        (navigation->*Setter)(value);
}

bool SetTargetNode(AIScriptObject object, NodeArgument node)
{
    NAVController* navigation = object->GetNAVController();
    // The number is not compared with the mesh here; the controller's answer becomes the script's
    // result.
    return navigation && navigation->SetTargetNode(ToNode(node));
}

std::tuple<float, float, float> GetVelocity(AIScriptObject object)
{
    const NAVController* navigation = object->GetNAVController();
    // Without a controller a default vector stands in, so the script still receives three numbers.
    const Vector3 velocity = navigation ? navigation->GetVelocity() : Vector3();
    return {velocity.x, velocity.y, velocity.z};
}

// A node the mesh chose becomes the target; false when it chose none.
bool Target(NAVController& navigation, int32 node) { return node >= 0 && navigation.SetTargetNode(node); }

bool SetRandomTargetNode(AIScriptObject object)
{
    NAVController* navigation = object->GetNAVController();
    const Mesh* mesh = MeshOf(*object.pTarget);
    // The controller's cluster goes to the mesh with the request. The tests run from left to
    // right, so the controller and the mesh are known to exist before either is used.
    return navigation && mesh && Target(*navigation, mesh->GetRandomNode(navigation->GetCluster()));
}

bool SetNearestTargetNode(AIScriptObject object, AIScriptOptionalObject other)
{
    NAVController* navigation = object->GetNAVController();
    const Mesh* mesh = MeshOf(*object.pTarget);
    // Only the position comes from the other object; the mesh is that of the object being steered,
    // even if the two belong to different scenes.
    return navigation && mesh && other.pTarget &&
           Target(*navigation, mesh->GetNearestNodeInGroup(other.pTarget->GetTransform().QueryGlobalTranslation(), navigation->GetCluster()));
}

// Places the object on the node nearest to the other object, making its controller first; without
// another object the controller leaves the mesh.
bool SetNearestNode(AIScriptObject object, AIScriptOptionalObject other)
{
    if (!other.pTarget)
    {
        // An object without a controller is on no mesh already, so there is nothing to do and the
        // call still succeeds.
        if (NAVController* navigation = object->GetNAVController())
            navigation->SetNearestNode(-1);
        return true;
    }
    const Mesh* mesh = MeshOf(*object.pTarget);
    // The mesh is tested before the controller is made, so an object outside a scene fails without
    // gaining a controller.
    if (!mesh || (!object->GetNAVController() && !object->CreateNAVController()))
        return false;
    const int32 node = mesh->GetNearestNode(other.pTarget->GetTransform().QueryGlobalTranslation());
    // The mesh found no node, so the object's place is left alone; a controller made just above
    // stays with the object.
    if (node < 0)
        return false;
    // Fetched again, because the controller may have been created only a few lines earlier.
    object->GetNAVController()->SetNearestNode(node);
    return true;
}

uint32 GetPathNodeCount(AIScriptObject object)
{
    const NAVController* navigation = object->GetNAVController();
    // 0 means an empty path or no controller.
    return navigation ? navigation->GetPath().GetCount() : 0;
}

Node GetPathNodeAt(AIScriptObject object, uint32 index)
{
    const NAVController* navigation = object->GetNAVController();
    // Valid indices run from 0 to one below GetPathNodeCount; others give nil.
    return navigation && index < navigation->GetPath().GetCount() ? Node{navigation->GetPath()[index], true} : Node{};
}

// Scene functions ---------------------------------------------------------------------------------

void EnableNodesInBox(AIScriptScene scene, float ax, float ay, float az, float bx, float by, float bz, bool enable)
{
    // The corners may come in either order.
    const Box box(Vector3(std::min(ax, bx), std::min(ay, by), std::min(az, bz)), Vector3(std::max(ax, bx), std::max(ay, by), std::max(az, bz)));
    // Each axis is ordered on its own: x corners of 5 and -3 become a box from -3 to 5, whichever
    // the script named first.
    scene->GetNavigationManager().EnableNodesInBox(box, enable);
}

// The node of a scene's mesh when the index names one; -1 otherwise.
int32 FindNode(const Scene& scene, NodeArgument node)
{
    // The comparison is unsigned, so one test also rejects the scripts' "none". With 10 nodes, 9
    // stays 9, while 10 and 4294967295 both give -1.
    return node.oValue < scene.GetNavigationManager().GetNodeCount() ? int32(node.oValue) : -1;
}

void EnableNode(AIScriptScene scene, NodeArgument node, bool enable)
{
    // The mesh stores a "disabled" flag, hence the negation: enabling a node clears it. An unknown
    // node is ignored.
    if (const int32 index = FindNode(*scene.pTarget, node); index >= 0)
        scene->GetNavigationManager().SetNodeFlag(index, Mesh::kNodeFlagDisabled, !enable);
}

std::tuple<Number, Number, Number> GetNodeTranslation(AIScriptScene scene, NodeArgument node)
{
    // An unknown node gives three nils, which a script can tell from a node at the origin.
    const int32 index = FindNode(*scene.pTarget, node);
    if (index < 0)
        return {};
    const Vector3& p = scene->GetNavigationManager().GetNodePosition(uint32(index));
    return {{p.x, true}, {p.y, true}, {p.z, true}};
}

// Whether flag `Flag` of the node is set (or, with `Clear`, clear); false for no node.
template <uint16 Flag, bool Clear>
bool NodeFlag(AIScriptScene scene, NodeArgument node)
{
    const int32 index = FindNode(*scene.pTarget, node);
    // Comparing with Clear inverts the answer when it is true: a set flag gives true != true, so
    // false, and a clear flag gives true. The index test stands outside that inversion, so an
    // unknown node is false in both forms, and isNodeEnabled also says false for a node that does
    // not exist.
    return index >= 0 && scene->GetNavigationManager().IsNodeFlagSet(uint32(index), Flag) != Clear;
}

// Many rows instantiate the templates above, so another controller value with a plain getter or
// setter needs only a row. The argument names follow the order of the C++ parameters.
constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&SetTargetNode>("navigation", "setTargetNode", "bOK", "hObject, hNode"),
    ScriptAPIRow<&Set<&NAVController::SetAcceleration>>("navigation", "setAcceleration", "", "hObject, nAccel"),
    ScriptAPIRow<&Get<float, &NAVController::GetAcceleration>>("navigation", "getAcceleration", "nAccel", "hObject"),
    ScriptAPIRow<&Set<&NAVController::SetSpeedLimit>>("navigation", "setSpeedLimit", "", "hObject, nLimit"),
    ScriptAPIRow<&Get<float, &NAVController::GetSpeedLimit>>("navigation", "getSpeedLimit", "nLimit", "hObject"),
    ScriptAPIRow<&Set<&NAVController::SetHeightOffset>>("navigation", "setHeightOffset", "", "hObject, nHeight"),
    ScriptAPIRow<&Get<float, &NAVController::GetHeightOffset>>("navigation", "getHeightOffset", "nHeight", "hObject"),
    ScriptAPIRow<&Set<&NAVController::SetWaitTimeout>>("navigation", "setWaitTimeout", "", "hObject, nTimeout"),
    ScriptAPIRow<&Get<float, &NAVController::GetWaitTimeout>>("navigation", "getWaitTimeout", "nTimeout", "hObject"),
    ScriptAPIRow<&GetNode<&NAVController::GetCurrentNode>>("navigation", "getNode", "hNode", "hObject"),
    ScriptAPIRow<&GetNode<&NAVController::GetTargetNode>>("navigation", "getTargetNode", "hNode", "hObject"),
    ScriptAPIRow<&Get<float, &NAVController::GetDistanceToTarget>>("navigation", "getTargetNodeDistance", "nDistance", "hObject"),
    ScriptAPIRow<&Get<float, &NAVController::GetSpeed>>("navigation", "getSpeed", "nSpeed", "hObject"),
    ScriptAPIRow<&GetVelocity>("navigation", "getVelocity", "vx, vy, vz", "hObject"),
    ScriptAPIRow<&SetRandomTargetNode>("navigation", "setRandomTargetNode", "bOK", "hObject"),
    ScriptAPIRow<&SetNearestTargetNode>("navigation", "setNearestTargetNode", "bOK", "hObject, hOtherObject"),
    ScriptAPIRow<&SetNearestNode>("navigation", "setNearestNode", "bOK", "hObject, hOtherObject"),
    ScriptAPIRow<&Set<&NAVController::SetPathMaxLength>>("navigation", "setPathMaxLength", "", "hObject, nMaxLength"),
    ScriptAPIRow<&Get<AIScriptLargestFloat, &NAVController::GetPathMaxLength>>("navigation", "getPathMaxLength", "nMaxLength", "hObject"),
    ScriptAPIRow<&GetPathNodeCount>("navigation", "getPathNodeCount", "nCount", "hObject"),
    ScriptAPIRow<&GetPathNodeAt>("navigation", "getPathNodeAt", "hNode", "hObject, nIndex"),
    ScriptAPIRow<&EnableNodesInBox>("navigation", "enableNodesInBox", "",
                                    "hScene, nBoxMinX, nBoxMinY, nBoxMinZ, nBoxMaxX, nBoxMaxY, nBoxMaxZ, bEnable"),
    ScriptAPIRow<&EnableNode>("navigation", "enableNode", "", "hScene, hNode, bEnable"),
    ScriptAPIRow<&GetNodeTranslation>("navigation", "getNodeTranslation", "x, y, z", "hScene, hNode"),
    ScriptAPIRow<&NodeFlag<Mesh::kNodeFlagBorder, false>>("navigation", "isNodeOnBorder", "bYes", "hScene, hNode"),
    ScriptAPIRow<&NodeFlag<Mesh::kNodeFlagDisabled, true>>("navigation", "isNodeEnabled", "bYes", "hScene, hNode"),
    // True for a free node and false for one a controller holds: games test it as "free to use".
    ScriptAPIRow<&NodeFlag<Mesh::kNodeFlagInUse, true>>("navigation", "isNodeInUse", "bYes", "hScene, hNode")};

// Built at compile time from the rows, so it depends on no start-up order.
constinit const ScriptAPIPackage oPackage("navigation", ScriptAPIPackage::MakeList(kFunctions));
}
}

const ScriptAPIPackage& AIScriptAPI_Navigation::GetInstance() { return NavigationPackage::oPackage; }
}
