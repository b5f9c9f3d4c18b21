/*
 * Feeds game files built in memory to the game factory and checks what the loaded game holds. A
 * GameDescription turned into bytes gives well-formed files of a chosen version, while Bytes
 * appends field after field for exact layouts and damaged data. Both go through Load, which
 * registers the bytes under a name and asks the factory for that game. The tests cover the parts
 * each version holds, the order of fields, references that are dropped, options that act on
 * loading, and files that are refused.
 */
#include "Tests/Support/GameTestSupport.h"

#include "EngineCore/HighLevel/Game/GameFileReader.h"
#include "EngineCore/HighLevel/Input/INPDevice.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "Tests/Support/FileBytes.h"

#include <bit>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
using Quorin::Testing::Bytes;
using Testing::GameFiles;
using Testing::GameTest;
using Testing::LogRecorder;
using Tools::GameDescription;

// A game file that says something in every part.
GameDescription FullDescription(uint8 version)
{
    // The values differ from the defaults of a game, so a part that a version leaves out shows up
    // as 0 or null after loading.
    GameDescription game;
    game.iVersion = version;
    game.iGameIdentifier = 0xC0FFEE;
    game.sIdentityText = "studio";
    game.iIdentityByte = 7;
    game.aUserAIModels.Add("UserAI");
    game.sUserMainObjectModel = "Avatar";
    game.sUserMainCameraModel = "Eye";
    game.aScenes.Add({"Level", 42});
    game.aResources.Add({1, "Wall"});
    game.aModels.Add("Crate");
    GameDescription::EnvironmentVariable score;
    score.sName = "score";
    score.oValue.SetNumberValue(12.5f);
    game.aEnvironment.Add(score);
    game.SetOption(4, 2);
    game.SetOption(24, std::bit_cast<uint32>(-0.25f));
    game.aNativePlugins.Add("com.example.plugin");
    game.aShaderInfos.Add({1, 2, 3, 4});
    Game::ShaderLink link;
    link.aDescriptor[0] = 10;
    link.aDescriptor[3] = 13;
    game.aShaderLinks.Add(link);
    return game;
}

class GameFileTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        // These exist before a test loads a file, since a game looks up its models, scenes and AI
        // models by name while it loads.
        NewModel("Avatar");
        NewModel("Eye", Object::kTypeCamera);
        NewScene("Level");
        // The user AI model the files name, loaded already.
        Resource* model = pKernel->GetResourceFactory()->CreateRegisteredResource(AIModel::kResourceType, "UserAI", String());
        ASSERT_NE(model, nullptr);
        aAIModels.push_back(static_cast<AIModel*>(model));
    }

    // Give each load its own name: for a name already listed the factory returns the listed game.
    // A refused file gives null and adds nothing to aGames, so that list holds loaded games only.
    Game* Load(const std::string& name, const std::string& bytes)
    {
        GameFiles::Add(name, bytes);
        Game* game = pKernel->GetGameFactory()->GetGame(name.c_str());
        if (game)
            aGames.push_back(game);
        return game;
    }
    Game* Load(const std::string& name, const GameDescription& description) { return Load(name, GameFiles::Bytes(description)); }
};

TEST_F(GameFileTest, EachVersionReadsThePartsItHolds)
{
    // 18 is the newest version known; 19 is included to show that a later one is reported but read
    // all the same, with the parts of 18.
    for (uint8 version = 1; version <= 19; ++version)
    {
        SCOPED_TRACE("version " + std::to_string(version));
        LogRecorder log;
        const std::string name = "V" + std::to_string(version);
        Game* game = Load(name, FullDescription(version));
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Loaded game '" + name + "' in "), 1u);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Trying to load file 'Games/" + name + ".gam' which has been saved in a more recent format..."),
                  version > 18 ? 1u : 0u);

        // The comparisons from here give the first version that carries a part. A version 13 file,
        // for example, yields option 4 as 2 but option 24 as 0, since that one comes with 14.
        EXPECT_EQ(game->GetGameIdentifier(), version >= 11 ? 0xC0FFEEu : 0u);
        ASSERT_EQ(game->GetUserAIModelCount(), 1u);
        EXPECT_EQ(game->GetUserAIModelAt(0), aAIModels[0]);
        EXPECT_EQ(game->GetUserMainObjectModel() != nullptr, version >= 3);
        EXPECT_EQ(game->GetUserMainCameraModel() != nullptr, version >= 3);
        ASSERT_EQ(game->GetReferencedSceneCount(), 1u);
        EXPECT_NE(game->GetReferencedScene(aScenes[0]->GetID()), nullptr);
        EXPECT_EQ(game->IsResourceReferenced(1, "Wall"), version >= 5);
        EXPECT_EQ(game->IsModelReferenced("Crate"), version >= 7);
        const AIVariable* score = game->GetEnvironmentTemplate().Get("score");
        EXPECT_EQ(score != nullptr && score->GetNumberValue() == 12.5f, version >= 9);
        EXPECT_EQ(game->GetOption(4), version >= 12 ? 2u : 0u);
        EXPECT_EQ(game->GetOption(24), version >= 14 ? std::bit_cast<uint32>(-0.25f) : 0u);
        EXPECT_EQ(game->GetReferencedNativePlugins().GetCount(), version >= 15 ? 1u : 0u);
        EXPECT_EQ(game->GetShaderInfoCount(), version >= 17 ? 1u : 0u);
        EXPECT_EQ(game->GetShaderLinkCount(), version >= 18 ? 1u : 0u);
        // The same at version 1 and at 19, so the format does not follow the version number; it
        // follows the magic, as the RwI and RwP files below show with 2 and 1.
        EXPECT_EQ(game->GetSaveFormat(), 3u);
    }
}

