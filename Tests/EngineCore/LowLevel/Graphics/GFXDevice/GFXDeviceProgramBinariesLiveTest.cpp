#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DItemSettings.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DLayer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramCaches.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXShapeDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramBinaryFile.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LiveGLProgram.h"
#include "Tests/Support/LivePixels.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Quorin::EngineCore::ProgramBinariesLive
{
namespace
{
using Caches = GFXProgramCaches;
using BinaryFile = GFXProgramBinaryFile;
using Testing::LeakCheckPause;
using Testing::LogRecorder;
namespace fs = std::filesystem;

// The vertex colour pair of 2D drawing with the doubling fragment program: a colour of (0.25, 0.125,
// 0.375, 0.5) comes out as (128, 64, 191, 128).
constexpr uint64 kVertexColour = 52;
constexpr uint64 kDoubledColour = 42;
constexpr uint64 kPlainColour = 41;
constexpr std::array<int, 4> kDoubled = {128, 64, 191, 128};
constexpr std::array<int, 4> kPlain = {64, 32, 96, 128};

// The OpenGL ES 2.0 device with Mesa's shader cache on (which is what makes it hand out program
// binaries) and the cache folder in a fresh folder, on a context of its own since the cache is set up
// with the display; `Restart` stands for the next run of the engine.
class GFXDeviceProgramBinariesLiveTest : public Testing::LiveGLES2DeviceTest
{
protected:
    void SetUp() override
    {
        setenv("MESA_SHADER_CACHE_DISABLE", "false", 1);
        setenv("MESA_SHADER_CACHE_DIR", (oFolder / "mesa").c_str(), 1);
        ASSERT_TRUE(System::SetCacheFolder(String((oFolder / "cache").c_str())));
        bOwnContext = true;
        Open();
        ASSERT_TRUE(pDevice->GetCaps().bProgramBinaries);
    }
    void TearDown() override
    {
        Close();
        System::SetCacheFolder(String());
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        unsetenv("MESA_SHADER_CACHE_DIR");
    }
    void Restart()
    {
        Close();
        Open();
    }

    std::string BinaryPath(uint64 vertexKey, uint64 fragmentKey, bool special) const
    {
        String name;
        BinaryFile::FormatFileName(Caches::MakeLinkedKey(vertexKey, fragmentKey), special, name);
        return oFolder / ("cache/Shaders/" + std::string(name.GetBuffer()));
    }
    // Whether the file at `path` passes every check against the driver's formats.
    bool IsValidBinary(const std::string& path) const
    {
        const std::string bytes = Quorin::Testing::TempFolder::Read(path);
        const auto& formats = pDevice->GetProgramCaches().aBinaryFormats;
        BinaryFile::View view = {};
        return BinaryFile::Parse(reinterpret_cast<const uint8*>(bytes.data()), bytes.size(), formats.GetData(), formats.GetCount(), view) ==
               BinaryFile::kValid;
    }

    // Covers the surface with the cached special pair, drawn with plain GL calls through the uniform
    // locations of its record, and reads the centre pixel.
    std::array<int, 4> DrawSpecialPair(uint64 vertexKey, uint64 fragmentKey) const
    {
        const Caches::LinkedProgram* linked = pDevice->GetProgramCaches().aLinkedPrograms[1].Get(Caches::MakeLinkedKey(vertexKey, fragmentKey));
        EXPECT_NE(linked, nullptr);
        return linked ? Testing::DrawVertexColourProgram(linked->iProgram, linked->aVertexUniformLocations, {0.25f, 0.125f, 0.375f, 0.5f}, kSize)
                      : std::array<int, 4>{};
    }

    const Quorin::Testing::TempFolder oFolder;
};

TEST_F(GFXDeviceProgramBinariesLiveTest, APairSavedInOneRunIsLoadedInTheNextWithoutCompilingAndDrawsTheSamePixels)
{
    [[maybe_unused]] const LeakCheckPause pause;
    ASSERT_TRUE(pDevice->SetupSpecialProgram(kVertexColour, kDoubledColour));
    EXPECT_EQ(pDevice->GetFrameStatistics().iCompiledShaders, 2u);
    const std::string path = BinaryPath(kVertexColour, kDoubledColour, true);
    ASSERT_TRUE(fs::is_regular_file(path));
    EXPECT_TRUE(IsValidBinary(path));
    // Written beside its place and renamed: nothing else is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator()), 1);
    Testing::ExpectLivePixel(DrawSpecialPair(kVertexColour, kDoubledColour), kDoubled);

    Restart();
    const LogRecorder log;
    ASSERT_TRUE(pDevice->SetupSpecialProgram(kVertexColour, kDoubledColour));
    // Asked for before any shader: neither is compiled, and neither cache holds them.
    EXPECT_EQ(pDevice->GetFrameStatistics().iCompiledShaders, 0u);
    EXPECT_EQ(pDevice->GetFrameStatistics().iLinkedPrograms, 1u);
    EXPECT_EQ(pDevice->GetProgramCaches().aVertexPrograms[1].GetCount(), 0u);
    EXPECT_EQ(pDevice->GetProgramCaches().aFragmentPrograms[1].GetCount(), 0u);
    EXPECT_EQ(log.CountBeginningWith("Created special linked program"), 1u);
    const Caches::LinkedProgram* linked = pDevice->GetProgramCaches().aLinkedPrograms[1].Get(Caches::MakeLinkedKey(kVertexColour, kDoubledColour));
    ASSERT_NE(linked, nullptr);
    GLint uniforms = 0;
    GL().pfnGetProgramiv(linked->iProgram, GL_ACTIVE_UNIFORMS, &uniforms);
    const std::string line = "Created special linked program " + std::to_string(linked->iProgram) +
                             " : 0x000000000000002a - 0x0000000000000034 (" + std::to_string(uniforms) + " uniforms, cached)";
    EXPECT_EQ(log.CountBeginningWith(line), 1u);
    // The attribute locations come back with the binary.
    EXPECT_EQ(GL().pfnGetAttribLocation(linked->iProgram, "aColor"), 2);
    EXPECT_TRUE(log.Warnings().empty());
    Testing::ExpectLivePixel(DrawSpecialPair(kVertexColour, kDoubledColour), kDoubled);
}

// A damaged or refused binary is dropped with a line, the pair is built from its shaders and draws
// as it should, and the fresh link writes a good file again.
TEST_F(GFXDeviceProgramBinariesLiveTest, DamagedBinariesFallBackToSourceAndAreWrittenAgain)
{
    [[maybe_unused]] const LeakCheckPause pause;
    ASSERT_TRUE(pDevice->SetupSpecialProgram(kVertexColour, kDoubledColour));
    const std::string path = BinaryPath(kVertexColour, kDoubledColour, true);
    const std::string good = Quorin::Testing::TempFolder::Read(path);
    ASSERT_GT(good.size(), 64u);
    const auto flip = [&](size_t at, char bits)
    {
        std::string bytes = good;
        bytes[at] = char(bytes[at] ^ bits);
        return bytes;
    };
    // Garbage the driver is handed: the CRC and format are right, the binary is not the driver's.
    std::string refused = good;
    for (size_t i = 8; i < refused.size(); ++i)
        refused[i] = char(i * 13);
    BinaryFile::WriteHeader(reinterpret_cast<uint8*>(refused.data()), uint32(refused.size() - 8),
                            uint32(uint8(good[4]) | uint8(good[5]) << 8 | uint8(good[6]) << 16 | uint32(uint8(good[7])) << 24));
    struct Case
    {
        const char* pName;
        std::string sBytes;
        const char* pReason;
    };
    const std::vector<Case> cases = {
        {"empty", "", "too short"},
        {"seven bytes", good.substr(0, 7), "too short"},
        {"header only", good.substr(0, 8), "too short"},
        {"cut in half", good.substr(0, good.size() / 2), "CRC mismatch"},
        {"last byte cut", good.substr(0, good.size() - 1), "CRC mismatch"},
        {"a byte added", good + '\0', "CRC mismatch"},
        {"a binary bit flipped", flip(good.size() / 2, 0x04), "CRC mismatch"},
        {"a crc bit flipped", flip(1, 0x01), "CRC mismatch"},
        {"another format", flip(5, 0x20), "format unknown to the driver"},
        {"not the driver's binary", refused, "refused by the driver"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        // Emptied caches stand for the next run.
        pDevice->DestroyAllShaders(0.0f);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << test.sBytes;
        const uint32 compiled = pDevice->GetFrameStatistics().iCompiledShaders;
        const LogRecorder log;
        ASSERT_TRUE(pDevice->SetupSpecialProgram(kVertexColour, kDoubledColour));
        EXPECT_EQ(pDevice->GetFrameStatistics().iCompiledShaders, compiled + 2);
        EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Dropped program binary " + path + " (" + test.pReason + "), linking from source"}));
        EXPECT_TRUE(IsValidBinary(path));
        Testing::ExpectLivePixel(DrawSpecialPair(kVertexColour, kDoubledColour), kDoubled);
    }
}

TEST_F(GFXDeviceProgramBinariesLiveTest, AFileTooLargeToBeABinaryIsRefusedFromItsSizeAlone)
{
    [[maybe_unused]] const LeakCheckPause pause;
    const std::string path = BinaryPath(kVertexColour, kPlainColour, true);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << "x";
    // Sparse: the size is there without the bytes.
    fs::resize_file(path, BinaryFile::kHeaderSize + uint64(BinaryFile::kMaxBinarySize) + 1);
    const LogRecorder log;
    ASSERT_TRUE(pDevice->SetupSpecialProgram(kVertexColour, kPlainColour));
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"Dropped program binary " + path + " (too large), linking from source"}));
    EXPECT_TRUE(IsValidBinary(path));
    Testing::ExpectLivePixel(DrawSpecialPair(kVertexColour, kPlainColour), kPlain);
}

