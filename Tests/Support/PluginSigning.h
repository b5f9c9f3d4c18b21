#pragma once

#include "EngineCore/HighLevel/Game/NativePluginExtractor.h"
#include "Tools/Plugin/PluginSigner.h"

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

inline std::string Sha256Hex(const std::string& bytes) { return Tools::PluginSigner::Sha256Hex(bytes); }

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
        return WritePem([this](BIO* bio) { PEM_write_bio_X509(bio, pCertificate); });
    }

    // The private key, unencrypted.
    std::string KeyPem() const
    {
        return WritePem([this](BIO* bio) { PEM_write_bio_PrivateKey(bio, pKey, nullptr, nullptr, 0, nullptr, nullptr); });
    }

    // The PEM body as a manifest carries it.
    std::string Body() const { return Tools::PluginSigner::CertificateBody(pCertificate); }

    std::string Sign(const std::string& data) const
    {
        std::string signature;
        EXPECT_TRUE(Tools::PluginSigner::Sign(pKey, data, signature));
        return signature;
    }

    EVP_PKEY* pKey = nullptr;
    X509* pCertificate = nullptr;

private:
    template <typename Write>
    static std::string WritePem(Write write)
    {
        BIO* bio = BIO_new(BIO_s_mem());
        write(bio);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        std::string text(data, size_t(size));
        BIO_free(bio);
        return text;
    }
};

// The libraries `libraryBytes` asks for, less `left` when it is named, as a manifest lists them.
inline std::string DependencyElements(const std::string& libraryBytes, const std::string& left = "")
{
    std::string elements;
    EXPECT_TRUE(Tools::PluginSigner::DependencyElements(libraryBytes, elements, left));
    return elements;
}

// A plug-in manifest naming `library` (with its digest) for this platform and the libraries it asks
// for (all of them unless `dependencies` lists others), carrying `certificate` (the whole element, or
// nothing).
inline std::string MakeManifestText(const std::string& name, const std::string& library, const std::string& libraryBytes, const std::string& certificate,
                                    const std::string* dependencies = nullptr)
{
    Tools::PluginSigner::Description description;
    description.sName = name;
    description.sLibrary = library;
    return Tools::PluginSigner::MakeManifestText(description, libraryBytes, dependencies ? *dependencies : DependencyElements(libraryBytes), certificate);
}

inline void AppendUint32(std::string& bytes, uint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes += char(uint8(value >> (8 * i)));
}

// The manifest as a pack carries it, its block of signed files signed by `signer`.
inline std::string AppendSignatureBlock(const std::string& text, const std::vector<std::pair<std::string, std::string>>& signedFiles, const Identity& signer,
                                        bool lengthField, const std::vector<std::string>& listedOnly = {}, const std::string& identifier = "Signed",
                                        uint32 kind = NativePluginExtractor::kSignedFilesKind)
{
    std::string manifest;
    EXPECT_TRUE(Tools::PluginSigner::AppendSignatureBlock(text, signedFiles, signer.pKey, lengthField, listedOnly, identifier, kind, manifest));
    return manifest;
}
}
