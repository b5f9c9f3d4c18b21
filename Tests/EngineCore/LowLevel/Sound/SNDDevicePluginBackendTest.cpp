/*
 * Drives the registration and selection of plug-in audio back ends with fakes that record each
 * `Init` and `Shutdown` in one shared list. A `BackendPlugin` offers `TestBackend` pointers to the
 * device, and after each step the tests compare the recorded calls with the name of the current
 * back end. Taking the list also empties it, so a comparison covers just the calls made since the
 * previous one, and their order counts.
 */
#include "EngineCore/QelX/AudioBackend.h"
#include "EngineCore/QelX/Plugin.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/SoundTestSupport.h"

#include <deque>
#include <utility>
#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
namespace
{
// What the plug-in back ends heard, in order: "init A", "shutdown A".
std::vector<std::string> gHeard;

class TestBackend : public QelX::AudioBackend
{
public:
    TestBackend(const char* name, bool initialises) : pName(name), bInitialises(initialises) {}

    const char* GetName() const override { return pName; }
    std::uint32_t Init() override
    {
        // Recorded before the answer is given, so a refused start shows up too. A null name is
        // spelled out because a `std::string` cannot be built from a null pointer.
        gHeard.push_back(std::string("init ") + (pName ? pName : "(null)"));
        return bInitialises ? 1 : 0;
    }
    void Shutdown() override { gHeard.push_back(std::string("shutdown ") + pName); }

private:
    const char* pName;
    bool bInitialises;
};

// A plug-in that offers its list of back ends, null entries included.
class BackendPlugin : public QelX::Plugin
{
public:
    // Keeps the pointers without owning them; the back ends have to outlive their registration.
    explicit BackendPlugin(std::vector<QelX::AudioBackend*> backends) : aBackends(std::move(backends)) {}

    // The version, the back-end count and the entries are what this fake really answers; the other
    // overrides return null or zero, or do nothing.
    std::uint32_t GetVersion() const override { return kAudioBackendsVersion; }
    void SetContentsDirectory(const char*) override {}
    QelX::AIEngineAPI* GetAIEngineAPI() override { return nullptr; }
    std::uint32_t GetAIPackageCount() const override { return 0; }
    QelX::AIPackage* GetAIPackageAt(std::uint32_t) override { return nullptr; }
    void SetPlatformHandle1(std::uint32_t) override {}
    void SetGraphicsDeviceHandle(void*) override {}
    void SetSoundDeviceHandle(void*) override {}
    void OnEngineEvent(std::uint32_t, void*, void*) override {}
    void SetPlatformHandle2(std::uint32_t) override {}
    std::uint32_t GetAudioBackendCount() const override { return std::uint32_t(aBackends.size()); }
    // The index is not checked, so a caller has to stay below `GetAudioBackendCount`. An entry may
    // be null.
    QelX::AudioBackend* GetAudioBackendAt(std::uint32_t index) override { return aBackends[index]; }

private:
    std::vector<QelX::AudioBackend*> aBackends;
};

class SNDDevicePluginBackendTest : public SoundTest
{
protected:
    // Each test unregisters the back ends it registered before they go.
    SNDDevicePluginBackendTest() { gHeard.clear(); }

    std::vector<std::string> TakeHeard() { return std::exchange(gHeard, {}); }
    // No current back end reads as an empty name, so `EXPECT_STREQ` never has to compare a null
    // pointer.
    const char* Current() const { return pDevice->GetCurrentPluginBackend() ? pDevice->GetCurrentPluginBackend()->GetName() : ""; }

