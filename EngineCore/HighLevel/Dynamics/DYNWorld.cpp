/*
 * Runs the physics library at a fixed time step, however long the frames are. Update adds the
 * frame time to an accumulator, lists the controllers that have changes or take part, and lets
 * them rebuild bodies and apply changes. It then runs the whole steps the accumulator holds and
 * has the controllers interpolate by the remainder. Within a step, NearCallback turns touching
 * geoms into contact joints that last for that step only. The library has to be started before a
 * world is constructed, since the constructor already creates library objects.
 */
#include "EngineCore/HighLevel/Dynamics/DYNWorld.h"

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Dynamics/DYNInputCheck.h"
#include "EngineCore/HighLevel/Dynamics/ODEConversion.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <ode/ode.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace Quorin::EngineCore
{
namespace
{
// The library hands back the size with every block, as the engine allocator wants it.
// A size past what the allocator describes is refused, not cut to 32 bits.
void* AllocatePhysics(dsizeint size) { return size <= Memory::kMaxBlockSize ? QUORIN_ALLOCATE(uint32(size), kMemoryTagDynamics) : nullptr; }

void* ReallocatePhysics(void* block, dsizeint oldSize, dsizeint newSize)
{
    if (newSize > Memory::kMaxBlockSize)
        return nullptr;
    // Both sizes fit 32 bits: the new one was just tested, and the old one passed the same limit
    // when its block was handed out.
    return Memory::Reallocate(block, uint32(oldSize), uint32(newSize), kMemoryTagDynamics, __FILE__, __LINE__);
}

void FreePhysics(void* block, dsizeint size)
{
    if (block)
        Memory::Free(block, uint32(size), kMemoryTagDynamics);
}

// The library's handlers carry no user pointer, so the log function is a template argument and
// each severity gets its own handler.
template <void (*Write)(uint32, const char*)>
void ReportPhysics(int, const char* format, va_list arguments)
{
    char text[Log::kFormatBufferSize];
    std::vsnprintf(text, sizeof text, format, arguments);
    Write(0, text);
}

bool gLibraryStarted = false;

// Frames and time steps of 10 microseconds or less are not simulated.
constexpr float kMinFrameTime = 1e-5f;
constexpr uint32 kListRoom = 512;
const Vector3 kDefaultGravity(0.0f, -9.81f, 0.0f);

// A contact's surface from the one or two controllers that touch.
struct Surface
{
    float fFriction;
    float fBounce;
    float fBounceThreshold;
    float fSoftness;
};

// Needs at least one controller. A pair takes the lower friction and bounce threshold but the
// higher bounce and softness: frictions 0.8 and 0.3 give 0.3, bounces 0.1 and 0.6 give 0.6. False
// means no contact is wanted, because each controller present is idle.
bool MixSurface(const DYNController* c1, const DYNController* c2, Surface& surface)
{
    const DYNController* single = c1 ? c1 : c2;
    const auto idle = [](const DYNController* c) { return c->IsStateSet(DYNController::kStateIdle); };
    if (c1 && c2)
    {
        if (idle(c1) && idle(c2))
            return false;
        surface = {std::min(c1->GetFriction(), c2->GetFriction()), std::max(c1->GetBounce(), c2->GetBounce()),
                   std::min(c1->GetBounceThreshold(), c2->GetBounceThreshold()), std::max(c1->GetSoftness(), c2->GetSoftness())};
        return true;
    }
    if (idle(single))
        return false;
    surface = {single->GetFriction(), single->GetBounce(), single->GetBounceThreshold(), single->GetSoftness()};
    return true;
}

// A null body ties that side of the contact to the static world. A controller that collides
// without dynamics therefore pushes others and is not pushed itself.
dBodyID AttachedBody(dBodyID body, const DYNController* c)
{
    return c && c->IsStateSet(DYNController::kStateDynamics) ? body : nullptr;
}
}

bool DYNWorld::InitPhysicsLibrary()
{
    // The handlers stay for the life of the process: blocks the library keeps across a restart
    // must go back the way they came.
    static const bool handlersInstalled = [] {
        // The handlers go in before dInitODE2, so that the library's first blocks already come
        // from the engine's allocator.
        dSetAllocHandler(&AllocatePhysics);
        dSetReallocHandler(&ReallocatePhysics);
        dSetFreeHandler(&FreePhysics);
        dSetErrorHandler(&ReportPhysics<Log::Error>);
        dSetDebugHandler(&ReportPhysics<Log::Error>);
        dSetMessageHandler(&ReportPhysics<Log::Warning>);
        return true;
    }();
    (void)handlersInstalled;

    if (gLibraryStarted)
        return true;
    if (!dInitODE2(0))
    {
        Log::Error(LogCategory::kNone, "Could not initialize the physics library");
        return false;
    }
    // Set before the thread data is allocated, so that ShutdownPhysicsLibrary still closes the
    // library when that allocation fails.
    gLibraryStarted = true;
    if (!dAllocateODEDataForThread(dAllocateMaskAll))
    {
        Log::Error(LogCategory::kNone, "Could not allocate the physics library's data for the main thread");
        return false;
    }
    return true;
}

// Closing a library that never started is not allowed.
void DYNWorld::ShutdownPhysicsLibrary()
{
    if (!gLibraryStarted)
        return;
    dCloseODE();
    gLibraryStarted = false;
}

DYNWorld::DYNWorld() : oGravity(kDefaultGravity) { Reset(); }

DYNWorld::~DYNWorld()
{
    EmptyLists();
    DestroyWorld();
}

void DYNWorld::EmptyLists()
{
    aActive.RemoveAll();
    aBodies.RemoveAll();
}

void DYNWorld::DestroyWorld()
{
    MutexLock lock(oCollisionMutex);
    // The contact joints go first, while the world and the bodies they refer to still exist. The
    // pointers are nulled below, so a second call finds nothing to destroy.
    if (pContactGroup)
        dJointGroupDestroy(pContactGroup);
    if (pSpace)
        dSpaceDestroy(pSpace);
    if (pWorld)
        dWorldDestroy(pWorld);
    pContactGroup = nullptr;
    pSpace = nullptr;
    pWorld = nullptr;
}

// Destroying the old world ends its bodies, and the space takes its geoms along, so pointers to
// them from before are dead. Gravity returns to its default, but the time step, the iterations and
// the accumulator keep their values, unlike in Reinit.
void DYNWorld::Reset()
{
    EmptyLists();
    DestroyWorld();
    pWorld = dWorldCreate();
    if (!pWorld)
        return;
    dWorldSetContactSurfaceLayer(pWorld, 0.001);
    oGravity = kDefaultGravity;
    dWorldSetGravity(pWorld, oGravity.x, oGravity.y, oGravity.z);
    dWorldSetAutoDisableLinearThreshold(pWorld, 0.01);
    dWorldSetAutoDisableAngularThreshold(pWorld, 0.01);
    dWorldSetAutoDisableTime(pWorld, 0.1);
    // With no step count asked for, a body that may auto-disable sleeps after 0.1 s below both
    // thresholds, about 12 steps at the default time step.
    dWorldSetAutoDisableSteps(pWorld, 0);
    pSpace = dHashSpaceCreate(nullptr);
    pContactGroup = dJointGroupCreate(0);
}

void DYNWorld::Reinit()
{
    EmptyLists();
    fAccumulator = 0.0f;
    fTimeStep = kDefaultTimeStep;
    iIterationsPerStep = kDefaultIterationsPerStep;
    oGravity = kDefaultGravity;
    if (pWorld)
        dWorldSetGravity(pWorld, oGravity.x, oGravity.y, oGravity.z);
}

// 0 becomes 1 and 500 becomes 100, so the solver gets at least one iteration.
void DYNWorld::SetIterationsPerStep(uint32 n) { iIterationsPerStep = std::clamp(n, 1u, 100u); }

void DYNWorld::SetTimeStep(float step)
{
    if (DYNInputCheck::Accept("time step", step))
        fTimeStep = step;
}

void DYNWorld::SetGravity(const Vector3& gravity)
{
    if (gravity == oGravity || !DYNInputCheck::Accept("gravity", gravity))
        return;
    oGravity = gravity;
    if (pWorld)
        dWorldSetGravity(pWorld, gravity.x, gravity.y, gravity.z);
}

bool DYNWorld::CollectControllers()
{
    for (ControllerList* list : {&aActive, &aBodies})
    {
        list->RemoveAll(false);
        list->Reserve(kListRoom);
    }
    const uint32 count = GetControllerCount();
    for (uint32 i = 0; i < count; ++i)
    {
        DYNController* c = GetControllerAt(i);
        if (!c)
            continue;
        const uint32 changes = c->GetChangeFlags();
        // A rebuild flag also makes `changes` non-zero, so a controller in aBodies is in aActive
        // too and gets ApplyChanges after its RebuildBody.
        if (changes & DYNController::kChangeRebuildBody)
            aBodies.Add(c);
        // Joints to build count as a change: ApplyChanges builds them.
        if (changes || c->IsStateSet(DYNController::kStateDynamics | DYNController::kStateCollisions))
            aActive.Add(c);
    }
    return aActive.GetCount() != 0;
}

void DYNWorld::Update(float dt)
{
    iLastStepCount = 0;
    // The negated comparisons also turn away a dt that is not a number, which a plain `<=` would
    // let through.
    if (!pWorld || !pSpace || !pContactGroup || !(dt > kMinFrameTime) || !(fTimeStep > kMinFrameTime))
        return;
    fAccumulator += std::clamp(dt, kMinFrameTime, kMaxFrameTime);
    if (!CollectControllers())
    {
        // Time does not pile up while there is nothing to simulate; otherwise the first controller
        // to wake would get a burst of old steps.
        fAccumulator = 0.0f;
        return;
    }
    if (fAccumulator < fTimeStep)
    {
        // The time stays in the accumulator. At 240 frames a second and the default step, every
        // other frame or so ends here, and flagged changes wait for the next stepping frame.
        for (DYNController* c : aActive)
            c->MarkSkippedStep(dt);
        return;
    }
    // The listed bodies are rebuilt before the first ApplyChanges, because a joint built there may
    // need the body of another controller.
    for (DYNController* c : aBodies)
        c->RebuildBody(pWorld, pSpace);
    for (DYNController* c : aActive)
        c->ApplyChanges(dt);
    // Every step the accumulator holds runs: the physics keeps real time at low frame rates, and the
    // frame time is clamped to 1 s so one stall cannot ask for more.
    while (fAccumulator >= fTimeStep)
    {
        for (DYNController* c : aActive)
            c->PreStep(fTimeStep);
        {
            MutexLock lock(oCollisionMutex);
            dSpaceCollide(pSpace, this, &NearCallback);
        }
        dWorldSetQuickStepNumIterations(pWorld, iIterationsPerStep);
        dWorldQuickStep(pWorld, fTimeStep);
        // Contact joints hold for one step; left in the group, they would act again at old
        // positions and add up.
        dJointGroupEmpty(pContactGroup);
        for (DYNController* c : aActive)
            c->PostStep(fTimeStep);
        fAccumulator -= fTimeStep;
        ++iLastStepCount;
    }
    for (DYNController* c : aActive)
        c->Interpolate(fAccumulator / fTimeStep);
}

void DYNWorld::NearCallback(void* data, dGeomID o1, dGeomID o2)
{
    const dBodyID b1 = dGeomGetBody(o1);
    const dBodyID b2 = dGeomGetBody(o2);
    // Equal bodies include two null ones, so static geoms never meet each other. Contact joints do
    // not count as a connection, or the contacts of one geom pair would shut out the other geoms
    // of the same two bodies.
    if (b1 == b2 || (b1 && b2 && dAreConnectedExcluding(b1, b2, dJointTypeContact)))
        return;
    DYNController* c1 = b1 ? static_cast<DYNController*>(dBodyGetData(b1)) : nullptr;
    DYNController* c2 = b2 ? static_cast<DYNController*>(dBodyGetData(b2)) : nullptr;
    Surface surface;
    if ((!c1 && !c2) || !MixSurface(c1, c2, surface))
        return;
    dContact contacts[kMaxContactsPerPair];
    // The stride of a whole dContact lets dCollide fill the geom member of each array element in
    // turn.
    const int count = dCollide(o1, o2, kMaxContactsPerPair, &contacts[0].geom, sizeof(dContact));
    const DYNWorld* world = static_cast<const DYNWorld*>(data);
    DYNOwner* d1 = static_cast<DYNOwner*>(dGeomGetData(o1));
    DYNOwner* d2 = static_cast<DYNOwner*>(dGeomGetData(o2));
    for (int i = 0; i < count; ++i)
    {
        dContact& contact = contacts[i];
        contact.surface.mode = dContactApprox1_1 | dContactApprox1_2 | dContactSoftCFM | dContactBounce;
        contact.surface.mu = surface.fFriction;
        // The mode leaves out dContactMu2, so mu serves both friction directions and this value is
        // not used.
        contact.surface.mu2 = 0;
        contact.surface.bounce = surface.fBounce;
        contact.surface.bounce_vel = surface.fBounceThreshold;
        contact.surface.soft_cfm = surface.fSoftness;
        const dJointID joint = dJointCreateContact(world->pWorld, world->pContactGroup, &contact);
        dJointAttach(joint, AttachedBody(b1, c1), AttachedBody(b2, c2));
        const Vector3 position = ODEConversion::ToVector(contact.geom.pos);
        const Vector3 normal = ODEConversion::ToVector(contact.geom.normal);
        // The library's normal points into the first geom, so the second controller gets it
        // negated. Each record names the entity on the other side, which may be null.
        if (c1)
            c1->AddStepContact({position, normal, d2});
        if (c2)
            c2->AddStepContact({position, -normal, d1});
    }
}
}
