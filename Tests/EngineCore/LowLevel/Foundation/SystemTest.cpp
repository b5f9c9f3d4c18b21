/*
 * Pins down what System reports about the process and its host, from folders, language and build
 * stamp to display, fonts, OS version, device identifier and clipboard. Many tests walk a table of
 * inputs and expected results. What System is told outlives a test, so tests that set the cache
 * folder, the screen size or a callback put back an empty value, zero or null before they end.
 * Environment variables are changed through ScopedEnvironment, and the language that is read once
 * per process is examined in child processes.
 */
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ScopedEnvironment.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Quorin::Testing::ScopedEnvironment;

// The result of GetCacheDirectory can be ignored here: without a folder it answers false and
// leaves the fresh String empty, so a cleared folder compares as "". Returning std::string copies
// the text before the local String is destroyed.
std::string CacheDirectory()
{
    String folder;
    (void)System::GetCacheDirectory(folder);
    return folder.GetBuffer();
}
}

TEST(System, InitializeOnceAndShutdownWhenInitialized)
{
    // The first call clears whatever ran before this test; the second shows that Shutdown is
    // accepted when nothing is initialized.
    System::Shutdown();
    System::Shutdown();
    EXPECT_FALSE(System::IsInitialized());
    EXPECT_TRUE(System::Initialize());
    EXPECT_TRUE(System::Initialize());
    EXPECT_TRUE(System::IsInitialized());
    // Initialize keeps no count: one Shutdown ends the state although Initialize was called twice.
    System::Shutdown();
    EXPECT_FALSE(System::IsInitialized());
}

TEST(System, PlatformHandlesAreZero)
{
    EXPECT_EQ(System::GetPlatformHandle1(), 0u);
    EXPECT_EQ(System::GetPlatformHandle2(), 0u);
}

TEST(System, CacheFolderDropsOneTrailingSeparator)
{
    // Both kinds of slash count as a separator, and one at most is removed: "/a//" keeps its first
    // trailing slash and becomes "/a/". "/" shrinks to "", which is the same as having no folder.
    // The last row leaves the folder cleared for later tests.
    const struct
    {
        const char* pPath;
        const char* pStored;
    } kCases[] = {
        {"/var/cache/", "/var/cache"}, {"/", ""}, {"cache\\", "cache"}, {"/a/b", "/a/b"}, {"/a//", "/a/"}, {"", ""},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.pPath);
        EXPECT_TRUE(System::SetCacheFolder(c.pPath));
        EXPECT_EQ(CacheDirectory(), c.pStored);
    }
}

// With no folder set, the argument is untouched and the result tells whether it holds text: an
// empty String gives false, "kept" gives true. A caller can therefore pass in a default of its
// own.
TEST(System, GetCacheDirectoryLeavesTheArgumentWithoutAFolder)
{
    System::SetCacheFolder("");
    String folder;
    EXPECT_FALSE(System::GetCacheDirectory(folder));
    folder = "kept";
    EXPECT_TRUE(System::GetCacheDirectory(folder));
    EXPECT_STREQ(folder.GetBuffer(), "kept");

    // Once a folder is set it replaces the caller's text.
    System::SetCacheFolder("/tmp/Cache");
    EXPECT_TRUE(System::GetCacheDirectory(folder));
    EXPECT_STREQ(folder.GetBuffer(), "/tmp/Cache");
    System::SetCacheFolder("");
}

