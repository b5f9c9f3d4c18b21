#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::Tools
{
// Writes a native plug-in's manifest as the engine verifies it: the manifest text naming the library,
// its digest, the libraries it asks for and the signer's certificate; the block of signed files after
// the text (what a pack's extraction checks); and the signature over the whole manifest (what the
// loader checks). Failures are results with a line on standard error.
class PluginSigner
{
public:
    // A file the block signs: its path in the pack ("Plugins/<identifier>/...") and its bytes.
    using SignedFile = std::pair<std::string, std::string>;

    // What the manifest's plug-in element says besides its files and certificate.
    struct Description
    {
        std::string sName;
        std::string sVersion;
        bool bPersistent = false;
        // The library's file name in "Contents/Linux/", and the architecture it was built for.
        std::string sLibrary;
        std::string sArchitecture = "x86_64";
    };

    // Lower-case hexadecimal SHA-256.
    [[nodiscard]] static std::string Sha256Hex(const std::string& bytes);
    // The libraries a library's bytes ask the system loader for, as manifest elements, less `left`
    // when it is named; false for bytes that are not a library for this platform or that carry a library
    // search path of their own.
    static bool DependencyElements(const std::string& libraryBytes, std::string& elements, const std::string& left = "");
    // A certificate's PEM body, as a manifest's certificate element carries it.
    [[nodiscard]] static std::string CertificateBody(X509* certificate);
    // `certificate` is the whole element (or nothing), `dependencies` the dependency elements.
    [[nodiscard]] static std::string MakeManifestText(const Description& description, const std::string& libraryBytes, const std::string& dependencies,
                                                      const std::string& certificate);
    // SHA-256 signature with `key`; false when the key cannot sign.
    static bool Sign(EVP_PKEY* key, const std::string& data, std::string& signature);

    // The manifest as a pack carries it: `text` (ending in the end marker), one byte, and a block of
    // signed files whose signature covers the text's digest, the plug-in's identifier and each file's
    // path and digest, scrambled as packs are. With `lengthField` (a certificate element with
    // attributes) the signature carries its length. The keys of `listedOnly` follow the signed files'
    // without their digests in the signature.
    static bool AppendSignatureBlock(const std::string& text, const std::vector<SignedFile>& signedFiles, EVP_PKEY* key, bool lengthField,
                                     const std::vector<std::string>& listedOnly, const std::string& identifier, std::uint32_t kind,
                                     std::string& manifest);
};
}
