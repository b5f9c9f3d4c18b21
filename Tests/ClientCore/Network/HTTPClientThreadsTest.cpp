// The HTTP client against real peers on 127.0.0.1: a Python HTTP server (and SOCKS4 proxy) and
// `openssl s_server` with certificates the tests make.
#include "ClientCore/Network/HTTPConnectionManager.h"
#include "ClientCore/Network/HTTPRequest.h"
#include "ClientCore/Network/NameLookup.h"
#include "ClientCore/Network/NetworkManager.h"
#include "ClientCore/Network/SOCKS4.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "Tests/ClientCore/Network/PeerProcess.h"
#include "Tests/ClientCore/Network/SOCKS4Proxy.h"
#include "Tests/ClientCore/Network/TestCertificates.h"
#include "Tests/Support/FreePort.h"
#include "Tests/Support/HeldLookups.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TestMemoryGate.h"
#include "Tests/Support/TempFolder.h"
#include "Tests/Support/BuiltPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Quorin::ClientCore
{
namespace
{
using EngineCore::Buffer;
using EngineCore::String;
using EngineCore::Testing::LogRecorder;
using Testing::HeldLookups;
using Testing::PeerProcess;
using Testing::SOCKS4Proxy;

std::string ServerScript() { return Quorin::Testing::BesideTestProgram(QUORIN_SOURCE_DIR) + "/Tests/ClientCore/Network/TestServer.py"; }

// The bytes the test server sends for a size.
std::string Payload(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) % 251);
    return bytes;
}

// What a caller received, and how it answers.
struct Transfer
{
    std::string sBody;
    std::string sHeader;
    int iCalls = 0;
    bool bFinished = false;
    bool bFailed = false;
    // Answers in place of the default (take every byte, done when finished); -1000 means default.
    std::function<int32(Transfer&, int32 size, bool finished)> fAnswer;
    // Queries: paused while this is true, cancelled once this is true.
    bool bHoldPaused = false;
    bool bCancel = false;

    static int32 OnData(const uint8* data, int32 size, uint32, bool finished, const String& header, void* user1, void*)
    {
        Transfer& transfer = *static_cast<Transfer*>(user1);
        ++transfer.iCalls;
        transfer.sHeader = header.IsEmpty() ? "" : header.GetBuffer();
        if (size == -2)
        {
            transfer.bFailed = transfer.bFinished = true;
            return -2;
        }
        if (transfer.fAnswer)
        {
            const int32 answer = transfer.fAnswer(transfer, size, finished);
            if (answer != -1000)
                return answer;
        }
        if (data && size > 0)
            transfer.sBody.append(reinterpret_cast<const char*>(data), size_t(size));
        if (finished)
        {
            transfer.bFinished = true;
            return 0;
        }
        return size > 0 ? size : -1;
    }
    static bool IsPaused(void* user1, void*) { return static_cast<Transfer*>(user1)->bHoldPaused; }
    static bool IsCancelled(void* user1, void*) { return static_cast<Transfer*>(user1)->bCancel; }

    CacheTransfers::Callbacks Callbacks()
    {
        CacheTransfers::Callbacks callbacks;
        callbacks.pfnData = OnData;
        callbacks.pDataUser1 = this;
        callbacks.pfnPause = IsPaused;
        callbacks.pPauseUser1 = this;
        callbacks.pfnCancel = IsCancelled;
        callbacks.pCancelUser1 = this;
        return callbacks;
    }
};

// The host's reachability answer, and how often it was asked.
struct ReachabilityProbe
{
    std::atomic<int> iAnswer{1};
    std::atomic<int> iCalls{0};

    static int Ask(void* user, void*)
    {
        ReachabilityProbe& probe = *static_cast<ReachabilityProbe*>(user);
        ++probe.iCalls;
        return probe.iAnswer;
    }
};

// A name server that answers only while the network is up, then with the loopback address.
std::atomic<bool> gNetworkUp{false};
int ResolveWhileUp(const char*, const char* service, const addrinfo* hints, addrinfo** result)
{
    return gNetworkUp ? getaddrinfo("127.0.0.1", service, hints, result) : EAI_NONAME;
}

class HTTPClientThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oNetwork.Initialize(nullptr, nullptr);
        oNetwork.SetTimeout(5);
        oNetwork.SetMaxHTTPConnections(4);
    }

    // Starts the Python server; its base URL.
    std::string StartServer()
    {
        pServer = std::make_unique<PeerProcess>(std::vector<std::string>{"python3", ServerScript(), "http"}, "READY ");
        EXPECT_TRUE(pServer->IsReady());
        sPort = pServer->ReadyText();
        return "http://127.0.0.1:" + sPort;
    }

    // Every name, an address too, leads to the server on 127.0.0.1 while it lives.
    struct LoopbackNames
    {
        LoopbackNames()
        {
            NameLookup::SetResolver([](const char*, const char* service, const addrinfo* hints, addrinfo** result) {
                return getaddrinfo("127.0.0.1", service, hints, result);
            });
        }
        ~LoopbackNames() { NameLookup::SetResolver(nullptr); }
        LoopbackNames(const LoopbackNames&) = delete;
        LoopbackNames& operator=(const LoopbackNames&) = delete;
    };

    // Runs frames until `done` holds or 20 seconds pass.
    bool Pump(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            oNetwork.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        oNetwork.Update();
        return done();
    }

    // Starts the Python server in a TLS `mode` with a certificate of a test authority that the
    // client trusts; its base URL.
    std::string StartTLSServer(Testing::TempFolder& folder, const char* mode)
    {
        Testing::TestCertificates certificates;
        EXPECT_TRUE(certificates.WriteAuthority(folder / "authority"));
        EXPECT_TRUE(certificates.WriteServer(folder / "server", "DNS:localhost,IP:127.0.0.1", false, -1, 2));
        aTLSServers.push_back(std::make_unique<PeerProcess>(
            std::vector<std::string>{"python3", ServerScript(), mode, folder / "server.pem", folder / "server.key"}, "READY "));
        EXPECT_TRUE(aTLSServers.back()->IsReady());
        oNetwork.SetCertificateAuthorities(String((folder / "authority.pem").c_str()));
        return "https://127.0.0.1:" + aTLSServers.back()->ReadyText();
    }

    Transfer Get(const std::string& url)
    {
        Transfer transfer;
        EXPECT_TRUE(oNetwork.CreateGetRequest(url.c_str(), String(), transfer.Callbacks())) << url;
        EXPECT_TRUE(Pump([&] { return transfer.bFinished; })) << url;
        return transfer;
    }

    LogRecorder oLog;
    NetworkManager oNetwork;
    std::unique_ptr<PeerProcess> pServer;
    std::vector<std::unique_ptr<PeerProcess>> aTLSServers;
    std::string sPort;
};