TEST(System, CacheFolderTooLongIsRefusedAndThePreviousKept)
{
    System::SetCacheFolder("/previous");
    // kCacheFolderSize includes the terminator. It is 512, as the warning below shows, so 511
    // characters is the longest path that fits and 512 is the first that is refused.
    const std::string longest(System::kCacheFolderSize - 1, 'a');
    const std::string tooLong(System::kCacheFolderSize, 'a');

    {
        // The recorder lives only for this block, so the list of warnings is compared for the
        // refused call alone.
        Testing::LogRecorder capture;
        EXPECT_FALSE(System::SetCacheFolder(tooLong.c_str()));
        EXPECT_EQ(capture.Warnings(), std::vector<std::string>{"Cache folder path too long (512 characters), kept the previous one"});
    }
    EXPECT_EQ(CacheDirectory(), "/previous");

    // The separator that is dropped does not count.
    EXPECT_TRUE(System::SetCacheFolder((longest + "/").c_str()));
    // The path passed in had 512 characters, but its trailing slash is removed before the length
    // is judged, which leaves the 511 that fit.
    EXPECT_EQ(CacheDirectory(), longest);
    System::SetCacheFolder("");
}

TEST(System, UserCachesFolderFromTheEnvironment)
{
    // XDG_CACHE_HOME is used as it stands when it is an absolute path. Unset, empty or relative,
    // it gives way to HOME plus "/.cache", and a slash at the end of HOME is not doubled. When
    // HOME is missing or relative too, the call fails and the folder is empty.
    const struct
    {
        const char* pCacheHome;
        const char* pHome;
        bool bFound;
        const char* pFolder;
    } kCases[] = {
        {"/xdg/cache", "/home/u", true, "/xdg/cache"},
        {nullptr, "/home/u", true, "/home/u/.cache"},
        {"", "/home/u/", true, "/home/u/.cache"},
        {"relative/cache", "/home/u", true, "/home/u/.cache"},
        {nullptr, nullptr, false, ""},
        {nullptr, "relative", false, ""},
    };
    for (const auto& c : kCases)
    {
        // A std::string cannot be built from a null pointer, so unset variables get a label of
        // their own.
        SCOPED_TRACE(std::string(c.pCacheHome ? c.pCacheHome : "(unset)") + " " + (c.pHome ? c.pHome : "(unset)"));
        ScopedEnvironment environment;
        environment.Set("XDG_CACHE_HOME", c.pCacheHome);
        environment.Set("HOME", c.pHome);
        String folder;
        EXPECT_EQ(System::GetUserCachesFolder(folder), c.bFound);
        EXPECT_STREQ(folder.GetBuffer(), c.pFolder);
    }
}

TEST(System, BuildStampFromCompilerDateAndTime)
{
    // The inputs have the form of __DATE__ and __TIME__, where a day below 10 is padded with a
    // space, not a zero. "Mar  5 2014" and "09:07:30" must therefore become "20140305.090730",
    // with the month name turned into 03 and the blank into 0.
    const struct
    {
        const char* pDate;
        const char* pTime;
        const char* pStamp;
    } kCases[] = {
        {"Mar  5 2014", "09:07:30", "20140305.090730"},
        {"Jan 31 2026", "23:59:59", "20260131.235959"},
        {"Dec 12 1999", "00:00:00", "19991212.000000"},
        {"Oct  1 2030", "12:34:56", "20301001.123456"},
    };
    for (const auto& c : kCases)
    {
        // The buffer starts uninitialized, so FormatBuildStamp has to write the terminator itself
        // for the comparison to stop in the right place.
        char stamp[System::kBuildStampSize];
        System::FormatBuildStamp(c.pDate, c.pTime, stamp);
        EXPECT_STREQ(stamp, c.pStamp);
    }

    // The real stamp changes with the build, so only its shape is checked: eight digits, a dot at
    // index 8 and six digits, 15 characters together.
    const std::string stamp = System::GetBuildStamp();
    ASSERT_EQ(stamp.size(), 15u);
    for (size_t i = 0; i < stamp.size(); ++i)
        EXPECT_TRUE(i == 8 ? stamp[i] == '.' : (stamp[i] >= '0' && stamp[i] <= '9')) << stamp;
    // Comparing as text gives the numeric order here because both sides are two digits long. An
    // unrecognized month name would show up as a value outside 01 to 12.
    EXPECT_GE(stamp.substr(4, 2), "01");
    EXPECT_LE(stamp.substr(4, 2), "12");
}

