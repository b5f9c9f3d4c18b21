#include "Tools/Plugin/PluginFolderSigner.h"

#include "EngineCore/HighLevel/Game/GameNativePlugins.h"
#include "EngineCore/HighLevel/Game/NativePluginExtractor.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "Tools/Plugin/PluginSigner.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace Quorin::Tools
{
using namespace EngineCore;
namespace fs = std::filesystem;

namespace
{
bool Fail(const char* what, const std::string& path)
{
    std::fprintf(stderr, "qelsign: %s: %s\n", what, path.c_str());
    return false;
}

bool ReadFile(const fs::path& path, std::string& bytes)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream read;
    read << file.rdbuf();
    bytes = read.str();
    return bool(file);
}

// Through a new file renamed over the old: a failure leaves the old one.
bool WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::path temporary = path;
    temporary += ".new";
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    file.close();
    std::error_code error;
    if (!file || (fs::rename(temporary, path, error), error))
    {
        fs::remove(temporary, error);
        return Fail("cannot write", path.string());
    }
    return true;
}

// The author's manifest (or one signed before: its text ends at the end marker).
bool ReadDescription(const fs::path& path, PluginSigner::Description& description)
{
    std::string bytes;
    if (!ReadFile(path, bytes))
        return Fail("cannot read the plug-in's manifest", path.string());
    bytes.resize(size_t(GameNativePlugins::FindManifestEnd(reinterpret_cast<const uint8*>(bytes.data()), bytes.size())));
    XMLObject document;
    const XMLNode* root = document.CreateFromString(bytes.c_str()) ? document.GetRootElement() : nullptr;
    const XMLNode* plugin = root && root->GetName() == "manifest" ? root->GetFirstChild("plugin") : nullptr;
    const XMLNode* files = plugin ? plugin->GetFirstChild("files") : nullptr;
    const char* name = plugin ? plugin->GetAttributeValue("name") : nullptr;
    if (!files || !name || !name[0])
        return Fail("the manifest has no <manifest><plugin name=\"...\"><files>", path.string());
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
    description.bPersistent = persistent && (std::string(persistent) == "1" || std::string(persistent) == "true");
    description.sLibrary = arch->GetText().GetBuffer();
    description.sArchitecture = arch->GetAttributeValue("type");
    return true;
}

// Every file under the folder but the manifest and its signature, by pack path in name order.
bool ListFiles(const fs::path& folder, const std::string& identifier, std::vector<PluginSigner::SignedFile>& files)
{
    std::error_code error;
    for (fs::recursive_directory_iterator item(folder, error), end; !error && item != end; item.increment(error))
    {
        const fs::path relative = item->path().lexically_relative(folder);
        if (item->is_symlink())
            return Fail("a plug-in's files are not links", item->path().string());
        if (!item->is_regular_file() || relative == GameNativePlugins::kManifestName ||
            relative == std::string(GameNativePlugins::kManifestName) + GameNativePlugins::kSignatureSuffix)
            continue;
        files.push_back({"Plugins/" + identifier + "/" + relative.generic_string(), std::string()});
        if (!ReadFile(item->path(), files.back().second))
            return Fail("cannot read", item->path().string());
    }
    if (error)
        return Fail("cannot list the plug-in's folder", folder.string());
    std::sort(files.begin(), files.end());
    return true;
}

template <typename T, void (*Free)(T*)>
struct OpenSSLFree
{
    void operator()(T* object) const { Free(object); }
};
using KeyPointer = std::unique_ptr<EVP_PKEY, OpenSSLFree<EVP_PKEY, EVP_PKEY_free>>;
using X509Pointer = std::unique_ptr<X509, OpenSSLFree<X509, X509_free>>;

bool ReadIdentity(const std::string& keyPath, const std::string& certificatePath, KeyPointer& key, X509Pointer& certificate)
{
    if (FILE* file = std::fopen(keyPath.c_str(), "rb"))
    {
        key.reset(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
        std::fclose(file);
    }
    if (FILE* file = std::fopen(certificatePath.c_str(), "rb"))
    {
        certificate.reset(PEM_read_X509(file, nullptr, nullptr, nullptr));
        std::fclose(file);
    }
    if (!key)
        return Fail("cannot read a PEM private key (without a pass phrase) from", keyPath);
    if (!certificate)
        return Fail("cannot read a PEM certificate from", certificatePath);
    if (X509_check_private_key(certificate.get(), key.get()) != 1)
        return Fail("the key is not the certificate's", keyPath);
    return true;
}
}

bool PluginFolderSigner::Sign(const std::string& folderPath, const std::string& keyPath, const std::string& certificatePath)
{
    const fs::path folder = fs::absolute(fs::path(folderPath)).lexically_normal();
    // The folder's name is the identifier the engine finds it by, and the signature covers it.
    const std::string identifier = (folder.has_filename() ? folder.filename() : folder.parent_path().filename()).string();
    if (!GameNativePlugins::IsSafeIdentifier(String(identifier.c_str())) || !fs::is_directory(folder))
        return Fail("not a plug-in folder", folderPath);
    PluginSigner::Description description;
    KeyPointer key;
    X509Pointer certificate;
    std::string library, dependencies, manifest, signature;
    std::vector<PluginSigner::SignedFile> files;
    const fs::path libraryPath = folder / "Contents" / GameNativePlugins::kPlatformFolder;
    if (!ReadDescription(folder / GameNativePlugins::kManifestName, description) || !ReadIdentity(keyPath, certificatePath, key, certificate))
        return false;
    if (!ReadFile(libraryPath / description.sLibrary, library))
        return Fail("cannot read the plug-in's library", (libraryPath / description.sLibrary).string());
    if (!PluginSigner::DependencyElements(library, dependencies) || !ListFiles(folder, identifier, files))
        return false;
    const std::string text = PluginSigner::MakeManifestText(description, library, dependencies,
                                                            "<certificate>\n" + PluginSigner::CertificateBody(certificate.get()) + "</certificate>");
    if (!PluginSigner::AppendSignatureBlock(text, files, key.get(), false, {}, identifier, NativePluginExtractor::kSignedFilesKind, manifest) ||
        !PluginSigner::Sign(key.get(), manifest, signature))
        return false;
    std::string signaturePath = GameNativePlugins::kManifestName;
    signaturePath += GameNativePlugins::kSignatureSuffix;
    return WriteFile(folder / GameNativePlugins::kManifestName, manifest) && WriteFile(folder / signaturePath, signature);
}
}