TEST_F(HTTPClientThreads, BodiesArriveWholeWithAndWithoutALength)
{
    const std::string server = StartServer();
    const struct
    {
        const char* pPath;
        size_t iSize;
    } cases[] = {
        {"/file?size=0", 0}, {"/file?size=1", 1}, {"/file?size=100000", 100000}, {"/file?size=3000000", 3000000}, {"/nolength?size=5000", 5000},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.pPath);
        const Transfer transfer = Get(server + item.pPath);
        EXPECT_FALSE(transfer.bFailed);
        EXPECT_TRUE(transfer.sBody == Payload(item.iSize)) << transfer.sBody.size();
    }
}

// HTTP/1.1 peers send bodies in chunks: joined as they arrive, whatever the reads cut; a cut or
// malformed body fails as soon as that is known (the timeout is past the pump's patience).
TEST_F(HTTPClientThreads, ChunkedBodiesAreJoinedAndBrokenOnesFailAtOnce)
{
    const std::string server = StartServer();
    oNetwork.SetTimeout(30);
    const struct
    {
        const char* pPath;
        size_t iSize; // of a whole body
        bool bFailed;
        const char* pWarning;
    } cases[] = {
        {"/chunked?size=0", 0, false, nullptr},
        {"/chunked?size=5000", 5000, false, nullptr},
        {"/chunked?size=3000000", 3000000, false, nullptr},
        {"/chunked?size=5000&kind=truncated", 0, true, "Malformed chunked HTTP body refused: body cut before its last chunk"},
        {"/chunked?kind=short", 0, true, "Malformed chunked HTTP body refused: chunk longer than sent"},
        {"/chunked?kind=long", 0, true, "Malformed chunked HTTP body refused: chunk not ended by a line end"},
        {"/chunked?kind=oversize", 0, true, "Malformed chunked HTTP body refused: chunk too large"},
        {"/chunked?kind=badhex", 0, true, "Malformed chunked HTTP body refused: bad chunk size"},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.pPath);
        LogRecorder::Clear();
        const Transfer transfer = Get(server + item.pPath);
        EXPECT_EQ(transfer.bFailed, item.bFailed);
        if (!item.bFailed)
        {
            EXPECT_TRUE(transfer.sBody == Payload(item.iSize)) << transfer.sBody.size();
        }
        if (item.pWarning)
        {
            EXPECT_EQ(LogRecorder::CountBeginningWith(item.pWarning), 1u);
        }
    }
}

// A server that sends more than its Content-Length: the body is exactly the announced bytes, however
// the reads cut the stream (the extra bytes with the last body bytes, or after them).
TEST_F(HTTPClientThreads, ABodyLongerThanItsLengthEndsAtTheLength)
{
    const std::string server = StartServer();
    const struct
    {
        size_t iSize;
        size_t iExtra;
        int iRuns;
    } cases[] = {{0, 10, 1}, {1, 1, 2}, {20000, 3000, 20}};
    for (const auto& item : cases)
    {
        for (int seed = 0; seed < item.iRuns; ++seed)
        {
            SCOPED_TRACE(std::to_string(item.iSize) + " + " + std::to_string(item.iExtra) + ", seed " + std::to_string(seed));
            const Transfer transfer =
                Get(server + "/overlong?size=" + std::to_string(item.iSize) + "&extra=" + std::to_string(item.iExtra) + "&seed=" + std::to_string(seed));
            EXPECT_FALSE(transfer.bFailed);
            EXPECT_TRUE(transfer.sBody == Payload(item.iSize)) << transfer.sBody.size();
        }
    }
}

// While the main thread runs no frame the worker takes a bounded share of the body and leaves the
// rest to the server's flow control; a caller that keeps everything still gets the whole body.
TEST_F(HTTPClientThreads, AStalledFrameHoldsABoundedShareOfTheBody)
{
    const std::string server = StartServer();
    constexpr size_t kSize = 12u << 20;
    const std::string expected = Payload(kSize);
    for (const bool keep : {false, true})
    {
        SCOPED_TRACE(keep ? "kept until complete" : "taken at each frame");
        int32 largest = 0;
        Transfer transfer;
        transfer.fAnswer = [&](Transfer&, int32 size, bool finished) -> int32 {
            largest = size > largest ? size : largest;
            return keep && !finished ? -16 : -1000;
        };
        ASSERT_TRUE(oNetwork.CreateGetRequest((server + "/file?size=" + std::to_string(kSize)).c_str(), String(), transfer.Callbacks()));
        ASSERT_TRUE(Pump([&] { return transfer.iCalls > 0; }));
        // Far longer than the whole body takes over loopback.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        oNetwork.Update();
        if (!keep)
        {
            EXPECT_LE(uint32(largest), HTTPRequest::kMaxUnseenBytes + HTTPRequest::kMaxReceivePass);
        }
        ASSERT_TRUE(Pump([&] { return transfer.bFinished; }));
        EXPECT_FALSE(transfer.bFailed);
        EXPECT_TRUE(transfer.sBody == expected) << transfer.sBody.size();
    }
}

