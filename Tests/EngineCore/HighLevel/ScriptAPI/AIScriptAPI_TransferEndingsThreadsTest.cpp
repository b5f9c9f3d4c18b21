// How a document's transfer ends, played as games do against a real server on 127.0.0.1 (the network
// tests' Python peer) through the client's cache and HTTP client, with the worker thread that
// receives the bodies: whatever ends it, what it held goes back.
#include "ClientCore/Cache/CacheGameEntry.h"
#include "ClientCore/Network/HTTPConnectionManager.h"
#include "EngineCore/Kernel/KernelHost.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ServedGameTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

constexpr uint64 kEndingMiB = uint64(1) << 20;
// What the scripts may hold past what the game holds once it runs, and the bodies: one that takes an
// eighth of it, one that is parsed (a parse holds a document several times over: the file, its text,
// the tree), one that is sent (the document, its text, the stored copy, the request's), and one past it.
constexpr uint64 kEndingRoom = 64 * kEndingMiB;
constexpr uint64 kEndingBody = 8 * kEndingMiB;
constexpr uint64 kEndingParsedBody = 2 * kEndingMiB;
constexpr uint64 kEndingSentBody = 4 * kEndingMiB;
constexpr uint64 kEndingPastRoom = kEndingRoom + kEndingBody;
// The room is counted in texts of 1 MiB: one more or less is the collector's, not a body's.
constexpr int kEndingTextsMargin = 1;

// How far a transfer goes before its ending: until nothing of it is under way any more (its file
// complete, failed or dropped, no request left), or until the first half of its body arrived (the
// server then holds the rest back).
enum class Reach
{
    kSettled,
    kHalfBody
};

struct Ending
{
    const char* pEnding;
    // Lua run on the frame after the room was first measured, with `base` the server's address and
    // `n` the body's size in bytes.
    const char* pStart;
    uint64 iBody;
    Reach eReach;
    // Lua run on the frame the transfer ends, after it reached its point.
    const char* pEnd = "";
    // What the script was told, when the row asks: "getReceiveStatus" at the ending, "send" as it
    // starts.
    const char* pTold = nullptr;
    // The host stops the game once it quit, and the player starts it again.
    bool bStoppedByHost = false;
    // The temporary files the cache holds once it ended: a failed transfer's document still lives
    // and reads its status there; a new receive has its own.
    uint32 iFilesLeft = 0;
};

// Lua the rows share: the address of a body the server sends half of, and what "getReceiveStatus"
// tells of the document, logged.
constexpr const char* kRowFunctions = "function HalfBody ( base, n ) return base .. \"/trickle?size=\" .. 2 * n .. \"&step=\" .. n .. \"&delay=300\" end\n"
                                      "function Told ( ) log.message ( \"told \", xml.getReceiveStatus ( this.document ( ) ) ) end\n";
constexpr const char* kIntoDocument = "xml.receive ( this.document ( ), base .. \"/document?size=\" .. n )\n";
constexpr const char* kHalfIntoDocument = "xml.receive ( this.document ( ), HalfBody ( base, n ) )\n";
constexpr const char* kIntoDropped = "table.add ( this.docs ( ), xml.newInstance ( ) )\n"
                                     "xml.receive ( table.getAt ( this.docs ( ), 0 ), base .. \"/document?size=\" .. n )\n";