// Case is ignored and '_' equals '-'. A code listed as a whole wins, otherwise the language before
// the separator decides: "en_GB" is 36, but "en-gb-oxendict" matches no whole entry and falls back
// to the 10 of "en". In the same way "zh_Hant" is 34 while "zh-hant-hk" drops to the 6 of "zh".
// Codes that are unknown, shorter than two letters or without a leading language give 0.
TEST(System, LanguageIndexOfLocaleCodes)
{
    const struct
    {
        const char* pCode;
        uint32 iIndex;
    } kCases[] = {
        {"FR_ca", 12},   {"fr-CA", 12},    {"fr", 12},       {"en_GB", 36},   {"en-gb", 36},  {"en-gb-oxendict", 10},
        {"en-us", 10},   {"en", 10},       {"pt_BR", 35},    {"pt", 35},      {"pt-PT", 23},  {"zh_Hant", 34},
        {"zh-TW", 34},   {"zh-Hans", 6},   {"zh_CN", 6},     {"zh-hant-hk", 6}, {"al", 1},    {"ar_EG", 2},
        {"bg", 4},       {"ca_ES", 5},     {"cs", 7},        {"da", 8},       {"nl_BE", 9},   {"fi", 11},
        {"de_AT", 13},   {"el", 14},       {"he", 15},       {"hu", 16},      {"is", 17},     {"it_CH", 18},
        {"ja_JP", 19},   {"ko", 20},       {"no", 21},       {"pl", 22},      {"ro", 25},     {"ru_RU", 26},
        {"sh", 27},      {"sk", 28},       {"es_MX", 29},    {"sv_FI", 30},   {"th", 31},     {"tr", 32},
        {"ur", 33},      {"xx", 0},        {"", 0},          {"e", 0},        {"C", 0},       {"nb_NO", 0},
        {"-fr", 0},      {"\xc3\xa9t\xc3\xa9", 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.pCode);
        EXPECT_EQ(System::GetLanguageIndex(c.pCode), c.iIndex);
        // A stored index is what the process reports without reading the host again.
        if (c.iIndex)
        {
            // GetLanguageIndex also stores a nonzero result as the language of the process, which
            // is why a lookup shows up here. Rows with 0 are skipped because the answer can then
            // come from the locale of the machine running the test.
            EXPECT_EQ(System::GetOSLanguage(), c.iIndex);
        }
    }
    // Null is treated like an empty code.
    EXPECT_EQ(System::GetLanguageIndex(nullptr), 0u);
    // Longer than the kept length: still mapped by its prefix.
    EXPECT_EQ(System::GetLanguageIndex(("de_" + std::string(1000, 'x')).c_str()), 13u);
}