// A request made while a script runs is that script's: what the worker takes for it (a body kept
// until it is whole) is charged to the script's account within the bound its budget published, to
// the byte at most one read past it. A body past the bound fails as a failed transfer does, with a line
// naming the limit and the address without its query; one within it arrives whole, and everything
// charged comes back once the request is gone. A redirect (made on the main thread, outside scripts)
// is charged as its first request is.
TEST_F(HTTPClientThreads, WhatTheWorkerTakesForAScriptsRequestIsChargedWithinItsBound)
{
    const std::string server = StartServer();
    constexpr uint64 kBound = uint64(2) << 20;
    constexpr uint64 kLimit = uint64(3) << 20;
    // The server's entry of the network's own (its cookie jar) is made outside scripts: it is no
    // request's.
    ASSERT_FALSE(Get(server + "/file?size=1").bFailed);
    const struct
    {
        const char* pName;
        std::string sPath;
        size_t iSize;
    } cases[] = {
        {"past the bound", "/file?size=8388608&private=1", size_t(8) << 20},
        {"within it", "/file?size=500000&private=1", 500000},
        {"redirected past the bound", "/redirect?to=%2Ffile%3Fsize%3D8388608%26private%3D1", size_t(8) << 20},
    };
    for (const auto& item : cases)
    {
        const size_t size = item.iSize;
        const bool past = size > kBound;
        SCOPED_TRACE(item.pName);
        EngineCore::TestGate gate;
        gate.iWindow = kBound;
        EngineCore::TestAccount account;
        EngineCore::Memory::PublishBound(account.pAccount, kLimit, kBound);
        uint64 most = 0;
        Transfer transfer;
        transfer.fAnswer = [&](Transfer&, int32, bool finished) -> int32 {
            most = std::max(most, account.pAccount->GetKept());
            return finished ? -1000 : CacheTransfers::kAnswerKeep;
        };
        {
            const EngineCore::OpenTestGate open(gate, account);
            ASSERT_TRUE(oNetwork.CreateGetRequest((server + item.sPath).c_str(), String(), transfer.Callbacks()));
        }
        ASSERT_TRUE(Pump([&] { return transfer.bFinished; }));
        EXPECT_EQ(transfer.bFailed, past);
        EXPECT_LE(most, kBound);
        if (!past)
        {
            EXPECT_TRUE(transfer.sBody == Payload(size)) << transfer.sBody.size();
        }
        const std::string line = "Not enough script memory for the transfer of " + server + "/file: ";
        size_t named = 0;
        for (const auto& logged : LogRecorder::Snapshot())
            named += logged.sText.starts_with(line) && logged.sText.ends_with("memory limit of " + std::to_string(kLimit) + " bytes");
        EXPECT_EQ(named, past ? 1u : 0u);
        ASSERT_TRUE(Pump([&] { return oNetwork.GetHTTPConnectionManager() == nullptr || oNetwork.GetHTTPConnectionManager()->GetRunningCount() == 0; }));
        EXPECT_EQ(account.pAccount->GetKept(), 0u);
        EXPECT_EQ(account.pAccount->GetHolds(), 0u);
        EXPECT_EQ(gate.iRefused, 0u);
        LogRecorder::Clear();
    }
}

// The header gathers in memory and is searched for its end as it grows: past its cap the response
// fails instead of holding up to the body's cap.
TEST_F(HTTPClientThreads, AHeaderLongerThanItsCapFails)
{
    const std::string server = StartServer();
    const struct
    {
        uint32 iSize;
        bool bFailed;
    } cases[] = {{HTTPRequest::kMaxHeaderSize - 4096, false}, {HTTPRequest::kMaxHeaderSize * 4, true}};
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.iSize);
        const Transfer transfer = Get(server + "/longheader?size=" + std::to_string(item.iSize));
        EXPECT_EQ(transfer.bFailed, item.bFailed);
        EXPECT_EQ(transfer.sBody, item.bFailed ? "" : "hello");
    }
}

TEST_F(HTTPClientThreads, AStatusThatIsNotAcceptedFailsAndNamesTheURLWithoutItsQuery)
{
    const std::string server = StartServer();
    // Whether or not the body has come with the header.
    for (const char* query : {"?code=404&secret=x", "?code=404&secret=x&delay=1"})
    {
        SCOPED_TRACE(query);
        LogRecorder::Clear();
        const Transfer transfer = Get(server + "/status" + query);
        EXPECT_TRUE(transfer.bFailed);
        EXPECT_EQ(LogRecorder::CountBeginningWith(server + "/status failed"), 1u);
        EXPECT_EQ(LogRecorder::CountBeginningWith(server + "/status?"), 0u);
    }
}

TEST_F(HTTPClientThreads, PostsSendTheirFieldsAndUploadsTheirFile)
{
    const std::string server = StartServer();
    HTTPConnectionManager& http = *oNetwork.GetHTTPConnectionManager();
    http.AddPostValue("a", "1", 0);
    http.AddPostValue("", "ignored", 0);
    http.AddPostValue("b", "2", 0);
    Transfer post;
    ASSERT_TRUE(oNetwork.CreatePostRequest((server + "/echo").c_str(), String(), post.Callbacks()));
    EXPECT_EQ(http.GetPostData().GetDataSize(), 0u);
    ASSERT_TRUE(Pump([&] { return post.bFinished; }));
    EXPECT_EQ(post.sBody.rfind("POST /echo\n", 0), 0u) << post.sBody;
    EXPECT_NE(post.sBody.find("Content-Length: 7"), std::string::npos);
    EXPECT_EQ(post.sBody.substr(post.sBody.size() - 7), "a=1&b=2");

    Buffer file;
    const std::string bytes = Payload(3000);
    file.AddData(uint32(bytes.size()), bytes.data());
    Transfer upload;
    ASSERT_TRUE(oNetwork.CreateFilePostRequest((server + "/upload").c_str(), String(), file, "f.bin", upload.Callbacks()));
    ASSERT_TRUE(Pump([&] { return upload.bFinished; }));
    EXPECT_NE(upload.sBody.find("multipart/form-data; boundary=BrixFile"), std::string::npos);
    EXPECT_NE(upload.sBody.find("filename=\"f.bin\"\r\nContent-Type: application/octet-stream"), std::string::npos);
    EXPECT_NE(upload.sBody.find(bytes + "\r\n--BrixFile--\r\n"), std::string::npos);
}

TEST_F(HTTPClientThreads, RedirectsAreFollowedUpToTenAndAPostToAnotherHostBecomesAGet)
{
    const std::string server = StartServer();
    const std::string other = "http://localhost:" + sPort;
    const struct
    {
        std::string sPath;
        std::string sBody;
        bool bFailed;
    } cases[] = {
        {"/redirect?to=%2Ffile%3Fsize%3D10", Payload(10), false},
        {"/redirect?code=301&to=" + other + "%2Ffile%3Fsize%3D20", Payload(20), false},
        {"/redirect?code=307&to=file%3Fsize%3D30", Payload(30), false},
        {"/loop", "", true},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.sPath);
        const Transfer transfer = Get(server + item.sPath);
        EXPECT_EQ(transfer.bFailed, item.bFailed);
        EXPECT_TRUE(transfer.sBody == item.sBody);
    }

    oNetwork.GetHTTPConnectionManager()->AddPostValue("secret", "1", 0);
    Transfer post;
    ASSERT_TRUE(oNetwork.CreatePostRequest((server + "/redirect?to=" + other + "%2Fheaders").c_str(), "k=v", post.Callbacks()));
    ASSERT_TRUE(Pump([&] { return post.bFinished; }));
    EXPECT_FALSE(post.bFailed);
    EXPECT_EQ(post.sBody.find("Content-Length"), std::string::npos) << post.sBody;
    EXPECT_EQ(post.sBody.find("Cookie"), std::string::npos) << post.sBody;
}