// The file is written under a fresh name and renamed into place: a link planted there is replaced,
// not written through, and what cannot be written leaves the program in use all the same.
TEST_F(GFXDeviceProgramBinariesLiveTest, BinariesAreWrittenBesideTheirPlaceAndAFailedWriteKeepsTheProgram)
{
    [[maybe_unused]] const LeakCheckPause pause;
    const std::string path = BinaryPath(kVertexColour, kDoubledColour, true);
    const std::string victim = oFolder.Write("victim", "keep me");
    fs::create_directories(fs::path(path).parent_path());
    fs::create_symlink(victim, path);
    ASSERT_TRUE(pDevice->SetupSpecialProgram(kVertexColour, kDoubledColour));
    EXPECT_EQ(Quorin::Testing::TempFolder::Read(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_TRUE(IsValidBinary(path));

    // A folder where the file goes: nothing to read (no line), nothing written, the pair still made.
    const std::string blocked = BinaryPath(kVertexColour, kPlainColour, true);
    fs::create_directories(blocked);
    const LogRecorder log;
    ASSERT_TRUE(pDevice->SetupSpecialProgram(kVertexColour, kPlainColour));
    EXPECT_EQ(log.CountBeginningWith("Dropped program binary"), 0u);
    EXPECT_TRUE(fs::is_directory(blocked));
    Testing::ExpectLivePixel(DrawSpecialPair(kVertexColour, kPlainColour), kPlain);
    const Caches::LinkedProgram* linked = pDevice->GetProgramCaches().aLinkedPrograms[1].Get(Caches::MakeLinkedKey(kVertexColour, kPlainColour));
    ASSERT_NE(linked, nullptr);
    EXPECT_FALSE(pDevice->SaveLinkedProgramBinary(Caches::MakeLinkedKey(kVertexColour, kPlainColour), linked->iProgram, true));
    // Without a cache folder there is nowhere to look or write.
    System::SetCacheFolder(String());
    EXPECT_FALSE(pDevice->SaveLinkedProgramBinary(Caches::MakeLinkedKey(kVertexColour, kPlainColour), linked->iProgram, true));
    EXPECT_EQ(pDevice->LoadLinkedProgramBinary(Caches::MakeLinkedKey(kVertexColour, kDoubledColour), true), 0u);
}

TEST_F(GFXDeviceProgramBinariesLiveTest, ReloadingWithBinariesMakesOnlyTheLinkedProgramsAgain)
{
    [[maybe_unused]] const LeakCheckPause pause;
    ASSERT_TRUE(pDevice->SetupSpecialProgram(kVertexColour, kDoubledColour));
    ASSERT_TRUE(pDevice->SetupSpecialProgram(kVertexColour, kPlainColour));
    ASSERT_TRUE(pDevice->SetupGenericProgramPair(0x80, 0x101));
    const uint32 compiled = pDevice->GetFrameStatistics().iCompiledShaders;
    const LogRecorder log;
    EXPECT_TRUE(pDevice->DestroyAllShaders(60.0f));
    const Caches& caches = pDevice->GetProgramCaches();
    for (uint32 family = 0; family < Caches::kFamilies; ++family)
    {
        EXPECT_EQ(caches.aVertexPrograms[family].GetCount(), 0u);
        EXPECT_EQ(caches.aFragmentPrograms[family].GetCount(), 0u);
    }
    EXPECT_EQ(caches.aLinkedPrograms[0].GetCount(), 1u);
    EXPECT_EQ(caches.aLinkedPrograms[1].GetCount(), 2u);
    EXPECT_EQ(log.CountBeginningWith("Reloading shaders..."), 1u);
    EXPECT_EQ(log.CountBeginningWith("Created"), 3u);
    EXPECT_EQ(pDevice->GetFrameStatistics().iCompiledShaders, compiled);
    Testing::ExpectLivePixel(DrawSpecialPair(kVertexColour, kDoubledColour), kDoubled);
    Testing::ExpectLivePixel(DrawSpecialPair(kVertexColour, kPlainColour), kPlain);
}

// The 2D section makes its four programs up front, binaries or not, so that no draw compiles: a
// section that draws nothing links no pair; a draw links and stores its pair, which the next run
// loads at that draw without linking again.
TEST_F(GFXDeviceProgramBinariesLiveTest, A2DSectionMakesItsProgramsUpFrontAndAPairIsStoredAndLoadedByTheNextRun)
{
    [[maybe_unused]] const LeakCheckPause pause;
    ASSERT_TRUE(pDevice->Get2DLayer().Begin2D(false, 1.0f));
    pDevice->Get2DLayer().End2D();
    const uint32 compiled = pDevice->GetFrameStatistics().iCompiledShaders;
    EXPECT_EQ(compiled, 4u);
    EXPECT_EQ(pDevice->GetFrameStatistics().iLinkedPrograms, 0u);
    // Opaque, each channel twice its half-scale value.
    const GFXQuadSettings quad = {.oMin = Vector2(-1.0f, -1.0f), .oMax = Vector2(1.0f, 1.0f), .iColor = 0x402010FF, .bClampU = true, .bClampV = true, .iFilter = 4};
    ASSERT_TRUE(pDevice->Get2DLayer().Begin2D(false, 1.0f));
    ASSERT_TRUE(GFXShapeDrawer(*pDevice).DrawQuad(quad));
    pDevice->Get2DLayer().End2D();
    EXPECT_EQ(pDevice->GetFrameStatistics().iCompiledShaders, compiled);
    EXPECT_EQ(pDevice->GetFrameStatistics().iLinkedPrograms, 1u);
    constexpr uint64 kFragments[] = {40, 99, 55};
    uint32 stored = 0;
    for (const uint64 fragment : kFragments)
        stored += IsValidBinary(BinaryPath(7, fragment, true));
    EXPECT_EQ(stored, 1u);

    Restart();
    const LogRecorder log;
    pDevice->Clear({.bColor = true, .bRefreshViewport = true, .iColor = 0x000000FF});
    ASSERT_TRUE(pDevice->Get2DLayer().Begin2D(false, 1.0f));
    EXPECT_EQ(pDevice->GetFrameStatistics().iCompiledShaders, compiled);
    EXPECT_EQ(pDevice->GetFrameStatistics().iLinkedPrograms, 0u);
    ASSERT_TRUE(GFXShapeDrawer(*pDevice).DrawQuad(quad));
    Testing::ExpectLivePixel(Testing::ReadLivePixel(*pDevice, kSize / 2, kSize / 2), {128, 64, 32, 255});
    pDevice->Get2DLayer().End2D();
    EXPECT_EQ(pDevice->GetFrameStatistics().iCompiledShaders, compiled);
    EXPECT_EQ(pDevice->GetFrameStatistics().iLinkedPrograms, 1u);
    EXPECT_EQ(log.CountBeginningWith("Created special linked program"), 1u);
    EXPECT_TRUE(log.Warnings().empty());
}
}
}
