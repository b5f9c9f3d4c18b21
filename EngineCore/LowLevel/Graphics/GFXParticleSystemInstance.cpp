#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Math.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleAttractorField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleOptions.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleScene.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleTurbulenceField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleVortexField.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace Quorin::EngineCore
{
namespace
{
// Emitters take the frame slots 0, 1, 2, 3 in turn.
uint8 gNextFrameSlot = 0;

// Takes `field` out of `fields` and releases it; false when it is not there.
bool TakeOut(Array<GFXParticleField*, kMemoryTagParticles>& fields, GFXParticleField* field)
{
    const uint32 index = fields.Find(field);
    if (index == kNotFound)
        return false;
    fields.RemoveAt(index);
    field->Release();
    return true;
}
}

GFXParticleSystemInstance::GFXParticleSystemInstance()
    : iFrameSlot(gNextFrameSlot), iRandomState(Math::MakeRandomState(Math::Random()))
{
    gNextFrameSlot = uint8((gNextFrameSlot + 1) & 3);
}

GFXParticleSystemInstance::~GFXParticleSystemInstance()
{
    FreeParticles();
    SetParticleSystem(nullptr);
    ApplyPendingFieldChanges();
    for (GFXParticleField* field : aFields)
        field->Release();
}

void GFXParticleSystemInstance::SetRandomSeed(uint32 seed) { iRandomState = Math::MakeRandomState(seed); }

bool GFXParticleSystemInstance::IsStepInFlight() const
{
    const uint16 state = GetState();
    return (state & kStateHandedOver) && !(state & kStateStepDone);
}

void GFXParticleSystemInstance::WaitForStep() const
{
    while (IsStepInFlight())
        usleep(1000);
}

void GFXParticleSystemInstance::SetParticleSystem(GFXParticleSystem* system)
{
    if (system == pSystem)
        return;
    WaitForStep();
    HoldReference(pSystem, system);
    if (pSystem && !(pSystem->iFlags & GFXParticleSystem::kFlagAutoStart))
        Stop();
}

void GFXParticleSystemInstance::Start() { ClearStateBits(kStateStopped | kStatePaused); }

void GFXParticleSystemInstance::Pause()
{
    SetStateBits(kStatePaused);
    // The accumulator belongs to a step in flight.
    if (IsStepInFlight())
        bClearAccumulator = true;
    else
        fEmissionAccumulator = 0.0f;
}

void GFXParticleSystemInstance::Stop()
{
    SetStateBits(kStateStopped | kStatePaused | kStateResetRequested);
    ClearStateBits(kStateBurstDone | kStatePreRunDone);
    iLiveCount = 0;
}

void GFXParticleSystemInstance::Reset()
{
    WaitForStep();
    fEmissionAccumulator = 0.0f;
    bClearAccumulator = false;
    fElapsedTime = 0.0f;
    fStartTime = pSystem ? pSystem->fStartDelay : 0.0f;
    if (pSystem && pSystem->fStartDelay == 0.0f && pSystem->iInitialBurst == 0)
        fStartTime += Math::RandomFloat(iRandomState);
    iLiveCount = iWorkCount = 0;
    fPendingTime = 0.0f;
    ClearStateBits(kStateResetRequested | kStateBurstDone | kStatePreRunDone);
}

void GFXParticleSystemInstance::SetKillBox(const Vector3& minimum, const Vector3& maximum, bool enabled)
{
    vKillMin = minimum;
    vKillMax = maximum;
    iOptions = enabled ? uint16(iOptions | kOptionKillBox) : uint16(iOptions & ~kOptionKillBox);
}

void GFXParticleSystemInstance::SetCustomForce(const Vector3& force, bool enabled)
{
    vCustomForce = force;
    iOptions = enabled ? uint16(iOptions | kOptionCustomForce) : uint16(iOptions & ~kOptionCustomForce);
}

void GFXParticleSystemInstance::FreeParticles()
{
    WaitForStep();
    Memory::FreeArray(pParticles, 2u * iCapacity, kMemoryTagParticles);
    pParticles = pWorkParticles = nullptr;
    iCapacity = iLiveCount = iWorkCount = 0;
    // Results of a finished step went with the work array.
    ClearStateBits(kStateHandedOver | kStateStepDone);
}

bool GFXParticleSystemInstance::AllocateParticles(uint16 capacity)
{
    pParticles = Memory::AllocateArray<Particle>(2u * capacity, kMemoryTagParticles, __FILE__, __LINE__);
    if (!pParticles)
        return false;
    pWorkParticles = pParticles + capacity;
    iCapacity = capacity;
    return true;
}

void GFXParticleSystemInstance::AddField(GFXParticleField* field)
{
    if (!field)
        return;
    if (!IsStepInFlight())
    {
        if (aFields.Find(field) == kNotFound && aFields.Add(field) != kNotFound)
            field->AddRef();
        return;
    }
    // A pending removal holds no reference: cancelling it keeps the one the field array has.
    const uint32 removal = aPendingFieldRemovals.Find(field);
    if (removal != kNotFound)
    {
        aPendingFieldRemovals.RemoveAt(removal);
        return;
    }
    if (aPendingFieldAdditions.Add(field) != kNotFound)
        field->AddRef();
}

void GFXParticleSystemInstance::RemoveField(GFXParticleField* field)
{
    if (!field)
        return;
    if (!IsStepInFlight())
    {
        TakeOut(aFields, field);
        return;
    }
    if (!TakeOut(aPendingFieldAdditions, field))
        aPendingFieldRemovals.Add(field);
}

void GFXParticleSystemInstance::ApplyPendingFieldChanges()
{
    for (GFXParticleField* field : aPendingFieldAdditions)
        if (aFields.Find(field) != kNotFound || aFields.Add(field) == kNotFound)
            field->Release();
    aPendingFieldAdditions.RemoveAll(false);
    for (GFXParticleField* field : aPendingFieldRemovals)
        TakeOut(aFields, field);
    aPendingFieldRemovals.RemoveAll(false);
}

bool GFXParticleSystemInstance::Update(float frameTime, bool forced, GFXParticleScene* scene)
{
    if (!GFXParticleOptions::IsEnabled())
        return false;
    if (!pSystem)
    {
        FreeParticles();
        return false;
    }
    if (GetState() & kStateStopped)
        return false;
    const uint16 limit =
        uint16(std::min<uint32>({iParticleLimit, pSystem->iParticleLimit, GFXParticleOptions::GetMaxParticlesPerEmitter(), kMaxCapacity}));
    if (iCapacity != limit)
        FreeParticles();
    if (!pParticles)
    {
        if (limit)
            AllocateParticles(limit);
        Reset();
        return iLiveCount != 0;
    }
    if (GetState() & kStateResetRequested)
    {
        Reset();
        return iLiveCount != 0;
    }
    ClearStateBits(kStateNewResults);
    if (!(GetState() & kStatePreRunDone))
    {
        SetStateBits(kStatePreRunDone);
        const float delay = pSystem->fStartDelay;
        if (delay < 0.0f && std::isfinite(delay))
        {
            // Steps of 0.1 s; a delay from a file may be any length, so a long one takes longer steps.
            const float step = -delay > kMaxPreRunSteps * 0.1f ? -delay / kMaxPreRunSteps : std::min(0.1f, -delay);
            const int32 count = int32(-delay / step);
            for (int32 i = 0; i < count; ++i)
                Update(step, true, scene);
        }
    }
    if ((GetState() & (kStateHandedOver | kStateStepDone)) == (kStateHandedOver | kStateStepDone))
        TakeResults(iLiveCount ? frameTime : 1.0f);

    if (pSystem->iFlags & GFXParticleSystem::kFlagSleep)
    {
        if (GetElapsedTime() > pSystem->fSleepDelay)
            SetStateBits(kStateAsleep);
        else
            ClearStateBits(kStateAsleep);
        if ((GetState() & kStateAsleep) && !forced)
            return true;
    }
    fPendingTime += frameTime;
    fElapsedTime += frameTime;

    if (!(GetState() & kStateHandedOver))
    {
        bool step = true;
        if (!forced)
        {
            // Unseen emitters step on one frame in four, with the time gathered meanwhile.
            if (GetElapsedTime() >= kUnseenDelay && (CoreServices::GetFrameNumber() & 3u) != iFrameSlot)
                step = false;
            else if ((GetState() & kStatePaused) && !iLiveCount)
            {
                ApplyPendingFieldChanges();
                fPendingTime = 0.0f;
                fElapsedTime = 0.0f;
                return false;
            }
        }
        if (step)
        {
            ApplyPendingFieldChanges();
            std::memcpy(pWorkParticles, pParticles, sizeof(Particle) * iLiveCount);
            iWorkCount = iLiveCount;
            PrepareStep(scene);
            SetStateBits(kStateHandedOver);
            const uint32 onMainThread = GFXParticleSystem::kFlagMainThread | GFXParticleSystem::kFlagColliderCollisions;
            if (forced || (pSystem->iFlags & onMainThread) || !pUpdater)
            {
                Simulate(fPendingTime, forced, scene);
                fPendingTime = 0.0f;
                TakeResults(frameTime);
            }
            else if (pUpdater->AddParticleSystem(this, fPendingTime, scene))
                fPendingTime = 0.0f;
            else
                ClearStateBits(kStateHandedOver);
        }
    }
    if (!(GetState() & kStateHandedOver))
        iSpawnedCount = 0;
    return iLiveCount != 0;
}

void GFXParticleSystemInstance::TakeResults(float smoothing)
{
    std::memcpy(pParticles, pWorkParticles, sizeof(Particle) * iWorkCount);
    iLiveCount = iWorkCount;
    if (bClearAccumulator)
    {
        fEmissionAccumulator = 0.0f;
        bClearAccumulator = false;
    }
    UpdateBounds(smoothing);
    ClearStateBits(kStateHandedOver | kStateStepDone);
    SetStateBits(kStateNewResults);
}

void GFXParticleSystemInstance::PrepareStep(GFXParticleScene* scene)
{
    StepInputs& s = oStep;
    s.pSystem = pSystem;
    s.fElapsedTime = fElapsedTime;
    s.fStartTime = fStartTime;
    s.fGenerationRateFactor = fGenerationRateFactor;
    s.fUniformScale = fUniformScale;
    s.fLifeTimeFactor = fLifeTimeFactor;
    s.fInitialSpeed = fInitialSpeed;
    s.fInitialCountFactor = fInitialCountFactor;
    s.iOptions = iOptions;
    s.bRotationEnabled = GFXParticleOptions::IsRotationEnabled();
    s.iAmbientColor = scene ? scene->GetParticleAmbientColor() : 0xFFFFFFFFu;
    s.vTranslation = vTranslation;
    s.oRotation = oRotation;
    s.vKillMin = vKillMin;
    s.vKillMax = vKillMax;
    s.vCustomForce = vCustomForce;
    s.bHasTransform = pTransform != nullptr;
    if (pTransform)
    {
        Vector3 origin;
        pTransform->LocalToGlobal(origin, true, true, true, true);
        s.aToWorld[0] = origin;
        for (uint32 axis = 0; axis < 3; ++axis)
        {
            Vector3 unit;
            (&unit.x)[axis] = 1.0f;
            Vector3 full = unit, turn = unit;
            pTransform->LocalToGlobal(full, true, true, true, true);
            pTransform->LocalToGlobal(turn, false, true, false, true);
            s.aToWorld[axis + 1] = full - origin;
            s.aTurnToWorld[axis] = turn;
        }
    }
    // Fields in the particles' space: their local placement when the particles live in the
    // emitter's space, the world copy otherwise.
    const bool local = (pSystem->iFlags & GFXParticleSystem::kFlagLocalSpace) && pTransform;
    aStepFields.RemoveAll(false);
    for (const GFXParticleField* field : aFields)
    {
        if (!(field->iFlags & GFXParticleField::kFlagEnabled))
            continue;
        FieldInputs in = {field->iKind, 0, field->fStrength, Vector3(), Vector3(), {}, 0.0f};
        if (field->iKind == GFXParticleField::kKindAttractor)
        {
            const auto* attractor = static_cast<const GFXParticleAttractorField*>(field);
            in.iShape = attractor->iShapeType;
            in.vPosition = local ? attractor->aLocalPoints[0] : attractor->aWorldPoints[0];
        }
        else if (field->iKind == GFXParticleField::kKindVortex)
        {
            const auto* vortex = static_cast<const GFXParticleVortexField*>(field);
            in.vPosition = local ? vortex->vLocalPosition : vortex->vWorldPosition;
            in.vAxis = local ? vortex->vLocalAxis : vortex->vWorldAxis;
            const float pulls[6] = {vortex->fRadialPull,   vortex->fRadialPullDamping,   vortex->fAxialDrop,
                                    vortex->fAxialDropDamping, vortex->fOrbitalSpeed, vortex->fOrbitalSpeedDamping};
            std::copy(pulls, pulls + 6, in.aPulls);
        }
        else
        {
            const auto* turbulence = static_cast<const GFXParticleTurbulenceField*>(field);
            in.vPosition = local ? turbulence->vLocalPosition : turbulence->vWorldPosition;
            in.fFrequency = turbulence->fFrequency;
        }
        aStepFields.Add(in);
    }
}

Vector3 GFXParticleSystemInstance::ToWorld(const Vector3& p) const
{
    const StepInputs& s = oStep;
    return s.aToWorld[0] + s.aToWorld[1] * p.x + s.aToWorld[2] * p.y + s.aToWorld[3] * p.z;
}

Vector3 GFXParticleSystemInstance::TurnToWorld(const Vector3& v) const
{
    const StepInputs& s = oStep;
    return s.aTurnToWorld[0] * v.x + s.aTurnToWorld[1] * v.y + s.aTurnToWorld[2] * v.z;
}

void GFXParticleSystemInstance::UpdateBounds(float smoothing)
{
    const bool local = (pSystem->iFlags & GFXParticleSystem::kFlagLocalSpace) && pTransform;
    const auto world = [&](Vector3 p)
    {
        if (local)
            pTransform->LocalToGlobal(p, true, true, true, true);
        return p;
    };
    if (!iLiveCount)
    {
        Vector3 p = vTranslation;
        if (pTransform)
            pTransform->LocalToGlobal(p, true, true, true, true);
        vBoundsMin = vBoundsMax = p;
        return;
    }
    Vector3 low = world(pParticles[0].vPosition), high = low;
    const float spread = float(iLiveCount) - 2.0f;
    const uint32 samples = std::min<uint32>(iLiveCount, 16);
    for (uint32 sample = 0; sample < samples; ++sample)
    {
        const float r = Math::RandomFloat(iRandomState);
        uint32 index = (spread < 1e-6f && spread > -1e-6f) ? 1 : uint32(int32(r * spread + 1.0f));
        index = std::min<uint32>(index, iLiveCount - 1u);
        const Vector3 p = world(pParticles[index].vPosition);
        low = Vector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    const float largest = *std::max_element(pSystem->aSizes, pSystem->aSizes + 4);
    const float margin = largest * fUniformScale * pSystem->fSizeScale * 1.44f;
    low -= Vector3(margin, margin, margin);
    high += Vector3(margin, margin, margin);
    SettleBox(vBoundsMin, vBoundsMax, low, high, smoothing);
}

bool GFXParticleSystemInstance::Save(File& file) const { return SaveBlock(file, pSystem ? pSystem->GetName() : String(), vTranslation, oRotation); }

bool GFXParticleSystemInstance::SaveBlock(File& file, const String& system, const Vector3& translation, const Quaternion& rotation)
{
    if (!file.BeginWriteSection())
        return false;
    file << kBlockVersion << system << translation << rotation;
    file.EndWriteSection();
    return true;
}

bool GFXParticleSystemInstance::Load(File& file)
{
    if (!file.BeginReadSection())
        return false;
    uint8 version = 0;
    String name;
    Vector3 translation;
    Quaternion rotation;
    file >> version >> name >> translation >> rotation;
    const bool whole = !file.HasReadPastEnd();
    file.EndReadSection();
    if (whole)
    {
        vTranslation = translation;
        oRotation = rotation;
    }
    Resource* system = whole ? ResourceSupport::GetNamedResource(CoreServices::GetResourceFactory(), GFXParticleSystem::kResourceType, name) : nullptr;
    if (!system)
        return false;
    SetParticleSystem(static_cast<GFXParticleSystem*>(system));
    system->Release();
    return true;
}

bool GFXParticleSystemInstance::CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const
{
    return pSystem && ResourceSupport::SearchResource(*pSystem, GFXParticleSystem::kResourceType, kind, refs, onlyFlagged);
}
}
