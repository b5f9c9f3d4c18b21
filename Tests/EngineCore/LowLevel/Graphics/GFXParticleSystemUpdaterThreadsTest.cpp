/*
 * Runs emitters whose steps are done on the updater's thread and checks them against the main
 * thread, under constant change and after idleness. An Update takes in the result of the step
 * handed over before, applies waiting field changes and hands over the next step, so results
 * appear one Update late. Where a test needs a fixed outcome it calls WaitForAll between two
 * updates; elsewhere it leaves steps in flight on purpose. The fixture sets its updater for all
 * instances and takes it away again before it is destroyed.
 */
#include "EngineCore/LowLevel/Foundation/Noise.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleAttractorField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleTurbulenceField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleVortexField.h"
#include "Tests/EngineCore/LowLevel/Graphics/ParticleFixtures.h"
#include "Tests/Support/FakeClock.h"
#include "Tests/Support/RecordingTextureHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Particle = GFXParticleSystemInstance::Particle;

// Everything random at once: every shape draw, every variation, spin, a custom force and fields.
void MakeBusySystem(GFXParticleSystemSettings& s, uint8 shape)
{
    // Members not set below keep their defaults. The flags are overwritten here, so a caller adds
    // its own flags afterwards.
    s = GFXParticleSystemSettings();
    s.iFlags = GFXParticleSystem::kFlagAutoStart | GFXParticleSystem::kFlagRandomRotation;
    s.iEmitterShape = shape;
    s.fEmitterAngle = 0.7f;
    s.fEmitterRadius = 2.0f;
    s.iParticleLimit = 200;
    s.iInitialBurst = 40;
    s.iEmissionRate = 90;
    s.iGravity = 20;
    s.iDrag = 10;
    s.iRotationSpeed = 30;
    s.iLife = 40;
}

// Compares exactly and without a tolerance, because the same seed and the same steps must give the
// same bits of result on either thread. A value that is not a number differs from itself and fails
// as well.
bool SameParticle(const Particle& a, const Particle& b)
{
    return a.fAge == b.fAge && a.vPosition == b.vPosition && a.fSize == b.fSize && a.iColor == b.iColor && a.vVelocity == b.vVelocity &&
           a.iLife == b.iLife && a.iGravity == b.iGravity && a.iRotation == b.iRotation && a.iSpin == b.iSpin && a.iSizeFactor == b.iSizeFactor &&
           a.iForceFactor == b.iForceFactor;
}

class GFXParticleSystemUpdaterThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The noise is prepared before an emitter with a turbulence field can step.
        Noise::Init();
        oHost.oFactory.SetCreateFunction(GFXParticleSystem::kResourceType, &GFXParticleSystem::Create);
        GFXParticleSystemInstance::SetUpdater(&oUpdater);
    }
    // The instances share one static pointer to the updater, which is a member of this fixture and
    // must not be used after it.
    void TearDown() override { GFXParticleSystemInstance::SetUpdater(nullptr); }

    GFXParticleSystem* NewSystem(uint8 shape, uint32 extraFlags)
    {
        GFXParticleSystem* system = Testing::NewParticleSystem(oHost.oFactory);
        MakeBusySystem(*system, shape);
        // Has to follow MakeBusySystem, which replaces the flags.
        system->iFlags |= extraFlags;
        return system;
    }
    // Waits until the updater's thread has stopped on its own pause, frame after frame of its loop.
    void WaitUntilAsleep()
    {
        while (!oUpdater.IsPaused())
            std::this_thread::yield();
    }

    Testing::RecordingTextureHost oHost;
    GFXParticleSystemUpdater oUpdater;
};

