#pragma once

#include "EngineCore/HighLevel/HighLevelServices.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore::Testing
{
// Every test starts from a kernel that is shut down and has the high-level services installed, and
// leaves it so, with the kernel's own entries back in place.
class KernelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pKernel->IsInitialized());
        oSavedHooks = pKernel->GetHooks();
        ASSERT_TRUE(HighLevelServices::Install());
    }
    void TearDown() override
    {
        pKernel->Shutdown();
        pKernel->SetHooks(oSavedHooks);
    }

    Kernel* const pKernel = Kernel::GetInstance();
    KernelHooks oSavedHooks;
};
}
