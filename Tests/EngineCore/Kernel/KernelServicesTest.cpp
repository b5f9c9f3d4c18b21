/*
 * Checks the services the kernel offers around the frame: the forwarders to host callbacks, the
 * script's access to files and image sizes, and the kernel's own options, paths, object lists and
 * resource factory. Most tests start a run with Init, make calls through GetHost() or the kernel,
 * and compare both the answers and the exact log lines caught by LogRecorder. HostCache and
 * HostNetwork pass themselves to the callbacks as user data and write each call down as text,
 * while HostCallbacksReset takes the callbacks out again at the end of a test. The file tests
 * build their content in temporary folders and packs.
 */
#include "Tests/Support/KernelTestSupport.h"

#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/Kernel/KernelNetworkInfos.h"
#include "EngineCore/LowLevel/Core/CodecMemory.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/ScriptWork.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelWork.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "Tests/Support/HostCacheCallbacks.h"
#include "Tests/Support/PakFixtures.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/Texture/TextureFileWriter.h"

#include <lzma/LzmaEnc.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Quorin::Testing::TempFolder;
using Testing::KernelTest;
using Testing::LogLine;
using Testing::LogRecorder;

const std::string kInvalid = "Cache : invalid file name ( '";
const std::string kInvalidEnd = "' ) : format must be 'filename.ext'";

// The line a refused cache name must produce, a warning of category 1 quoting the name as the
// caller gave it: for a.b it reads Cache : invalid file name ( 'a.b' ) : format must be
// 'filename.ext'.
LogLine InvalidName(const std::string& name) { return {'W', 1, kInvalid + name + kInvalidEnd}; }

// The kernel keeps its host callbacks across runs: a test's own go when it ends.
struct HostCallbacksReset
{
    // Runs when the test body is left, early returns from a failed ASSERT included. Without it the
    // kernel would keep pointers to a HostCache or HostNetwork that lived on the finished test's
    // stack.
    ~HostCallbacksReset()
    {
        KernelHost& host = Kernel::GetInstance()->GetHost();
        Testing::RemoveHostCacheCallbacks(host);
        host.SetPackLaunchCallback(nullptr, nullptr);
        host.SetOpenURLCallback(nullptr, nullptr);
        host.SetNetworkCreateServerCallback(nullptr, nullptr);
        host.SetNetworkSearchForServersCallback(nullptr, nullptr);
        host.SetNetworkAuthenticateCallback(nullptr, nullptr);
        host.SetNetworkDisconnectCallback(nullptr, nullptr);
        host.SetLongOperationCallback(nullptr);
    }
};

TEST_F(KernelTest, CacheNamesGoToTheFolderOfTheirKind)
{
    ASSERT_TRUE(pKernel->Init(1));
    struct Case
    {
        const char* pName;
        const char* pMapped;
    };
    // The extension picks the folder without regard to case, while the name keeps its spelling, as
    // photo.JPG shows. Packs, unknown three-letter extensions and names that begin with the
    // temporary marker come back unchanged.
    const Case cases[] = {
        {"photo.JPG", "Resources/Textures/photo.JPG"},
        {"clip.ogg", "Resources/Movies/clip.ogg"},
        {"data.xml", "Resources/XML/data.xml"},
        {"game.kpk", "game.kpk"},
        {"GAME.KPK", "GAME.KPK"},
        {"level.mdo", "Models/level.mdo"},
        {"level.scn", "Scenes/level.scn"},
        {"x.zzz", "x.zzz"},
        {"Quorin@@Cache@@Temp0001", "Quorin@@Cache@@Temp0001"},
        // A document's transfer file: one plain name under the marker.
        {"Quorin@@Cache@@Temp/0x7f00a0.xml", "Quorin@@Cache@@Temp/0x7f00a0.xml"},
    };
    LogRecorder log;
    for (const Case& c : cases)
        EXPECT_STREQ(pKernel->GetHost().MapCacheFileName(c.pName).GetBuffer(), c.pMapped) << c.pName;
    EXPECT_TRUE(LogRecorder::Lines().empty());

    // Wrong forms, and names that would leave the cache or pick their own file: a scheme, a folder
    // part, "..", a NUL.
    for (const char* invalid : {"a.pn", "readme", "", "photo.jpeg", "../photo.jpg", "/etc/hosts.txt", "a/../../b.tga",
                                "Quorin@@Cache@@Temp/../../x.tga", "..\\x.tga", "sub/photo.tga", "file:///etc/hosts.txt",
                                "file://PluginTrustStore.pem", "file:PluginTrustStore.pem", "http://host/x.jpg", "C:x.tga", "..",
                                "Quorin@@Cache@@Temp\\x", "Quorin@@Cache@@Temp/", "Quorin@@Cache@@Temp/a/b.xml",
                                "Quorin@@Cache@@Temp/a:b.xml", "Quorin@@Cache@@Tempx/y.xml", "Quorin@@Cache@@Temp//x.xml"})
    {
        // A recorder for each name, so that every refusal is seen to log exactly one warning, with
        // that name in it.
        LogRecorder invalidLog;
        EXPECT_TRUE(pKernel->GetHost().MapCacheFileName(invalid).IsEmpty()) << invalid;
        EXPECT_EQ(LogRecorder::Lines(), std::vector<LogLine>{InvalidName(invalid)});
    }
    String withNul("photo.jpg");
    // The count of 6 covers the x, the NUL and .tga; without it the text would end at the NUL. The
    // name then reads as photo.jpgx to code that stops at the NUL and ends in .tga for code that
    // goes by the length.
    withNul.AddData(6, "x\0.tga");
    LogRecorder nulLog;
    EXPECT_TRUE(pKernel->GetHost().MapCacheFileName(withNul).IsEmpty());
}

// One forwarder called without a host: its answer written as text, and what it logged.
struct NoHostCase
{
    const char* pWhat;
    // Forwarders that return nothing answer an empty string here, so that calls of every return
    // type fit one table.
    std::function<std::string(KernelHost&)> fnCall;
    std::string sAnswer;
    // Null when the forwarder has to stay silent.
    const char* pWarning;
};

// Both sides of a comparison go through the same conversion, so a float answer of -1 is compared
// as the text -1.000000.
std::string Text(float value) { return std::to_string(value); }
std::string Text(bool value) { return value ? "true" : "false"; }

