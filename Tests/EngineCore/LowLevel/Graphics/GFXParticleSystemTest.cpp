/*
 * Writes particle systems to files in a temporary folder and reads them back, checking the byte
 * layout, the upgrade of older versions and the refusal of damaged files. The fixture points the
 * resource root at that folder and reaches systems by name through the factory. Tests either save
 * a system as it is or let WriteVersion make a file of a chosen version, then load it and compare
 * members. Names matter for the order of calls: a system has to be released, or its bytes copied
 * under another name, before a load by name really reads the file.
 */
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleOptions.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/RecordingTextureHost.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Testing::RecordingTextureHost;

class GFXParticleSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sRoot = (oFolder / "").c_str();
        // The services hold a pointer to the member and not a copy of it, so TearDown clears it
        // before the fixture and its string go. The folder below must exist, since the files are
        // written straight into it.
        CoreServices::SetRootPath(&sRoot);
        std::filesystem::create_directories(oFolder / "Resources/Particles");
        oHost.oFactory.SetCreateFunction(GFXParticleSystem::kResourceType, &GFXParticleSystem::Create);
    }
    void TearDown() override { CoreServices::SetRootPath(nullptr); }

    // Makes a system under a name without reading a file. The caller owns the reference and
    // releases it.
    GFXParticleSystem* NewSystem(const char* name)
    {
        return static_cast<GFXParticleSystem*>(oHost.oFactory.CreateResource(GFXParticleSystem::kResourceType, String(name), String(), true));
    }
    // Asks the factory for the system by name and gives null when its file is refused. The caller
    // owns the reference.
    GFXParticleSystem* LoadSystem(const char* name)
    {
        return static_cast<GFXParticleSystem*>(oHost.oFactory.GetResource(GFXParticleSystem::kResourceType, String(name), String(), false));
    }
    // A file of an older version, written member by member as that version held them.
    void WriteVersion(const char* name, uint8 version, const GFXParticleSystemSettings& settings, const char* texture = "")
    {
        GFXParticleSystem* writer = NewSystem(name);
        // Copies the settings part alone, so the writer keeps its own name, state and texture.
        static_cast<GFXParticleSystemSettings&>(*writer) = settings;
        File file;
        // A failed ASSERT leaves this function and not the calling test, which goes on to its
        // load.
        ASSERT_TRUE(writer->OpenForSaveAndWriteHeader(file, version, String()));
        writer->Write(file, version, String(texture));
        ASSERT_TRUE(writer->CloseSave(file, true));
        // Released before the caller loads the same name, so that the load reads the file and does
        // not find this writer.
        writer->Release();
    }

    Testing::LogRecorder oLog;
    RecordingTextureHost oHost;
    Quorin::Testing::TempFolder oFolder;
    String sRoot;
};