TEST(System, PreferredLanguageCodeFromTheEnvironment)
{
    // LC_ALL outranks LC_MESSAGES, which outranks LANG, and an empty variable counts as unset. The
    // winner is cut at the first '.', '@' or ':', so "en_GB.ISO-8859-1@euro" gives "en_GB". "C"
    // and "POSIX" name no language and give an empty code, and "C.UTF-8" does too because it is
    // judged after the cut.
    const struct
    {
        const char* pAll;
        const char* pMessages;
        const char* pLang;
        const char* pCode;
    } kCases[] = {
        {nullptr, nullptr, "fr_CA.UTF-8", "fr_CA"},
        {nullptr, nullptr, "en_GB.ISO-8859-1@euro", "en_GB"},
        {nullptr, nullptr, "de_DE@euro", "de_DE"},
        {nullptr, "it_IT.UTF-8", "fr_FR.UTF-8", "it_IT"},
        {"ja_JP.eucJP", "it_IT", "fr_FR", "ja_JP"},
        {"", "", "pt_BR.UTF-8", "pt_BR"},
        {nullptr, nullptr, "C", ""},
        {nullptr, nullptr, "C.UTF-8", ""},
        {nullptr, nullptr, "POSIX", ""},
        {nullptr, nullptr, "", ""},
        {nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, ".UTF-8", ""},
        {nullptr, nullptr, "sv_SE:en", "sv_SE"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(std::string(c.pAll ? c.pAll : "-") + " " + (c.pMessages ? c.pMessages : "-") + " " + (c.pLang ? c.pLang : "-"));
        ScopedEnvironment environment;
        environment.Set("LC_ALL", c.pAll);
        environment.Set("LC_MESSAGES", c.pMessages);
        environment.Set("LANG", c.pLang);
        // One more than the code length, for the terminator.
        char code[System::kLanguageCodeLength + 1];
        System::ReadPreferredLanguageCode(code);
        EXPECT_STREQ(code, c.pCode);
    }

    ScopedEnvironment environment;
    environment.Set("LC_ALL", nullptr);
    environment.Set("LC_MESSAGES", nullptr);
    // Neither variable that outranks LANG may be set here. The 400 letters exceed
    // kLanguageCodeLength, so the code must be cut to exactly that many and still be terminated.
    environment.Set("LANG", (std::string(400, 'e') + ".UTF-8").c_str());
    char code[System::kLanguageCodeLength + 1];
    System::ReadPreferredLanguageCode(code);
    EXPECT_EQ(std::string(code), std::string(System::kLanguageCodeLength, 'e'));
}

// The preferred code is read once per process, so each case runs in a fresh one.
TEST(SystemDeathTest, OSLanguageComesFromTheEnvironmentOnce)
{
    // In this style the child starts the test program anew instead of continuing from a fork, so
    // it does not inherit a language code that an earlier test made the parent read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        const char* pLang;
        int iIndex;
    } kCases[] = {
        {"fr_CA.UTF-8", 12}, {"en_GB.UTF-8", 36}, {"en_US.UTF-8", 10}, {"zh_TW.Big5", 34}, {"C", 0}, {nullptr, 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.pLang ? c.pLang : "(unset)");
        // The child hands its language index to the parent as its exit status, 12 for fr_CA for
        // example, and 100 reports that the language changed between the two reads. LC_ALL and
        // LC_MESSAGES are removed first because they would hide LANG. The changes to the
        // environment end with the child, and _exit leaves without running exit handlers.
        EXPECT_EXIT(
            {
                unsetenv("LC_ALL");
                unsetenv("LC_MESSAGES");
                if (c.pLang)
                    setenv("LANG", c.pLang, 1);
                else
                    unsetenv("LANG");
                (void)System::GetLanguageIndex("");
                const uint32 first = System::GetOSLanguage();
                // Later changes of the environment do not change the process language.
                setenv("LANG", "ru_RU.UTF-8", 1);
                (void)System::GetLanguageIndex("");
                _exit(System::GetOSLanguage() == first ? int(first) : 100);
            },
            ::testing::ExitedWithCode(c.iIndex), "");
    }
}

// Null stands for the device throughout: the screen size, the vendor name and the rest are
// answered from what was recorded, without a graphics device.
TEST(System, TheOnlyDisplayModeIsTheScreenTheHostRecorded)
{
    DisplayMode mode;
    // A value other than the expected 0, so that the check fails if the field is left unwritten.
    mode.iValue = 7;
    System::SetScreenSize(320, 480);
    System::GetCurrentDisplayMode(nullptr, mode);
    EXPECT_EQ(mode.iWidth, 320);
    EXPECT_EQ(mode.iHeight, 480);
    EXPECT_EQ(mode.iValue, 0u);

    Array<DisplayMode> modes;
    System::GetDisplayModes(nullptr, modes);
    // GetDisplayModes appends and does not clear the array: two calls leave the single mode in it
    // twice.
    System::GetDisplayModes(nullptr, modes);
    ASSERT_EQ(modes.GetCount(), 2u);
    EXPECT_EQ(modes[1].iHeight, 480);

    String vendor;
    System::GetGraphicsVendorName(vendor, nullptr);
    EXPECT_STREQ(vendor.GetBuffer(), "Unknown");
    System::SetGraphicsVendorName("Mesa");
    System::GetGraphicsVendorName(vendor, nullptr);
    EXPECT_STREQ(vendor.GetBuffer(), "Mesa");
    System::SetGraphicsVendorName(nullptr);
    // Old text shows that the call empties the String instead of leaving it alone.
    String driver("stale");
    System::GetDisplayAdapterDriverInfo(driver);
    EXPECT_TRUE(driver.IsEmpty());
    EXPECT_EQ(System::GetDisplayAdapterMemorySize(), 0u);
    System::SetScreenSize(0, 0);
}

