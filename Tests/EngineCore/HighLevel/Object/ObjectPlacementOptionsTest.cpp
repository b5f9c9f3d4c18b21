/*
 * Checks that placement options given as text reach a loaded object, or are refused with a reason.
 * Apply puts an option's value into a record description, WriteRecord turns that into bytes, and
 * Reload gives the object whose getters are compared. Values that the record version cannot keep,
 * or that the engine would change on loading, must be refused by Apply itself. The reason is then
 * read from ToolArguments, which holds it apart from the description.
 */
#include "Tests/Support/ObjectRecordTestSupport.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Object/ObjectPlacementOptions.h"
#include "Tools/Object/ObjectRecordOptions.h"

namespace Quorin::EngineCore::Testing
{
namespace
{
using Tools::ObjectPlacementOptions;
using Tools::ObjectRecordDescription;

using ObjectPlacementOptionsTest = ObjectRecordTest;

// Scale, shear, activation and clip distances and the fade time load as given, at the first version
// that keeps each.
TEST_F(ObjectPlacementOptionsTest, EachSettingLoadsAsGiven)
{
    ObjectRecordDescription record;
    // The first entry spells out std::pair so that the list's element type can be deduced; the
    // bare braces after it convert to that type. All options go into the same record, so they must
    // also load correctly together.
    for (const auto& [option, value] : {std::pair{"--scale", "2,0.5,-1"},
                                        {"--shear", "0.25,0,0"},
                                        {"--activation-distance", "40"},
                                        {"--clip-distances", "30,45"},
                                        {"--fade-time", "2"}})
        ASSERT_TRUE(ObjectPlacementOptions::Apply(option, value, record)) << option << ": " << Tools::ToolArguments::GetRefusal();
    Object* object = Reload(WriteRecord(record));
    // A negative scale is accepted and comes back as a mirror along that axis; the refusals
    // further down cover a scale of 0.
    ExpectNear(object->GetTransform().GetScale(), Vector3(2.0f, 0.5f, -1.0f));
    ExpectNear(object->GetTransform().GetShear(), Vector3(0.25f, 0.0f, 0.0f));
    EXPECT_EQ(object->GetActivationInDistance(), 40.0f);
    EXPECT_EQ(object->GetClipInDistance(), 30.0f);
    EXPECT_EQ(object->GetClipOutDistance(), 45.0f);
    EXPECT_EQ(object->GetFadeTime(), 2.0f);

    // Version 22 keeps the first clip distance alone; the engine puts the second 5 beyond it.
    ObjectRecordDescription older;
    older.iVersion = 22;
    // 35 is accepted because it is exactly what the engine will derive from 30. The refusal table
    // gives 30,40 to a version with the same limit and expects it to be turned down.
    ASSERT_TRUE(ObjectPlacementOptions::Apply("--clip-distances", "30,35", older));
    Object* reloaded = Reload(WriteRecord(older));
    EXPECT_EQ(reloaded->GetClipInDistance(), 30.0f);
    EXPECT_EQ(reloaded->GetClipOutDistance(), 35.0f);
}

// The emitter added last takes the turn --rotation gives an object for the same angles; it emits
// along its turned -z.
TEST_F(ObjectPlacementOptionsTest, TheLastEmitterTakesItsTurn)
{
    ObjectRecordDescription::SfxEmitter emitter;
    emitter.sSystem = "Sparks";
    ObjectRecordDescription given;
    // Two equal emitters, so a turn that landed on the first one, or on both, would show in the
    // comparison.
    given.AddSfxEmitter(emitter);
    given.AddSfxEmitter(emitter);
    ASSERT_TRUE(ObjectPlacementOptions::Apply("--particles-rotation", "90,0,30", given)) << Tools::ToolArguments::GetRefusal();
    ObjectRecordDescription turned;
    ASSERT_TRUE(Tools::ObjectRecordOptions::Apply("--rotation", "90,0,30", turned));
    ObjectRecordDescription expected;
    expected.AddSfxEmitter(emitter);
    // Changed between the two adds, so only the second expected emitter carries the turn. The
    // rotation is taken from what --rotation made of the same angles and is not worked out here.
    emitter.oRotation = turned.oRotation;
    expected.AddSfxEmitter(emitter);
    // Comparing whole records also catches any other field the option might have touched.
    EXPECT_EQ(WriteRecord(given), WriteRecord(expected));

    ObjectRecordDescription bare;
    // Without an emitter there is nothing to turn, and the option is refused rather than ignored.
    EXPECT_FALSE(ObjectPlacementOptions::Apply("--particles-rotation", "90,0,0", bare));
    EXPECT_NE(Tools::ToolArguments::GetRefusal().find("no particle emitter yet"), std::string::npos);
}

// What an object takes of its parent's placement loads as given, each option on its own; records up
// to version 19 tie the translation's options to the rotation and scale.
TEST_F(ObjectPlacementOptionsTest, TheInheritanceOptionsLoadAsGiven)
{
    // Each row names the options, the record version and the flags expected after loading. The row
    // with all five names must give the complete mask, and a plain number works in place of names:
    // 0x10000 is the bit for the parent's translation. At version 19 rotation is paired with
    // translation-by-rotation because such records cannot hold one without the other.
    const struct
    {
        const char* pValue;
        uint8 iVersion;
        uint32 iOptions;
    } cases[] = {
        {"none", 52, 0},
        {"translation", 52, Transform::kFlagInheritsParentTranslation},
        {"rotation", 52, Transform::kFlagInheritsParentRotation},
        {"translation+rotation", 52, Transform::kFlagInheritsParentTranslation | Transform::kFlagInheritsParentRotation},
        {"translation+rotation+scale", 52, Transform::kFlagInheritsParentTranslation | Transform::kFlagInheritsParentRotation | Transform::kFlagInheritsParentScale},
        {"translation-by-rotation", 52, Transform::kFlagTranslationAffectedByParentRotation},
        {"translation+rotation+scale+translation-by-rotation+translation-by-scale", 52, Transform::kFlagAllOptions},
        {"rotation+translation-by-rotation", 19, Transform::kFlagInheritsParentRotation | Transform::kFlagTranslationAffectedByParentRotation},
        {"translation", 10, Transform::kFlagInheritsParentTranslation},
        {"0x10000", 52, Transform::kFlagInheritsParentTranslation},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.pValue);
        ObjectRecordDescription record;
        record.iVersion = test.iVersion;
        ASSERT_TRUE(ObjectPlacementOptions::Apply("--inherit", test.pValue, record)) << Tools::ToolArguments::GetRefusal();
        // Masked, because the transform's flags may hold other bits than the inheritance options.
        EXPECT_EQ(Reload(WriteRecord(record))->GetTransform().GetFlags() & Transform::kFlagAllOptions, test.iOptions);
    }
}

TEST_F(ObjectPlacementOptionsTest, RefusesWhatTheEngineWouldChangeOrTheVersionLacks)
{
    // Version refusals mostly use the last version that lacks the setting, such as 34 for shear,
    // which starts at 35. The three rows on a parent's scale leave out both translation and
    // rotation, then translation alone, then rotation alone. 0x1 is refused since it lies outside
    // 0x1f0000, whose five bits match the five option names.
    const struct
    {
        const char* pOption;
        const char* pValue;
        uint8 iVersion;
        const char* pReason;
    } cases[] = {
        {"--scale", "1,0,1", 52, "a scale of 0 along an axis folds the object flat"},
        {"--scale", "1,1", 52, "is not 3 numbers"},
        {"--shear", "1,0,0", 34, "records before version 35 keep no shear"},
        {"--activation-distance", "-1", 52, "is not a number from 0"},
        {"--activation-distance", "10", 20, "records before version 21 keep no activation distance"},
        {"--clip-distances", "50,40", 52, "IN is not above OUT"},
        {"--clip-distances", "50", 52, "takes IN,OUT"},
        {"--clip-distances", "30,40", 25, "records before version 26 keep the first distance alone"},
        {"--clip-distances", "30,35", 21, "records before version 22 keep no clip distances"},
        {"--fade-time", "1", 25, "records before version 26 keep no fade time"},
        {"--fade-time", "-1", 52, "is not a number from 0"},
        {"--inherit", "spin", 52, "'spin' is none of"},
        {"--inherit", "0x1", 52, "holds bits beyond 0x1f0000"},
        {"--inherit", "none", 9, "records before version 10 keep no transform word"},
        // The engine takes a parent's scale only under its translation and rotation.
        {"--inherit", "scale", 52, "composes a parent's scale only with its translation and rotation: inherit none, translation, rotation"},
        {"--inherit", "rotation+scale", 52, "composes a parent's scale only with its translation and rotation"},
        {"--inherit", "translation+scale+translation-by-scale", 52, "composes a parent's scale only with its translation and rotation"},
        {"--inherit", "rotation", 19, "records up to version 19 give translation-by-rotation with rotation"},
        {"--inherit", "translation-by-scale", 15, "records up to version 19 give translation-by-rotation with rotation"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.pValue);
        ObjectRecordDescription record;
        record.iVersion = test.iVersion;
        // The reason outlives the call that set it. Without clearing, text left by an earlier row
        // could satisfy the search below even if this refusal gave no reason.
        Tools::ToolArguments::ClearRefusal();
        EXPECT_FALSE(ObjectPlacementOptions::Apply(test.pOption, test.pValue, record));
        // The table holds only a part of each message, so the wording around it may change without
        // breaking the row.
        EXPECT_NE(Tools::ToolArguments::GetRefusal().find(test.pReason), std::string::npos) << Tools::ToolArguments::GetRefusal();
    }
}
}
}
