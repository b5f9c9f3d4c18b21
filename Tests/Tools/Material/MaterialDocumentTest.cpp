/*
 * Checks that a material described by command-line style options comes back from its saved file
 * with the same values. Each test hands a list of options to Write, which applies them in order to
 * a fresh MaterialDocument and saves it as "Written"; the engine's loader then reads that file and
 * the getters are compared with what was asked for. The fixture's resource factory is unset while
 * the document exists and set again before loading. Values that cannot be stored or understood
 * have to make Write fail.
 */
#include "Tools/Material/MaterialDocument.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "Tests/EngineCore/LowLevel/Graphics/MaterialFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Tools::MaterialDocument;

class MaterialDocumentTest : public Testing::MaterialResourceTest
{
protected:
    // Writes the material that `options` describe as "Written", with its own factory, as the tool does.
    bool Write(const std::vector<std::pair<std::string, std::string>>& options)
    {
        // Unset for as long as the document lives: the block below ends it before the fixture's
        // factory returns, which the loading afterwards depends on.
        CoreServices::SetResourceFactory(nullptr);
        bool applied = true;
        {
            MaterialDocument document;
            // Options are applied in the order given, and the first refusal skips the others and
            // the save, so no file is written from a half-applied description.
            for (const auto& [option, value] : options)
                applied = applied && document.Apply(option, value);
            applied = applied && document.Save(MaterialPath("Written"));
        }
        CoreServices::SetResourceFactory(&oHost.oFactory);
        return applied;
    }
};

TEST_F(MaterialDocumentTest, DescriptionBecomesTheMaterial)
{
    // The three maps are compared by pointer after loading, so the names in the options must match
    // the names given here.
    GFXTexture* wood = Named<GFXTexture>("Textures/Wood");
    GFXTextureClip* water = Named<GFXTextureClip>("Water");
    GFXTexture* bumps = Named<GFXTexture>("Bumps");
    // Colours are eight hex digits without a prefix, while numbers may be decimal or, as the
    // shininess shows, hex with 0x. Maps are written as kind, colon and name, since the kind
    // decides which type of resource is looked up.
    ASSERT_TRUE(Write({{"--diffuse", "FF8000C0"},
                       {"--ambient", "10203040"},
                       {"--opacity", "200"},
                       {"--shininess", "0x40"},
                       {"--opacity-threshold", "9"},
                       {"--combine", "4"},
                       {"--blending", "3"},
                       {"--surface-id", "17"},
                       {"--addressing", "clamp"},
                       {"--filtering", "trilinear"},
                       {"--effect-intensity", "0.5"},
                       {"--effect-map0", "texture:Textures/Wood"},
                       {"--effect-map1", "clip:Water"},
                       {"--normal-map", "texture:Bumps"},
                       {"--flag", "two-sided"},
                       {"--flag", "baked-lighting"},
                       {"--flag", "dynamic-lighting"},
                       {"--flag", "cel-shading"},
                       {"--no-flag", "depth-write"},
                       {"--no-flag", "depth-test"},
                       {"--scroll0", "0.5,0"},
                       {"--scale1", "2,2"}}));
    GFXMaterial* material = LoadMaterial("Written");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetDiffuse(), 0xFF8000C0u);
    EXPECT_EQ(material->GetAmbient(), 0x10203040u);
    // The tuple follows the getters' order: 0x40 reads back as 64, "clamp" as addressing mode 1
    // and "trilinear" as filtering mode 2.
    EXPECT_EQ(std::make_tuple(material->GetOpacity(), material->GetShininess(), material->GetOpacityThreshold(), material->GetEffectMap1CombineMode(),
                              material->GetBlendingMode(), material->GetAddressingMode(), material->GetFilteringMode()),
              std::make_tuple(uint8(200), uint8(64), uint8(9), uint8(4), uint8(3), uint8(1), uint8(2)));
    EXPECT_EQ(material->GetEffectIntensity(), 0.5f);
    EXPECT_EQ(material->GetCollisionSurfaceID(), 17u);
    EXPECT_EQ(material->GetMap(GFXMaterial::kEffectMap0), wood);
    EXPECT_EQ(material->GetMap(GFXMaterial::kEffectMap1), water);
    EXPECT_EQ(material->GetMap(GFXMaterial::kNormalMap), bumps);
    // Depth write is in the mask but not in the expected value, which is how --no-flag is seen to
    // clear it. Flags outside the mask are not compared.
    EXPECT_EQ(material->GetFlags() & (GFXMaterial::kFlagTwoSided | GFXMaterial::kFlagBakedLighting | GFXMaterial::kFlagDepthWrite |
                                      GFXMaterial::kFlagDynamicLighting | GFXMaterial::kFlagCelShading),
              uint32(GFXMaterial::kFlagTwoSided | GFXMaterial::kFlagBakedLighting | GFXMaterial::kFlagDynamicLighting | GFXMaterial::kFlagCelShading));
    // The depth test switch sits in the second flag word, so it needs a check of its own.
    EXPECT_EQ(material->GetFlags2() & GFXMaterial::kFlag2DepthTest, 0u);
    ASSERT_NE(material->GetEffectMap0Modifier(), nullptr);
    // A scroll of 0.5 per second has moved the offset by 0.5 * 1.5 = 0.75 after 1.5 seconds.
    EXPECT_FLOAT_EQ(material->GetEffectMap0Modifier()->oOffsetU.Evaluate(1.5f), 0.75f);
    // The V speed was 0, so U alone is marked as animated.
    EXPECT_EQ(material->GetEffectMap0Modifier()->iAnimatedComponents, GFXMaterial::TexCoordModifier::kAnimatedOffsetU);
    ASSERT_NE(material->GetEffectMap1Modifier(), nullptr);
    EXPECT_EQ(material->GetEffectMap1Modifier()->oScaleV.fBase, 2.0f);
    // A scale the device would not apply without its switches.
    EXPECT_EQ(material->GetEffectMap1Modifier()->iAnimatedComponents,
              GFXMaterial::TexCoordModifier::kAnimatedScaleU | GFXMaterial::TexCoordModifier::kAnimatedScaleV);
    // The test holds a reference to what LoadMaterial gave it and has to give it back itself.
    material->Release();
}

