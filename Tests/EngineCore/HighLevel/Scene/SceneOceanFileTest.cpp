/*
 * Builds scene files in memory from a SceneDescription, loads them and checks the ocean settings
 * that come out, then often compares the saved bytes with a description of what should have been
 * written. Unusual supplies settings that differ from the defaults, so a field that was skipped
 * shows up, and Stored flattens settings into a list that can be compared in one step. The tests
 * cover older versions, an ocean rebuilt on load, a grid size that is refused, a foam map that
 * does not load and a section that ends early.
 */
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/SceneFileTestSupport.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
using OceanSettings = SceneOceanManager::Settings;
using Tools::SceneDescription;

// Every stored field away from its default.
OceanSettings Unusual()
{
    OceanSettings s;
    s.vPosition = Vector3(1.0f, -2.0f, 3.0f);
    s.iGridSize = 16;
    s.fUnitSize = 0.5f;
    s.fWavesAmplitude = 1.25f;
    s.fWavesTiling = 6.0f;
    s.fWavesFrequency = 0.4f;
    s.vWindDirection = Vector2(1.0f, 0.0f);
    s.iSurfaceColor = 0x11223344;
    s.iUnderwaterFogColor = 0x55667788;
    s.fUnderwaterFogDensity = 0.5f;
    s.fReflectionNoiseScale = 0.25f;
    s.fRefractionNoiseScale = 0.75f;
    s.fSurfaceColorMaxDistance = 50.0f;
    s.fNormalMapTiling = 0.125f;
    s.fFoamMapTiling = 2.0f;
    s.fFresnelPower = 4.0f;
    s.fFresnelBias = 0.3f;
    s.fReflectorBias = -0.5f;
    s.fDepthAttenuationFactor = 12.0f;
    s.iFlags = SceneOceanManager::kFlagFramebufferRefraction;
    return s;
}

// The stored fields, the three that come with later versions last.
std::vector<float> Stored(const OceanSettings& s)
{
    // The colours lose their low byte because a float holds integers exactly only up to 24 bits:
    // 0x11223344 becomes 0x112233. A difference in that low byte is therefore not seen by this
    // list, but the comparison of saved bytes covers the whole value.
    return {s.vPosition.x,         s.vPosition.y,          s.vPosition.z,           float(s.iGridSize),          s.fUnitSize,
            s.fWavesAmplitude,     s.fWavesTiling,         s.fWavesFrequency,       s.vWindDirection.x,          s.vWindDirection.y,
            float(s.iSurfaceColor >> 8), float(s.iUnderwaterFogColor >> 8), s.fUnderwaterFogDensity, s.fReflectionNoiseScale,
            s.fRefractionNoiseScale, s.fSurfaceColorMaxDistance, s.fNormalMapTiling, s.fFoamMapTiling, s.fFresnelPower, s.fFresnelBias,
            s.fReflectorBias,      s.fDepthAttenuationFactor, float(s.iFlags)};
}

using SceneOceanFileTest = Testing::SceneFileTest;

TEST_F(SceneOceanFileTest, EveryVersionReadsTheFieldsItHoldsAndSavesTheNewestLayout)
{
    struct Case
    {
        uint8 iVersion;
        // Of the three later fields, how many the version holds.
        uint32 iLaterFields;
    };
    // The versions sit on both sides of each change: 32 and 33 for the reflector bias, 35 and 36
    // for the depth attenuation, 39 and 40 for the flags.
    const Case cases[] = {{31, 0}, {32, 0}, {33, 1}, {35, 1}, {36, 2}, {39, 2}, {40, 3}, {SceneFile::kVersion, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.iVersion));
        SceneDescription file;
        file.iVersion = c.iVersion;
        file.oOcean = Unusual();
        const std::string name = "Sea" + std::to_string(c.iVersion);
        Scene* scene = LoadScene(name.c_str(), Testing::SceneFileBytes(file));
        const SceneOceanManager& ocean = scene->GetOceanManager();
        EXPECT_FALSE(ocean.Exists());
        std::vector<float> expected = Stored(Unusual());
        const std::vector<float> defaults = Stored(OceanSettings());
        // Puts defaults in the last places that the version does not hold. Version 33 holds one
        // later field, so i runs 2, 1 and replaces the depth attenuation and the flags, leaving
        // the reflector bias as read.
        for (uint32 i = 3 - c.iLaterFields; i > 0; --i)
            expected[expected.size() - i] = defaults[expected.size() - i];
        EXPECT_EQ(Stored(ocean.GetSettings()), expected);
        // Saved in the newest layout with what was read.
        SceneDescription newest;
        newest.oOcean = ocean.GetSettings();
        EXPECT_EQ(SavedBytes(scene), Testing::SceneFileBytes(newest));
    }
}

