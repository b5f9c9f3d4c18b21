/*
 * Exposes GFXPixelMap to scripts and plug-ins as the "pixelmap" package. Thin wrappers take
 * converted script values, adjust or check them where needed, and forward to the map behind the
 * handle. Templates over member pointers let one wrapper serve several table rows. The tables pair
 * wrappers with their script names, and the package object built from them at compile time is what
 * GetInstance returns. SetPixels and GetPixels differ: they read raw argument arrays and exchange
 * the address of pixel memory.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_PixelMap.h"

#include "EngineCore/HighLevel/ScriptAPI/AIScriptValue.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"

#include <tuple>

namespace Quorin::EngineCore
{
namespace
{
namespace PixelMapPackage
{
// In the wrappers below, a Number built as {value, true} carries a result, while an empty {}
// reports that there is none.
constexpr uint8 kKind = ScriptHandleTable::kKindPixelMap;
using Map = ScriptHandle<kKind, GFXPixelMap>;
using Number = ScriptOptional<uint32>;

// A component outside 0..255 is kept to its byte so that it never spills into its neighbour.
uint32 Byte(uint32 component) { return component > 255 ? 255 : component; }
// The blue component is a number that its record names "b".
using Blue = ScriptMisnamed<uint32>;
// Packs red into the top byte and alpha into the lowest one. For example 300, 2, 3, 4 becomes
// 0xFF020304, since 300 is first held to 255; unclamped, its extra bit would be shifted out and
// red would read 44.
uint32 Pack(uint32 r, uint32 g, Blue b, uint32 a) { return Byte(r) << 24 | Byte(g) << 16 | Byte(b.oValue) << 8 | Byte(a); }

// The getter is a template argument, so width and height share this body and still get a table row
// each. The 16-bit side widens to the 32-bit Number.
template <uint16 (GFXPixelMap::*Get)() const>
Number GetSide(Map map)
{
    return {(map.pTarget->*Get)(), true};
}

// Accepts powers of two up to the limit. Clearing the lowest set bit leaves nothing for 256 (256 &
// 255 is 0) but 296 for 300 (300 & 299), so 300 is refused. Zero needs its own test because it
// would pass the bit test.
bool IsSide(uint32 side, uint32 largest) { return side && (side & (side - 1)) == 0 && side <= largest; }

// Asking for the current non-zero size succeeds at once, before the device is consulted, so it
// works without a texture host and leaves the map untouched. Any other size must pass the side
// checks first.
bool Resize(Map map, uint32 width, uint32 height)
{
    // A new map is 0 x 0: asking it for that size (or for -1 or NaN, which convert to 0) is no size at all.
    if (width && height && width == map->GetWidth() && height == map->GetHeight())
        return true;
    const GFXTextureHost* host = GFXTexture::GetDeviceHost();
    // Without a host the limit is 0, which no side can meet, so the resize returns false and the
    // map is never asked.
    const uint32 largest = host ? host->pfnGetCaps(host->pDevice).iMaxTextureSize : 0;
    return IsSide(width, largest) && IsSide(height, largest) && map->Resize(width, height);
}

bool Lock(Map map) { return map->Lock(); }

void Unlock(Map map) { map->Unlock(true); }

void SetPixel(Map map, uint32 x, uint32 y, uint32 r, uint32 g, Blue b, uint32 a) { map->SetPixel(x, y, Pack(r, g, b, a)); }

std::tuple<Number, Number, Number, Number> GetPixel(Map map, uint32 x, uint32 y)
{
    const uint32 word = map->GetPixel(x, y);
    return {{word & 0xFF, true}, {(word >> 8) & 0xFF, true}, {(word >> 16) & 0xFF, true}, {word >> 24, true}};
}

// Pen colour, fill colour and clearing all take one packed colour.
template <void (GFXPixelMap::*Set)(uint32)>
void SetColor(Map map, uint32 r, uint32 g, Blue b, uint32 a)
{
    (map.pTarget->*Set)(Pack(r, g, b, a));
}

// The mode bytes keep the low 8 bits of whatever number they are given.
template <void (GFXPixelMap::*Set)(uint8)>
void SetMode(Map map, int32 mode)
{
    (map.pTarget->*Set)(uint8(mode));
}

// Serves every map method that takes just a name and returns nothing, which is why destroying a
// brush goes through here along with choosing the pen and fill brushes.
template <void (GFXPixelMap::*Set)(const String&)>
void SetName(Map map, ScriptText name)
{
    (map.pTarget->*Set)(name.ToString());
}

// An empty texture name fails here without reaching the map; the brush name is passed on as given.
bool CreateBrushFromTexture(Map map, ScriptText brush, ScriptText texture)
{
    return texture.iLength && map->CreateBrushFromTexture(brush.ToString(), texture.ToString());
}

bool CreateBrushFromRectangle(Map map, ScriptText brush, uint32 x1, uint32 y1, uint32 x2, uint32 y2)
{
    return map->CreateBrushFromRectangle(brush.ToString(), x1, y1, x2, y2);
}

uint32 GetBrushCount(Map map) { return map->GetBrushCount(); }

// An unknown brush gives two empty results instead of 0, 0, so a script can tell a missing brush
// from one whose origin is the corner.
std::tuple<Number, Number> GetBrushOrigin(Map map, ScriptText name)
{
    const GFXPixelMap::Brush* brush = map->GetBrush(name.ToString());
    return brush ? std::tuple<Number, Number>{{brush->iOriginX, true}, {brush->iOriginY, true}} : std::tuple<Number, Number>{};
}

void SetBrushOrigin(Map map, ScriptText name, uint32 x, uint32 y) { map->SetBrushOrigin(name.ToString(), x, y); }

// The side is chosen by a pointer to the Brush field, one row for width and one for height. As
// with the origin, a missing brush gives an empty result and not 0.
template <uint16 GFXPixelMap::Brush::*Side>
Number GetBrushSide(Map map, ScriptText name)
{
    const GFXPixelMap::Brush* brush = map->GetBrush(name.ToString());
    return brush ? Number{brush->*Side, true} : Number{};
}

void DrawPoint(Map map, uint32 x, uint32 y) { map->DrawPoint(x, y); }

// Lines and rectangles are both given by two points, so they share this forwarder; the coordinates
// pass through unchanged.
template <void (GFXPixelMap::*Draw)(uint32, uint32, uint32, uint32)>
void DrawBetween(Map map, uint32 x1, uint32 y1, uint32 x2, uint32 y2)
{
    (map.pTarget->*Draw)(x1, y1, x2, y2);
}

bool SaveToTexture(Map map, ScriptText name) { return map->SaveToTexture(name.ToString()); }

// Only a map someone already holds: nothing is loaded, and the handle does not own it.
ScriptNewHandle<kKind> GetResourceHandle(ScriptText name)
{
    ResourceFactory* factory = Resource::GetFactory();
    const String text = name.ToString();
    // The loaded check has to come before GetResource, as it is what restricts the lookup to maps
    // already in memory. An empty name or an absent factory ends in an empty handle as well.
    if (!factory || !name.iLength || !factory->IsResourceLoaded(GFXPixelMap::kResourceType, text, String()))
        return {};
    Resource* map = factory->GetResource(GFXPixelMap::kResourceType, text, String(), false);
    if (!map)
        return {};
    // GetResource's reference is given back at once. The pointer returned next stays usable only
    // because another holder keeps the map alive, so a script must not count on this handle to do
    // so.
    map->Release();
    return {static_cast<GFXPixelMap*>(map)};
}

// Unlike getResourceHandle, this asks for a new value that is owned.
AIScriptHandleNumber NewInstance() { return AIScriptNewOwnedValue(kKind); }

bool SetPixelFormat(Map map, uint32 format) { return map->SetPixelFormat(format); }

// The plug-ins' bulk faces: the pixel array's address travels as a handle-typed value that never
// passes through the handle table.
GFXPixelMap* NativeMap(int count, const QelX::AIVariable* arguments)
{
    // Shared by both bulk functions. With no arguments, arguments[0] is never read and the result
    // is null; otherwise the first argument must resolve as a pixel map handle.
    return count > 0 ? static_cast<GFXPixelMap*>(ScriptValues::ResolveHandle(ScriptValues::NativeHandle(arguments[0]), kKind)) : nullptr;
}

// Copies a full map in one call. The length comes from the map's own pixel count at 4 bytes each,
// so a 64 x 64 map reads 16384 bytes, and the count is widened to 64 bits before multiplying.
int SetPixels(int count, const QelX::AIVariable* arguments, QelX::AIVariable*)
{
    GFXPixelMap* map = NativeMap(count, arguments);
    // A missing second argument counts as address 0, which skips the copy.
    const uint64 address = count > 1 ? arguments[1].GetHandleValue() : 0;
    // The caller vouches for a whole map's worth of bytes at the address.
    if (map && address)
        map->SetPixels(reinterpret_cast<const uint8*>(uintptr_t(address)), uint64(map->GetPixels().GetCount()) * 4);
    return 0;
}

// The return value is the number of outputs written: 1 with the address, or 0 when the handle does
// not resolve or the map has no pixels yet, in which case outputs is left alone.
int GetPixels(int count, const QelX::AIVariable* arguments, QelX::AIVariable* outputs)
{
    const GFXPixelMap* map = NativeMap(count, arguments);
    if (!map || !map->GetPixels().GetCount())
        return 0;
    outputs[0].SetHandleValue(uint64(reinterpret_cast<uintptr_t>(map->GetPixels().GetData())));
    return 1;
}

constexpr auto kLuaOnly = ScriptRowFaces::kLuaOnly;

// After the script name, each row lists the results and then the arguments, in the order of the
// C++ signature. getBrushOrigin shows the pattern: "x, y" matches its two Numbers and "hPixelMap,
// sBrush" its Map and ScriptText. Changing a wrapper's parameters means changing its row too.
constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&GetSide<&GFXPixelMap::GetWidth>>("pixelmap", "getWidth", "nWidth", "hPixelMap"),
    ScriptAPIRow<&GetSide<&GFXPixelMap::GetHeight>>("pixelmap", "getHeight", "nHeight", "hPixelMap"),
    ScriptAPIRow<&Resize, kLuaOnly>("pixelmap", "resize", "bOK", "hPixelMap, nWidth, nHeight"),
    ScriptAPIRow<&Lock>("pixelmap", "lock", "bOK", "hPixelMap"),
    ScriptAPIRow<&Unlock>("pixelmap", "unlock", "", "hPixelMap"),
    ScriptAPIRow<&SetPixel>("pixelmap", "setPixel", "", "hPixelMap, x, y, r, g, b, a"),
    ScriptAPIRow<&GetPixel>("pixelmap", "getPixel", "r, g, b, a", "hPixelMap, x, y"),
    ScriptAPIRow<&CreateBrushFromTexture>("pixelmap", "createBrushFromTexture", "bOK", "hPixelMap, sBrush, sTexture"),
    ScriptAPIRow<&CreateBrushFromRectangle>("pixelmap", "createBrushFromRectangle", "bOK", "hPixelMap, sBrush, x1, y1, x2, y2"),
    ScriptAPIRow<&SetName<&GFXPixelMap::DestroyBrush>>("pixelmap", "destroyBrush", "", "hPixelMap, sBrush"),
    ScriptAPIRow<&GetBrushCount>("pixelmap", "getBrushCount", "nCount", "hPixelMap"),
    ScriptAPIRow<&GetBrushOrigin>("pixelmap", "getBrushOrigin", "x, y", "hPixelMap, sBrush"),
    ScriptAPIRow<&SetBrushOrigin>("pixelmap", "setBrushOrigin", "", "hPixelMap, sBrush, x, y"),
    ScriptAPIRow<&GetBrushSide<&GFXPixelMap::Brush::iWidth>>("pixelmap", "getBrushWidth", "nWidth", "hPixelMap, sBrush"),
    ScriptAPIRow<&GetBrushSide<&GFXPixelMap::Brush::iHeight>>("pixelmap", "getBrushHeight", "nHeight", "hPixelMap, sBrush"),
    ScriptAPIRow<&SetColor<&GFXPixelMap::SetPenColor>>("pixelmap", "setPenColor", "", "hPixelMap, r, g, b, a"),
    ScriptAPIRow<&SetName<&GFXPixelMap::SetPenBrush>>("pixelmap", "setPenBrush", "", "hPixelMap, sBrush"),
    ScriptAPIRow<&SetMode<&GFXPixelMap::SetPenMode>>("pixelmap", "setPenMode", "", "hPixelMap, kPenMode"),
    ScriptAPIRow<&SetColor<&GFXPixelMap::SetFillColor>>("pixelmap", "setFillColor", "", "hPixelMap, r, g, b, a"),
    ScriptAPIRow<&SetName<&GFXPixelMap::SetFillBrush>>("pixelmap", "setFillBrush", "", "hPixelMap, sBrush"),
    ScriptAPIRow<&SetMode<&GFXPixelMap::SetFillMode>>("pixelmap", "setFillMode", "", "hPixelMap, kFillMode"),
    ScriptAPIRow<&SetMode<&GFXPixelMap::SetBlendMode>>("pixelmap", "setBlendMode", "", "hPixelMap, kBlendMode"),
    ScriptAPIRow<&SetColor<&GFXPixelMap::Clear>, kLuaOnly>("pixelmap", "clear", "", "hPixelMap, r, g, b, a"),
    ScriptAPIRow<&DrawPoint>("pixelmap", "drawPoint", "", "hPixelMap, x, y"),
    ScriptAPIRow<&DrawBetween<&GFXPixelMap::DrawLine>>("pixelmap", "drawLine", "", "hPixelMap, x1, y1, x2, y2"),
    ScriptAPIRow<&DrawBetween<&GFXPixelMap::DrawRectangle>>("pixelmap", "drawRectangle", "", "hPixelMap, x1, y1, x2, y2"),
    ScriptAPIRow<&SaveToTexture>("pixelmap", "saveToTexture", "bOK", "hPixelMap, sName"),
    ScriptAPIRow<&GetResourceHandle>("pixelmap", "getResourceHandle", "hPixelMap", "sName"),
    ScriptAPIRow<&NewInstance, kLuaOnly>("pixelmap", "newInstance", "hPixelMap", ""),
};

// The values are taken from GFXPixelMap itself, so scripts follow any renumbering there. They are
// meant for setPenMode, setFillMode and setBlendMode, which keep only the low byte.
constexpr ScriptAPIConstant kConstants[] = {
    ScriptAPINumber("kPenModeNone", GFXPixelMap::kPenModeNone),      ScriptAPINumber("kPenModeSolid", GFXPixelMap::kPenModeSolid),
    ScriptAPINumber("kPenModeBrush", GFXPixelMap::kPenModeBrush),    ScriptAPINumber("kFillModeNone", GFXPixelMap::kFillModeNone),
    ScriptAPINumber("kFillModeSolid", GFXPixelMap::kFillModeSolid),  ScriptAPINumber("kFillModeBrush", GFXPixelMap::kFillModeBrush),
    ScriptAPINumber("kBlendModeDecal", GFXPixelMap::kBlendModeDecal), ScriptAPINumber("kBlendModeReplace", GFXPixelMap::kBlendModeReplace),
};

// Kept apart from the main function list and handed to the package in a list of its own, together
// with the pixel formats that setPixelFormat accepts.
constexpr ScriptAPIFunction kInternal[] = {
    ScriptAPIRow<&SetPixelFormat, kLuaOnly>("pixelmap", "setPixelFormat", "bOK", "hPixelMap, kPixelFormat", 1),
};

constexpr ScriptAPIConstant kInternalConstants[] = {
    ScriptAPINumber("kPixelFormatR8G8B8A8", float(GFXPixelMap::kPixelFormatR8G8B8A8), 1),
    ScriptAPINumber("kPixelFormatB8G8R8A8", float(GFXPixelMap::kPixelFormatB8G8R8A8), 1),
};

// These rows carry no result or argument names, because the functions count and read the raw
// values themselves.
constexpr ScriptAPIFunction kNativeOnly[] = {
    ScriptAPIRow<&SetPixels, ScriptRowFaces::kNativeOnly>("pixelmap", "setPixels"),
    ScriptAPIRow<&GetPixels, ScriptRowFaces::kNativeOnly>("pixelmap", "getPixels"),
};

// constinit makes the compiler reject any initializer that would need to run at startup, so other
// static objects can use the package regardless of initialization order. The tables must therefore
// stay constant expressions.
constinit const ScriptAPIPackage oPackage("pixelmap", ScriptAPIPackage::MakeList(kFunctions, kConstants),
                                          ScriptAPIPackage::MakeList(kInternal, kInternalConstants), {}, ScriptAPIPackage::MakeList(kNativeOnly));
}
}

const ScriptAPIPackage& AIScriptAPI_PixelMap::GetInstance() { return PixelMapPackage::oPackage; }
}
