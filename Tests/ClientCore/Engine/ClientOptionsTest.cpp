/*
 * Runs ClientOptions through its whole life: defaults, loading a key=value file with a rule for
 * each key's range, binding to an engine for display modes and language, saving, and the save made
 * by its destructor. Files live in a temporary folder owned by the fixture. SetConfigPath reads an
 * existing file at once, so values set by a test have to come after it. Loading and binding also
 * touch state outside the object, such as the plug-in switches, the log file and the kernel's
 * options, and the tests check that as well.
 */
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Engine/ConfigFile.h"
#include "EngineCore/HighLevel/Game/GameOption.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Foundation/Localization.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "Tests/Support/GameTestSupport.h"
#include "Tests/Support/StandInEngine.h"
#include "Tests/Support/TempFolder.h"

#include <filesystem>
#include <string>

namespace Quorin::ClientCore
{
namespace
{
using EngineCore::Game;
using EngineCore::String;
using EngineCore::System;
using EngineCore::Testing::GameTest;
using Testing::StandInEngine;
using EngineCore::Testing::LogRecorder;

class ClientOptionsTest : public GameTest
{
protected:
    // Screen size, settings folder and plug-in switches are static state that outlives a test.
    // They are put back here so that one test's values do not change what the next one loads or
    // binds.
    void TearDown() override
    {
        System::SetScreenSize(0, 0);
        System::SetSettingsFolder(String());
        EngineCore::PakFile::SetUseExternalPlugins(false);
        EngineCore::PakFile::SetExtractNativePlugins(false);
        GameTest::TearDown();
    }

    // Returns the path, ready to be passed to Load. Calls without a name share one QelClient.cfg.
    std::string Write(const std::string& bytes, const std::string& name = "QelClient.cfg") { return oFolder.Write(name, bytes); }

