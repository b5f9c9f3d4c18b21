#pragma once

#include "EngineCore/LowLevel/Core/ResourceRef.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Math.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXParticle.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderable.h"

#include <atomic>

namespace Quorin::EngineCore
{
class File;
class GFXParticleField;
class GFXParticleScene;
class GFXParticleSystem;
class GFXParticleSystemUpdater;
class Transform;

// One emitter of one object: plays a shared `GFXParticleSystem`, owns its live particles and the
// work copy a simulation step runs on, and hands steps to the updater thread unless its system asks
// for the main thread. A step reads only what the main thread handed it (`StepInputs`), so the
// object, its fields and the scripts' factors may change while it runs.
class GFXParticleSystemInstance : public GFXRenderable, public TaggedObject<kMemoryTagParticles>
{
public:
    enum State : uint16
    {
        kStateStopped = 0x1,
        kStatePaused = 0x2,
        kStateResetRequested = 0x4,
        kStateHandedOver = 0x8,
        kStateStepDone = 0x10,
        kStateBurstDone = 0x20,
        kStateAsleep = 0x40,
        kStateNewResults = 0x80,
        kStatePreRunDone = 0x100,
    };
    enum Option : uint16
    {
        kOptionKillBox = 0x2,
        kOptionCustomForce = 0x4,
    };
    static constexpr uint8 kBlockVersion = 1;
    // Emitters not drawn for this long step on one frame in four.
    static constexpr float kUnseenDelay = 0.5f;
    // The most steps of the pre-run of a negative start delay.
    static constexpr float kMaxPreRunSteps = 100.0f;
    // No limit raises an emitter's particle storage above this, whatever a script or the game options ask.
    static constexpr uint16 kMaxCapacity = 8192;

    using Particle = GFXParticle;

    GFXParticleSystemInstance();
    ~GFXParticleSystemInstance() override;
    GFXParticleSystemInstance(const GFXParticleSystemInstance&) = delete;
    GFXParticleSystemInstance& operator=(const GFXParticleSystemInstance&) = delete;

    // The updater that steps every emitter whose system allows it; without one steps run on the
    // main thread. The kernel sets it.
    static void SetUpdater(GFXParticleSystemUpdater* updater) { pUpdater = updater; }
    [[nodiscard]] static GFXParticleSystemUpdater* GetUpdater() { return pUpdater; }

    // The same system does nothing. A system that does not start by itself stops the instance. A
    // step in flight is waited for: it reads the old system.
    void SetParticleSystem(GFXParticleSystem* system);
    [[nodiscard]] GFXParticleSystem* GetParticleSystem() const { return pSystem; }

    void Start();
    void Pause();
    void Stop();
    void Reset();
    // One frame of `frameTime` seconds; true while particles live. `scene` may be null.
    bool Update(float frameTime, bool forced, GFXParticleScene* scene);
    // One step over the work array: by `Update`, or by the updater thread.
    void Simulate(float step, bool forced, GFXParticleScene* scene);

    // The emitter's own random sequence, which decides everything random of its particles.
    void SetRandomSeed(uint32 seed);

    void AddField(GFXParticleField* field);
    void RemoveField(GFXParticleField* field);
    [[nodiscard]] uint32 GetFieldCount() const { return aFields.GetCount(); }
    [[nodiscard]] uint32 GetPendingFieldChangeCount() const { return aPendingFieldAdditions.GetCount() + aPendingFieldRemovals.GetCount(); }

    [[nodiscard]] uint16 GetState() const { return iState.load(std::memory_order_acquire); }
    [[nodiscard]] uint16 GetOptions() const { return iOptions; }
    [[nodiscard]] const Particle* GetParticles() const { return pParticles; }
    [[nodiscard]] uint16 GetParticleCount() const { return iLiveCount; }
    [[nodiscard]] uint16 GetCapacity() const { return iCapacity; }
    [[nodiscard]] uint16 GetSpawnedCount() const { return iSpawnedCount; }
    [[nodiscard]] float GetElapsedEmissionTime() const { return fElapsedTime; }
    [[nodiscard]] float GetStartTime() const { return fStartTime; }
    [[nodiscard]] uint8 GetFrameSlot() const { return iFrameSlot; }
    [[nodiscard]] const Vector3& GetBoundsMin() const { return vBoundsMin; }
    [[nodiscard]] const Vector3& GetBoundsMax() const { return vBoundsMax; }

