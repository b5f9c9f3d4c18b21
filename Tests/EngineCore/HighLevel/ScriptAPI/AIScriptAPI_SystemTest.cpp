/*
 * Runs the functions of the "system" script package against a live kernel, mostly through both of
 * their faces: as Lua text and as the native callback taking an array of variables. A test first
 * puts the kernel, the System hooks or the environment into a known state, then lists calls with
 * their expected results written as text, so nil, texts and numbers compare alike. Callbacks that
 * stand in for the host record what reaches them in static storage, which the test reads
 * afterwards. Since a sequence runs once per face, such records hold everything twice. Hooks and
 * environment variables belong to the whole process, so they are put back at the end.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_System.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/LocationManager.h"
#include "EngineCore/LowLevel/Foundation/LocationSource.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/QelX/AIFunction.h"

#include "Tests/Support/DataPackageTestSupport.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using Values = std::vector<std::string>;

// Texts appear between single quotes in the results, which keeps the text '0' apart from the
// number 0. Nothing inside the text is escaped.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }
std::string Decimal(uint64 value) { return std::to_string(value); }

// What the host function of the test saw and what it answers.
struct HostCall
{
    // One record for the whole process, because Record is a plain function pointer with no object
    // to write to. Each call replaces the previous one, so a check has to follow the call it is
    // about, before the next one runs.
    static HostCall& Last()
    {
        static HostCall call;
        return call;
    }
    int iCount = -1;
    std::vector<QelX::AIVariable> aInputs;
    std::vector<std::string> aTexts;
    std::vector<QelX::AIVariable> aAnswers;
    int iAnswerCount = 0;

    // Needs 32 readable inputs whatever the count says, and room in outputs for each entry of
    // aAnswers. The number returned is iAnswerCount and not the size of aAnswers, so a test can
    // claim more results than it wrote.
    static int Record(int count, const QelX::AIVariable* inputs, QelX::AIVariable* outputs)
    {
        HostCall& call = Last();
        call.iCount = count;
        call.aInputs.assign(inputs, inputs + 32);
        // Texts are copied out while the call runs, so later checks do not depend on the pointers
        // kept in aInputs. Inputs that are no texts add an empty entry, which keeps aTexts and
        // aInputs on the same index.
        call.aTexts.clear();
        for (int i = 0; i < count; ++i)
            call.aTexts.push_back(inputs[i].iType == QelX::AIVariable::kTypeString ? inputs[i].pString : "");
        for (size_t i = 0; i < call.aAnswers.size(); ++i)
            outputs[i] = call.aAnswers[i];
        return call.iAnswerCount;
    }
};
// The kernel hands back this very address when asked for the function, and the registration
// outlives a single test, so the object needs static lifetime.
const QelX::AIFunction kHostFunction{"onEngineEvent", &HostCall::Record};

// A data package test: the file listings fill a script table.
class AIScriptAPI_SystemTest : public DataPackageTest
{
protected:
    AIScriptAPI_SystemTest() : DataPackageTest(AIScriptAPI_System::GetInstance()) {}

    // The hooks lead to lambdas that write into the tests' static records, so they are taken out
    // before another test starts. The base class goes last because pKernel is still needed here.
    void TearDown() override
    {
        System::SetClipboardHost(nullptr, nullptr, nullptr);
        System::SetWakeLockHost(nullptr, nullptr);
        KernelHost& host = pKernel->GetHost();
        host.SetOpenURLCallback(nullptr, nullptr);
        host.SetPackLaunchCallback(nullptr, nullptr);
        host.SetGameFolder(String());
        DataPackageTest::TearDown();
    }

    // Every case through both faces, from the same state.
    void ExpectCalls(const std::vector<Call>& calls) { ExpectSequence(calls); }
};

TEST_F(AIScriptAPI_SystemTest, PackageListsAreRegisteredWithTheirFacesAndKeys)
{
    ExpectRegisteredBetween("string", "table");
    // Exact counts: a function or constant added to the package or taken from it has to change
    // these numbers too.
    EXPECT_EQ(rPackage.GetFunctionCount(), 48u);
    EXPECT_EQ(rPackage.GetConstantCount(), 84u);
    const AIScriptAPI registry;
    AINativeAPI table(&registry);
    // Fills a separate native table from a fresh registry. The loop then looks up each function by
    // the key made of package and function name; if two names shared a key, one of them would come
    // back with the other's callback.
    table.RegisterAllCallbacksOnce();
    for (uint32 i = 0; i < rPackage.GetFunctionCount(); ++i)
    {
        const ScriptAPIFunction* row = rPackage.GetFunctionAt(i);
        ASSERT_NE(row->pNativeCallback, nullptr) << row->pName;
        EXPECT_EQ(table.Find(ScriptNativeKey::Of("system", row->pName)), row->pNativeCallback) << row->pName;
    }
    // Internal and deprecated entries sit in lists of their own, so the loop above does not reach
    // them. The internal one has a native callback; the deprecated one has none.
    ASSERT_EQ(rPackage.GetInternalFunctionCount(), 1u);
    EXPECT_STREQ(rPackage.GetInternalFunctionAt(0)->pName, "getClientConfigString");
    EXPECT_NE(rPackage.GetInternalFunctionAt(0)->pNativeCallback, nullptr);
    ASSERT_EQ(rPackage.GetDeprecatedFunctionCount(), 1u);
    EXPECT_STREQ(rPackage.GetDeprecatedFunctionAt(0)->pName, "getLanguage");
    EXPECT_EQ(rPackage.GetDeprecatedFunctionAt(0)->pNativeCallback, nullptr);
    ASSERT_EQ(rPackage.GetDeprecatedConstantCount(), 1u);
    EXPECT_STREQ(rPackage.GetDeprecatedConstantAt(0)->pName, "kOSTypeWindowsCE");
    // Reads constants through Lua to tie names to values: 4 is also what getOSType answers in the
    // next test, and 21 is the highest capability expected to be true in the graphics test.
    EXPECT_EQ(RunLua("system.kOSTypeLinux, system.kLanguageBritishEnglish, system.kGPUCapabilityChromaticAberrationFilterSupport"),
              (Values{"4", "36", "21"}));
}

TEST_F(AIScriptAPI_SystemTest, IdentityOfTheHostAndTheClient)
{
    // The version is asked from the machine and not written down, so the test holds on any Linux
    // release.
    uint32 major = 0, minor = 0, patch = 0;
    (void)System::GetOSVersion(major, minor, patch);
    ExpectCalls({{"getOSType", {}, {"4"}},
                 {"getOSVersion", {}, {Decimal(major), Decimal(minor), Decimal(patch)}},
                 {"getOSVersionString", {}, {Quoted(System::GetOSName())}},
                 {"getOSLanguage", {}, {Decimal(System::GetOSLanguage())}},
                 {"getDeviceUniqueIdentifier", {}, {Quoted(System::GetDeviceUniqueIdentifier())}},
                 {"getDeviceModel", {}, {Quoted(System::GetDeviceModel())}},
                 {"getDeviceName", {}, {Quoted(System::GetDeviceName())}},
                 // The kernel runs in mode 1 without the embedded flag.
                 {"getClientType", {}, {"0"}}});
    // The expectations above come from System itself and would agree even with a wrong value
    // there. These two lines pin facts of their own: the name of the platform and an identifier of
    // exactly 32 characters.
    EXPECT_EQ(std::string(System::GetOSName()), "Linux");
    EXPECT_EQ(std::strlen(System::GetDeviceUniqueIdentifier()), 32u);

    // Nothing but the flag changes between the two client type checks, so the step from 0 to 1 is
    // due to it alone.
    pKernel->SetEmbeddedClient(1);
    ExpectCalls({{"getClientType", {}, {"1"}}});
    pKernel->SetEmbeddedClient(0);
}

TEST_F(AIScriptAPI_SystemTest, ClientOptionsAnswerTheirValueOrNil)
{
    // Options are kept while a game is loaded.
    NewGame();
    pKernel->SetClientOption("Server", "example.org");
    // The internal function is put into the Lua package by hand so that script text can call it.
    // The package table is pushed, setfield takes the function off again, and the final pop
    // removes the table, leaving the stack as it was.
    lua_getglobal(pState, "system");
    lua_pushcfunction(pState, rPackage.GetInternalFunctionAt(0)->pCallback);
    lua_setfield(pState, -2, "getClientConfigString");
    lua_pop(pState, 1);
    // A known name, an unknown one and the empty one; the last two must both answer nil and not an
    // empty text.
    for (const auto& [name, expected] : std::vector<std::pair<std::string, std::string>>{{"Server", "'example.org'"}, {"Missing", "nil"}, {"", "nil"}})
    {
        EXPECT_EQ(RunLua("system.getClientConfigString ( '" + name + "' )"), Values{expected});
        const QelX::AIVariable argument = Text(name.c_str());
        QelX::AIVariable output;
        // Nil still counts as a result: the callback returns 1 and fills the output, also for a
        // missing option. The assertion stops the test before an unfilled output is described.
        ASSERT_EQ(rPackage.GetInternalFunctionAt(0)->pNativeCallback(1, &argument, &output), 1);
        EXPECT_EQ(Describe(output), expected);
    }
}

TEST_F(AIScriptAPI_SystemTest, GraphicsDeviceTextsScreensAndCapabilities)
{
    // This size comes back from getCurrentScreenResolution while the device is still down, so that
    // answer does not depend on the graphics device.
    System::SetScreenSize(320, 480);
    // Before the device starts: empty texts, no modes, no capability.
    ExpectCalls({{"getGPUModelDescription", {}, {"''"}},
                 {"getGPUDriverDescription", {}, {"''"}},
                 {"getSupportedScreenResolutionCount", {}, {"0"}},
                 {"getSupportedScreenResolutionAt", {Number(0)}, {"nil", "nil"}},
                 {"getCurrentScreenResolution", {}, {"320", "480"}},
                 {"getGPUCapability", {Number(0)}, {"false"}}});

    GFXDevice* device = pKernel->GetGFXDevice();
    ASSERT_TRUE(device->Init({.iWidth = 64, .iHeight = 32}));
    // Guards the next line, which reads mode 0.
    ASSERT_GE(device->GetDisplayModes().GetCount(), 1u);
    const GFXDevice::DisplayMode mode = device->GetDisplayModes()[0];
    const uint32 count = device->GetDisplayModes().GetCount();
    // The same functions again, now with a running device. Capability -1 is read as 0 and so is
    // true, while 22, one past the last supported index, is false.
    ExpectCalls({{"getGPUModelDescription", {}, {"'Recording GL'"}},
                 {"getGPUDriverDescription", {}, {"'OpenGL ES 2.0 Recorder'"}},
                 {"getSupportedScreenResolutionCount", {}, {Decimal(count)}},
                 {"getSupportedScreenResolutionAt", {Number(0)}, {Decimal(mode.iWidth), Decimal(mode.iHeight)}},
                 // An index equal to the count names no mode; a negative one reads as 0.
                 {"getSupportedScreenResolutionAt", {Number(float(count))}, {"nil", "nil"}},
                 {"getSupportedScreenResolutionAt", {Number(-1)}, {Decimal(mode.iWidth), Decimal(mode.iHeight)}},
                 {"getCurrentScreenPixelAspectRatio", {}, {"1"}},
                 {"getCurrentScreenPixelDensity", {}, {Decimal(device->GetDisplayPPI())}},
                 {"getGPUCapability", {Number(0)}, {"true"}},
                 {"getGPUCapability", {Number(22)}, {"false"}},
                 {"getGPUCapability", {Number(-1)}, {"true"}}});

    // The rule per capability on the 2.0 back end with its flags.
    const GFXDeviceCaps& caps = device->GetCaps();
    // The large group of cases below, from 3 to 21, expects true outright. That only holds with
    // these three features present, so the test stops here if the device lacks one, instead of
    // reporting each capability as wrong.
    const bool effects = caps.bFramebufferObjects && caps.bFragmentPrograms && caps.bNonPowerOfTwoTextures;
    ASSERT_TRUE(effects);
    // Goes one index past 21. The indexes that reach the default case, 7, 11, 13, 14, 18 and 22,
    // must be false.
    for (uint32 index = 0; index <= 22; ++index)
    {
        bool expected = false;
        switch (index)
        {
        case 0:
        case 1:
        case 2:
        case 5: expected = true; break;
        // Cases 9, 16 and 20 follow a flag of the device, so they hold whether or not it has the
        // feature.
        case 9: expected = caps.bOcclusionQueries; break;
        case 16: expected = caps.bAnisotropicFiltering; break;
        // Colour grading looks its tables up in 3D textures.
        case 20: expected = caps.bTexture3D; break;
        case 3:
        case 4:
        case 6:
        case 8:
        case 10:
        case 12:
        case 15:
        case 17:
        case 19:
        case 21: expected = true; break;
        default: break;
        }
        // Calls the rule directly with the device, without a script face in between; the index is
        // printed because all rounds share this line.
        EXPECT_EQ(AIScriptAPI_System::GetGPUCapability(*device, index), expected) << index;
    }
}

TEST_F(AIScriptAPI_SystemTest, HostFunctionsReceiveTheArgumentsAndHandBackTheirResults)
{
    LogRecorder log;
    // Registrations outlive a kernel run (and a test): a repeat of this test finds its own already there.
    pKernel->RegisterClientFunction("onEngineEvent", &kHostFunction);
    ASSERT_EQ(pKernel->GetClientFunction("onEngineEvent"), &kHostFunction);
    HostCall& call = HostCall::Last();

    // Results nil, 5: the script gets nil, 5; the arguments arrive by kind.
    call.aAnswers = {QelX::AIVariable(), Number(5.0f)};
    // The leading nil must keep its place: if it were dropped, the script would receive 5 as its
    // first result.
    call.iAnswerCount = 2;
    EXPECT_EQ(RunLua("system.callClientFunction ( 'onEngineEvent', 1, false, 'text', nil, {} )"), (Values{"nil", "5"}));
    // The function's name is not counted. Five values follow it, so inputs[0] is the number 1 and
    // inputs[3] the nil between the text and the table.
    EXPECT_EQ(call.iCount, 5);
    EXPECT_EQ(call.aInputs[0].iType, QelX::AIVariable::kTypeNumber);
    EXPECT_EQ(call.aInputs[1].iType, QelX::AIVariable::kTypeBoolean);
    EXPECT_EQ(call.aTexts[2], "text");
    EXPECT_EQ(call.aInputs[3].iType, QelX::AIVariable::kTypeNil);
    // A table is no value a host function takes.
    EXPECT_EQ(call.aInputs[4].iType, QelX::AIVariable::kTypeNil);
    EXPECT_EQ(RunNative("callClientFunction", {Text("onEngineEvent"), Number(1), Boolean(false)}), (Values{"nil", "5"}));
    EXPECT_EQ(call.iCount, 2);

    // Text, boolean and handle results; a handle goes back and forth as the same number.
    QelX::AIVariable handle;
    handle.SetHandleValue(7);
    QelX::AIVariable flag;
    flag.SetBooleanValue(true);
    // A text result without a pointer must reach the script as the empty text, the fourth entry of
    // the expected list.
    QelX::AIVariable none;
    none.iType = QelX::AIVariable::kTypeString;
    none.pString = nullptr;
    // A type number the conversion does not know ends the results. Six answers are claimed but
    // four arrive: the unknown one is dropped, and so is the valid 1 behind it.
    QelX::AIVariable unknown;
    unknown.iType = 0x42;
    call.aAnswers = {Text("back"), flag, handle, none, unknown, Number(1.0f)};
    call.iAnswerCount = 6;
    const Values converted{"'back'", "true", "handle", "''"};
    // Lua text has no way to write a handle, so a light userdata with the value 3 is stored in a
    // global for the script to pass on.
    lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(3)));
    lua_setglobal(pState, "hHandle");
    EXPECT_EQ(RunLua("system.callClientFunction ( 'onEngineEvent', hHandle )"), converted);
    EXPECT_EQ(RunNative("callClientFunction", {Text("onEngineEvent"), Testing::Handle(3)}), converted);
    // The record now holds the native call, the later of the two; the value 3 has to arrive
    // unchanged in iHandle.
    EXPECT_EQ(call.aInputs[0].iType, QelX::AIVariable::kTypeHandle);
    EXPECT_EQ(call.aInputs[0].iHandle, 3u);

    // At most 32 arguments pass, and at most 32 results come back.
    std::string many = "system.callClientFunction ( 'onEngineEvent'";
    std::vector<QelX::AIVariable> manyNative{Text("onEngineEvent")};
    // Builds the same call for both faces: the name, then the numbers 0 to 39. With the cut at 32,
    // the last one to arrive is 31, at index 31.
    for (int i = 0; i < 40; ++i)
    {
        many += ", " + std::to_string(i);
        manyNative.push_back(Number(float(i)));
    }
    call.aAnswers.assign(32, Number(2.0f));
    // The host claims 99 results while it writes 32. The claim must be cut down before results are
    // read, or the reading would run past the written ones.
    call.iAnswerCount = 99;
    EXPECT_EQ(RunLua(many + " )").size(), 32u);
    EXPECT_EQ(call.iCount, 32);
    EXPECT_EQ(call.aInputs[31].fNumber, 31.0f);
    // Room for exactly 32 results, the most a call may write.
    QelX::AIVariable outputs[32];
    // The function is picked by its place in the package, row 16, and not by name, so a change in
    // the order of the list has to be followed here.
    ASSERT_EQ(rPackage.GetFunctionAt(16)->pNativeCallback(int(manyNative.size()), manyNative.data(), outputs), 32);
    EXPECT_EQ(call.iCount, 32);

    // An unknown name: the warning and no result; the name may come as a number natively.
    log.Clear();
    // An unknown function gives no result at all, which is not the same as one nil. The sequence
    // runs once per face, hence two warnings for 'onOther' before the one for '2.5'.
    ExpectCalls({{"callClientFunction", {Text("onOther"), Number(1)}, {}}});
    EXPECT_EQ(RunNative("callClientFunction", {Number(2.5f)}), Values{});
    EXPECT_EQ(LogRecorder::Warnings(), (std::vector<std::string>{"Could not find client function 'onOther'", "Could not find client function 'onOther'",
                                                            "Could not find client function '2.5'"}));
}

TEST_F(AIScriptAPI_SystemTest, ClipboardAndWakeLockGoToTheHost)
{
    // Without a host clipboard: no text, and setting one changes nothing.
    ExpectCalls({{"setClipboardText", {Text("lost")}, {}}, {"getClipboardText", {}, {"''"}}, {"setWakeLock", {Boolean(true)}, {}}});

    // The hooks are lambdas without captures, which can still reach static variables. Statics keep
    // their content when the test is repeated in one process, so they are cleared first.
    static std::string board;
    static std::vector<bool> locks;
    board.clear();
    locks.clear();
    // The comma expression stores the text and then returns true, which reports success to the
    // caller.
    System::SetClipboardHost([](const char* text, void*) { return board = text, true; },
                             [](String& text, void*) { return text = board.c_str(), true; }, nullptr);
    System::SetWakeLockHost([](bool keepAwake, void*) { locks.push_back(keepAwake); }, nullptr);
    ExpectCalls({{"setClipboardText", {Text("copied")}, {}},
                 {"getClipboardText", {}, {"'copied'"}},
                 // An empty text leaves the clipboard as it is.
                 {"setClipboardText", {Text("")}, {}},
                 {"getClipboardText", {}, {"'copied'"}},
                 {"setWakeLock", {Boolean(true)}, {}},
                 {"setWakeLock", {Boolean(false)}, {}}});
    // Two calls for each face make four entries. The setWakeLock call made before the hook was set
    // is not replayed to it.
    EXPECT_EQ(locks, (std::vector<bool>{true, false, true, false}));
}

TEST_F(AIScriptAPI_SystemTest, LocalTimeFieldsFromTheCLibrary)
{
    // The record's fields, at the edges that matter, in a zone without daylight saving.
    const char* zone = std::getenv("TZ");
    // Copied at once, because setenv may replace the storage that the pointer from getenv refers
    // to.
    const std::string oldZone = zone ? zone : "";
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the changed zone. With UTC, local time equals the time counted
    // from the epoch, so dividing by 86400 below gives whole local days.
    tzset();
    struct Row
    {
        int64 iTime;
        // In this order: years since 1900, month from 0, weekday with Sunday as 0, day of the
        // month from 1, hour, minute, second. The second row starts with 123, 0, 0, 1, which is
        // Sunday, 1 January 2023.
        uint16 aFields[7];
    };
    // 1970-01-01 Thursday; 2023-01-01 01:02:03 a Sunday; 2024-02-29 23:59:59 a Thursday.
    for (const Row& row : {Row{0, {70, 0, 4, 1, 0, 0, 0}}, Row{1672534923, {123, 0, 0, 1, 1, 2, 3}}, Row{1709251199, {124, 1, 4, 29, 23, 59, 59}}})
    {
        System::LocalTime time;
        ASSERT_TRUE(System::ToLocalTime(row.iTime, time));
        // Gathered in the order of aFields, so that the field number in a failure message fits
        // both arrays.
        const uint16 fields[7] = {time.iYearSince1900, time.iMonth, time.iDayOfWeek, time.iDayOfMonth, time.iHour, time.iMinute, time.iSecond};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(fields[i], row.aFields[i]) << row.iTime << " field " << i;
    }

    // Now, through both faces: the values read between two readings of the clock.
    for (bool native : {false, true})
    {
        const int64 before = System::GetUnixTime();
        // Anything but exactly one result becomes "?", which equals none of the expected numbers.
        const auto one = [&](const char* name) {
            const Values values = RunFace(native, (std::string("system.") + name + " ( )").c_str(), name, {});
            return values.size() == 1 ? values[0] : std::string("?");
        };
        const std::string year = one("getYear"), month = one("getMonth"), day = one("getDayOfMonth"), weekday = one("getDayOfWeek");
        const std::string seconds = one("getTimeOfDay"), stamp = one("getUnixTimestampString");
        const int64 after = System::GetUnixTime();
        // If midnight passes between the two readings, the fields may belong to either day. That
        // face is then skipped and not reported as a failure.
        if (before / 86400 != after / 86400)
            continue;
        std::tm now{};
        const std::time_t at = std::time_t(before);
        gmtime_r(&at, &now);
        // The year comes complete, while the month stays as the C library counts it: January is 0
        // and December 11.
        EXPECT_EQ(year, std::to_string(now.tm_year + 1900));
        EXPECT_EQ(month, std::to_string(now.tm_mon));
        EXPECT_EQ(day, std::to_string(now.tm_mday));
        EXPECT_EQ(weekday, std::to_string(now.tm_wday));
        // The clock may tick between the calls, so the seconds only have to lie between the two
        // readings, both ends included.
        const int64 secondOfDay = std::stoll(seconds);
        EXPECT_GE(secondOfDay, before % 86400);
        EXPECT_LE(secondOfDay, after % 86400);
        // The timestamp comes as a quoted text. Dropping the first and last character leaves the
        // digits: 12 characters become 10.
        const int64 unix = std::stoll(stamp.substr(1, stamp.size() - 2));
        EXPECT_GE(unix, before);
        EXPECT_LE(unix, after);
    }
    // Gives later tests in the process their old zone back; the second tzset is needed for the
    // library to notice.
    if (oldZone.empty())
        unsetenv("TZ");
    else
        setenv("TZ", oldZone.c_str(), 1);
    tzset();
}

// No location or compass service here: not supported, enabling fails, the values are the resting ones.
TEST_F(AIScriptAPI_SystemTest, LocationAndHeadingAreNotSupportedHere)
{
    // Asking for updates must answer false and also leave them off, which the enabled checks right
    // after it confirm.
    ExpectCalls({{"areLocationUpdatesSupported", {}, {"false"}},
                 {"enableLocationUpdates", {Boolean(true)}, {"false"}},
                 {"areLocationUpdatesEnabled", {}, {"false"}},
                 {"getLastKnownLocation", {}, {"0", "0", "0"}},
                 {"areHeadingUpdatesSupported", {}, {"false"}},
                 {"enableHeadingUpdates", {Boolean(true)}, {"false"}},
                 {"areHeadingUpdatesEnabled", {}, {"false"}},
                 {"getLastKnownHeading", {}, {"-1"}},
                 {"getLastKnownTrueHeading", {}, {"-1"}}});
}

// A machine whose service has a fix and a compass, scripted with their values.
class ScriptedLocation : public LocationSource
{
public:
    bool HasLocation() override { return true; }
    bool HasHeading() override { return true; }
    // The result tells that the request was accepted, not whether updates are on. Switching off
    // therefore answers true as well, and the test below expects just that from the script
    // functions.
    bool SetLocationUpdates(bool on) override { return bLocation = on, true; }
    bool SetHeadingUpdates(bool on) override { return bHeading = on, true; }
    void Poll() override { ++iPolls; }
    // The values are written even while updates are off; only the return value tells whether they
    // count. All of them are exact in binary floating point, so they can be compared as text
    // without rounding.
    bool GetLocation(double& latitude, double& longitude, double& altitude) const override
    {
        latitude = 45.5, longitude = -73.25, altitude = 30.0;
        return bLocation;
    }
    bool GetHeading(float& magnetic, float& trueHeading) const override
    {
        magnetic = 90.0f, trueHeading = 75.5f;
        return bHeading;
    }
    bool bLocation = false;
    bool bHeading = false;
    int iPolls = 0;
};

// With a service, scripts enable the updates and read what the location input took in on its frame.
TEST_F(AIScriptAPI_SystemTest, LocationAndHeadingReadTheServicesValues)
{
    // Lives on the stack while the location manager keeps its address, so the source has to be
    // reset before the test returns.
    ScriptedLocation service;
    LocationManager::SetSource(&service);
    LocationManager* location = pKernel->GetLocationManager();
    ASSERT_NE(location, nullptr);
    for (bool native : {false, true})
    {
        // Takes the arguments twice, as variables for the native face and as Lua text for the
        // other. Both must say the same, since only one of them is used in each round.
        const auto call = [&](const char* function, std::vector<QelX::AIVariable> arguments, const std::string& lua) {
            return RunFace(native, ("system." + std::string(function) + " ( " + lua + " )").c_str(), function, arguments);
        };
        EXPECT_EQ(call("areLocationUpdatesSupported", {}, ""), Values{"true"});
        EXPECT_EQ(call("areHeadingUpdatesSupported", {}, ""), Values{"true"});
        EXPECT_EQ(call("enableLocationUpdates", {Boolean(true)}, "true"), Values{"true"});
        // Enabling alone brings no values; they are taken in by Update, so it has to run before
        // the script reads them.
        location->Update();
        EXPECT_EQ(call("getLastKnownLocation", {}, ""), (Values{"45.5", "-73.25", "30"}));
        // Location alone: the headings stay off.
        EXPECT_EQ(call("getLastKnownHeading", {}, ""), Values{"-1"});
        EXPECT_EQ(call("enableHeadingUpdates", {Boolean(true)}, "true"), Values{"true"});
        location->Update();
        EXPECT_EQ(call("areHeadingUpdatesEnabled", {}, ""), Values{"true"});
        EXPECT_EQ(call("getLastKnownHeading", {}, ""), Values{"90"});
        EXPECT_EQ(call("getLastKnownTrueHeading", {}, ""), Values{"75.5"});
        // Off again: the resting values.
        EXPECT_EQ(call("enableLocationUpdates", {Boolean(false)}, "false"), Values{"true"});
        EXPECT_EQ(call("enableHeadingUpdates", {Boolean(false)}, "false"), Values{"true"});
        // This update runs with everything off, after which the location reads 0, 0, 0 and the
        // heading -1 again.
        location->Update();
        EXPECT_EQ(call("areLocationUpdatesEnabled", {}, ""), Values{"false"});
        EXPECT_EQ(call("getLastKnownLocation", {}, ""), (Values{"0", "0", "0"}));
        EXPECT_EQ(call("getLastKnownTrueHeading", {}, ""), Values{"-1"});
    }
    // Each round calls Update three times but polls only twice: once with location on and once
    // with both on, which share one poll. The update with both off does not poll, so two rounds
    // make 4.
    EXPECT_EQ(service.iPolls, 4);
    LocationManager::SetSource(nullptr);
}

TEST_F(AIScriptAPI_SystemTest, StorageURLsFoldersAndPacks)
{
    LogRecorder log;
    static std::vector<std::string> opened;
    opened.clear();
    // Joins address and target with a bar, so that one entry shows both and the order they came
    // in.
    pKernel->GetHost().SetOpenURLCallback([](const String& url, const String& target, void*) { opened.push_back(url.GetBuffer() + std::string("|") + target.GetBuffer()); },
                                          nullptr);
    const char* home = std::getenv("HOME");
    const std::string oldHome = home ? home : "";
    setenv("HOME", "/tmp/quorin-home", 1);
    // Read after HOME has changed, because the expected folders must be found under the same
    // conditions as those the script functions look up.
    String documents, pictures;
    (void)System::GetDocumentsDirectory(documents);
    (void)System::GetPicturesDirectory(pictures);
    ExpectCalls({{"hasPersistentStorageManager", {}, {"false"}},
                 {"openPersistentStorageManager", {Text("Title"), Text("Description")}, {"false"}},
                 {"openURL", {Text("https://example.org/a b"), Text("_blank")}, {}},
                 {"getHomeDirectory", {}, {"'/tmp/quorin-home'"}},
                 {"getDocumentsDirectory", {}, {Quoted(documents.GetBuffer())}},
                 {"getPicturesDirectory", {}, {Quoted(pictures.GetBuffer())}},
                 // Without the host's pack callbacks: the warning, false and 0.
                 {"install", {Text("http://example.org/a.kpk")}, {}},
                 {"isInstalled", {Text("http://example.org/a.kpk")}, {"false"}},
                 {"getInstallationStatus", {Text("http://example.org/a.kpk")}, {"0"}},
                 {"launch", {Text("a.kpk"), Text("a.cfg")}, {"false"}}});
    // One entry per face. The space in the address reaches the host unchanged.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/a b|_blank", "https://example.org/a b|_blank"}));
    // Searched for and not compared as a whole list, so other warnings do not matter here.
    EXPECT_NE(std::find(LogRecorder::Warnings().begin(), LogRecorder::Warnings().end(), "Pack install system not available..."), LogRecorder::Warnings().end());

    // Accepts one pack only, so the two launches show that the script receives the host's own
    // answer.
    pKernel->GetHost().SetPackLaunchCallback([](const String& pack, const String&, void*) { return pack == "a.kpk"; }, nullptr);
    ExpectCalls({{"launch", {Text("a.kpk"), Text("a.cfg")}, {"true"}}, {"launch", {Text("b.kpk"), Text("")}, {"false"}}});
    if (oldHome.empty())
        unsetenv("HOME");
    else
        setenv("HOME", oldHome.c_str(), 1);
}
// Scripts list and measure only the game's own folder: relative names, no way back out, no link
// followed, whatever form the name takes.
TEST_F(AIScriptAPI_SystemTest, FolderListingsStayInsideTheGameFolder)
{
    Quorin::Testing::TempFolder game, outside;
    game.Write("Notes/b.txt", "b");
    game.Write("Notes/a.txt", "a");
    game.Write("Notes/c.bin", "c");
    // Inner is made before Deeper, and b.txt before a.txt. The cases below expect them in that
    // order, so the listing is not ascending by name.
    std::filesystem::create_directories(game / "Notes/Inner");
    std::filesystem::create_directories(game / "Notes/Deeper");
    const std::string secret = outside.Write("secret.txt", "s");
    // Three ways out of the game folder: a linked folder at the top, one inside Notes, and a
    // linked file whose name fits '*.txt' and would be listed if links were followed.
    std::filesystem::create_directory_symlink(outside.Path(), game / "Out");
    std::filesystem::create_directory_symlink(outside.Path(), game / "Notes/Linked");
    std::filesystem::create_symlink(secret, game / "Notes/z.txt");
    // A relative path that climbs out of the game folder and into the outside one, if both
    // temporary folders share a parent.
    const std::string away = "../" + std::filesystem::path(outside.Path()).filename().string();
    pKernel->GetHost().SetGameFolder(String(game.Path().c_str()));
    Do("function fill ( ... ) table.empty ( hT ) for i = 1, select ( '#', ... ) do table.add ( hT, ( select ( i, ... ) ) ) end end");

    LogRecorder log;
    // Names that must all be refused: a link, the parent step, the neighbouring folder, an
    // absolute path, the same path as a file address, a filter that climbs out, and a nested link.
    const std::vector<std::pair<std::string, std::string>> kRefused{
        {"Out", "*"}, {"Notes/..", "*"}, {away, "*"}, {outside.Path(), "*"}, {"file://" + outside.Path(), "*"}, {"Notes", "../*"}, {"Notes/Linked", "*"}};
    // The cases take pointers into these strings. All of them are built before the first pointer
    // is taken, because a growing vector may move them, and they stay alive until the run is over.
    std::vector<std::string> code;
    for (const auto& [folder, filter] : kRefused)
        code.push_back("system.findFiles ( hT, '" + folder + "', '" + filter + "' )");
    std::vector<Case> cases{
        // Existing items stay; links are not files of the game's.
        {"fill ( 'kept', 'also' )", "system.findFiles ( hT, 'Notes', '*.txt' )", "findFiles", {oT, Text("Notes"), Text("*.txt")}, {"true"}, "['kept','also','b.txt','a.txt']"},
        {"fill ( )", "system.findFiles ( hT, 'file://Notes/', '*.txt' )", "findFiles", {oT, Text("file://Notes/"), Text("*.txt")}, {"true"}, "['b.txt','a.txt']"},
        {"fill ( )", "system.findFiles ( hT, '', 'Notes/*.bin' )", "findFiles", {oT, Text(""), Text("Notes/*.bin")}, {"true"}, "['c.bin']"},
        {"fill ( )", "system.findFiles ( hT, 'Notes', '*.png' )", "findFiles", {oT, Text("Notes"), Text("*.png")}, {"false"}, "[]"},
        // Not a table: the listing still answers, and nothing is kept.
        {"fill ( )", "system.findFiles ( nil, 'Notes', '*.txt' )", "findFiles", {Stale(), Text("Notes"), Text("*.txt")}, {"true"}, "[]"},
        {"fill ( 'kept' )", "system.findDirectories ( hT, 'Notes' )", "findDirectories", {oT, Text("Notes")}, {"true"}, "['kept','Inner','Deeper']"},
        {"fill ( )", "system.findDirectories ( hT, '' )", "findDirectories", {oT, Text("")}, {"true"}, "['Notes']"},
        {"fill ( )", "system.findDirectories ( hT, 'Notes/Inner' )", "findDirectories", {oT, Text("Notes/Inner")}, {"false"}, "[]"},
        {"fill ( )", "system.findDirectories ( hT, 'Out' )", "findDirectories", {oT, Text("Out")}, {"false"}, "[]"},
        {"fill ( )", "system.findDirectories ( hT, '/' )", "findDirectories", {oT, Text("/")}, {"false"}, "[]"},
    };
    for (size_t i = 0; i < kRefused.size(); ++i)
        cases.push_back({"fill ( )", code[i].c_str(), "findFiles", {oT, Text(kRefused[i].first.c_str()), Text(kRefused[i].second.c_str())}, {"false"}, "[]"});
    ExpectBothFaces(cases);
    // One warning per face, from the single findFiles case on 'Out'. The findDirectories case on
    // the same folder does not add to this count.
    EXPECT_EQ(std::count(LogRecorder::Warnings().begin(), LogRecorder::Warnings().end(), "system.findFiles : 'Out' is not a folder of the game's own"), 2);

    for (bool native : {false, true})
    {
        const Values space = RunFace(native, "system.getDirectoryFreeSpace ( 'Notes/Inner' )", "getDirectoryFreeSpace", {Text("Notes/Inner")});
        ASSERT_EQ(space.size(), 1u);
        // The amount depends on the disk, so it only has to be above zero. Refused and missing
        // folders answer nil below, which keeps them apart from a full disk.
        EXPECT_GT(std::stod(space[0]), 0.0) << native;
        for (const std::string& folder : {std::string("Out"), std::string("/"), away, std::string("Missing")})
            EXPECT_EQ(RunFace(native, ("system.getDirectoryFreeSpace ( '" + folder + "' )").c_str(), "getDirectoryFreeSpace", {Text(folder.c_str())}), Values{"nil"})
                << folder;
    }

    // No game runs: nothing is listed.
    pKernel->GetHost().SetGameFolder(String());
    // The empty name stood for the game folder itself above and listed Notes. Without a game
    // folder it names nothing, for the listing and for the free space alike.
    ExpectBothFaces({{"fill ( )", "system.findDirectories ( hT, '' )", "findDirectories", {oT, Text("")}, {"false"}, "[]"}});
    EXPECT_EQ(RunLua("system.getDirectoryFreeSpace ( '' )"), Values{"nil"});
}
}
}