// The back end suits the context of the device asked about, read through the query the device installs.
TEST(System, ThePreferredGraphicsDeviceTypeFollowsTheDevicesContextAPI)
{
    // The query lambda captures nothing, so the variables it shares with the test have to be
    // static.
    static uint32 api = 0;
    static const GFXDevice* asked = nullptr;
    // Only the address matters. It is passed through System to the query and compared there, and
    // no member of a GFXDevice is read through it.
    alignas(16) static const unsigned char kDeviceStorage[16] = {};
    const GFXDevice* device = reinterpret_cast<const GFXDevice*>(kDeviceStorage);
    // Until a device installs its query nothing says the context is of OpenGL ES 2.0.
    EXPECT_EQ(System::GetPreferredGraphicsDeviceType(device), System::kGraphicsDeviceTypeGLES);
    System::SetContextAPIQuery([](const GFXDevice& queried) {
        asked = &queried;
        return api;
    });
    struct Case
    {
        uint32 iAPI;
        uint32 iType;
    };
    // Only an API value of 2 selects the GLES2 back end; 0 and 1 stay with GLES.
    for (const Case& c : {Case{0, System::kGraphicsDeviceTypeGLES}, Case{1, System::kGraphicsDeviceTypeGLES}, Case{2, System::kGraphicsDeviceTypeGLES2}})
    {
        SCOPED_TRACE(c.iAPI);
        api = c.iAPI;
        asked = nullptr;
        EXPECT_EQ(System::GetPreferredGraphicsDeviceType(device), c.iType);
        // Shows that the query ran for this case and was given the very device asked about, not
        // some current one.
        EXPECT_EQ(asked, device);
    }
    // Without a device there is no context to read.
    asked = nullptr;
    // The query must not run at all here, since it takes a reference and there is nothing to refer
    // to. `asked` staying null proves that.
    EXPECT_EQ(System::GetPreferredGraphicsDeviceType(nullptr), System::kGraphicsDeviceTypeGLES);
    EXPECT_EQ(asked, nullptr);
    System::SetContextAPIQuery(nullptr);
    EXPECT_EQ(System::GetPreferredGraphicsDeviceType(device), System::kGraphicsDeviceTypeGLES);
}