TEST_F(SceneOceanFileTest, AnOceanThatExistedIsMadeAgainWithItsGrid)
{
    SceneDescription file;
    file.oOcean = Unusual();
    file.bOcean = true;
    Scene* scene = LoadScene("Made", Testing::SceneFileBytes(file));
    const SceneOceanManager& ocean = scene->GetOceanManager();
    ASSERT_TRUE(ocean.Exists());
    EXPECT_EQ(ocean.GetSettings().iGridSize, 16);
    EXPECT_EQ(ocean.GetSettings().fUnitSize, 0.5f);
    EXPECT_EQ(SavedBytes(scene), Testing::SceneFileBytes(file));

    // A grid size the ocean refuses: the settings stay, no ocean, and a save says so.
    file.oOcean.iGridSize = 100;
    Scene* refused = LoadScene("Refused", Testing::SceneFileBytes(file));
    EXPECT_FALSE(refused->GetOceanManager().Exists());
    EXPECT_EQ(refused->GetOceanManager().GetSettings().iGridSize, 100);
    // The expected file differs from the loaded one in this flag alone; the grid size of 100 must
    // be written back unchanged.
    file.bOcean = false;
    EXPECT_EQ(SavedBytes(refused), Testing::SceneFileBytes(file));
}

TEST_F(SceneOceanFileTest, AFoamMapThatDoesNotLoadIsLoggedAndLeftOut)
{
    SceneDescription file;
    file.bOcean = true;
    file.oOcean.iGridSize = 4;
    // A name out of the game's folders never loads.
    file.sOceanFoamMap = "../Escape";
    // The recorder has to be in place before the load, since the message is logged during it.
    Testing::LogRecorder log;
    Scene* scene = LoadScene("Foamless", Testing::SceneFileBytes(file));
    EXPECT_EQ(Testing::LogRecorder::CountBeginningWith("Could not load ocean foam texture"), 1u);
    EXPECT_EQ(scene->GetOceanManager().GetFoamMap(), nullptr);
    // The missing texture must not cost the scene its ocean.
    EXPECT_TRUE(scene->GetOceanManager().Exists());
}

TEST_F(SceneOceanFileTest, ASectionCutShortKeepsTheDefaultsOfWhatIsMissing)
{
    SceneDescription file;
    file.oOcean = Unusual();
    const std::string bytes = Testing::SceneFileBytes(file);
    // The section starts with its size, then the exists byte and the position (1, -2, 3).
    const float position[3] = {1.0f, -2.0f, 3.0f};
    // Finds the section by the 12 bytes of the position and steps back 5: one for the exists byte
    // and four for the size.
    const size_t at = bytes.find(std::string(reinterpret_cast<const char*>(position), 12)) - 5;
    uint32 size = 0;
    std::memcpy(&size, bytes.data() + at, 4);
    ASSERT_EQ(size, 93u);
    // Kept: the exists byte, the position, the grid size and the unit size.
    const uint32 kept = 19;
    // The size field is rewritten to 19 and the other 74 of the 93 bytes are dropped, while what
    // follows the section stays. The file is thus consistent, with a shorter section, and not
    // merely truncated.
    const std::string cut = bytes.substr(0, at) + std::string(reinterpret_cast<const char*>(&kept), 4) + bytes.substr(at + 4, kept) +
                            bytes.substr(at + 4 + size);
    Scene* scene = LoadScene("Cut", cut);
    const OceanSettings& s = scene->GetOceanManager().GetSettings();
    EXPECT_EQ(s.vPosition.z, 3.0f);
    EXPECT_EQ(s.iGridSize, 16);
    EXPECT_EQ(s.fUnitSize, 0.5f);
    // The file had 1.25 here and 4 for the Fresnel power below, both in the part cut away, so the
    // defaults 2 and 8 must show.
    EXPECT_EQ(s.fWavesAmplitude, 2.0f);
    EXPECT_EQ(s.fFresnelPower, 8.0f);
}
}
}
