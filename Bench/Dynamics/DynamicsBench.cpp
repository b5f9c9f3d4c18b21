// 500 spheres falling onto a static box, the engine's scene step against a hand-written loop over the
// physics library with the same world (same step, iterations, contacts and surface), in the same run.
// Each side runs the same 600 frames of 1/60 s from the same start; the figure that matters is the
// ratio of the two times. The scripted run makes the same bodies through the dynamics package from Lua.
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/HighLevelServices.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Dynamics.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "Tests/Support/PackageBinding.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cstdio>
#include <vector>

// The Lua headers declare plain C functions without a linkage guard of their own; included as C++
// their names would be mangled and fail to link.
extern "C"
{
#include <lauxlib.h>
#include <lualib.h>
}

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

constexpr uint32 kBodyCount = 500;
constexpr uint32 kRow = 25;
constexpr float kRadius = 0.5f;
constexpr float kFrame = 1.0f / 60.0f;
// 600 frames of 1/60 s are 10 s of simulated time. The count is passed to Iterations below because
// the work changes as the spheres fall and settle: runs of different lengths would not time the
// same thing.
constexpr uint32 kFrames = 600;
const Vector3 kGroundSize(40.0f, 1.0f, 40.0f);

// Rows of 25 along x, 20 rows along z, with heights cycling through seven levels from 3 to 6. The
// spacing of 1.25 exceeds the diameter of 1, so no two spheres overlap at the start, and all of
// them lie above the 40 by 40 ground. Sphere 30, for example, is column 5 of row 1 at level 2:
// (-8.75, 4, -10.75).
Vector3 StartOf(uint32 i) { return Vector3(float(i % kRow) * 1.25f - 15.0f, 3.0f + float(i % 7) * 0.5f, float(i / kRow) * 1.25f - 12.0f); }

// The engine's scene: the ground and the spheres placed, given their bodies by `giveBodies` (the
// ground first), then stepped frame by frame.
template <typename GiveBodies>
void StepEngineScene(benchmark::State& state, GiveBodies&& giveBodies)
{
    Kernel* kernel = Kernel::GetInstance();
    HighLevelServices::Install();
    kernel->Init(1);
    Scene* scene = kernel->GetSceneFactory()->CreateScene("Bench");
    std::vector<Object*> objects;
    // Runs to kBodyCount inclusive for 501 objects: index 0 is the ground at the origin and index
    // i is sphere i - 1. Both callbacks rely on the ground coming first.
    for (uint32 i = 0; i <= kBodyCount; ++i)
    {
        Object* object = kernel->GetObjectFactory()->CreateObject(0, 0);
        scene->AddObject(object);
        object->GetTransform().SetTranslation(i ? StartOf(i - 1) : Vector3(), kGlobalSpace);
        object->Update(false);
        objects.push_back(object);
    }
    giveBodies(objects);

    uint32 steps = 0;
    for (auto _ : state)
    {
        scene->UpdateDynamics(kFrame);
        // A frame need not be exactly one physics step, so the steps are summed. This counter and
        // the height below can be held against those of RawLoop to see that both sides simulated
        // the same amount.
        steps += scene->GetDynamicsManager()->GetLastStepCount();
    }
    state.counters["steps"] = steps;
    state.counters["final y"] = objects.back()->GetTransform().QueryGlobalTranslation().y;

    for (Object* object : objects)
        object->Release();
    scene->Release();
    kernel->Shutdown();
}

void EngineStep(benchmark::State& state)
{
    StepEngineScene(state, [](const std::vector<Object*>& objects) {
        for (Object* object : objects)
        {
            object->CreateDYNController();
            DYNController& body = *object->GetDYNController();
            body.EnableDynamics(object != objects.front());
            body.EnableCollisions(true);
            // Damping is cleared because the raw loop sets none; otherwise the spheres would fall
            // differently on the two sides.
            body.SetLinearDamping(Vector3());
            body.SetAngularDamping(Vector3());
            object == objects.front() ? body.CreateBoxBody(kGroundSize) : body.CreateSphereBody(kRadius);
        }
    });
}

// The same scene made by a game's script through the dynamics package.
void ScriptedEngineStep(benchmark::State& state)
{
    StepEngineScene(state, [](const std::vector<Object*>& objects) {
        // The table lives on this lambda's stack, so it is made current just for the script and
        // unset before the lambda returns, which keeps the current pointer from outliving it.
        ScriptHandleTable handles;
        ScriptHandleTable::SetCurrent(&handles);
        lua_State* lua = luaL_newstate();
        luaL_openlibs(lua);
        Testing::BindPublicFunctions(lua, AIScriptAPI_Dynamics::GetInstance());
        lua_newtable(lua);
        for (uint32 i = 0; i < objects.size(); ++i)
        {
            // The script gets a handle number packed into a light userdata, not the object's
            // address. Lua sequences start at 1, so the ground, objects[0], becomes entry 1, which
            // is why the script tests i == 1.
            lua_pushlightuserdata(lua, reinterpret_cast<void*>(uintptr_t(handles.AddHandle(ScriptHandleTable::kKindObject, objects[i]))));
            lua_rawseti(lua, -2, int(i + 1));
        }
        lua_setglobal(lua, "objects");
        lua_pushnumber(lua, kRadius);
        lua_setglobal(lua, "radius");
        // The box size is written out here and has to agree with kGroundSize, whereas the radius
        // comes in through a global. On failure the error message is left on top of the Lua stack,
        // so it is read before lua_close.
        const int failed = luaL_dostring(lua, R"(
            for i, h in ipairs ( objects ) do
                if i == 1 then dynamics.createBoxBody ( h, 40, 1, 40 ) else dynamics.createSphereBody ( h, radius ) end
                dynamics.enableDynamics ( h, i ~= 1 )
                dynamics.enableCollisions ( h, true )
                dynamics.setLinearDamping ( h, 0 )
                dynamics.setAngularDamping ( h, 0 )
            end
        )");
        if (failed)
            std::fprintf(stderr, "%s\n", lua_tostring(lua, -1));
        lua_close(lua);
        ScriptHandleTable::SetCurrent(nullptr);
    });
}

