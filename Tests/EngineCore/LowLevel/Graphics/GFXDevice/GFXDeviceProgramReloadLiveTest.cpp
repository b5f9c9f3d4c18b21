/*
 * Checks on a live OpenGL ES 2.0 context what becomes of the device's shader and linked program
 * caches when they are reloaded, emptied, destroyed stage by stage or refilled from a compiled
 * list. Each test fills the caches with the same known set, acts on them, then compares key
 * snapshots, entry counts, log lines or driver object names. Some tests also draw one pair,
 * because matching keys alone would not show that the rebuilt program works. Driver names and
 * cached records are read afresh after a reload or an emptying, as only the keys are expected to
 * survive.
 */
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramCaches.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LiveGLProgram.h"
#include "Tests/Support/LivePixels.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace Quorin::EngineCore::ProgramReloadLive
{
namespace
{
using Caches = GFXProgramCaches;
using Testing::LeakCheckPause;
using Testing::LogRecorder;

// The keys of the caches, in their order.
struct CacheKeys
{
    // Index 0 holds the generic family and index 1 the special one. The defaulted comparison works
    // on vectors, so two snapshots match only if the keys also come in the same order.
    std::vector<uint64> aVertex[GFXProgramCaches::kFamilies];
    std::vector<uint64> aFragment[GFXProgramCaches::kFamilies];
    std::vector<uint128> aLinked[GFXProgramCaches::kFamilies];
    bool operator==(const CacheKeys&) const = default;
};

template <typename Table, typename Key>
void CopyKeys(const Table& table, std::vector<Key>& keys)
{
    keys.assign(table.GetKeys().begin(), table.GetKeys().end());
}

// The OpenGL ES 2.0 device on Mesa's surfaceless platform, without program binaries, with programs of
// both families made.
class GFXDeviceProgramReloadLiveTest : public Testing::LiveGLES2DeviceTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since it provides the `pDevice` that the next line
        // reads. With program binaries on, a reload could skip compiling and the doubled compile
        // count expected below would not hold.
        LiveGLES2DeviceTest::SetUp();
        ASSERT_FALSE(pDevice->GetCaps().bProgramBinaries);
    }

    // Leaves 15 entries: 4 vertex programs, as vertex 7 serves two pairs, 6 fragment programs and
    // 5 linked pairs.
    void MakePrograms()
    {
        ASSERT_TRUE(pDevice->SetupSpecialProgram(7, 40));
        ASSERT_TRUE(pDevice->SetupSpecialProgram(7, 99));
        ASSERT_TRUE(pDevice->SetupSpecialProgram(52, 42));
        ASSERT_TRUE(pDevice->SetupGenericProgramPair(0x80, 0x101));
        ASSERT_TRUE(pDevice->SetupGenericProgramPair(0x1000000, 0x301));
        // Belongs to no pair, so a reload that only walked the linked pairs would lose it.
        ASSERT_TRUE(pDevice->CheckCreateGenericFragmentProgram(uint64(1) << 32 | 0x100));
    }
    CacheKeys GetKeys() const
    {
        const Caches& caches = pDevice->GetProgramCaches();
        CacheKeys keys;
        for (uint32 family = 0; family < Caches::kFamilies; ++family)
        {
            CopyKeys(caches.aVertexPrograms[family], keys.aVertex[family]);
            CopyKeys(caches.aFragmentPrograms[family], keys.aFragment[family]);
            CopyKeys(caches.aLinkedPrograms[family], keys.aLinked[family]);
        }
        return keys;
    }
    // The vertex colour pair drawn through its record: (0.25, 0.125, 0.375, 0.5) doubled.
    std::array<int, 4> DrawVertexColourPair() const
    {
        const Caches::LinkedProgram* linked = pDevice->GetProgramCaches().aLinkedPrograms[1].Get(Caches::MakeLinkedKey(52, 42));
        // A fatal assertion cannot be used in a function that returns a value, so a missing pair
        // is recorded as a failure and yields a zero pixel.
        EXPECT_NE(linked, nullptr);
        return linked ? Testing::DrawVertexColourProgram(linked->iProgram, linked->aVertexUniformLocations, {0.25f, 0.125f, 0.375f, 0.5f}, kSize)
                      : std::array<int, 4>{};
    }
    uint32 CountEntries() const
    {
        const CacheKeys keys = GetKeys();
        size_t count = 0;
        for (uint32 family = 0; family < Caches::kFamilies; ++family)
            count += keys.aVertex[family].size() + keys.aFragment[family].size() + keys.aLinked[family].size();
        return uint32(count);
    }

};

