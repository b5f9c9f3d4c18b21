/*
 * Checks that the default trust store path follows the settings folder and not the kernel's root
 * path, which is set to a different folder here.
 */
#include "EngineCore/HighLevel/Game/NativePluginTrust.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/System.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
TEST(NativePluginTrust, TheDefaultStoreLivesInTheSettingsFolderNeverTheDataFolder)
{
    Kernel* kernel = Kernel::GetInstance();
    const String savedRoot = kernel->GetRootPath();
    kernel->SetRootPath("/data/");
    System::SetSettingsFolder(String());
    // No settings folder: no store, and nothing is trusted.
    EXPECT_TRUE(NativePluginTrust::GetDefaultStorePath().IsEmpty());
    System::SetSettingsFolder("/home/player/.config/quorin");
    EXPECT_STREQ(NativePluginTrust::GetDefaultStorePath().GetBuffer(), "/home/player/.config/quorin/PluginTrustStore.pem");
    // Both settings are process-wide, so they are put back for the tests that follow.
    System::SetSettingsFolder(String());
    kernel->SetRootPath(savedRoot);
}
}
}
