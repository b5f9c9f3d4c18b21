/*
 * Checks that Reinit on an object stops a looping or running sound of its controller while the
 * controller itself stays usable.
 */
#include "EngineCore/HighLevel/Object/Object.h"
#include "Tests/EngineCore/HighLevel/Sound/SoundControllerTestSupport.h"

namespace Quorin::EngineCore::Testing
{
namespace
{
using SoundControllerTest = SoundControllerTestOn<SoundKernelTest>;

// The scene's reinitialisation silences every object.
TEST_F(SoundControllerTest, ReinitialisingTheOwnerStopsItsSounds)
{
    Object owner;
    ASSERT_TRUE(owner.CreateSoundController());
    SoundController* controller = owner.GetSoundController();
    controller->SetSoundBank(pBank);
    controller->Play(0, 1.0f, true, 1.0f);
    // Makes sure the sound did start; otherwise the check after Reinit would prove nothing.
    ASSERT_TRUE(controller->IsPlaying(0));
    owner.Reinit();
    EXPECT_FALSE(controller->IsPlaying(0));
    owner.DestroySoundController();
}
}
}
