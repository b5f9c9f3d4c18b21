/*
 * Lets scripts control an object's projector: colour, opacity, field of view, clip distances, the
 * projected map and the clip mask. Small free functions take a projector handle, convert between
 * script units and the values the attributes hold, and call the matching setter or getter. The two
 * tables name these functions and the map kinds for scripts, and a single package object joins
 * them for GetInstance. Colour and opacity share one packed value, so each setter has to preserve
 * the other's bits.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Projector.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIMovieControls.h"

#include <tuple>

namespace Quorin::EngineCore
{
namespace
{
namespace ProjectorPackage
{
using Conventions = AIScriptAPIConventions;
using Projector = AIScriptAttributes<&Object::GetProjectorAttributes>;
using Attributes = ObjectProjectorAttributes;

void SetColor(Projector projector, float red, float green, float blue)
{
    // Packing with zero opacity leaves the low byte clear, so the current opacity can be ORed back
    // in; a stored 0x80 is still 0x80 afterwards.
    projector->SetColor(Conventions::PackColor(red, green, blue, 0.0f) | (projector->GetColor() & 0xFF));
}

std::tuple<float, float, float> GetColor(Projector projector)
{
    const auto [red, green, blue, opacity] = Conventions::UnpackColor(projector->GetColor());
    return {red, green, blue};
}

// Clears the low byte and puts the new opacity there: 0x11223380 with an opacity byte of 0xFF
// becomes 0x112233FF.
void SetOpacity(Projector projector, float opacity) { projector->SetColor((projector->GetColor() & ~0xFFu) | Conventions::ColorByte(opacity)); }

float GetOpacity(Projector projector) { return float(projector->GetColor() & 0xFF) * Conventions::kColorUnit; }

// Scripts work in degrees and the attributes in radians: 90 is stored as about 1.571, and
// GetFieldOfView converts it back.
void SetFieldOfView(Projector projector, float degrees) { projector->SetFieldOfView(degrees * Conventions::kDegreesToRadians); }

float GetFieldOfView(Projector projector) { return projector->GetFieldOfView() * Conventions::kRadiansToDegrees; }

// The distances pass as they are; the attributes keep the nearest one off zero.
template <void (Attributes::*Set)(float)>
void SetDistance(Projector projector, float distance)
{
    (projector.pTarget->*Set)(distance);
}

// The accessor is a template argument, so one body serves both distances; ->* needs the raw
// pointer, hence pTarget.
template <float (Attributes::*Get)() const>
float GetDistance(Projector projector)
{
    return (projector.pTarget->*Get)();
}

// A map that cannot be found leaves the current one in place.
void SetMap(Projector projector, ScriptText name, int32 kind)
{
    // An empty name clears the map whatever the kind, so this test comes before the kind is
    // checked.
    if (!name.iLength)
    {
        projector->ClearMap();
        return;
    }
    // Indexed by map kind, so the setters must keep the order of the kMap constants; the null
    // first slot only fills the place below the first kind.
    constexpr void (Attributes::*kSetters[])(Resource*) = {nullptr,
                                                          &Attributes::SetTextureMap,
                                                          &Attributes::SetTextureClipMap,
                                                          &Attributes::SetRenderMap,
                                                          &Attributes::SetMovieMap,
                                                          &Attributes::SetPixelMap};
    // Keeps the index within the table; an unknown kind changes nothing.
    if (kind < Attributes::kMapTexture || kind > Attributes::kMapPixelMap)
        return;
    const uint8 map = uint8(kind);
    Conventions::UseResource(Attributes::GetResourceType(map), name, [&](Resource* resource) {
        (projector.pTarget->*kSetters[map])(resource);
        return true;
    });
}

// A movie map is driven by the script; any other map ignores the controls.
template <void (*Control)(MOVMovie&)>
void ControlMapMovie(Projector projector)
{
    // The kind is checked before the cast, since only a movie map may be treated as a MOVMovie,
    // and a null map is skipped.
    if (projector->GetMapKind() == Attributes::kMapMovie && projector->GetMap())
        Control(*static_cast<MOVMovie*>(projector->GetMap()));
}

// A bit number is read by its low byte; numbers past the 16-bit mask select no bit.
uint16 MaskBit(uint32 bit)
{
    bit &= 0xFF;
    // Bit 3 gives 0x0008, and so does bit 259, since 259 & 0xFF is 3; bit 16 gives 0.
    return bit < 16 ? uint16(1u << bit) : uint16(0);
}

void SetClipMaskBit(Projector projector, uint32 bit, bool value)
{
    // A bit past the mask has a zero MaskBit, so both branches then leave the mask as it was. The
    // complement is an int, and the cast drops its upper bits.
    projector->SetClipMask(uint16(value ? projector->GetClipMask() | MaskBit(bit) : projector->GetClipMask() & ~MaskBit(bit)));
}

bool GetClipMaskBit(Projector projector, uint32 bit) { return (projector->GetClipMask() & MaskBit(bit)) != 0; }

constexpr auto kLuaOnly = ScriptRowFaces::kLuaOnly;

constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&SetColor>("projector", "setColor", "", "hObject, nRed, nGreen, nBlue"),
    ScriptAPIRow<&GetColor>("projector", "getColor", "r, g, b", "hObject"),
    ScriptAPIRow<&SetOpacity>("projector", "setOpacity", "", "hObject, nOpacity"),
    ScriptAPIRow<&GetOpacity>("projector", "getOpacity", "nOpacity", "hObject"),
    ScriptAPIRow<&SetFieldOfView>("projector", "setFieldOfView", "", "hObject, nAngle"),
    ScriptAPIRow<&GetFieldOfView>("projector", "getFieldOfView", "nAngle", "hObject"),
    ScriptAPIRow<&SetDistance<&Attributes::SetMinClipDistance>>("projector", "setMinClipDistance", "", "hObject, nDistance"),
    ScriptAPIRow<&GetDistance<&Attributes::GetMinClipDistance>>("projector", "getMinClipDistance", "nDistance", "hObject"),
    ScriptAPIRow<&SetDistance<&Attributes::SetMaxClipDistance>>("projector", "setMaxClipDistance", "", "hObject, nDistance"),
    ScriptAPIRow<&GetDistance<&Attributes::GetMaxClipDistance>>("projector", "getMaxClipDistance", "nDistance", "hObject"),
    ScriptAPIRow<&SetMap>("projector", "setMap", "", "hObject, sMapName, kMapType"),
    ScriptAPIRow<&ControlMapMovie<&AIScriptAPIMovieControls::Play>>("projector", "playMapMovie", "", "hObject"),
    ScriptAPIRow<&ControlMapMovie<&AIScriptAPIMovieControls::Pause>>("projector", "pauseMapMovie", "", "hObject"),
    ScriptAPIRow<&ControlMapMovie<&AIScriptAPIMovieControls::Stop>>("projector", "stopMapMovie", "", "hObject"),
    ScriptAPIRow<&SetClipMaskBit, kLuaOnly>("projector", "setClipMaskBit", "", "hObject, nBit, bValue"),
    ScriptAPIRow<&GetClipMaskBit, kLuaOnly>("projector", "getClipMaskBit", "bValue", "hObject, nBit"),
};

constexpr ScriptAPIConstant kConstants[] = {
    ScriptAPINumber("kMapTypeTexture", Attributes::kMapTexture),     ScriptAPINumber("kMapTypeTextureClip", Attributes::kMapTextureClip),
    ScriptAPINumber("kMapTypeRenderMap", Attributes::kMapRenderMap), ScriptAPINumber("kMapTypePixelMap", Attributes::kMapPixelMap),
    ScriptAPINumber("kMapTypeMovie", Attributes::kMapMovie),
};

// constinit makes the compiler build the package, so it is ready before any dynamic initialiser
// asks GetInstance for it.
constinit const ScriptAPIPackage oPackage("projector", ScriptAPIPackage::MakeList(kFunctions, kConstants));
}
}

const ScriptAPIPackage& AIScriptAPI_Projector::GetInstance() { return ProjectorPackage::oPackage; }
}