TEST_F(KernelTest, WithoutAHostForwardersAnswerTheirNeutralValue)
{
    ASSERT_TRUE(pKernel->Init(1));
    const char* cache = "Cache system not available...";
    const char* pack = "Pack install system not available...";
    const char* network = "Networking system not available...";
    const String name("photo.jpg");
    // The neutral answers differ by kind: a file status is -1, a pack's installation status 0, a
    // yes-or-no answer false and a header empty. Adding, removing, storing, sending and emptying,
    // like the long operation notice, say nothing when there is no host, while the others warn.
    // The lambdas capture name by reference, which holds because they run inside this test.
    const NoHostCase cases[] = {
        {"CacheAddFile", [&](KernelHost& k) { k.CacheAddFile(name, "http://host/photo.jpg", "", false); return std::string(); }, "", nullptr},
        {"CacheGetFileStatus", [&](KernelHost& k) { return Text(k.CacheGetFileStatus(name)); }, Text(-1.0f), cache},
        {"CacheGetFileSendStatus", [&](KernelHost& k) { return Text(k.CacheGetFileSendStatus(name)); }, Text(-1.0f), cache},
        {"CachePauseFileReceiving", [&](KernelHost& k) { k.CachePauseFileReceiving(name); return std::string(); }, "", cache},
        {"CacheResumeFileReceiving", [&](KernelHost& k) { k.CacheResumeFileReceiving(name); return std::string(); }, "", cache},
        {"CacheGetFileHTTPHeader", [&](KernelHost& k) { return std::string(k.CacheGetFileHTTPHeader(name).GetBuffer()); }, "", cache},
        {"CacheRemoveFile", [&](KernelHost& k) { return Text(k.CacheRemoveFile(name)); }, "false", nullptr},
        {"CacheStoreBuffer", [&](KernelHost& k) { return Text(k.CacheStoreBuffer(name, Buffer())); }, "false", nullptr},
        {"CacheSendFile", [&](KernelHost& k) { return Text(k.CacheSendFile(name, "http://host/")); }, "false", nullptr},
        {"CacheEmpty", [&](KernelHost& k) { k.CacheEmpty(); return std::string(); }, "", nullptr},
        {"PackInstall", [&](KernelHost& k) { k.PackInstall("http://host/a.kpk"); return std::string(); }, "", pack},
        {"PackIsInstalled", [&](KernelHost& k) { return Text(k.PackIsInstalled("http://host/a.kpk")); }, "false", pack},
        {"PackGetInstallationStatus", [&](KernelHost& k) { return Text(k.PackGetInstallationStatus("http://host/a.kpk")); }, Text(0.0f), pack},
        {"PackLaunch", [&](KernelHost& k) { return Text(k.PackLaunch("http://host/a.kpk", "")); }, "false", pack},
        {"OpenURL", [&](KernelHost& k) { k.OpenURL("http://host/", "_blank"); return std::string(); }, "", "OpenURL system not available or did fail..."},
        {"NetworkAuthenticate", [&](KernelHost& k) { k.NetworkAuthenticate("http://host/", "me", "secret"); return std::string(); }, "", network},
        {"NetworkCreateServer", [&](KernelHost& k) { k.NetworkCreateServer(5000); return std::string(); }, "", network},
        {"NetworkDisconnect", [&](KernelHost& k) { k.NetworkDisconnect(); return std::string(); }, "", network},
        {"NetworkSearchForServers", [&](KernelHost& k) { k.NetworkSearchForServers(5000); return std::string(); }, "", network},
        {"NotifyLongOperation", [&](KernelHost& k) { k.NotifyLongOperation(); return std::string(); }, "", nullptr},
    };
    for (const NoHostCase& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        LogRecorder log;
        // The call has to come before the expected lines are compared, since it is what fills the
        // recorder.
        EXPECT_EQ(c.fnCall(pKernel->GetHost()), c.sAnswer);
        std::vector<LogLine> expected;
        if (c.pWarning)
            expected.push_back({'W', 0, c.pWarning});
        EXPECT_EQ(LogRecorder::Lines(), expected);
    }
    // NetworkAuthenticate and NetworkCreateServer set the status to 1 when a host is there;
    // without one they must leave it at 0.
    EXPECT_EQ(pKernel->GetNetworkInfos()->iNetworkStatus, 0u);
}

// What the host's cache was asked, in order.
struct HostCache
{
    // One line of text per callback, in the order of arrival, so a test can compare a whole
    // sequence at once.
    std::vector<std::string> aCalls;
    // Read at the moment of the call, so a test can change the answer between two calls without
    // installing the callbacks again.
    float fStatus = 0.5f;
    // Shared answer of the store, remove, send and launch callbacks.
    bool bAnswer = true;

    // The callbacks are lambdas without captures, so the user data pointer is their one way back
    // to the object that installed them.
    static HostCache& Of(void* userData) { return *static_cast<HostCache*>(userData); }

    // Hands this to the kernel as user data for each callback, so the object must stay at its
    // address for as long as the kernel may call them.
    void Install(Kernel& kernel)
    {
        kernel.GetHost().SetCacheAddFileCallback(
            [](const String& name, const String& uri, const String& header, bool stream, void* data) {
                // The brackets keep an empty header visible in the text, and the stream word
                // appears only when the flag arrives as true.
                Of(data).aCalls.push_back(std::string("add ") + name.GetBuffer() + " " + uri.GetBuffer() + " [" + header.GetBuffer() + "]" +
                                          (stream ? " stream" : ""));
                return true;
            },
            this);
        kernel.GetHost().SetCacheGetFileStatusCallback(
            [](const String& name, void* data) {
                Of(data).aCalls.push_back(std::string("status ") + name.GetBuffer());
                return Of(data).fStatus;
            },
            this);
        kernel.GetHost().SetCacheGetFileSendStatusCallback(
            [](const String& name, void* data) {
                Of(data).aCalls.push_back(std::string("send status ") + name.GetBuffer());
                // Differs from the default fStatus of 0.5, so a mix-up of the receiving and the
                // sending status would show in the answer.
                return 0.25f;
            },
            this);
        kernel.GetHost().SetCachePauseFileReceivingCallback([](const String& name, void* data) { Of(data).aCalls.push_back(std::string("pause ") + name.GetBuffer()); },
                                                  this);
        kernel.GetHost().SetCacheResumeFileReceivingCallback([](const String& name, void* data) { Of(data).aCalls.push_back(std::string("resume ") + name.GetBuffer()); },
                                                   this);
        kernel.GetHost().SetCacheGetFileHTTPHeaderCallback(
            [](String& header, const String& name, void* data) {
                Of(data).aCalls.push_back(std::string("header ") + name.GetBuffer());
                // The header comes back through the first parameter, and the forwarder returns it
                // to its caller as a String.
                header = "Content-Type: image/jpeg";
            },
            this);
        kernel.GetHost().SetCacheStoreBufferCallback(
            [](const String& name, const Buffer& buffer, void* data) {
                // Records the number of bytes and not their content.
                Of(data).aCalls.push_back(std::string("store ") + name.GetBuffer() + " " + std::to_string(buffer.GetDataSize()));
                return Of(data).bAnswer;
            },
            this);
        kernel.GetHost().SetCacheRemoveFileCallback(
            [](const String& name, void* data) {
                Of(data).aCalls.push_back(std::string("remove ") + name.GetBuffer());
                return Of(data).bAnswer;
            },
            this);
        kernel.GetHost().SetCacheSendFileCallback(
            [](const String& name, const String& uri, void* data) {
                Of(data).aCalls.push_back(std::string("send ") + name.GetBuffer() + " " + uri.GetBuffer());
                return Of(data).bAnswer;
            },
            this);
        kernel.GetHost().SetCacheEmptyCallback([](void* data) { Of(data).aCalls.push_back("empty"); }, this);
        kernel.GetHost().SetPackLaunchCallback(
            [](const String& pack, const String& config, void* data) {
                Of(data).aCalls.push_back(std::string("launch ") + pack.GetBuffer() + " " + config.GetBuffer());
                return Of(data).bAnswer;
            },
            this);
    }
};

