/*
 * Checks a scene's environment settings: numbers with and without limits, packed colours, and
 * textures held by reference. Values go in through the generic SetValue and SetColor or through a
 * named setter, and are read back from the same scene, so both routes must reach one store. The
 * later tests cover what outlives a call: what Clear restores, which references are given back,
 * and how the fade between two colour grading tables advances. Expected numbers are compared
 * exactly almost throughout, so inputs are chosen to come back bit for bit.
 */
#include "Tests/Support/SceneTestSupport.h"

#include <cmath>
#include <limits>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogLine;
using Testing::LogRecorder;
using Testing::SceneTest;
using Env = SceneEnvironment;

// Values beyond a limit must be stored as the limit, not refused. For contrast, with limits -1 and
// 100, the steps store -1, 100, -1 (from -1.001), 100 (from 100.5), -1, 100 and finally 49.5.
TEST_F(SceneTest, EachClampedSettingStopsAtItsLimits)
{
    struct Case
    {
        Env::FloatValue eValue;
        float fLow;
        float fHigh;
    };
    const Case cases[] = {
        {Env::kColorLevelsAlpha, 0, 1},          {Env::kColorLevelsRed, 0, 2},
        {Env::kColorLevelsGreen, 0, 2},          {Env::kColorLevelsBlue, 0, 2},
        {Env::kColorSaturationAlpha, 0, 1},      {Env::kColorSaturationRed, 0, 1},
        {Env::kColorSaturationGreen, 0, 1},      {Env::kColorSaturationBlue, 0, 1},
        {Env::kColorContrast, -1, 100},          {Env::kGammaCorrection, 0, 100},
        {Env::kBloomIntensity, 0, 3},            {Env::kBloomThreshold, 0, 1},
        {Env::kBloomColoring, 0, 1},             {Env::kBloomMotionBlurFactor, 0, 1},
        {Env::kMonochromeFilterAlpha, 0, 1},     {Env::kMonochromeFilterRed, 0, 1},
        {Env::kMonochromeFilterGreen, 0, 1},     {Env::kMonochromeFilterBlue, 0, 1},
        {Env::kAmbientOcclusionIntensity, 0, 8}, {Env::kAmbientOcclusionDistance, 0, 100},
        {Env::kAmbientOcclusionDepthBias, 0, 1}, {Env::kAmbientOcclusionColorRed, 0, 1},
        {Env::kAmbientOcclusionColorGreen, 0, 1}, {Env::kAmbientOcclusionColorBlue, 0, 1},
        {Env::kColorGradingIntensity, 0, 1},     {Env::kColorGradingFadeTime, 0, 8},
    };
    Scene* scene = NewScene("Level");
    // The largest finite float, negated for the other end; numeric_limits::min() would not do
    // there, being the smallest positive normal value.
    const float huge = std::numeric_limits<float>::max();
    for (const Case& c : cases)
    {
        // The trace names the setting in a failure message, since all rows share the same two
        // lines of checks.
        SCOPED_TRACE(Env::GetFloatRule(c.eValue).pName);
        // The order matters: each out-of-range step follows one that left the opposite limit in
        // place. A setter that ignored bad input would therefore leave the wrong limit behind and
        // fail. The midpoint comes last to show that a setting pinned at its limit can move back
        // inside.
        const std::pair<float, float> steps[] = {{c.fLow, c.fLow}, {c.fHigh, c.fHigh}, {c.fLow - 0.001f, c.fLow},
                                                 {c.fHigh + 0.5f, c.fHigh}, {-huge, c.fLow}, {huge, c.fHigh},
                                                 {(c.fLow + c.fHigh) / 2, (c.fLow + c.fHigh) / 2}};
        for (const auto& [given, stored] : steps)
        {
            scene->SetValue(c.eValue, given);
            EXPECT_EQ(scene->GetValue(c.eValue), stored) << given;
        }
    }
    // The named setters are the same settings.
    scene->SetColorLevelsRed(3.0f);
    scene->SetBloomIntensity(5.0f);
    scene->SetColorContrast(-2.0f);
    // 3 stops at 2, 5 stops at 3 and -2 stops at -1, the same limits as in the table above.
    EXPECT_EQ(scene->GetColorLevelsRed(), 2.0f);
    EXPECT_EQ(scene->GetBloomIntensity(), 3.0f);
    EXPECT_EQ(scene->GetColorContrast(), -1.0f);
}

