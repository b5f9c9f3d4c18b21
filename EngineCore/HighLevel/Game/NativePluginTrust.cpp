/*
 * Answers separate questions about a native plug-in: whether its certificate chains to a store
 * file, whether a signature matches that certificate's key, and what a library's bytes and digest
 * are. VerifyCertificate parses the PEM text, requires code signing use and leaves the chain to
 * CheckChain. VerifySignature parses the same text again but does not look at the chain, so its
 * success alone says nothing about who issued the certificate. OpenSSL's per-thread error queue is
 * the state these calls share, and VerifySignature reads it to tell a mismatch from an error.
 */
#include "EngineCore/HighLevel/Game/NativePluginTrust.h"

#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/FileDescriptor.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/System.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>

namespace Quorin::EngineCore
{
namespace
{
// The free function is part of the type, so the deleter holds no state, and unique_ptr calls it
// only for a non-null pointer.
template <typename T, void (*Free)(T*)>
struct OpenSSLFree
{
    void operator()(T* object) const { Free(object); }
};
using X509Pointer = std::unique_ptr<X509, OpenSSLFree<X509, X509_free>>;
using StorePointer = std::unique_ptr<X509_STORE, OpenSSLFree<X509_STORE, X509_STORE_free>>;
using StoreContextPointer = std::unique_ptr<X509_STORE_CTX, OpenSSLFree<X509_STORE_CTX, X509_STORE_CTX_free>>;
using KeyPointer = std::unique_ptr<EVP_PKEY, OpenSSLFree<EVP_PKEY, EVP_PKEY_free>>;
using DigestContextPointer = std::unique_ptr<EVP_MD_CTX, OpenSSLFree<EVP_MD_CTX, EVP_MD_CTX_free>>;

// Gives null for an empty or malformed text; otherwise the caller owns the certificate. Only the
// first certificate in the text is read.
X509Pointer ParseCertificate(const String& pem)
{
    if (pem.IsEmpty())
        return nullptr;
    // The BIO reads the string's own memory up to its terminator (-1 means measure it), so `pem`
    // has to outlive it. The parsed certificate keeps nothing of the BIO, which can be freed
    // before the return.
    BIO* bio = BIO_new_mem_buf(pem.GetBuffer(), -1);
    if (!bio)
        return nullptr;
    X509Pointer certificate(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return certificate;
}

void LogOpenSSLError(const char* what)
{
    char text[256] = {};
    // Takes the earliest queued error and then drops the rest, so a later look at the queue does
    // not find errors from this failure.
    ERR_error_string_n(ERR_get_error(), text, sizeof(text));
    ERR_clear_error();
    Log::WarningF(LogCategory::kDebug, "%s : %s", what, text);
}
}

bool NativePluginTrust::VerifyCertificate(const String& pem, const String& storePath)
{
    if (storePath.IsEmpty())
    {
        Log::Warning(LogCategory::kDebug, "No trust store is set for native plugins");
        return false;
    }
    const X509Pointer certificate = ParseCertificate(pem);
    if (!certificate)
    {
        LogOpenSSLError("Could not parse native plugin certificate");
        return false;
    }
    if (!IsForCodeSigning(certificate.get()))
    {
        Log::Warning(LogCategory::kDebug, "Native plugin certificate refused : not issued for code signing");
        return false;
    }
    // CheckChain fills this in for every result but kTrusted; the refusal text is logged after the
    // switch.
    const char* reason = nullptr;
    switch (CheckChain(certificate.get(), storePath, reason))
    {
    case Chain::kTrusted:
        return true;
    case Chain::kNoStore:
        Log::WarningF(LogCategory::kDebug, "Could not load native plugin trust store : %s", storePath.GetBuffer());
        return false;
    case Chain::kUnreadable:
        Log::WarningF(LogCategory::kDebug, "Could not read native plugin trust store : %s : %s", storePath.GetBuffer(), reason);
        return false;
    case Chain::kRefused:
        break;
    }
    Log::WarningF(LogCategory::kDebug, "Native plugin certificate refused : %s", reason);
    return false;
}

NativePluginTrust::Chain NativePluginTrust::CheckChain(X509* certificate, const String& storePath, const char*& reason)
{
    // Through the regular-file check: a pipe under the store's name would hold the player for ever.
    // OpenSSL then reads the very file checked, by its descriptor.
    const FileDescriptor file(FileUtils::OpenRegularFile(storePath.GetBuffer()));
    if (file.Get() < 0)
    {
        // Saved at once, because a later library call may change errno.
        const int error = errno;
        reason = FileUtils::GetOpenFailureText(error);
        return error == ENOENT ? Chain::kNoStore : Chain::kUnreadable;
    }
    // Descriptor 7 gives "/proc/self/fd/7"; even a ten-digit number fits the 48 bytes. `file`
    // stays open until the function returns, so the path is valid while the store loads.
    char opened[48];
    std::snprintf(opened, sizeof opened, "/proc/self/fd/%d", file.Get());
    StorePointer store(X509_STORE_new());
    if (!store || X509_STORE_load_file(store.get(), opened) != 1)
    {
        ERR_clear_error();
        reason = "it holds no certificate that can be read";
        return Chain::kNoStore;
    }
    // The context borrows the store and the certificate. Declared after the store, it is destroyed
    // before it. The null last argument passes no extra certificates, so any intermediate issuer
    // has to be in the store as well.
    StoreContextPointer context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), certificate, nullptr) != 1)
    {
        ERR_clear_error();
        reason = "out of memory";
        return Chain::kRefused;
    }
    // No purpose is set on the context, so this does not test for code signing; VerifyCertificate
    // does that itself. Results other than 1, negative ones included, count as a refusal.
    if (X509_verify_cert(context.get()) == 1)
        return Chain::kTrusted;
    reason = X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get()));
    return Chain::kRefused;
}