// Font files come from the platform's search by family; without one there are none.
TEST(System, SystemFontFilesComeFromThePlatformsSearch)
{
    EXPECT_STREQ(System::GetDefaultSystemFontName(), "DejaVu Sans");
    String path;
    EXPECT_FALSE(System::HasSystemFontFiles(String("DejaVu Sans"), path));
    // The finder fills in a path even for a family it does not know, so the checks below show that
    // its return value decides the answer, not the text it wrote.
    System::SetSystemFontFinder([](const String& family, String& found) {
        found = "/fonts/";
        found += family;
        return family == String("Known");
    });
    EXPECT_TRUE(System::HasSystemFontFiles(String("Known"), path));
    EXPECT_STREQ(path.GetBuffer(), "/fonts/Known");
    EXPECT_FALSE(System::HasSystemFontFiles(String("Other"), path));
    // Without this the finder would go on answering for later tests.
    System::SetSystemFontFinder(nullptr);
}
TEST(System, OSVersionFromTheReleaseNumbers)
{
    struct Case
    {
        const char* pRelease;
        bool bParsed;
        uint32 aVersion[3];
    };
    const Case cases[] = {
        {"6.1.0-13-amd64", true, {6, 1, 0}}, {"5.15", true, {5, 15, 0}},      {"7.0.10", true, {7, 0, 10}},
        {"4", true, {4, 0, 0}},              {"3.10.0.1", true, {3, 10, 0}},   {"2.", true, {2, 0, 0}},
        {"x6.1", false, {0, 0, 0}},          {"", false, {0, 0, 0}},          {"99999999999.1", true, {0xFFFFFFFFu, 1, 0}},
    };
    for (const Case& test : cases)
    {
        // The nines show that all three outputs are written, with zeros when the parse fails.
        uint32 major = 9, minor = 9, patch = 9;
        EXPECT_EQ(System::ParseOSVersion(test.pRelease, major, minor, patch), test.bParsed) << test.pRelease;
        EXPECT_EQ(major, test.aVersion[0]) << test.pRelease;
        EXPECT_EQ(minor, test.aVersion[1]) << test.pRelease;
        EXPECT_EQ(patch, test.aVersion[2]) << test.pRelease;
    }
    EXPECT_EQ(System::GetOSType(), 4u);
    // Name and model depend on the machine, so they only have to be present.
    EXPECT_NE(std::string(System::GetOSName()), "");
    EXPECT_NE(std::string(System::GetDeviceModel()), "");
}