    LogRecorder oLog;
};

TEST_F(SNDDevicePluginBackendTest, EightSlotsTakeTheOfferedBackEndsAndTheFirstBecomesCurrent)
{
    // A deque keeps its elements in place as it grows at the end. In a vector, a reallocation
    // would leave the pointers already in `offered` dangling.
    std::deque<TestBackend> backends;
    std::vector<QelX::AudioBackend*> offered;
    for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H", "I"})
    {
        backends.emplace_back(name, true);
        offered.push_back(&backends.back());
        if (offered.size() == 1)
            offered.push_back(nullptr);
    }
    BackendPlugin plugin(offered);
    EXPECT_TRUE(pDevice->RegisterAudioBackends(plugin, 62));
    // Registration starts only the first back end; B to H just wait in their slots.
    EXPECT_EQ(TakeHeard(), std::vector<std::string>{"init A"});
    EXPECT_STREQ(Current(), "A");
    std::vector<std::string> lines;
    for (const LogLine& line : LogRecorder::Lines())
        if (line.iCategory == 0)
            lines.push_back(std::string(1, line.cLevel) + " " + line.sText);
    EXPECT_EQ(lines, (std::vector<std::string>{"M Registered audio backend: A", "M Registered audio backend: B", "M Registered audio backend: C",
                                               "M Registered audio backend: D", "M Registered audio backend: E", "M Registered audio backend: F",
                                               "M Registered audio backend: G", "M Registered audio backend: H",
                                               "W Failed to register audio backend: I"}));
    // The ninth found no slot: its name selects nothing.
    EXPECT_FALSE(pDevice->SelectAudioBackend("I"));
    // A name that is not found is rejected before the current back end is touched, so A hears no
    // shutdown.
    EXPECT_TRUE(TakeHeard().empty());

    // Emptied slots take back ends again; the plug-in's count is read only up to the limit.
    pDevice->UnregisterAudioBackends();
    EXPECT_EQ(TakeHeard(), std::vector<std::string>{"shutdown A"});
    EXPECT_STREQ(Current(), "");
    BackendPlugin second({&backends[7], &backends[8]});
    EXPECT_TRUE(pDevice->RegisterAudioBackends(second, 1));
    EXPECT_EQ(TakeHeard(), std::vector<std::string>{"init H"});
    EXPECT_FALSE(pDevice->SelectAudioBackend("I"));
    pDevice->UnregisterAudioBackends();
}

TEST_F(SNDDevicePluginBackendTest, SelectingByNameShutsTheCurrentOneDownFirst)
{
    // Two back ends share a name, and one has none, so a search by name has to get past a null
    // name as well.
    TestBackend a("A", true), refusing("Twin", false), twin("Twin", true), unnamed(nullptr, true);
    BackendPlugin plugin({&a, &refusing, &twin, &unnamed});
    ASSERT_TRUE(pDevice->RegisterAudioBackends(plugin, 62));
    EXPECT_EQ(TakeHeard(), std::vector<std::string>{"init A"});

    struct Case
    {
        const char* pName;
        bool bResult;
        std::vector<std::string> aHeard;
        const char* pCurrent;
    };
    // Each case starts from the one before.
    const Case cases[] = {
        // No such name: the current one stays.
        {"a", false, {}, "A"},
        // The first of two alike refuses; the second takes its place.
        {"Twin", true, {"shutdown A", "init Twin", "init Twin"}, "Twin"},
        {"A", true, {"shutdown Twin", "init A"}, "A"},
        {"", true, {"shutdown A"}, ""},
        {nullptr, true, {}, ""},
    };
    // The lowercase "a" fails because names are matched with case. For "Twin" the search goes on
    // after the refusal, hence two starts in the record. The null name succeeds with nothing
    // heard, since the case before it left no back end current.
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName ? test.pName : "null");
        EXPECT_EQ(pDevice->SelectAudioBackend(test.pName), test.bResult);
        EXPECT_EQ(TakeHeard(), test.aHeard);
        EXPECT_STREQ(Current(), test.pCurrent);
    }
    // A back end that refuses leaves none current.
    BackendPlugin lone({&refusing});
    // The earlier entries go first, so that the refusing back end is the only one to try. None is
    // current at this point, which is why no shutdown is heard.
    pDevice->UnregisterAudioBackends();
    ASSERT_TRUE(pDevice->RegisterAudioBackends(lone, 62));
    EXPECT_EQ(TakeHeard(), std::vector<std::string>{"init Twin"});
    EXPECT_STREQ(Current(), "");
    pDevice->UnregisterAudioBackends();
}
}
}