// The collision callback receives a single user pointer, so the world and the contact group travel
// together.
struct RawWorld
{
    dWorldID pWorld;
    dJointGroupID pContacts;
};

// The engine's contact: approximate friction, soft CFM and bounce, the sphere's default surface.
void RawNearCallback(void* data, dGeomID o1, dGeomID o2)
{
    const RawWorld& raw = *static_cast<RawWorld*>(data);
    dBodyID b1 = dGeomGetBody(o1);
    dBodyID b2 = dGeomGetBody(o2);
    // A geom without a body gives null, so this drops pairs of static geoms as well as two geoms
    // of one body.
    if (b1 == b2)
        return;
    dContact contacts[16];
    // The last argument is the stride: dCollide fills the geom part of each dContact and leaves
    // room for the surface part set below. The limit of 16 must not exceed the array size. A count
    // of 0 means that only the bounding boxes met.
    const int count = dCollide(o1, o2, 16, &contacts[0].geom, sizeof(dContact));
    for (int i = 0; i < count; ++i)
    {
        contacts[i].surface.mode = dContactApprox1_1 | dContactApprox1_2 | dContactSoftCFM | dContactBounce;
        contacts[i].surface.mu = 1;
        contacts[i].surface.mu2 = 0;
        contacts[i].surface.bounce = 0;
        contacts[i].surface.bounce_vel = 0;
        contacts[i].surface.soft_cfm = 1e-5;
        // The ground's null body attaches the joint to the static world. The joint belongs to the
        // contact group and lasts until that group is emptied after the step.
        dJointAttach(dJointCreateContact(raw.pWorld, raw.pContacts, &contacts[i]), b1, b2);
    }
}

void RawLoop(benchmark::State& state)
{
    dInitODE2(0);
    // Collision needs this per-thread data, so it is allocated before any geom is tested.
    dAllocateODEDataForThread(dAllocateMaskAll);
    RawWorld raw{dWorldCreate(), dJointGroupCreate(0)};
    dWorldSetGravity(raw.pWorld, 0, -9.81, 0);
    dWorldSetContactSurfaceLayer(raw.pWorld, 0.001);
    dSpaceID space = dHashSpaceCreate(nullptr);
    // The box is given no body, which makes it immovable, and it stays centred on the origin with
    // its top at y = 0.5.
    dCreateBox(space, kGroundSize.x, kGroundSize.y, kGroundSize.z);
    std::vector<dBodyID> bodies;
    for (uint32 i = 0; i < kBodyCount; ++i)
    {
        dBodyID body = dBodyCreate(raw.pWorld);
        dMass mass;
        dMassSetSphereTotal(&mass, 75, kRadius);
        dBodySetMass(body, &mass);
        const Vector3 p = StartOf(i);
        dBodySetPosition(body, p.x, p.y, p.z);
        dGeomSetBody(dCreateSphere(space, kRadius), body);
        bodies.push_back(body);
    }
    std::vector<Vector3> poses(kBodyCount);
    uint32 steps = 0;
    float accumulator = 0.0f;
    const float step = SceneDynamicsManager::kDefaultTimeStep;
    for (auto _ : state)
    {
        // The same fixed step over the same frames, and each pose read back as the engine does.
        accumulator += kFrame;
        // Frame time not used up by whole steps stays in the accumulator for the next frame, so
        // one frame may run no step, one or several.
        while (accumulator >= step)
        {
            // The order matters: the collision pass creates the contact joints, the step solves
            // them, and the group is then emptied. Left in place, old contacts would pile up and
            // go on acting after the spheres had moved.
            dSpaceCollide(space, &raw, &RawNearCallback);
            dWorldSetQuickStepNumIterations(raw.pWorld, SceneDynamicsManager::kDefaultIterationsPerStep);
            dWorldQuickStep(raw.pWorld, step);
            dJointGroupEmpty(raw.pContacts);
            accumulator -= step;
            ++steps;
            for (uint32 i = 0; i < kBodyCount; ++i)
            {
                const dReal* p = dBodyGetPosition(bodies[i]);
                poses[i] = Vector3(float(p[0]), float(p[1]), float(p[2]));
            }
        }
    }
    state.counters["steps"] = steps;
    state.counters["final y"] = poses.back().y;
    // The space goes before the world because destroying its geoms also detaches them from their
    // bodies, which must still exist. The geoms are freed with the space and the bodies with the
    // world.
    dJointGroupDestroy(raw.pContacts);
    dSpaceDestroy(space);
    dWorldDestroy(raw.pWorld);
    dCloseODE();
}

BENCHMARK(RawLoop)->Iterations(kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineStep)->Iterations(kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptedEngineStep)->Iterations(kFrames)->Unit(benchmark::kMillisecond);
}