TEST_F(KernelTest, TheHostCacheGetsTheMappedNamesAndItsUserData)
{
    ASSERT_TRUE(pKernel->Init(1));
    HostCallbacksReset reset;
    HostCache host;
    host.Install(*pKernel);
    Buffer bytes;
    // Three bytes, which the store callback reports as the 3 at the end of its line.
    bytes.AddData(3, "abc");

    LogRecorder log;
    // Streaming is asked for with photo.jpg and clip.OGG but reaches the host with the movie
    // alone; the third call shows that a movie is not streamed unless asked.
    pKernel->GetHost().CacheAddFile("photo.jpg", "http://host/p.jpg", "X-Key: 1", true);
    pKernel->GetHost().CacheAddFile("clip.OGG", "http://host/c.ogg", "", true);
    pKernel->GetHost().CacheAddFile("clip.ogg", "http://host/c.ogg", "", false);
    EXPECT_FLOAT_EQ(pKernel->GetHost().CacheGetFileStatus("photo.jpg"), 0.5f);
    EXPECT_FLOAT_EQ(pKernel->GetHost().CacheGetFileSendStatus("photo.jpg"), 0.25f);
    pKernel->GetHost().CachePauseFileReceiving("photo.jpg");
    pKernel->GetHost().CacheResumeFileReceiving("photo.jpg");
    EXPECT_STREQ(pKernel->GetHost().CacheGetFileHTTPHeader("photo.jpg").GetBuffer(), "Content-Type: image/jpeg");
    EXPECT_TRUE(pKernel->GetHost().CacheStoreBuffer("save.xml", bytes));
    EXPECT_TRUE(pKernel->GetHost().CacheSendFile("save.xml", "http://host/up"));
    EXPECT_TRUE(pKernel->GetHost().CacheRemoveFile("photo.jpg"));
    pKernel->GetHost().CacheEmpty();
    // Packs have no install or status callback of their own: installing goes through the add-file
    // callback with an empty name and the address as source, and the status callback gets the
    // address unmapped.
    pKernel->GetHost().PackInstall("http://host/extra.kpk");
    // The host still answers 0.5 here, and a partly received pack does not count as installed; at
    // 1.0 it does.
    EXPECT_FALSE(pKernel->GetHost().PackIsInstalled("http://host/extra.kpk"));
    host.fStatus = 1.0f;
    EXPECT_TRUE(pKernel->GetHost().PackIsInstalled("http://host/extra.kpk"));
    EXPECT_FLOAT_EQ(pKernel->GetHost().PackGetInstallationStatus("http://host/extra.kpk"), 1.0f);
    EXPECT_TRUE(pKernel->GetHost().PackLaunch("http://host/extra.kpk", "http://host/extra.cfg"));
    EXPECT_TRUE(LogRecorder::Lines().empty());

    // The two blanks after the last add come from the empty name. The three status lines at the
    // end belong to the two PackIsInstalled calls and the one PackGetInstallationStatus call.
    const std::vector<std::string> expected = {
        "add Resources/Textures/photo.jpg http://host/p.jpg [X-Key: 1]",
        "add Resources/Movies/clip.OGG http://host/c.ogg [] stream",
        "add Resources/Movies/clip.ogg http://host/c.ogg []",
        "status Resources/Textures/photo.jpg",
        "send status Resources/Textures/photo.jpg",
        "pause Resources/Textures/photo.jpg",
        "resume Resources/Textures/photo.jpg",
        "header Resources/Textures/photo.jpg",
        "store Resources/XML/save.xml 3",
        "send Resources/XML/save.xml http://host/up",
        "remove Resources/Textures/photo.jpg",
        "empty",
        "add  http://host/extra.kpk []",
        "status http://host/extra.kpk",
        "status http://host/extra.kpk",
        "status http://host/extra.kpk",
        "launch http://host/extra.kpk http://host/extra.cfg",
    };
    EXPECT_EQ(host.aCalls, expected);

    // A bad name reaches no callback and is reported once.
    host.aCalls.clear();
    LogRecorder badLog;
    // The host would answer 1.0 by now, so -1 can only come from the kernel's own refusal.
    EXPECT_FLOAT_EQ(pKernel->GetHost().CacheGetFileStatus("../x.jpg"), -1.0f);
    EXPECT_FALSE(pKernel->GetHost().CacheRemoveFile("noextension"));
    pKernel->GetHost().CacheAddFile("a.b", "http://host/", "", false);
    EXPECT_TRUE(host.aCalls.empty());
    EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{InvalidName("../x.jpg"), InvalidName("noextension"), InvalidName("a.b")}));
}

TEST_F(KernelTest, CancellingKeepsACompleteFile)
{
    ASSERT_TRUE(pKernel->Init(1));
    HostCallbacksReset reset;
    HostCache host;
    host.Install(*pKernel);
    struct Case
    {
        float fStatus;
        const char* pName;
        std::vector<std::string> aCalls;
        // Number of log lines expected: a valid name causes none, a refused one causes one.
        size_t iWarnings;
    };
    // Cancelling first asks for the status and removes the file unless the answer is 1. So 0.5 and
    // -2 both lead to a status call followed by a remove, 1 leaves the file alone, and a name
    // without an extension stops before any callback.
    const Case cases[] = {
        {1.0f, "photo.jpg", {"status Resources/Textures/photo.jpg"}, 0},
        {0.5f, "photo.jpg", {"status Resources/Textures/photo.jpg", "remove Resources/Textures/photo.jpg"}, 0},
        {-2.0f, "photo.jpg", {"status Resources/Textures/photo.jpg", "remove Resources/Textures/photo.jpg"}, 0},
        {0.5f, "bad", {}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fStatus);
        host.aCalls.clear();
        // Set before the cancel, because the status callback reads it while
        // CacheCancelFileReceiving runs.
        host.fStatus = c.fStatus;
        LogRecorder log;
        pKernel->GetHost().CacheCancelFileReceiving(c.pName);
        EXPECT_EQ(host.aCalls, c.aCalls);
        EXPECT_EQ(LogRecorder::Lines().size(), c.iWarnings);
    }
}

