/*
 * Checks that --animation and --animation-setting put an animation controller into an object
 * record that the engine loads just as it was given, and that what would not survive is refused.
 * ApplyAll hands the options to ObjectAnimationOptions::Apply one by one; accepted records pass
 * through WriteRecord and Reload, so the values are read from the loaded AnimController. The
 * record's version has to be set before the options, since Apply judges a setting by what that
 * version can hold. CheckComplete then judges the two update intervals together, which no single
 * option can.
 */
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "Tests/Support/AnimControllerTestSupport.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Object/ObjectAnimationOptions.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::EngineCore::Testing
{
namespace
{
using Tools::ObjectAnimationOptions;
using Tools::ObjectRecordDescription;

using ObjectAnimationOptionsTest = ObjectAnimationTest;

// The options in order on a record of `version`; the first refused stops them.
bool ApplyAll(ObjectRecordDescription& record, std::initializer_list<std::pair<const char*, const char*>> options)
{
    // Cleared first, so that a refusal read afterwards belongs to these options. The record is not
    // put back when one of them is refused.
    Tools::ToolArguments::ClearRefusal();
    for (const auto& [option, value] : options)
        if (!ObjectAnimationOptions::Apply(option, value, record))
            return false;
    return true;
}

// Flags by name or number and the thinning settings load as given, at the newest version and at the
// oldest that keeps each unchanged; settings given before a later --animation are dropped with it.
TEST_F(ObjectAnimationOptionsTest, SettingsLoadAsGiven)
{
    // The bank has to exist, because a controller whose bank is not found is dropped as the record
    // loads.
    ASSERT_NE(NewResource(AnimBank::kResourceType, "Walkers/Bank"), nullptr);
    const struct
    {
        // The versions sit at the edges of what a record can hold: 51 is the first with channel
        // flags, 49 the first that can leave out playback, 41 the first that can leave out
        // ignore-joint-scale, and 37 the first with controller settings at all.
        uint8 iVersion;
        const char* pFlags;
        // The bits add up by name: pose-when-hidden is 0x1, ignore-joint-scale 0x2 and playback
        // 0x4, so the three give 0x7. The two channel flags add 0x60, which makes 0x61 with
        // pose-when-hidden.
        uint32 iFlags;
    } cases[] = {
        {52, "pose-when-hidden+channel-incremental+channel-no-scale", 0x61},
        {52, "none", 0x0},
        {51, "0xFF", 0xFF},
        {49, "ignore-joint-scale", 0x2},
        {48, "playback+ignore-joint-scale", 0x6},
        {41, "playback", 0x4},
        {40, "playback+ignore-joint-scale+pose-when-hidden", 0x7},
        {37, "0x6", 0x6},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.pFlags);
        ObjectRecordDescription record;
        record.iVersion = test.iVersion;
        // The controller comes first, as a setting without one is refused; the text after the
        // colon becomes its object channel. The joined flags text is a temporary string, and its
        // c_str stays valid until the call has returned.
        ASSERT_TRUE(ApplyAll(record, {{"--animation", "Walkers/Bank:Root"},
                                      {"--animation-setting", "near-interval=0.05"},
                                      {"--animation-setting", "far-interval=0.5"},
                                      {"--animation-setting", "near-size=0.4"},
                                      {"--animation-setting", "far-size=0.1"},
                                      {"--animation-setting", (std::string("flags=") + test.pFlags).c_str()}}))
            << Tools::ToolArguments::GetRefusal();
        Object* object = Reload(WriteRecord(record));
        const AnimController* controller = object->GetAnimController();
        ASSERT_NE(controller, nullptr);
        EXPECT_STREQ(controller->GetObjectChannel().GetBuffer(), "Root");
        EXPECT_EQ(controller->GetFlags(), test.iFlags);
        // Compared exactly: the option text has to parse to the same float as the literal here,
        // and the record has to keep it without rounding.
        EXPECT_EQ(controller->GetNearUpdateInterval(), 0.05f);
        EXPECT_EQ(controller->GetFarUpdateInterval(), 0.5f);
        EXPECT_EQ(controller->GetNearScreenSize(), 0.4f);
        EXPECT_EQ(controller->GetFarScreenSize(), 0.1f);
    }

    ObjectRecordDescription replaced;
    // Naming the same bank again still counts as a new controller, so flags=none is lost and the
    // defaults come back.
    ASSERT_TRUE(ApplyAll(replaced, {{"--animation", "Walkers/Bank"}, {"--animation-setting", "flags=none"}, {"--animation", "Walkers/Bank"}}));
    const AnimController* controller = Reload(WriteRecord(replaced))->GetAnimController();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetFlags(), AnimController::kDefaultFlags);
    EXPECT_EQ(controller->GetFarUpdateInterval(), AnimController::kDefaultFarUpdateInterval);
}

