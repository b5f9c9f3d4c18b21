#pragma once

#include "EngineCore/LowLevel/Core/String.h"

namespace Quorin::EngineCore
{
class Buffer;

// Whether native code may be trusted: a certificate that chains to the configured trust store and is
// within its dates, a signature made with that certificate's key, and the digest of a library file.
class NativePluginTrust
{
public:
    // `pem` is a whole PEM certificate; `storePath` a file of PEM certificates. An empty or unreadable
    // store trusts nothing. Each refusal is logged with its reason.
    static bool VerifyCertificate(const String& pem, const String& storePath);
    // SHA-256 signature over `data` with the certificate's public key.
    static bool VerifySignature(const String& pem, const Buffer& signature, const Buffer& data);
    // Lower-case hexadecimal SHA-256 of a file's bytes; false when it cannot be read.
    static bool DigestFile(const String& path, String& digest);
};
}