TEST_F(KernelTest, TheSizePropertyIsTheFileSize)
{
    ASSERT_TRUE(pKernel->Init(1));
    TempFolder folder;
    pKernel->SetRootPath(folder.Path().c_str());
    // Written where data.xml is mapped to under the root path, with a length of 1234 bytes that
    // the property must return.
    folder.Write("Resources/XML/data.xml", std::string(1234, 'x'));

    float value = 0.0f;
    EXPECT_TRUE(pKernel->GetHost().CacheGetFileProperty("data.xml", KernelHost::kPropertySize, value));
    EXPECT_FLOAT_EQ(value, 1234.0f);

    LogRecorder log;
    // A marker value: the refused calls below share this variable, and finding -5 in it afterwards
    // shows that none of them wrote to it.
    value = -5.0f;
    // An XML file has no width or height, and the other numbers are not answered for it either;
    // all of these fail without a log line, as does the missing file that follows.
    for (uint32 property : {KernelHost::kPropertyWidth, KernelHost::kPropertyHeight, 3u, 4u, 5u, 7u})
        EXPECT_FALSE(pKernel->GetHost().CacheGetFileProperty("data.xml", property, value)) << property;
    EXPECT_FALSE(pKernel->GetHost().CacheGetFileProperty("missing.xml", KernelHost::kPropertySize, value));
    EXPECT_FLOAT_EQ(value, -5.0f);
    EXPECT_TRUE(LogRecorder::Lines().empty());
    // Unlike a missing file, a malformed name is reported.
    EXPECT_FALSE(pKernel->GetHost().CacheGetFileProperty("data", KernelHost::kPropertySize, value));
    EXPECT_EQ(LogRecorder::Lines(), std::vector<LogLine>{InvalidName("data")});
}

// Each kind of texture file a script can ask the size of, written by the texture tools.
TEST_F(KernelTest, WidthAndHeightComeFromTheImageHeaders)
{
    using Writer = Tools::TextureFileWriter;
    ASSERT_TRUE(pKernel->Init(1));
    TempFolder folder;
    pKernel->SetRootPath(folder.Path().c_str());
    // Builds an image in memory and stores it in the texture folder. An ASSERT in a lambda returns
    // from the lambda alone, so after a failed write the test goes on and the size checks below
    // fail as well.
    const auto write = [&](const std::string& name, const std::function<bool(std::vector<uint8>&)>& make) {
        std::vector<uint8> bytes;
        ASSERT_TRUE(make(bytes)) << name;
        folder.Write("Resources/Textures/" + name, std::string(bytes.begin(), bytes.end()));
    };
    // Each image has a width different from its height, so that a reader that swaps the two is
    // caught. The upper-case PHOTO.JPG also checks that the kind is found without regard to case.
    write("tall.tga", [](std::vector<uint8>& b) { return Writer::WriteTGA(Tools::TextureImage(6, 10), 32, true, false, 1, b); });
    write("PHOTO.JPG", [](std::vector<uint8>& b) { return Writer::WriteJPG(Tools::TextureImage(24, 8), 90, b); });
    write("block.dds", [](std::vector<uint8>& b) { return Writer::WriteDDS(Tools::TextureImage(16, 8), Writer::kDDSDXT1, 1, false, b); });
    write("block.ddz", [](std::vector<uint8>& b) { return Writer::WriteDDS(Tools::TextureImage(8, 32), Writer::kDDSBGRA, 1, true, b); });
    // The kind has a header reader, but the content is no valid header.
    folder.Write("Resources/Textures/broken.dds", "DDS not really");
    // Exists and has content, so its failure below comes from the kind and not from a missing
    // file.
    folder.Write("Resources/Textures/flat.png", std::string(64, 'x'));

    struct Case
    {
        const char* pName;
        bool bRead;
        float fWidth, fHeight;
    };
    const Case cases[] = {
        {"tall.tga", true, 6, 10}, {"PHOTO.JPG", true, 24, 8}, {"block.dds", true, 16, 8}, {"block.ddz", true, 8, 32},
        // No header reader for the kind, no file, no valid header.
        {"flat.png", false, 0, 0}, {"missing.tga", false, 0, 0}, {"broken.dds", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        // Both start at -1 and must still hold it where the read is refused; a failed call leaves
        // its output alone.
        float width = -1.0f, height = -1.0f;
        EXPECT_EQ(pKernel->GetHost().CacheGetFileProperty(c.pName, KernelHost::kPropertyWidth, width), c.bRead);
        EXPECT_EQ(pKernel->GetHost().CacheGetFileProperty(c.pName, KernelHost::kPropertyHeight, height), c.bRead);
        EXPECT_FLOAT_EQ(width, c.bRead ? c.fWidth : -1.0f);
        EXPECT_FLOAT_EQ(height, c.bRead ? c.fHeight : -1.0f);
    }

    // A name that would leave the texture folder reads nothing.
    folder.Write("Resources/outside.tga", TempFolder::Read(folder / "Resources/Textures/tall.tga"));
    LogRecorder log;
    float value = -1.0f;
    EXPECT_FALSE(pKernel->GetHost().CacheGetFileProperty("../outside.tga", KernelHost::kPropertyWidth, value));
    EXPECT_FLOAT_EQ(value, -1.0f);
    EXPECT_EQ(LogRecorder::Lines(), std::vector<LogLine>{InvalidName("../outside.tga")});
}

// A script's image sizes come from the header alone: from a regular file of the texture folder reached
// without links, or from the game's pack, unpacked no further than the header, and paid for before.
TEST_F(KernelTest, ImageSizesReadOnlyTheHeaderOfTheGamesOwnImages)
{
    using Writer = Tools::TextureFileWriter;
    ASSERT_TRUE(pKernel->Init(1));
    TempFolder folder, outside;
    pKernel->SetRootPath(folder.Path().c_str());
    // The two images differ in both dimensions, so a size read through the link would show up as
    // 1234 and not as the 6 of the packed image.
    std::vector<uint8> tall, wide;
    ASSERT_TRUE(Writer::WriteTGA(Tools::TextureImage(6, 10), 32, true, false, 1, tall));
    ASSERT_TRUE(Writer::WriteTGA(Tools::TextureImage(1234, 567), 24, true, false, 1, wide));
    outside.Write("secret.tga", std::string(wide.begin(), wide.end()));
    // The text is 37 bytes long with its line end, which is the size expected below; as an image
    // it has to be refused.
    folder.Write("Resources/Textures/notimg.tga", "This is a text, not an image at all.\n");
    std::filesystem::create_symlink(outside / "secret.tga", folder / "Resources/Textures/link.tga");
    // The packed image's stream is damaged at its end, far past its header: unpacked whole, it fails.
    Testing::Bytes packed = tall;
    // The 6 by 10 image stays at the front and filler brings the entry to 200000 bytes, so the
    // header is a tiny part of what a whole read would unpack.
    packed.resize(200000, 0x55);
    Testing::Bytes pack = Testing::BuildPack(Testing::PackOptions(6), {{"Resources/Textures/packed.tga", packed}});
    // XOR with a nonzero value is certain to change each of the last four bytes, whatever they
    // were.
    for (size_t i = pack.size() - 4; i < pack.size(); ++i)
        pack[i] ^= 0x5A;
    // Kept out of the root folder: packed.tga does not exist there as a file and can be found only
    // through the pack added to the file manager.
    const std::string packPath = outside.Write("game.kpk", std::string(pack.begin(), pack.end()));
    auto* pak = new (QUORIN_HERE) PakFile();
    ASSERT_TRUE(pak->Open(String(packPath.c_str()), false, nullptr, String("gam"), 0, nullptr, false));
    pak->SetReadable(true);
    ASSERT_TRUE(CoreServices::GetFileManager()->AddPakFile(pak));

    struct Case
    {
        const char* pName;
        uint32 iProperty;
        bool bRead;
        float fValue;
        const char* pWarning;
    };
    // Start of the warning for a refused path; the row's pWarning supplies the rest, so the whole
    // line names the full path on disk.
    const std::string refused = "Refused file '" + folder.Path() + "/Resources/Textures/";
    const char* const linked = "link.tga' : not a regular file, or reached through a link";
    // A text that is no image fails quietly, while the link is refused with a warning for the
    // width as well as for the size.
    const Case cases[] = {{"packed.tga", KernelHost::kPropertyWidth, true, 6, nullptr},
                          {"notimg.tga", KernelHost::kPropertyWidth, false, 0, nullptr},
                          {"link.tga", KernelHost::kPropertyWidth, false, 0, linked},
                          // The size of a regular file is read; a link is refused there too.
                          {"notimg.tga", KernelHost::kPropertySize, true, 37, nullptr},
                          {"link.tga", KernelHost::kPropertySize, false, 0, linked}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.pName) + " " + std::to_string(c.iProperty));
        LogRecorder log;
        float value = -1.0f;
        EXPECT_EQ(pKernel->GetHost().CacheGetFileProperty(c.pName, c.iProperty, value), c.bRead);
        EXPECT_FLOAT_EQ(value, c.bRead ? c.fValue : -1.0f);
        std::vector<LogLine> expected;
        if (c.pWarning)
            expected.push_back({'W', uint32(LogCategory::kLoadSave), refused + c.pWarning});
        EXPECT_EQ(LogRecorder::Lines(), expected);
    }

    // What a pack unpacks for the script is paid for first: the header alone, or the whole entry for
    // its size; refused, nothing is read.
    static uint64 paid;
    static bool covered;
    ScriptWork::SetPayer([](uint64 work) {
        paid += work;
        return covered;
    });
    float value = 0.0f;
    // The covered pass comes first and writes the height of 10 to value; the second pass is
    // refused and must leave it there, which the last check confirms.
    for (const bool cover : {true, false})
    {
        SCOPED_TRACE(cover);
        covered = cover;
        paid = 0;
        EXPECT_EQ(pKernel->GetHost().CacheGetFileProperty("packed.tga", KernelHost::kPropertyHeight, value), cover);
        // The charge is the cost per byte times the length of the header read, the same whether or
        // not it is covered, because the payer is asked before the read.
        EXPECT_EQ(paid, GFXPixelWork::kInstructions[GFXPixelWork::kRead] * ImageUtils::kTGAHeaderReadSize);
        paid = 0;
        LogRecorder log;
        // Fails in both passes for different reasons: covered, the whole entry is unpacked and
        // runs into the damaged end; not covered, nothing is read. The charge is for all 200000
        // bytes either way.
        EXPECT_FALSE(pKernel->GetHost().CacheGetFileProperty("packed.tga", KernelHost::kPropertySize, value));
        EXPECT_EQ(paid, GFXPixelWork::kInstructions[GFXPixelWork::kRead] * packed.size());
    }
    // The payer belongs to the whole process, so leaving it set would charge the work of later
    // tests to these variables.
    ScriptWork::SetPayer(nullptr);
    EXPECT_FLOAT_EQ(value, 10.0f);
}

