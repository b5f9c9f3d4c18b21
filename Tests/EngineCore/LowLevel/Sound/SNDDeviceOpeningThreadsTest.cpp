/*
 * Checks that a sound device whose output is opened ahead through `StartInit` ends up in the same
 * state as one opened directly by `Init`. The fixture's constructor leaves each test with an open
 * already started, and `Restart` swaps in a fresh device, so both ways of starting can be
 * compared. The tests call `Init`, hand over volumes and a listener, then read the outcome back
 * through getters, OpenAL listener queries or rendered samples.
 */
#include "Tests/Support/NullAudioDrivers.h"
#include "Tests/Support/SoundTestSupport.h"

#include <AL/al.h>

#include <thread>

namespace Quorin::EngineCore::Testing
{
namespace
{
using Quorin::Tools::EncodeOggVorbis;
using Quorin::Tools::MakeSine;

// The sound device whose output opens on a thread of its own (`StartInit`) while the test goes on,
// as the client starts it; every case holds whenever the open ends, before or after the calls.
class SNDDeviceOpeningThreads : private NullAudioDrivers, public SoundTest
{
protected:
    SNDDeviceOpeningThreads() { Restart(true); }

    // A new device, its output opened ahead or not.
    void Restart(bool ahead)
    {
        // Pending loads are run to their end first, then the held resources are released, and only
        // then is the old device deleted. Clearing the list keeps a later restart from releasing
        // the same pointers again.
        while (oFactory.UpdatePendingResources())
            ;
        for (Resource* resource : aHeld)
            resource->Release();
        aHeld.clear();
        Memory::Delete(pDevice, kMemoryTagSounds);
        pDevice = QUORIN_NEW(SNDDevice, kMemoryTagSounds);
        if (ahead)
        {
            EXPECT_TRUE(pDevice->StartInit());
        }
    }

    // What a game's start asks of the device, then a tone played and rendered.
    std::vector<float> StartAndPlay()
    {
        EXPECT_TRUE(pDevice->Init());
        pDevice->SetMasterVolume(0.8f);
        pDevice->SetSoundVolume(0.5f);
        pDevice->Reset();
        pDevice->Update(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f));
        SNDSound* sound = WriteAndLoad<SNDSound>("Tone", EncodeOggVorbis(MakeSine(300.0, 0.5, 22050, 1, 0.5), 22050, 1));
        EXPECT_NE(sound, nullptr);
        const int32 handle = sound ? pDevice->PlaySound(sound, {}) : -1;
        // Channel 16 with serial 1 in the bits above the low eight: 16 | 256 = 272. Only the first
        // sound of a new device gets this number, so each run needs its own device.
        EXPECT_EQ(handle, 16 | (1 << 8));
        return Render(0.3);
    }
};

TEST_F(SNDDeviceOpeningThreads, TheFirstCallThatNeedsTheOutputWaitsForItAndFindsWhatInitWouldHaveLeft)
{
    const std::vector<float> ahead = StartAndPlay();
    Restart(false);
    const std::vector<float> direct = StartAndPlay();
    // Sample for sample: the kept volumes and listener were applied before the tone started.
    EXPECT_EQ(ahead, direct);
    // Two silent renders would be equal as well, so the tone must also be audible.
    EXPECT_GT(Rms(direct, kRate / 10, kRate / 10), 0.1);
}

TEST_F(SNDDeviceOpeningThreads, VolumesAndTheListenerGivenMeanwhileReachTheOutput)
{
    EXPECT_TRUE(pDevice->Init());
    pDevice->SetMasterVolume(0.25f);
    pDevice->SetSoundVolume(1.5f);
    pDevice->SetMusicVolume(0.75f);
    pDevice->Update(Vector3(1.0f, 2.0f, 3.0f), Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(pDevice->IsInitialized());
    EXPECT_FLOAT_EQ(pDevice->GetMasterVolume(), 0.25f);
    // The 1.5 given above is clamped to 1.0, even though it may arrive while the output is still
    // opening.
    EXPECT_FLOAT_EQ(pDevice->GetSoundVolume(), 1.0f);
    EXPECT_FLOAT_EQ(pDevice->GetMusicVolume(), 0.75f);
    // These queries bypass the device and need a current OpenAL context, so they come after the
    // device calls.
    float gain = 0.0f, position[3] = {}, orientation[6] = {};
    alGetListenerf(AL_GAIN, &gain);
    alGetListenerfv(AL_POSITION, position);
    alGetListenerfv(AL_ORIENTATION, orientation);
    EXPECT_FLOAT_EQ(gain, 0.25f);
    EXPECT_EQ(std::vector<float>(position, position + 3), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    // OpenAL returns the forward vector first and the up vector second, the order in which
    // `Update` was given them.
    EXPECT_EQ(std::vector<float>(orientation, orientation + 6), (std::vector<float>{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}));
}

TEST_F(SNDDeviceOpeningThreads, UntilInitTakesItTheDeviceIsUninitialised)
{
    EXPECT_FALSE(pDevice->IsInitialized());
    // A second `StartInit` is refused while the first open is untaken. A volume set before `Init`
    // is dropped, not kept: 0.25 is given, yet 0.5 is read both now and after `Init`.
    EXPECT_FALSE(pDevice->StartInit());
    pDevice->SetMasterVolume(0.25f);
    EXPECT_FLOAT_EQ(pDevice->GetMasterVolume(), 0.5f);
    uint32 sample = 0;
    const uint8 pcm[4] = {};
    EXPECT_FALSE(pDevice->CreateSample(sample, "Raw", pcm, sizeof pcm, true, 1, 22050));
    EXPECT_TRUE(pDevice->Init());
    EXPECT_TRUE(pDevice->IsInitialized());
    EXPECT_FLOAT_EQ(pDevice->GetMasterVolume(), 0.5f);
    EXPECT_TRUE(pDevice->CreateSample(sample, "Raw", pcm, sizeof pcm, true, 1, 22050));
    pDevice->FreeSample(sample);
}

TEST_F(SNDDeviceOpeningThreads, AnOpenNeverTakenIsClosedAtShutdownAndTheNextInitOpensAgain)
{
    // `Shutdown` succeeds although `Init` never took the open, and the full 32 sources afterwards
    // show that the next `Init` opened a complete output.
    EXPECT_TRUE(pDevice->Shutdown());
    EXPECT_FALSE(pDevice->IsInitialized());
    EXPECT_TRUE(pDevice->Init());
    EXPECT_EQ(Backend().GetSourceCount(), 32u);
    // And one the device goes away with.
    Restart(true);
}

TEST_F(SNDDeviceOpeningThreads, AnotherThreadMaySettleItWhileTheGameThreadKeepsSettings)
{
    EXPECT_TRUE(pDevice->Init());
    std::thread reader([this] { EXPECT_EQ(pDevice->GetCapabilities().iMusicChannelCount, 2u); });
    for (int i = 1; i <= 100; ++i)
    {
        pDevice->SetMasterVolume(float(i) / 100.0f);
        pDevice->Update(Vector3(float(i), 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f));
    }
    // The last pass, i = 100, leaves a gain of 100 / 100 = 1.0 and x = 100. Whichever thread
    // settles the open, no older kept value may overwrite these.
    reader.join();
    float gain = 0.0f, position[3] = {};
    alGetListenerf(AL_GAIN, &gain);
    alGetListenerfv(AL_POSITION, position);
    EXPECT_FLOAT_EQ(gain, 1.0f);
    EXPECT_FLOAT_EQ(position[0], 100.0f);
}
}
}
