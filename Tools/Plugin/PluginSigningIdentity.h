#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>

namespace Quorin::Tools
{
// The key and certificate a plug-in is signed with, refused here for what every player would refuse
// them for: a certificate not issued for code signing, outside its dates, or not the key's; and for
// what the player on this machine would refuse: a certificate its trust store does not vouch for.
class PluginSigningIdentity
{
public:
    // False, with the reason in `why`, for a file that is not a PEM private key (without a pass
    // phrase), or one that is not the certificate's when that was read first.
    bool ReadKey(const std::string& path, std::string& why);
    // False, with the reason in `why`, for a file that is not a PEM certificate, one not issued for
    // code signing, one expired or not valid yet, one the settings folder's trust store (when there is
    // one) does not vouch for, or one that is not the key's when that was read first.
    bool ReadCertificate(const std::string& path, std::string& why);
    [[nodiscard]] bool IsComplete() const { return pKey && pCertificate; }
    [[nodiscard]] EVP_PKEY* GetKey() const { return pKey.get(); }
    [[nodiscard]] X509* GetCertificate() const { return pCertificate.get(); }

private:
    // True until both are read.
    bool Belong(std::string& why) const;

    struct KeyFree
    {
        void operator()(EVP_PKEY* key) const;
    };
    struct CertificateFree
    {
        void operator()(X509* certificate) const;
    };
    std::unique_ptr<EVP_PKEY, KeyFree> pKey;
    std::unique_ptr<X509, CertificateFree> pCertificate;
};
}
