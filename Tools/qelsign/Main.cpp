// qelsign: signs a native plug-in's folder with a key and its certificate, as the engine verifies it.

#include "Tools/Common/ToolArguments.h"
#include "Tools/Plugin/PluginFolderSigner.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using Quorin::Tools::ToolArguments;
    std::vector<std::string> arguments;
    std::string key, certificate;
    const bool read = argc >= 2 && ToolArguments::Collect(argc, argv, 2, "qelsign", arguments) &&
                      ToolArguments::ApplyPairs(arguments, "qelsign", [&](const std::string& option, const std::string& value) {
                          std::string& target = option == "--key" ? key : certificate;
                          if (option != "--key" && option != "--certificate")
                              return false;
                          target = value;
                          return true;
                      });
    if (!read || key.empty() || certificate.empty())
    {
        std::fprintf(stderr, "usage: qelsign <plug-in folder> --key <key.pem> --certificate <certificate.pem>\n"
                             "The folder is named as the plug-in's identifier and holds Manifest.xml (the plug-in's name and its\n"
                             "library in <platform type=\"Linux\"><arch type=\"x86_64\">) and Contents/Linux/<library>; it is signed in\n"
                             "place: Manifest.xml is written again, and Manifest.xml.sig beside it.\n");
        return 2;
    }
    ToolArguments::PrintLogUnder("qelsign");
    return Quorin::Tools::PluginFolderSigner::Sign(argv[1], key, certificate) ? 0 : 1;
}
