/*
 * Signs a plug-in folder on disk. The public call taking paths loads a key and certificate and
 * hands them to the other one, which reads the existing manifest into a description, reads the
 * library it names, collects the other files with their pack paths, and passes it all to
 * PluginSigner. Data flows one way, through local strings: the description gives the library's
 * name, the library gives its dependencies, and these make the manifest text, which is signed
 * twice, as a block inside it and as a separate file. Only the last step writes, so a refusal
 * before it leaves the folder untouched.
 */
#include "Tools/Plugin/PluginFolderSigner.h"

#include "EngineCore/HighLevel/Game/GameNativePlugins.h"
#include "EngineCore/HighLevel/Game/NativePluginExtractor.h"
#include "EngineCore/HighLevel/Game/NativePluginTrust.h"
#include "EngineCore/HighLevel/XML/XMLEntitySet.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Plugin/PluginSigner.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

namespace Quorin::Tools
{
using namespace EngineCore;
namespace fs = std::filesystem;

namespace
{
// The result is false in every case, so a caller can report and refuse in one statement, `return
// Fail(...)`.
bool Fail(const char* what, const std::string& path)
{
    std::fprintf(stderr, "qelsign: %s: %s\n", what, path.c_str());
    return false;
}

bool ReadFile(const fs::path& path, std::string& bytes) { return ToolArguments::ReadFileText(path.string(), bytes, std::numeric_limits<uint32>::max()); }

// Through a new file renamed over the old: a failure leaves the old one.
bool WriteFile(const fs::path& path, const std::string& bytes)
{
    // The temporary file stands beside the target ("Manifest.xml" is written as
    // "Manifest.xml.new"), so the rename stays within one folder and never has to copy between
    // file systems.
    fs::path temporary = path;
    temporary += ".new";
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing comes before the test because buffered bytes may reach the disk only here; a full
    // disk then shows in the stream's state.
    file.close();
    std::error_code error;
    // The rename runs only when the stream is good, and the comma makes its error code the
    // condition's value. A short file therefore never replaces the old one.
    if (!file || (fs::rename(temporary, path, error), error))
    {
        fs::remove(temporary, error);
        return Fail("cannot write", path.string());
    }
    return true;
}

// The signed manifest is written as plain text: a value holding a character that XML spells as an
// entity, or a control character, would be read back as another manifest or none.
bool IsPlainXMLText(const std::string& text)
{
    // The cast to uint8 matters: where char is signed, the bytes of a UTF-8 letter are negative
    // and would count as control characters. Tabs and line breaks are below 0x20 and are refused.
    const XMLEntitySet* entities = XMLEntitySet::GetDefault();
    return std::all_of(text.begin(), text.end(), [entities](char c) { return uint8(c) >= 0x20 && entities->GetIndexOf(c) == XMLEntitySet::kNoEntity; });
}

// The author's manifest (or one signed before: its text ends at the end marker).
bool ReadDescription(const fs::path& path, PluginSigner::Description& description)
{
    std::string bytes;
    if (!ReadFile(path, bytes))
        return Fail("cannot read the plug-in's manifest", path.string());
    // Cuts off the binary block that follows the text in a manifest signed before, so that only
    // the XML reaches the parser and the new block doesn't pile up on the old.
    bytes.resize(size_t(GameNativePlugins::FindManifestEnd(reinterpret_cast<const uint8*>(bytes.data()), bytes.size())));
    XMLObject document;
    const XMLNode* root = document.CreateFromString(bytes.c_str()) ? document.GetRootElement() : nullptr;
    const XMLNode* plugin = root && root->GetName() == "manifest" ? root->GetFirstChild("plugin") : nullptr;
    const XMLNode* files = plugin ? plugin->GetFirstChild("files") : nullptr;
    const char* name = plugin ? plugin->GetAttributeValue("name") : nullptr;
    if (!files || !name || !name[0])
        return Fail("the manifest has no <manifest><plugin name=\"...\"><files>", path.string());
    // Stops at the first platform element of the right type. The attribute is tested for null
    // before it is made a String, so an element without a type is passed over.
    const XMLNode* platform = files->GetFirstChild("platform");
    while (platform && !(platform->GetAttributeValue("type") && String(platform->GetAttributeValue("type")) == GameNativePlugins::kPlatformFolder))
        platform = platform->GetNextSibling("platform");
    const XMLNode* arch = platform ? platform->GetFirstChild("arch") : nullptr;
    if (!arch || arch->GetText().IsEmpty() || !arch->GetAttributeValue("type"))
        return Fail("the manifest names no library in <platform type=\"Linux\"><arch type=\"x86_64\">", path.string());
    description.sName = name;
    const char* version = plugin->GetAttributeValue("version");
    description.sVersion = version ? version : "";
    const char* persistent = plugin->GetAttributeValue("persistent");
    // Only the exact texts "1" and "true" count; "True", "yes" or a missing attribute leave the
    // plug-in not persistent.
    description.bPersistent = persistent && (std::string(persistent) == "1" || std::string(persistent) == "true");
    description.sLibrary = arch->GetText().GetBuffer();
    description.sArchitecture = arch->GetAttributeValue("type");
    // These are the strings that MakeManifestText pastes in without escaping. The persistent flag
    // needs no check, since it is written as fixed text.
    for (const std::string* value : {&description.sName, &description.sVersion, &description.sLibrary, &description.sArchitecture})
        if (!IsPlainXMLText(*value))
            return Fail("the manifest holds a value with a control character or one of & \" ' < > (written back as plain text, it would read otherwise)",
                        *value);
    return true;
}

// Every file under the folder but the manifest and its signature, by pack path in name order.
bool ListFiles(const fs::path& folder, const std::string& identifier, std::vector<PluginSigner::SignedFile>& files)
{
    // One error code serves the opening and each step. A failure ends the loop just as the last
    // entry does, so the test after the loop is what tells a partial list from a whole one.
    std::error_code error;
    for (fs::recursive_directory_iterator item(folder, error), end; !error && item != end; item.increment(error))
    {
        // The path is relative to the folder, so only the manifest and signature at the top are
        // skipped; a "Contents/Manifest.xml" is signed like other files. The link test must come
        // first, because is_regular_file follows a link and would accept its target.
        const fs::path relative = item->path().lexically_relative(folder);
        if (item->is_symlink())
            return Fail("a plug-in's files are not links", item->path().string());
        if (!item->is_regular_file() || relative == GameNativePlugins::kManifestName ||
            relative == std::string(GameNativePlugins::kManifestName) + GameNativePlugins::kSignatureSuffix)
            continue;
        // In the folder "Foo", the file "Contents/Linux/libfoo.so" becomes
        // "Plugins/Foo/Contents/Linux/libfoo.so", with forward slashes. The bytes start empty and
        // are read straight into the list's new entry.
        files.push_back({"Plugins/" + identifier + "/" + relative.generic_string(), std::string()});
        if (!ReadFile(item->path(), files.back().second))
            return Fail("cannot read", item->path().string());
    }
    if (error)
        return Fail("cannot list the plug-in's folder", folder.string());
    // A folder is listed in no fixed order, while the signature depends on the order of the files.
    // Sorting gives the same signed data for the same content; paths are unique, so the bytes are
    // never compared.
    std::sort(files.begin(), files.end());
    return true;
}

// The library the manifest names, as the player will read it: a plain file of that name in
// "Contents/Linux/", no link, no larger than the player reads.
bool ReadLibrary(const fs::path& folder, const std::string& name, std::string& bytes)
{
    const fs::path path = folder / name;
    std::error_code error;
    // A separator or a dot name could lead out of the library folder, so the name is refused
    // before the file system is asked about it.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
        return Fail("the manifest's library is not a file name in Contents/Linux/", name);
    // Unlike status, symlink_status describes the link itself. A missing file comes back as a type
    // that is not regular, so the test below refuses it without looking at the error.
    const fs::file_status status = fs::symlink_status(path, error);
    if (fs::is_symlink(status))
        return Fail("the plug-in's library is a link (a plug-in's files are not links)", path.string());
    if (!fs::is_regular_file(status))
        return Fail("cannot read the plug-in's library (not a regular file)", path.string());
    // The size is checked before the read, so an oversized library is never loaded into memory.
    const uintmax_t size = fs::file_size(path, error);
    if (error || size > NativePluginTrust::kMaxLibrarySize)
        return Fail("the plug-in's library is larger than the player reads (256 MiB)", path.string());
    if (!ReadFile(path, bytes))
        return Fail("cannot read the plug-in's library", path.string());
    return true;
}
}

// The key is read first, so the certificate's read is the one that compares the two. Each refusal
// is reported with the path of the file that caused it.
bool PluginFolderSigner::Sign(const std::string& folderPath, const std::string& keyPath, const std::string& certificatePath)
{
    PluginSigningIdentity identity;
    std::string why;
    if (!identity.ReadKey(keyPath, why))
        return Fail(why.c_str(), keyPath);
    if (!identity.ReadCertificate(certificatePath, why))
        return Fail(why.c_str(), certificatePath);
    return Sign(folderPath, identity);
}

bool PluginFolderSigner::Sign(const std::string& folderPath, const PluginSigningIdentity& identity)
{
    // Made absolute and normal so that the last part is a real name. Given "." in
    // "/games/Plugins/Foo", this yields "/games/Plugins/Foo/", whose file name is empty; the
    // parent's file name, "Foo", is then the identifier.
    const fs::path folder = fs::absolute(fs::path(folderPath)).lexically_normal();
    // The folder's name is the identifier the engine finds it by, and the signature covers it.
    const std::string identifier = (folder.has_filename() ? folder.filename() : folder.parent_path().filename()).string();
    if (!GameNativePlugins::IsSafeIdentifier(String(identifier.c_str())) || !fs::is_directory(folder))
        return Fail("not a plug-in folder", folderPath);
    PluginSigner::Description description;
    std::string library, dependencies, manifest, signature;
    std::vector<PluginSigner::SignedFile> files;
    if (!identity.IsComplete())
        return Fail("no key and certificate to sign with", folderPath);
    // The order is needed: ReadDescription fills in the library name that ReadLibrary opens.
    if (!ReadDescription(folder / GameNativePlugins::kManifestName, description) ||
        !ReadLibrary(folder / "Contents" / GameNativePlugins::kPlatformFolder, description.sLibrary, library))
        return false;
    // The library lies under the folder, so ListFiles takes it too: its digest goes into the arch
    // element and also into the data the block signs.
    if (!PluginSigner::DependencyElements(library, dependencies) || !ListFiles(folder, identifier, files))
        return false;
    const std::string text = PluginSigner::MakeManifestText(description, library, dependencies,
                                                            "<certificate>\n" + PluginSigner::CertificateBody(identity.GetCertificate()) + "</certificate>");
    // The block must be appended first, because the separate signature covers the whole manifest,
    // block included. The certificate element made above has no attributes, hence no length field.
    if (!PluginSigner::AppendSignatureBlock(text, files, identity.GetKey(), false, {}, identifier, NativePluginExtractor::kSignedFilesKind, manifest) ||
        !PluginSigner::Sign(identity.GetKey(), manifest, signature))
        return false;
    std::string signaturePath = GameNativePlugins::kManifestName;
    signaturePath += GameNativePlugins::kSignatureSuffix;
    // Both contents are complete by now. The signature file is not touched when the manifest
    // cannot be written.
    return WriteFile(folder / GameNativePlugins::kManifestName, manifest) && WriteFile(folder / signaturePath, signature);
}
}
