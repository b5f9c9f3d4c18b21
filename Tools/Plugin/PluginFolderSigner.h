#pragma once

#include "Tools/Plugin/PluginSigningIdentity.h"

#include <string>

namespace Quorin::Tools
{
// Signs a plug-in folder in place, as a game ships it under "Plugins/<identifier>/": the folder's name
// is the plug-in's identifier, its "Manifest.xml" names the plug-in and its library (in
// "Contents/Linux/"), and every other file under it is signed with its pack path. The manifest is
// written again with the library's digest and dependencies, the certificate and the block of signed
// files, and "Manifest.xml.sig" beside it. Signing a signed folder again signs it anew.
class PluginFolderSigner
{
public:
    // False, with a line on standard error naming the cause, when anything is missing or malformed, the
    // library is a link or larger than the player reads, or a file cannot be written.
    static bool Sign(const std::string& folder, const PluginSigningIdentity& identity);
    // The same with the key and certificate read from files, refused as the identity refuses them.
    static bool Sign(const std::string& folder, const std::string& keyPath, const std::string& certificatePath);
};
}