// Negative, zero and large values must all come back untouched. The three inputs are exact in
// binary floating point, so plain equality is enough.
TEST_F(SceneTest, SettingsWithoutLimitsKeepWhatTheyAreGiven)
{
    Scene* scene = NewScene("Level");
    for (Env::FloatValue value : {Env::kFogDensity, Env::kHeightFogLevel, Env::kDistanceFogStart, Env::kBloomEffectParameter2,
                                  Env::kOffsetBlurStrength, Env::kOffsetBlurValue3, Env::kDynamicShadowsMaxDistance,
                                  Env::kPotentiallyOccludedObjectMaxSize, Env::kReservedThreshold1})
        for (float given : {-1000.0f, 0.0f, 12345.5f})
        {
            scene->SetValue(value, given);
            EXPECT_EQ(scene->GetValue(value), given) << Env::GetFloatRule(value).pName;
        }
}

// Two kinds of adjustment that differ from a plain limit on setting: a sample count moves to one
// of 8, 16, 24 or 32, and the two occlusion ranges are held between 0 and 10000 by the time they
// are read.
TEST_F(SceneTest, SampleCountsSnapAndRangesClampWhenRead)
{
    Scene* scene = NewScene("Level");
    // The steps change halfway between two counts, and the halfway value itself goes up: 11.99
    // gives 8 but 12 gives 16, 27.9 gives 24 but 28 gives 32. NaN compares false with every bound,
    // so it needs its own row to pin its result to the lowest count.
    const std::pair<float, float> samples[] = {{-5, 8}, {3, 8}, {11.99f, 8}, {12, 16}, {19.9f, 16}, {20, 24},
                                               {27.9f, 24}, {28, 32}, {1000, 32}, {std::numeric_limits<float>::quiet_NaN(), 8}};
    for (const auto& [given, stored] : samples)
    {
        scene->SetAmbientOcclusionSampleCount(given);
        EXPECT_EQ(scene->GetAmbientOcclusionSampleCount(), stored) << given;
    }
    // The ranges have no setter of their own; the values a file stores are clamped on the way out.
    for (Env::FloatValue value : {Env::kAmbientOcclusionNearRange, Env::kAmbientOcclusionFarRange})
    {
        scene->SetValue(value, 20000.0f);
        EXPECT_EQ(scene->GetValue(value), 10000.0f);
        scene->SetValue(value, -3.0f);
        EXPECT_EQ(scene->GetValue(value), 0.0f);
    }
}

// A cleared scene is not the same as a new one, so each setting carries both expectations. The
// test reads the constructed values, overwrites them, calls Clear once and reads everything again.
TEST_F(SceneTest, SettingsAfterConstructionAndAfterClear)
{
    struct Case
    {
        Env::FloatValue eValue;
        float fConstructed;
        float fAfterSetAndClear;
    };
    // Each setting is set to 0.5 before Clear: contrast and gamma keep it.
    const Case cases[] = {
        {Env::kFogDensity, 0, 0},
        {Env::kHeightFogDensityFactor, 1, 1},
        {Env::kColorLevelsRed, 1, 1},
        {Env::kColorContrast, 0, 0.5f},
        {Env::kGammaCorrection, 1, 0.5f},
        {Env::kBloomThreshold, 0.7f, 0.7f},
        {Env::kBloomColoring, 0.5f, 0.5f},
        {Env::kBloomMotionBlurFactor, 0.25f, 0.25f},
        {Env::kMonochromeFilterGreen, 1, 1},
        {Env::kAmbientOcclusionDistance, 0.75f, 0.75f},
        {Env::kAmbientOcclusionSampleCount, 16, 16},
        {Env::kAmbientOcclusionDepthBias, 0.01f, 0.01f},
        {Env::kAmbientOcclusionFarRange, 1000, 1000},
        {Env::kColorGradingFadeTime, 1, 1},
        {Env::kOffsetBlurValue1, 0.1f, 0.1f},
        {Env::kPerPixelLightingMinScreenSize, 0.03f, 0.03f},
        {Env::kSpecularLightingMinScreenSize, 0.02f, 0.02f},
        {Env::kDynamicShadowsFadeDistance, 900, 900},
        {Env::kShadowCasterMinScreenSize, 0.05f, 0.05f},
        {Env::kPotentiallyOccludedObjectMaxSize, 9999, 9999},
        {Env::kReservedThreshold3, 0.025f, 0.025f},
    };
    Scene* scene = NewScene("Level");
    for (const Case& c : cases)
    {
        // Reading and overwriting can share one pass because no setting appears twice in the
        // table; a repeated row would find 0.5 here instead of its constructed value.
        EXPECT_EQ(scene->GetValue(c.eValue), c.fConstructed) << Env::GetFloatRule(c.eValue).pName;
        // 0.5 lies inside the limits of contrast and gamma, so it is stored as given and can be
        // recognised after Clear. The sample count cannot hold it and moves to 8, still apart from
        // the 16 that Clear must bring back.
        scene->SetValue(c.eValue, 0.5f);
    }
    // Background, shadow ambient and fog colour are cleared to something other than their
    // constructed value; the sky box and ambient colours return to where they began.
    struct Color
    {
        Env::ColorValue eValue;
        uint32 iConstructed;
        uint32 iCleared;
    };
    const Color colors[] = {{Env::kBackgroundColor, 0x303030FF, 0x8C808CFF},
                            {Env::kSkyBoxColor, 0x7F7F7FFF, 0x7F7F7FFF},
                            {Env::kAmbientColor, 0x808080FF, 0x808080FF},
                            {Env::kShadowAmbientColor, 0x7F7F7FFF, 0x808080FF},
                            {Env::kFogColor, 0x7F7F7FFF, 0x808080FF}};
    for (const Color& c : colors)
    {
        // The cast makes the message show the enumerator as a number, since colours are not looked
        // up by name here.
        EXPECT_EQ(scene->GetColor(c.eValue), c.iConstructed) << int(c.eValue);
        scene->SetColor(c.eValue, 0x12345678);
    }
    EXPECT_EQ(scene->GetFogFlags(), 1);
    EXPECT_EQ(scene->GetBackgroundTextureFilteringMode(), 1);
    scene->SetFogFlags(7);
    scene->SetBackgroundTextureUVScale(Vector2(2, 3));

    // All writes are done by now, so a value left over from them shows up in the second round of
    // checks below.
    scene->Clear();
    for (const Case& c : cases)
        EXPECT_EQ(scene->GetValue(c.eValue), c.fAfterSetAndClear) << Env::GetFloatRule(c.eValue).pName;
    for (const Color& c : colors)
        EXPECT_EQ(scene->GetColor(c.eValue), c.iCleared) << int(c.eValue);
    // The flags were 7 and the scale was (2, 3) before Clear, so these two lines show a real
    // reset.
    EXPECT_EQ(scene->GetFogFlags(), 1);
    EXPECT_EQ(scene->GetBackgroundTextureUVScale(), Vector2(1, 1));
}

