/*
 * Runs the ocean updater's thread against a main thread that keeps using the same oceans. The
 * first test samples, changes and rebuilds two oceans while their jobs may be running; the second
 * pauses the updater to fill its queue and checks that a job beyond four is refused. Both wait for
 * the oceans to become idle before they finish.
 */
#include "Tests/Support/SceneTestSupport.h"

#include "EngineCore/HighLevel/Scene/SceneOceanUpdater.h"

#include <cmath>
#include <thread>

namespace Quorin::EngineCore
{
namespace
{
// The main thread steps, samples and changes oceans while the updater computes their waves.
class SceneOceanThreads : public Testing::SceneTest
{
protected:
    Scene* NewSea(const char* name, uint16 gridSize)
    {
        Scene* scene = NewScene(name);
        Object* camera = New(Object::kTypeCamera, 0);
        // EXPECT is used here because the ASSERT macros return without a value and so cannot stand
        // in a function that returns a scene.
        EXPECT_TRUE(scene->AddObject(camera));
        Place(camera, Vector3(0.5f, 2.0f, -0.5f));
        scene->SetActiveCamera(camera);
        EXPECT_TRUE(scene->GetOceanManager().Create(gridSize, 1.0f, 4.0f));
        return scene;
    }

    static void WaitUntilIdle(const Scene* scene)
    {
        while (scene->GetOceanManager().IsBusy())
            std::this_thread::yield();
    }

    SceneOceanUpdater* Updater() { return pKernel->GetSceneOceanUpdater(); }
};

TEST_F(SceneOceanThreads, SamplingAndChangingSettingsWhileJobsRunIsSafe)
{
    Scene* seas[2] = {NewSea("North", 32), NewSea("South", 16)};
    uint32 posted = 0;
    for (uint32 frame = 0; frame < 120; ++frame)
    {
        for (Scene* scene : seas)
        {
            SceneOceanManager& ocean = scene->GetOceanManager();
            const bool idle = !ocean.IsBusy();
            ocean.Update(1.0f / 60.0f);
            // Counts an Update that took the ocean from idle to busy. A job that ends before the
            // second look is missed, so the total is a lower bound and is only compared with zero.
            posted += idle && ocean.IsBusy();
            for (float x = -6.0f; x <= 6.0f; x += 1.25f)
            {
                ASSERT_TRUE(std::isfinite(ocean.GetHeight(x, -x * 0.5f)));
                ASSERT_TRUE(std::isfinite(ocean.GetNormal(x, x).y));
            }
            // The amplitude is zero in frames 3, 10, 17 and so on, which flattens the mesh while a
            // job may be in flight. The frequency below stops in frames 5, 16, 27, so the two mix
            // in different ways.
            ocean.SetWavesAmplitude(frame % 7 == 3 ? 0.0f : 1.0f + 0.01f * float(frame));
            ocean.GetSettings().vPosition.y = 0.1f * float(frame % 5);
            ocean.GetSettings().fWavesFrequency = frame % 11 == 5 ? 0.0f : 0.5f;
        }
        // Rebuilding waits for the job in flight.
        if (frame % 40 == 39)
        {
            // Frames 39 and 119 rebuild North, frame 79 rebuilds South.
            ASSERT_TRUE(seas[frame / 40 % 2]->GetOceanManager().Create(16, 0.5f, 6.0f));
        }
    }
    EXPECT_GT(posted, 0u);
    for (Scene* scene : seas)
    {
        WaitUntilIdle(scene);
        scene->GetOceanManager().Destroy(false);
        EXPECT_FALSE(scene->GetOceanManager().Exists());
    }
}

TEST_F(SceneOceanThreads, AFifthJobIsRefusedAndLeavesItsSceneIdle)
{
    SceneOceanUpdater* updater = Updater();
    ASSERT_NE(updater, nullptr);
    Scene* seas[5] = {NewSea("A", 4), NewSea("B", 4), NewSea("C", 4), NewSea("D", 4), NewSea("E", 4)};
    // The thread runs once it has had a job; paused, it takes no more.
    ASSERT_TRUE(updater->AddJob(seas[0], Vector3()));
    WaitUntilIdle(seas[0]);
    updater->RequestPause();
    while (!updater->IsPaused())
        std::this_thread::yield();
    // The queue has to be empty before the four jobs below, or one of them would be refused too
    // early.
    while (updater->GetJobCount())
        std::this_thread::yield();

    for (uint32 i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(updater->AddJob(seas[i], Vector3(float(i), 0.0f, 0.0f)));
        EXPECT_TRUE(seas[i]->GetOceanManager().IsBusy());
    }
    EXPECT_FALSE(updater->AddJob(seas[4], Vector3()));
    // A refused job must not leave its scene marked busy, since nothing would clear the mark and
    // the wait below would never end.
    EXPECT_FALSE(seas[4]->GetOceanManager().IsBusy());
    EXPECT_EQ(updater->GetJobCount(), 4u);

    updater->Resume();
    for (Scene* scene : seas)
        WaitUntilIdle(scene);
    while (updater->GetJobCount())
        std::this_thread::yield();
    // The refusal was for lack of room: the same scene is accepted once the queue has drained.
    EXPECT_TRUE(updater->AddJob(seas[4], Vector3()));
    WaitUntilIdle(seas[4]);
}
}
}
