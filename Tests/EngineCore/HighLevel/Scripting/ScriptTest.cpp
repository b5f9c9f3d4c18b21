/*
 * Checks script resources from creation to disk: reading and rewriting the function declaration in
 * their text, gathering words from their compiled chunk, loading, and saving. Plain tests build
 * scripts in memory through NewScript, while the fixture tests work on real files below a
 * temporary folder. A script carries two independent parts, source text in a .lua file and a chunk
 * in a .lub file, so both are checked after loads and failed saves. Scripts are reference counted,
 * and a test releases the ones it obtains.
 */
#include "EngineCore/HighLevel/Scripting/Script.h"

#include "EngineCore/LowLevel/Foundation/FileSaver.h"
#include "Tests/Support/AITestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

// Hands the caller a reference, which the test gives back with Release. Create returns the general
// resource type, hence the cast before the name and text can be set.
Script* NewScript(const char* name, const char* text = "")
{
    Resource* resource = nullptr;
    EXPECT_TRUE(Script::Create(resource));
    Script* script = static_cast<Script*>(resource);
    script->SetName(name);
    script->SetText(text);
    return script;
}

TEST(ScriptTest, IsASaveableEmptyResourceOfKindFive)
{
    Script* script = NewScript("S");
    EXPECT_EQ(script->GetType(), 5u);
    EXPECT_EQ(script->GetStateFlags(), uint32(Resource::kStateSaveable));
    EXPECT_TRUE(script->GetText().IsEmpty());
    EXPECT_EQ(script->GetChunk().GetDataSize(), 0u);
    script->Release();
}

// The name is what stands between the dot and the parenthesis, with spaces before the parenthesis
// dropped: "Guard.onInit ( )" gives "onInit". Without a parenthesis, or with nothing after the
// dot, no name is found and the output string stays empty.
TEST(ScriptTest, TheDeclarationGivesTheFunctionNameAndTakesANewModelName)
{
    struct Case
    {
        const char* pText;
        bool bFound;
        const char* pName;
    };
    const std::vector<Case> cases = {
        {"function Guard.think(a)\nend", true, "think"},
        {"function Guard.onInit ( )\nend", true, "onInit"},
        {"-- no parenthesis\nfunction Guard.think", false, ""},
        {"local x = 1", false, ""},
        {"", false, ""},
        {"function Guard.(a) end", false, ""},
    };
    for (const Case& test : cases)
    {
        Script* script = NewScript("S", test.pText);
        String name;
        EXPECT_EQ(script->GetFunctionName(name), test.bFound) << test.pText;
        EXPECT_EQ(name, test.pName) << test.pText;
        script->Release();
    }

    // Two declarations show that only the first takes the new model name. With no declaration to
    // rewrite, SetModelName reports false.
    Script* script = NewScript("S", "function Guard.think(a)\nend\nfunction Guard.other(b)\nend\n");
    EXPECT_TRUE(script->SetModelName("Hero"));
    EXPECT_EQ(script->GetText(), "function Hero.think(a)\nend\nfunction Guard.other(b)\nend\n");
    script->SetText("no declaration here");
    EXPECT_FALSE(script->SetModelName("Hero"));
    script->Release();
}

TEST(ScriptTest, CollectWordsFindsTheChunksZeroEndedRunsOfLettersAndDigits)
{
    Script* script = NewScript("S");
    // The explicit length 31 keeps the zeros inside the literal, its last one included; built from
    // the bare literal, the string would end after "object". The run of 70 letters is longer than
    // the limit of 64 passed below.
    const std::string chunk = std::string("object\0getParent\0x\0on_Enter\0ab\0", 31) + std::string(70, 'w') + std::string(1, '\0');
    ASSERT_TRUE(script->SetChunk(uint32(chunk.size()), chunk.data()));
    StringHashTable<uint32> words;
    words.Add("kept", 7);
    // With a least length of 3, "x" and "ab" are left out. The underscore in "on_Enter" is skipped
    // without ending the word, so it arrives as "onEnter", and the long run is stored under its
    // first 64 letters.
    EXPECT_EQ(script->CollectWords(3, 64, words), 5u);
    for (const char* word : {"object", "getParent", "onEnter", "kept"})
        EXPECT_TRUE(words.Contains(word)) << word;
    EXPECT_FALSE(words.Contains("x"));
    EXPECT_FALSE(words.Contains("ab"));
    EXPECT_TRUE(words.Contains(String(std::string(64, 'w').c_str())));
    // Collecting adds to the table it is given: an entry already there keeps its value.
    EXPECT_EQ(*words.Get("kept"), 7u);
    script->Release();
}

class ScriptResourceTest : public AITest::AIResourceTest
{
};