TEST_F(GFXParticleSystemUpdaterThreads, SeededRunsGiveTheSameParticlesOnTheMainThreadAndOnTheUpdater)
{
    GFXParticleVortexField* vortex = new (QUORIN_HERE) GFXParticleVortexField();
    vortex->vWorldPosition = Vector3(1.0f, 0.0f, 0.0f);
    GFXParticleTurbulenceField* turbulence = new (QUORIN_HERE) GFXParticleTurbulenceField();
    turbulence->fFrequency = 8.0f;
    for (uint8 shape = 0; shape <= 5; ++shape)
    {
        SCOPED_TRACE(testing::Message() << "shape " << int(shape));
        // The two systems differ in one flag: with it the instance steps inside its own Update,
        // without it the step goes to the updater.
        GFXParticleSystem* mainSystem = NewSystem(shape, GFXParticleSystem::kFlagMainThread);
        GFXParticleSystem* threadSystem = NewSystem(shape, 0);
        GFXParticleSystemInstance onMain, onUpdater;
        for (GFXParticleSystemInstance* instance : {&onMain, &onUpdater})
        {
            instance->SetCustomForce(Vector3(0.0f, 3.0f, 1.0f), true);
            // A turn of 45 degrees about y: the sine and cosine of 22.5 degrees.
            instance->oRotation = Quaternion(0.0f, 0.38268343f, 0.0f, 0.92387953f);
            instance->AddField(vortex);
            instance->AddField(turbulence);
        }
        // The seeds are equal within a pair and change with the shape, so both instances draw the
        // same random numbers.
        Testing::Attach(onMain, mainSystem, 1234 + shape);
        Testing::Attach(onUpdater, threadSystem, 1234 + shape);

        // The updater's results of a frame's step come back at the next frame.
        std::vector<Particle> previous;
        uint32 compared = 0;
        for (uint32 frame = 0; frame < 40; ++frame)
        {
            // Steps run through 0.02, 0.025, 0.03, 0.035 and 0.04 s, the same for both instances
            // in a frame.
            const float step = 0.02f + 0.005f * float(frame % 5);
            onMain.Update(step, false, nullptr);
            onUpdater.Update(step, false, nullptr);
            // In frame 0 the updater has returned nothing yet and `previous` is empty, so both
            // counts are 0.
            ASSERT_EQ(onUpdater.GetParticleCount(), previous.size());
            for (size_t i = 0; i < previous.size(); ++i)
                ASSERT_TRUE(SameParticle(onUpdater.GetParticles()[i], previous[i])) << "frame " << frame << " particle " << i;
            compared += uint32(previous.size());
            // Without this wait the step might still be running at the next Update, and the result
            // would come back a frame later than the comparison expects.
            oUpdater.WaitForAll();
            // Saved after the comparison, since the updater returns this frame's step at the next
            // one.
            previous.assign(onMain.GetParticles(), onMain.GetParticles() + onMain.GetParticleCount());
        }
        // Empty emitters would pass the comparisons above, so a minimum of compared particles is
        // asked for.
        EXPECT_GT(compared, 1000u);
        onMain.SetParticleSystem(nullptr);
        onUpdater.SetParticleSystem(nullptr);
        mainSystem->Release();
        threadSystem->Release();
    }
    vortex->Release();
    turbulence->Release();
}

// There is no wait inside the loop, so emitters are destroyed, reset and given or denied a field
// while their steps may be running.
TEST_F(GFXParticleSystemUpdaterThreads, EmittersComeAndGoWhileTheUpdaterSteps)
{
    GFXParticleSystem* system = NewSystem(GFXParticleSystem::kShapeSphere, 0);
    GFXParticleAttractorField* attractor = new (QUORIN_HERE) GFXParticleAttractorField(GFXParticleAttractorField::kShapeTypePoint);
    std::vector<std::unique_ptr<GFXParticleSystemInstance>> emitters;
    uint32 seed = 1;
    for (uint32 frame = 0; frame < 300; ++frame)
    {
        // A new emitter every frame, the oldest of eight leaves; fields join and leave steps in flight.
        emitters.emplace_back(new (QUORIN_HERE) GFXParticleSystemInstance());
        emitters.back()->SetRandomSeed(seed++);
        emitters.back()->SetParticleSystem(system);
        // The oldest emitter may still have a step in flight from the last frame when it is
        // destroyed here.
        if (emitters.size() > 8)
            emitters.erase(emitters.begin());
        for (size_t i = 0; i < emitters.size(); ++i)
        {
            if ((frame + i) % 3 == 0)
                emitters[i]->AddField(attractor);
            else if ((frame + i) % 5 == 0)
                emitters[i]->RemoveField(attractor);
            if ((frame + i) % 17 == 0)
                emitters[i]->Reset();
            emitters[i]->Update(0.016f, false, nullptr);
        }
    }
    oUpdater.WaitForAll();
    for (auto& emitter : emitters)
    {
        // Takes in the finished step, after which the particle count must still fit the storage.
        emitter->Update(0.016f, false, nullptr);
        EXPECT_LE(emitter->GetParticleCount(), emitter->GetCapacity());
    }
    // The updates above may have handed over new steps, so the emitters can go with steps in
    // flight, and even then they must give back their references to the attractor.
    emitters.clear();
    EXPECT_EQ(attractor->GetReferenceCount(), 1u);
    attractor->Release();
    system->Release();
}