// A round trip: save, check size and byte order, load under another name, save again and compare
// the two files byte for byte.
TEST_F(GFXParticleSystemTest, TheFileKeepsEveryMemberAndItsTexture)
{
    GFXParticleSystem* system = NewSystem("Smoke");
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->iFlags, 0x40004u);
    EXPECT_TRUE(system->GetStateFlags() & Resource::kStateSaveable);
    GFXTexture* texture = static_cast<GFXTexture*>(oHost.oFactory.CreateResource(GFXTexture::kResourceType, String("Puff"), String(), true));
    system->SetTexture(texture);
    // The system holds its own reference to the texture by now, so the test's can go.
    texture->Release();
    GFXParticleSystemSettings& s = *system;
    // Neighbouring members get different values, so that two swapped in the file would show. The
    // limit of 300 needs both of its bytes, and the negative gravity and drag would come back
    // wrong if read without their sign.
    s.iFlags = 0x12345;
    s.iEmitterShape = 3;
    s.fEmitterAngle = 0.5f;
    s.fEmitterRadius = 2.0f;
    s.fEmitterExtraValue = 3.0f;
    s.iParticleLimit = 300;
    s.iInitialBurst = 1;
    s.iEmissionRate = 2;
    s.iSpeed = 3;
    s.iSpeedVariation = 4;
    s.iLife = 5;
    s.iLifeVariation = 6;
    s.iGravity = -7;
    s.iGravityVariation = 8;
    s.iDrag = -9;
    s.aKeyPositions[0] = 10;
    s.aKeyPositions[1] = 11;
    s.aColors[2] = 0x11223344;
    s.aSizes[3] = 4.5f;
    s.fSizeScale = 2.5f;
    s.iExtraByte2 = 12;
    s.iRotationSpeed = 13;
    s.iRotationVariation = 14;
    s.iExtraByte1 = 15;
    s.iSizeVariation = 16;
    s.fDrawValue1 = 1.5f;
    s.fSpeedScale = 3.5f;
    s.iDrawByte2 = 2;
    s.iDrawByte1 = 4;
    s.iForceVariation = 17;
    s.fDrawValue2 = 6.0f;
    s.fStartDelay = -0.5f;
    s.fEmissionDuration = 7.0f;
    s.fDrawValue3 = 0.25f;
    s.vDrawVector = Vector3(1.0f, 0.0f, 0.0f);
    s.fDrawValue4 = 9.0f;
    Array<ResourceRef> references;
    // True means that a reference was added. The second call finds the texture already in the same
    // array, adds nothing and gives false.
    EXPECT_TRUE(system->CollectReferencedResources(ResourceKind::kAny, references, false));
    EXPECT_FALSE(system->CollectReferencedResources(ResourceKind::kAny, references, false));
    ASSERT_TRUE(system->Save(String()));

    const std::string saved = Quorin::Testing::TempFolder::Read(oFolder / "Resources/Particles/Smoke.par");
    // Header 8; flags, shape; three floats; limit; six bytes; gravity, its variation, drag; two keys;
    // four colours and four sizes; the name; the members of versions 4 to 16.
    ASSERT_EQ(saved.size(), 8u + 5 + 12 + 2 + 6 + 3 + 2 + 32 + 8 + 4 + 3 + 1 + 1 + 4 + 4 + 2 + 1 + 12 + 4 + 12 + 4);
    // Colours go from the low byte up.
    EXPECT_EQ(saved.substr(8 + 5 + 12 + 2 + 6 + 3 + 2 + 8, 4), std::string("\x44\x33\x22\x11", 4));

    // `Smoke` is still alive, so its bytes go under a new name to make the factory load them.
    oFolder.Write("Resources/Particles/Copy.par", saved);
    GFXParticleSystem* copy = LoadSystem("Copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->iParticleLimit, 300);
    EXPECT_EQ(copy->iDrag, -9);
    EXPECT_EQ(copy->vDrawVector, Vector3(1.0f, 0.0f, 0.0f));
    // Written again, the copy gives the same bytes: every member came back.
    oFolder.Write("Resources/Particles/Copy.par", "");
    ASSERT_TRUE(copy->Save(String()));
    EXPECT_EQ(Quorin::Testing::TempFolder::Read(oFolder / "Resources/Particles/Copy.par"), saved);
    ASSERT_NE(copy->GetTexture(), nullptr);
    EXPECT_STREQ(copy->GetTexture()->GetName().GetBuffer(), "Puff");
    copy->Release();
    // Released last: while the copy loads, this system keeps the texture alive, and the test
    // writes no file for it.
    system->Release();
}