TEST_F(MaterialDocumentTest, BadValuesAreRefused)
{
    // Each option is tried alone, so that one refusal cannot hide another. Opacity 256 is one more
    // than a byte holds, and alpha mode 4 needs a third bit where the flags give it two. A scroll
    // takes two numbers and a wave four, so "1" and "sine:0:1:0" are each one short; "tilt" is no
    // component and "wobble" no wave shape.
    for (const auto& option : std::vector<std::pair<std::string, std::string>>{{"--diffuse", "FF80"},
                                                                               {"--opacity", "256"},
                                                                               {"--surface-id", "256"},
                                                                               {"--filtering", "blurry"},
                                                                               {"--normal-map", "movie:Film"},
                                                                               {"--effect-map0", "texture:"},
                                                                               {"--flag", "sparkly"},
                                                                               {"--flag", "lighting"},
                                                                               {"--scroll0", "1"},
                                                                               {"--alpha-mode", "4"},
                                                                               {"--generation0", "9"},
                                                                               {"--wave1", "rotation=sine:0:1:0"},
                                                                               {"--wave1", "tilt=sine:0:1:0:1"},
                                                                               {"--wave0", "offset-u=wobble:0:1:0:1"},
                                                                               {"--colour", "FFFFFFFF"}})
    {
        SCOPED_TRACE(option.first + " " + option.second);
        EXPECT_FALSE(Write({option}));
    }
}

TEST_F(MaterialDocumentTest, AlphaModesGenerationModesAndWavesReadBack)
{
    // Both --wave1 options go to the same modifier, one component each, so the second must not
    // replace the first. After the shape come base, amplitude, phase and frequency, in that order.
    ASSERT_TRUE(Write({{"--flag", "effect-map0-without-resource"},
                       {"--alpha-mode", "2"},
                       {"--generation0", "5"},
                       {"--wave1", "rotation=sine:0.5:2:0.25:3"},
                       {"--wave1", "scale-v=triangle:1:0.5:0:1"}}));
    GFXMaterial* material = LoadMaterial("Written");
    ASSERT_NE(material, nullptr);
    // Bits 28 and 29 of the flags hold the alpha mode as one number from 0 to 3.
    EXPECT_EQ(material->GetFlagBits28To29(), 2u);
    // Effect map 0 names no resource: none is saved, and none is loaded back. No texture kind either,
    // which would keep the device from drawing the frame there.
    EXPECT_NE(material->GetFlags2() & GFXMaterial::kFlag2EffectMap0NoResource, 0u);
    EXPECT_EQ(material->GetFlags() & GFXMaterial::kFlagEffectMap0Texture, 0u);
    EXPECT_EQ(material->GetMap(GFXMaterial::kEffectMap0), nullptr);
    ASSERT_NE(material->GetEffectMap0Modifier(), nullptr);
    // The generation mode is kept in the modifier, which therefore has to exist even though effect
    // map 0 has no resource.
    EXPECT_EQ(material->GetEffectMap0Modifier()->iGenerationMode, 5u);
    const GFXMaterial::TexCoordModifier* modifier = material->GetEffectMap1Modifier();
    ASSERT_NE(modifier, nullptr);
    EXPECT_EQ(modifier->oRotation.iKind, Waveform::kKindSine);
    EXPECT_EQ(std::make_tuple(modifier->oRotation.fBase, modifier->oRotation.fAmplitude, modifier->oRotation.fPhase, modifier->oRotation.fFrequency),
              std::make_tuple(0.5f, 2.0f, 0.25f, 3.0f));
    EXPECT_EQ(modifier->oScaleV.iKind, Waveform::kKindTriangle);
    // Rotation has a wave as well, yet scale V is the one bit set: the rotation wave is stored
    // without a switch in this mask.
    EXPECT_EQ(modifier->iAnimatedComponents, uint8(GFXMaterial::TexCoordModifier::kAnimatedScaleV));
    material->Release();
}
}
}
