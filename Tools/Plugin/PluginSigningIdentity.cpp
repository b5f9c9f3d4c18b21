/*
 * Loads the private key and certificate for signing and turns down those that could not produce a
 * plug-in a player accepts. Each file is read into a string, parsed by OpenSSL through a memory
 * BIO, and kept in an owning pointer. The certificate then passes through its purpose, its dates
 * and the trust store, and whichever file comes second is also matched against the first. The two
 * may be read in either order, and a reason for refusal goes back through `why`.
 */
#include "Tools/Plugin/PluginSigningIdentity.h"

#include "EngineCore/HighLevel/Game/NativePluginTrust.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "Tools/Common/ToolArguments.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <string>

namespace Quorin::Tools
{
namespace
{
// A certificate date as OpenSSL prints it.
std::string DateText(const ASN1_TIME* time)
{
    // The printed text belongs to the BIO, so it is copied into the string before the BIO is
    // freed. Without a BIO the date is simply left empty in the message.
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

// The PEM text of the file at `path` as OpenSSL reads it; null when it cannot be read.
BIO* ReadPEM(const std::string& path, std::string& text)
{
    // BIO_new_mem_buf reads from the string's memory without copying it. The string is therefore
    // the caller's, and must stay alive and unchanged until the BIO is freed.
    return ToolArguments::ReadFileText(path, text) ? BIO_new_mem_buf(text.data(), int(text.size())) : nullptr;
}

// What the player's chain check answers with the trust store it would use on this machine: the reason
// it refuses the certificate, or none. Without a settings folder there is no store to ask; without the
// store's file nothing can be checked, and that is said.
bool ChainsToStore(X509* certificate, std::string& why)
{
    const EngineCore::String store = EngineCore::NativePluginTrust::GetDefaultStorePath();
    if (store.IsEmpty())
        return true;
    // CheckChain has to set this for kUnreadable and kRefused, since both messages append it to a
    // string and a null pointer can't be appended.
    const char* reason = nullptr;
    switch (EngineCore::NativePluginTrust::CheckChain(certificate, store, reason))
    {
    case EngineCore::NativePluginTrust::Chain::kTrusted:
        return true;
    case EngineCore::NativePluginTrust::Chain::kNoStore:
        EngineCore::Log::WarningF(EngineCore::LogCategory::kNone,
                                  "no plug-in trust store at '%s' to check the certificate against: a player loads the plug-in only when its "
                                  "PluginTrustStore.pem holds the certificate's issuer",
                                  store.GetBuffer());
        return true;
    case EngineCore::NativePluginTrust::Chain::kUnreadable:
        why = std::string("the plug-in trust store '") + store.GetBuffer() + "' cannot be read: " + reason;
        return false;
    case EngineCore::NativePluginTrust::Chain::kRefused:
        // Leaves the switch for the refusal text below; the other cases return on their own.
        break;
    }
    why = std::string("the trust store '") + store.GetBuffer() + "' does not vouch for the certificate (" + reason +
          "), so the player refuses it (it trusts a certificate issued by one of the store's own)";
    return false;
}
}

// The deleters are defined here so that the header can do with OpenSSL's forward declarations.
void PluginSigningIdentity::KeyFree::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

void PluginSigningIdentity::CertificateFree::operator()(X509* certificate) const { X509_free(certificate); }

bool PluginSigningIdentity::ReadKey(const std::string& path, std::string& why)
{
    // The old key goes first, so a file that cannot be read leaves no earlier key behind to sign
    // with.
    pKey.reset();
    std::string text;
    if (BIO* bio = ReadPEM(path, text))
    {
        pKey.reset(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
        BIO_free(bio);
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
    std::string text;
    if (BIO* bio = ReadPEM(path, text))
    {
        pCertificate.reset(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
        BIO_free(bio);
    }
    // The first test that fails sets `why` and skips the rest, so the trust store is asked only
    // about a certificate fit for signing code and within its dates. X509_cmp_current_time is
    // negative for a time already past and positive for one to come: an end date below zero has
    // expired, a start date above zero is not reached.
    X509* certificate = pCertificate.get();
    if (!certificate)
        why = "cannot read a PEM certificate from it";
    else if (!EngineCore::NativePluginTrust::IsForCodeSigning(certificate))
        why = "the certificate is not issued for code signing (extended key usage codeSigning), so every player refuses it";
    else if (X509_cmp_current_time(X509_get0_notAfter(certificate)) < 0)
        why = "the certificate expired on " + DateText(X509_get0_notAfter(certificate)) + ", so every player refuses it";
    else if (X509_cmp_current_time(X509_get0_notBefore(certificate)) > 0)
        why = "the certificate is not valid before " + DateText(X509_get0_notBefore(certificate)) + ", so every player refuses it";
    else if (ChainsToStore(certificate, why))
        return Belong(why);
    // Reached when one of the tests above refused. The date texts in `why` are copies, so the
    // certificate can be freed here.
    pCertificate.reset();
    return false;
}

bool PluginSigningIdentity::Belong(std::string& why) const
{
    // With only one of the two read there is nothing to compare, so the first read passes and the
    // second makes the comparison.
    if (!IsComplete() || X509_check_private_key(pCertificate.get(), pKey.get()) == 1)
        return true;
    why = "the key is not the certificate's";
    return false;
}
}
