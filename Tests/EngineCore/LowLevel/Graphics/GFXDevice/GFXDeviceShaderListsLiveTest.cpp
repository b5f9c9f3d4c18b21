/*
 * Runs textual shader lists through a real GLES2 device, in both directions: programs made by key
 * are read back as a list, and a list is compiled into shaders and linked pairs. The results are
 * checked in the program caches, the frame statistics, the current GL program and the graphics
 * memory figure. Counts that may start above zero are compared with a value taken before the list
 * is compiled.
 */
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramCaches.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore::ShaderListsLive
{
namespace
{
using Caches = GFXProgramCaches;
using Testing::LeakCheckPause;

using GFXDeviceShaderListsLiveTest = Testing::LiveGLES2DeviceTest;

TEST_F(GFXDeviceShaderListsLiveTest, TheCompiledListWalksTheFourShaderCachesEachInKeyOrder)
{
    // Has to be a named local to last until the end of the test; an unnamed temporary would be
    // destroyed at once.
    [[maybe_unused]] const LeakCheckPause pause;
    EXPECT_STREQ(pDevice->GetCompiledShaderList().GetBuffer(), "");
    EXPECT_STREQ(pDevice->GetFailedToCompileShaderList().GetBuffer(), "");
    // Made in another order than they are listed in; the high word orders first.
    ASSERT_TRUE(pDevice->CheckCreateGenericFragmentProgram(uint64(1) << 32 | 0x100));
    ASSERT_TRUE(pDevice->CheckCreateSpecialFragmentProgram(42));
    ASSERT_TRUE(pDevice->CheckCreateGenericFragmentProgram(0x101));
    ASSERT_TRUE(pDevice->CheckCreateSpecialVertexProgram(52));
    ASSERT_TRUE(pDevice->CheckCreateGenericVertexProgram(0x80));
    ASSERT_TRUE(pDevice->CheckCreateGenericVertexProgram(0x8));
    // Linked programs are not listed.
    ASSERT_TRUE(pDevice->SetupSpecialProgram(52, 42));
    // A token is the family letter, sixteen hex digits and the stage: 52 is 0x34 and 42 is 0x2a.
    // Generic comes before special within a stage, and vertex before fragment. Key 0x100000100
    // follows 0x101 because its high word is 1, though its low word is smaller.
    EXPECT_STREQ(pDevice->GetCompiledShaderList().GetBuffer(),
                 "G0000000000000008.vps G0000000000000080.vps S0000000000000034.vps G0000000000000101.fps G0000000100000100.fps S000000000000002a.fps");
    EXPECT_STREQ(pDevice->GetFailedToCompileShaderList().GetBuffer(), "");
}

TEST_F(GFXDeviceShaderListsLiveTest, CompilingAListMakesItsProgramsAndPairsAndLeavesTheLastPairCurrent)
{
    [[maybe_unused]] const LeakCheckPause pause;
    ASSERT_TRUE(pDevice->CheckCreateGenericVertexProgram(0x80));
    // Taken after 0x80 is made, so that shader is not part of the difference.
    const uint32 compiled = pDevice->GetFrameStatistics().iCompiledShaders;
    // Mixes pairs, single shaders and a word that is no token, which must be passed over without
    // ending the list.
    pDevice->CompileShaderList(String("S0000000000000034V.S000000000000002aF G0000000000000080.vps junk G0000000000000101.fps "
                                     "S0000000000000009.vps G0000000000000080V.G0000000000000101F"));
    // 52 and 42 for the special pair, 9 alone; 0x80 was made before and 0x101 comes once.
    EXPECT_EQ(pDevice->GetFrameStatistics().iCompiledShaders, compiled + 4);
    const Caches& caches = pDevice->GetProgramCaches();
    EXPECT_NE(caches.aLinkedPrograms[1].Get(Caches::MakeLinkedKey(52, 42)), nullptr);
    EXPECT_TRUE(caches.aVertexPrograms[1].Contains(9));
    // Index 0 is the generic family. The special pair was linked earlier in the same list, so
    // finding this program current shows that the last pair wins.
    const Caches::LinkedProgram* generic = caches.aLinkedPrograms[0].Get(Caches::MakeLinkedKey(0x80, 0x101));
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(GFXDeviceContext::GetCurrent()->GetProgram(), generic->iProgram);
    // A last token without a space after it is taken as it is.
    pDevice->CompileShaderList(String("S0000000000000001.vps"));
    EXPECT_TRUE(caches.aVertexPrograms[1].Contains(1));
}

// The graphics memory figure holds textures and buffers only: the shaders and programs a list makes,
// and their deletion, leave it as it was.
TEST_F(GFXDeviceShaderListsLiveTest, WhatAListMakesIsNoGraphicsMemory)
{
    [[maybe_unused]] const LeakCheckPause pause;
    const Caches& caches = pDevice->GetProgramCaches();
    // Counts entries that hold a real GL name; 0 and the failed mark add nothing. The name is
    // fetched through a function because shaders keep it in iName and linked programs in iProgram.
    const auto made = [&] {
        uint64 count = 0;
        const auto add = [&](const auto& table, auto nameOf) {
            for (const auto& entry : table.GetValues())
                count += nameOf(entry) != 0 && nameOf(entry) != Caches::kFailedName;
        };
        for (uint32 family = 0; family < Caches::kFamilies; ++family)
        {
            add(caches.aVertexPrograms[family], [](const auto& entry) { return entry.iName; });
            add(caches.aFragmentPrograms[family], [](const auto& entry) { return entry.iName; });
            add(caches.aLinkedPrograms[family], [](const auto& entry) { return entry.iProgram; });
        }
        return count;
    };
    const uint64 before = Memory::GetGraphicMemoryUsed();
    // The device may already hold programs of its own, so the list's share is measured as a
    // difference.
    const uint64 heldBefore = made();
    pDevice->CompileShaderList(String("S0000000000000034V.S000000000000002aF S0000000000000009.vps"));
    // Three shaders and one linked pair.
    EXPECT_EQ(made(), heldBefore + 4);
    EXPECT_EQ(Memory::GetGraphicMemoryUsed(), before);
    // Linked programs go first: GL puts off deleting a shader for as long as it is attached to a
    // program.
    ASSERT_TRUE(pDevice->DestroyAllLinkedPrograms());
    ASSERT_TRUE(pDevice->DestroyAllVertexPrograms());
    ASSERT_TRUE(pDevice->DestroyAllFragmentPrograms());
    // Zero rather than heldBefore, as the three calls also drop whatever was there before the
    // list.
    EXPECT_EQ(made(), 0u);
    EXPECT_EQ(Memory::GetGraphicMemoryUsed(), before);
}
}
}