// Loads files of several versions and checks what the loader fills in or changes for them.
TEST_F(GFXParticleSystemTest, OlderVersionsGetTheirShapeDefaultsAndFlags)
{
    // One row: the version, the shape, spin and flags stored in the file, and the flags, angle and
    // radius expected after loading.
    struct Case
    {
        uint8 iVersion;
        uint8 iShape;
        uint8 iRotationSpeed;
        uint32 iStoredFlags;
        uint32 iLoadedFlags;
        float fAngle;
        float fRadius;
    };
    // Files below 17 gain 0x40000, versions 0 and 1 also 0x4, and a spin up to version 13 adds
    // 0x10000: 0x40000 + 0x10000 = 0x50000. The angles are -pi / 2 and pi / 8. Version 16 with 0x2
    // gives 0x40002, so stored flags are kept beside the added one.
    const Case cases[] = {
        // Before version 3 the shape decides the angle and radius.
        {2, 2, 0, 0, 0x40000, -1.5707964f, 50.0f},
        {2, 1, 0, 0, 0x40000, 0.3926991f, 0.0f},
        {2, 3, 0, 0, 0x40000, -1.5707964f, 7.0f},
        {2, 4, 0, 0, 0x40000, -1.0f, 10.0f},
        {2, 0, 0, 0, 0x40000, 0.0f, 0.0f},
        // Versions 0 and 1 start by themselves.
        {1, 5, 0, 0, 0x40004, 0.0f, 0.0f},
        // Up to 13 a spinning system turns its particles at random.
        {13, 0, 20, 0, 0x50000, 0.25f, 0.75f},
        {14, 0, 20, 0, 0x40000, 0.25f, 0.75f},
        {16, 0, 0, 0x2, 0x40002, 0.25f, 0.75f},
        // The newest keeps its flags as stored.
        {17, 0, 20, 0x2, 0x2, 0.25f, 0.75f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << int(c.iVersion) << " shape " << int(c.iShape));
        GFXParticleSystemSettings settings;
        settings.iFlags = c.iStoredFlags;
        settings.iEmitterShape = c.iShape;
        settings.iRotationSpeed = c.iRotationSpeed;
        // Unlike the shape defaults in the table, so a row that expects 0.25 and 0.75 shows that
        // the file's own values were used.
        settings.fEmitterAngle = 0.25f;
        settings.fEmitterRadius = 0.75f;
        WriteVersion("Old", c.iVersion, settings);
        GFXParticleSystem* loaded = LoadSystem("Old");
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->iFlags, c.iLoadedFlags);
        EXPECT_FLOAT_EQ(loaded->fEmitterAngle, c.fAngle);
        EXPECT_FLOAT_EQ(loaded->fEmitterRadius, c.fRadius);
        // The rotation speed is in the file from version 5 on; older files give 0.
        EXPECT_EQ(loaded->iRotationSpeed, c.iVersion >= 5 ? c.iRotationSpeed : 0);
        EXPECT_EQ(loaded->GetTexture(), nullptr);
        loaded->Release();
    }
}

// A load either succeeds as a whole or leaves the system alone; a texture that cannot be had does
// not count as damage.
TEST_F(GFXParticleSystemTest, DamagedFilesChangeNothing)
{
    GFXParticleSystemSettings settings;
    settings.iParticleLimit = 77;
    WriteVersion("Whole", 17, settings, "../Outside");
    const std::string whole = Quorin::Testing::TempFolder::Read(oFolder / "Resources/Particles/Whole.par");
    // A texture that does not load (its name leaves the folder) leaves none.
    GFXParticleSystem* loaded = LoadSystem("Whole");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetTexture(), nullptr);
    EXPECT_EQ(loaded->iParticleLimit, 77);

    // Every cut of the file fails and leaves the system as it was.
    loaded->iParticleLimit = 5;
    // The cuts are 0, 3, 6 bytes and so on, and fall inside the header as well as inside members
    // of several bytes.
    for (size_t size = 0; size < whole.size(); size += 3)
    {
        oFolder.Write("Resources/Particles/Whole.par", whole.substr(0, size));
        EXPECT_FALSE(loaded->Load()) << size;
        EXPECT_EQ(loaded->iParticleLimit, 5);
    }
    loaded->Release();
    // A version past the newest is refused; a name that leaves its folder opens nothing.
    std::string newer = whole;
    // The last of the header's 8 bytes holds the version, and 17 is the newest. The rest of the
    // file is whole, so this byte alone causes the refusal.
    newer[7] = 18;
    oFolder.Write("Resources/Particles/Newer.par", newer);
    EXPECT_EQ(LoadSystem("Newer"), nullptr);
    EXPECT_EQ(LoadSystem("../Newer"), nullptr);
}
}
}
