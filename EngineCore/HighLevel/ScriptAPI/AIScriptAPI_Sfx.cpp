/*
 * Builds, at compile time, the table that publishes particle emitters, particle fields and polygon
 * trails to scripts as the "sfx" package. The work is done by function templates from the included
 * functions header; here they are given the engine member to call or read, and paired with a
 * script name and argument names. Functions that take the object itself are bound directly, while
 * those for a single emitter, trail or field are wrapped so that the item is found by its index
 * first. A separate list keeps retired names working for Lua, and GetInstance hands out the
 * finished package.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Sfx.h"

#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Sfx_Functions.h"

namespace Quorin::EngineCore
{
namespace
{
namespace SfxRows
{
using namespace SfxPackage;
using Attributes = ObjectSfxAttributes;
using Attractor = GFXParticleAttractorField;
using Vortex = GFXParticleVortexField;
using Turbulence = GFXParticleTurbulenceField;
using Start = Each<&Emitter::Start>;
using Pause = Each<&Emitter::Pause>;
using Stop = Each<&Emitter::Stop>;
using StartTrail = Each<&Trail::Start>;
using PauseTrail = Each<&Trail::Pause>;
using StopTrail = Each<&Trail::Stop>;

// Shortens the rows of the retired names below, which pass it in place of the default kBoth.
constexpr auto kLuaOnly = ScriptRowFaces::kLuaOnly;

// Supplies the package name, so the rows below state only what differs. Being consteval, it must
// be evaluated by the compiler: the function is a template argument and the strings must be
// constants, so a row that does not fit fails the build instead of going wrong at run time. Use it
// for functions that take the object as a whole, such as the counts and the ForAll calls, and for
// those that deal with the index themselves, such as RemoveField.
template <auto F, ScriptRowFaces Faces = ScriptRowFaces::kBoth>
consteval ScriptAPIFunction Row(const char* name, const char* results, const char* arguments, uint32 flags = 0)
{
    return ScriptAPIRow<F, Faces>("sfx", name, results, arguments, flags);
}
// A row of a function of one emitter, trail or field, named by (hObject, nIndex).
template <auto F, ScriptRowFaces Faces = ScriptRowFaces::kBoth>
consteval ScriptAPIFunction RowAt(const char* name, const char* results, const char* arguments, uint32 flags = 0)
{
    // What gets registered is the wrapper At<F>::Call, not F. F therefore works on the item, and
    // the wrapper accounts for the leading hObject and nIndex that the argument string must still
    // name. A function that takes the object and index itself belongs in Row instead, as the field
    // removals show.
    return Row<&At<F>::Call, Faces>(name, results, arguments, flags);
}

// Shared by the rows that need nothing beyond the item, which are mainly getters and the start,
// pause and stop calls. The field removals use it too, although they are bound through Row,
// because their scripts pass the same two arguments.
constexpr const char* kIndex = "hObject, nIndex";
// For setters that take three numbers and the space they are given in. The numbers need not be a
// position: the rotation and custom force rows use the same string. Getters that take a space
// spell out their own shorter list, since x, y and z are results there.
constexpr const char* kPoint = "hObject, nIndex, x, y, z, kSpace";

// The rows run in three groups: emitters, fields, then trails. Emitter and trail values mostly go
// through a setter and getter pair of the item's class. Field values are written through a setter
// of the object's attributes but read straight from the field's data member, so a new field value
// needs both named in its two rows. Script names do not always mirror the engine's:
// setParticleEmitterGenerationRateAt is bound to SetGenerationRateFactor, and the custom force
// rows carry no "At" although they take an index. Scripts call these names, so renaming one breaks
// them.
constexpr ScriptAPIFunction kFunctions[] = {
    Row<&GetCount<&Attributes::GetParticleSystemCount>>("getParticleEmitterCount", "nCount", "hObject"),
    RowAt<&Start::ForOne>("startParticleEmitterAt", "", kIndex),
    Row<&Start::ForAll>("startAllParticleEmitters", "", "hObject"),
    RowAt<&Stop::ForOne>("stopParticleEmitterAt", "", kIndex),
    Row<&Stop::ForAll>("stopAllParticleEmitters", "", "hObject"),
    RowAt<&Pause::ForOne>("pauseParticleEmitterAt", "", kIndex),
    Row<&Pause::ForAll>("pauseAllParticleEmitters", "", "hObject"),
    RowAt<&SetEmitterTranslation>("setParticleEmitterTranslationAt", "", kPoint),
    RowAt<&SetEmitterRotation>("setParticleEmitterRotationAt", "", kPoint),
    RowAt<&SetValue<Emitter, &Emitter::SetUniformScale>>("setParticleEmitterUniformScaleAt", "", "hObject, nIndex, nScale"),
    RowAt<&SetValue<Emitter, &Emitter::SetGenerationRateFactor>>("setParticleEmitterGenerationRateAt", "", "hObject, nIndex, nRate"),
    RowAt<&SetValue<Emitter, &Emitter::SetLifeTimeFactor>>("setParticleEmitterLifeTimeFactorAt", "", "hObject, nIndex, nFactor"),
    RowAt<&SetValue<Emitter, &Emitter::SetInitialSpeedFactor>>("setParticleEmitterInitialSpeedFactorAt", "", "hObject, nIndex, nFactor"),
    RowAt<&SetValue<Emitter, &Emitter::SetInitialCountFactor>>("setParticleEmitterInitialCountFactorAt", "", "hObject, nIndex, nFactor"),
    RowAt<&SetEmitterMaxCountLimit>("setParticleEmitterMaxCountLimitAt", "", "hObject, nIndex, nLimit"),
    RowAt<&GetValue<Emitter, &Emitter::GetUniformScale>>("getParticleEmitterUniformScaleAt", "nScale", kIndex),
    RowAt<&GetValue<Emitter, &Emitter::GetGenerationRateFactor>>("getParticleEmitterGenerationRateAt", "nRate", kIndex),
    RowAt<&GetValue<Emitter, &Emitter::GetLifeTimeFactor>>("getParticleEmitterLifeTimeFactorAt", "nFactor", kIndex),
    RowAt<&GetEmitterInitialSpeedFactor>("getParticleEmitterInitialSpeedFactorAt", "nFactor", kIndex),
    RowAt<&GetValue<Emitter, &Emitter::GetInitialCountFactor>>("getParticleEmitterInitialCountFactorAt", "nFactor", kIndex),
    RowAt<&GetEmitterMaxCountLimit>("getParticleEmitterMaxCountLimitAt", "nLimit", kIndex),
    RowAt<&GetEmitterAliveParticleCount>("getParticleEmitterAliveParticleCountAt", "nCount", kIndex),
    RowAt<&GetEmitterAliveParticlePosition>("getParticleEmitterAliveParticlePositionAt", "x, y, z", "hObject, nIndex, nParticle"),
    RowAt<&GetEmitterAliveParticleSize>("getParticleEmitterAliveParticleSizeAt", "nSize", "hObject, nIndex, nParticle"),
    RowAt<&SetValue<Emitter, &Emitter::SetOpacity>>("setParticleEmitterOpacityAt", "", "hObject, nIndex, nOpacity"),
    RowAt<&GetValue<Emitter, &Emitter::GetOpacity>>("getParticleEmitterOpacityAt", "nOpacity", kIndex),
    RowAt<&GetEmitterName>("getParticleEmitterNameAt", "sName", kIndex),
    RowAt<&SetEmitterKillBox>("setParticleEmitterKillBoxAt", "", "hObject, nIndex, xmin, ymin, zmin, xmax, ymax, zmax"),
    RowAt<&GetEmitterKillBox>("getParticleEmitterKillBoxAt", "xmin, ymin, zmin, xmax, ymax, zmax", kIndex),
    RowAt<&SetEmitterUseKillBox>("setParticleEmitterUseKillBoxAt", "", "hObject, nIndex, bUse"),
    RowAt<&GetEmitterUseKillBox>("getParticleEmitterUseKillBoxAt", "bUse", kIndex),
    RowAt<&SetEmitterUseCustomForce>("setParticleEmitterUseCustomForce", "", "hObject, nIndex, bUse"),
    RowAt<&GetEmitterUseCustomForce>("getParticleEmitterUseCustomForce", "bUse", kIndex),
    RowAt<&SetEmitterCustomForce>("setParticleEmitterCustomForce", "", kPoint),
    RowAt<&GetEmitterCustomForce>("getParticleEmitterCustomForce", "x, y, z", kIndex),

    Row<&AddAttractorField>("addParticleAttractorField", "bOK", "hObject, kShapeType"),
    Row<&RemoveField<&Attributes::RemoveParticleAttractorField>>("removeParticleAttractorField", "", kIndex),
    Row<&RemoveAllFields<&Attributes::RemoveAllParticleAttractorFields>>("removeAllParticleAttractorFields", "", "hObject"),
    Row<&GetCount<&Attributes::GetParticleAttractorFieldCount>>("getParticleAttractorFieldCount", "nCount", "hObject"),
    RowAt<&GetAttractorShapeType>("getParticleAttractorFieldShapeType", "kShapeType", kIndex),
    RowAt<&SetFieldValue<Attractor, &Attributes::SetParticleAttractorFieldStrength>>("setParticleAttractorFieldStrength", "", "hObject, nIndex, nStrength"),
    RowAt<&GetFieldValue<Attractor, &Attractor::fStrength>>("getParticleAttractorFieldStrength", "nStrength", kIndex),
    RowAt<&SetFieldPosition<Attractor, &Attributes::SetParticleAttractorFieldPointPosition>>("setParticleAttractorFieldPointPosition", "", kPoint),
    RowAt<&GetAttractorPointPosition>("getParticleAttractorFieldPointPosition", "x, y, z", "hObject, nIndex, kSpace"),
    Row<&AddField<&Attributes::AddParticleVortexField>>("addParticleVortexField", "bOK", "hObject"),
    Row<&RemoveField<&Attributes::RemoveParticleVortexField>>("removeParticleVortexField", "", kIndex),
    Row<&RemoveAllFields<&Attributes::RemoveAllParticleVortexFields>>("removeAllParticleVortexFields", "", "hObject"),
    RowAt<&SetFieldValue<Vortex, &Attributes::SetParticleVortexFieldStrength>>("setParticleVortexFieldStrength", "", "hObject, nIndex, nStrength"),
    RowAt<&GetFieldValue<Vortex, &Vortex::fStrength>>("getParticleVortexFieldStrength", "nStrength", kIndex),
    RowAt<&SetFieldValue<Vortex, &Attributes::SetParticleVortexFieldOrbitalSpeed>>("setParticleVortexFieldOrbitalSpeed", "", "hObject, nIndex, nSpeed"),
    RowAt<&GetFieldValue<Vortex, &Vortex::fOrbitalSpeed>>("getParticleVortexFieldOrbitalSpeed", "nSpeed", kIndex),
    RowAt<&SetFieldValue<Vortex, &Attributes::SetParticleVortexFieldOrbitalSpeedDamping>>("setParticleVortexFieldOrbitalSpeedDamping", "",
                                                                                    "hObject, nIndex, nValue"),
    RowAt<&GetFieldValue<Vortex, &Vortex::fOrbitalSpeedDamping>>("getParticleVortexFieldOrbitalSpeedDamping", "nValue", kIndex),
    RowAt<&SetFieldValue<Vortex, &Attributes::SetParticleVortexFieldRadialPull>>("setParticleVortexFieldRadialPull", "", "hObject, nIndex, nValue"),
    RowAt<&GetFieldValue<Vortex, &Vortex::fRadialPull>>("getParticleVortexFieldRadialPull", "nValue", kIndex),
    RowAt<&SetFieldValue<Vortex, &Attributes::SetParticleVortexFieldRadialPullDamping>>("setParticleVortexFieldRadialPullDamping", "",
                                                                                  "hObject, nIndex, nValue"),
    RowAt<&GetFieldValue<Vortex, &Vortex::fRadialPullDamping>>("getParticleVortexFieldRadialPullDamping", "nValue", kIndex),
    RowAt<&SetFieldValue<Vortex, &Attributes::SetParticleVortexFieldAxialDrop>>("setParticleVortexFieldAxialDrop", "", "hObject, nIndex, nValue"),
    RowAt<&GetFieldValue<Vortex, &Vortex::fAxialDrop>>("getParticleVortexFieldAxialDrop", "nValue", kIndex),
    RowAt<&SetFieldValue<Vortex, &Attributes::SetParticleVortexFieldAxialDropDamping>>("setParticleVortexFieldAxialDropDamping", "",
                                                                                 "hObject, nIndex, nValue"),
    RowAt<&GetFieldValue<Vortex, &Vortex::fAxialDropDamping>>("getParticleVortexFieldAxialDropDamping", "nValue", kIndex),
    RowAt<&SetFieldPosition<Vortex, &Attributes::SetParticleVortexFieldPosition>>("setParticleVortexFieldPosition", "", kPoint),
    Row<&AddField<&Attributes::AddParticleTurbulenceField>>("addParticleTurbulenceField", "bOK", "hObject"),
    Row<&RemoveField<&Attributes::RemoveParticleTurbulenceField>>("removeParticleTurbulenceField", "", kIndex),
    Row<&RemoveAllFields<&Attributes::RemoveAllParticleTurbulenceFields>>("removeAllParticleTurbulenceFields", "", "hObject"),
    RowAt<&SetFieldValue<Turbulence, &Attributes::SetParticleTurbulenceFieldStrength>>("setParticleTurbulenceFieldStrength", "",
                                                                                 "hObject, nIndex, nStrength"),
    RowAt<&GetFieldValue<Turbulence, &Turbulence::fStrength>>("getParticleTurbulenceFieldStrength", "nStrength", kIndex),
    RowAt<&SetFieldValue<Turbulence, &Attributes::SetParticleTurbulenceFieldFrequency>>("setParticleTurbulenceFieldFrequency", "",
                                                                                  "hObject, nIndex, nFrequency"),
    RowAt<&GetFieldValue<Turbulence, &Turbulence::fFrequency>>("getParticleTurbulenceFieldFrequency", "nFrequency", kIndex),

    Row<&GetCount<&Attributes::GetPolygonTrailCount>>("getTrailCount", "nCount", "hObject"),
    RowAt<&SetTrailAnchor<&Trail::vAnchor0>>("setTrailAnchor0At", "", kPoint),
    RowAt<&SetTrailAnchor<&Trail::vAnchor1>>("setTrailAnchor1At", "", kPoint),
    RowAt<&SetValue<Trail, &Trail::SetOpacity>>("setTrailOpacityAt", "", "hObject, nIndex, nOpacity"),
    RowAt<&GetValue<Trail, &Trail::GetOpacity>>("getTrailOpacityAt", "nOpacity", kIndex),
    RowAt<&StartTrail::ForOne>("startTrailAt", "", kIndex),
    RowAt<&PauseTrail::ForOne>("pauseTrailAt", "", kIndex),
    RowAt<&StopTrail::ForOne>("stopTrailAt", "", kIndex),
    Row<&StartTrail::ForAll>("startAllTrails", "", "hObject"),
    Row<&PauseTrail::ForAll>("pauseAllTrails", "", "hObject"),
    Row<&StopTrail::ForAll>("stopAllTrails", "", "hObject"),
};

// Taken from the engine's own constant, so the number a script passes to
// addParticleAttractorField, or compares with the result of getParticleAttractorFieldShapeType,
// cannot drift from the one the engine uses.
constexpr ScriptAPIConstant kConstants[] = {ScriptAPINumber("kShapeTypePoint", Attractor::kShapeTypePoint)};

// Retired names: Lua alone; the old start shares the new one's Lua face.
constexpr ScriptAPIFunction kDeprecated[] = {
    RowAt<&SetEmitterPosition, kLuaOnly>("setParticleEmitterPositionAt", "", "hObject, nIndex, x, y, z", 1),
    RowAt<&SetEmitterOrientation, kLuaOnly>("setParticleEmitterOrientationAt", "", "hObject, nIndex, x, y, z", 1),
    RowAt<&Start::ForOne, kLuaOnly>("playParticleEmitterAt", "", kIndex, 1),
};

// The empty braces hold the place of the second function list, which this package does not use;
// without them the retired names would land in that position. Those names are kept apart from the
// main list: playParticleEmitterAt runs the same function as startParticleEmitterAt, while the old
// position and orientation setters have functions of their own and take no kSpace argument. As the
// object is constinit, it is complete before any startup code runs.
constinit const ScriptAPIPackage oPackage("sfx", ScriptAPIPackage::MakeList(kFunctions, kConstants), {}, ScriptAPIPackage::MakeList(kDeprecated));
}
}

// Returns the same package on every call. It has static storage, so callers may keep the reference
// and have nothing to release.
const ScriptAPIPackage& AIScriptAPI_Sfx::GetInstance() { return SfxRows::oPackage; }
}