TEST(System, UserFoldersFollowTheXDGRules)
{
    Quorin::Testing::TempFolder folder;
    // One entry relies on $HOME being expanded and the other is absolute, which covers both forms
    // of value.
    folder.Write("config/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\nXDG_PICTURES_DIR=\"/srv/pictures\"\n");
    // The three pointers are the values of the environment variables, null meaning unset; the
    // strings are the folders expected from them.
    struct Case
    {
        const char* pName;
        const char* pDocuments;
        const char* pConfig;
        const char* pData;
        std::string sDocuments;
        std::string sPictures;
        std::string sData;
    };
    // Needs a name of its own: the table keeps the pointer from c_str(), which would dangle if it
    // came from a temporary.
    const std::string config = folder / "config";
    // An absolute variable comes first, then the entry in user-dirs.dirs, then a default below
    // HOME. In the second row documents come from the variable, while pictures, whose variable is
    // unset, still come from the file. In the third the relative config folder is ignored as well,
    // so the file is not found and the defaults apply.
    const Case cases[] = {
        {"user-dirs.dirs", nullptr, config.c_str(), nullptr, "/home/q/Papiers", "/srv/pictures", "/home/q/.local/share"},
        {"variables first", "/mnt/docs", config.c_str(), "/var/data", "/mnt/docs", "/srv/pictures", "/var/data"},
        {"relative values are ignored", "docs", "config", "data", "/home/q/Documents", "/home/q/Pictures", "/home/q/.local/share"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        ScopedEnvironment environment;
        environment.Set("HOME", "/home/q");
        environment.Set("XDG_DOCUMENTS_DIR", test.pDocuments);
        environment.Set("XDG_PICTURES_DIR", nullptr);
        environment.Set("XDG_CONFIG_HOME", test.pConfig);
        environment.Set("XDG_DATA_HOME", test.pData);
        String home, documents, pictures, data;
        EXPECT_TRUE(System::GetHomeDirectory(home));
        EXPECT_STREQ(home.GetBuffer(), "/home/q");
        EXPECT_TRUE(System::GetDocumentsDirectory(documents));
        EXPECT_EQ(documents.GetBuffer(), test.sDocuments);
        EXPECT_TRUE(System::GetPicturesDirectory(pictures));
        EXPECT_EQ(pictures.GetBuffer(), test.sPictures);
        EXPECT_TRUE(System::GetUserDataFolder(data));
        EXPECT_EQ(data.GetBuffer(), test.sData);
    }
    ScopedEnvironment environment;
    // With neither the variable nor HOME there is nothing to build a path on, so the call fails.
    environment.Set("HOME", nullptr);
    environment.Set("XDG_DOCUMENTS_DIR", nullptr);
    environment.Set("XDG_CONFIG_HOME", nullptr);
    String documents;
    EXPECT_FALSE(System::GetDocumentsDirectory(documents));
}

// One identifier per install: kept in the data folder, the same across runs, another for another install.
TEST(System, TheDeviceIdentifierIsRandomPerInstallAndKept)
{
    Quorin::Testing::TempFolder first, second;
    ScopedEnvironment environment;
    // Acts like a new run of the program for the given data folder. The cached identifier has to
    // be forgotten before asking again, otherwise the old one would be returned and the folder
    // never consulted.
    auto identifierIn = [&](const std::string& folder) {
        environment.Set("XDG_DATA_HOME", folder.c_str());
        System::ForgetDeviceUniqueIdentifier();
        return std::string(System::GetDeviceUniqueIdentifier());
    };
    const std::string identifier = identifierIn(first.Path());
    ASSERT_EQ(identifier.size(), 32u);
    EXPECT_EQ(identifier.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Cached for the process, and read back by a later run.
    EXPECT_EQ(std::string(System::GetDeviceUniqueIdentifier()), identifier);
    // The cache was dropped in between, so an equal identifier can only have come from the stored
    // file.
    EXPECT_EQ(identifierIn(first.Path()), identifier);
    const std::string stored = first / "Quorin/DeviceIdentifier";
    EXPECT_TRUE(std::filesystem::exists(stored));
    EXPECT_NE(identifierIn(second.Path()), identifier);

    // A damaged file is replaced by a new identity.
    first.Write("Quorin/DeviceIdentifier", "not an identity");
    const std::string replaced = identifierIn(first.Path());
    EXPECT_NE(replaced, identifier);
    // Reading it again gives the same text, so the replacement was written to the file and not
    // just kept in memory.
    EXPECT_EQ(identifierIn(first.Path()), replaced);

    // Nowhere to keep it: an identifier for this run, and a warning.
    Testing::LogRecorder log;
    first.Write("file", "x");
    // The data folder is an ordinary file here, so no folder can be created below it and storing
    // must fail.
    const std::string unkept = identifierIn(first / "file");
    EXPECT_EQ(unkept.size(), 32u);
    EXPECT_EQ(Testing::LogRecorder::CountBeginningWith("Device identifier: cannot store it"), 1u);
    // Drops the identifier that was not stored, so a later caller does not get it from the cache.
    System::ForgetDeviceUniqueIdentifier();
}

TEST(System, TheClipboardIsTheHostsOrNone)
{
    // Old text shows that a failed read clears the argument.
    String text("stale");
    EXPECT_FALSE(System::SetClipboardText(String("x")));
    EXPECT_FALSE(System::GetClipboardText(text));
    EXPECT_TRUE(text.IsEmpty());

    static std::string board;
    // Each callback assigns and then yields true through the comma operator, reporting success
    // even when the text is empty. `board` is static because the lambdas capture nothing.
    System::SetClipboardHost([](const char* value, void*) { return board = value, true; },
                             [](String& value, void*) { return value = board.c_str(), true; }, nullptr);
    EXPECT_TRUE(System::SetClipboardText(String("copied")));
    // An empty text leaves the clipboard as it is.
    EXPECT_TRUE(System::SetClipboardText(String()));
    EXPECT_TRUE(System::GetClipboardText(text));
    EXPECT_STREQ(text.GetBuffer(), "copied");
    board.clear();
    // The host reports success with an empty text, and System still answers that there is nothing
    // on the clipboard.
    EXPECT_FALSE(System::GetClipboardText(text));
    System::SetClipboardHost(nullptr, nullptr, nullptr);
}
}