TEST_F(GFXParticleSystemUpdaterThreads, FieldChangesWaitForTheStepInFlight)
{
    // The step stops in its terrain query until the test lets it go.
    std::atomic<bool> inStep{false}, release{false};
    Testing::StubParticleScene scene;
    scene.fnTerrain = [&](float, float, float& height, Vector3& normal)
    {
        inStep = true;
        while (!release)
            std::this_thread::yield();
        height = -1000.0f;
        normal = Vector3(0.0f, 1.0f, 0.0f);
        return true;
    };
    GFXParticleSystem* system = NewSystem(GFXParticleSystem::kShapePoint, GFXParticleSystem::kFlagTerrainCollisions);
    GFXParticleVortexField* kept = new (QUORIN_HERE) GFXParticleVortexField();
    GFXParticleVortexField* added = new (QUORIN_HERE) GFXParticleVortexField();
    GFXParticleVortexField* dropped = new (QUORIN_HERE) GFXParticleVortexField();
    GFXParticleSystemInstance emitter;
    emitter.AddField(kept);
    emitter.AddField(dropped);
    Testing::Attach(emitter, system, 5);
    // The terrain query is reached because the system has the terrain flag, a scene is passed and
    // the burst gives particles in the first step.
    emitter.Update(0.02f, false, &scene);
    // From here on the step is surely running and holds on to the fields it started with.
    while (!inStep)
        std::this_thread::yield();

    emitter.AddField(added);
    emitter.RemoveField(dropped);
    // Removing and adding back again cancels the removal.
    emitter.RemoveField(kept);
    emitter.AddField(kept);
    EXPECT_EQ(emitter.GetFieldCount(), 2u);
    // The two are the addition of `added` and the removal of `dropped`; the two calls on `kept`
    // leave nothing to do.
    EXPECT_EQ(emitter.GetPendingFieldChangeCount(), 2u);
    // An addition takes its reference at once, while a removal gives its reference back after the
    // step, which may still use the field.
    EXPECT_EQ(added->GetReferenceCount(), 2u);
    EXPECT_EQ(dropped->GetReferenceCount(), 2u);
    // A second frame during the step only gathers time.
    EXPECT_TRUE(emitter.GetState() & GFXParticleSystemInstance::kStateHandedOver);
    // Must return without waiting for the step: the step is let go on the next line, so a wait
    // here would not end.
    emitter.Update(0.02f, false, &scene);
    release = true;
    oUpdater.WaitForAll();
    // Takes in the finished step and applies the waiting changes: the fields go from `kept` and
    // `dropped` to `kept` and `added`.
    emitter.Update(0.02f, false, &scene);
    EXPECT_EQ(emitter.GetFieldCount(), 2u);
    EXPECT_EQ(emitter.GetPendingFieldChangeCount(), 0u);
    EXPECT_EQ(dropped->GetReferenceCount(), 1u);
    EXPECT_EQ(kept->GetReferenceCount(), 2u);
    emitter.SetParticleSystem(nullptr);
    // The last Update may have handed over another step that uses the scene and the two signals,
    // all of them locals, so it has to finish first.
    oUpdater.WaitForAll();
    for (GFXParticleVortexField* field : {kept, added, dropped})
        field->Release();
    system->Release();
}

TEST_F(GFXParticleSystemUpdaterThreads, ManyStepsInOneFrameAndAWakeAfterIdleness)
{
    // Made before the updater gets its first step, so that the thread's idle time runs on the
    // test's clock.
    Quorin::Testing::FakeClock clock;
    GFXParticleSystem* system = NewSystem(GFXParticleSystem::kShapeCone, 0);
    // More than the 512 steps the arrays start with.
    std::vector<std::unique_ptr<GFXParticleSystemInstance>> emitters;
    for (uint32 i = 0; i < 600; ++i)
    {
        emitters.emplace_back(new (QUORIN_HERE) GFXParticleSystemInstance());
        Testing::Attach(*emitters.back(), system, i + 1);
    }
    // Hands over 600 steps with no wait between them, so the arrays may have to grow while the
    // thread is working.
    for (auto& emitter : emitters)
        emitter->Update(0.05f, false, nullptr);
    EXPECT_TRUE(oUpdater.IsRunning());
    oUpdater.WaitForAll();
    // The steps are finished but not taken in, which happens at the next Update; both bits must be
    // set on each of the 600 emitters.
    for (auto& emitter : emitters)
        ASSERT_EQ(emitter->GetState() & 0x18, 0x18);

    // Ten seconds without work put the thread to sleep; the next step wakes it.
    clock.Advance(11000000);
    WaitUntilAsleep();
    emitters[0]->Update(0.05f, false, nullptr);
    // These particles come from the first step, taken in by the Update above, which also hands
    // over the step that wakes the thread.
    EXPECT_TRUE(emitters[0]->GetParticleCount() > 0);
    oUpdater.WaitForAll();
    // Shows that the woken thread finished the new step.
    EXPECT_EQ(emitters[0]->GetState() & 0x18, 0x18);
    emitters.clear();
    system->Release();
}
}
}
