#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

#include <openssl/types.h>

namespace Quorin::EngineCore
{
class Buffer;

// Whether native code may be trusted: a certificate that chains to the configured trust store and is
// within its dates, a signature made with that certificate's key, and the digest of a library file.
class NativePluginTrust
{
public:
    // `pem` is a whole PEM certificate; `storePath` a file of PEM certificates. An empty or unreadable
    // store trusts nothing, and only a certificate issued for code signing (extended key usage) is
    // trusted. Each refusal is logged with its reason.
    static bool VerifyCertificate(const String& pem, const String& storePath);
    enum class Chain : uint8
    {
        kTrusted,
        // There is no store, or it holds no certificate.
        kNoStore,
        // Something other than a regular file is under its name, or it cannot be opened.
        kUnreadable,
        kRefused
    };
    // Whether the certificates in the file `storePath` vouch for `certificate` (its issuer among them,
    // all within their dates): the check VerifyCertificate makes, with OpenSSL's reason for a refusal
    // in `reason`, or why the store cannot be read. Only a regular file is read as a store.
    static Chain CheckChain(X509* certificate, const String& storePath, const char*& reason);
    // Whether its extended key usage names code signing: one made for a web server or a mail address
    // does not vouch for native code.
    [[nodiscard]] static bool IsForCodeSigning(X509* certificate);
    // SHA-256 signature over `data` with the certificate's public key.
    static bool VerifySignature(const String& pem, const Buffer& signature, const Buffer& data);
    // Lower-case hexadecimal SHA-256 of bytes.
    static bool Digest(const uint8* data, uint64 size, String& digest);
    // A library file's bytes, read through one descriptor opened without following a link; false for
    // a link, anything but a regular file, or a file past the size a library may have.
    static bool ReadLibrary(const String& path, Buffer& bytes);
    static constexpr uint64 kMaxLibrarySize = 256ull << 20;
    // A manifest's certificate text (the PEM body) as a whole PEM certificate: blanks dropped, line
    // breaks kept, the marker lines around it.
    static void MakeCertificatePem(const char* body, uint64 length, String& pem);
    // "PluginTrustStore.pem" in the player's settings folder (never the data folder, which game content
    // and the cache write to); empty, trusting nothing, without a settings folder.
    [[nodiscard]] static String GetDefaultStorePath();
};
}