TEST_F(HTTPClientThreads, CookiesStayWithTheirHostAndANameComingBackReplacesItsPair)
{
    const std::string server = StartServer();
    EXPECT_FALSE(Get(server + "/setcookie?c=a%3D1%3B%20Path%3D%2F%7C%22ab%3D2%22").bFailed);
    // The table may move its records as hosts are added: look the jar up each time.
    const auto jar = [&] {
        const ServerInfos* server = oNetwork.GetNetworkInfos().FindWebServerByKey(EngineCore::Crc32::Compute(9, "127.0.0.1", 0));
        return std::string(server ? server->oJar.GetCookieText(String("/"), false, 0).GetBuffer() : "(none)");
    };
    EXPECT_EQ(jar(), "a=1; ab=2; ");
    EXPECT_NE(Get(server + "/headers").sBody.find("Cookie: a=1; ab=2;"), std::string::npos);
    EXPECT_EQ(Get("http://localhost:" + sPort + "/headers").sBody.find("Cookie"), std::string::npos);

    EXPECT_FALSE(Get(server + "/setcookie?c=a%3D3").bFailed);
    EXPECT_EQ(jar(), "ab=2; a=3; ");

    oNetwork.SetCookieJarEnabled(false);
    EXPECT_EQ(Get(server + "/headers").sBody.find("Cookie"), std::string::npos);
}

// A login host's session cookie for its domain goes to the domain's data host too, and never to a
// host of another domain.
TEST_F(HTTPClientThreads, ACookieForTheDomainReachesItsOtherHosts)
{
    StartServer();
    const LoopbackNames names;
    const std::string login = "http://login.example.test:" + sPort, data = "http://data.example.test:" + sPort;
    EXPECT_FALSE(Get(login + "/setcookie?c=sid%3D42%3B%20Domain%3Dexample.test%3B%20Path%3D%2F%7Chost%3D1%3B%20Path%3D%2F").bFailed);
    const std::string sent = Get(data + "/headers").sBody;
    EXPECT_NE(sent.find("Cookie: sid=42;"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("host=1"), std::string::npos) << sent;
    EXPECT_EQ(Get("http://other.test:" + sPort + "/headers").sBody.find("Cookie"), std::string::npos);
    // The data host's new value is the domain's: the login host is sent that one alone.
    EXPECT_FALSE(Get(data + "/setcookie?c=sid%3D43%3B%20Domain%3Dexample.test%3B%20Path%3D%2F").bFailed);
    const std::string again = Get(login + "/headers").sBody;
    EXPECT_NE(again.find("sid=43"), std::string::npos) << again;
    EXPECT_EQ(again.find("sid=42"), std::string::npos) << again;
}

// An address is no domain: a cookie one loopback address sets for the numbers it ends with never
// reaches another address.
TEST_F(HTTPClientThreads, ACookieForAnAddresssLastNumbersStaysOffOtherAddresses)
{
    StartServer();
    const LoopbackNames names;
    const std::string setter = "http://127.1.0.1:" + sPort, other = "http://127.2.0.1:" + sPort;
    EXPECT_FALSE(Get(setter + "/setcookie?c=k0%3Dv0%3B%20Path%3D%2F%3B%20Domain%3D0.1%7Ck1%3Dv1%3B%20Path%3D%2F%3B%20Domain%3D.0.1%7Cown%3D1%3B%20Path%3D%2F").bFailed);
    const std::string own = Get(setter + "/headers").sBody;
    EXPECT_NE(own.find("Cookie: own=1;"), std::string::npos) << own;
    EXPECT_EQ(own.find("k0="), std::string::npos) << own;
    const std::string sent = Get(other + "/headers").sBody;
    EXPECT_EQ(sent.find("Cookie"), std::string::npos) << sent;
}

// A cookie set Secure over https stays off plain http to the same host, asked for directly or
// reached by a redirect; https still gets it.
TEST_F(HTTPClientThreads, ASecureCookieNeverTravelsOverPlainHTTP)
{
    Testing::TempFolder folder;
    Testing::TestCertificates certificates;
    ASSERT_TRUE(certificates.WriteAuthority(folder / "authority"));
    ASSERT_TRUE(certificates.WriteServer(folder / "server", "DNS:localhost,IP:127.0.0.1", false, -1, 2));
    PeerProcess secure({"python3", ServerScript(), "https", folder / "server.pem", folder / "server.key"}, "READY ");
    ASSERT_TRUE(secure.IsReady());
    oNetwork.SetCertificateAuthorities(String((folder / "authority.pem").c_str()));
    const std::string https = "https://127.0.0.1:" + secure.ReadyText();
    const std::string http = StartServer();

    EXPECT_FALSE(Get(https + "/setcookie?c=sid%3Dsecret%3B%20Secure%3B%20Path%3D%2F%7Cplain%3D1%3B%20Path%3D%2F").bFailed);
    const std::string direct = Get(http + "/headers").sBody;
    EXPECT_NE(direct.find("plain=1"), std::string::npos) << direct;
    EXPECT_EQ(direct.find("sid"), std::string::npos) << direct;
    const Transfer redirected = Get(http + "/redirect?to=%2Fheaders");
    EXPECT_FALSE(redirected.bFailed);
    EXPECT_NE(redirected.sBody.find("plain=1"), std::string::npos) << redirected.sBody;
    EXPECT_EQ(redirected.sBody.find("sid"), std::string::npos) << redirected.sBody;
    EXPECT_NE(Get(https + "/headers").sBody.find("sid=secret"), std::string::npos);

    // A cookie the server ends is sent no more.
    EXPECT_FALSE(Get(http + "/setcookie?c=plain%3D%3B%20Max-Age%3D0%3B%20Path%3D%2F").bFailed);
    EXPECT_EQ(Get(http + "/headers").sBody.find("Cookie"), std::string::npos);
}

// Jars are found by a checksum of the host: two names with the same checksum (here two spellings of
// 127.0.0.1 that the resolver accepts) are still two hosts.
TEST_F(HTTPClientThreads, AHostWhoseJarKeyMatchesAnothersGetsNoneOfItsCookies)
{
    const std::string server = StartServer();
    const std::string owner = "00000000000177.00000.00000000.000000000000000000000000000001";
    const std::string other = "0000000000000000177.0000000000.000000000000000000.1";
    ASSERT_EQ(EngineCore::Crc32::Compute(uint32(owner.size()), owner.data(), 0), EngineCore::Crc32::Compute(uint32(other.size()), other.data(), 0));
    EXPECT_FALSE(Get("http://" + owner + ":" + sPort + "/setcookie?c=secret%3D1").bFailed);
    EXPECT_NE(Get("http://" + owner + ":" + sPort + "/headers").sBody.find("Cookie: secret=1;"), std::string::npos);
    EXPECT_EQ(Get("http://" + other + ":" + sPort + "/headers").sBody.find("secret"), std::string::npos);
    // Nor does a cookie of the other host land in the first one's jar.
    EXPECT_FALSE(Get("http://" + other + ":" + sPort + "/setcookie?c=planted%3D1").bFailed);
    EXPECT_EQ(Get("http://" + owner + ":" + sPort + "/headers").sBody.find("planted"), std::string::npos);
}

TEST_F(HTTPClientThreads, APausedDownloadResumesWithARangeFromTheDeliveredBytes)
{
    const std::string server = StartServer();
    // A server that answers the range with the whole body again would repeat the delivered bytes:
    // that resume fails instead.
    const struct
    {
        const char* pPath;
        bool bFailed;
    } cases[] = {{"/stall?seconds=30", false}, {"/stall?seconds=30&norange=1", true}};
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.pPath);
        // The first bytes are taken, the next call pauses until the query lets the download go.
        int phase = 0;
        Transfer transfer;
        transfer.fAnswer = [&phase](Transfer& self, int32 size, bool) -> int32 {
            if (phase == 0 && size > 0)
                phase = 1;
            else if (phase == 1)
            {
                phase = 2;
                self.bHoldPaused = true;
                return -256;
            }
            return -1000;
        };
        ASSERT_TRUE(oNetwork.CreateGetRequest((server + item.pPath).c_str(), String(), transfer.Callbacks()));
        ASSERT_TRUE(Pump([&] { return phase == 2; }));
        EXPECT_EQ(transfer.sBody, Payload(10));
        const int calls = transfer.iCalls;
        for (int frame = 0; frame < 20; ++frame)
            oNetwork.Update();
        EXPECT_EQ(transfer.iCalls, calls);
        transfer.bHoldPaused = false;
        ASSERT_TRUE(Pump([&] { return transfer.bFinished; }));
        EXPECT_EQ(transfer.bFailed, item.bFailed);
        EXPECT_TRUE(transfer.sBody == (item.bFailed ? Payload(10) : Payload(1000))) << transfer.sBody.size();
    }
}