TEST_F(KernelTest, AnImageHeaderThePackWillNotServeIsNotUnpackedWhole)
{
    ASSERT_TRUE(pKernel->Init(1));
    TempFolder folder;
    pKernel->SetRootPath(folder.Path().c_str());
    // An LZMA stream whose properties claim a dictionary past what a range may hold, over an entry
    // large enough for the claim to stand.
    std::vector<uint8> image;
    ASSERT_TRUE(Tools::TextureFileWriter::WriteTGA(Tools::TextureImage(6, 10), 32, true, false, 1, image));
    // Zeros after the valid image make the entry 4096 bytes longer than the range limit while they
    // still compress to very little.
    image.resize(PakFile::kMaxRangeMemory + 4096, 0);
    // The fastest level keeps the encoder quick and small; the stream is what a pack holds all the same.
    CLzmaEncProps properties;
    LzmaEncProps_Init(&properties);
    properties.level = 0;
    // The properties come first and the compressed data follows, with 1 MiB of room for it.
    std::vector<uint8> stored(LZMA_PROPS_SIZE + (1u << 20));
    // Goes in as the room available and comes back as the number of bytes written; propertiesSize
    // works the same way.
    SizeT produced = stored.size() - LZMA_PROPS_SIZE;
    SizeT propertiesSize = LZMA_PROPS_SIZE;
    ASSERT_EQ(LzmaEncode(stored.data() + LZMA_PROPS_SIZE, &produced, image.data(), image.size(), &properties, stored.data(), &propertiesSize, 0, nullptr,
                         &CodecMemory::oLzmaAllocator, &CodecMemory::oLzmaAllocator),
              SZ_OK);
    // In the LZMA properties, byte 0 packs the coding parameters and the four bytes after it hold
    // the dictionary size. Offset 1 therefore replaces the encoder's dictionary size with twice
    // the range limit.
    Testing::SetUint32(stored, 1, 2 * PakFile::kMaxRangeMemory);
    const Tools::PakWriter::Options options = Testing::PackOptions(6, Tools::PakWriter::Compression::kLzma);
    Tools::PakWriter writer(options);
    // The stream is added as it stands, already packed; compressing the image through the writer
    // would bring back properties with an honest dictionary size. Both lengths are given: the
    // stored one with its properties and the unpacked one.
    ASSERT_TRUE(writer.AddPackedEntry("Resources/Textures/huge.tga", stored.data(), uint32(LZMA_PROPS_SIZE + produced), uint32(image.size()),
                                      Tools::PakWriter::EntryOptions()));
    const std::string packPath = folder.Path() + "/game.kpk";
    ASSERT_TRUE(writer.WriteToFile(packPath.c_str()));
    auto* pak = new (QUORIN_HERE) PakFile();
    ASSERT_TRUE(pak->Open(String(packPath.c_str()), false, nullptr, String("gam"), 0, nullptr, false));
    pak->SetReadable(true);
    ASSERT_TRUE(CoreServices::GetFileManager()->AddPakFile(pak));

    LogRecorder log;
    float value = -1.0f;
    // The image at the front of the entry is valid, so a fallback that unpacked the whole entry
    // could find the width of 6; the answer must be a refusal all the same.
    EXPECT_FALSE(pKernel->GetHost().CacheGetFileProperty("huge.tga", KernelHost::kPropertyWidth, value));
    EXPECT_FLOAT_EQ(value, -1.0f);
    // The pack's refusal is the only word: the entry is not read whole behind it.
    ASSERT_EQ(LogRecorder::Lines().size(), 1u);
    EXPECT_NE(LogRecorder::Lines()[0].sText.find("its LZMA dictionary"), std::string::npos) << LogRecorder::Lines()[0].sText;
}

