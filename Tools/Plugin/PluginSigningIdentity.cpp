#include "Tools/Plugin/PluginSigningIdentity.h"

#include "EngineCore/HighLevel/Game/NativePluginTrust.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>

namespace Quorin::Tools
{
namespace
{
// A certificate date as OpenSSL prints it.
std::string DateText(const ASN1_TIME* time)
{
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        return std::string();
    ASN1_TIME_print(bio, time);
    char* text = nullptr;
    const long length = BIO_get_mem_data(bio, &text);
    std::string date(text ? text : "", text ? size_t(length) : 0);
    BIO_free(bio);
    return date;
}
}

void PluginSigningIdentity::KeyFree::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

void PluginSigningIdentity::CertificateFree::operator()(X509* certificate) const { X509_free(certificate); }

bool PluginSigningIdentity::ReadKey(const std::string& path, std::string& why)
{
    pKey.reset();
    if (FILE* file = std::fopen(path.c_str(), "rb"))
    {
        pKey.reset(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
        std::fclose(file);
    }
    if (!pKey)
    {
        why = "cannot read a PEM private key (without a pass phrase) from it";
        return false;
    }
    return Belong(why);
}

bool PluginSigningIdentity::ReadCertificate(const std::string& path, std::string& why)
{
    pCertificate.reset();
    if (FILE* file = std::fopen(path.c_str(), "rb"))
    {
        pCertificate.reset(PEM_read_X509(file, nullptr, nullptr, nullptr));
        std::fclose(file);
    }
    X509* certificate = pCertificate.get();
    if (!certificate)
        why = "cannot read a PEM certificate from it";
    else if (!EngineCore::NativePluginTrust::IsForCodeSigning(certificate))
        why = "the certificate is not issued for code signing (extended key usage codeSigning), so every player refuses it";
    else if (X509_cmp_current_time(X509_get0_notAfter(certificate)) < 0)
        why = "the certificate expired on " + DateText(X509_get0_notAfter(certificate)) + ", so every player refuses it";
    else if (X509_cmp_current_time(X509_get0_notBefore(certificate)) > 0)
        why = "the certificate is not valid before " + DateText(X509_get0_notBefore(certificate)) + ", so every player refuses it";
    else
        return Belong(why);
    pCertificate.reset();
    return false;
}

bool PluginSigningIdentity::Belong(std::string& why) const
{
    if (!IsComplete() || X509_check_private_key(pCertificate.get(), pKey.get()) == 1)
        return true;
    why = "the key is not the certificate's";
    return false;
}
}
