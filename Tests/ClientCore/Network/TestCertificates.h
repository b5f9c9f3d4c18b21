/*
 * Builds keys and certificates in memory with OpenSSL and writes them as PEM files. The
 * constructor makes one authority, which lives as long as the object; each server certificate is
 * made, signed by it or by its own key, written and freed within a single call. A test hands the
 * authority's file to the side that verifies and the server's pair to the side that serves.
 */
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <string>

namespace Quorin::Testing
{
// Certificates the TLS tests make for themselves: a test authority and server certificates signed by
// it (or by themselves), valid now or expired, for the names the test chooses. EC P-256 keys, so
// making them costs milliseconds.
class TestCertificates
{
public:
    // Plain pointers without a destructor: a copy shares them, so Free must be called on just one.
    struct Pair
    {
        EVP_PKEY* pKey = nullptr;
        X509* pCertificate = nullptr;
    };

    // With no issuer the authority signs itself; it is valid from now for two days.
    TestCertificates() { oAuthority = Make("Quorin Test Authority", "", nullptr, 0, 2, true); }
    ~TestCertificates() { Free(oAuthority); }

    // A server certificate for `altNames` ("DNS:localhost,IP:127.0.0.1"), signed by the authority or
    // by itself, valid from `fromDays` to `toDays` days from now; written as `path`.pem and `path`.key.
    bool WriteServer(const std::string& path, const char* altNames, bool selfSigned, long fromDays, long toDays) const
    {
        // Negative days lie in the past: -2 and -1 give a certificate that expired a day ago.
        Pair server = Make("localhost", altNames, selfSigned ? nullptr : &oAuthority, fromDays, toDays, false);
        const bool written = Write(server, path);
        Free(server);
        return written;
    }
    bool WriteAuthority(const std::string& path) const { return Write(oAuthority, path); }

private:
    static void Free(Pair& pair)
    {
        X509_free(pair.pCertificate);
        EVP_PKEY_free(pair.pKey);
        pair = {};
    }

    static Pair Make(const char* commonName, const char* altNames, const Pair* issuer, long fromDays, long toDays, bool authority)
    {
        Pair pair;
        pair.pKey = EVP_EC_gen("P-256");
        pair.pCertificate = X509_new();
        X509* certificate = pair.pCertificate;
        // The stored number is one less than the version, so 2 means X.509 v3, which extensions
        // require.
        X509_set_version(certificate, 2);
        // Shared by all objects of the process, so certificates from one authority get different
        // serial numbers.
        static long serial = 1;
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
        X509_gmtime_adj(X509_getm_notBefore(certificate), fromDays * 86400);
        X509_gmtime_adj(X509_getm_notAfter(certificate), toDays * 86400);
        X509_set_pubkey(certificate, pair.pKey);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
        // A verifier finds the signer by this name, so it must equal the authority's subject; a
        // self-signed certificate names itself.
        X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer->pCertificate) : name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, issuer ? issuer->pCertificate : certificate, certificate, nullptr, nullptr, 0);
        AddExtension(certificate, &context, NID_basic_constraints, authority ? "critical,CA:TRUE" : "CA:FALSE");
        if (authority)
            AddExtension(certificate, &context, NID_key_usage, "critical,keyCertSign,cRLSign");
        if (altNames && *altNames)
            AddExtension(certificate, &context, NID_subject_alt_name, altNames);
        // Signing comes last because the signature covers every field and extension set above.
        X509_sign(certificate, issuer ? issuer->pKey : pair.pKey, EVP_sha256());
        return pair;
    }

    static void AddExtension(X509* certificate, X509V3_CTX* context, int nid, const char* value)
    {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value);
        // X509_add_ext stores its own copy, so the extension made here still has to be freed; -1
        // appends it.
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }

    static bool Write(const Pair& pair, const std::string& path)
    {
        FILE* certificate = std::fopen((path + ".pem").c_str(), "w");
        FILE* key = std::fopen((path + ".key").c_str(), "w");
        // A file that fails to open gives false, while the other is still closed below. The key is
        // written without a passphrase.
        const bool written = certificate && key && PEM_write_X509(certificate, pair.pCertificate) == 1 &&
                             PEM_write_PrivateKey(key, pair.pKey, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        if (certificate)
            std::fclose(certificate);
        if (key)
            std::fclose(key);
        return written;
    }

    Pair oAuthority;
};
}