TEST_F(GameFileTest, AVersion3FileHoldsOneNameAnIgnoredStringTheUserModelsAndSceneNames)
{
    Bytes file;
    file.Str("RwI").U8(3).Str("UserAI").Str("ignored").Str("Avatar").Str("Eye").U32(1).Str("Level");
    Game* game = Load("Three", file.s);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->GetSaveFormat(), 2u);
    EXPECT_EQ(game->GetUserAIModelCount(), 1u);
    EXPECT_NE(game->GetUserMainObjectModel(), nullptr);
    EXPECT_NE(game->GetUserMainCameraModel(), nullptr);
    EXPECT_EQ(game->GetReferencedSceneCount(), 1u);
}

TEST_F(GameFileTest, TheIdentityMovesToTheFrontInVersion16)
{
    const Bytes options = Bytes().U32(1).U32(3).U32(0).U32(1).U32(2).U32(0).U32(0).U32(4).U32(1024).U32(1).U32(0).U32(0).U32(1).U32(1).U32(0);
    const Bytes plugins = Bytes().U32(1).Str("com.example.plugin");
    Bytes fifteen;
    fifteen.Str("RwP").U8(15).U32(0).Str("").Str("").U32(0).U32(0).U32(0).Section(Bytes().U32(0)).Section(options).Section(Bytes());
    // Version 15 has the identity (77, text, 9) between the shared sections and the plugins;
    // version 16 below has it right after the version byte.
    fifteen.U32(77).Str("text").U8(9).Section(plugins);
    Bytes sixteen;
    sixteen.Str("RwX").U8(16).U32(78).Str("text").U8(9).U32(0).Str("").Str("").U32(0).U32(0).U32(0).Section(Bytes().U32(0));
    sixteen.Section(options).Section(Bytes()).Section(plugins);

    // The plugins come last, so finding them also shows that the identity was read at the right
    // place: a misplaced one would shift what follows.
    for (const auto& [name, bytes, identifier] : {std::tuple{"Fifteen", fifteen.s, 77u}, std::tuple{"Sixteen", sixteen.s, 78u}})
    {
        SCOPED_TRACE(name);
        Game* game = Load(name, bytes);
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(game->GetGameIdentifier(), identifier);
        EXPECT_EQ(game->GetOption(4), 3u);
        ASSERT_EQ(game->GetReferencedNativePlugins().GetCount(), 1u);
        EXPECT_EQ(game->GetReferencedNativePlugins()[0], "com.example.plugin");
    }
    EXPECT_EQ(aGames[0]->GetSaveFormat(), 1u);
}

