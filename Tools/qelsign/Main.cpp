// qelsign: signs a native plug-in's folder with a key and its certificate, as the engine verifies it.

#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Plugin/PluginFolderSigner.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using Quorin::Tools::ToolArguments;
    using Quorin::EngineCore::System;
    ToolArguments::PrintLogUnder("qelsign");
    // The certificate is checked against the trust store a player run by this user reads.
    Quorin::EngineCore::String settings;
    if (System::GetDefaultSettingsFolder(settings))
        System::SetSettingsFolder(settings);
    std::vector<std::string> arguments;
    Quorin::Tools::PluginSigningIdentity identity;
    const bool read = argc >= 2 && ToolArguments::Collect(argc, argv, 2, "qelsign", arguments) &&
                      ToolArguments::ApplyPairs(arguments, "qelsign", [&](const std::string& option, const std::string& value) {
                          std::string why;
                          if (option != "--key" && option != "--certificate")
                              return false;
                          const bool usable = option == "--key" ? identity.ReadKey(value, why) : identity.ReadCertificate(value, why);
                          return usable || ToolArguments::Refuse("%s", why.c_str());
                      });
    // A key or certificate refused with its reason is not a usage error.
    if (!read && !ToolArguments::GetRefusal().empty())
        return 1;
    if (!read || !identity.IsComplete())
    {
        std::fprintf(stderr, "usage: qelsign <plug-in folder> --key <key.pem> --certificate <certificate.pem>\n"
                             "The folder is named as the plug-in's identifier and holds Manifest.xml (the plug-in's name and its\n"
                             "library in <platform type=\"Linux\"><arch type=\"x86_64\">) and Contents/Linux/<library>; it is signed in\n"
                             "place: Manifest.xml is written again, and Manifest.xml.sig beside it. The certificate must be issued\n"
                             "for code signing and valid now, as every player checks, and vouched for by the trust store a\n"
                             "player reads here (PluginTrustStore.pem in $XDG_CONFIG_HOME/quorin/) when there is one.\n");
        return 2;
    }
    return Quorin::Tools::PluginFolderSigner::Sign(argv[1], identity) ? 0 : 1;
}