TEST_F(ScriptResourceTest, LoadingReadsTheSourceTextAndTheCompiledChunkBesideIt)
{
    const std::string text = "function Guard.think ( ) return 1 end";
    const std::string chunk = AITest::Compile(text, "Enemies/Guard_Function_think");
    oFolder.Write("Enemies/Resources/Scripts/Guard_Function_think.lub", chunk);
    oFolder.Write("Enemies/Resources/Scripts/Guard_Function_think.lua", text);
    oFolder.Write("Enemies/Resources/Scripts/Guard_Function_compiled.lub", chunk);
    oFolder.Write("Enemies/Resources/Scripts/Guard_Function_text.lua", text);
    oFolder.Write("Empty/Resources/Scripts/Blank.lub", "");
    Script* script = Get<Script>("Enemies/Guard_Function_think");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(script->GetChunk().GetData()), script->GetChunk().GetDataSize()), chunk);
    EXPECT_EQ(script->GetText(), text.c_str());
    // Without dropping the chunk first, the size check after Reload could pass on the bytes left
    // from the first load.
    script->ReleaseChunk();
    EXPECT_TRUE(script->Reload());
    EXPECT_EQ(script->GetChunk().GetDataSize(), chunk.size());
    EXPECT_EQ(script->GetText(), text.c_str());
    script->Release();

    // Either file alone loads; which code may run is the runtime's decision.
    Script* compiled = Get<Script>("Enemies/Guard_Function_compiled");
    ASSERT_NE(compiled, nullptr);
    EXPECT_EQ(compiled->GetChunk().GetDataSize(), chunk.size());
    EXPECT_TRUE(compiled->GetText().IsEmpty());
    compiled->Release();
    Script* source = Get<Script>("Enemies/Guard_Function_text");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetChunk().GetDataSize(), 0u);
    EXPECT_EQ(source->GetText(), text.c_str());
    source->Release();

    // A .lub file of zero bytes still loads, as a script with an empty chunk, and is not treated
    // as missing.
    Script* blank = Get<Script>("Empty/Blank");
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->GetChunk().GetDataSize(), 0u);
    blank->Release();

    LogRecorder log;
    EXPECT_EQ(Get<Script>("Missing"), nullptr);
    EXPECT_EQ(Get<Script>("../Outside"), nullptr);
}

// Only a carriage return with no line feed behind it gains one: "a\rb" becomes "a\r\nb", while
// "\r\n" and a lone "\n" stay as they are. The script's own text changes along with the file, so
// memory and disk agree after a save.
TEST_F(ScriptResourceTest, SavingWritesTheTextWithLoneCarriageReturnsMadeLineEnds)
{
    Script* script = NewScript("Saved", "a\rb\r\nc\nd");
    std::filesystem::create_directories(oFolder / "Resources/Scripts");
    EXPECT_TRUE(script->Save(String()));
    EXPECT_EQ(Quorin::Testing::TempFolder::Read(oFolder / ScriptPath("Saved", "lua")), "a\r\nb\r\nc\nd");
    EXPECT_EQ(script->GetText(), "a\r\nb\r\nc\nd");
    script->Release();

    LogRecorder log;
    Script* nowhere = NewScript("Saved", "x");
    EXPECT_FALSE(nowhere->Save((oFolder / "missing/folder/x.lua").c_str()));
    EXPECT_EQ(LogRecorder::CountBeginningWith("Could not save script 'Saved'"), 1u);
    nowhere->Release();
}

TEST_F(ScriptResourceTest, ASaveThatCannotReachTheDiskFailsAndKeepsTheOldFile)
{
    std::filesystem::create_directories(oFolder / "Resources/Scripts");
    const std::string path = oFolder.Write(ScriptPath("Kept", "lua"), "old text");
    const std::string chunkPath = oFolder.Write(ScriptPath("Kept"), "old chunk");
    Script* script = NewScript("Kept", "new text");
    ASSERT_TRUE(script->SetChunk(9, "new chunk"));
    for (const int error : {ENOSPC, EIO})
    {
        // The hook is a plain function pointer, so the lambdas cannot capture the error and each
        // code needs its own. The unary plus turns both into the same pointer type, which the
        // conditional operator requires.
        FileSaver::SetFaultHook(error == ENOSPC ? +[](FileSaver::Step step) { return step == FileSaver::Step::kWrite ? ENOSPC : 0; }
                                                : +[](FileSaver::Step step) { return step == FileSaver::Step::kWrite ? EIO : 0; });
        EXPECT_FALSE(script->Save(String())) << error;
        EXPECT_FALSE(script->SaveChunk(String())) << error;
        // The hook is static and outlives the script, so it must be cleared here or the successful
        // save after the loop would fail too.
        FileSaver::SetFaultHook(nullptr);
        EXPECT_EQ(Quorin::Testing::TempFolder::Read(path), "old text");
        EXPECT_EQ(Quorin::Testing::TempFolder::Read(chunkPath), "old chunk");
    }
    // The same script saves once the fault is gone, so a failed attempt leaves it usable and its
    // new text intact.
    EXPECT_TRUE(script->Save(String()));
    EXPECT_EQ(Quorin::Testing::TempFolder::Read(path), "new text");
    script->Release();
}
}
}