TEST_F(GameFileTest, ShaderProgramDescriptorsStoreEachWordPairHighWordFirst)
{
    Bytes header;
    header.Str("RwX").U8(17).U32(0).Str("").U8(0).U32(0).Str("").Str("").U32(0).U32(0).U32(0).Section(Bytes().U32(0));
    header.Section(Bytes().U32(1).U32(0).U32(0).U32(1).U32(2).U32(0).U32(0).U32(4).U32(1024).U32(1).U32(0).U32(0).U32(1).U32(1).U32(0))
        .Section(Bytes())
        .Section(Bytes().U32(0));
    Bytes seventeen = header;
    seventeen.Section(Bytes().U32(1).U8(5).U8(6).U32(7).U32(8));
    Bytes eighteen = header;
    // The magic string fills the first 7 bytes, its length and three letters, so the byte at index
    // 7 is the version.
    eighteen.s[7] = 18;
    eighteen.Section(Bytes().U32(1).U8(5).U8(6).U32(7).U32(8).U32(2).U8(0).U32(1).U32(2).U32(3).U32(4).U8(1).U32(5).U32(6).U32(7).U32(8));

    Game* game = Load("Seventeen", seventeen.s);
    ASSERT_NE(game, nullptr);
    ASSERT_EQ(game->GetShaderInfoCount(), 1u);
    const Game::ShaderInfo& info = game->GetShaderInfoAt(0);
    EXPECT_EQ(std::vector<uint32>({info.iFirstByte, info.iSecondByte, info.iFirstWord, info.iSecondWord}), std::vector<uint32>({5, 6, 7, 8}));
    EXPECT_EQ(game->GetShaderLinkCount(), 0u);

    game = Load("Eighteen", eighteen.s);
    ASSERT_NE(game, nullptr);
    ASSERT_EQ(game->GetShaderLinkCount(), 2u);
    const Game::ShaderLink& first = game->GetShaderLinkAt(0);
    EXPECT_EQ(first.iKind, 0u);
    // The file holds the pairs (1, 2) and (3, 4), and the words change places within each pair but
    // not between pairs: the game gets 2, 1, 4, 3.
    EXPECT_EQ(std::vector<uint32>(first.aDescriptor, first.aDescriptor + 4), std::vector<uint32>({2, 1, 4, 3}));
    EXPECT_EQ(game->GetShaderLinkAt(1).iKind, 1u);
}

TEST_F(GameFileTest, UserAIModelsAreLoadedByNameOnceAndMissingOnesAreSkipped)
{
    GameDescription description;
    for (const char* name : {"", "UserAI", "Missing", "UserAI"})
        description.aUserAIModels.Add(name);
    LogRecorder log;
    Game* game = Load("Models", description);
    ASSERT_NE(game, nullptr);
    // Four entries give one model: the second UserAI is not added again, and Missing costs a log
    // line but not the load.
    ASSERT_EQ(game->GetUserAIModelCount(), 1u);
    EXPECT_EQ(game->GetUserAIModelAt(0), aAIModels[0]);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Could not load resource 'Missing'"), 1u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Bad resource file name"), 0u);
    // The factory's reference went back: the game and the test hold the model.
    EXPECT_EQ(aAIModels[0]->GetReferenceCount(), 2u);
}

TEST_F(GameFileTest, InvalidReferencesAreDiscardedWithTheirWarningAndTheRestLoad)
{
    NewScene("Second");
    GameDescription description;
    description.aScenes.Add({"", 0});
    description.aScenes.Add({"Level", 1});
    description.aScenes.Add({"Second", 2});
    description.aScenes.Add({"Missing", 3});
    description.aResources.Add({1, "Wall"});
    // A repeat of both type and name is dropped silently; the same name under type 2 is a
    // reference of its own, so two of the four stay.
    description.aResources.Add({1, "Wall"});
    description.aResources.Add({2, "Wall"});
    description.aResources.Add({3, ""});
    description.aModels.Add("");
    description.aNativePlugins.Add("");
    description.aNativePlugins.Add("a.b");
    description.aNativePlugins.Add("a.b");

    LogRecorder log;
    Game* game = Load("References", description);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Invalid Scene reference, discarding it"), 1u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Invalid file reference, discarding it"), 2u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Invalid native plugin reference, discarding it"), 1u);
    // Level, Second, and Missing made unloaded until a user moves in.
    EXPECT_EQ(game->GetReferencedSceneCount(), 3u);
    EXPECT_EQ(game->GetReferencedResources().GetCount(), 2u);
    EXPECT_TRUE(game->IsResourceReferenced(2, "Wall"));
    EXPECT_EQ(game->GetReferencedModels().GetCount(), 0u);
    EXPECT_EQ(game->GetReferencedNativePlugins().GetCount(), 1u);
}

TEST_F(GameFileTest, StoredOptionsTakeEffectAsTheyAreRead)
{
    GameDescription description;
    description.SetOption(12, 1);
    description.SetOption(16, 9);
    LogRecorder log;
    Game* game = Load("Options", description);
    ASSERT_NE(game, nullptr);
    // The test never calls SetOption on the game: reading option 12 as 1 has already turned the
    // input device.
    EXPECT_EQ(pKernel->GetINPDevice()->GetScreenRotation(), -90);
    // An invalid value is reported but kept, so the game still returns 9.
    EXPECT_EQ(game->GetOption(16), 9u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("kOptionDynamicShadowsBufferCount : invalid parameter"), 1u);
    EXPECT_FALSE(description.SetOption(2, 1));
}

