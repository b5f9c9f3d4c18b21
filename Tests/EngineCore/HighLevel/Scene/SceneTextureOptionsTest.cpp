/*
 * Applies texture options to a scene description, writes it to scene file bytes and loads those
 * into a scene, so option parser, writer and reader are checked against each other. The first test
 * covers the texture slots one by one, the second the background's offset and scale along with
 * option texts that must be refused. The texture resource has to exist under the name used in the
 * options before a scene is loaded, since the tests expect the loaded scene to point to that very
 * resource.
 */
#include "Tests/Support/SceneFileTestSupport.h"

#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Tools/Scene/SceneFileWriter.h"
#include "Tools/Scene/SceneTextureOptions.h"

#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Tools::SceneDescription;
using Tools::SceneTextureOptions;

// What qelscene's texture options say about a scene comes back from the engine's scene reader.
class SceneTextureOptionsTest : public Testing::SceneFileTest
{
protected:
    // Applies the options in order and stops at the first one refused. Those before it stay
    // applied, so a description that failed should not be used further.
    static bool Describe(SceneDescription& scene, const std::vector<std::pair<std::string, std::string>>& options)
    {
        for (const auto& [option, value] : options)
            if (!SceneTextureOptions::Apply(option, value, scene.oEnvironment))
                return false;
        return true;
    }
};

TEST_F(SceneTextureOptionsTest, TheBackgroundAndEverySkyBoxFaceReadBack)
{
    const struct
    {
        const char* pName;
        SceneEnvironment::ResourceValue eValue;
    } cases[] = {{"BackgroundTexture", SceneEnvironment::kBackgroundTexture}, {"SkyBoxFrontMap", SceneEnvironment::kSkyBoxFrontMap},
                 {"SkyBoxRightMap", SceneEnvironment::kSkyBoxRightMap},       {"SkyBoxBackMap", SceneEnvironment::kSkyBoxBackMap},
                 {"SkyBoxLeftMap", SceneEnvironment::kSkyBoxLeftMap},         {"SkyBoxTopMap", SceneEnvironment::kSkyBoxTopMap},
                 {"SkyBoxBottomMap", SceneEnvironment::kSkyBoxBottomMap}};
    Resource* sky = NewResource(GFXTexture::kResourceType, "Sky");
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.pName);
        SceneDescription description;
        ASSERT_TRUE(Describe(description, {{"--texture", std::string(entry.pName) + "=Sky"}}));
        // Each slot gets a scene name of its own, as the loop loads seven scenes in one test.
        const std::string name = std::string("Textured") + entry.pName;
        Scene* scene = LoadScene(name.c_str(), Testing::SceneFileBytes(description));
        EXPECT_EQ(scene->GetResource(entry.eValue), sky);
        // Only that setting holds the texture.
        for (const auto& other : cases)
        {
            if (other.eValue != entry.eValue)
            {
                EXPECT_EQ(scene->GetResource(other.eValue), nullptr) << other.pName;
            }
        }
    }

    // An empty name takes a texture back out; the last option stands.
    SceneDescription cleared;
    ASSERT_TRUE(Describe(cleared, {{"--texture", "SkyBoxTopMap=Sky"}, {"--texture", "SkyBoxTopMap="}}));
    EXPECT_EQ(LoadScene("Cleared", Testing::SceneFileBytes(cleared))->GetSkyBoxTopMap(), nullptr);
}

TEST_F(SceneTextureOptionsTest, TheBackgroundCoordinatesReadBack)
{
    Resource* sky = NewResource(GFXTexture::kResourceType, "Sky");
    SceneDescription description;
    // The two coordinate options each set one pair and leave the other alone, so both survive in
    // the same description. The values are exact in binary, which allows comparing them for
    // equality.
    ASSERT_TRUE(Describe(description, {{"--texture", "BackgroundTexture=Sky"}, {"--texture-uv", "offset=0.25,-0.5"}, {"--texture-uv", "scale=2,4"}}));
    Scene* scene = LoadScene("Coordinates", Testing::SceneFileBytes(description));
    EXPECT_EQ(scene->GetBackgroundTexture(), sky);
    EXPECT_EQ(scene->GetBackgroundTextureUVOffset().x, 0.25f);
    EXPECT_EQ(scene->GetBackgroundTextureUVOffset().y, -0.5f);
    EXPECT_EQ(scene->GetBackgroundTextureUVScale().x, 2.0f);
    EXPECT_EQ(scene->GetBackgroundTextureUVScale().y, 4.0f);

    // Covers the ways an option can fail: a name that isn't accepted, no equals sign, one or three
    // numbers instead of two, an unknown coordinate setting, text in place of numbers, and an
    // unknown option.
    const std::pair<std::string, std::string> refused[] = {
        {"--texture", "BackgroundPixelMap=Sky"}, {"--texture", "ColorGradingTexture=Sky"}, {"--texture", "Sky"},
        {"--texture-uv", "offset=1"},            {"--texture-uv", "scale=1,2,3"},          {"--texture-uv", "tiling=1,1"},
        {"--texture-uv", "offset=a,b"},          {"--textures", "BackgroundTexture=Sky"},
    };
    for (const auto& option : refused)
    {
        // A new description for each option, so nothing left by one attempt can affect the next.
        SceneDescription bad;
        EXPECT_FALSE(Describe(bad, {option})) << option.first << " " << option.second;
    }
}
}
}
