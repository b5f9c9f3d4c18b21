/*
 * Describes particle systems and polygon trails with the same option texts the command line tool
 * takes, saves them through SfxDocument and loads the files with the engine's own resource
 * factory. Write applies the options in order and saves the file; Load fetches that file as an
 * engine resource, whose members the tests compare with the options. Both rely on the global
 * resource factory, which Write clears while a document exists and then sets back to the host's.
 * The last test skips the files and checks which options Apply refuses.
 */
#include "Tools/Sfx/SfxDocument.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "Tests/EngineCore/LowLevel/Graphics/MaterialFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Tools::SfxDocument;
using Options = std::vector<std::pair<std::string, std::string>>;

// What qelsfx writes, the engine's own readers load.
class SfxDocumentTest : public Testing::MaterialResourceTest
{
protected:
    SfxDocumentTest()
    {
        // The host's factory needs a create function for each of the two types before Load can ask
        // for them.
        oHost.oFactory.SetCreateFunction(GFXParticleSystem::kResourceType, &GFXParticleSystem::Create);
        oHost.oFactory.SetCreateFunction(GFXPolygonTrail::kResourceType, &GFXPolygonTrail::Create);
        // The folders Write saves into; they have to exist before the first Save.
        std::filesystem::create_directories(oFolder.Path() + "/Resources/Particles");
        std::filesystem::create_directories(oFolder.Path() + "/Resources/Trails");
    }

    // Writes what `options` describe under "Written", with the document's own factory, as the tool does.
    bool Write(SfxDocument::Kind kind, const Options& options)
    {
        // Cleared first, so that the document doesn't work with the host's factory.
        CoreServices::SetResourceFactory(nullptr);
        bool applied = true;
        {
            // The inner block ends the document's life before the host's factory is set again
            // below.
            SfxDocument document(kind);
            // After the first refused option, the && skips the remaining ones and the save as
            // well, so a false result leaves no new file.
            for (const auto& [option, value] : options)
                applied = applied && document.Apply(option, value);
            // Folder and extension follow the kind, so that Load finds the file by resource type
            // and the bare name "Written".
            applied = applied && document.Save(oFolder.Path() + (kind == SfxDocument::kParticleSystem ? "/Resources/Particles/Written.par"
                                                                                                       : "/Resources/Trails/Written.tra"));
        }
        // Reached after a refused option too, since nothing above returns early.
        CoreServices::SetResourceFactory(&oHost.oFactory);
        return applied;
    }

    // Gives null when the factory has no such resource, so callers assert on the result before
    // reading members. The cast relies on the factory having been asked for Kind's own type.
    template <typename Kind>
    Kind* Load()
    {
        Resource* resource = oHost.oFactory.GetResource(Kind::kResourceType, "Written", String(), false);
        if (resource)
            aHeld.push_back(resource);
        return static_cast<Kind*>(resource);
    }
};

TEST_F(SfxDocumentTest, AParticleSystemDescriptionBecomesTheSystem)
{
    // The pointer is kept to check that the texture's name in the file leads back to this same
    // object.
    GFXTexture* spark = Named<GFXTexture>("Textures/Spark");
    // Nearly every value differs from its neighbours, so that two members exchanged in the file
    // would show. The rate is given in hexadecimal, and 0x40 has to arrive as 64. Flags are named
    // one at a time, set by --flag and cleared by --no-flag.
    ASSERT_TRUE(Write(SfxDocument::kParticleSystem, {{"--shape", "cone"},
                                                      {"--angle", "0.25"},
                                                      {"--limit", "300"},
                                                      {"--burst", "0"},
                                                      {"--rate", "0x40"},
                                                      {"--life", "12"},
                                                      {"--gravity", "-20"},
                                                      {"--drag", "5"},
                                                      {"--keys", "60,200"},
                                                      {"--colors", "FF000080,00FF00FF,0000FFFF,FFFFFF00"},
                                                      {"--sizes", "0.5,1,1.5,2"},
                                                      {"--draw-vector", "0,0,1"},
                                                      {"--size-scale", "3"},
                                                      {"--start-delay", "-1"},
                                                      {"--atlas-columns", "4"},
                                                      {"--flag", "additive"},
                                                      {"--flag", "emission-duration"},
                                                      {"--flag", "fixed-axis"},
                                                      {"--no-flag", "depth-test"},
                                                      {"--texture", "Textures/Spark"}}));
    const GFXParticleSystem* system = Load<GFXParticleSystem>();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->iEmitterShape, GFXParticleSystem::kShapeCone);
    EXPECT_FLOAT_EQ(system->fEmitterAngle, 0.25f);
    EXPECT_EQ(system->iParticleLimit, 300u);
    // The casts give the members' own types: gravity and drag are signed, so -20 survives, while
    // the others are unsigned bytes. The atlas column count is kept in iDrawByte1.
    EXPECT_EQ(std::make_tuple(system->iInitialBurst, system->iEmissionRate, system->iLife, system->iGravity, system->iDrag, system->iDrawByte1),
              std::make_tuple(uint8(0), uint8(64), uint8(12), int8(-20), int8(5), uint8(4)));
    EXPECT_EQ(std::make_pair(system->aKeyPositions[0], system->aKeyPositions[1]), std::make_pair(uint8(60), uint8(200)));
    // A colour keeps its eight hexadecimal digits in the order written. The first and the last of
    // the four are checked, which also shows that the list isn't reversed.
    EXPECT_EQ(system->aColors[0], 0xFF000080u);
    EXPECT_EQ(system->aColors[3], 0xFFFFFF00u);
    EXPECT_FLOAT_EQ(system->aSizes[3], 2.0f);
    EXPECT_EQ(system->vDrawVector, Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(system->fSizeScale, 3.0f);
    // A negative delay is a valid value here, unlike a trail's negative lifetime.
    EXPECT_FLOAT_EQ(system->fStartDelay, -1.0f);
    // The whole word is compared, so a flag too many fails as well. kFlagAutoStart was not among
    // the options and has to be there without being asked for, while depth-test has to be absent.
    EXPECT_EQ(system->iFlags, uint32(GFXParticleSystem::kFlagAutoStart | GFXParticleSystem::kFlagAdditive | GFXParticleSystem::kFlagEmissionDuration |
                                     GFXParticleSystem::kFlagFixedAxis));
    EXPECT_EQ(system->GetTexture(), spark);
}