// A file a script reads is paid for before a byte of it is unpacked, and one longer than the script
// may take is refused with a line before anything is paid or read.
TEST_F(KernelTest, AScriptFileIsPaidForAndBoundBeforeItIsRead)
{
    ASSERT_TRUE(pKernel->Init(1));
    TempFolder folder, outside;
    pKernel->SetRootPath(folder.Path().c_str());
    // Three million zeros pack into a small file, so a limit that looked at the packed size would
    // let the entry through.
    const Testing::Bytes zeros(3000000, 0);
    const Testing::Bytes pack = Testing::BuildPack(Testing::PackOptions(6), {{"Resources/Big.txt", zeros}});
    const std::string packPath = outside.Write("game.kpk", std::string(pack.begin(), pack.end()));
    auto* pak = new (QUORIN_HERE) PakFile();
    ASSERT_TRUE(pak->Open(String(packPath.c_str()), false, nullptr, String("gam"), 0, nullptr, false));
    pak->SetReadable(true);
    ASSERT_TRUE(CoreServices::GetFileManager()->AddPakFile(pak));

    static uint64 paid;
    static bool covered;
    ScriptWork::SetPayer([](uint64 work) {
        paid += work;
        return covered;
    });
    // One row for each outcome, with the limit, whether the payer covers the work, and what is
    // then read, charged and logged.
    const struct
    {
        uint64 iLimit;
        bool bCovered;
        bool bRead;
        uint64 iPaid;
        const char* pWarning;
    } cases[] = {
        {zeros.size() - 1, true, false, 0, "test : 'Resources/Big.txt' refused : 3000000 bytes, past the 2999999 a script may take here"},
        {0, true, false, 0, "test : 'Resources/Big.txt' refused : 3000000 bytes, past the 0 a script may take here"},
        {zeros.size(), false, false, GFXPixelWork::kInstructions[GFXPixelWork::kRead] * zeros.size(), nullptr},
        {zeros.size(), true, true, GFXPixelWork::kInstructions[GFXPixelWork::kRead] * zeros.size(), nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.iLimit);
        covered = c.bCovered;
        // The payer adds to the same variable on each call, so every row has to start from 0.
        paid = 0;
        LogRecorder log;
        Buffer content;
        EXPECT_EQ(pKernel->GetHost().ReadScriptFile("test", "Resources/Big.txt", true, c.iLimit, content), c.bRead);
        EXPECT_EQ(paid, c.iPaid);
        EXPECT_EQ(content.GetDataSize(), c.bRead ? zeros.size() : 0u);
        std::vector<std::string> warnings;
        // Keeps the lines that begin with the caller's label, the first argument of
        // ReadScriptFile; anything else logged on the way does not count.
        for (const LogLine& line : LogRecorder::Lines())
            if (line.sText.rfind("test : ", 0) == 0)
                warnings.push_back(line.sText);
        EXPECT_EQ(warnings, c.pWarning ? std::vector<std::string>{c.pWarning} : std::vector<std::string>{});
    }
    ScriptWork::SetPayer(nullptr);
}

// What the network manager was asked.
struct HostNetwork
{
    std::vector<std::string> aCalls;
    static HostNetwork& Of(void* userData) { return *static_cast<HostNetwork*>(userData); }
};

TEST_F(KernelTest, NetworkForwardersSetTheStatusBeforeCallingTheHost)
{
    ASSERT_TRUE(pKernel->Init(1));
    HostCallbacksReset reset;
    HostNetwork host;
    // A reference to the kernel's own record, so the checks below see each change a forwarder
    // makes.
    Kernel::NetworkInfos& infos = *pKernel->GetNetworkInfos();
    // The callbacks write down the status as they find it when called. That is how the expected
    // text can tell a status set before the callback from one set after it.
    pKernel->GetHost().SetNetworkAuthenticateCallback(
        [](const String& url, const String& login, const String& password, void* data) {
            HostNetwork::Of(data).aCalls.push_back(std::string("login ") + url.GetBuffer() + " " + login.GetBuffer() + " " + password.GetBuffer() + " " +
                                                   std::to_string(Kernel::GetInstance()->GetNetworkInfos()->iNetworkStatus));
        },
        &host);
    pKernel->GetHost().SetNetworkCreateServerCallback(
        [](uint32 port, void* data) {
            HostNetwork::Of(data).aCalls.push_back("host " + std::to_string(port) + " " +
                                                   std::to_string(Kernel::GetInstance()->GetNetworkInfos()->iNetworkStatus));
        },
        &host);
    pKernel->GetHost().SetNetworkDisconnectCallback(
        [](void* data) {
            HostNetwork::Of(data).aCalls.push_back("disconnect " + std::to_string(Kernel::GetInstance()->GetNetworkInfos()->iNetworkStatus));
        },
        &host);
    pKernel->GetHost().SetNetworkSearchForServersCallback([](uint32 port, void* data) { HostNetwork::Of(data).aCalls.push_back("search " + std::to_string(port)); },
                                                &host);
    pKernel->GetHost().SetOpenURLCallback(
        [](const String& url, const String& target, void* data) {
            HostNetwork::Of(data).aCalls.push_back(std::string("open ") + url.GetBuffer() + " " + target.GetBuffer());
        },
        &host);

    LogRecorder log;
    pKernel->GetHost().NetworkAuthenticate("http://host/login", "me", "pw");
    // Set by hand to a value other than 0, so that the reset by NetworkDisconnect can be seen; the
    // callback already finds 0.
    infos.iNetworkStatus = 2;
    pKernel->GetHost().NetworkDisconnect();
    EXPECT_EQ(infos.iNetworkStatus, 0u);
    // Moves the status from 0 to 1 before the host is called, hence the line host 5000 1.
    pKernel->GetHost().NetworkCreateServer(5000);
    EXPECT_EQ(infos.iNetworkStatus, 1u);
    pKernel->GetHost().NetworkSearchForServers(6000);
    pKernel->GetHost().OpenURL("http://host/page", "_self");
    EXPECT_TRUE(LogRecorder::Lines().empty());
    EXPECT_EQ(host.aCalls, (std::vector<std::string>{"login http://host/login me pw 1", "disconnect 0", "host 5000 1", "search 6000",
                                                      "open http://host/page _self"}));

    // Searching needs the manager itself as the user data.
    pKernel->GetHost().SetNetworkSearchForServersCallback([](uint32, void*) { ADD_FAILURE(); }, nullptr);
    pKernel->GetHost().NetworkSearchForServers(6000);
    EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{{'W', 0, "Networking system not available..."}}));

    // A null function removes a callback.
    pKernel->GetHost().SetNetworkDisconnectCallback(nullptr, &host);
    pKernel->GetHost().NetworkDisconnect();
    // The second line is the warning of NetworkDisconnect. The status stays at the 1 left by
    // NetworkCreateServer, since without a callback there is no disconnect to record.
    EXPECT_EQ(LogRecorder::Lines().size(), 2u);
    EXPECT_EQ(infos.iNetworkStatus, 1u);
}