TEST_F(HTTPClientThreads, SilentAndStalledServersTimeOutAsFailures)
{
    const std::string server = StartServer();
    oNetwork.SetTimeout(1);
    const auto start = std::chrono::steady_clock::now();
    const Transfer silent = Get(server + "/silent?seconds=30");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(silent.bFailed);
    // No header yet: twice the timeout.
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_EQ(LogRecorder::CountBeginningWith(server + "/silent timeout"), 1u);
    EXPECT_EQ(silent.sHeader, "Timeout: no data received within 1 s");

    // A body that stops halfway (its header came: the single timeout) times out too, taken bytes or
    // not; without a length only the server's close ends a body, so one that stops is cut, not whole.
    for (const char* path : {"/stall?seconds=30", "/stall?seconds=30&nolength=1"})
    {
        SCOPED_TRACE(path);
        LogRecorder::Clear();
        const auto stallStart = std::chrono::steady_clock::now();
        const Transfer stalled = Get(server + path);
        const auto stalledFor = std::chrono::steady_clock::now() - stallStart;
        EXPECT_TRUE(stalled.bFailed);
        EXPECT_EQ(stalled.sBody, Payload(10));
        EXPECT_GE(stalledFor, std::chrono::milliseconds(950));
        EXPECT_LT(stalledFor, std::chrono::milliseconds(1900));
        EXPECT_EQ(LogRecorder::CountBeginningWith(server + "/stall timeout"), 1u);
        // The failure's cause is the timeout, not the status line that came before it.
        EXPECT_EQ(stalled.sHeader, "Timeout: no data received within 1 s");
    }
}

// A server that closes before its header has said all it will: the request fails then, not at its
// timeout (30 seconds here, past the pump's 20).
TEST_F(HTTPClientThreads, AConnectionClosedBeforeTheHeaderFailsAtOnce)
{
    const std::string server = StartServer();
    oNetwork.SetTimeout(30);
    const Transfer closed = Get(server + "/close");
    EXPECT_TRUE(closed.bFailed);
    EXPECT_EQ(LogRecorder::CountBeginningWith(server + "/close timeout"), 0u);
}

TEST_F(HTTPClientThreads, ACancelledRequestEndsWithoutAnotherCall)
{
    const std::string server = StartServer();
    Transfer transfer;
    ASSERT_TRUE(oNetwork.CreateGetRequest((server + "/silent?seconds=30").c_str(), String(), transfer.Callbacks()));
    for (int frame = 0; frame < 10; ++frame)
        oNetwork.Update();
    transfer.bCancel = true;
    const int calls = transfer.iCalls;
    ASSERT_TRUE(Pump([&] { return oNetwork.GetHTTPConnectionManager()->GetRunningCount() == 0; }));
    EXPECT_EQ(transfer.iCalls, calls);
    EXPECT_FALSE(transfer.bFinished);
}

// Callbacks run with the manager's mutex released: a data callback may cancel requests (its own
// too: its answer, a pause here, does not revive it) and queue new ones.
TEST_F(HTTPClientThreads, ADataCallbackMayCancelAndQueueRequestsThroughTheManager)
{
    const std::string server = StartServer();
    HTTPConnectionManager& http = *oNetwork.GetHTTPConnectionManager();
    Transfer stalled;
    Transfer queued;
    Transfer self;
    Transfer first;
    int stalledCalls = -1;
    first.fAnswer = [&](Transfer&, int32, bool) -> int32 {
        if (stalledCalls < 0)
        {
            stalledCalls = stalled.iCalls;
            http.CancelRequestsFor(&stalled);
            EXPECT_TRUE(http.CreateGetRequest((server + "/file?size=10").c_str(), String(), queued.Callbacks()));
        }
        return -1000;
    };
    self.fAnswer = [&](Transfer& transfer, int32, bool) -> int32 {
        http.CancelRequestsFor(&transfer);
        return -256;
    };
    ASSERT_TRUE(oNetwork.CreateGetRequest((server + "/stall?seconds=30").c_str(), String(), stalled.Callbacks()));
    ASSERT_TRUE(oNetwork.CreateGetRequest((server + "/stall?seconds=30").c_str(), String(), self.Callbacks()));
    ASSERT_TRUE(Pump([&] { return self.iCalls > 0; }));
    ASSERT_TRUE(oNetwork.CreateGetRequest((server + "/file?size=100000").c_str(), String(), first.Callbacks()));
    ASSERT_TRUE(Pump([&] { return first.bFinished && queued.bFinished && http.GetRunningCount() + http.GetPendingCount() == 0; }));
    EXPECT_FALSE(first.bFailed);
    EXPECT_TRUE(first.sBody == Payload(100000)) << first.sBody.size();
    EXPECT_FALSE(queued.bFailed);
    EXPECT_TRUE(queued.sBody == Payload(10));
    EXPECT_EQ(stalled.iCalls, stalledCalls);
    EXPECT_EQ(self.iCalls, 1);
}

