/*
 * Exercises the saving, loading and deleting of player environments on disk, and the binary
 * payload they are stored in. Helpers build save files byte by byte and turn values into text, so
 * tests can check the written bytes, read files the game did not write and compare what comes
 * back. Most tests go through the game manager, which joins the player's variables, the game's own
 * saves folder and the payload code; others call the user functions as a script would. What recurs
 * is that a refused or failed operation returns false, logs a line and leaves the old file as it
 * was.
 */
#include "ClientCore/GameManager/EnvironmentPayload.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_User.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Foundation/FileSaver.h"
#include "EngineCore/QelX/AIVariable.h"
#include "EngineCore/LowLevel/Core/Compression.h"
#include "Tests/Support/EnvironmentLines.h"
#include "Tests/Support/GameManagerFixture.h"
#include "Tests/Support/LogRecorder.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <zlib.h>

namespace Quorin::ClientCore
{
namespace
{
using EngineCore::AIVariable;
using EngineCore::Buffer;
using EngineCore::Compression;
using EngineCore::FileSaver;
using EngineCore::String;
using EngineCore::Testing::LogRecorder;
using Quorin::Testing::Boolean;
using Quorin::Testing::Number;
using Quorin::Testing::Text;
using Testing::GameManagerTest;
using Quorin::Testing::List;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error, so two missing files would compare equal.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A save file around a payload: the kind byte, the payload size and the zlib bytes.
std::string SaveFile(uint8 kind, const std::string& payload)
{
    // Room for data that zlib cannot shrink: the payload, a thousandth of it and 64 bytes more, so
    // 1065 bytes for a payload of 1000. The variable produced goes in as that room and comes back
    // as the size used.
    std::string compressed(payload.size() + payload.size() / 1000 + 64, '\0');
    uint32 produced = uint32(compressed.size());
    EXPECT_TRUE(Compression::ZlibCompress(reinterpret_cast<const uint8*>(payload.data()), uint32(payload.size()),
                                          reinterpret_cast<uint8*>(compressed.data()), &produced));
    compressed.resize(produced);
    const uint32 size = uint32(payload.size());
    // The size is that of the payload before compression, lowest byte first: 300 is stored as 2C
    // 01 00 00.
    return std::string{char(kind), char(size), char(size >> 8), char(size >> 16), char(size >> 24)} + compressed;
}

std::string Payload(const std::string& file)
{
    // Unpacks into 64 KiB, so it serves only payloads up to that size. The first five bytes of the
    // file are its header and are stepped over.
    std::string payload(1u << 16, '\0');
    uint32 produced = uint32(payload.size());
    EXPECT_TRUE(Compression::ZlibUncompress(reinterpret_cast<const uint8*>(file.data()) + 5, uint32(file.size() - 5),
                                            reinterpret_cast<uint8*>(payload.data()), &produced));
    payload.resize(produced);
    return payload;
}

// Four bytes, lowest first, whatever the byte order of the machine: Word(3) is 03 00 00 00. Sizes
// that go before a text count its terminator too.
std::string Word(uint32 value) { return std::string{char(value), char(value >> 8), char(value >> 16), char(value >> 24)}; }

// A named entry of the binary payload.
std::string Named(const std::string& name, const std::string& typeAndValue) { return Word(uint32(name.size() + 1)) + name + '\0' + typeAndValue; }


// A readable form of a value, containers included, for comparing what came back.
std::string Described(const AIVariable& value)
{
    // Each kind has its own mark, so that the number 1, the text "1" and true stay apart. Numbers
    // get six decimals and containers are followed inwards: a table of 1.5, "in" and a table
    // holding true reads "[n1.500000,s'in',[true,],]".
    switch (value.GetType())
    {
    case AIVariable::kTypeNumber: return "n" + std::to_string(value.GetNumberValue());
    case AIVariable::kTypeString: return "s'" + std::string(value.GetStringValue().GetBuffer()) + "'";
    case AIVariable::kTypeBoolean: return value.GetBooleanValue() ? "true" : "false";
    case AIVariable::kTypeTable:
    {
        std::string text = "[";
        for (uint32 i = 0; i < value.GetTableValue()->GetCount(); ++i)
            text += Described((*value.GetTableValue())[i]) + ",";
        return text + "]";
    }
    case AIVariable::kTypeObject: return "o" + std::to_string(value.GetObjectSceneID()) + "/" + std::to_string(value.GetObjectID());
    case AIVariable::kTypeHashTable:
    {
        std::string text = "{";
        for (uint32 i = 0; i < value.GetHashTableValue()->GetCount(); ++i)
            text += std::string(value.GetHashTableValue()->GetKeyAt(i).GetBuffer()) + "=" + Described(value.GetHashTableValue()->GetAt(i)) + ",";
        return text + "}";
    }
    case AIVariable::kTypeXML:
    {
        String text;
        value.GetXMLStoredText(text);
        return "x" + std::string(text.GetBuffer());
    }
    default: return "nil";
    }
}

class PlayerEnvironmentTest : public GameManagerTest
{
protected:
    // Answers "absent" for a variable that is not there, which is not the same as one that is
    // there with no value, shown as "nil".
    std::string Variable(const char* name)
    {
        const AIVariable* value = pUser->GetEnvironment().oVariables.Get(name);
        return value ? Described(*value) : "absent";
    }
    // 99 stands for a variable that is not there; the statuses these tests expect are 0 and 1.
    uint16 State(const char* name)
    {
        const AIVariable* value = pUser->GetEnvironment().oVariables.Get(name);
        return value ? value->GetStatus() : 99;
    }
};

TEST_F(PlayerEnvironmentTest, EveryTypeSurvivesSaveLoadAndDelete)
{
    AIVariable table;
    table.SetType(AIVariable::kTypeTable);
    table.GetTableValue()->Add(Number(1.5f));
    table.GetTableValue()->Add(Text("in"));
    AIVariable inner;
    inner.SetType(AIVariable::kTypeTable);
    inner.GetTableValue()->Add(Boolean(true));
    table.GetTableValue()->Add(inner);
    AIVariable object;
    object.SetObjectValue(0x1234u, 0x80000009u);
    AIVariable hash;
    hash.SetType(AIVariable::kTypeHashTable);
    hash.GetHashTableValue()->Add("k", Number(-2.0f));
    hash.GetHashTableValue()->Add("list", table);
    AIVariable xml;
    xml.LoadXMLText("<r a=\"1\"><c>t</c></r>", false);
    // An instruction whose target holds a "?" before its close.
    AIVariable instruction;
    instruction.LoadXMLText("<?%?" "?><r/>", false);

    const std::vector<std::pair<const char*, AIVariable>> values = {
        {"nil", AIVariable()}, {"number", Number(0.25f)}, {"string", Text("iPhone OS")}, {"empty", Text("")},
        {"true", Boolean(true)}, {"false", Boolean(false)}, {"table", table},           {"object", object},
        {"hash", hash},         {"xml", xml},           {"instruction", instruction},
    };
    std::map<std::string, std::string> saved;
    for (const auto& [name, value] : values)
    {
        pUser->SetEnvironmentVariable(name, value);
        // Described before the save, so the comparison later is with the value as it was set and
        // not with anything the save may have changed.
        saved[name] = Described(value);
    }
    ASSERT_TRUE(oManager.SavePlayerEnvironment(pUser, "Slot"));
    EXPECT_TRUE(std::filesystem::exists(SavePath("Slot.kxs")));
    // No temporary file may be left beside the finished save.
    EXPECT_FALSE(std::filesystem::exists(SavePath("Slot.kxs.tmp")));

    pUser->ClearEnvironment();
    // A load replaces the whole environment: this variable is not in the file and must be gone
    // afterwards.
    pUser->SetEnvironmentVariable("stale", Number(9.0f));
    ASSERT_TRUE(oManager.LoadPlayerEnvironment(pUser, "Slot"));
    EXPECT_STREQ(pUser->GetEnvironment().sName.GetBuffer(), "Slot");
    EXPECT_EQ(Variable("stale"), "absent");
    EXPECT_EQ(pUser->GetEnvironment().oVariables.GetCount(), values.size());
    for (const auto& [name, shown] : saved)
    {
        EXPECT_EQ(Variable(name.c_str()), shown) << name;
        EXPECT_EQ(State(name.c_str()), 0) << name;
    }

    ASSERT_TRUE(oManager.DeleteLocalEnvironment("Slot"));
    EXPECT_FALSE(std::filesystem::exists(SavePath("Slot.kxs")));
    // Deleting a second time fails, because the file is no longer there.
    EXPECT_FALSE(oManager.DeleteLocalEnvironment("Slot"));
    LogRecorder log;
    EXPECT_FALSE(oManager.LoadPlayerEnvironment(pUser, "Slot"));
    EXPECT_EQ(log.CountBeginningWith("Failed to load local player environment"), 1u);
}

TEST_F(PlayerEnvironmentTest, PlainValuesKeepTheirByteLayout)
{
    pUser->ClearEnvironment();
    pUser->SetEnvironmentVariable("n", Number(1.0f));
    pUser->SetEnvironmentVariable("s", Text("ab"));
    pUser->SetEnvironmentVariable("b", Boolean(true));
    ASSERT_TRUE(oManager.SavePlayerEnvironment(pUser, "Plain"));
    const std::string file = ReadFile(SavePath("Plain.kxs"));
    ASSERT_GT(file.size(), 5u);
    // Kind 2 marks the binary payload.
    EXPECT_EQ(file[0], 2);
    // The variables are stored as b, n, s although they were set as n, s, b. Type 3 is a boolean
    // in one byte, 1 a number in four (1.0f is 0x3F800000, so 00 00 80 3F) and 2 a text with its
    // size, 3 for "ab" and its terminator. The total is 4 + 8 + 11 + 14 = 37 bytes. Strings with
    // zeros inside are given their length, as they would otherwise end at the first one.
    const std::string expected = Word(3) + Named("b", std::string("\x03\x01", 2)) + Named("n", std::string("\x01\x00\x00\x80\x3f", 5)) +
                                 Named("s", std::string("\x02", 1) + Word(3) + std::string("ab\0", 3));
    EXPECT_EQ(file.substr(1, 4), Word(uint32(expected.size())));
    EXPECT_EQ(Payload(file), expected);
}

TEST_F(PlayerEnvironmentTest, AnEmptyEnvironmentDeletesItsFile)
{
    pUser->SetEnvironmentVariable("x", Number(1.0f));
    ASSERT_TRUE(oManager.SavePlayerEnvironment(pUser, "Gone"));
    ASSERT_TRUE(std::filesystem::exists(SavePath("Gone.kxs")));
    pUser->ClearEnvironment();
    // Saving nothing counts as a success, and it removes the file where an empty one might have
    // been expected.
    EXPECT_TRUE(oManager.SavePlayerEnvironment(pUser, "Gone"));
    EXPECT_FALSE(std::filesystem::exists(SavePath("Gone.kxs")));
}

TEST_F(PlayerEnvironmentTest, FilesWrittenByOthersLoad)
{
    struct Case
    {
        const char* pName;
        std::string sFile;
        std::map<std::string, std::string> oExpected;
    };
    // Kind 1 holds an XML payload, and both other kinds here are read as binary, 7 just like 2. A
    // type byte that is not known gives a variable without a value and does not fail the load. An
    // XML document with no variables yields one entry named __Dummy__, which the count below
    // includes.
    const Case cases[] = {
        {"xml payload", SaveFile(1, "<Doc><VE i=\"0\" n=\"X\"><V t=\"1\" n=\"a\">2</V><V t=\"2\" n=\"b\">hi</V></VE></Doc>"),
         {{"a", "n2.000000"}, {"b", "s'hi'"}}},
        {"xml environment root", SaveFile(1, "<Environnement><V t=\"3\" n=\"c\">true</V></Environnement>"), {{"c", "true"}}},
        {"unknown type byte", SaveFile(2, Word(1) + Named("odd", "\x09")), {{"odd", "nil"}}},
        {"no variable at all", SaveFile(1, "<VE/>"), {{"__Dummy__", "nil"}}},
        {"foreign kind byte reads as binary", SaveFile(7, Word(1) + Named("f", std::string("\x03\x00", 2))), {{"f", "false"}}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        oFolder.Write(SaveName("Other.kxs"), test.sFile);
        // Starts each row empty, so a variable left by the row before cannot satisfy the
        // expectations.
        pUser->ClearEnvironment();
        ASSERT_TRUE(oManager.LoadPlayerEnvironment(pUser, "Other"));
        EXPECT_EQ(pUser->GetEnvironment().oVariables.GetCount(), test.oExpected.size());
        for (const auto& [name, shown] : test.oExpected)
            EXPECT_EQ(Variable(name.c_str()), shown) << name;
    }
}

TEST_F(PlayerEnvironmentTest, OlderSavesFolderIsReadToo)
{
    // The older layout is a hidden folder with a subfolder named after the game's identifier. The
    // file is placed there alone, so the load can succeed only by looking in it.
    oFolder.Write(".saves/" + std::string(oManager.GetGameIdentifierText().GetBuffer()) + "/Old.kxs",
                  SaveFile(2, Word(1) + Named("v", std::string("\x03\x01", 2))));
    ASSERT_TRUE(oManager.LoadPlayerEnvironment(pUser, "Old"));
    EXPECT_EQ(Variable("v"), "true");
}

// Two games built alike but for their names: the second neither reads, replaces nor deletes what
// the first saved under the same name.
TEST_F(PlayerEnvironmentTest, AGameNeverReachesAnotherGamesSaves)
{
    pUser->SetEnvironmentVariable("secret", Text("first game's"));
    ASSERT_TRUE(oManager.SavePlayerEnvironment(pUser, "Progress"));
    // The path and the bytes are taken while the first game is set, because SavePath is expected
    // to name another file once the manager has the other game.
    const std::string victim = SavePath("Progress.kxs");
    const std::string saved = ReadFile(victim);
    // ReadFile gives an empty string for a missing file, so without this check the comparison at
    // the end could pass with no file at all.
    ASSERT_FALSE(saved.empty());

    EngineCore::Game* other = NewOtherGame("Other");
    ASSERT_NE(other, nullptr);
    oManager.SetGame(other, "");
    ASSERT_NE(oManager.GetGameIdentifierText(), String());
    EngineCore::GamePlayer* thief = other->GetPlayer(other->GetMainUserID());
    ASSERT_NE(thief, nullptr);
    EXPECT_FALSE(oManager.LoadPlayerEnvironment(thief, "Progress"));
    EXPECT_EQ(thief->GetEnvironment().oVariables.Get("secret"), nullptr);
    EXPECT_FALSE(oManager.DeleteLocalEnvironment("Progress"));
    thief->SetEnvironmentVariable("secret", Text("planted"));
    // The save itself succeeds: the second game may use the same name, and gets a file of its own
    // for it.
    ASSERT_TRUE(oManager.SavePlayerEnvironment(thief, "Progress"));
    EXPECT_NE(SavePath("Progress.kxs"), victim);
    EXPECT_EQ(ReadFile(victim), saved);
    // The manager gets the fixture's own game back before teardown.
    oManager.SetGame(pGame, "");
}

// A save from before each game had its folder is taken once, by the first game that asks for it.
TEST_F(PlayerEnvironmentTest, ASaveOfTheSharedFolderMovesToTheFirstGameThatLoadsIt)
{
    oFolder.Write("Saves/Shared.kxs", SaveFile(2, Word(1) + Named("v", std::string("\x03\x01", 2))));
    LogRecorder log;
    ASSERT_TRUE(oManager.LoadPlayerEnvironment(pUser, "Shared"));
    EXPECT_EQ(Variable("v"), "true");
    EXPECT_EQ(log.CountBeginningWith("Moved the shared player environment"), 1u);
    // The file is moved, not copied. Had it stayed in the shared folder, a second game could load
    // it as well.
    EXPECT_FALSE(std::filesystem::exists(oFolder / "Saves/Shared.kxs"));
    EXPECT_TRUE(std::filesystem::exists(SavePath("Shared.kxs")));

    // The game's own file wins over one that turns up in the shared folder later.
    oFolder.Write("Saves/Shared.kxs", SaveFile(2, Word(1) + Named("v", std::string("\x03\x00", 2))));
    // The later shared file holds false, so reading true shows that the value came from the game's
    // own file.
    ASSERT_TRUE(oManager.LoadPlayerEnvironment(pUser, "Shared"));
    EXPECT_EQ(Variable("v"), "true");

    EngineCore::Game* other = NewOtherGame("Other");
    oManager.SetGame(other, "");
    EngineCore::GamePlayer* second = other->GetPlayer(other->GetMainUserID());
    ASSERT_TRUE(oManager.LoadPlayerEnvironment(second, "Shared"));
    // The shared file that the first game passed over is still there, and the second game takes
    // it, false and all.
    EXPECT_EQ(second->GetEnvironment().oVariables.Get("v")->GetBooleanValue(), false);
    oManager.SetGame(pGame, "");
}

TEST_F(PlayerEnvironmentTest, BrokenAndHostileFilesFailWithoutHarm)
{
    // The largest uint32 as a count or size. It is far more than the bytes that follow, and a sum
    // with it could wrap around in 32 bits.
    const std::string huge = Word(0xFFFFFFFFu);
    struct Case
    {
        const char* pName;
        std::string sFile;
    };
    // The rows break one layer each: the file, the five-byte header, the zlib stream, the stored
    // size, and then single counts and sizes inside a payload that unpacks well. The last row has
    // no header of its own, so its letters are read as one: "t" is the kind and "his " a size of
    // 544434536 bytes.
    const Case cases[] = {
        {"empty", ""},
        {"header only", std::string("\x02\x05\x00\x00\x00", 5)},
        {"truncated stream", SaveFile(2, Word(1) + Named("a", "\x01\x00\x00\x00\x00")).substr(0, 12)},
        {"stored size far past the stream", std::string("\x02\xff\xff\xff\x7f", 5) + SaveFile(2, "abc").substr(5)},
        {"stored size too small", std::string("\x02\x01\x00\x00\x00", 5) + SaveFile(2, Word(1) + Named("a", "\x03\x01")).substr(5)},
        {"variable count past the bytes", SaveFile(2, huge)},
        {"name size past the bytes", SaveFile(2, Word(1) + huge)},
        {"string size past the bytes", SaveFile(2, Word(1) + Named("s", "\x02" + huge))},
        {"table count past the bytes", SaveFile(2, Word(1) + Named("t", "\x04" + huge))},
        {"hash count past the bytes", SaveFile(2, Word(1) + Named("h", "\x06" + huge))},
        {"number cut short", SaveFile(2, Word(1) + Named("n", "\x01\x00"))},
        {"garbage", "this is not a save at all"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        oFolder.Write(SaveName("Bad.kxs"), test.sFile);
        LogRecorder log;
        EXPECT_FALSE(oManager.LoadLocalEnvironment("Bad"));
        // An empty file cannot even be read.
        EXPECT_EQ(log.CountBeginningWith("Corrupted local player environment") + log.CountBeginningWith("Failed to load local player environment"), 1u);
        // A failed load must not leave the variables it had read before it met the broken part.
        EXPECT_EQ(oManager.GetEnvironmentTable().GetCount(), 0u);
    }
}

// A save whose payload is one string of `size` payload bytes in all, kept by zlib without
// compression so that its stream is as long as its payload.
std::string UncompressedSaveOfSize(uint32 size)
{
    // The count, the name's size and "s", the type and the string's size take 15 bytes.
    const uint32 text = size - 15;
    std::string payload;
    payload.reserve(size);
    // The name's size is 2, for "s" and its terminator. The three literal bytes are the name, that
    // terminator and type 2, and need an explicit length because of the zero among them.
    payload += Word(1) + Word(2) + std::string("s\0\x02", 3) + Word(text);
    // The stored text size counts the terminator, so one character fewer is appended here and the
    // zero byte follows.
    payload.append(text - 1, 'x');
    payload += '\0';
    uLongf produced = compressBound(uLong(size));
    std::string file(5 + produced, '\0');
    // Level 0 stores the bytes without compressing them. The variable produced holds the room
    // available on entry and the stream's real length afterwards, to which the file is then cut.
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(file.data() + 5), &produced, reinterpret_cast<const Bytef*>(payload.data()), uLong(size), 0), Z_OK);
    file.resize(5 + produced);
    const std::string header{char(2), char(size), char(size >> 8), char(size >> 16), char(size >> 24)};
    // The first five bytes were left free for the header, so this replaces them and keeps the
    // length.
    return file.replace(0, 5, header);
}

TEST_F(PlayerEnvironmentTest, AStoredEnvironmentOfExactly64MiBLoadsAndOneByteMoreIsRefused)
{
    constexpr uint32 kCap = 64u << 20;
    std::string file = UncompressedSaveOfSize(kCap);
    oFolder.Write(SaveName("Big.kxs"), file);
    EXPECT_TRUE(oManager.LoadLocalEnvironment("Big"));
    EXPECT_EQ(oManager.GetEnvironmentTable().GetCount(), 1u);
    // The same stream claiming one byte more is refused before anything is unpacked.
    file[1] = char(kCap + 1);
    // The cap is 0x04000000, whose lowest byte is 0. Setting only that byte to 1 makes the header
    // claim 67108865 bytes while the stream still holds 67108864.
    oFolder.Write(SaveName("Big.kxs"), file);
    LogRecorder log;
    EXPECT_FALSE(oManager.LoadLocalEnvironment("Big"));
    EXPECT_EQ(log.CountBeginningWith("Corrupted local player environment"), 1u);
}

TEST(EnvironmentPayloadTest, DeepTablesAreCutWhereStoredFormsStop)
{
    // Built in place: copying a nested table costs as much as the table.
    AIVariable::HashTable source;
    source.Add("deep", AIVariable());
    AIVariable* level = source.Get("deep");
    // Builds four levels more than the limit's number, hash tables at even depths and tables at
    // odd ones, so both kinds of container are met on the way down. Each gets a single child, so
    // later steps add nothing to a container that the pointer has already passed.
    for (uint32 depth = 0; depth < AIVariable::kMaxStoredDepth + 4; ++depth)
    {
        level->SetType(depth % 2 ? AIVariable::kTypeTable : AIVariable::kTypeHashTable);
        if (AIVariable::Table* table = level->GetTableValue())
            level = &(*table)[table->Add(AIVariable())];
        else
        {
            level->GetHashTableValue()->Add("k", AIVariable());
            level = level->GetHashTableValue()->Get("k");
        }
    }
    Buffer payload;
    // The count goes first, since Read takes it as the number of variables that follow.
    EnvironmentPayload::WriteCount(payload, 1);
    EnvironmentPayload::WriteVariable(payload, "deep", *source.Get("deep"));

    AIVariable::HashTable back;
    ASSERT_TRUE(EnvironmentPayload::Read(payload.GetData(), payload.GetDataSize(), back));
    const AIVariable* value = back.Get("deep");
    ASSERT_NE(value, nullptr);
    // Counts the containers passed until a value has no child. The count is tested before the
    // first element is taken, so an empty container ends the walk.
    uint32 depth = 0;
    for (;; ++depth)
    {
        if (value->GetTableValue() && value->GetTableValue()->GetCount())
            value = &(*value->GetTableValue())[0];
        else if (value->GetHashTableValue() && value->GetHashTableValue()->GetCount())
            value = &value->GetHashTableValue()->GetAt(0);
        else
            break;
    }
    // Containers at depths 0 up to the limit survive, which is the limit plus one, and the next
    // level comes back as nil. With a limit of 8, twelve levels would be built and nine returned.
    EXPECT_EQ(depth, AIVariable::kMaxStoredDepth + 1);
    EXPECT_EQ(value->GetType(), AIVariable::kTypeNil);

    // A payload that nests deeper than that is refused, not followed.
    Buffer hostile;
    EnvironmentPayload::WriteCount(hostile, 1);
    // Only the name, with no type: the first table's type byte follows from the loop below.
    const std::string deep = Named("d", "");
    hostile.AddData(uint32(deep.size()), deep.data());
    // Each five-byte step is a table (type 4) holding one element, and the last byte is a nil
    // inside the innermost. That makes one container more than the deepest form the writer
    // produced above.
    for (uint32 i = 0; i < AIVariable::kMaxStoredDepth + 2; ++i)
        hostile.AddData(5, "\x04\x01\x00\x00\x00");
    hostile.AddData(1, "\x00");
    AIVariable::HashTable refused;
    EXPECT_FALSE(EnvironmentPayload::Read(hostile.GetData(), hostile.GetDataSize(), refused));
}

TEST_F(PlayerEnvironmentTest, NamesStayInsideTheSavesFolder)
{
    // Something to save is needed here, because an empty environment is handled as a delete and
    // not as a write.
    pUser->SetEnvironmentVariable("x", Number(1.0f));
    Buffer content;
    content.AddData(3, "abc");
    // The three environment calls refuse a name with one wording, and the user file call refuses
    // it with another, so the log should hold three lines of the first and one of the second.
    for (const char* name : {"../escape", "/tmp/absolute", "a/../../b", ""})
    {
        SCOPED_TRACE(name);
        LogRecorder log;
        EXPECT_FALSE(oManager.SavePlayerEnvironment(pUser, name));
        EXPECT_FALSE(oManager.LoadLocalEnvironment(name));
        EXPECT_FALSE(oManager.DeleteLocalEnvironment(name));
        EXPECT_FALSE(oManager.SaveUserFile(name, content));
        EXPECT_EQ(log.CountBeginningWith("Refused the player environment name"), 3u);
        EXPECT_EQ(log.CountBeginningWith("Refused the save name"), 1u);
    }
    // An environment is one file of the saves folder itself: no subfolder, no hidden file, no name
    // longer than the file system takes.
    const std::string longName(201, 'n');
    for (const char* name : {"sub/slot", "sub\\slot", ".hidden", "..", longName.c_str()})
    {
        SCOPED_TRACE(name);
        LogRecorder log;
        EXPECT_FALSE(oManager.SavePlayerEnvironment(pUser, name));
        EXPECT_FALSE(oManager.LoadLocalEnvironment(name));
        EXPECT_FALSE(oManager.DeleteLocalEnvironment(name));
        EXPECT_EQ(log.CountBeginningWith("Refused the player environment name"), 3u);
    }
    // 200 characters are taken and 201 were refused above, which fixes the limit on both sides.
    EXPECT_TRUE(oManager.SavePlayerEnvironment(pUser, std::string(200, 'n').c_str()));
    EXPECT_FALSE(std::filesystem::exists(oFolder / "escape.kxs"));
    EXPECT_FALSE(std::filesystem::exists(oFolder / "b"));
}

TEST_F(PlayerEnvironmentTest, PatternsLoadAndSaveOnlyTheirVariables)
{
    pUser->ClearEnvironment();
    pUser->SetEnvironmentVariable("alpha", Number(1.0f));
    pUser->SetEnvironmentVariable("also", Number(2.0f));
    pUser->SetEnvironmentVariable("beta", Number(3.0f));
    ASSERT_TRUE(oManager.SavePlayerEnvironment(pUser, "P"));

    // One variable joins what the file holds.
    pUser->SetEnvironmentVariable("beta", Number(30.0f));
    // Changed in memory but not saved. The load further down still finds 1 for alpha, which shows
    // that saving beta left the file's other variables alone.
    pUser->SetEnvironmentVariable("alpha", Number(10.0f));
    // Through the callback the game was given, as a script's save reaches it.
    pUser->GetEnvironment().sName = "P";
    ASSERT_TRUE(pUser->SaveEnvironmentVariable("beta"));

    pUser->ClearEnvironment();
    pUser->SetEnvironmentVariable("alpha", Number(0.0f));
    pUser->SetEnvironmentVariable("almost", Number(0.0f));
    pUser->SetEnvironmentVariable("beta", Number(0.0f));
    // Four cases in one load. "alpha" is in both places and takes the file's value; "also" is only
    // in the file and is added. "almost" matches the pattern but is not in the file, so it keeps
    // its value and gets status 1. "beta" does not match and is not touched.
    ASSERT_TRUE(oManager.LoadPlayerEnvironmentVariable(pUser, "P", "al*"));
    EXPECT_EQ(Variable("alpha"), "n1.000000");
    EXPECT_EQ(State("alpha"), 0);
    EXPECT_EQ(Variable("also"), "n2.000000");
    EXPECT_EQ(Variable("almost"), "n0.000000");
    EXPECT_EQ(State("almost"), 1);
    EXPECT_EQ(Variable("beta"), "n0.000000");
    EXPECT_EQ(State("beta"), 0);

    ASSERT_TRUE(pUser->LoadEnvironmentVariable("beta"));
    // 30 and not 3: the save of the single variable did reach the file.
    EXPECT_EQ(Variable("beta"), "n30.000000");
}

TEST_F(PlayerEnvironmentTest, ViewportSavesGoToTheSavesFolder)
{
    Buffer content;
    content.AddData(4, "\x01\x02\x03\x04");
    LogRecorder log;
    ASSERT_TRUE(oManager.SaveUserFile("shot.bmp", content));
    // None of the four bytes is zero, so the plain literal compares all of them.
    EXPECT_EQ(ReadFile(SavePath("shot.bmp")), "\x01\x02\x03\x04");
    EXPECT_EQ(log.CountBeginningWith("Write local GamePlayerFile"), 1u);
}

TEST_F(PlayerEnvironmentTest, TheGameForgetsTheCallbacksWhenItGoes)
{
    // Only the manager lets go of the game here. The game and its user live on, so the test can
    // see that no callback into the manager is left behind.
    oManager.SetGame(nullptr, "");
    EXPECT_EQ(pGame->GetSaveEnvironmentVariableCallback().pfnFunction, nullptr);
    EXPECT_EQ(pGame->GetLoadEnvironmentVariableCallback().pfnFunction, nullptr);
    // With the callbacks gone, a script's save has nowhere to go and fails.
    EXPECT_FALSE(pUser->SaveEnvironmentVariable("x"));
    EXPECT_EQ(oManager.GetGameIdentifier(), 0u);
}

// A user function as a script on the user calls it, through the native face: the results as text.
std::vector<std::string> CallUserFunction(EngineCore::GamePlayer* user, const char* name, std::vector<QelX::AIVariable> arguments = {})
{
    using EngineCore::AIScriptAPI_User;
    using EngineCore::ScriptAPIPackage;
    using EngineCore::ScriptHandleTable;
    ScriptHandleTable handles;
    ScriptHandleTable* previous = ScriptHandleTable::GetCurrent();
    // The user can be handed over only as a handle, so a table of its own is made current for the
    // call. The previous one is put back at the end, because this one ends with the function.
    ScriptHandleTable::SetCurrent(&handles);
    QelX::AIVariable handle;
    handle.SetHandleValue(handles.AddHandle(ScriptHandleTable::kKindUser, user));
    // The user's handle goes before the other arguments, as the first thing each function
    // receives.
    arguments.insert(arguments.begin(), handle);
    std::vector<std::string> results;
    const ScriptAPIPackage& package = AIScriptAPI_User::GetInstance();
    // Searches every list of the package for the name. An unknown name calls nothing and gives an
    // empty result, which then differs from any expected list.
    for (uint32 list = 0; list < ScriptAPIPackage::kListCount; ++list)
        for (uint32 i = 0; i < package.GetList(list).iFunctionCount; ++i)
            if (const EngineCore::ScriptAPIFunction& row = package.GetList(list).pFunctions[i]; row.pName == std::string(name))
        {
            // Room for four results, of which the returned count says how many are read. Booleans
            // become "true" or "false"; other results are read as numbers and cut to whole ones,
            // so 1.0 gives "1".
            QelX::AIVariable outputs[4];
            const int count = row.pNativeCallback(int(arguments.size()), arguments.data(), outputs);
            for (int j = 0; j < count; ++j)
                results.push_back(outputs[j].iType == QelX::AIVariable::kTypeBoolean ? (outputs[j].iBoolean ? "true" : "false")
                                                                                       : std::to_string(int(outputs[j].fNumber)));
        }
    ScriptHandleTable::SetCurrent(previous);
    return results;
}

QelX::AIVariable NativeText(const char* text)
{
    QelX::AIVariable value;
    value.SetStringValue(text);
    return value;
}

// What the save, load and delete results and the status read, as a script reads them.
std::vector<std::string> Outcome(EngineCore::GamePlayer* user)
{
    std::vector<std::string> outcome;
    // A getter that is missing or returns nothing makes at(0) throw, so a misspelt name cannot
    // pass as a result.
    for (const char* getter : {"getEnvironmentStatus", "getEnvironmentSaveResult", "getEnvironmentLoadResult"})
        outcome.push_back(CallUserFunction(user, getter).at(0));
    return outcome;
}

TEST_F(PlayerEnvironmentTest, AnEnvironmentSavedByOneGameIsReadBackEqualByTheNext)
{
    AIVariable object;
    object.SetObjectValue(0x42u, 0x80000001u);
    AIVariable hash;
    hash.SetType(AIVariable::kTypeHashTable);
    hash.GetHashTableValue()->Add("k", List({Number(1.0f), Text("v")}));
    AIVariable xml;
    xml.LoadXMLText("<r><c a=\"1\"/></r>", false);
    const std::vector<std::pair<const char*, AIVariable>> values = {
        {"Number", Number(-12.5f)},
        {"String", Text("a <b> & \"c\"")},
        {"Boolean", Boolean(true)},
        {"Table", List({Number(1.0f), Text("two"), Boolean(false), List({List({Number(3.0f)}), List({})})})},
        {"Empty", List({})},
        {"Object", object},
        {"Hash", hash},
        {"XML", xml},
    };
    pUser->ClearEnvironment();
    std::map<std::string, std::string> saved;
    for (const auto& [name, value] : values)
    {
        pUser->SetEnvironmentVariable(name, value);
        saved[name] = Described(value);
    }
    EXPECT_EQ(CallUserFunction(pUser, "setEnvironmentName", {NativeText("Progress")}), std::vector<std::string>{"true"});
    EXPECT_EQ(CallUserFunction(pUser, "saveEnvironment"), std::vector<std::string>{"true"});
    // Status 0, then 1 for the successful save and 0 for a load that has not taken place.
    EXPECT_EQ(Outcome(pUser), (std::vector<std::string>{"0", "1", "0"}));

    // The next run: the same game (by its identifier) read again with another user, with the saves
    // folder as the only link.
    const uint32 identifier = oManager.GetGameIdentifier();
    // The identifier had to be read before this line, because the manager reports 0 once it has no
    // game.
    oManager.SetGame(nullptr, "");
    Tools::GameDescription again;
    again.iGameIdentifier = identifier;
    // The description is registered under the name first, since the game is then read by that
    // name. Sharing the identifier leads it to the same saves.
    EngineCore::Testing::GameFiles::Add("Next", again);
    EngineCore::Game* next = NewOtherGame("Next");
    ASSERT_NE(next, nullptr);
    oManager.SetGame(next, "");
    EngineCore::GamePlayer* user = next->GetPlayer(next->GetMainUserID());
    ASSERT_NE(user, nullptr);
    ASSERT_NE(user, pUser);
    // Must be gone after the load; otherwise it would show up as an extra entry in the comparison
    // below.
    user->SetEnvironmentVariable("stale", Number(1.0f));
    EXPECT_EQ(CallUserFunction(user, "loadEnvironment", {NativeText("Progress")}), std::vector<std::string>{"true"});
    // The results belong to the user, not to the manager: this one has loaded but never saved, the
    // reverse of the first user.
    EXPECT_EQ(Outcome(user), (std::vector<std::string>{"0", "0", "1"}));
    std::map<std::string, std::string> loaded;
    const auto& variables = user->GetEnvironment().oVariables;
    for (uint32 i = 0; i < variables.GetCount(); ++i)
        loaded[variables.GetKeyAt(i).GetBuffer()] = Described(variables.GetAt(i));
    // Comparing whole maps catches lost, changed and additional variables alike.
    EXPECT_EQ(loaded, saved);
}

TEST_F(PlayerEnvironmentTest, AFailedWriteIsAFailedSaveAndTheOldFileStays)
{
    pUser->SetEnvironmentVariable("kept", Number(1.0f));
    ASSERT_TRUE(oManager.SavePlayerEnvironment(pUser, "Slot"));
    const std::string before = ReadFile(SavePath("Slot.kxs"));
    pUser->SetEnvironmentVariable("kept", Number(2.0f));
    // Makes the flush step report error 5 and lets the other steps pass, so the failure comes
    // late, after the file's bytes have been prepared.
    FileSaver::SetFaultHook([](FileSaver::Step step) { return step == FileSaver::Step::kFlush ? 5 : 0; });
    LogRecorder log;
    // Saving takes no name of its own, so the environment has to be named before the call.
    EXPECT_EQ(CallUserFunction(pUser, "setEnvironmentName", {NativeText("Slot")}), std::vector<std::string>{"true"});
    EXPECT_EQ(CallUserFunction(pUser, "saveEnvironment"), std::vector<std::string>{"false"});
    EXPECT_EQ(CallUserFunction(pUser, "saveEnvironmentVariable", {NativeText("kept")}), std::vector<std::string>{"false"});
    // The hook is set on the class and would go on failing later saves, so it is removed before
    // anything else is checked.
    FileSaver::SetFaultHook(nullptr);
    // A failed save is reported as -1, which a script can tell from 0 for no save yet.
    EXPECT_EQ(Outcome(pUser), (std::vector<std::string>{"0", "-1", "0"}));
    // One line for the whole save and one for the single variable.
    EXPECT_EQ(log.CountBeginningWith("Failed to write local player environment"), 2u);
    EXPECT_EQ(ReadFile(SavePath("Slot.kxs")), before);
}

TEST_F(PlayerEnvironmentTest, ASaveLargerThanALoadTakesIsRefusedBeforeWriting)
{
    pUser->SetEnvironmentVariable("kept", Number(1.0f));
    ASSERT_TRUE(oManager.SavePlayerEnvironment(pUser, "Slot"));
    const std::string before = ReadFile(SavePath("Slot.kxs"));
    // One byte more than the 64 MiB a load accepts: the count, the name's size and "s", the type,
    // the text's size, the text and its terminator.
    pUser->ClearEnvironment();
    // The other parts take 4 + 4 + 2 + 1 + 4 = 15 bytes. The text adds 67108849 and its terminator
    // 1, so the payload is 67108865 bytes against a cap of 67108864.
    std::string huge((64u << 20) - 15, 'x');
    pUser->SetEnvironmentVariable("s", Text(huge.c_str()));
    huge.clear();
    LogRecorder log;
    EXPECT_FALSE(oManager.SavePlayerEnvironment(pUser, "Slot"));
    EXPECT_EQ(log.CountBeginningWith("Refused to write local player environment"), 1u);
    EXPECT_EQ(ReadFile(SavePath("Slot.kxs")), before);
}

TEST_F(PlayerEnvironmentTest, AVariableIsNotSavedIntoAFileThatCannotBeRead)
{
    oFolder.Write(SaveName("Slot.kxs"), std::string("\x02\xff\xff\x00\x00broken"));
    const std::string before = ReadFile(SavePath("Slot.kxs"));
    pUser->SetEnvironmentVariable("x", Number(1.0f));
    LogRecorder log;
    // Saving one variable joins it to what the file holds, so the file has to be read first. If
    // that fails, writing would replace the rest of the environment with this one variable, and
    // the save is refused instead.
    EXPECT_FALSE(oManager.SavePlayerEnvironmentVariable(pUser, "Slot", "x"));
    EXPECT_EQ(log.CountBeginningWith("Did not save into local player environment Slot"), 1u);
    EXPECT_EQ(ReadFile(SavePath("Slot.kxs")), before);
    // A file that is not there yet is made with the one variable.
    EXPECT_TRUE(oManager.SavePlayerEnvironmentVariable(pUser, "Fresh", "x"));
    EXPECT_TRUE(std::filesystem::exists(SavePath("Fresh.kxs")));
}

// A script saves an environment while it runs: the save's own copies (the payload and the file
// it is compressed into) count against its scripts' memory limit as any copy does. With room for
// them the file is written whole and reads back equal; with less room than the payload the save is
// refused, the log says why with the limit named, and the old file stays as it was.
TEST_F(PlayerEnvironmentTest, ASaveUnderTheScriptsMemoryLimitIsWholeOrRefusedWithALine)
{
    constexpr uint32 kTextBytes = 3u << 20;
    struct Case
    {
        const char* pName;
        // What the limit leaves for the save, in eighths of the environment's text.
        uint64 iRoomEighths;
        bool bSaved;
    };
    // The text is 3 MiB, so the rows leave 12 MiB, 4.5 MiB and 1.5 MiB. The payload is slightly
    // longer than the text: it fits in the second row, but not together with the buffer for its
    // compressed file.
    const Case cases[] = {
        {"room for the payload and its file", 32, true},
        {"room for the payload, not its file", 12, false},
        {"room for half the payload", 4, false},
    };
    ASSERT_NE(pGame->GetAIRuntime(), nullptr);
    EngineCore::ScriptBudget& budget = pGame->GetAIRuntime()->GetBudget();
    // Kept so that the limit can be put back after each row.
    const size_t limit = budget.GetByteLimit();
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        pUser->ClearEnvironment();
        pUser->SetEnvironmentVariable("old", Number(1.0f));
        EXPECT_EQ(CallUserFunction(pUser, "setEnvironmentName", {NativeText("Full")}), std::vector<std::string>{"true"});
        // A small file saved under the usual limit. It is the one that must still be there
        // unchanged when the larger save is refused.
        ASSERT_TRUE(oManager.SavePlayerEnvironment(pUser, "Full"));
        const std::string before = ReadFile(SavePath("Full.kxs"));
        pUser->ClearEnvironment();
        std::string text(kTextBytes, 't');
        // Changes the first letter of every 4096-byte block, running from a to z and round again,
        // so that a block lost or out of place would usually show when the text is compared.
        for (uint32 i = 0; i < kTextBytes; i += 4096)
            text[i] = char('a' + i / 4096 % 26);
        pUser->SetEnvironmentVariable("text", Text(text.c_str()));
        pUser->SetEnvironmentVariable("count", Number(7.0f));
        // The limit less the bytes left is what is in use now. Adding the row's room to it makes
        // the result independent of how much the game already holds, so the variables have to be
        // set before this line.
        budget.SetByteLimit(limit - budget.GetBytesLeft() + test.iRoomEighths * kTextBytes / 8);
        const std::string named = "memory limit of " + std::to_string(budget.GetByteLimit()) + " bytes";
        LogRecorder log;
        // The call is placed between Enter and Leave so that it counts as a script's run.
        budget.Enter();
        const std::vector<std::string> saved = CallUserFunction(pUser, "saveEnvironment");
        budget.Leave();
        // Put back before the checks, so the load below and the next row run under the usual
        // limit.
        budget.SetByteLimit(limit);
        EXPECT_EQ(saved, std::vector<std::string>{test.bSaved ? "true" : "false"});
        // Ready, and the save's result (the load's is an earlier row's).
        const std::vector<std::string> outcome = Outcome(pUser);
        EXPECT_EQ(outcome[0], "0");
        EXPECT_EQ(outcome[1], test.bSaved ? "1" : "-1");
        if (test.bSaved)
        {
            // Emptied first, so the text and the count can come only from the file just written.
            pUser->ClearEnvironment();
            EXPECT_EQ(CallUserFunction(pUser, "loadEnvironment", {NativeText("Full")}), std::vector<std::string>{"true"});
            // Two, without "old": the new save replaced the earlier file and did not join it.
            EXPECT_EQ(pUser->GetEnvironment().oVariables.GetCount(), 2u);
            EXPECT_EQ(Variable("text"), "s'" + text + "'");
            EXPECT_EQ(Variable("count"), "n7.000000");
            continue;
        }
        EXPECT_EQ(ReadFile(SavePath("Full.kxs")), before);
        size_t refusals = 0;
        // Adds one for each line that both reports the shortage and names the limit in bytes.
        for (const auto& line : LogRecorder::Lines())
            refusals += line.sText.starts_with("Not enough script memory") && line.sText.find(named) != std::string::npos;
        EXPECT_GE(refusals, 1u);
        EXPECT_EQ(log.CountBeginningWith("Did not write local player environment Full: not enough memory"), 1u);
        // The refusal for lack of memory must not be logged as the one for a payload past the load
        // limit.
        EXPECT_EQ(log.CountBeginningWith("Refused to write local player environment"), 0u);
    }
}
}
}