TEST_F(KernelTest, LongOperationsAndTheUserRenderFilterHaveNoHostUntilOneIsSet)
{
    EXPECT_EQ(pKernel->GetHost().GetUserRenderFilterCallback().pfnFunction, nullptr);
    HostCallbacksReset reset;
    // The callback takes no user data, so it counts in a static, which is set back to 0 in case
    // the test runs more than once in a process.
    static int notified = 0;
    notified = 0;
    // Nothing is set yet, so this call has no effect, and one notification is expected after the
    // second.
    pKernel->GetHost().NotifyLongOperation();
    pKernel->GetHost().SetLongOperationCallback([] { ++notified; });
    pKernel->GetHost().NotifyLongOperation();
    EXPECT_EQ(notified, 1);
}

TEST_F(KernelTest, ClientOptionsNeedALoadedGameAndKeepTheirFirstValue)
{
    KernelHooks hooks = pKernel->GetHooks();
    static uint32 games = 0;
    games = 0;
    // Takes the number of loaded games from a static that the test can change during the run; the
    // other hooks stay as they were.
    hooks.pfnGetGameCount = [](GameFactory*) { return games; };
    ASSERT_TRUE(pKernel->SetHooks(hooks));
    ASSERT_TRUE(pKernel->Init(1));

    LogRecorder log;
    pKernel->SetClientOption("Quality", "high");
    EXPECT_EQ(pKernel->GetClientOptions().GetCount(), 0u);
    games = 1;
    pKernel->SetClientOption("Quality", "low");
    // The second value is logged like the first but not stored, so the log ends with ultra while
    // Get still answers low.
    pKernel->SetClientOption("Quality", "ultra");
    EXPECT_EQ(pKernel->GetClientOptions().GetCount(), 1u);
    EXPECT_STREQ(pKernel->GetClientOptions().Get("Quality")->GetBuffer(), "low");
    EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{{'W', 1, "Kernel::SetClientOption called while no game is loaded, ignored."},
                                                          {'M', 0, "Client option: Quality = low"},
                                                          {'M', 0, "Client option: Quality = ultra"}}));
    // Shutdown empties them.
    pKernel->Shutdown();
    EXPECT_EQ(pKernel->GetClientOptions().GetCount(), 0u);
}

TEST_F(KernelTest, ClientFunctionsAreRegisteredOncePerName)
{
    // Made-up addresses that are compared but not dereferenced, so no script function has to
    // exist.
    const auto* handler = reinterpret_cast<const QelX::AIFunction*>(0x1000);
    const auto* other = reinterpret_cast<const QelX::AIFunction*>(0x2000);
    // They outlive the kernel's runs and so this test: each run of it registers a name of its own.
    static int run = 0;
    const std::string unique = "onEngineEvent" + std::to_string(run++);
    const String name(unique.c_str());
    LogRecorder log;
    EXPECT_TRUE(pKernel->RegisterClientFunction(name, handler));
    // A taken name is refused without a log line and keeps its first handler.
    EXPECT_FALSE(pKernel->RegisterClientFunction(name, other));
    EXPECT_EQ(pKernel->GetClientFunction(name), handler);
    EXPECT_EQ(pKernel->GetClientFunction("onOther"), nullptr);
    EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{{'M', 110, "Registered client function '" + unique + "'"}}));
    // They outlive a run.
    ASSERT_TRUE(pKernel->Init(1));
    pKernel->Shutdown();
    EXPECT_EQ(pKernel->GetClientFunction(name), handler);
}

TEST_F(KernelTest, PathsPrefixesAndTheEnvironmentURL)
{
    ASSERT_TRUE(pKernel->Init(1));
    struct Case
    {
        const char* pGiven;
        const char* pKept;
    };
    // A separator is added only when the path does not end in one, and a backslash counts as one.
    // The empty path stays empty, as adding a slash would turn it into the root of the file
    // system.
    for (const Case& c : {Case{"/data", "/data/"}, Case{"/data/", "/data/"}, Case{"C:\\data\\", "C:\\data\\"}, Case{"", ""}})
    {
        pKernel->SetRootPath(c.pGiven);
        EXPECT_STREQ(pKernel->GetRootPath().GetBuffer(), c.pKept) << c.pGiven;
    }

    EXPECT_TRUE(pKernel->GetResourcePathPrefix().IsEmpty());
    // Popping with nothing pushed must do nothing, so that the two pushes below still start from
    // an empty stack.
    pKernel->PopResourcePathPrefix();
    pKernel->PushResourcePathPrefix("level/");
    // The prefix in force is the last one pushed and not a joining of all: level/deco/ and not
    // level/level/deco/. Popping it brings level/ back.
    pKernel->PushResourcePathPrefix("level/deco/");
    EXPECT_STREQ(pKernel->GetResourcePathPrefix().GetBuffer(), "level/deco/");
    pKernel->PopResourcePathPrefix();
    EXPECT_STREQ(pKernel->GetResourcePathPrefix().GetBuffer(), "level/");
    pKernel->PopResourcePathPrefix();
    EXPECT_TRUE(pKernel->GetResourcePathPrefix().IsEmpty());

    EXPECT_TRUE(pKernel->GetDataRootPath().IsEmpty());
    // With no data root path set, the default is what GetDataRootPath answers.
    pKernel->SetDefaultDataRootPath("game/");
    EXPECT_STREQ(pKernel->GetDataRootPath().GetBuffer(), "game/");

    EXPECT_TRUE(pKernel->SetEnvironmentURL("http://host/env"));
    EXPECT_STREQ(pKernel->GetEnvironmentURL().GetBuffer(), "http://host/env");
    pKernel->Shutdown();
    EXPECT_TRUE(pKernel->GetEnvironmentURL().IsEmpty());
    // After Shutdown the setter still answers true but keeps nothing, so the answer alone does not
    // tell that the address was stored.
    EXPECT_TRUE(pKernel->SetEnvironmentURL("http://host/later"));
    EXPECT_TRUE(pKernel->GetEnvironmentURL().IsEmpty());
}

