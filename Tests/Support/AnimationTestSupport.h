#pragma once

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "Tests/Support/NearlyEqual.h"
#include "Tests/Support/ResourceTestSupport.h"
#include "Tools/Common/BankWriter.h"
#include "Tools/Animation/AnimClipWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Quorin::EngineCore::Testing
{
// The components of a quarter turn's rotation.
constexpr float kHalfSqrt2 = 0.70710678f;

// Bytes written by a writer, opened for reading the way a resource's file is.
inline void OpenForReading(File& file, const Buffer& bytes)
{
    file.OpenInMemory(true);
    file.AddData(bytes.GetDataSize(), bytes.GetData());
}

// Opens a saved clip or bank file and reads its header and entry count.
inline uint32 ReadHead(File& file, const std::string& path, uint8& version)
{
    EXPECT_TRUE(file.OpenForLoad(path.c_str()));
    String tag;
    uint32 count = 0;
    file >> tag >> version >> count;
    EXPECT_STREQ(tag.GetBuffer(), "RwX");
    return count;
}

// Clips and banks made by the resource factory over a fresh root folder, their files written by the
// project's writers. The factory's path prefixes go to the kernel, where banks read them.
class AnimationResourceTest : public ResourceTest
{
protected:
    AnimationResourceTest()
    {
        oFactory.SetCreateFunction(AnimClip::kResourceType, &AnimClip::Create);
        oFactory.SetCreateFunction(AnimBank::kResourceType, &AnimBank::Create);
        CoreServices::SetResourcePathPrefixCallbacks([](const String& prefix) { Kernel::GetInstance()->PushResourcePathPrefix(prefix); },
                                                     [] { Kernel::GetInstance()->PopResourcePathPrefix(); });
        AnimClip::SetGlobalFlag(false);
    }
    ~AnimationResourceTest() override { AnimClip::SetGlobalFlag(false); }

    void WriteBytes(const std::string& relative, const Buffer& bytes)
    {
        oFolder.Write(relative, std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetDataSize()));
    }
    void WriteClip(const std::string& name, const Tools::AnimClipDescription& clip)
    {
        Buffer bytes;
        ASSERT_TRUE(Tools::AnimClipWriter::WriteToBuffer(clip, bytes));
        WriteBytes("Resources/AnimClips/" + name + ".ani", bytes);
    }
    void WriteBank(const std::string& name, const Tools::BankDescription& bank)
    {
        Buffer bytes;
        ASSERT_TRUE(Tools::BankWriter::WriteToBuffer(bank, bytes));
        WriteBytes("Resources/AnimBanks/" + name + ".anb", bytes);
    }
    std::string ClipPath(const std::string& name) const { return oFolder / ("Resources/AnimClips/" + name + ".ani"); }
    std::string BankPath(const std::string& name) const { return oFolder / ("Resources/AnimBanks/" + name + ".anb"); }

    AnimClip* GetClip(const char* name) { return static_cast<AnimClip*>(oFactory.GetResource(AnimClip::kResourceType, name, String(), false)); }
    AnimBank* GetBank(const char* name) { return static_cast<AnimBank*>(oFactory.GetResource(AnimBank::kResourceType, name, String(), false)); }
};
}
