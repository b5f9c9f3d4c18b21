#include "EngineCore/HighLevel/Game/Game.h"

#include "GameTestSupport.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using Quorin::Testing::TempFolder;

constexpr long kDay = 24 * 60 * 60;

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::string Sha256Hex(const std::string& bytes)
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

    // Issued by `issuer`, or self-signed without one; valid from `from` to `to` seconds from now.
    void Make(const char* name, const Identity* issuer, long from, long to)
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

// How a plug-in folder is spoilt before loading.
enum class Fault
{
    kNone,
    kUnsigned,
    kExpired,
    kOtherAuthority,
    kWrongSignature,
    kTamperedManifest,
    kTamperedLibrary,
    kNoTrustStore
};

class GameNativePluginLoadTest : public Testing::GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        oAuthority.Make("Quorin test authority", nullptr, -kDay, kDay);
        oFolder.Write("trust.pem", oAuthority.Pem());
    }

    // Writes plug-in "Signed" under the folder, signed by a key of the test authority unless `fault`
    // says otherwise, and points the game at it.
    void Install(Game* game, Fault fault)
    {
        Identity otherAuthority, signer, stranger;
        otherAuthority.Make("Another authority", nullptr, -kDay, kDay);
        const Identity& issuer = fault == Fault::kOtherAuthority ? otherAuthority : oAuthority;
        if (fault == Fault::kExpired)
            signer.Make("Signed plug-in", &issuer, -2 * kDay, -kDay);
        else
            signer.Make("Signed plug-in", &issuer, -kDay, kDay);
        stranger.Make("Stranger", &oAuthority, -kDay, kDay);

        const std::string library = ReadFile(QUORIN_SIGNED_TEST_PLUGIN);
        ASSERT_FALSE(library.empty());
        const std::string certificate = fault == Fault::kUnsigned ? "" : "<certificate>" + signer.Body() + "</certificate>";
        std::string manifest = "<manifest><plugin name=\"Signed\"><files><platform type=\"Linux\"><arch type=\"x86_64\" digest=\"" +
                               Sha256Hex(library) + "\">libSigned.so</arch></platform></files>" + certificate +
                               "</plugin></manifest>";
        const std::string signature = (fault == Fault::kWrongSignature ? stranger : signer).Sign(manifest);
        if (fault == Fault::kTamperedManifest)
            manifest.replace(manifest.find("x86_64"), 6, "x86_65");
        oFolder.Write("Plugins/Signed/Manifest.xml", manifest);
        oFolder.Write("Plugins/Signed/Manifest.xml.sig", signature);
        oFolder.Write("Plugins/Signed/Contents/Linux/libSigned.so", fault == Fault::kTamperedLibrary ? library + '\0' : library);
        game->SetNativePluginFolder((oFolder / "Plugins/").c_str());
        game->SetNativePluginTrustStore(fault == Fault::kNoTrustStore ? "" : (oFolder / "trust.pem").c_str());
    }

    static std::vector<std::string> HeardByPlugin()
    {
        std::vector<std::string> heard;
        for (const Testing::LogLine& line : LogRecorder::Lines())
            if (line.sText.starts_with("signed plugin heard ") || line.sText.starts_with("Registered native plugin"))
                heard.push_back(line.sText);
        return heard;
    }

    TempFolder oFolder;
    Identity oAuthority;
    LogRecorder oLog;
};

TEST_F(GameNativePluginLoadTest, SignedPluginLoadsHearsEventsInOrderAndCallsTheEngine)
{
    Game* game = NewGame();
    Install(game, Fault::kNone);
    game->AddReferencedNativePlugin("Signed");
    ASSERT_TRUE(game->Start());
    ASSERT_TRUE(game->Update());
    game->Pause();
    ASSERT_TRUE(game->Resume());
    game->ApplicationWillQuit();
    // Each event reaches the log through the engine table the runtime filled.
    EXPECT_EQ(HeardByPlugin(), (std::vector<std::string>{"Registered native plugin : Signed", "signed plugin heard 7cbb0aef",
                                                         "signed plugin heard 9791c035", "signed plugin heard 6a05f39a",
                                                         "signed plugin heard 3458cd8d", "signed plugin heard 2d9073a7",
                                                         "signed plugin heard 1802643e"}));
}

TEST_F(GameNativePluginLoadTest, UntrustedPluginsAreRefusedWithTheirReason)
{
    struct Case
    {
        Fault eFault;
        const char* pReason;
    };
    const Case cases[] = {
        {Fault::kUnsigned, "No certificate found in native plugin manifest file : "},
        {Fault::kExpired, "Native plugin certificate refused : certificate has expired"},
        {Fault::kOtherAuthority, "Native plugin certificate refused : unable to get local issuer certificate"},
        {Fault::kWrongSignature, "Invalid signature of native plugin manifest file : "},
        {Fault::kTamperedManifest, "Invalid signature of native plugin manifest file : "},
        {Fault::kTamperedLibrary, "Native plugin file does not match its manifest : "},
        {Fault::kNoTrustStore, "No trust store is set for native plugins"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pReason);
        Game* game = NewGame();
        Install(game, test.eFault);
        LogRecorder::Clear();
        EXPECT_FALSE(game->RegisterNativePlugin("Signed"));
        EXPECT_EQ(game->GetNativePluginCount(), 0u);
        bool logged = false;
        for (const std::string& warning : LogRecorder::Warnings())
            logged = logged || warning.starts_with(test.pReason);
        EXPECT_TRUE(logged);
        EXPECT_TRUE(HeardByPlugin().empty());
    }
}

TEST_F(GameNativePluginLoadTest, AnIdentifierNeverLeavesThePluginFolder)
{
    Game* game = NewGame();
    Install(game, Fault::kNone);
    // The same plug-in reached from a sibling folder through "..".
    oFolder.Write("Plugins/Other/placeholder", "");
    for (const char* identifier : {"../Plugins/Signed", "Other/../Signed", "..", ".", "", "/tmp"})
    {
        SCOPED_TRACE(identifier);
        EXPECT_FALSE(game->RegisterNativePlugin(identifier));
    }
    EXPECT_EQ(game->GetNativePluginCount(), 0u);
}
}
}