// The worker moves one download's bytes while another's callbacks run (slowly, and calling into the
// manager): both arrive whole.
TEST_F(HTTPClientThreads, DownloadsGoOnWhileCallbacksRun)
{
    const std::string server = StartServer();
    HTTPConnectionManager& http = *oNetwork.GetHTTPConnectionManager();
    constexpr size_t kSize = 3000000;
    int unrelated = 0;
    Transfer slow;
    slow.fAnswer = [&](Transfer&, int32, bool) -> int32 {
        http.CancelRequestsFor(&unrelated);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return -1000;
    };
    Transfer fast;
    ASSERT_TRUE(oNetwork.CreateGetRequest((server + "/file?size=" + std::to_string(kSize)).c_str(), String(), slow.Callbacks()));
    ASSERT_TRUE(oNetwork.CreateGetRequest((server + "/file?size=" + std::to_string(kSize)).c_str(), String(), fast.Callbacks()));
    ASSERT_TRUE(Pump([&] { return slow.bFinished && fast.bFinished; }));
    const std::string expected = Payload(kSize);
    for (const Transfer* transfer : {&slow, &fast})
    {
        EXPECT_FALSE(transfer->bFailed);
        EXPECT_TRUE(transfer->sBody == expected) << transfer->sBody.size();
    }
}

TEST_F(HTTPClientThreads, ARefusedConnectionFallsBackToTheSOCKS4Proxy)
{
    StartServer();
    PeerProcess proxy({"python3", ServerScript(), "socks", sPort}, "READY ");
    ASSERT_TRUE(proxy.IsReady());
    oNetwork.SetProxy("127.0.0.1", std::stoi(proxy.ReadyText()));
    // Nothing listens on ports 1 and 9; the proxy reaches the server for the first and refuses the second.
    const Transfer relayed = Get("http://127.0.0.1:1/file?size=5000");
    EXPECT_FALSE(relayed.bFailed);
    EXPECT_TRUE(relayed.sBody == Payload(5000));

    const Transfer denied = Get("http://127.0.0.1:9/file?size=10");
    EXPECT_TRUE(denied.bFailed);
    oNetwork.Update();
    EXPECT_EQ(LogRecorder::CountBeginningWith("Proxy NetworkRequest Denied"), 1u);
}

// Only a grant lets a request through; a proxy that refuses, hangs up, says too little or nothing at
// all fails it within the timeout, and the network manager logs the denial once.
TEST_F(HTTPClientThreads, TheSOCKS4ProxysAnswerDecidesTheRequest)
{
    StartServer();
    oNetwork.SetTimeout(1);
    const struct
    {
        SOCKS4Proxy::Answer eAnswer;
        bool bPasses;
    } cases[] = {
        {SOCKS4Proxy::kGrant, true}, {SOCKS4Proxy::kDeny, false}, {SOCKS4Proxy::kSilent, false}, {SOCKS4Proxy::kCloseEarly, false}, {SOCKS4Proxy::kShortReply, false},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(int(item.eAnswer));
        LogRecorder::Clear();
        SOCKS4Proxy proxy(item.eAnswer, std::stoi(sPort));
        oNetwork.SetProxy("127.0.0.1", proxy.Port());
        const auto start = std::chrono::steady_clock::now();
        // Nothing listens on port 1.
        const Transfer transfer = Get("http://127.0.0.1:1/file?size=5000");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
        EXPECT_EQ(transfer.bFailed, !item.bPasses);
        EXPECT_EQ(transfer.sBody == Payload(5000), item.bPasses);
        oNetwork.Update();
        EXPECT_EQ(LogRecorder::CountBeginningWith(SOCKS4::kDeniedText), item.bPasses ? 0u : 1u);
        EXPECT_EQ(proxy.Requests(), std::vector<std::string>{SOCKS4Proxy::Request(1, std::string("\x7f\0\0\x01", 4))});
    }
}

// A name the client cannot resolve is left to the proxy; https never goes through it.
TEST_F(HTTPClientThreads, TheSOCKS4ProxyResolvesWhatTheClientCannotAndNeverCarriesHTTPS)
{
    StartServer();
    oNetwork.SetTimeout(1);
    SOCKS4Proxy proxy(SOCKS4Proxy::kGrant, std::stoi(sPort));
    oNetwork.SetProxy("127.0.0.1", proxy.Port());
    NameLookup::SetResolver([](const char* host, const char* service, const addrinfo* hints, addrinfo** result) {
        return std::isdigit(static_cast<unsigned char>(host[0])) ? getaddrinfo(host, service, hints, result) : EAI_NONAME;
    });
    const Transfer named = Get("http://game.example:8080/file?size=10");
    NameLookup::SetResolver(nullptr);
    EXPECT_FALSE(named.bFailed);
    EXPECT_TRUE(named.sBody == Payload(10));
    EXPECT_EQ(proxy.Requests(), std::vector<std::string>{SOCKS4Proxy::Request(8080, std::string("\0\0\0\x01", 4), "game.example")});

    EXPECT_TRUE(Get("https://127.0.0.1:1/").bFailed);
    EXPECT_EQ(proxy.Requests().size(), 1u);
}