TEST_F(KernelTest, DeviceObjectListsLoseOnlyTheFirstEqualEntry)
{
    // Made-up addresses: the lists store and compare pointers without looking at the objects, and
    // this works without a call to Init.
    auto* a = reinterpret_cast<GFXTexture*>(0x10);
    auto* b = reinterpret_cast<GFXTexture*>(0x20);
    for (GFXTexture* texture : {a, b, a, b})
        pKernel->RegisterTexture(texture);
    // From a, b, a, b this takes out the first a and leaves b, a, b in their order. The unknown
    // pointer after it changes nothing.
    pKernel->UnregisterTexture(a);
    pKernel->UnregisterTexture(reinterpret_cast<GFXTexture*>(0x30));
    // A reference to the live list, so it also shows the later removals.
    const Array<GFXTexture*>& textures = pKernel->GetTextures();
    ASSERT_EQ(textures.GetCount(), 3u);
    EXPECT_EQ(textures[0], b);
    EXPECT_EQ(textures[1], a);
    EXPECT_EQ(textures[2], b);
    for (GFXTexture* texture : {b, a, b})
        pKernel->UnregisterTexture(texture);
    EXPECT_EQ(textures.GetCount(), 0u);

    auto* vertices = reinterpret_cast<GFXVertexBuffer*>(0x40);
    auto* indices = reinterpret_cast<GFXIndexBuffer*>(0x50);
    pKernel->RegisterVertexBuffer(vertices);
    pKernel->RegisterIndexBuffer(indices);
    EXPECT_EQ(pKernel->GetVertexBuffers().GetCount(), 1u);
    EXPECT_EQ(pKernel->GetIndexBuffers().GetCount(), 1u);
    pKernel->UnregisterVertexBuffer(vertices);
    pKernel->UnregisterIndexBuffer(indices);
    EXPECT_EQ(pKernel->GetVertexBuffers().GetCount(), 0u);
    EXPECT_EQ(pKernel->GetIndexBuffers().GetCount(), 0u);
}

TEST_F(KernelTest, VertexAndIndexBuffersAreListedWhileTheyLive)
{
    ASSERT_TRUE(pKernel->Init(1));
    // Allocate puts the new buffer in the kernel's list by itself, at the end, which is why the
    // last entry is compared below.
    GFXVertexBuffer* vertices = GFXVertexBuffer::Allocate();
    GFXIndexBuffer* indices = GFXIndexBuffer::Allocate();
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indices, nullptr);
    const Array<GFXVertexBuffer*>& liveVertices = pKernel->GetVertexBuffers();
    const Array<GFXIndexBuffer*>& liveIndices = pKernel->GetIndexBuffers();
    // At least one and not exactly one, because other buffers may already be listed after Init.
    ASSERT_GE(liveVertices.GetCount(), 1u);
    ASSERT_GE(liveIndices.GetCount(), 1u);
    EXPECT_EQ(liveVertices[liveVertices.GetCount() - 1], vertices);
    EXPECT_EQ(liveIndices[liveIndices.GetCount() - 1], indices);
    // Taken before the releases, because the lists are live references and shrink when the last
    // reference to a buffer goes.
    const uint32 vertexCount = liveVertices.GetCount(), indexCount = liveIndices.GetCount();
    vertices->Release();
    indices->Release();
    EXPECT_EQ(liveVertices.GetCount(), vertexCount - 1);
    EXPECT_EQ(liveIndices.GetCount(), indexCount - 1);
    pKernel->Shutdown();
}

TEST_F(KernelTest, TheResourceFactoryLoadsTheHighLevelKindsUnderTheRootFolder)
{
    ASSERT_TRUE(pKernel->Init(1));
    TempFolder folder;
    pKernel->SetRootPath(folder.Path().c_str());
    // The resource is asked for as ui/menu: its folder goes in front of Resources/XML and the kind
    // supplies the folder and the extension.
    folder.Write("ui/Resources/XML/menu.xml", "<menu/>");
    ResourceFactory* factory = pKernel->GetResourceFactory();

    Resource* menu = factory->GetResource(XMLTemplate::kResourceType, "ui/menu", String(), false);
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(static_cast<XMLTemplate*>(menu)->GetText().GetBuffer(), "<menu/>");
    EXPECT_EQ(menu->GetSaveFormat(), pKernel->GetDefaultSaveFormat());
    // Loading from a subfolder must not leave a resource path prefix behind.
    EXPECT_TRUE(pKernel->GetResourcePathPrefix().IsEmpty());
    EXPECT_EQ(Resource::GetFactory(), factory);

    // A kind without a class cannot be made.
    LogRecorder log;
    // The kind 7 has no class behind it, so the factory gives null; only the first line logged is
    // compared.
    EXPECT_EQ(factory->GetResource(7, "ground", String(), false), nullptr);
    EXPECT_EQ(LogRecorder::Lines().front(), (LogLine{'W', 0, "Cannot allocate memory for a resource"}));

    // No loads once shutdown is requested; a resource that outlives the run dies quietly.
    pKernel->RequestShutdown();
    EXPECT_EQ(factory->GetResource(XMLTemplate::kResourceType, "ui/other", String(), true), nullptr);
    // A resource that is already loaded is still handed out after the request, with a reference of
    // its own. That makes two, so menu is released twice: once before Shutdown and once after it.
    EXPECT_EQ(factory->GetResource(XMLTemplate::kResourceType, "ui/menu", String(), true), menu);
    menu->Release();
    pKernel->Shutdown();
    EXPECT_EQ(Resource::GetFactory(), nullptr);
    // The last reference goes when there is no factory any more, so the resource's destruction has
    // to cope with a null GetFactory().
    menu->Release();
}
}
}