    // Values from scripts: a value that is not a number counts as the lowest allowed.
    void SetOpacity(float opacity) { fOpacity = Math::Clamp(opacity, 0.0f, 1.0f); }
    [[nodiscard]] float GetOpacity() const { return fOpacity; }
    void SetGenerationRateFactor(float factor) { fGenerationRateFactor = Math::Clamp(factor, 0.0f, 1.0f); }
    [[nodiscard]] float GetGenerationRateFactor() const { return fGenerationRateFactor; }
    void SetUniformScale(float scale) { fUniformScale = Math::Clamp(scale, 0.0f, kMaxFactor); }
    [[nodiscard]] float GetUniformScale() const { return fUniformScale; }
    void SetLifeTimeFactor(float factor) { fLifeTimeFactor = Math::Clamp(factor, 0.0001f, kMaxFactor); }
    [[nodiscard]] float GetLifeTimeFactor() const { return fLifeTimeFactor; }
    // 8 x the scripts' factor.
    void SetInitialSpeedFactor(float factor) { fInitialSpeed = 8.0f * Math::Clamp(factor, 0.0f, kMaxFactor); }
    [[nodiscard]] float GetInitialSpeed() const { return fInitialSpeed; }
    void SetInitialCountFactor(float factor) { fInitialCountFactor = Math::Clamp(factor, 0.0f, kMaxFactor); }
    [[nodiscard]] float GetInitialCountFactor() const { return fInitialCountFactor; }
    void SetParticleLimit(uint16 limit) { iParticleLimit = limit; }
    [[nodiscard]] uint16 GetParticleLimit() const { return iParticleLimit; }
    void SetKillBox(const Vector3& minimum, const Vector3& maximum, bool enabled);
    [[nodiscard]] const Vector3& GetKillBoxMin() const { return vKillMin; }
    [[nodiscard]] const Vector3& GetKillBoxMax() const { return vKillMax; }
    void SetCustomForce(const Vector3& force, bool enabled);
    [[nodiscard]] const Vector3& GetCustomForce() const { return vCustomForce; }

    // The instance block of the owner's record: true only when it named a system that could be set.
    bool Load(File& file);
    bool Save(File& file) const;
    // The block of an emitter playing the system named `system`, as `Save` writes it.
    static bool SaveBlock(File& file, const String& system, const Vector3& translation, const Quaternion& rotation);
    // The system, then what the system refers to, as `Resource::CollectReferencedResources`.
    bool CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const;

    Vector3 vTranslation;
    Quaternion oRotation;
    const Transform* pTransform = nullptr;

private:
    // What a step reads besides the system and the particles, copied on the main thread when the
    // step is handed over.
    struct FieldInputs
    {
        uint8 iKind;
        uint8 iShape;
        float fStrength;
        Vector3 vPosition;
        Vector3 vAxis;
        float aPulls[6];
        float fFrequency;
    };
    static constexpr float kMaxFactor = 3.4e38f;

    struct StepInputs
    {
        GFXParticleSystem* pSystem = nullptr;
        float fElapsedTime = 0.0f;
        float fStartTime = 0.0f;
        float fGenerationRateFactor = 1.0f;
        float fUniformScale = 1.0f;
        float fLifeTimeFactor = 1.0f;
        float fInitialSpeed = 8.0f;
        float fInitialCountFactor = 1.0f;
        uint16 iOptions = 0;
        bool bRotationEnabled = true;
        uint32 iAmbientColor = 0xFFFFFFFF;
        Vector3 vTranslation;
        Quaternion oRotation;
        Vector3 vKillMin;
        Vector3 vKillMax;
        Vector3 vCustomForce;
        // The owner's transform as an affine map: full (origin then axes) and rotation and shear only.
        bool bHasTransform = false;
        Vector3 aToWorld[4];
        Vector3 aTurnToWorld[3];
    };

    void FreeParticles();
    bool AllocateParticles(uint16 capacity);
    void WaitForStep() const;
    [[nodiscard]] bool IsStepInFlight() const;
    void SetStateBits(uint16 bits) { iState.fetch_or(bits, std::memory_order_acq_rel); }
    void ClearStateBits(uint16 bits) { iState.fetch_and(uint16(~bits), std::memory_order_acq_rel); }
    void ApplyPendingFieldChanges();
    void PrepareStep(GFXParticleScene* scene);
    void TakeResults(float smoothing);
    void UpdateBounds(float smoothing);
    void Emit(float step);
    void SpawnParticle();
    [[nodiscard]] Vector3 ToWorld(const Vector3& p) const;
    [[nodiscard]] Vector3 TurnToWorld(const Vector3& v) const;

    static inline GFXParticleSystemUpdater* pUpdater = nullptr;

    std::atomic<uint16> iState{0};
    uint16 iOptions = 0;
    GFXParticleSystem* pSystem = nullptr;
    Particle* pParticles = nullptr;
    uint16 iCapacity = 0;
    uint16 iLiveCount = 0;
    float fEmissionAccumulator = 0.0f;
    float fStartTime = 0.0f;
    float fElapsedTime = 0.0f;
    float fGenerationRateFactor = 1.0f;
    float fUniformScale = 1.0f;
    float fLifeTimeFactor = 1.0f;
    float fInitialSpeed = 8.0f;
    float fInitialCountFactor = 1.0f;
    float fOpacity = 1.0f;
    uint8 iFrameSlot = 0;
    uint16 iParticleLimit = 8192;
    Vector3 vBoundsMin;
    Vector3 vBoundsMax;
    Vector3 vKillMin = Vector3(-9999.0f, -9999.0f, -9999.0f);
    Vector3 vKillMax = Vector3(9999.0f, 9999.0f, 9999.0f);
    Vector3 vCustomForce;
    Particle* pWorkParticles = nullptr;
    uint16 iWorkCount = 0;
    uint16 iSpawnedCount = 0;
    float fPendingTime = 0.0f;
    // A pause during a step clears the accumulator when the results come back.
    bool bClearAccumulator = false;
    uint32 iRandomState;
    Array<GFXParticleField*, kMemoryTagParticles> aFields;
    Array<GFXParticleField*, kMemoryTagParticles> aPendingFieldAdditions;
    Array<GFXParticleField*, kMemoryTagParticles> aPendingFieldRemovals;
    StepInputs oStep;
    Array<FieldInputs, kMemoryTagParticles> aStepFields;
};
}
