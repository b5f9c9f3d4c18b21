/*
 * Builds the script package named "shape" as a set of tables fixed at compile time: each row joins
 * a function of ShapePackage, or an instance of one of its templates, to the name, results and
 * arguments published for it. Rows pass through one helper that stamps the package name, then land
 * in one of three function tables: current, deprecated or native only. A fourth table holds the
 * numbers scripts pass as curve types, map types, mesh options and lock modes. One constant
 * package object ties the tables together, and the accessor at the end hands it out. No work on
 * meshes, skeletons or curves happens here, so a change of behaviour belongs in the functions the
 * rows point to.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Shape.h"

#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Shape_Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

namespace Quorin::EngineCore
{
namespace
{
namespace ShapeRows
{
using namespace ShapePackage;
using Params = GFXMeshInstance::OverriddenParams;
using Mesh = GFXMeshInstance;

// The function is a template argument, so each row is tied to its target while compiling and a
// wrong name stops the build. Since the parameter is auto, an overloaded function cannot be named
// here without a cast, and a function template must come with its arguments filled in, as in
// OverrideSubsetMapOf<0>. Being consteval, the call also needs constant texts. Faces and flags
// default to kBoth and 0, which is what the rows of the main table use.
template <auto Function, ScriptRowFaces Faces = ScriptRowFaces::kBoth>
consteval ScriptAPIFunction Row(const char* name, const char* results, const char* arguments, uint32 flags = 0)
{
    // The package name is written here and again where oPackage is built; a rename has to change
    // both, or the rows and their package would carry different names.
    return ScriptAPIRow<Function, Faces>("shape", name, results, arguments, flags);
}

// Rows whose published results name more values than the function gives. (The row is built by the
// caller: clang 14 refuses an immediate function's call of another made from its own parameters.)
consteval ScriptAPIFunction Overnamed(ScriptAPIFunction row, const char* results)
{
    // ScriptAPIRow has by now built the row from an empty results text, so it never sees the
    // longer list. For getMeshSubsetMaterialNormalMapOverride the row starts with "" and leaves
    // with "sMapName, kMapType". A pointer is stored, not the characters, so the text must live as
    // long as the table; string literals do.
    row.pResults = results;
    // The parameter was taken by value, so this is an altered copy; name, arguments, flags and
    // target stay as Row set them.
    return row;
}

// These readers turn a material's getters into free functions of one shape, uint32 from a const
// GFXMaterial&, which the additional color templates take as their first argument. The deprecated
// rows pair each with the override setter of the same channel; a new row must keep that pairing,
// or one channel's color would be read and another's overridden.
uint32 EmissiveOf(const GFXMaterial& material) { return material.GetEmissive(); }
uint32 AmbientOf(const GFXMaterial& material) { return material.GetAmbient(); }
// Specular has no reader beside these three: the additional color rows cover emissive, ambient and
// diffuse, while the override rows cover specular as well.
uint32 DiffuseOf(const GFXMaterial& material) { return material.GetDiffuse(); }

// One name for each script argument, in call order. The matching getters publish nRed, nGreen,
// nBlue, nFactor, the same order as the last four names here, so a script can hand the values it
// read back after hObject and nSubsetIndex. Four rows share this text, so an edit changes what all
// of them publish.
constexpr const char* kSubsetColor = "hObject, nSubsetIndex, nRed, nGreen, nBlue, nFactor";
// The whole-mesh form drops nSubsetIndex, which moves the color one place forward: nRed is the
// second argument here and the third in the subset form.
constexpr const char* kMeshColor = "hObject, nRed, nGreen, nBlue, nFactor";
// The map slot is not an argument. Each row fixes it by the template number: 0 is effect map 0, 1
// effect map 1, 2 the normal map and 3 the specular map. The same numbering serves the override,
// getter and UV rows, so it must not be changed for one family alone.
constexpr const char* kSubsetMap = "hObject, nSubsetIndex, sMapName, kMapType";
constexpr const char* kMeshMap = "hObject, sMapName, kMapType";
// Same order as the tail of the two map argument lists above, so a map that was read can be given
// back unchanged. It also serves as the replacement text for the Overnamed rows, which are the
// override getters of slots 1 to 3; slot 0 has a function of its own and needs no replacement.
constexpr const char* kMapResults = "sMapName, kMapType";
// Shared by getters and by the movie controls alike: whatever needs nothing beyond the object and
// a subset uses this text.
constexpr const char* kSubsetOnly = "hObject, nSubsetIndex";
// Serves both offset and scale, whose rows differ just in the function and the published name; a
// change of meaning for one would need a separate text.
constexpr const char* kUV = "hObject, nSubsetIndex, u, v";
// The center comes before the angle, matching the results nCenterU, nCenterV, nAngle of the
// rotation getters.
constexpr const char* kUVRotation = "hObject, nSubsetIndex, nCenterU, nCenterV, nAngle";
// Used by the joint getters that take a space: translation, rotation and the three axes. For the
// axes, the template number picks the axis, 0 for X, 1 for Y and 2 for Z.
constexpr const char* kJointPose = "hObject, sJointName, kSpace";

// The texts are written by hand beside the function, so a changed signature means editing its row
// too. When copying a level getter, mind its last template argument: opacity and effect intensity
// pass 1, the opacity threshold passes 0. The value member and the factor member must also belong
// to the same parameter, as fOpacity does with fOpacityFactor.
constexpr ScriptAPIFunction kFunctions[] = {
    Row<&SetMeshOpacity>("setMeshOpacity", "", "hObject, nOpacity"),
    Row<&GetMeshOpacity>("getMeshOpacity", "nOpacity", "hObject"),
    Row<&GetMeshSubsetCount>("getMeshSubsetCount", "nCount", "hObject"),
    Row<&SetMeshSubsetMaterial>("setMeshSubsetMaterial", "", "hObject, nSubsetIndex, sMaterialName"),
    Row<&GetMeshSubsetMaterialName>("getMeshSubsetMaterialName", "sMaterialName", kSubsetOnly),
    Row<&SetMeshMaterial>("setMeshMaterial", "", "hObject, sMaterialName"),
    Row<&CompareMeshSubsetMaterial>("compareMeshSubsetMaterial", "bEqual", "hObject, nSubsetIndex, sMaterialName"),
    Row<&EnableMeshFrustumCulling>("enableMeshFrustumCulling", "", "hObject, bEnable"),
    Row<&OverrideSubsetColorOf<&Mesh::SetOverriddenEmissive>>("overrideMeshSubsetMaterialEmissive", "", kSubsetColor),
    Row<&OverrideSubsetColorOf<&Mesh::SetOverriddenAmbient>>("overrideMeshSubsetMaterialAmbient", "", kSubsetColor),
    Row<&OverrideSubsetColorOf<&Mesh::SetOverriddenDiffuse>>("overrideMeshSubsetMaterialDiffuse", "", kSubsetColor),
    Row<&OverrideSubsetColorOf<&Mesh::SetOverriddenSpecular>>("overrideMeshSubsetMaterialSpecular", "", kSubsetColor),
    Row<&OverrideSubsetFresnel>("overrideMeshSubsetMaterialFresnel", "", "hObject, nSubsetIndex, nRed, nGreen, nBlue, nIntensity, nFactor"),
    Row<&OverrideSubsetShininess>("overrideMeshSubsetMaterialShininess", "", "hObject, nSubsetIndex, nShininess, nFactor"),
    Row<&OverrideSubsetLevel<&Mesh::SetOverriddenOpacity>>("overrideMeshSubsetMaterialOpacity", "", "hObject, nSubsetIndex, nOpacity, nFactor"),
    Row<&OverrideSubsetLevel<&Mesh::SetOverriddenOpacityThreshold>>("overrideMeshSubsetMaterialOpacityThreshold", "",
                                                                    "hObject, nSubsetIndex, nOpacity, nFactor"),
    Row<&OverrideSubsetLevel<&Mesh::SetOverriddenEffectIntensity>>("overrideMeshSubsetMaterialEffectIntensity", "",
                                                                   "hObject, nSubsetIndex, nIntensity, nFactor"),
    Row<&GetSubsetColorOverrideOf<&Params::iEmissive>>("getMeshSubsetMaterialEmissiveOverride", "nRed, nGreen, nBlue, nFactor", kSubsetOnly),
    Row<&GetSubsetColorOverrideOf<&Params::iAmbient>>("getMeshSubsetMaterialAmbientOverride", "nRed, nGreen, nBlue, nFactor", kSubsetOnly),
    Row<&GetSubsetColorOverrideOf<&Params::iDiffuse>>("getMeshSubsetMaterialDiffuseOverride", "nRed, nGreen, nBlue, nFactor", kSubsetOnly),
    Row<&GetSubsetColorOverrideOf<&Params::iSpecular>>("getMeshSubsetMaterialSpecularOverride", "nRed, nGreen, nBlue, nFactor", kSubsetOnly),
    Row<&GetSubsetFresnelOverride>("getMeshSubsetMaterialFresnelOverride", "nRed, nGreen, nBlue, nIntensity, nFactor", kSubsetOnly),
    Row<&GetSubsetShininessOverride>("getMeshSubsetMaterialShininessOverride", "nShininess, nFactor", kSubsetOnly),
    Row<&GetSubsetLevelOverrideOf<&Params::fOpacity, &Params::fOpacityFactor, 1>>("getMeshSubsetMaterialOpacityOverride", "nOpacity, nFactor",
                                                                                 kSubsetOnly),
    Row<&GetSubsetLevelOverrideOf<&Params::fOpacityThreshold, &Params::fOpacityThresholdFactor, 0>>(
        "getMeshSubsetMaterialOpacityThresholdOverride", "nThreshold, nFactor", kSubsetOnly),
    Row<&GetSubsetLevelOverrideOf<&Params::fEffectIntensity, &Params::fEffectIntensityFactor, 1>>("getMeshSubsetMaterialEffectIntensityOverride",
                                                                                                 "nIntensity, nFactor", kSubsetOnly),
    Row<&OverrideMeshColorOf<&Mesh::SetOverriddenEmissive>>("overrideMeshMaterialEmissive", "", kMeshColor),
    Row<&OverrideMeshColorOf<&Mesh::SetOverriddenAmbient>>("overrideMeshMaterialAmbient", "", kMeshColor),
    Row<&OverrideMeshColorOf<&Mesh::SetOverriddenDiffuse>>("overrideMeshMaterialDiffuse", "", kMeshColor),
    Row<&OverrideMeshColorOf<&Mesh::SetOverriddenSpecular>>("overrideMeshMaterialSpecular", "", kMeshColor),
    Row<&OverrideMeshFresnel>("overrideMeshMaterialFresnel", "", "hObject, nRed, nGreen, nBlue, nIntensity, nFactor"),
    Row<&OverrideSubsetMapOf<0>>("overrideMeshSubsetMaterialEffectMap0", "", kSubsetMap),
    Row<&OverrideMeshMapOf<0>>("overrideMeshMaterialEffectMap0", "", kMeshMap),
    Row<&OverrideSubsetMapOf<1>>("overrideMeshSubsetMaterialEffectMap1", "", kSubsetMap),
    Row<&OverrideMeshMapOf<1>>("overrideMeshMaterialEffectMap1", "", kMeshMap),
    Row<&OverrideSubsetMapOf<2>>("overrideMeshSubsetMaterialNormalMap", "", kSubsetMap),
    Row<&OverrideMeshMapOf<2>>("overrideMeshMaterialNormalMap", "", kMeshMap),
    Row<&OverrideSubsetMapOf<3>>("overrideMeshSubsetMaterialSpecularMap", "", kSubsetMap),
    Row<&OverrideMeshMapOf<3>>("overrideMeshMaterialSpecularMap", "", kMeshMap),
    Row<&GetSubsetEffectMap0Override>("getMeshSubsetMaterialEffectMap0Override", kMapResults, kSubsetOnly),
    Overnamed(Row<&GetSubsetMapOverrideNameOf<1>>("getMeshSubsetMaterialEffectMap1Override", "", kSubsetOnly), kMapResults),
    Overnamed(Row<&GetSubsetMapOverrideNameOf<2>>("getMeshSubsetMaterialNormalMapOverride", "", kSubsetOnly), kMapResults),
    Overnamed(Row<&GetSubsetMapOverrideNameOf<3>>("getMeshSubsetMaterialSpecularMapOverride", "", kSubsetOnly), kMapResults),
    Row<&GetSubsetMaterialMapOf<0>>("getMeshSubsetMaterialEffectMap0", kMapResults, kSubsetOnly),
    Row<&GetSubsetMaterialMapOf<1>>("getMeshSubsetMaterialEffectMap1", kMapResults, kSubsetOnly),
    Row<&GetSubsetMaterialMapOf<2>>("getMeshSubsetMaterialNormalMap", kMapResults, kSubsetOnly),
    Row<&GetSubsetMaterialMapOf<3>>("getMeshSubsetMaterialSpecularMap", kMapResults, kSubsetOnly),
    Row<&SetSubsetUVOffsetOf<0>>("setMeshSubsetMaterialEffectMap0AdditionalUVOffset", "", kUV),
    Row<&SetSubsetUVScaleOf<0>>("setMeshSubsetMaterialEffectMap0AdditionalUVScale", "", kUV),
    Row<&SetSubsetUVRotationOf<0>>("setMeshSubsetMaterialEffectMap0AdditionalUVRotation", "", kUVRotation),
    Row<&SetSubsetUVOffsetOf<1>>("setMeshSubsetMaterialEffectMap1AdditionalUVOffset", "", kUV),
    Row<&SetSubsetUVScaleOf<1>>("setMeshSubsetMaterialEffectMap1AdditionalUVScale", "", kUV),
    Row<&SetSubsetUVRotationOf<1>>("setMeshSubsetMaterialEffectMap1AdditionalUVRotation", "", kUVRotation),
    Row<&GetSubsetUVOffsetOf<0>>("getMeshSubsetMaterialEffectMap0AdditionalUVOffset", "u, v", kSubsetOnly),
    Row<&GetSubsetUVScaleOf<0>>("getMeshSubsetMaterialEffectMap0AdditionalUVScale", "u, v", kSubsetOnly),
    Row<&GetSubsetUVRotationOf<0>>("getMeshSubsetMaterialEffectMap0AdditionalUVRotation", "nCenterU, nCenterV, nAngle", kSubsetOnly),
    Row<&GetSubsetUVOffsetOf<1>>("getMeshSubsetMaterialEffectMap1AdditionalUVOffset", "u, v", kSubsetOnly),
    Row<&GetSubsetUVScaleOf<1>>("getMeshSubsetMaterialEffectMap1AdditionalUVScale", "u, v", kSubsetOnly),
    Row<&GetSubsetUVRotationOf<1>>("getMeshSubsetMaterialEffectMap1AdditionalUVRotation", "nCenterU, nCenterV, nAngle", kSubsetOnly),
    Row<&ControlSubsetMovie<&AIScriptAPIMovieControls::Play>>("playMeshSubsetMaterialEffectMap0Movie", "", kSubsetOnly),
    Row<&ControlSubsetMovie<&AIScriptAPIMovieControls::Pause>>("pauseMeshSubsetMaterialEffectMap0Movie", "", kSubsetOnly),
    Row<&ControlSubsetMovie<&AIScriptAPIMovieControls::Stop>>("stopMeshSubsetMaterialEffectMap0Movie", "", kSubsetOnly),
    Row<&ReadSubsetMovie<&AIScriptAPIMovieControls::BufferingProgress>>("getMeshSubsetMaterialEffectMap0MovieBufferingProgress", "nProgress",
                                                                        kSubsetOnly),
    Row<&ReadSubsetMovie<&AIScriptAPIMovieControls::PlaybackProgress>>("getMeshSubsetMaterialEffectMap0MoviePlaybackProgress", "nProgress",
                                                                       kSubsetOnly),
    Row<&ReadSubsetMovie<&AIScriptAPIMovieControls::PlaybackCursor>>("getMeshSubsetMaterialEffectMap0MoviePlaybackCursor", "nCursor", kSubsetOnly),
    Row<&SetSubsetMovieTransparentColor>("setMeshSubsetMaterialEffectMap0MovieTransparentColor", "",
                                         "hObject, nSubsetIndex, nRed, nGreen, nBlue, nTolerance"),
    Row<&SetMeshLightMaskBit>("setMeshLightMaskBit", "", "hObject, nBit, bValue"),
    Row<&GetMeshLightMaskBit>("getMeshLightMaskBit", "bValue", "hObject, nBit"),
    Row<&SetMeshProjectorMaskBit>("setMeshProjectorMaskBit", "", "hObject, nBit, bValue"),
    Row<&GetMeshProjectorMaskBit>("getMeshProjectorMaskBit", "bValue", "hObject, nBit"),
    Row<&SetMeshOption>("setMeshOption", "", "hObject, kOption, bEnable"),
    Row<&GetMeshOption>("getMeshOption", "bEnabled", "hObject, kOption"),
    Row<&GetMeshSubsetVertexColorCount>("getMeshSubsetVertexColorCount", "nCount", "hObject, nSubset"),
    Row<&CreateMeshSubsetVertexColorBuffer>("createMeshSubsetVertexColorBuffer", "bOK", "hObject, nSubset"),
    Row<&DestroyMeshSubsetVertexColorBuffer>("destroyMeshSubsetVertexColorBuffer", "", "hObject, nSubset"),
    Row<&LockMeshSubsetVertexColorBuffer>("lockMeshSubsetVertexColorBuffer", "bOK", "hObject, nSubset, kLockMode"),
    Row<&UnlockMeshSubsetVertexColorBuffer>("unlockMeshSubsetVertexColorBuffer", "", "hObject, nSubset"),
    Row<&SetMeshSubsetVertexColor>("setMeshSubsetVertexColor", "", "hObject, nSubset, nVertex, r, g, b, a"),
    Row<&GetMeshSubsetVertexColor>("getMeshSubsetVertexColor", "r, g, b, a", "hObject, nSubset, nVertex"),
    Row<&SetMeshSubsetVertexColorBufferDynamic>("setMeshSubsetVertexColorBufferDynamic", "", "hObject, nSubset, bDynamic"),
    Row<&IsMeshSubsetVertexColorBufferDynamic>("isMeshSubsetVertexColorBufferDynamic", "bDynamic", "hObject, nSubset"),
    Row<&ComputeMeshSubsetVertexColors>("computeMeshSubsetVertexColors", "bOK", "hObject, nSubset"),
    Row<&GetMeshName>("getMeshName", "sName", "hObject"),
    Row<&GetMeshTriangleCount>("getMeshTriangleCount", "nCount", "hObject"),
    Row<&GetMeshVertexCount>("getMeshVertexCount", "nCount", "hObject"),
    Row<&GetSkeletonName>("getSkeletonName", "sName", "hObject"),
    Row<&GetSkeletonJointCount>("getSkeletonJointCount", "nCount", "hObject"),
    Row<&GetSkeletonJointNameAt>("getSkeletonJointNameAt", "sName", "hObject, nJointIndex"),
    Row<&CreateRuntimeMesh>("createRuntimeMesh", "hMesh", "hObject, bCloneExisting"),
    Row<&GetMesh>("getMesh", "hMesh", "hObject"),
    Row<&SetMesh>("setMesh", "bOK", "hObject, hMesh"),
    Row<&OverrideSkeletonJointTranslation>("overrideSkeletonJointTranslation", "", "hObject, sJointName, tx, ty, tz, kSpace, nFactor"),
    Row<&OverrideSkeletonJointRotation>("overrideSkeletonJointRotation", "", "hObject, sJointName, rx, ry, rz, kSpace, nFactor"),
    Row<&OverrideSkeletonJointRotationQuaternion>("overrideSkeletonJointRotationQuaternion", "",
                                                  "hObject, sJointName, qx, qy, qz, qw, kSpace, nFactor"),
    Row<&SetSkeletonJointCustomScale>("setSkeletonJointCustomScale", "", "hObject, sJointName, sx, sy, sz"),
    Row<&GetSkeletonJointTranslation>("getSkeletonJointTranslation", "x, y, z", kJointPose),
    Row<&GetSkeletonJointRotation>("getSkeletonJointRotation", "x, y, z", kJointPose),
    Row<&GetSkeletonJointAxisOf<0>>("getSkeletonJointXAxis", "x, y, z", kJointPose),
    Row<&GetSkeletonJointAxisOf<1>>("getSkeletonJointYAxis", "x, y, z", kJointPose),
    Row<&GetSkeletonJointAxisOf<2>>("getSkeletonJointZAxis", "x, y, z", kJointPose),
    Row<&GetSkeletonJointParentJointName>("getSkeletonJointParentJointName", "sParent", "hObject, sJointName"),
    Row<&SetSkeletonJointInheritsParentUniformScale>("setSkeletonJointInheritsParentUniformScale", "", "hObject, sJointName, bInherits"),
    Row<&AddSkeletonCloneModifier>("addSkeletonCloneModifier", "", "hObject, hMasterObject"),
    Row<&AddCurve>("addCurve", "bOK", "hObject, kCurveType"),
    Row<&RemoveCurve>("removeCurve", "", "hObject, nCurveIndex"),
    Row<&GetCurveCount>("getCurveCount", "nCount", "hObject"),
    Row<&AddCurvePoint>("addCurvePoint", "", "hObject, nCurveIndex, x, y, z"),
    Row<&RemoveCurvePoint>("removeCurvePoint", "", "hObject, nCurveIndex, nPointIndex"),
    Row<&GetCurvePointCount>("getCurvePointCount", "nCount", "hObject, nCurveIndex"),
    Row<&GetCurvePoint>("getCurvePoint", "x, y, z", "hObject, nCurveIndex, nPointIndex"),
    Row<&SetCurvePoint>("setCurvePoint", "", "hObject, nCurveIndex, nPointIndex, x, y, z"),
    Row<&SetCurveStartColor>("setCurveStartColor", "", "hObject, nCurveIndex, nRed, nGreen, nBlue"),
    Row<&SetCurveEndColor>("setCurveEndColor", "", "hObject, nCurveIndex, nRed, nGreen, nBlue"),
    Row<&SetCurveStartOpacity>("setCurveStartOpacity", "", "hObject, nCurveIndex, nOpacity"),
    Row<&SetCurveEndOpacity>("setCurveEndOpacity", "", "hObject, nCurveIndex, nOpacity"),
    Row<&GetCurveStartColor>("getCurveStartColor", "r, g, b", "hObject, nCurveIndex"),
    Row<&GetCurveEndColor>("getCurveEndColor", "r, g, b", "hObject, nCurveIndex"),
    Row<&EvaluateCurve>("evaluateCurve", "x, y, z, r, g, b, a", "hObject, nCurveIndex, nFactor"),
    Row<&GetCurveLength>("getCurveLength", "nLength", "hObject, nCurveIndex"),
};

// A short name for the second template argument of the deprecated rows. It has to be a constant
// expression, since Row takes it as a template argument.
constexpr auto kLuaOnly = ScriptRowFaces::kLuaOnly;
// Like kSubsetColor but without nFactor: five arguments against six. The two texts are not
// interchangeable, because the additional color functions are given no factor by the script.
constexpr const char* kSubsetAdded = "hObject, nSubsetIndex, nRed, nGreen, nBlue";
// The whole-mesh counterpart, four arguments against the five of kMeshColor.
constexpr const char* kMeshAdded = "hObject, nRed, nGreen, nBlue";

// Every row here passes kLuaOnly and flags 1, where the main table leaves both at their defaults;
// a row moved here needs both. The old names may share a living function: setSkeletonJointScale
// points to the same SetSkeletonJointCustomScale as setSkeletonJointCustomScale in the main table,
// so changing that function changes both names. A function must therefore not be removed because
// its deprecated row goes.
constexpr ScriptAPIFunction kDeprecated[] = {
    Row<&SetSkeletonJointTranslation, kLuaOnly>("setSkeletonJointTranslation", "", "hObject, sJointName, tx, ty, tz", 1),
    Row<&SetSkeletonJointRotation, kLuaOnly>("setSkeletonJointRotation", "", "hObject, sJointName, rx, ry, rz", 1),
    Row<&SetSkeletonJointUniformScale, kLuaOnly>("setSkeletonJointUniformScale", "", "hObject, sJointName, nScale", 1),
    Row<&SetSkeletonJointCustomScale, kLuaOnly>("setSkeletonJointScale", "", "hObject, sJointName, sx, sy, sz", 1),
    Row<&SetSubsetAdditionalColorOf<&EmissiveOf, &Mesh::SetOverriddenEmissive>, kLuaOnly>("setMeshSubsetAdditionalEmissive", "", kSubsetAdded, 1),
    Row<&SetSubsetAdditionalColorOf<&AmbientOf, &Mesh::SetOverriddenAmbient>, kLuaOnly>("setMeshSubsetAdditionalAmbient", "", kSubsetAdded, 1),
    Row<&SetSubsetAdditionalColorOf<&DiffuseOf, &Mesh::SetOverriddenDiffuse>, kLuaOnly>("setMeshSubsetAdditionalDiffuse", "", kSubsetAdded, 1),
    Row<&SetMeshAdditionalColorOf<&EmissiveOf, &Mesh::SetOverriddenEmissive>, kLuaOnly>("setMeshAdditionalEmissive", "", kMeshAdded, 1),
    Row<&SetMeshAdditionalColorOf<&AmbientOf, &Mesh::SetOverriddenAmbient>, kLuaOnly>("setMeshAdditionalAmbient", "", kMeshAdded, 1),
    Row<&SetMeshAdditionalColorOf<&DiffuseOf, &Mesh::SetOverriddenDiffuse>, kLuaOnly>("setMeshAdditionalDiffuse", "", kMeshAdded, 1),
};

// The face is written in full because, from this point on, a bare kNativeOnly means this array and
// not the enumerator. The function has a table of its own since it is not offered on both faces as
// the main rows are.
constexpr ScriptAPIFunction kNativeOnly[] = {Row<&SetMeshSubsetVertexColors, ScriptRowFaces::kNativeOnly>("setMeshSubsetVertexColors", "", "")};

// Map types, mesh options and lock modes take their values from the engine's own enumerators, so
// they follow when those change. The curve types are plain literals, 0 to 3, and nothing here ties
// them to the curve code: a reordering there has to be repeated by hand. The map kinds are cast to
// float, which holds whole numbers exactly up to 16777216. Note that kMapTypeUnknown carries the
// value of kNone.
constexpr ScriptAPIConstant kConstants[] = {
    ScriptAPINumber("kCurveTypePolyLine", 0),
    ScriptAPINumber("kCurveTypeBSpline", 1),
    ScriptAPINumber("kCurveTypeBezier", 2),
    ScriptAPINumber("kCurveTypeCatmullRom", 3),
    ScriptAPINumber("kMapTypeUnknown", float(GFXMapKind::kNone)),
    ScriptAPINumber("kMapTypeTexture", float(GFXMapKind::kTexture)),
    ScriptAPINumber("kMapTypeTextureClip", float(GFXMapKind::kTextureClip)),
    ScriptAPINumber("kMapTypeRenderMap", float(GFXMapKind::kRenderMap)),
    ScriptAPINumber("kMapTypePixelMap", float(GFXMapKind::kPixelMap)),
    ScriptAPINumber("kMapTypeMovie", float(GFXMapKind::kMovie)),
    ScriptAPINumber("kMeshOptionDynamicOccluder", GFXMeshInstance::kOptionDynamicOccluder),
    ScriptAPINumber("kMeshOptionStaticOccluder", GFXMeshInstance::kOptionStaticOccluder),
    ScriptAPINumber("kMeshOptionIgnoreShadowsWhenOccluded", GFXMeshInstance::kOptionIgnoreShadowsWhenOccluded),
    ScriptAPINumber("kMeshOptionIgnoreShadowsWhenOutOfFrustum", GFXMeshInstance::kOptionIgnoreShadowsWhenOutOfFrustum),
    ScriptAPINumber("kLockModeRead", GFXBufferData::kLockRead),
    ScriptAPINumber("kLockModeWrite", GFXBufferData::kLockWrite),
    ScriptAPINumber("kLockModeReadWrite", GFXBufferData::kLockReadWrite),
};

// constinit makes the compiler reject any initializer that would need to run at startup, so the
// package is complete before dynamic initialization begins and other static objects may use it in
// whatever order they are built. The lists are told apart by position: functions with constants
// first, an empty second argument, then deprecated, then native only. The empty braces must stay,
// or the later lists would shift into the wrong place.
constinit const ScriptAPIPackage oPackage("shape", ScriptAPIPackage::MakeList(kFunctions, kConstants), {}, ScriptAPIPackage::MakeList(kDeprecated),
                                          ScriptAPIPackage::MakeList(kNativeOnly));
}
}

// Hands out the one constant object by reference: each call gives the same address, nothing is
// built or locked, and it stays valid for the whole run. oPackage sits in an unnamed namespace, so
// other source files cannot name it and come through here.
const ScriptAPIPackage& AIScriptAPI_Shape::GetInstance() { return ShapeRows::oPackage; }
}