TEST_F(GameFileTest, TheTemplateKeepsTheLastValueOfARepeatedNameAndHoldsTables)
{
    Bytes environment;
    // An entry is a name, a type byte and a value. The types used are 1 for a number, 2 for a
    // string, 3 for a boolean and 4 for a table, with 0 for nil inside the table.
    environment.U32(5).Str("name").U8(2).Str("first").Str("name").U8(2).Str("second").Str("flag").U8(3).U8(1);
    // Each table element sits in a section of its own. The entry behind the table shows that
    // reading goes on at the right byte; 0x3F800000 is the bit pattern of 1.0f.
    environment.Str("table").U8(4).U32(2).Section(Bytes().U8(1).U32(0)).Section(Bytes().U8(0)).Str("after").U8(1).U32(0x3F800000);
    Bytes file;
    file.Str("RwX").U8(9).U32(0).Str("").Str("").U32(0).U32(0).U32(0).Section(environment).Section(Bytes());
    Game* game = Load("Environment", file.s);
    ASSERT_NE(game, nullptr);
    const auto& variables = game->GetEnvironmentTemplate();
    // Five entries make four variables, as the second value of name replaced the first.
    ASSERT_EQ(variables.GetCount(), 4u);
    EXPECT_EQ(variables.Get("name")->GetStringValue(), "second");
    EXPECT_TRUE(variables.Get("flag")->GetBooleanValue());
    const AIVariable::Table* table = variables.Get("table")->GetTableValue();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetCount(), 2u);
    EXPECT_EQ((*table)[0].GetType(), AIVariable::kTypeNumber);
    EXPECT_EQ((*table)[1].GetType(), AIVariable::kTypeNil);
    EXPECT_EQ(variables.Get("after")->GetNumberValue(), 1.0f);
}

TEST_F(GameFileTest, RefusedFilesSayWhy)
{
    struct Case
    {
        const char* pName;
        std::string sBytes;
        std::string sWarning;
    };
    // In Count the section's stated size is 4, which covers the count of 1 and nothing of the
    // entry. In Entry it is 6, which ends two bytes into the entry's name. The bytes of the entry
    // do follow in the file, so the reader has to stop at the section's size and not just at the
    // end of the file.
    const std::vector<Case> cases = {
        {"Other", Bytes().Str("RwZ").U8(18).s, "Trying to load game file 'Games/Other.gam' with a bad magic number"},
        {"Long", Bytes().Str("RwXX").U8(18).s, "Trying to load game file 'Games/Long.gam' with a bad magic number"},
        {"Empty", "", "Trying to load game file 'Games/Empty.gam' with a bad magic number"},
        {"Cut", Bytes().Str("RwX").U8(18).U32(0).s, "Game file 'Games/Cut.gam' is truncated or damaged"},
        // A count far beyond the data stops at the data's end.
        {"Huge", Bytes().Str("RwX").U8(2).Str("").Str("").U32(0xFFFFFFFF).Str("Level").s, "Game file 'Games/Huge.gam' is truncated or damaged"},
        // Sections whose content runs past their size: a count, then an entry.
        {"Count", Bytes().Str("RwX").U8(9).U32(0).Str("").Str("").U32(0).U32(0).U32(0).U32(4).U32(1).Str("x").U8(0).U32(0).s,
         "Game file 'Games/Count.gam' is truncated or damaged"},
        {"Entry", Bytes().Str("RwX").U8(9).U32(0).Str("").Str("").U32(0).U32(0).U32(0).U32(6).U32(1).Str("x").U8(0).U32(0).s,
         "Game file 'Games/Entry.gam' is truncated or damaged"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        LogRecorder log;
        EXPECT_EQ(Load(test.pName, test.sBytes), nullptr);
        EXPECT_EQ(LogRecorder::CountBeginningWith(test.sWarning), 1u);
    }
    LogRecorder log;
    // Asked of the factory directly, since Load would first add a file of that name.
    EXPECT_EQ(pKernel->GetGameFactory()->GetGame("Absent"), nullptr);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Cannot open Games/Absent.gam"), 1u);
    // No refused game may stay listed, or a later request for its name would get it.
    EXPECT_EQ(pKernel->GetGameFactory()->GetGameCount(), 0u);
}

TEST_F(GameFileTest, EveryCutOfAFullFileIsRefused)
{
    // Version 18 holds every part, so the cuts fall in all of them. The loop stops one byte short
    // of the full length, which would load.
    const std::string bytes = GameFiles::Bytes(FullDescription(18));
    // Each cut would log its own warning. Muting is static and would outlast the test, and EXPECT,
    // unlike ASSERT, carries on after a failure, so the unmute below is still reached.
    Log::MuteWarnings();
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        SCOPED_TRACE(length);
        EXPECT_EQ(Load("Cut" + std::to_string(length), bytes.substr(0, length)), nullptr);
    }
    Log::UnmuteWarnings();
    EXPECT_EQ(pKernel->GetGameFactory()->GetGameCount(), 0u);
}
}
}