    // Options declared in a test body are destroyed before this member, so a save made by their
    // destructor still finds the folder.
    Testing::TempFolder oFolder;
};

TEST_F(ClientOptionsTest, DefaultsBeforeAnyFile)
{
    ClientOptions options;
    EXPECT_EQ(options.GetEngine(), nullptr);
    EXPECT_EQ(options.GetRenderLevel(), 2);
    EXPECT_EQ(options.GetAALevel(), 0);
    // The effective level differs from the stored one: a stored 0 counts as 1.
    EXPECT_EQ(options.GetEffectiveAALevel(), 1);
    EXPECT_EQ(options.GetShadowLevel(), 0);
    EXPECT_EQ(options.GetPostRELevel(), 0);
    EXPECT_EQ(options.GetReflectLevel(), 0);
    EXPECT_EQ(options.GetSoundLevel(), 100);
    EXPECT_EQ(options.GetMusicLevel(), 100);
    // A size of 0 means that none was asked for; once a display mode is known, the effective size
    // is taken from that mode.
    EXPECT_EQ(options.GetResWidth(), 0);
    EXPECT_EQ(options.GetResHeight(), 0);
    EXPECT_EQ(options.GetDeviceTuning(), 255u);
    EXPECT_EQ(options.GetCacheSize(), 100);
    EXPECT_EQ(options.GetHTTPConnectionCount(), 1);
    EXPECT_FALSE(options.IsShowLog());
    EXPECT_FALSE(options.IsEmptyCacheOnQuit());
    EXPECT_FALSE(options.IsFullscreen());
    EXPECT_FALSE(options.IsFailsafe());
    EXPECT_TRUE(options.GetConfigPath().IsEmpty());
    EXPECT_EQ(options.GetDisplayModes().GetCount(), 0u);
}

TEST_F(ClientOptionsTest, EachKeyIsReadWithinItsRange)
{
    struct Case
    {
        const char* pLine;
        // A plain function pointer is enough because the readers below capture nothing. They
        // convert each option to int32 so that one table can hold them all.
        int32 (*pfnRead)(const ClientOptions&);
        int32 iExpected;
    };
    // Out of range, as with 7 or -1, gives the default 2. Text that is no number reads as 0, which
    // is a valid level, so "x" gives 0 and not 2.
    auto render = [](const ClientOptions& o) { return o.GetRenderLevel(); };
    // Valid from 0 to 3. A value outside is dropped to 0 and not moved to the nearest limit: 4
    // gives 0, not 3.
    auto aa = [](const ClientOptions& o) { return o.GetAALevel(); };
    auto shadow = [](const ClientOptions& o) { return o.GetShadowLevel(); };
    auto post = [](const ClientOptions& o) { return o.GetPostRELevel(); };
    auto reflect = [](const ClientOptions& o) { return o.GetReflectLevel(); };
    // Reading drops the sign and caps the result at 100: -30 gives 30. The smallest int32 has no
    // positive counterpart in that type, so it needs care of its own; it gives 100.
    auto sound = [](const ClientOptions& o) { return o.GetSoundLevel(); };
    auto music = [](const ClientOptions& o) { return o.GetMusicLevel(); };
    // Sizes are cut to 16 bits without a range check: 66560 - 65536 = 1024, and -1 becomes 65535.
    // The spaces around the key and the value in the ResWidth = 1024 case are ignored.
    auto width = [](const ClientOptions& o) { return int32(o.GetResWidth()); };
    auto height = [](const ClientOptions& o) { return int32(o.GetResHeight()); };
    // Any positive number switches this on, so 5 reads as true, while 0 and -1 read as false.
    auto showLog = [](const ClientOptions& o) { return int32(o.IsShowLog()); };
    // Stricter than ShowLog: 1 switches it on, but 2 does not.
    auto emptyCache = [](const ClientOptions& o) { return int32(o.IsEmptyCacheOnQuit()); };
    auto experimental = [](const ClientOptions& o) { return int32(o.IsExperimentalRendererAllowed()); };
    auto maxFile = [](const ClientOptions& o) { return int32(o.GetCacheMaxFileSize()); };
    // Held between 0 and 65535, unlike the resolution, which wraps: 65536 gives 65535 here and -1
    // gives 0.
    auto cacheSize = [](const ClientOptions& o) { return int32(o.GetCacheSize()); };
    const Case cases[] = {
        {"RenderLevel=0", render, 0},       {"RenderLevel=1", render, 1},         {"RenderLevel=7", render, 2},
        {"RenderLevel=-1", render, 2},      {"RenderLevel=x", render, 0},         {"AALevel=3", aa, 3},
        {"AALevel=4", aa, 0},               {"AALevel=-1", aa, 0},                {"ShadowLevel=1", shadow, 1},
        {"ShadowLevel=2", shadow, 0},       {"PostRELevel=1", post, 1},           {"PostRELevel=-1", post, 0},
        {"ReflectLevel=1", reflect, 1},     {"ReflectLevel=5", reflect, 0},       {"SoundLevel=-30", sound, 30},
        {"SoundLevel=55", sound, 55},       {"SoundLevel=-2147483648", sound, 100}, {"MusicLevel=250", music, 100},
        {"MusicLevel=0", music, 0},         {"ResWidth = 1024 ", width, 1024},    {"ResWidth=66560", width, 1024},
        {"ResWidth=-1", width, 65535},      {"ResHeight=768", height, 768},       {"ShowLog=0", showLog, 0},
        {"ShowLog=5", showLog, 1},          {"ShowLog=-1", showLog, 0},           {"EmptyCacheOnQuit=1", emptyCache, 1},
        {"EmptyCacheOnQuit=2", emptyCache, 0}, {"AllowExperimentalRenderer=1", experimental, 1},
        {"AllowExperimentalRenderer=yes", experimental, 0}, {"CacheMaxFileSize=0", maxFile, 0},
        {"CacheMaxFileSize=4095", maxFile, 4095}, {"CacheMaxFileSize=-3", maxFile, 0},
        {"CacheSize=0", cacheSize, 0},      {"CacheSize=2048", cacheSize, 2048},  {"CacheSize=65535", cacheSize, 65535},
        {"CacheSize=65536", cacheSize, 65535}, {"CacheSize=-1", cacheSize, 0},
    };
    for (const Case& c : cases)
    {
        // All cases share one loop, so the trace is what names the failing key in the test output.
        SCOPED_TRACE(c.pLine);
        ClientOptions options;
        // Something else first, so that a key that is not applied shows.
        options.SetRenderLevel(-5);
        options.SetAALevel(-5);
        options.SetShowLog(true);
        EXPECT_TRUE(options.Load(Write(std::string(c.pLine) + "\n").c_str()));
        EXPECT_EQ(c.pfnRead(options), c.iExpected);
    }
}

TEST_F(ClientOptionsTest, TextAndPackSwitchesAreRead)
{
    // The plug-in switches come from the settings folder's file only.
    System::SetSettingsFolder(String(oFolder.Path().c_str()));
    ClientOptions options;
    // The spaces around the path are not part of the value.
    EXPECT_TRUE(options.Load(Write("UpdatePath=  /updates/here \nExternalPlugins=1\nExtractPlugins=1\n").c_str()));
    EXPECT_STREQ(options.GetUpdatePath().GetBuffer(), "/updates/here");
    EXPECT_TRUE(EngineCore::PakFile::GetUseExternalPlugins());

    // The switch is still on from the load before, so reading false here shows that a value of 2
    // turns it off and is not merely ignored.
    EXPECT_TRUE(options.Load(Write("ExternalPlugins=2\n").c_str()));
    EXPECT_FALSE(EngineCore::PakFile::GetUseExternalPlugins());
}

TEST_F(ClientOptionsTest, TheLastOccurrenceOfAKeyWinsAndUnknownKeysAreSkipped)
{
    ClientOptions options;
    // The two AALevel lines stand apart, with an unknown key between them, and a section heading
    // ends the text. Neither stops the reading or makes the load fail.
    EXPECT_TRUE(options.Load(Write("AALevel=1\nMyGameKey=3\nAALevel=2\n[Display]\n").c_str()));
    EXPECT_EQ(options.GetAALevel(), 2);
}

TEST_F(ClientOptionsTest, AMissingFileChangesNothing)
{
    ClientOptions options;
    // Differs from the default 0, so a load that reset the options would be noticed.
    options.SetAALevel(3);
    // Without a path of its own the load fails; with one it succeeds and applies nothing.
    EXPECT_FALSE(options.Load(""));
    EXPECT_TRUE(options.Load((oFolder / "Missing.cfg").c_str()));
    EXPECT_EQ(options.GetAALevel(), 3);
}

TEST_F(ClientOptionsTest, ADamagedFileGivesWhatItsReadableLinesSay)
{
    // The explicit lengths 6 and 10 count every byte; without the second one, the string would end
    // at the embedded zero byte. The text after \x80 is a separate literal because the hex escape
    // would otherwise take the digit 1 as part of itself. The line of 5000 equals signs checks
    // that an overlong line does not spoil the ones after it.
    const std::string bytes = std::string("\x01\x02\xff=\xfe\n", 6) + std::string("AALevel=\0\n", 10) + "ShadowLevel=1\n" +
                              std::string(5000, '=') + "\n" + "RenderLevel=\x80" + "1\n" + "SoundLevel=12";
    ClientOptions options;
    EXPECT_TRUE(options.Load(Write(bytes).c_str()));
    EXPECT_EQ(options.GetShadowLevel(), 1);
    EXPECT_EQ(options.GetAALevel(), 0);
    // The default is 2, so the 0 shows that the line was applied and its value read as no number.
    EXPECT_EQ(options.GetRenderLevel(), 0);
    // The last line has no line end and is not applied, so the default 100 stays instead of 12.
    EXPECT_EQ(options.GetSoundLevel(), 100);
}

TEST_F(ClientOptionsTest, EffectiveResolutionIsBoundedByTheCurrentMode)
{
    System::SetScreenSize(320, 480);
    // The asked value is set as width and height, and each is bounded by its own side of the
    // 320x480 mode. So 320 gives 320x320, as it fits both sides, 2048 exceeds both and gives the
    // full mode, and 0 asks for nothing and gives the full mode too.
    const struct
    {
        uint16 iAsked;
        uint16 iWidth;
        uint16 iHeight;
    } cases[] = {{0, 320, 480}, {2048, 320, 480}, {320, 320, 320}, {200, 200, 200}};
    for (const auto& c : cases)
    {
        ClientOptions options;
        // Binding has to follow SetScreenSize, because it is what gives the options their current
        // mode.
        options.Bind(StandInEngine());
        options.SetResWidth(c.iAsked);
        options.SetResHeight(c.iAsked);
        EXPECT_EQ(options.GetEffectiveWidth(), c.iWidth) << c.iAsked;
        EXPECT_EQ(options.GetEffectiveHeight(), c.iHeight) << c.iAsked;
    }

    // Without a known mode the asked size holds.
    System::SetScreenSize(0, 0);
    ClientOptions options;
    options.Bind(StandInEngine());
    options.SetResWidth(2048);
    EXPECT_EQ(options.GetEffectiveWidth(), 2048);
}

TEST_F(ClientOptionsTest, BindTakesTheDisplayModesOnlyWithAnEngine)
{
    System::SetScreenSize(640, 960);
    ClientOptions options;
    // Binding to no engine is allowed and leaves the mode list empty, although a screen size is
    // known.
    options.Bind(nullptr);
    EXPECT_EQ(options.GetDisplayModes().GetCount(), 0u);
    options.Bind(StandInEngine());
    ASSERT_EQ(options.GetDisplayModes().GetCount(), 1u);
    EXPECT_EQ(options.GetDisplayModes()[0].iWidth, 640);
    EXPECT_EQ(options.GetDisplayModes()[0].iHeight, 960);
    EXPECT_EQ(options.GetCurrentDisplayMode().iHeight, 960);
    // Binding again replaces the list; if it added to it, the count would be 2.
    options.Bind(StandInEngine());
    EXPECT_EQ(options.GetDisplayModes().GetCount(), 1u);
}

TEST_F(ClientOptionsTest, BindChoosesTheColumnOfTheDeviceLanguage)
{
    ClientOptions options;
    EXPECT_EQ(options.GetLanguage(), 0u);
    // A game without localized texts reads column 1.
    options.Bind(StandInEngine());
    EXPECT_EQ(options.GetLanguage(), 1u);

    EngineCore::Localization& localization = *pKernel->GetLocalization();
    // The number at the end of a Short_Language_Description key is the column, and its text names
    // the language. Title and Credits are ordinary texts that must not be taken for a column.
    const std::pair<const char*, const char*> descriptions[] = {
        {"Short_Language_Description_1", "US"}, {"Short_Language_Description_2", "FR"}, {"Title", "Quorin"}, {"Credits", "Team"}};
    for (const auto& [name, text] : descriptions)
        ASSERT_TRUE(localization.GetBaseTable().Add(EngineCore::Localization::GetKey(name), text));
    const struct
    {
        const char* pCode;
        uint32 iColumn;
    } cases[] = {{"fr_CA", 2}, {"en-us", 1}, {"de", 0}}; // no column of its own: the base texts
    for (const auto& c : cases)
    {
        (void)System::GetLanguageIndex(c.pCode);
        // The call above is made for its effect and its result is dropped: it sets the language
        // that Bind then looks up, so it has to come first. "fr_CA" finds FR in column 2, "en-us"
        // finds US in column 1, and "de" finds neither and gives 0.
        options.Bind(StandInEngine());
        EXPECT_EQ(options.GetLanguage(), c.iColumn) << c.pCode;
    }
    (void)System::GetLanguageIndex("");
    localization.GetBaseTable().RemoveAll();
}

TEST_F(ClientOptionsTest, SaveWritesItsKeysInOrderAndKeepsTheOthers)
{
    // AALevel sits between two keys that the options do not own, which shows whether saving
    // replaces a value in place or moves it to the end.
    const std::string path = Write("[Client]\nMyGameKey=abc\nAALevel=0\nCurrentVersion=2.2.0.6\n");
    System::SetScreenSize(320, 480);
    ClientOptions options;
    options.Bind(StandInEngine());
    options.SetResWidth(200);
    options.SetAALevel(2);
    options.SetShadowLevel(1);
    options.SetSoundLevel(-40);
    options.SetEmptyCacheOnQuit(true);
    // With failsafe on, the saved RenderLevel is 0 although the level was never changed from its
    // default 2.
    options.SetFailsafe(true);
    options.Save(path.c_str(), false);
    // The section line is gone, foreign keys keep their place, AALevel changes where it stood, and
    // missing keys follow in a fixed order. The height was never set, so the mode's 480 is
    // written. The sound level keeps its sign here, although reading the file back would give 40.
    EXPECT_EQ(Testing::TempFolder::Read(path),
              "MyGameKey=abc\nAALevel=2\nCurrentVersion=2.2.0.6\nResWidth=200\nResHeight=480\nRenderLevel=0\nShadowLevel=1\n"
              "PostRELevel=0\nReflectLevel=0\nMusicLevel=100\nSoundLevel=-40\nEmptyCacheOnQuit=1\nCacheSize=100\n");
}

TEST_F(ClientOptionsTest, SaveOnlyWhereItMay)
{
    // Without `always`, a file without entries stays as it is and no path means no file.
    const std::string comments = Write("[Only a section]\n");
    ClientOptions options;
    options.Save(comments.c_str(), false);
    EXPECT_EQ(Testing::TempFolder::Read(comments), "[Only a section]\n");
    options.Save((oFolder / "New.cfg").c_str(), false);
    EXPECT_FALSE(std::filesystem::exists(oFolder / "New.cfg"));
    options.Save("", false);

    // With `always`, the configuration path's file is made.
    const std::string configPath = oFolder / "Config/QelClient.cfg";
    // The Config folder does not exist yet, so the save has to make it along with the file.
    options.SetConfigPath(configPath.c_str());
    options.Save("", true);
    ConfigFile written(1, configPath.c_str());
    // These are the keys that a save always writes: the two sizes, five levels for rendering, two
    // for sound, EmptyCacheOnQuit and CacheSize.
    EXPECT_EQ(written.GetEntryCount(), 11);
}

TEST_F(ClientOptionsTest, SavedOptionsReadBackTheSame)
{
    const std::string path = oFolder / "QelClient.cfg";
    {
        // The inner scope ends this object's life before the second one reads the file, so no
        // value can come from shared memory. Nothing is bound, so 800x600 is saved as asked,
        // without a mode to bound it.
        ClientOptions options;
        options.SetConfigPath(path.c_str());
        options.SetResWidth(800);
        options.SetResHeight(600);
        options.SetRenderLevel(1);
        options.SetAALevel(3);
        options.SetShadowLevel(1);
        options.SetPostRELevel(1);
        options.SetReflectLevel(1);
        options.SetMusicLevel(20);
        options.SetSoundLevel(30);
        options.SetEmptyCacheOnQuit(true);
        options.Save("", true);
    }
    ClientOptions options;
    // There is no call to Load: setting the path alone reads the file.
    options.SetConfigPath(path.c_str());
    EXPECT_EQ(options.GetResWidth(), 800);
    EXPECT_EQ(options.GetResHeight(), 600);
    EXPECT_EQ(options.GetRenderLevel(), 1);
    EXPECT_EQ(options.GetAALevel(), 3);
    EXPECT_EQ(options.GetShadowLevel(), 1);
    EXPECT_EQ(options.GetPostRELevel(), 1);
    EXPECT_EQ(options.GetReflectLevel(), 1);
    EXPECT_EQ(options.GetMusicLevel(), 20);
    EXPECT_EQ(options.GetSoundLevel(), 30);
    EXPECT_TRUE(options.IsEmptyCacheOnQuit());
}

TEST_F(ClientOptionsTest, DestructionSavesOnlyIntoAFileWithEntries)
{
    const std::string path = Write("AALevel=1\n");
    {
        ClientOptions options;
        options.SetConfigPath(path.c_str());
        // Has to come after SetConfigPath, which reads AALevel=1 from the file and would overwrite
        // the 3. The destructor at the end of the scope writes it back.
        options.SetAALevel(3);
    }
    ConfigFile file(1, path.c_str());
    int32 level = 0;
    EXPECT_TRUE(file.GetInt("AALevel", level));
    EXPECT_EQ(level, 3);

    const std::string missing = oFolder / "Missing.cfg";
    {
        ClientOptions options;
        options.SetConfigPath(missing.c_str());
    }
    // Unlike Save with its second argument true, the destructor does not create a file.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(ClientOptionsTest, OtherKeysReachTheKernel)
{
    NewGame();
    const std::string path = Write("MyGameKey=abc\nShowLog=1\nCacheSize=100\nAALevel=1\nExternalPlugins=1\nExtractPlugins=1\n=x\n");
    ClientOptions options;
    options.PassOtherKeysToKernel(path.c_str());
    const auto& passed = pKernel->GetClientOptions();
    std::vector<std::string> keys;
    for (uint32 i = 0; i < passed.GetCount(); ++i)
        keys.push_back(passed.GetKeyAt(i).GetBuffer());
    // ShowLog, AALevel and ExtractPlugins are held back, while CacheSize and ExternalPlugins are
    // passed on although the options read them too. The line "=x" arrives as an entry with an
    // empty key. The order is that of the file.
    EXPECT_EQ(keys, (std::vector<std::string>{"MyGameKey", "CacheSize", "ExternalPlugins", ""}));
    EXPECT_STREQ(passed.GetAt(0).GetBuffer(), "abc");
}

TEST_F(ClientOptionsTest, TheLogFileOpensOnLoadAndReopensEmpty)
{
    const std::string logPath = oFolder / "QelClient.log";
    ClientOptions options;
    // A path alone opens nothing; ShowLog has to be on as well when Load runs.
    options.SetLogFilePath(logPath.c_str());
    EXPECT_TRUE(options.Load(Write("AALevel=1\n").c_str()));
    EXPECT_FALSE(options.HasLogFile());

    // The file loaded next has no ShowLog line, so the value set here survives the load and the
    // log opens.
    options.SetShowLog(true);
    EXPECT_TRUE(options.Load(Write("AALevel=1\n").c_str()));
    ASSERT_TRUE(options.HasLogFile());
    EngineCore::Log::Message(EngineCore::LogCategory::kDebug, "first run");
    // A second file read while the log is open (the one beside the main pack) keeps the run's log.
    EXPECT_TRUE(options.Load(Write("AALevel=1\n").c_str()));
    EngineCore::Log::Message(EngineCore::LogCategory::kDebug, "same run");
    // The log is closed before its text is read, so the comparison does not depend on what is
    // still buffered.
    options.CloseLogFile();
    EXPECT_FALSE(options.HasLogFile());
    const std::string kept = Testing::TempFolder::Read(logPath);
    EXPECT_NE(kept.find("first run"), std::string::npos);
    EXPECT_NE(kept.find("same run"), std::string::npos);
    // Closed, it opens empty again.
    EXPECT_TRUE(options.Load(Write("AALevel=1\n").c_str()));
    EngineCore::Log::Message(EngineCore::LogCategory::kDebug, "second run");
    options.CloseLogFile();
    const std::string text = Testing::TempFolder::Read(logPath);
    EXPECT_EQ(text.find("first run"), std::string::npos);
    EXPECT_NE(text.find("second run"), std::string::npos);

    // A link planted at the log's name is not written through: the log is not opened.
    const std::string victim = oFolder.Write("Victim.txt", "precious");
    const std::string linked = oFolder / "Linked.log";
    // This overload throws when the link cannot be made, so the test fails on a host that does not
    // permit links.
    std::filesystem::create_symlink(victim, linked);
    options.SetLogFilePath(linked.c_str());
    {
        // Has to exist before Load, which reports the failure while it runs. The load itself still
        // succeeds.
        LogRecorder log;
        EXPECT_TRUE(options.Load(Write("AALevel=1\n").c_str()));
        EXPECT_FALSE(options.HasLogFile());
        EXPECT_EQ(LogRecorder::CountBeginningWith("Log file '" + linked + "' could not be opened"), 1u);
    }
    // Opening the log empties an existing file, so unchanged text shows that the target was
    // neither emptied nor written to.
    EXPECT_EQ(Testing::TempFolder::Read(victim), "precious");

    // A log file that cannot be opened leaves the log without one.
    options.SetLogFilePath((oFolder / "no/such/folder/QelClient.log").c_str());
    LogRecorder log;
    EXPECT_TRUE(options.Load(Write("AALevel=1\n").c_str()));
    EXPECT_FALSE(options.HasLogFile());
}

TEST_F(ClientOptionsTest, FullscreenReachesTheFirstGameOnceBound)
{
    Game* game = NewGame();
    ClientOptions options;
    options.SetFullscreen(true);
    EXPECT_TRUE(options.IsFullscreen());
    // Before binding, the flag is kept in the options alone and the game's option stays 0.
    EXPECT_EQ(game->GetOption(EngineCore::kOptionFullscreen), 0u);
    options.Bind(StandInEngine());
    // The flag is already true here, so the setter cannot be relied on to skip an unchanged value:
    // the game's option is checked only after both Bind and this call.
    options.SetFullscreen(true);
    EXPECT_EQ(game->GetOption(EngineCore::kOptionFullscreen), 1u);
    options.SetFullscreen(false);
    EXPECT_EQ(game->GetOption(EngineCore::kOptionFullscreen), 0u);
}
}
}