bool NativePluginTrust::IsForCodeSigning(X509* certificate)
{
    // The flag has to be tested too: without the extension OpenSSL reports every usage bit as set,
    // and the second test alone would accept the certificate.
    return (X509_get_extension_flags(certificate) & EXFLAG_XKUSAGE) != 0 && (X509_get_extended_key_usage(certificate) & XKU_CODE_SIGN) != 0;
}

bool NativePluginTrust::VerifySignature(const String& pem, const Buffer& signature, const Buffer& data)
{
    if (signature.GetDataSize() == 0 || data.GetDataSize() == 0)
        return false;
    const X509Pointer certificate = ParseCertificate(pem);
    // The key is a reference of its own, released by KeyPointer. A certificate that did not parse
    // gives a null key and ends in the same failure branch.
    const KeyPointer key(certificate ? X509_get_pubkey(certificate.get()) : nullptr);
    DigestContextPointer context(EVP_MD_CTX_new());
    if (!key || !context)
    {
        LogOpenSSLError("Could not read native plugin certificate key");
        return false;
    }
    // Both calls return 1 only for success; zero and negative results must not pass as true.
    if (EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
        EVP_DigestVerify(context.get(), signature.GetData(), signature.GetDataSize(), data.GetData(), data.GetDataSize()) == 1)
        return true;
    // A signature that simply does not match leaves the library's error queue empty.
    if (ERR_peek_error() == 0)
        Log::Warning(LogCategory::kDebug, "Native plugin signature refused : the signature does not match the signed files");
    else
        LogOpenSSLError("Native plugin signature refused");
    return false;
}

bool NativePluginTrust::Digest(const uint8* data, uint64 size, String& digest)
{
    // Large enough for any digest OpenSSL offers; SHA-256 fills 32 bytes, which become 64
    // characters. On failure `digest` keeps its old text.
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size_t(size), sum, &length, EVP_sha256(), nullptr) != 1)
        return false;
    static constexpr char kHex[] = "0123456789abcdef";
    digest.Empty();
    for (unsigned int i = 0; i < length; ++i)
    {
        // High half first: the byte 0xA5 becomes "a5".
        digest += kHex[sum[i] >> 4];
        digest += kHex[sum[i] & 15];
    }
    return true;
}

bool NativePluginTrust::ReadLibrary(const String& path, Buffer& bytes)
{
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_NOFOLLOW refuses a
    // link as the last part of the path. The type and size are then asked of the descriptor, so
    // they describe the file that is read.
    const int file = ::open(path.GetBuffer(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat status = {};
    // The size is compared as 64 bits before it is narrowed for Reserve; the limit of 268435456
    // bytes fits in 32.
    bool read = file >= 0 && ::fstat(file, &status) == 0 && S_ISREG(status.st_mode) && uint64(status.st_size) <= kMaxLibrarySize &&
                bytes.Reserve(uint32(status.st_size));
    bytes.SetDataSize(0);
    // Read to its end, whatever the size said: a file that grows is still read whole or refused.
    uint8 block[65536];
    while (read)
    {
        const ssize_t count = ::read(file, block, sizeof block);
        if (count == 0)
            break;
        // Goes on after a block that fits under the limit and was stored, or after a read
        // interrupted by a signal. Other failures end the loop with false and may leave part of
        // the file in `bytes`.
        read = (count > 0 && uint64(bytes.GetDataSize()) + uint64(count) <= kMaxLibrarySize && bytes.AddData(uint32(count), block)) ||
               (count < 0 && errno == EINTR);
    }
    if (file >= 0)
        ::close(file);
    return read;
}

void NativePluginTrust::MakeCertificatePem(const char* body, uint64 length, String& pem)
{
    // A blank line inside would end the PEM body early.
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // `begin` and `length` close in on the text from both ends: "\n MIIB \nabc\n" is written
    // between the markers as "MIIB\nabc". A body of blanks only leaves nothing between them.
    uint64 begin = 0;
    while (begin < length && isBlank(body[begin]))
        ++begin;
    while (length > begin && isBlank(body[length - 1]))
        --length;
    pem = "-----BEGIN CERTIFICATE-----\n";
    for (uint64 i = begin; i < length; ++i)
        if (body[i] != ' ' && body[i] != '\t')
            pem += body[i];
    pem += "\n-----END CERTIFICATE-----\n";
}

String NativePluginTrust::GetDefaultStorePath()
{
    const String& folder = System::GetSettingsFolder();
    if (folder.IsEmpty())
        return String();
    // The name is appended as it is, so the folder's text has to end with a separator.
    String path(folder);
    path += "PluginTrustStore.pem";
    return path;
}
}
