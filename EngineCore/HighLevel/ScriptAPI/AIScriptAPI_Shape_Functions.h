/*
 * Declares the script-callable functions on a shape's mesh instance, skeleton and curves, with the
 * argument types that find their target. A function's parameters are what a script passes and its
 * tuple is what the script gets back. An Instance is filled by the ScriptFaces::Argument
 * specialisation at the end, which clears the valid flag when the object has no mesh instance; the
 * templates here then use the target without testing it. Functions that differ only in a setter, a
 * record member or a map number share one worker, and a thin template binds that difference so
 * that each row has a function of its own.
 */
#pragma once

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIMovieControls.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

#include <tuple>

namespace Quorin::EngineCore
{
class GFXMaterial;
class GFXMesh;
class GFXSkinningData;

// The shape package's functions, one file per concern, gathered into its rows by AIScriptAPI_Shape.cpp.
namespace ShapePackage
{
using Conventions = AIScriptAPIConventions;
using ObjectHandle = AIScriptObject;
using Shape = AIScriptAttributes<&Object::GetShapeAttributes>;
using NewMesh = ScriptNewHandle<ScriptHandleTable::kKindMesh>;
using MeshArgument = ScriptOptionalHandle<ScriptHandleTable::kKindMesh, GFXMesh>;
using Vector = std::tuple<float, float, float>;
using Color = std::tuple<float, float, float, float>;
using Nil = ScriptOptional<float>;
using Nils = std::tuple<Nil, Nil, Nil>;

// Carries a whole number as a type, so that it can be handed to ScriptDefaulted as a type argument
// and read back as a float: Whole<-1>::kValue is -1.0f. A float could not itself be a template
// argument before C++20.
template <int Value>
struct Whole
{
    static constexpr float kValue = float(Value);
};
using One = ScriptDefaulted<float, Whole<1>>;
using MinusOne = ScriptDefaulted<float, Whole<-1>>;

// The mesh instance of an object's shape; an object without a shape or a shape without an instance
// counts as no target.
struct Instance
{
    // Null when the object, its shape or the shape's mesh instance is missing. Neither the arrow
    // operator nor the methods below test it, so an Instance built by hand needs a target before
    // it is used.
    GFXMeshInstance* pTarget = nullptr;
    // The object the handle named. It is filled even when pTarget is null, so it does not show
    // that there is an instance to work on.
    Object* pObject = nullptr;
    // Hands out a mutable pointer from a const Instance: constness covers this pair of pointers,
    // not the mesh instance behind them.
    GFXMeshInstance* operator->() const { return pTarget; }
    // The instance's mesh and its subset count (0 without a mesh).
    [[nodiscard]] GFXMesh* GetMesh() const { return pTarget->GetMesh(); }
    [[nodiscard]] uint32 GetSubsetCount() const;
};

// The instance's override record of a subset, for reading: none unless the instance has records and
// the index is below their count.
[[nodiscard]] const GFXMeshInstance::OverriddenParams* FindOverrides(const Instance& instance, uint32 subset);

// Materials, colour and level overrides.
void SetMeshOpacity(Instance instance, float opacity);
[[nodiscard]] float GetMeshOpacity(Instance instance);
[[nodiscard]] uint32 GetMeshSubsetCount(Instance instance);
void SetMeshSubsetMaterial(Instance instance, uint32 subset, ScriptText name);
[[nodiscard]] String GetMeshSubsetMaterialName(Instance instance, uint32 subset);
void SetMeshMaterial(Instance instance, ScriptText name);
[[nodiscard]] bool CompareMeshSubsetMaterial(Instance instance, uint32 subset, ScriptText name);
void EnableMeshFrustumCulling(Instance instance, bool enable);

// The four packed colour overrides, one instance setter and record member each.
using ColorSetter = void (GFXMeshInstance::*)(uint32, uint32);
using ColorMember = uint32 GFXMeshInstance::OverriddenParams::*;
// The worker behind OverrideSubsetColorOf. The colour arrives already packed, with the override's
// factor in the place where a plain colour keeps its opacity, so one word holds both.
void OverrideSubsetColor(ColorSetter set, Instance instance, uint32 subset, uint32 color);
void OverrideMeshColor(ColorSetter set, Instance instance, uint32 color);
[[nodiscard]] Color GetSubsetColorOverride(ColorMember member, Instance instance, uint32 subset);
// The setter is a template argument, not a parameter, so each of the four overrides becomes a
// separate function whose signature holds script arguments alone. The other templates ending in
// "Of" follow the same pattern.
template <ColorSetter Set>
void OverrideSubsetColorOf(Instance instance, uint32 subset, float red, float green, float blue, float factor)
{
    OverrideSubsetColor(Set, instance, subset, Conventions::PackColor(red, green, blue, factor));
}
template <ColorSetter Set>
void OverrideMeshColorOf(Instance instance, float red, float green, float blue, float factor)
{
    // Packed once here; the worker then hands the same word to each subset of the mesh.
    OverrideMeshColor(Set, instance, Conventions::PackColor(red, green, blue, factor));
}
template <ColorMember Member>
[[nodiscard]] Color GetSubsetColorOverrideOf(Instance instance, uint32 subset)
{
    return GetSubsetColorOverride(Member, instance, subset);
}
// Intensity takes the fourth channel of the packed colour, the place the other colour overrides
// use for their factor, so here the factor travels as a separate float.
void OverrideSubsetFresnel(Instance instance, uint32 subset, float red, float green, float blue, float intensity, float factor);
void OverrideMeshFresnel(Instance instance, float red, float green, float blue, float intensity, float factor);
[[nodiscard]] std::tuple<float, float, float, float, float> GetSubsetFresnelOverride(Instance instance, uint32 subset);
void OverrideSubsetShininess(Instance instance, uint32 subset, float shininess, float factor);
[[nodiscard]] std::tuple<One, float> GetSubsetShininessOverride(Instance instance, uint32 subset);
// Opacity, opacity threshold and effect intensity: a clamped value and factor.
using LevelSetter = void (GFXMeshInstance::*)(uint32, float, float);
using LevelMember = float GFXMeshInstance::OverriddenParams::*;
// Passes the pair on as given. This template does no clamping, so a limit on value or factor has
// to come from the setter that is bound.
template <LevelSetter Set>
void OverrideSubsetLevel(Instance instance, uint32 subset, float value, float factor)
{
    (instance.pTarget->*Set)(subset, value, factor);
}
// Two record members are read together. Without a record for the subset the answer is `missing`
// with a factor of 0, so a script sees a value that is not in force.
[[nodiscard]] std::tuple<float, float> GetSubsetLevelOverride(LevelMember value, LevelMember factor, float missing, Instance instance, uint32 subset);
// Missing is used twice, as the default in the result type and as the fallback given to the
// worker, so the two cannot drift apart. With Missing 1, a subset without a record answers 1 and
// 0.
template <LevelMember Value, LevelMember Factor, int Missing>
[[nodiscard]] std::tuple<ScriptDefaulted<float, Whole<Missing>>, float> GetSubsetLevelOverrideOf(Instance instance, uint32 subset)
{
    const auto [value, factor] = GetSubsetLevelOverride(Value, Factor, float(Missing), instance, subset);
    // The inner braces build the ScriptDefaulted value from the plain float.
    return {{value}, factor};
}

// Map overrides and the material's own maps (map 0..3: effect map 0, effect map 1, normal, specular).
// The kind is read only when it is the last argument given.
void OverrideSubsetMap(uint32 map, Instance instance, uint32 subset, ScriptText name, ScriptOptionalLast<int32> kind);
// The whole-mesh form of the call above: the name is looked up once and the resource found is set
// on each subset.
void OverrideMeshMap(uint32 map, Instance instance, ScriptText name, ScriptOptionalLast<int32> kind);
[[nodiscard]] std::tuple<String, uint32> GetSubsetMapOverride(uint32 map, Instance instance, uint32 subset);
[[nodiscard]] std::tuple<String, uint32> GetSubsetMaterialMap(uint32 map, Instance instance, uint32 subset);
template <uint32 Map>
void OverrideSubsetMapOf(Instance instance, uint32 subset, ScriptText name, ScriptOptionalLast<int32> kind)
{
    OverrideSubsetMap(Map, instance, subset, name, kind);
}
template <uint32 Map>
void OverrideMeshMapOf(Instance instance, ScriptText name, ScriptOptionalLast<int32> kind)
{
    OverrideMeshMap(Map, instance, name, kind);
}
[[nodiscard]] inline std::tuple<String, uint32> GetSubsetEffectMap0Override(Instance instance, uint32 subset) { return GetSubsetMapOverride(0, instance, subset); }
// Effect map 1, normal and specular overrides answer their name alone.
template <uint32 Map>
[[nodiscard]] String GetSubsetMapOverrideNameOf(Instance instance, uint32 subset)
{
    return std::get<0>(GetSubsetMapOverride(Map, instance, subset));
}
template <uint32 Map>
[[nodiscard]] std::tuple<String, uint32> GetSubsetMaterialMapOf(Instance instance, uint32 subset)
{
    return GetSubsetMaterialMap(Map, instance, subset);
}

// Extra texture-coordinate transforms of effect maps 0 and 1, light and projector masks, options. The
// records name the second coordinate "v", a value's letter.
using VCoordinate = ScriptMisnamed<float>;
// Effect map 0's movie of a subset: controls do nothing and readings answer -1 without one.
[[nodiscard]] MOVMovie* FindSubsetMovie(const Instance& instance, uint32 subset);
// Control is bound at compile time, so one template serves each movie control. The movie is looked
// up again in every call and no pointer to it is kept, so replacing the map between two calls
// leaves nothing stale here.
template <void (*Control)(MOVMovie&)>
void ControlSubsetMovie(Instance instance, uint32 subset)
{
    if (MOVMovie* movie = FindSubsetMovie(instance, subset))
        Control(*movie);
}
// The fallback of -1 matches the default in the MinusOne result type; change both together.
template <float (*Read)(MOVMovie&)>
MinusOne ReadSubsetMovie(Instance instance, uint32 subset)
{
    MOVMovie* movie = FindSubsetMovie(instance, subset);
    return {movie ? Read(*movie) : -1.0f};
}
void SetSubsetMovieTransparentColor(Instance instance, uint32 subset, float red, float green, float blue, float tolerance);

[[nodiscard]] std::tuple<float, float> GetSubsetUVOffset(uint32 map, Instance instance, uint32 subset);
[[nodiscard]] std::tuple<float, float> GetSubsetUVScale(uint32 map, Instance instance, uint32 subset);
[[nodiscard]] Vector GetSubsetUVRotation(uint32 map, Instance instance, uint32 subset);
// Map only chooses between two setters: 0 takes effect map 0 and any other number takes effect map
// 1. The second coordinate is unwrapped from its VCoordinate here, as the setter wants a plain
// float.
template <uint32 Map>
void SetSubsetUVOffsetOf(Instance instance, uint32 subset, float u, VCoordinate v)
{
    (instance.pTarget->*(Map ? &GFXMeshInstance::SetEffectMap1AdditionalUVOffset : &GFXMeshInstance::SetEffectMap0AdditionalUVOffset))(subset, u, v.oValue);
}
template <uint32 Map>
void SetSubsetUVScaleOf(Instance instance, uint32 subset, float u, VCoordinate v)
{
    (instance.pTarget->*(Map ? &GFXMeshInstance::SetEffectMap1AdditionalUVScale : &GFXMeshInstance::SetEffectMap0AdditionalUVScale))(subset, u, v.oValue);
}
// Scripts give the angle in degrees and the setter gets radians, so 90 arrives as about 1.5708.
// The centre is passed on unchanged.
template <uint32 Map>
void SetSubsetUVRotationOf(Instance instance, uint32 subset, float centerU, float centerV, float angle)
{
    (instance.pTarget->*(Map ? &GFXMeshInstance::SetEffectMap1AdditionalUVRotation : &GFXMeshInstance::SetEffectMap0AdditionalUVRotation))(
        subset, centerU, centerV, angle * Conventions::kDegreesToRadians);
}
template <uint32 Map>
[[nodiscard]] std::tuple<float, float> GetSubsetUVOffsetOf(Instance instance, uint32 subset)
{
    return GetSubsetUVOffset(Map, instance, subset);
}
// Both results are of type One because a neutral scale is 1; the offset getter above answers plain
// floats, its neutral value being 0.
template <uint32 Map>
[[nodiscard]] std::tuple<One, One> GetSubsetUVScaleOf(Instance instance, uint32 subset)
{
    const auto [u, v] = GetSubsetUVScale(Map, instance, subset);
    return {{u}, {v}};
}
template <uint32 Map>
[[nodiscard]] Vector GetSubsetUVRotationOf(Instance instance, uint32 subset)
{
    return GetSubsetUVRotation(Map, instance, subset);
}
void SetMeshLightMaskBit(Instance instance, uint32 bit, bool value);
[[nodiscard]] bool GetMeshLightMaskBit(Instance instance, uint32 bit);
void SetMeshProjectorMaskBit(Instance instance, uint32 bit, bool value);
[[nodiscard]] bool GetMeshProjectorMaskBit(Instance instance, uint32 bit);
void SetMeshOption(Instance instance, uint32 option, bool enable);
[[nodiscard]] bool GetMeshOption(Instance instance, uint32 option);

// Vertex colours, mesh sizes and names, meshes made at run time.
[[nodiscard]] uint32 GetMeshSubsetVertexColorCount(Instance instance, uint32 subset);
bool CreateMeshSubsetVertexColorBuffer(Instance instance, uint32 subset);
void DestroyMeshSubsetVertexColorBuffer(Instance instance, uint32 subset);
bool LockMeshSubsetVertexColorBuffer(Instance instance, uint32 subset, uint32 mode);
void UnlockMeshSubsetVertexColorBuffer(Instance instance, uint32 subset);
// The record names blue "b", a boolean's letter.
void SetMeshSubsetVertexColor(Instance instance, uint32 subset, uint32 vertex, float red, float green, ScriptMisnamed<float> blue, float alpha);
// Each component is optional, so an answer without a colour can be told from a real colour of four
// zeros.
[[nodiscard]] std::tuple<Nil, Nil, Nil, Nil> GetMeshSubsetVertexColor(Instance instance, uint32 subset, uint32 vertex);
void SetMeshSubsetVertexColorBufferDynamic(Instance instance, uint32 subset, bool dynamic);
[[nodiscard]] bool IsMeshSubsetVertexColorBufferDynamic(Instance instance, uint32 subset);
// Takes the object handle and not an Instance, so the reader that refuses objects without a mesh
// instance is not involved.
[[nodiscard]] bool ComputeMeshSubsetVertexColors(ObjectHandle object, uint32 subset);
[[nodiscard]] String GetMeshName(Instance instance);
[[nodiscard]] uint32 GetMeshTriangleCount(Instance instance);
[[nodiscard]] uint32 GetMeshVertexCount(Instance instance);
[[nodiscard]] String GetSkeletonName(Instance instance);
[[nodiscard]] uint32 GetSkeletonJointCount(Instance instance);
[[nodiscard]] String GetSkeletonJointNameAt(Instance instance, int32 joint);
// Also takes the object itself: with an Instance parameter, an object that has no mesh instance
// yet would be turned away before the function ran.
NewMesh CreateRuntimeMesh(ObjectHandle object, ScriptOptional<bool> cloneExisting);
[[nodiscard]] NewMesh GetMesh(Instance instance);
// The mesh is an optional handle, and the object is again a plain handle, so the call is not
// limited to objects that already have a mesh instance.
bool SetMesh(ObjectHandle object, MeshArgument mesh);
// Works on the raw variables in place of typed parameters, so none of the argument reading in this
// header is done for it; counting, checking and converting the inputs is its own task.
int SetMeshSubsetVertexColors(int count, const QelX::AIVariable* inputs, QelX::AIVariable* outputs);
// Retired: the material's colour (the word `read` takes from it) plus the given one, in force with
// factor 1.
using MaterialColor = uint32 (*)(const GFXMaterial& material);
void SetSubsetAdditionalColor(MaterialColor read, ColorSetter set, Instance instance, uint32 subset, float red, float green, float blue);
void SetMeshAdditionalColor(MaterialColor read, ColorSetter set, Instance instance, float red, float green, float blue);
// Read and Set have to name the same colour. Their types fit in any pairing, so a mismatched pair
// still compiles and would add to one colour and store into another.
template <MaterialColor Read, ColorSetter Set>
void SetSubsetAdditionalColorOf(Instance instance, uint32 subset, float red, float green, float blue)
{
    SetSubsetAdditionalColor(Read, Set, instance, subset, red, green, blue);
}
// The same rule for Read and Set holds here; the difference is that the result goes to the whole
// mesh instead of one subset.
template <MaterialColor Read, ColorSetter Set>
void SetMeshAdditionalColorOf(Instance instance, float red, float green, float blue)
{
    SetMeshAdditionalColor(Read, Set, instance, red, green, blue);
}

// Skeleton joints of skinned shapes.
void OverrideSkeletonJointTranslation(Instance instance, ScriptText joint, float x, float y, float z, uint32 space, float factor);
void OverrideSkeletonJointRotation(Instance instance, ScriptText joint, float x, float y, float z, uint32 space, float factor);
void OverrideSkeletonJointRotationQuaternion(Instance instance, ScriptText joint, float x, float y, float z, float w, uint32 space, float factor);
// The records name the scales "sx, sy, sz", a string's letter.
using Scale = ScriptMisnamed<float>;
void SetSkeletonJointCustomScale(Instance instance, ScriptText joint, Scale x, Scale y, Scale z);
[[nodiscard]] Nils GetSkeletonJointTranslation(Instance instance, ScriptText joint, uint32 space);
[[nodiscard]] Nils GetSkeletonJointRotation(Instance instance, ScriptText joint, uint32 space);
[[nodiscard]] Nils GetSkeletonJointAxis(uint32 axis, Instance instance, ScriptText joint, uint32 space);
// Axis is bound here so that each axis has its own function, while the joint lookup stays in one
// worker.
template <uint32 Axis>
[[nodiscard]] Nils GetSkeletonJointAxisOf(Instance instance, ScriptText joint, uint32 space)
{
    return GetSkeletonJointAxis(Axis, instance, joint, space);
}
[[nodiscard]] String GetSkeletonJointParentJointName(Instance instance, ScriptText joint);
void SetSkeletonJointInheritsParentUniformScale(Instance instance, ScriptText joint, bool inherits);
// Both arguments pass through the Instance reader, so the call is valid only when the object and
// its master each have a mesh instance.
void AddSkeletonCloneModifier(Instance instance, Instance master);
void SetSkeletonJointTranslation(Instance instance, ScriptText joint, float x, float y, float z);
void SetSkeletonJointRotation(Instance instance, ScriptText joint, float x, float y, float z);
void SetSkeletonJointUniformScale(Instance instance, ScriptText joint, float scale);

// Curves.
bool AddCurve(ObjectHandle object, uint32 type);
void RemoveCurve(Shape shape, uint32 curve);
[[nodiscard]] uint32 GetCurveCount(Shape shape);
void AddCurvePoint(Shape shape, uint32 curve, float x, float y, float z);
void RemoveCurvePoint(Shape shape, uint32 curve, uint32 point);
[[nodiscard]] uint32 GetCurvePointCount(Shape shape, uint32 curve);
[[nodiscard]] Vector GetCurvePoint(Shape shape, uint32 curve, uint32 point);
void SetCurvePoint(Shape shape, uint32 curve, uint32 point, float x, float y, float z);
void SetCurveStartColor(Shape shape, uint32 curve, float red, float green, float blue);
void SetCurveEndColor(Shape shape, uint32 curve, float red, float green, float blue);
void SetCurveStartOpacity(Shape shape, uint32 curve, float opacity);
void SetCurveEndOpacity(Shape shape, uint32 curve, float opacity);
[[nodiscard]] Vector GetCurveStartColor(Shape shape, uint32 curve);
[[nodiscard]] Vector GetCurveEndColor(Shape shape, uint32 curve);
// The first three values are the position x, y, z, the next three red, green, blue, and the last
// the opacity. A missing curve gives seven zeros.
[[nodiscard]] std::tuple<float, float, float, float, float, float, float> EvaluateCurve(Shape shape, uint32 curve, float factor);
[[nodiscard]] float GetCurveLength(Shape shape, uint32 curve);
}

// Reads an Instance from a script argument by walking from the handle to the object, its shape
// attributes and their mesh instance. The walk stops at the first null, so a bad handle and an
// object without a shape end the same way, with no target.
template <>
struct ScriptFaces::Argument<ShapePackage::Instance>
{
    template <typename S>
    static ShapePackage::Instance Read(const S& source, int index, bool& valid)
    {
        // The cast relies on the kind asked for: the handle is requested as an object, so what
        // comes back is treated as one.
        Object* object = static_cast<Object*>(source.Target(index, ScriptHandleTable::kKindObject));
        const ObjectShapeAttributes* shape = object ? object->GetShapeAttributes() : nullptr;
        ShapePackage::Instance instance{shape ? shape->GetMeshInstance() : nullptr, object};
        // The flag is combined with its earlier value, not overwritten, so a good Instance cannot
        // hide a failure in an argument read before it.
        valid = valid && instance.pTarget;
        return instance;
    }
};
// A script passes an object handle for this argument, so rows describe it with the letter h. A new
// argument type needs its own letter in the same way.
template <>
inline constexpr char ScriptRowCheck::kLetter<ShapePackage::Instance> = 'h';
}