const Ending kEndings[] = {
    {"nothing received, only asked for", "Told ( )\n", 0, Reach::kSettled, "", "-1"},
    {"done and parsed", kIntoDocument, kEndingParsedBody, Reach::kSettled, "Told ( ) xml.empty ( this.document ( ) )\n", "1"},
    {"done and parsed, the smallest document", kIntoDocument, 0, Reach::kSettled, "Told ( )\n", "1"},
    {"done, and it does not parse", "xml.receive ( this.document ( ), base .. \"/file?size=\" .. n )\n", kEndingParsedBody, Reach::kSettled, "Told ( )\n",
     "-3"},
    {"done, and an empty body does not parse", "xml.receive ( this.document ( ), base .. \"/text?body=\" )\n", 0, Reach::kSettled, "Told ( )\n",
     "-3"},
    {"done and never asked for, its document dropped by the script", kIntoDropped, kEndingBody, Reach::kSettled, "table.empty ( this.docs ( ) )\n"},
    {"done and never asked for, the smallest document, dropped by the script", kIntoDropped, 0, Reach::kSettled, "table.empty ( this.docs ( ) )\n"},
    {"its document gone first (made in the call that asked)", "xml.receive ( xml.newInstance ( ), base .. \"/document?size=\" .. n )\n", kEndingBody,
     Reach::kSettled},
    {"failed: the server closed mid-body", "xml.receive ( this.document ( ), base .. \"/chunked?kind=truncated&size=\" .. 2 * n )\n", kEndingBody,
     Reach::kSettled, "Told ( )\n", "-2", false, 1},
    {"failed: the server closed before any byte", "xml.receive ( this.document ( ), base .. \"/close\" )\n", 0, Reach::kSettled, "Told ( )\n", "-2",
     false, 1},
    {"refused mid-body, past the scripts' bound", kIntoDocument, kEndingPastRoom, Reach::kSettled, "Told ( )\n", "-2", false, 1},
    {"a new receive into the same document", kHalfIntoDocument, kEndingBody, Reach::kHalfBody,
     "xml.receive ( this.document ( ), base .. \"/document?size=0\" )\n", nullptr, false, 1},
    {"the game restarted", kHalfIntoDocument, kEndingBody, Reach::kHalfBody, "application.restart ( )\n"},
    {"a scene switched",
     "local o = application.getCurrentUserSceneTaggedObject ( \"Crate\" )\n"
     "object.addAIModel ( o, \"Holder\" )\n"
     "xml.receive ( object.getAIVariable ( o, \"Holder\", \"document\" ), HalfBody ( base, n ) )\n",
     kEndingBody, Reach::kHalfBody, "application.setCurrentUserScene ( \"Other\" )\n"},
    {"the player quit", kHalfIntoDocument, kEndingBody, Reach::kHalfBody, "application.quit ( )\n", nullptr, true},
    {"xml.send, its document gone first",
     "local h = xml.newInstance ( )\n"
     "xml.setElementValue ( xml.getRootElement ( h ), string.rep ( \"x\", n ) )\n"
     "log.message ( \"told \", xml.send ( h, base .. \"/echo\" ) )\n",
     kEndingSentBody, Reach::kSettled, "", "true"},
};

// The texts of 1 MiB the scripts can keep until refused ("room"), on the frame after the game
// started and on the frame after the ending; the row's transfer starts on the frame between and
// ends on the one after it reached its point. A restarted game measures on its new run's frame.
std::string EndingHandler(const std::string& model, const Ending& ending, const std::string& base)
{
    return std::string(kRowFunctions) +
           "function Room ( )\n"
           "  collectgarbage ( \"collect\" )\n"
           "  local kept, made, s = { }, pcall ( string.rep, \"x\", 1048576 )\n"
           "  while made and #kept < 4096 and pcall ( function ( ) kept[#kept + 1] = s .. #kept end ) do end\n"
           "  local n = #kept\n"
           "  kept = nil\n"
           "  collectgarbage ( \"collect\" )\n"
           "  return n\n"
           "end\n"
           "function " + model + ".onEnterFrame ( )\n"
           "  local f = this.done ( )\n"
           "  this.done ( f + 1 )\n"
           "  local base, n = \"" + base + "\", " + std::to_string(ending.iBody) + "\n"
           "  if f == 0 then application.setCurrentUserScene ( \"Level\" )\n"
           "  elseif f == 1 or f == 4 then log.message ( \"room \", Room ( ) )\n"
           "  elseif f == 2 then\n" +
           ending.pStart +
           "    log.message ( \"started\" )\n"
           "  elseif f == 3 then\n" +
           ending.pEnd +
           "    log.message ( \"ended\" )\n"
           "  end\n"
           "end\n";
}

constexpr const char* kEndingVariables = "variable document xml\nvariable docs table\n";

class AIScriptAPI_TransferEndingsThreads : public Testing::ServedGameTest
{
protected:
    void SetUp() override
    {
        ServedGameTest::SetUp();
        // A body the server holds back is ended by the row, never by the client's patience.
        oNetwork.SetTimeout(600);
        WriteCrateScene();
        oRoot.Write("Scenes/Other.scn", "");
        ASSERT_TRUE(Tools::SceneFileWriter::WriteToFile(Tools::SceneDescription(), (oRoot / "Scenes/Other.scn").c_str()));
        BuildModel("Holder", "function Holder.onEnterFrame ( )\nend\n", "variable document xml\n");
    }

