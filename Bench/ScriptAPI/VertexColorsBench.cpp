// 1,000 vertex colours set from Lua in one frame through the shape package (lock, a call per vertex,
// unlock), against the same loop calling a plain Lua function that writes the four bytes into a Lua
// table, in the same state and run.
#include "Bench/ScriptAPI/LuaChunkFrames.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Shape.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaState.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/Support/PackageBinding.h"

#include <benchmark/benchmark.h>

// Builds one shape with a single mesh subset and a colour buffer, exposes it to a Lua state as the
// global hShape, and times two Lua chunks against that state. The fixture is built on first use
// and shared by both benchmarks, so the package binding, the handle and the Lua globals outlast
// each run. Each chunk returns the red of the last vertex, which shows that the writes arrived.
extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace VertexColorsBench
{
using namespace Quorin;
using namespace Quorin::EngineCore;

// The chunk texts spell this count out as 0 to 999, so a change here must also be made in them and
// in the red value that RunChunk expects.
constexpr uint32 kVertices = 1000;

// The engine's package on the shape's colour buffer.
constexpr const char* kEngine = "shape.lockMeshSubsetVertexColorBuffer ( hShape, 0, shape.kLockModeWrite )\n"
                                "for i = 0, 999 do shape.setMeshSubsetVertexColor ( hShape, 0, i, i % 256, 128, 64, 255 ) end\n"
                                "shape.unlockMeshSubsetVertexColorBuffer ( hShape, 0 )\n"
                                "local r = shape.lockMeshSubsetVertexColorBuffer ( hShape, 0, shape.kLockModeRead )\n"
                                "local c = shape.getMeshSubsetVertexColor ( hShape, 0, 999 )\n"
                                "shape.unlockMeshSubsetVertexColorBuffer ( hShape, 0 )\n"
                                "return c\n";
// The same loop writing a bare Lua table through a Lua function of the same arguments.
constexpr const char* kLuaTable = "for i = 0, 999 do setColor ( colors, 0, i, i % 256, 128, 64, 255 ) end\n"
                                  "return colors [ 999 * 4 + 1 ]\n";
// Runs once per fixture, so the colors table is kept between runs. Vertex v fills slots v * 4 + 1
// to v * 4 + 4: vertex 999 takes 3997 to 4000, and its red at 3997 is what the timed chunk reads
// back.
constexpr const char* kPrelude = "colors = { }\n"
                                 "function setColor ( t, s, v, r, g, b, a )\n"
                                 "  local k = v * 4\n"
                                 "  t [ k + 1 ] = r  t [ k + 2 ] = g  t [ k + 3 ] = b  t [ k + 4 ] = a\n"
                                 "end\n";

struct Fixture
{
    Fixture()
    {
        Log::SetEnabled(false);
        Resource* resource = nullptr;
        GFXMesh::Create(resource);
        pMesh = static_cast<GFXMesh*>(resource);
        GFXVertexBuffer* vertices = nullptr;
        GFXVertexBuffer::Create(1, GFXBufferData::kDynamicStatic, 0, kVertices, vertices, nullptr);
        pMesh->AddSubset()->SetVertexBuffer(vertices);
        vertices->Release();
        oObject.CreateAttributes(Object::kTypeShape, false);
        // The mesh is set before the mesh instance is asked for, since the colour buffer belongs
        // to the instance's subset 0, the subset the chunk names in its calls.
        oObject.GetShapeAttributes()->SetMesh(pMesh);
        GFXVertexBuffer* colors = nullptr;
        GFXVertexBuffer::Create(GFXMeshInstance::kColorFormat, GFXBufferData::kDynamicStatic, 0, kVertices, colors, nullptr);
        oObject.GetShapeAttributes()->GetMeshInstance()->SetSubsetVertexColorBuffer(0, colors);
        colors->Release();
        pState = ScriptLuaState::Open();
        Testing::BindPublicFunctions(pState, AIScriptAPI_Shape::GetInstance());
        ScriptHandleTable::SetCurrent(&oHandles);
        // The light userdata carries the handle's number in its pointer bits, not an address, so
        // it must never be dereferenced.
        lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(oHandles.AddHandle(ScriptHandleTable::kKindObject, &oObject))));
        lua_setglobal(pState, "hShape");
        luaL_dostring(pState, kPrelude);
    }
    ~Fixture()
    {
        // The Lua state goes first, while the handle table and the object it refers to still
        // exist. The table is then emptied and unset as current before the members themselves are
        // destroyed.
        lua_close(pState);
        oHandles.Clear();
        ScriptHandleTable::SetCurrent(nullptr);
        oObject.DestroyAttributes(Object::kTypeShape, false);
        pMesh->Release();
    }

    lua_State* pState = nullptr;
    ScriptHandleTable oHandles;
    // The handle table is given this member's address, so a fixture must stay where it was built.
    Object oObject;
    GFXMesh* pMesh = nullptr;
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void RunChunk(benchmark::State& state, const char* text)
{
    const double last = Quorin::Bench::RunLuaChunkFrames(state, GetFixture().pState, text, kVertices);
    // Vertex 999's red: 999 % 256.
    if (!state.error_occurred() && last != 231.0)
        state.SkipWithError("the last colour is wrong");
}

void BM_ShapeVertexColors(benchmark::State& state) { RunChunk(state, kEngine); }
BENCHMARK(BM_ShapeVertexColors)->Unit(benchmark::kMicrosecond);

// The first run grows the table to 4,000 entries; later runs overwrite them in place.
void BM_LuaTableColors(benchmark::State& state) { RunChunk(state, kLuaTable); }
BENCHMARK(BM_LuaTableColors)->Unit(benchmark::kMicrosecond);
}