TEST_F(GFXDeviceProgramReloadLiveTest, AReloadWithinItsBudgetMakesEveryProgramAgain)
{
    [[maybe_unused]] const LeakCheckPause pause;
    MakePrograms();
    const CacheKeys before = GetKeys();
    const uint32 compiled = pDevice->GetFrameStatistics().iCompiledShaders;
    const LogRecorder log;
    EXPECT_TRUE(pDevice->DestroyAllShaders(60.0f));
    EXPECT_EQ(GetKeys(), before);
    EXPECT_EQ(log.CountBeginningWith("Reloading shaders..."), 1u);
    EXPECT_EQ(log.CountBeginningWith("Created special linked program"), 3u);
    EXPECT_EQ(log.CountBeginningWith("Created generic linked program"), 2u);
    // The count runs on within the frame, as nothing is presented in between: 10 shaders at first,
    // 20 after the reload.
    EXPECT_EQ(pDevice->GetFrameStatistics().iCompiledShaders, compiled * 2);
    // Every entry names a live driver object.
    const GFXGLFunctions& gl = GL();
    const Caches& caches = pDevice->GetProgramCaches();
    for (uint32 family = 0; family < Caches::kFamilies; ++family)
    {
        for (const auto& vertex : caches.aVertexPrograms[family].GetValues())
            EXPECT_TRUE(gl.pfnIsShader(vertex.iName));
        for (const auto& fragment : caches.aFragmentPrograms[family].GetValues())
            EXPECT_TRUE(gl.pfnIsShader(fragment.iName));
        for (const auto& linked : caches.aLinkedPrograms[family].GetValues())
            EXPECT_TRUE(gl.pfnIsProgram(linked.iProgram));
    }
    // Red is 0.25 * 2 * 255 = 127.5, read as 128; alpha stays 0.5 and is not doubled.
    Testing::ExpectLivePixel(DrawVertexColourPair(), {128, 64, 191, 128});
}

TEST_F(GFXDeviceProgramReloadLiveTest, ABudgetOfZeroEmptiesEveryCacheAndDrawsMakeTheirProgramsAgain)
{
    [[maybe_unused]] const LeakCheckPause pause;
    MakePrograms();
    const Caches::LinkedProgram* old = pDevice->GetProgramCaches().aLinkedPrograms[1].Get(Caches::MakeLinkedKey(52, 42));
    ASSERT_NE(old, nullptr);
    // The name is copied out while the cached record still exists; `old` must not be read once the
    // caches are emptied.
    const GLuint oldProgram = old->iProgram;
    pDevice->DestroyAllShaders(0.0f);
    EXPECT_EQ(CountEntries(), 0u);
    EXPECT_FALSE(GL().pfnIsProgram(oldProgram));
    // The context no longer names a program of the emptied caches.
    EXPECT_EQ(GFXDeviceContext::GetCurrent()->GetProgram(), 0u);
    ASSERT_TRUE(pDevice->SetupSpecialProgram(52, 42));
    Testing::ExpectLivePixel(DrawVertexColourPair(), {128, 64, 191, 128});
}

TEST_F(GFXDeviceProgramReloadLiveTest, SingleObjectsAndWholeStagesAreDestroyed)
{
    [[maybe_unused]] const LeakCheckPause pause;
    EXPECT_FALSE(pDevice->DestroyVertexProgram(0));
    EXPECT_FALSE(pDevice->DestroyFragmentProgram(0));
    EXPECT_FALSE(pDevice->DestroyLinkedProgram(0));
    MakePrograms();
    const GLuint fragment = pDevice->GetProgramCaches().aFragmentPrograms[1].Get(99)->iName;
    ASSERT_TRUE(GL().pfnIsShader(fragment));
    EXPECT_TRUE(pDevice->DestroyAllVertexPrograms());
    // A linked program keeps its own executable in OpenGL, so the pairs can outlast the vertex
    // shaders they were made from.
    const CacheKeys keys = GetKeys();
    EXPECT_TRUE(keys.aVertex[0].empty() && keys.aVertex[1].empty());
    EXPECT_EQ(keys.aFragment[1].size(), 3u);
    EXPECT_EQ(keys.aLinked[1].size(), 3u);
    // OpenGL only marks a shader for deletion while a program still has it attached. With the
    // linked programs gone first, the fragment shader's name can vanish at once, which the last
    // check needs.
    EXPECT_TRUE(pDevice->DestroyAllLinkedPrograms());
    EXPECT_TRUE(GetKeys().aLinked[1].empty());
    EXPECT_TRUE(pDevice->DestroyFragmentProgram(fragment));
    EXPECT_FALSE(GL().pfnIsShader(fragment));
}

// A game stores the compiled list and hands it back, for example after a reload.
TEST_F(GFXDeviceProgramReloadLiveTest, TheCompiledListHandedBackMakesTheSameShaders)
{
    [[maybe_unused]] const LeakCheckPause pause;
    MakePrograms();
    const String list = pDevice->GetCompiledShaderList();
    pDevice->DestroyAllShaders(0.0f);
    EXPECT_STREQ(pDevice->GetCompiledShaderList().GetBuffer(), "");
    pDevice->CompileShaderList(list);
    // Comparing the whole text covers the order of the entries as well as their keys.
    EXPECT_STREQ(pDevice->GetCompiledShaderList().GetBuffer(), list.GetBuffer());
}
}
}
