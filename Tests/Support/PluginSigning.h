#pragma once

#include "EngineCore/HighLevel/Game/LibraryDependencies.h"
#include "EngineCore/HighLevel/Game/NativePluginExtractor.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore::Testing
{
constexpr long kDay = 24 * 60 * 60;

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline std::string Sha256Hex(const std::string& bytes)
{
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), sum, &length, EVP_sha256(), nullptr), 1);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i)
        text += {kHex[sum[i] >> 4], kHex[sum[i] & 15]};
    return text;
}

// A key and its certificate, made at test time.
struct Identity
{
    Identity() = default;
    Identity(const Identity&) = delete;
    Identity& operator=(const Identity&) = delete;
    ~Identity()
    {
        X509_free(pCertificate);
        EVP_PKEY_free(pKey);
    }

    // Issued by `issuer` for `purpose` (extended key usage), or a self-signed authority without one;
    // valid from `from` to `to` seconds from now.
    void Make(const char* name, const Identity* issuer, long from, long to, const char* purpose = "codeSigning")
    {
        static long serial = 1;
        pKey = EVP_EC_gen("P-256");
        pCertificate = X509_new();
        X509_set_version(pCertificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(pCertificate), serial++);
        X509_gmtime_adj(X509_getm_notBefore(pCertificate), from);
        X509_gmtime_adj(X509_getm_notAfter(pCertificate), to);
        X509_NAME* subject = X509_get_subject_name(pCertificate);
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
        X509_set_issuer_name(pCertificate, issuer ? X509_get_subject_name(issuer->pCertificate) : subject);
        X509_set_pubkey(pCertificate, pKey);
        if (!issuer)
        {
            X509_EXTENSION* constraints = X509V3_EXT_conf_nid(nullptr, nullptr, NID_basic_constraints, "critical,CA:TRUE");
            X509_add_ext(pCertificate, constraints, -1);
            X509_EXTENSION_free(constraints);
        }
        else if (purpose)
        {
            X509_EXTENSION* usage = X509V3_EXT_conf_nid(nullptr, nullptr, NID_ext_key_usage, purpose);
            X509_add_ext(pCertificate, usage, -1);
            X509_EXTENSION_free(usage);
        }
        ASSERT_GT(X509_sign(pCertificate, issuer ? issuer->pKey : pKey, EVP_sha256()), 0);
    }

    std::string Pem() const
    {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, pCertificate);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        std::string text(data, size_t(size));
        BIO_free(bio);
        return text;
    }

    // The PEM body as a manifest carries it.
    std::string Body() const
    {
        std::string pem = Pem();
        const size_t begin = pem.find('\n') + 1;
        const size_t end = pem.find("-----END");
        return pem.substr(begin, end - begin);
    }

    std::string Sign(const std::string& data) const
    {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        size_t size = 0;
        EXPECT_EQ(EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, pKey), 1);
        EXPECT_EQ(EVP_DigestSign(context, nullptr, &size, reinterpret_cast<const unsigned char*>(data.data()), data.size()), 1);
        std::string signature(size, '\0');
        EXPECT_EQ(EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                                 reinterpret_cast<const unsigned char*>(data.data()), data.size()),
                  1);
        signature.resize(size);
        EVP_MD_CTX_free(context);
        return signature;
    }

    EVP_PKEY* pKey = nullptr;
    X509* pCertificate = nullptr;
};

// The libraries `libraryBytes` asks for, less `left` when it is named, as a manifest lists them.
inline std::string DependencyElements(const std::string& libraryBytes, const std::string& left = "")
{
    LibraryDependencies dependencies;
    EXPECT_TRUE(dependencies.Read(reinterpret_cast<const uint8*>(libraryBytes.data()), libraryBytes.size()));
    std::string elements;
    for (const String& needed : dependencies.aNeeded)
        if (left != needed.GetBuffer())
            elements += "<dependency>" + std::string(needed.GetBuffer()) + "</dependency>";
    return elements;
}

// A plug-in manifest naming `library` (with its digest) for this platform and the libraries it asks
// for (all of them unless `dependencies` lists others), carrying `certificate` (the whole element, or
// nothing).
inline std::string MakeManifestText(const std::string& name, const std::string& library, const std::string& libraryBytes, const std::string& certificate,
                                    const std::string* dependencies = nullptr)
{
    return "<manifest><plugin name=\"" + name + "\"><files><platform type=\"Linux\"><arch type=\"x86_64\" digest=\"" + Sha256Hex(libraryBytes) + "\">" +
           library + "</arch>" + (dependencies ? *dependencies : DependencyElements(libraryBytes)) + "</platform></files>" + certificate +
           "</plugin></manifest>";
}

inline void AppendUint32(std::string& bytes, uint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes += char(uint8(value >> (8 * i)));
}

// The manifest as a pack carries it: `text` (ending in the end marker), one byte, and a block of
// signed files whose signature covers the text's digest, the plug-in's identifier and each file's path
// and digest, scrambled as packs are. With `lengthField` (a certificate element with attributes) the
// signature carries its length. The keys of `listedOnly` follow the signed files' without their
// digests in the signature.
inline std::string AppendSignatureBlock(const std::string& text, const std::vector<std::pair<std::string, std::string>>& signedFiles, const Identity& signer,
                                        bool lengthField, const std::vector<std::string>& listedOnly = {}, const std::string& identifier = "Signed",
                                        uint32 kind = NativePluginExtractor::kSignedFilesKind)
{
    std::string manifest = text + "\n";
    const std::string manifestDigest = Sha256Hex(manifest);
    std::string data = manifestDigest + identifier + "\n";
    for (const auto& [path, bytes] : signedFiles)
        data += path + "\n" + Sha256Hex(bytes);
    std::string signature = signer.Sign(data);
    const uint32 key = NativePluginExtractor::GetSignatureKey(String(manifestDigest.c_str()));
    for (size_t i = NativePluginExtractor::kSignatureScrambleStart; i < signature.size(); ++i)
        signature[i] = char(uint8(signature[i]) ^ uint8(key >> (8 * ((i - NativePluginExtractor::kSignatureScrambleStart) % 4))));
    AppendUint32(manifest, 1);
    AppendUint32(manifest, kind);
    AppendUint32(manifest, uint32(signedFiles.size() + listedOnly.size()));
    for (const auto& [path, bytes] : signedFiles)
        AppendUint32(manifest, Crc32::Compute(uint32(path.size()), path.data(), 0));
    for (const std::string& path : listedOnly)
        AppendUint32(manifest, Crc32::Compute(uint32(path.size()), path.data(), 0));
    if (lengthField)
        AppendUint32(manifest, uint32(signature.size()));
    return manifest + signature;
}
}