// The engine thins poses only with the far interval above the near one: a near interval above 0
// with a far one not above it would be ignored, and leaves the object incomplete, whatever order the
// two came in.
TEST_F(ObjectAnimationOptionsTest, ThinningTheEngineWouldIgnoreIsIncomplete)
{
    const struct
    {
        // The setting applied first. Two rows put the far interval here and the near one second,
        // to try the other order.
        const char* pNear;
        const char* pFar;
        // Equal intervals of 0.5 fail, since the far one has to be strictly above. Two zeros pass,
        // because a near interval of 0 asks for no thinning that could be lost.
        bool bComplete;
    } cases[] = {
        {"near-interval=1", "far-interval=0.5", false},
        {"near-interval=0.5", "far-interval=0.5", false},
        {"far-interval=0.5", "near-interval=1", false},
        {"near-interval=1", "far-interval=2", true},
        {"near-interval=0", "far-interval=0", true},
        {"far-interval=0", "near-interval=0", true},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(std::string(test.pNear) + " " + test.pFar);
        ObjectRecordDescription record;
        // Each setting is accepted by itself even where the pair does not fit, since a later
        // option may still change the other half; only CheckComplete looks at both.
        ASSERT_TRUE(ApplyAll(record, {{"--animation", "Walkers/Bank"}, {"--animation-setting", test.pNear}, {"--animation-setting", test.pFar}}));
        EXPECT_EQ(ObjectAnimationOptions::CheckComplete(record), test.bComplete);
    }
    ObjectRecordDescription unanimated;
    // Written to the field directly, as Apply takes no setting without a controller. With no
    // controller in the record the interval has no effect, so the record counts as complete.
    unanimated.oAnimation.fNearUpdateInterval = 1.0f;
    EXPECT_TRUE(ObjectAnimationOptions::CheckComplete(unanimated));
}

// A refusal names why: a setting without a controller, an unknown key, bits the engine does not
// define, values out of range, and what a version cannot hold or would change as it loads.
TEST_F(ObjectAnimationOptionsTest, RefusesWhatTheEngineWouldChangeOrTheVersionLacks)
{
    const struct
    {
        // Where the version is the reason, it is the last one that cannot hold the value: 50 for
        // channel flags, 48 for a controller that does not play, 36 for any setting, 29 for an
        // object channel.
        uint8 iVersion;
        // Whether a controller is given first.
        bool bAnimated;
        const char* pOption;
        const char* pValue;
        // A part of the refusal, enough to tell which check refused; inf and nan have to fail the
        // same range check as -0.1.
        const char* pReason;
    } cases[] = {
        {52, false, "--animation-setting", "flags=playback", "the object has no animation controller: give --animation first"},
        {52, true, "--animation-setting", "speed=2", "'speed' is none of: flags"},
        {52, true, "--animation-setting", "flags", "takes KEY=VALUE"},
        {52, true, "--animation-setting", "flags=0x100", "'0x100' holds bits beyond 0xff, the flags the engine reads"},
        {52, true, "--animation-setting", "flags=playback+loop", "'loop' is none of:"},
        {52, true, "--animation-setting", "flags=playback+", "is not a number or flag names joined by '+'"},
        {52, true, "--animation-setting", "near-interval=-0.1", "'-0.1' is not a number from 0 to"},
        {52, true, "--animation-setting", "far-interval=inf", "'inf' is not a number from 0 to"},
        {52, true, "--animation-setting", "far-interval=nan", "'nan' is not a number from 0 to"},
        {52, true, "--animation-setting", "near-size=1.5", "'1.5' is not a number from 0 to 1"},
        {52, true, "--animation-setting", "far-size=-0.5", "'-0.5' is not a number from 0 to 1"},
        {50, true, "--animation-setting", "flags=playback+channel-incremental", "records before version 51 keep no object channel flags"},
        {48, true, "--animation-setting", "flags=ignore-joint-scale", "records before version 49 always play: add playback (0x4)"},
        {40, true, "--animation-setting", "flags=playback", "records up to version 40 always ignore the joints' scale tracks"},
        {36, true, "--animation-setting", "near-size=0.5", "records before version 37 keep no controller settings"},
        {29, false, "--animation", "Walkers/Bank:Root", "records before version 30 keep no object channel"},
        {52, false, "--animation", "../Bank", "'../Bank' leads out of its folder"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.pValue);
        ObjectRecordDescription record;
        record.iVersion = test.iVersion;
        if (test.bAnimated)
        {
            ASSERT_TRUE(ApplyAll(record, {{"--animation", "Walkers/Bank"}})) << Tools::ToolArguments::GetRefusal();
        }
        // Rows without a controller skip ApplyAll and the clearing it does, so the reason of the
        // row before would still be there.
        Tools::ToolArguments::ClearRefusal();
        EXPECT_FALSE(ObjectAnimationOptions::Apply(test.pOption, test.pValue, record));
        EXPECT_NE(Tools::ToolArguments::GetRefusal().find(test.pReason), std::string::npos) << Tools::ToolArguments::GetRefusal();
    }
    // At the limits: the oldest versions that keep a setting, and a bank alone before version 30.
    ObjectRecordDescription oldest;
    oldest.iVersion = 29;
    EXPECT_TRUE(ApplyAll(oldest, {{"--animation", "Walkers/Bank"}})) << Tools::ToolArguments::GetRefusal();
    // The same record moves up to version 37, so the settings find the controller given at 29. The
    // values 1 and 0 are also the ends of their ranges, and both ends are allowed.
    oldest.iVersion = 37;
    EXPECT_TRUE(ApplyAll(oldest, {{"--animation-setting", "far-size=1"}, {"--animation-setting", "near-interval=0"}}))
        << Tools::ToolArguments::GetRefusal();
}
}
}
