/*
 * Builds the parts of a signed manifest in memory and signs them with OpenSSL. A caller first
 * turns the library's bytes into dependency elements and the certificate into its PEM body, joins
 * them into the manifest text, then appends the block of signed files, and last may sign the
 * result as a whole. The methods share no state: each takes its input as arguments, so the caller
 * keeps the order. What the block signs and how its bytes are laid out must match what a reader
 * expects, so a change of order or separator here makes another format.
 */
#include "Tools/Plugin/PluginSigner.h"

#include "EngineCore/HighLevel/Game/LibraryDependencies.h"
#include "EngineCore/HighLevel/Game/NativePluginExtractor.h"
#include "EngineCore/HighLevel/Game/NativePluginTrust.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

namespace Quorin::Tools
{
using namespace EngineCore;

namespace
{
// Lowest byte first whatever the machine's own order: 0x01020304 is appended as 04 03 02 01.
void AppendUint32(std::string& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes += char(std::uint8_t(value >> (8 * i)));
}

// The block holds this four-byte checksum in place of the path; the full path enters only the
// signed data.
uint32 PathKey(const std::string& path) { return Crc32::Compute(uint32(path.size()), path.data(), 0); }
}

std::string PluginSigner::Sha256Hex(const std::string& bytes)
{
    String digest;
    return NativePluginTrust::Digest(reinterpret_cast<const uint8*>(bytes.data()), bytes.size(), digest) ? std::string(digest.GetBuffer())
                                                                                                          : std::string();
}

bool PluginSigner::DependencyElements(const std::string& libraryBytes, std::string& elements, const std::string& left)
{
    LibraryDependencies dependencies;
    if (!dependencies.Read(reinterpret_cast<const uint8*>(libraryBytes.data()), libraryBytes.size()))
    {
        std::fprintf(stderr, "the plug-in's library is not a 64-bit shared library for this machine\n");
        return false;
    }
    // The player refuses such a library: what it would load from there is not signed.
    if (dependencies.bHasSearchPath)
    {
        std::fprintf(stderr, "the plug-in's library carries a library search path of its own (build it without RPATH or RUNPATH)\n");
        return false;
    }
    // Cleared only after both checks, so a refused library leaves the caller's string as it was.
    // With libm.so.6 and libc.so.6 needed and `left` naming libm.so.6, a single element for
    // libc.so.6 results.
    elements.clear();
    for (const String& needed : dependencies.aNeeded)
        if (left != needed.GetBuffer())
            elements += "<dependency>" + std::string(needed.GetBuffer()) + "</dependency>";
    return true;
}

std::string PluginSigner::CertificateBody(X509* certificate)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1)
        return std::string();
    // The pointer leads into memory the BIO owns, so the text is copied before the BIO is freed on
    // return.
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    const std::string pem(data, size_t(size));
    // Between the marker lines.
    const size_t begin = pem.find('\n') + 1;
    // The body keeps the line break before the end marker, so a closing tag put after it starts on
    // a line of its own.
    const size_t end = pem.find("-----END");
    return end == std::string::npos ? std::string() : pem.substr(begin, end - begin);
}

std::string PluginSigner::MakeManifestText(const Description& description, const std::string& libraryBytes, const std::string& dependencies,
                                           const std::string& certificate)
{
    // Values go in as they are, without escaping; the caller must pass only text that is free of
    // quotes and markup. An empty version leaves its attribute out.
    std::string plugin = "<plugin name=\"" + description.sName + "\"";
    if (!description.sVersion.empty())
        plugin += " version=\"" + description.sVersion + "\"";
    if (description.bPersistent)
        plugin += " persistent=\"1\"";
    return "<manifest>" + plugin + "><files><platform type=\"Linux\"><arch type=\"" + description.sArchitecture + "\" digest=\"" +
           Sha256Hex(libraryBytes) + "\">" + description.sLibrary + "</arch>" + dependencies + "</platform></files>" + certificate +
           "</plugin></manifest>";
}

bool PluginSigner::Sign(EVP_PKEY* key, const std::string& data, std::string& signature)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    size_t size = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    // With a null buffer EVP_DigestSign signs nothing and only reports the largest size the
    // signature can have.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &size, bytes, data.size()) != 1)
    {
        std::fprintf(stderr, "the key cannot sign\n");
        return false;
    }
    signature.assign(size, '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, bytes, data.size()) != 1)
    {
        std::fprintf(stderr, "the key cannot sign\n");
        return false;
    }
    // The second call sets the true size, which can be smaller: an ECDSA signature on P-256 takes
    // up to 72 bytes and is often 70 or 71.
    signature.resize(size);
    return true;
}

bool PluginSigner::AppendSignatureBlock(const std::string& text, const std::vector<SignedFile>& signedFiles, EVP_PKEY* key, bool lengthField,
                                        const std::vector<std::string>& listedOnly, const std::string& identifier, std::uint32_t kind,
                                        std::string& manifest)
{
    // The line break is part of the digested text, so the digest below covers the manifest up to
    // the first byte of the block.
    manifest = text + "\n";
    const std::string manifestDigest = Sha256Hex(manifest);
    // For the identifier "Foo" and one file, the signed data is the manifest's digest, "Foo", a
    // line break, the file's path, a line break and the file's digest. Files follow in the given
    // order, which is also the order of their keys in the block.
    std::string data = manifestDigest + identifier + "\n";
    for (const auto& [path, bytes] : signedFiles)
        data += path + "\n" + Sha256Hex(bytes);
    std::string signature;
    if (!Sign(key, data, signature))
        return false;
    // The key comes from the manifest's digest, so it can be worked out again from the text alone.
    // Its four bytes are used in turn, lowest first: five bytes past the start, 5 % 4 = 1 picks
    // the second lowest. XOR undoes itself, so the same loop restores the signature.
    const uint32 scramble = NativePluginExtractor::GetSignatureKey(String(manifestDigest.c_str()));
    for (size_t i = NativePluginExtractor::kSignatureScrambleStart; i < signature.size(); ++i)
        signature[i] = char(std::uint8_t(signature[i]) ^ std::uint8_t(scramble >> (8 * ((i - NativePluginExtractor::kSignatureScrambleStart) % 4))));
    AppendUint32(manifest, 1);
    AppendUint32(manifest, kind);
    // The count takes in both lists, as the keys of both follow. Three signed files and none
    // listed only give 12 bytes of header and 12 of keys before the signature.
    AppendUint32(manifest, std::uint32_t(signedFiles.size() + listedOnly.size()));
    for (const auto& [path, bytes] : signedFiles)
        AppendUint32(manifest, PathKey(path));
    for (const std::string& path : listedOnly)
        AppendUint32(manifest, PathKey(path));
    if (lengthField)
        AppendUint32(manifest, std::uint32_t(signature.size()));
    manifest += signature;
    return true;
}
}
