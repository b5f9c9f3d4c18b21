#pragma once

#include "EngineCore/HighLevel/HighLevelServices.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tests/Support/HostCacheCallbacks.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore::Testing
{
// Every test starts from a kernel that is shut down and has the services `Install` gives it, and
// leaves it so, with the kernel's own entries back in place and no host cache callback: the kernel
// outlives the test, and a callback into the test's fixture would run on freed memory in the next. A room's own tests install only what
// that room brings, and link nothing above it.
template <bool (*Install)()>
class KernelTestWith : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pKernel->IsInitialized());
        oSavedHooks = pKernel->GetHooks();
        ASSERT_TRUE(Install());
    }
    void TearDown() override
    {
        pKernel->Shutdown();
        pKernel->SetHooks(oSavedHooks);
        RemoveHostCacheCallbacks(pKernel->GetHost());
    }

    Kernel* const pKernel = Kernel::GetInstance();
    KernelHooks oSavedHooks;
};
// With the whole high level.
using KernelTest = KernelTestWith<&HighLevelServices::Install>;
}