TEST_F(HTTPClientThreads, TLSPassesOnlyWithAVerifiedCertificateForTheHost)
{
    Testing::TempFolder folder;
    Testing::TestCertificates certificates;
    ASSERT_TRUE(certificates.WriteAuthority(folder / "authority"));
    // A whole response with its length: s_server closes without the TLS closing alert, so a body
    // without a length would count as cut.
    folder.Write("hello.txt", "HTTP/1.0 200 OK\r\nContent-Length: 14\r\n\r\nhello over tls");
    const struct
    {
        const char* pName;
        const char* pAltNames;
        bool bSelfSigned;
        long iFrom, iTo;
        const char* pHost;
        bool bTrustAuthority;
        int iVerifyError; // 0: passes
    } cases[] = {
        {"verified", "DNS:localhost,IP:127.0.0.1", false, -1, 2, "localhost", true, 0},
        {"verified by address", "DNS:localhost,IP:127.0.0.1", false, -1, 2, "127.0.0.1", true, 0},
        {"unknown authority", "DNS:localhost,IP:127.0.0.1", false, -1, 2, "localhost", false, 20},
        {"wrong host", "DNS:other.test", false, -1, 2, "127.0.0.1", true, 64},
        {"self-signed", "DNS:localhost,IP:127.0.0.1", true, -1, 2, "localhost", true, 18},
        {"expired", "DNS:localhost,IP:127.0.0.1", false, -3, -1, "localhost", true, 10},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.pName);
        ASSERT_TRUE(certificates.WriteServer(folder / "server", item.pAltNames, item.bSelfSigned, item.iFrom, item.iTo));
        const std::string port = std::to_string(PeerProcess::FreePort());
        PeerProcess server({"openssl", "s_server", "-accept", "127.0.0.1:" + port, "-cert", folder / "server.pem", "-key", folder / "server.key",
                            "-HTTP"},
                           "ACCEPT", folder.Path());
        ASSERT_TRUE(server.IsReady());
        oNetwork.SetCertificateAuthorities(item.bTrustAuthority ? String((folder / "authority.pem").c_str()) : String());
        LogRecorder::Clear();
        const Transfer transfer = Get(std::string("https://") + item.pHost + ":" + port + "/hello.txt");
        EXPECT_EQ(transfer.bFailed, item.iVerifyError != 0);
        EXPECT_EQ(transfer.sBody, item.iVerifyError ? "" : "hello over tls");
        if (item.iVerifyError)
        {
            const std::string line = "SSL connection : Certificate can't be verified (error code : " + std::to_string(item.iVerifyError) + ").";
            EXPECT_EQ(LogRecorder::CountBeginningWith(line), 1u) << line;
        }
    }
}