// A trail takes three colours, for start, middle and end, where a particle system takes four.
TEST_F(SfxDocumentTest, ATrailDescriptionBecomesTheTrail)
{
    GFXTexture* ribbon = Named<GFXTexture>("Ribbon");
    ASSERT_TRUE(Write(SfxDocument::kPolygonTrail, {{"--colors", "FF0000FF,00FF0080,0000FF00"},
                                                    {"--middle", "100"},
                                                    {"--end-width", "0.25"},
                                                    {"--interval", "0.05"},
                                                    {"--points", "64"},
                                                    {"--lifetime", "2"},
                                                    {"--flags", "0x2"},
                                                    {"--flag", "emit-at-once"},
                                                    {"--texture", "Ribbon"}}));
    const GFXPolygonTrail* trail = Load<GFXPolygonTrail>();
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(std::make_tuple(trail->GetStartColor(), trail->GetMiddleColor(), trail->GetEndColor()),
              std::make_tuple(0xFF0000FFu, 0x00FF0080u, 0x0000FF00u));
    EXPECT_EQ(trail->GetMiddlePosition(), 100u);
    EXPECT_FLOAT_EQ(trail->GetEndWidthFactor(), 0.25f);
    EXPECT_FLOAT_EQ(trail->GetEmissionInterval(), 0.05f);
    EXPECT_EQ(trail->GetPointCount(), 64u);
    EXPECT_FLOAT_EQ(trail->GetLifetime(), 2.0f);
    // The named flag is added to the number given by --flags and doesn't replace it.
    EXPECT_EQ(trail->GetFlags(), uint32(GFXPolygonTrail::kFlagTextureOverRing | GFXPolygonTrail::kFlagEmitAtOnce));
    EXPECT_EQ(trail->GetTexture(), ribbon);
}

// Apply accepts both values, but the file holds adjusted ones: the vector (0,0,5) is divided by
// its length 5 and gives (0,0,1), and a fade distance of 0 becomes 0.001, which the system keeps
// in fDrawValue1.
TEST_F(SfxDocumentTest, AnAxisIsWrittenAtLengthOneAndNoFadeAsTheDevicesLeast)
{
    ASSERT_TRUE(Write(SfxDocument::kParticleSystem, {{"--flag", "fixed-axis"}, {"--draw-vector", "0,0,5"}, {"--fade-distance", "0"}}));
    const GFXParticleSystem* system = Load<GFXParticleSystem>();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->vDrawVector, Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(system->fDrawValue1, 0.001f);
}

TEST_F(SfxDocumentTest, ValuesAMemberCannotHoldAreRefused)
{
    // Several values lie just past a member's range: 65536 for 16 bits, 256 for an unsigned byte,
    // 128 for a signed one. Lists need their exact length, so three colours or five sizes fail for
    // a particle system, as does a single key. A colour needs all eight digits, and the trail's
    // third has seven. Options and flags of the other kind are refused too: --middle belongs to
    // trails, --limit to particle systems.
    const std::pair<SfxDocument::Kind, std::pair<std::string, std::string>> refused[] = {
        {SfxDocument::kParticleSystem, {"--limit", "65536"}},
        {SfxDocument::kParticleSystem, {"--life", "256"}},
        {SfxDocument::kParticleSystem, {"--gravity", "128"}},
        {SfxDocument::kParticleSystem, {"--rate", "-1"}},
        {SfxDocument::kParticleSystem, {"--shape", "cube"}},
        {SfxDocument::kParticleSystem, {"--colors", "FF0000FF,00FF00FF,0000FFFF"}},
        {SfxDocument::kParticleSystem, {"--sizes", "1,2,3,4,5"}},
        {SfxDocument::kParticleSystem, {"--keys", "10"}},
        {SfxDocument::kParticleSystem, {"--flag", "glow"}},
        {SfxDocument::kParticleSystem, {"--middle", "3"}},
        {SfxDocument::kPolygonTrail, {"--limit", "3"}},
        {SfxDocument::kPolygonTrail, {"--colors", "FF0000FF,00FF00FF,0000FFF"}},
        {SfxDocument::kPolygonTrail, {"--points", "70000"}},
        {SfxDocument::kPolygonTrail, {"--interval", "0"}},
        {SfxDocument::kPolygonTrail, {"--lifetime", "-1"}},
        {SfxDocument::kPolygonTrail, {"--flag", "local-space"}},
    };
    for (const auto& [kind, option] : refused)
    {
        // A new document for each option, so that one refusal cannot affect the next.
        SfxDocument document(kind);
        EXPECT_FALSE(document.Apply(option.first, option.second)) << option.first << " " << option.second;
    }
    // The documents above were made without Write, so the test itself has to set the host's
    // factory again before the fixture is torn down.
    CoreServices::SetResourceFactory(&oHost.oFactory);
}
}
}
