// 500 spheres falling onto a static box, the engine's scene step against a hand-written loop over the
// physics library with the same world (same step, iterations, contacts and surface), in the same run.
// Each side runs the same 600 frames of 1/60 s from the same start; the figure that matters is the
// ratio of the two times.
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/HighLevelServices.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

constexpr uint32 kBodyCount = 500;
constexpr uint32 kRow = 25;
constexpr float kRadius = 0.5f;
constexpr float kFrame = 1.0f / 60.0f;
constexpr uint32 kFrames = 600;
const Vector3 kGroundSize(40.0f, 1.0f, 40.0f);

Vector3 StartOf(uint32 i) { return Vector3(float(i % kRow) * 1.25f - 15.0f, 3.0f + float(i % 7) * 0.5f, float(i / kRow) * 1.25f - 12.0f); }

void EngineStep(benchmark::State& state)
{
    Kernel* kernel = Kernel::GetInstance();
    HighLevelServices::Install();
    kernel->Init(1);
    Scene* scene = kernel->GetSceneFactory()->CreateScene("Bench");
    std::vector<Object*> objects;
    const auto add = [&](const Vector3& position) -> DYNController& {
        Object* object = kernel->GetObjectFactory()->CreateObject(0, 0);
        scene->AddObject(object);
        object->GetTransform().SetTranslation(position, kGlobalSpace);
        object->Update(false);
        object->CreateDYNController();
        objects.push_back(object);
        DYNController& body = *object->GetDYNController();
        body.EnableDynamics(true);
        body.EnableCollisions(true);
        body.SetLinearDamping(Vector3());
        body.SetAngularDamping(Vector3());
        return body;
    };
    DYNController& ground = add(Vector3());
    ground.CreateBoxBody(kGroundSize);
    ground.EnableDynamics(false);
    for (uint32 i = 0; i < kBodyCount; ++i)
        add(StartOf(i)).CreateSphereBody(kRadius);

    uint32 steps = 0;
    for (auto _ : state)
    {
        scene->UpdateDynamics(kFrame);
        steps += scene->GetDynamicsManager()->GetLastStepCount();
    }
    state.counters["steps"] = steps;
    state.counters["final y"] = objects.back()->GetTransform().QueryGlobalTranslation().y;

    for (Object* object : objects)
        object->Release();
    scene->Release();
    kernel->Shutdown();
}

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
    if (b1 == b2)
        return;
    dContact contacts[16];
    const int count = dCollide(o1, o2, 16, &contacts[0].geom, sizeof(dContact));
    for (int i = 0; i < count; ++i)
    {
        contacts[i].surface.mode = dContactApprox1_1 | dContactApprox1_2 | dContactSoftCFM | dContactBounce;
        contacts[i].surface.mu = 1;
        contacts[i].surface.mu2 = 0;
        contacts[i].surface.bounce = 0;
        contacts[i].surface.bounce_vel = 0;
        contacts[i].surface.soft_cfm = 1e-5;
        dJointAttach(dJointCreateContact(raw.pWorld, raw.pContacts, &contacts[i]), b1, b2);
    }
}

void RawLoop(benchmark::State& state)
{
    dInitODE2(0);
    dAllocateODEDataForThread(dAllocateMaskAll);
    RawWorld raw{dWorldCreate(), dJointGroupCreate(0)};
    dWorldSetGravity(raw.pWorld, 0, -9.81, 0);
    dWorldSetContactSurfaceLayer(raw.pWorld, 0.001);
    dSpaceID space = dHashSpaceCreate(nullptr);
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
        while (accumulator >= step)
        {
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
    dJointGroupDestroy(raw.pContacts);
    dSpaceDestroy(space);
    dWorldDestroy(raw.pWorld);
    dCloseODE();
}

BENCHMARK(RawLoop)->Iterations(kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineStep)->Iterations(kFrames)->Unit(benchmark::kMillisecond);
}