    // The cache's temporary files: the documents' transfers.
    std::vector<ClientCore::CacheFileEntry*> TransferFiles() const
    {
        std::vector<ClientCore::CacheFileEntry*> files;
        const ClientCore::CacheGameEntry* table = pCache->GetGameEntry();
        for (uint32 i = 0; table && i < table->GetEntryCount(); ++i)
            if (table->GetEntryAt(i)->sKey.BeginsWith(KernelHost::kTemporaryCacheMarker))
                files.push_back(table->GetEntryAt(i));
        return files;
    }

    // Whether the transfer got as far as `reach`.
    bool Reached(Reach reach) const
    {
        const std::vector<ClientCore::CacheFileEntry*> files = TransferFiles();
        if (reach == Reach::kHalfBody)
        {
            for (const ClientCore::CacheFileEntry* file : files)
                if (file->GetReceived() >= int64(kEndingBody))
                    return true;
            return false;
        }
        for (const ClientCore::CacheFileEntry* file : files)
            if (!file->HasFlags(ClientCore::CacheFileEntry::kFlagComplete | ClientCore::CacheFileEntry::kFlagDropped))
                return false;
        const ClientCore::HTTPConnectionManager* http = oNetwork.GetHTTPConnectionManager();
        return http->GetPendingCount() == 0 && http->GetRunningCount() == 0;
    }

    // Passes until `done`, for a minute at most.
    bool PassUntil(Game* game, const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Pass(game);
        }
        return true;
    }

    struct Played
    {
        std::vector<int> aRooms;
        std::vector<std::string> aTold;
        size_t iFilesLeft = 0;
    };

    // The row's game, its scripts given `kEndingRoom` past what they hold once started, played through
    // its ending.
    Played Play(const std::string& model, const Ending& ending)
    {
        Played played;
        Game* game = StartWithRoom(model, EndingHandler(model, ending, sBase), "Level", kEndingVariables, kEndingRoom);
        if (!game)
            return played;
        EXPECT_TRUE(PassUntil(game, [] { return LogRecorder::CountBeginningWith("started") != 0; }));
        EXPECT_TRUE(PassUntil(nullptr, [&] { return Reached(ending.eReach); })) << "the transfer never reached its point";
        EXPECT_TRUE(PassUntil(game, [] { return LogRecorder::CountBeginningWith("ended") != 0; }));
        if (ending.bStoppedByHost)
        {
            // The frame that tells the game it quits; then the host ends it, and the player starts it again.
            Pass(game);
            EXPECT_TRUE(game->Stop());
            EXPECT_TRUE(game->Start());
        }
        EXPECT_TRUE(PassUntil(game, [] { return LogRecorder::CountBeginningWith("room ") >= 2; }));
        for (const std::string& line : LinesBeginningWith("room "))
            played.aRooms.push_back(std::stoi(line.substr(5)));
        for (const std::string& line : LinesBeginningWith("told "))
            played.aTold.push_back(line.substr(5));
        played.iFilesLeft = TransferFiles().size();
        aGames.pop_back();
        game->Release();
        // The next row starts from an empty cache.
        pCache->BeginGame(pCache->GetGameURL());
        return played;
    }
};

// However a document's transfer ends, the game's room for texts is what it was before the transfer
// began, a frame later: done and parsed, done and never asked for (its document dropped), a body that
// does not parse, a document gone before its body came, a server that closes, a body refused past the
// scripts' bound, a new receive into the same document, a restart, a scene switched, the player
// quitting, a sent document gone before its reply, and a status asked for with nothing received. What
// scripts see of the status stays: a completed transfer parses on the first ask, a failed one reads
// failed. Nothing of an ended transfer is left in the cache but the status of a failed one whose
// document lives.
TEST_F(AIScriptAPI_TransferEndingsThreads, EveryEndingGivesBackWhatTheTransferHeld)
{
    int row = 0;
    for (const Ending& ending : kEndings)
    {
        SCOPED_TRACE(ending.pEnding);
        LogRecorder log;
        const Played played = Play("Endings" + std::to_string(row++), ending);
        if (played.aRooms.size() != 2)
        {
            ADD_FAILURE() << "the room was not measured twice";
            continue;
        }
        // The room is all the scripts were given but the texts' own: what a body takes of it shows.
        EXPECT_GE(played.aRooms[0], int(kEndingRoom / kEndingMiB) - 4);
        EXPECT_NEAR(played.aRooms[1], played.aRooms[0], kEndingTextsMargin);
        EXPECT_EQ(played.aTold, ending.pTold ? std::vector<std::string>{ending.pTold} : std::vector<std::string>{});
        EXPECT_EQ(played.iFilesLeft, ending.iFilesLeft);
    }
}
}
}
