/*
 * Answers scripts' questions about memory, the last frame and shaders, and runs a few diagnostic
 * actions. No state is kept here: the device, the factories and the renderer are fetched through
 * the Kernel on each call. Where one of them is missing, a query gives 0 or an empty string and an
 * action does nothing. The functions reach scripts through two row tables, a public and an
 * internal one, which oPackage joins.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Debug.h"

#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include <type_traits>
#include <utility>

namespace Quorin::EngineCore
{
namespace
{
namespace DebugPackage
{
using Statistics = GFXDevice::FrameStatistics;

// May be null, which is why the callers test it before use; the Kernel itself must already exist.
GFXDevice* Device() { return Kernel::GetInstance()->GetGFXDevice(); }

// Lines are drawn by the debug overlays of other hosts; this one has none. The blue component is a
// number that its record names "b".
void DrawLine(float, float, float, float, float, float, float, float, ScriptMisnamed<float>, float) {}

// The two memory counters come from Memory and not from the device, so they answer even when there
// is no device.
uint32 GetTotalMemoryUsed() { return Memory::GetTotalMemoryUsed(); }
uint32 GetGraphicMemoryUsed() { return Memory::GetGraphicMemoryUsed(); }

// A counter of the device's last frame; 0 without a device.
template <auto Field>
auto LastFrame()
{
    using Value = std::decay_t<decltype(std::declval<Statistics>().*Field)>;
    // Field is fixed at compile time, so each counter becomes a function of its own that a row can
    // point to. The decay strips the reference from the member's type, giving both branches the
    // same plain type.
    return Device() ? Value(Device()->GetLastFrameStatistics().*Field) : Value(0);
}

String GetFailedToCompileShaderList() { return Device() ? Device()->GetFailedToCompileShaderList() : String(); }
String GetCompiledShaderList() { return Device() ? Device()->GetCompiledShaderList() : String(); }
String GetEstimatedShaderVariations(ScriptText list) { return Device() ? Device()->GetEstimatedShaderVariations(list.ToString()) : String(); }

void CompileShaderList(ScriptText list)
{
    // Without a device the list is dropped, not held for later.
    if (Device())
        Device()->CompileShaderList(list.ToString());
}

void DumpLoadedResources()
{
    // The factory is tested because it may not be there when a script asks.
    if (const ResourceFactory* resources = Kernel::GetInstance()->GetResourceFactory())
        resources->Dump();
}

void DumpLoadedModels()
{
    if (const ObjectModelFactory* models = Kernel::GetInstance()->GetObjectModelFactory())
        models->Dump();
}

// Nothing is made again here: each program comes back when a draw needs it, so a script's reload
// never stalls its frame.
void DestroyAllShaders()
{
    if (Device())
        Device()->DestroyAllShaders(0.0f);
}

// Used both for the test in SetDisplayFilter and for the constant given to scripts, so the two
// can't drift apart.
constexpr uint32 kDisplayFilterOcclusionVolumes = 1;

// The renderer is made here when the device is ready and no frame has made it yet, so a filter set
// before the first frame holds.
void SetDisplayFilter(uint32 filter, bool enable)
{
    // Filters are compared as whole numbers, not as bits: 1 passes, while 3 is ignored without an
    // error.
    if (filter != kDisplayFilterOcclusionVolumes)
        return;
    // Still null while the device is not ready; the setting is then dropped.
    if (Renderer* renderer = Kernel::GetInstance()->GetRenderer())
        renderer->GetOcclusionManager().SetDisplayEnabled(enable);
}

// The LastFrame rows differ only in the member they name, so a new counter needs one more row and
// no new function.
constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&DrawLine>("debug", "drawLine", "", "x1, y1, z1, x2, y2, z2, r, g, b, a"),
    ScriptAPIRow<&GetTotalMemoryUsed>("debug", "getTotalMemoryUsed", "nBytes"),
    ScriptAPIRow<&GetGraphicMemoryUsed, ScriptRowFaces::kLuaOnly>("debug", "getGraphicMemoryUsed", "nBytes"),
    ScriptAPIRow<&LastFrame<&Statistics::iDrawCalls>>("debug", "getLastFrameTotalDrawCalls", "nCount"),
    ScriptAPIRow<&LastFrame<&Statistics::iTriangles>>("debug", "getLastFrameTotalTriangles", "nCount"),
    ScriptAPIRow<&LastFrame<&Statistics::iVertices>>("debug", "getLastFrameTotalVertices", "nCount"),
    ScriptAPIRow<&LastFrame<&Statistics::iCompiledShaders>>("debug", "getLastFrameTotalCompiledShaders", "nCount"),
    ScriptAPIRow<&LastFrame<&Statistics::iLinkedPrograms>>("debug", "getLastFrameTotalLinkedShaders", "nCount"),
    ScriptAPIRow<&LastFrame<&Statistics::fShaderCompileTime>>("debug", "getLastFrameTotalShaderCompileTime", "nTime"),
    ScriptAPIRow<&LastFrame<&Statistics::fProgramLinkTime>>("debug", "getLastFrameTotalShaderLinkTime", "nTime"),
    ScriptAPIRow<&GetFailedToCompileShaderList>("debug", "getFailedToCompileShaderList", "sList"),
    ScriptAPIRow<&GetCompiledShaderList>("debug", "getCompiledShaderList", "sList"),
    ScriptAPIRow<&GetEstimatedShaderVariations>("debug", "getEstimatedShaderVariations", "sList", "sList"),
    ScriptAPIRow<&CompileShaderList>("debug", "compileShaderList", "", "sList"),
    ScriptAPIRow<&DumpLoadedResources>("debug", "dumpLoadedResources"),
    ScriptAPIRow<&DumpLoadedModels>("debug", "dumpLoadedModels")};

// Kept apart from kFunctions because MakeList hands them to the package as its second, internal
// list.
constexpr ScriptAPIFunction kInternal[] = {ScriptAPIRow<&DestroyAllShaders, ScriptRowFaces::kLuaOnly>("debug", "destroyAllShaders", "", "", 1),
                                           ScriptAPIRow<&SetDisplayFilter>("debug", "setDisplayFilter", "", "kFilter, bEnable", 1)};
constexpr ScriptAPIConstant kInternalConstants[] = {ScriptAPINumber("kDisplayFilterOcclusionVolumes", kDisplayFilterOcclusionVolumes)};

// The lists are told apart by position: public first, internal second.
constinit const ScriptAPIPackage oPackage("debug", ScriptAPIPackage::MakeList(kFunctions), ScriptAPIPackage::MakeList(kInternal, kInternalConstants));
}
}

const ScriptAPIPackage& AIScriptAPI_Debug::GetInstance() { return DebugPackage::oPackage; }
}