// MakeColor packs red into the top byte, then green, blue and alpha. The three colour channels go
// through a float to integer conversion with odd results outside 0 to 1, while alpha is already a
// byte and is copied as it is.
TEST_F(SceneTest, ScriptColoursFollowTheScriptColourRule)
{
    struct Case
    {
        float fRed, fGreen, fBlue;
        uint8 iAlpha;
        uint32 iColor;
    };
    // Inside the range the product is cut off, not rounded: 0.5 x 255 = 127.5 gives 0x7F, and
    // 0.003 x 255 = 0.765 gives 0. For -1 the product is -255, whose bit 15 is set in two's
    // complement, so the channel is 0.
    const Case cases[] = {
        {1, 0.5f, 0, 0xFF, 0xFF7F00FF},     {0.999f, 0.003f, 0.004f, 0xFF, 0xFE0001FF},
        {2, -1, 1.5f, 0x10, 0xFF00FF10},    {0, 0, 0, 0, 0},
        // n = c x 255 with bit 15 set gives 0 (200: 51000); else the low byte of min(n, 255)
        // (300: 255; -200: -51000, whose low byte is 200); beyond 32 bits saturated, so 1e20 gives 0.
        {200, 300, -200, 0xFF, 0x00FFC8FF}, {1e20f, -1e20f, std::nanf(""), 0xFF, 0x000000FF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Env::MakeColor(c.fRed, c.fGreen, c.fBlue, c.iAlpha), c.iColor);
    // Channel 0 is the top byte and channel 3 the lowest, the order in which MakeColor packs them.
    // The comparison allows a few units in the last place because the quotient may be rounded
    // differently.
    EXPECT_FLOAT_EQ(Env::GetColorChannel(0x80FF0033, 0), 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(Env::GetColorChannel(0x80FF0033, 1), 1.0f);
    EXPECT_FLOAT_EQ(Env::GetColorChannel(0x80FF0033, 3), 0x33 / 255.0f);

    Scene* scene = NewScene("Level");
    scene->SetBackgroundColor(0x11223344);
    // Opacity replaces the alpha byte alone and the three colour bytes must survive each call. 0.5
    // gives 127 or 0x7F, 3 ends at 0xFF and -1 at 0.
    const std::pair<float, uint32> opacities[] = {{0.5f, 0x1122337F}, {3, 0x112233FF}, {-1, 0x11223300}};
    for (const auto& [opacity, color] : opacities)
    {
        scene->SetBackgroundOpacity(opacity);
        EXPECT_EQ(scene->GetBackgroundColor(), color) << opacity;
    }
}

// A freshly made resource counts one reference here, so any number above 1 is what the scene
// holds.
TEST_F(SceneTest, ResourceSettingsHoldOneReferenceAndKeepTheName)
{
    Scene* scene = NewScene("Level");
    AIModel* first = NewAIModel("Dawn", {});
    AIModel* second = NewAIModel("Dusk", {});
    scene->SetBackgroundTexture(first);
    scene->SetBackgroundTexture(first);
    // The second call with the same resource must not add a reference: one from its creation and
    // one from the scene make 2.
    EXPECT_EQ(first->GetReferenceCount(), 2u);
    EXPECT_EQ(scene->GetResourceName(Env::kBackgroundTexture), String("Dawn"));
    // Replacing the texture gives back the reference to the old one, which returns to 1.
    scene->SetBackgroundTexture(second);
    EXPECT_EQ(first->GetReferenceCount(), 1u);
    EXPECT_EQ(scene->GetBackgroundTexture(), second);

    // Seven indices are tried for six faces. The count below goes from 1 to 7 and not to 8, so
    // index 6 must be ignored without taking a reference.
    for (uint32 face = 0; face < 7; ++face)
        scene->SetSkyBoxFaceMap(face, first);
    EXPECT_EQ(first->GetReferenceCount(), 7u);
    EXPECT_EQ(scene->GetSkyBoxFrontMap(), first);
    EXPECT_EQ(scene->GetSkyBoxBottomMap(), first);
    // Setting null empties the slot, gives back its reference and also drops the stored name.
    scene->SetSkyBoxLeftMap(nullptr);
    EXPECT_EQ(scene->GetResourceName(Env::kSkyBoxLeftMap).GetCharCount(), 0u);
    EXPECT_EQ(first->GetReferenceCount(), 6u);

    // Five faces still hold the first resource and the background holds the second; Clear must
    // give back all six references.
    scene->Clear();
    EXPECT_EQ(first->GetReferenceCount(), 1u);
    EXPECT_EQ(second->GetReferenceCount(), 1u);
    EXPECT_EQ(scene->GetBackgroundTexture(), nullptr);
}

// The second argument decides whether a texture is accepted: 1 is refused as flat, 16 is taken. An
// accepted change starts a fade, with the old table kept as the previous one.
TEST_F(SceneTest, AColourGradingTableMustBeAVolumeTexture)
{
    Scene* scene = NewScene("Level");
    AIModel* flat = NewAIModel("Flat", {});
    AIModel* warm = NewAIModel("Warm", {});
    AIModel* cold = NewAIModel("Cold", {});
    {
        LogRecorder log;
        scene->SetColorGradingTexture(flat, 1);
        // The recorded lines are compared as a whole, so exactly one warning and nothing else may
        // be logged.
        const std::vector<LogLine> expected = {{'W', 2, "Volume texture required for color grading LUT, ignoring this one: Flat"}};
        EXPECT_EQ(LogRecorder::Lines(), expected);
    }
    // A refused texture must leave the slot empty and take no reference.
    EXPECT_EQ(scene->GetColorGradingTexture(), nullptr);
    EXPECT_EQ(flat->GetReferenceCount(), 1u);

    scene->SetColorGradingTexture(warm, 16);
    scene->SetColorGradingFadeTimer(0.7f);
    // Setting the table that is already current must not restart the fade, so the timer stays at
    // 0.7.
    scene->SetColorGradingTexture(warm, 16);
    EXPECT_EQ(scene->GetColorGradingFadeTimer(), 0.7f);
    // A different table moves the current one to the previous slot and starts the timer again from
    // 0.
    scene->SetColorGradingTexture(cold, 16);
    EXPECT_EQ(scene->GetColorGradingTexture(), cold);
    EXPECT_EQ(scene->GetPreviousColorGradingTexture(), warm);
    EXPECT_EQ(scene->GetColorGradingFadeTimer(), 0.0f);
    // Fading out to no grading.
    scene->SetColorGradingTexture(nullptr, 0);
    EXPECT_EQ(scene->GetColorGradingTexture(), nullptr);
    EXPECT_EQ(scene->GetPreviousColorGradingTexture(), cold);
    // With null as current and cold as previous, warm has been pushed out of both slots and its
    // reference given back. Cold keeps one reference for the previous slot besides its own.
    EXPECT_EQ(warm->GetReferenceCount(), 1u);
    EXPECT_EQ(cold->GetReferenceCount(), 2u);
}
}
}
