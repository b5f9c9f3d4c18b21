/*
 * Supplies what material tests need: a writer for the body of a material file in a chosen version,
 * and a test base with a resource factory, a temporary data root and registered create functions.
 * A test fills in an OldMaterialFile, has WriteMaterial store it under the root, and loads it
 * through the factory by name. Resources that the material refers to can be made beforehand with
 * Named, which keeps them until the test ends.
 */
#pragma once

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/RecordingTextureHost.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// A material file of any version, written field by field as that version lays it out. Levels are
// floats before version 12 (`fShininess`, `fOpacity`) and bytes from it on.
struct OldMaterialFile
{
    uint8 iVersion = GFXMaterial::kVersion;
    uint8 iCombineMode = 1;
    float fEffectIntensity = 1.0f;
    float afExtraFactors[3] = {1.0f, 1.0f, 1.0f};
    uint32 iFlags = 0x20;
    uint32 iFlags2 = 0x101;
    uint8 aColors[4][4] = {{0, 0, 0, 255}, {63, 63, 63, 255}, {127, 127, 127, 255}, {0, 0, 0, 255}};
    float fShininess = 0.5f;
    float fOpacity = 1.0f;
    // The defaults describe the same levels as the floats above: half of 255 rounded up is 128,
    // and 255 is full.
    uint8 iShininess = 128;
    uint8 iOpacity = 255;
    // The three bytes are not adjacent in the file: they appear from versions 11, 12 and 17, with
    // the opacity threshold between the second and third.
    uint8 aExtraBytes[3] = {127, 0, 0};
    uint8 iOpacityThreshold = 0;
    uint8 iAddressingMode = 0;
    uint8 iFilteringMode = 1;
    // The names the flags call for, in file order.
    std::vector<std::string> aNames;
    // Written for flags 0x100 and 0x200 from version 7.
    std::vector<GFXMaterial::TexCoordModifier> aModifiers;
    uint8 aFresnel[4] = {0, 0, 0, 0};
    uint8 iBlendingMode = 1;

    // Writes the body only, as the header must already be in the file. The statement order is the
    // file layout, and nothing in the body marks a field, so one wrong version test shifts all
    // that follows. Version 11, for example, gets the combine mode, flags, 16 colour bytes, two
    // floats, one extra byte, the addressing and filtering modes, the names, and modifiers with
    // both leading fields.
    void Write(File& file) const
    {
        const uint8 v = iVersion;
        // Up to version 5 a 32-bit zero stands in this place and iCombineMode is ignored.
        if (v <= 5)
            file << uint32(0);
        else
            file << iCombineMode;
        if (v >= 14)
            file << fEffectIntensity << afExtraFactors[0] << afExtraFactors[1] << afExtraFactors[2];
        file << iFlags;
        if (v >= 20)
            file << iFlags2;
        for (const auto& color : aColors)
            for (uint8 byte : color)
                file << byte;
        if (v < 12)
            file << fShininess << fOpacity;
        else
            file << iShininess << iOpacity;
        if (v >= 11)
            file << aExtraBytes[0];
        if (v >= 12)
            file << aExtraBytes[1];
        if (v >= 15)
            file << iOpacityThreshold;
        if (v >= 17)
            file << aExtraBytes[2];
        // From version 16 the file has one more float here, which tests cannot set.
        if (v >= 16)
            file << 0.0f;
        if (v >= 4)
            file << iAddressingMode << iFilteringMode;
        // No count is written, so aNames has to agree with iFlags for the file to be read back in
        // step.
        for (const std::string& name : aNames)
            file << String(name.c_str());
        // Below version 7 the modifiers are dropped, even if a test filled them in.
        for (uint32 i = 0; v >= 7 && i < aModifiers.size(); ++i)
        {
            const GFXMaterial::TexCoordModifier& m = aModifiers[i];
            if (v >= 9)
                file << m.iGenerationMode;
            if (v >= 10)
                file << m.iAnimatedComponents;
            file << m.oOffsetU << m.oOffsetV << m.oScaleU << m.oScaleV << m.oRotation;
        }
        if (v >= 18)
            for (uint8 byte : aFresnel)
                file << byte;
        if (v >= 23)
            file << iBlendingMode;
    }
};

// Materials of the factory under a fresh data root, on a device with multitexturing and programs;
// textures, clips and render maps are made by name, so material files find them.
class MaterialResourceTest : public ::testing::Test
{
protected:
    // sRoot is built from oFolder, which works because oFolder is declared before it.
    MaterialResourceTest() : sRoot((oFolder.Path() + "/").c_str())
    {
        // The address of the member is handed over, so the destructor resets it before sRoot goes
        // away.
        CoreServices::SetRootPath(&sRoot);
        ResourceFactory& factory = oHost.oFactory;
        factory.SetCreateFunction(GFXMaterial::kResourceType, &GFXMaterial::Create);
        factory.SetCreateFunction(GFXTextureClip::kResourceType, &GFXTextureClip::Allocate);
        factory.SetCreateFunction(GFXRenderMap::kResourceType, &GFXRenderMap::Allocate);
        factory.SetCreateFunction(GFXPixelMap::kResourceType, &GFXPixelMap::Create);
        oHost.oCaps.bMultiTexture = true;
        oHost.oCaps.iAPIVersion = 20;
        std::filesystem::create_directories(oFolder.Path() + "/Resources/Materials");
    }
    ~MaterialResourceTest() override
    {
        // Runs before the members are destroyed, while the factory in oHost still exists.
        for (Resource* resource : aHeld)
            resource->Release();
        CoreServices::SetRootPath(nullptr);
    }

    // A resource of the factory under `name`, kept alive by the test.
    template <typename Kind>
    Kind* Named(const char* name)
    {
        // Kind needs a create function registered under its kResourceType, as the constructor does
        // for the four types; the cast below relies on that match.
        Resource* resource = oHost.oFactory.CreateRegisteredResource(Kind::kResourceType, name, String());
        EXPECT_NE(resource, nullptr);
        aHeld.push_back(resource);
        return static_cast<Kind*>(resource);
    }
    // Neither this nor LoadMaterial adds to aHeld, so the fixture does not release what they
    // return.
    GFXMaterial* NewMaterial(const char* name)
    {
        return static_cast<GFXMaterial*>(oHost.oFactory.CreateResource(GFXMaterial::kResourceType, name, String(), false));
    }
    GFXMaterial* LoadMaterial(const char* name)
    {
        return static_cast<GFXMaterial*>(oHost.oFactory.GetResource(GFXMaterial::kResourceType, name, String(), false));
    }
    std::string MaterialPath(const char* name) const { return oFolder.Path() + "/Resources/Materials/" + name + ".mat"; }

    // The material serves only to write the header and is released again. The ASSERT checks leave
    // this function but not the calling test, which carries on after a failure.
    void WriteMaterial(const char* name, const OldMaterialFile& content)
    {
        GFXMaterial* material = NewMaterial(name);
        ASSERT_NE(material, nullptr);
        File file;
        // The header gets the same version that Write uses to choose the layout.
        ASSERT_TRUE(material->OpenForSaveAndWriteHeader(file, content.iVersion, String(MaterialPath(name).c_str())));
        content.Write(file);
        ASSERT_TRUE(file.Close());
        material->Release();
    }

    LogRecorder oLog;
    RecordingTextureHost oHost;
    // Must stay above sRoot, since members are initialised in declaration order.
    Quorin::Testing::TempFolder oFolder;
    String sRoot;
    std::vector<Resource*> aHeld;
};
}