// Without a length only the TLS closing alert tells a whole body from one cut by whoever can close
// the connection; a body with its length is whole when the length has arrived. An alert that comes in
// the same write as the last bytes, the connection left open, ends the body at once (the timeout is
// past the pump's patience).
TEST_F(HTTPClientThreads, OverTLSABodyWithoutALengthNeedsTheClosingAlert)
{
    Testing::TempFolder folder;
    const std::string base = StartTLSServer(folder, "https");
    const Transfer sized = Get(base + "/file?size=100000");
    EXPECT_FALSE(sized.bFailed);
    EXPECT_TRUE(sized.sBody == Payload(100000)) << sized.sBody.size();

    const Transfer unsized = Get(base + "/nolength?size=5000");
    EXPECT_TRUE(unsized.bFailed);

    const std::string closing = StartTLSServer(folder, "tlsclose");
    oNetwork.SetTimeout(30);
    for (const size_t size : {size_t(0), size_t(1), size_t(5000), size_t(300000)})
    {
        SCOPED_TRACE(size);
        const auto start = std::chrono::steady_clock::now();
        const Transfer ended = Get(closing + "/?size=" + std::to_string(size));
        EXPECT_FALSE(ended.bFailed);
        EXPECT_TRUE(ended.sBody == Payload(size)) << ended.sBody.size();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

// A redirect from https to http would send the rest in clear: it is refused, and the line says why.
TEST_F(HTTPClientThreads, ARedirectFromHTTPSToHTTPIsRefusedAsADowngrade)
{
    Testing::TempFolder folder;
    const std::string base = StartTLSServer(folder, "https");
    const Transfer transfer = Get(base + "/redirect?to=http%3A%2F%2F127.0.0.1%3A1%2Ffile");
    EXPECT_TRUE(transfer.bFailed);
    EXPECT_EQ(LogRecorder::CountBeginningWith(base + "/redirect failed: its redirect from https to http is refused (a downgrade)"), 1u);
}

// An address without a scheme (as a local pack may give it) names its host from its first character.
TEST_F(HTTPClientThreads, TheLoginPostsItsFieldsFormEncodedToTheAuthenticationServer)
{
    const std::string server = StartServer();
    static std::string answer;
    oNetwork.SetLoginReader([](const uint8* data, int32 size, uint32, bool finished, const String&, void*, void*) -> int32 {
        if (data && size > 0)
            answer.append(reinterpret_cast<const char*>(data), size_t(size));
        return finished ? 0 : (size > 0 ? size : -1);
    });
    for (const std::string& address : {server + "/login", "127.0.0.1:" + sPort + "/login"})
    {
        SCOPED_TRACE(address);
        answer.clear();
        oNetwork.GetNetworkInfos().iAuthenticateServer = 0;
        oNetwork.Authenticate(address.c_str(), "me&admin=1", "p=w d");
        EXPECT_EQ(oNetwork.GetNetworkInfos().iUserState, uint32(NetworkInfos::kUserStateWaiting));
        const ServerInfos* authority = oNetwork.GetNetworkInfos().GetAuthenticateServer();
        ASSERT_NE(authority, nullptr);
        EXPECT_EQ(std::string(authority->sURL.GetBuffer()), address);
        ASSERT_TRUE(Pump([&] { return oNetwork.GetHTTPConnectionManager()->GetRunningCount() + oNetwork.GetHTTPConnectionManager()->GetPendingCount() == 0; }));
        EXPECT_EQ(answer.rfind("POST /login\n", 0), 0u) << answer;
        EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") == std::string::npos ? answer.rfind('\n') + 1 : answer.find("\r\n\r\n") + 4),
                  "LOGIN=me%26admin%3D1&PWD=p%3Dw+d");
    }
}

// Logins made faster than they are answered never pile up: each new one replaces the one not answered
// yet, and only the last one is posted and heard.
TEST_F(HTTPClientThreads, ANewLoginReplacesOneNotAnsweredYet)
{
    const std::string server = StartServer();
    static std::string answer;
    static int answers;
    answer.clear();
    answers = 0;
    oNetwork.SetLoginReader([](const uint8* data, int32 size, uint32, bool finished, const String&, void*, void*) -> int32 {
        if (data && size > 0)
            answer.append(reinterpret_cast<const char*>(data), size_t(size));
        answers += finished;
        return finished ? 0 : (size > 0 ? size : -1);
    });
    const HTTPConnectionManager& http = *oNetwork.GetHTTPConnectionManager();
    for (const char* login : {"first", "second", "third"})
    {
        oNetwork.Authenticate((server + "/login").c_str(), login, "pw");
        EXPECT_EQ(http.GetPendingCount() + http.GetRunningCount(), 1u) << login;
    }
    ASSERT_TRUE(Pump([&] { return http.GetRunningCount() + http.GetPendingCount() == 0; }));
    EXPECT_EQ(answers, 1);
    EXPECT_NE(answer.find("LOGIN=third&PWD=pw"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("first"), std::string::npos);
    EXPECT_EQ(answer.find("second"), std::string::npos);
}

// A peer that takes the connection and never answers the TLS greeting holds the handshake until its
// timeout; a reset does not wait for it.
TEST_F(HTTPClientThreads, AResetDoesNotWaitForAHandshakeInProgress)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    oNetwork.SetTimeout(30);
    Transfer transfer;
    const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    ASSERT_TRUE(oNetwork.CreateGetRequest(url.c_str(), String(), transfer.Callbacks()));
    // The worker is inside the handshake once its greeting has reached the peer, which never answers.
    int peer = -1;
    ASSERT_TRUE(Pump([&] {
        pollfd waiting{peer < 0 ? listener : peer, POLLIN, 0};
        if (poll(&waiting, 1, 0) <= 0)
            return false;
        if (peer >= 0)
            return true;
        peer = accept(listener, nullptr, nullptr);
        return false;
    }));
    // Far below the handshake's own 30 s timeout: the reset cancelled it.
    const auto start = std::chrono::steady_clock::now();
    oNetwork.Reset(true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(transfer.bFailed);
    close(peer);
    close(listener);
}

// A lookup cannot be interrupted: the request gives up on it at its timeout or at a reset, and the
// answer that comes later is dropped by the lookup itself.
TEST_F(HTTPClientThreads, NeitherATimeoutNorAResetWaitsForANameLookup)
{
    HeldLookups::Hold();
    NameLookup::SetResolver(HeldLookups::Resolve);
    oNetwork.SetTimeout(1);
    const auto start = std::chrono::steady_clock::now();
    const Transfer timedOut = Get("http://stalling.test:1/file");
    EXPECT_TRUE(timedOut.bFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));

    oNetwork.SetTimeout(30);
    Transfer reset;
    ASSERT_TRUE(oNetwork.CreateGetRequest("http://stalling.test:1/file", String(), reset.Callbacks()));
    ASSERT_TRUE(Pump([&] { return HeldLookups::GetStartedCount() == 2; }));
    const auto resetStart = std::chrono::steady_clock::now();
    oNetwork.Reset(true);
    EXPECT_LT(std::chrono::steady_clock::now() - resetStart, std::chrono::seconds(2));
    EXPECT_TRUE(reset.bFailed);
    EXPECT_EQ(NameLookup::GetRunningCount(), 2u);

    HeldLookups::Release();
    EXPECT_TRUE(HeldLookups::WaitUntilNoneRuns());
    NameLookup::SetResolver(nullptr);
}

TEST_F(HTTPClientThreads, URLsThatCannotBeSentAreRefusedAtOnce)
{
    for (const char* url : {"http://host/a\r\nX-Injected: 1", "http://host/a\nb", "ftp://host/file", "file:///etc/passwd", "host/a\r\nb"})
    {
        SCOPED_TRACE(url);
        LogRecorder::Clear();
        Transfer transfer;
        EXPECT_FALSE(oNetwork.CreateGetRequest(url, String(), transfer.Callbacks()));
        EXPECT_TRUE(transfer.bFailed);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Failed to create HTTP Get Request."), 1u);
    }
    EXPECT_EQ(oNetwork.GetHTTPConnectionManager()->GetPendingCount(), 0u);
}
// A connection that cannot be made fails at once unless the host says the network is there: then
// the request tries again until the network comes (here, until names resolve), or until its
// timeout. A refused connection is the host's answer: it fails at once whatever the callback says.
TEST_F(HTTPClientThreads, AConnectionNotMadeIsTriedAgainWhileTheHostSaysTheNetworkIsThere)
{
    const std::string server = StartServer();
    EXPECT_FALSE(oNetwork.HasReachabilityCallback());
    EXPECT_TRUE(oNetwork.IsNetworkReachable());
    gNetworkUp = false;
    NameLookup::SetResolver(&ResolveWhileUp);
    const std::string url = "http://later.test:" + sPort + "/file?size=5";
    const Transfer alone = Get(url);
    EXPECT_TRUE(alone.bFailed);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Cannot connect to later.test:" + sPort + ": the name does not resolve"), 1u);

    ReachabilityProbe probe;
    oNetwork.SetReachabilityCallback(&ReachabilityProbe::Ask, &probe);
    EXPECT_TRUE(oNetwork.HasReachabilityCallback());
    probe.iAnswer = 0;
    EXPECT_FALSE(oNetwork.IsNetworkReachable());
    probe.iCalls = 0;
    const Transfer unreachable = Get(url);
    EXPECT_TRUE(unreachable.bFailed);
    EXPECT_EQ(probe.iCalls, 1);

    probe.iAnswer = 1;
    EXPECT_TRUE(oNetwork.IsNetworkReachable());
    probe.iCalls = 0;
    oNetwork.SetTimeout(30);
    Transfer waiting;
    ASSERT_TRUE(oNetwork.CreateGetRequest(url.c_str(), String(), waiting.Callbacks()));
    ASSERT_TRUE(Pump([&] { return probe.iCalls >= 3 || waiting.bFinished; }));
    EXPECT_FALSE(waiting.bFinished);
    gNetworkUp = true;
    ASSERT_TRUE(Pump([&] { return waiting.bFinished; }));
    EXPECT_FALSE(waiting.bFailed);
    EXPECT_TRUE(waiting.sBody == Payload(5));

    // Refused: no question asked.
    probe.iCalls = 0;
    const Transfer refused = Get("http://127.0.0.1:" + std::to_string(Testing::FreeLoopbackPort()) + "/");
    EXPECT_TRUE(refused.bFailed);
    EXPECT_EQ(probe.iCalls, 0);

    // Tried again and again, it still ends at its timeout (twice it: no header came).
    gNetworkUp = false;
    LogRecorder::Clear();
    oNetwork.SetTimeout(1);
    const auto start = std::chrono::steady_clock::now();
    const Transfer late = Get(url);
    EXPECT_TRUE(late.bFailed);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    EXPECT_EQ(LogRecorder::CountBeginningWith("http://later.test:" + sPort + "/file timeout"), 1u);

    NameLookup::SetResolver(nullptr);
    EXPECT_TRUE(HeldLookups::WaitUntilNoneRuns());
    oNetwork.SetReachabilityCallback(nullptr, nullptr);
    EXPECT_FALSE(oNetwork.HasReachabilityCallback());
    EXPECT_TRUE(oNetwork.IsNetworkReachable());
}
}
}
