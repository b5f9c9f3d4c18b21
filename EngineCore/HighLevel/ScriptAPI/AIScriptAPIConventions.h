#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

#include <tuple>

namespace Quorin::EngineCore
{
class Object;
class Resource;
class Scene;

// The handle kinds the object packages take and give. Handles are table indices with the table's
// generation, never addresses: a plug-in cannot hand back a pointer for the engine to follow.
using AIScriptObject = ScriptHandle<ScriptHandleTable::kKindObject, Object>;
using AIScriptOptionalObject = ScriptOptionalHandle<ScriptHandleTable::kKindObject, Object>;
using AIScriptNewObject = ScriptNewHandle<ScriptHandleTable::kKindObject>;
using AIScriptScene = ScriptHandle<ScriptHandleTable::kKindScene, Scene>;
using AIScriptNewScene = ScriptNewHandle<ScriptHandleTable::kKindScene>;

// An object handle whose object must carry the attributes its getter `Get` returns (the camera, the
// light...): an object without them counts as no object, so the function is not called and returns
// its failure values.
template <auto Get>
struct AIScriptAttributes;
template <typename A, typename O, A* (O::*Get)() const>
struct AIScriptAttributes<Get>
{
    A* pTarget = nullptr;
    A* operator->() const { return pTarget; }
};

// An index (a layer, a slot) read as a signed integer; one outside 0..Count-1 counts as no target, so
// the function is not called and returns its failure values.
template <uint32 Count>
struct AIScriptIndexBelow
{
    uint32 iIndex = 0;
};

// A float result whose failure value is the largest float ("unlimited").
struct AIScriptLargestFloatValue
{
    static constexpr float kValue = 3.4028235e38f;
};
using AIScriptLargestFloat = ScriptDefaulted<float, AIScriptLargestFloatValue>;

// What the object packages share beyond the argument rules of both faces: spaces, colours, angles and
// resources named by scripts.
class AIScriptAPIConventions
{
public:
    static constexpr float kDegreesToRadians = 0.017453292f;
    static constexpr float kRadiansToDegrees = 57.29578f;
    static constexpr float kColorUnit = 0.003921569f;

    // Which parts of a transform a conversion applies: a point takes all of them, a direction no
    // translation.
    struct Parts
    {
        bool bTranslation;
        bool bRotation;
        bool bScale;
        bool bShear;
    };
    static constexpr Parts kPoint{true, true, true, true};

    // kSpace for the transform's own setters: global, parent, and anything else local.
    [[nodiscard]] static Space ToSpace(uint32 space) { return space <= kParentSpace ? Space(space) : kLocalSpace; }
    // A value given in kSpace `space`, carried into the space `kept` (global or local) in which the
    // engine keeps it; a kSpace other than 0, 1 and 2, or equal to `kept`, leaves it as it is.
    [[nodiscard]] static Vector3 ToKept(const Transform& transform, Vector3 v, uint32 space, Space kept, Parts parts);
    // A value kept in `kept`, returned in kSpace `space`, by the same rules.
    [[nodiscard]] static Vector3 FromKept(const Transform& transform, Vector3 v, Space kept, uint32 space, Parts parts);
    // From any kSpace to any other.
    [[nodiscard]] static Vector3 Convert(const Transform& transform, const Vector3& v, uint32 from, uint32 to, Parts parts);

    // A colour component's byte: times 255, truncated, clamped to 0..255.
    [[nodiscard]] static uint8 ColorByte(float component);
    // Red in the top byte, alpha (or the fourth component) in the lowest.
    [[nodiscard]] static uint32 PackColor(float red, float green, float blue, float alpha);
    static std::tuple<float, float, float, float> UnpackColor(uint32 color);

    // Euler angles in degrees as the transform stores the rotation (w negated), and back.
    [[nodiscard]] static Quaternion EulerToRotation(float x, float y, float z);
    [[nodiscard]] static Vector3 RotationToEuler(const Quaternion& rotation);

    // The resource a script names, looked up by its full name: a name holding a '/' as given,
    // otherwise behind the running model's folders. A new reference the caller releases; null (the
    // factory logs why) when it cannot be loaded.
    [[nodiscard]] static Resource* GetResource(uint32 type, ScriptText name);
    // Calls `use` with the named resource and releases it after; false without calling when there is
    // none. The engine object keeps its own reference.
    template <typename Use>
    static bool UseResource(uint32 type, ScriptText name, Use&& use);

private:
    static void Release(Resource* resource);
};

template <typename A, typename O, A* (O::*Get)() const>
struct ScriptFaces::Argument<AIScriptAttributes<Get>>
{
    template <typename S>
    static AIScriptAttributes<Get> Read(const S& source, int index, bool& valid)
    {
        const O* object = static_cast<const O*>(ScriptValues::ResolveHandle(source.Handle(index), ScriptHandleTable::kKindObject));
        AIScriptAttributes<Get> attributes{object ? (object->*Get)() : nullptr};
        valid = valid && attributes.pTarget;
        return attributes;
    }
};
template <auto Get>
inline constexpr char ScriptRowCheck::kLetter<AIScriptAttributes<Get>> = 'h';

template <uint32 Count>
struct ScriptFaces::Argument<AIScriptIndexBelow<Count>>
{
    template <typename S>
    static AIScriptIndexBelow<Count> Read(const S& source, int index, bool& valid)
    {
        const int32 read = ScriptValues::ToInt32(source.Number(index));
        valid = valid && read >= 0 && uint32(read) < Count;
        return {valid ? uint32(read) : 0};
    }
};
template <uint32 Count>
inline constexpr char ScriptRowCheck::kLetter<AIScriptIndexBelow<Count>> = 'n';

template <typename Use>
bool AIScriptAPIConventions::UseResource(uint32 type, ScriptText name, Use&& use)
{
    Resource* resource = GetResource(type, name);
    if (!resource)
        return false;
    const bool used = use(resource);
    Release(resource);
    return used;
}
}
