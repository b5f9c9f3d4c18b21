/*
 * Loads the sample game's animation bank from the folder beside the test program and checks its
 * clip's name, key range and sampled root motion. The fixture points the root path at that folder
 * before the bank is looked up by name.
 */
#include "Tests/Support/AnimationTestSupport.h"

#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "Tests/Support/BuiltPaths.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
using Testing::NearlyEqual;

class AnimSampleTest : public Testing::AnimationResourceTest
{
protected:
    // The path is passed by address, so the member must stay alive while it is in use; it is
    // already initialised when this body runs.
    AnimSampleTest() { CoreServices::SetRootPath(&sSampleRoot); }

    String sSampleRoot = Quorin::Testing::BesideTestProgram(QUORIN_SAMPLE_FOLDER "/").c_str();
};

// The sample game's folder as qelanim wrote it: its bank resolves clip 0 to the wave.
TEST_F(AnimSampleTest, TheSampleBankPlaysTheWave)
{
    AnimBank* bank = GetBank("Hello");
    ASSERT_NE(bank, nullptr);
    const AnimClip* wave = bank->GetClip(0);
    ASSERT_NE(wave, nullptr);
    EXPECT_STREQ(wave->GetName().GetBuffer(), "Wave");
    EXPECT_EQ(wave->GetFirstKeyFrame(), 0u);
    EXPECT_EQ(wave->GetLastKeyFrame(), 30u);
    // Channels are found by the CRC of their name; 4 is the length of "Root".
    const AnimChannel* root = wave->GetChannel(Crc32::Compute(4, "Root", 0));
    ASSERT_NE(root, nullptr);
    Vector3 position;
    ASSERT_TRUE(root->GetTranslationTrack()->Evaluate(7.5f, position));
    EXPECT_TRUE(NearlyEqual(position, Vector3(0, 0.25f, 0)));
    // An eighth of a turn about y, from 16-bit rotations.
    Quaternion rotation;
    ASSERT_TRUE(root->GetRotationTrack()->Evaluate(7.5f, rotation));
    EXPECT_TRUE(NearlyEqual(rotation, Quaternion(0, 0.38268343f, 0, 0.92387953f), 2e-4f));
    bank->Release();
}
}
}
