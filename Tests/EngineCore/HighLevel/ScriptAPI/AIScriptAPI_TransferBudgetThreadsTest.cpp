// What a game's transfers bring in, played as games do against a real server on 127.0.0.1 (the
// network tests' Python peer) through the client's cache and HTTP client, with the worker thread
// that receives the bodies.
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "Tests/Support/HeapInUse.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ServedGameTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

// What the scripts may hold past what the game holds once it runs, and the bodies its transfers ask
// for: twice that room, a sixteenth of it (a document's parse copies it more than once), or none.
// Eight files the cache keeps in memory take a window of 512 KiB each as their first bytes arrive:
// the room holds them with as much again to spare.
constexpr uint64 kTransferRoom = uint64(8) << 20;
constexpr uint64 kPastRoom = kTransferRoom * 2;
constexpr uint64 kWithinRoom = kTransferRoom / 16;
// What the process may hold past the bound for what no script made (the frames' own work, the
// server's answers waiting in the socket, the log's lines).
constexpr uint64 kTransferSlack = uint64(1) << 20;
// Frames after the transfer settled that the game still plays.
constexpr int kFramesAfter = 5;

// One way a script makes the engine take memory later, on the worker or in the callbacks it hands
// a response to: `pStart` starts it (with `base`, the server's address, and `n`, the body's size),
// `pPoll` reads its status as a number: below 0 failed, 1 done.
struct TransferCase
{
    const char* pWay;
    const char* pStart;
    const char* pPoll;
    // The address a refusal names, after `base`.
    const char* pPath;
    // Whether the body stays in memory once it arrived; a file written to disk holds only what the
    // HTTP client read and the game has not taken yet, which depends on the frames' pace: it is
    // played within the room only.
    bool bHeld = true;
    // Transfers at once, sharing the row's bytes: each refused one says so.
    int iTransfers = 1;
};
// The games' documents: one, and eight received at once.
constexpr const char* kDocumentVariables = "variable document xml\nvariable d1 xml\nvariable d2 xml\nvariable d3 xml\nvariable d4 xml\n"
                                           "variable d5 xml\nvariable d6 xml\nvariable d7 xml\nvariable d8 xml\n";
const TransferCase kTransferCases[] = {
    {"xml.receive", "xml.receive ( this.document ( ), base .. \"/document?size=\" .. n )\n", "xml.getReceiveStatus ( this.document ( ) )",
     "/document"},
    {"cache.addFile (a file kept in memory, in chunks)", "cache.addFile ( \"Quorin@@Cache@@Temp/kept.bin\", base .. \"/chunked?size=\" .. n )\n",
     "cache.getFileStatus ( \"Quorin@@Cache@@Temp/kept.bin\" )", "/chunked"},
    {"cache.addFile (a file kept in memory, without a length)",
     "cache.addFile ( \"Quorin@@Cache@@Temp/kept.bin\", base .. \"/nolength?size=\" .. n )\n", "cache.getFileStatus ( \"Quorin@@Cache@@Temp/kept.bin\" )",
     "/nolength"},
    // Eight at once on as many connections, a quarter of the bytes each: together they meet one
    // bound. Settled once all are: -2 when any was refused.
    {"xml.receive (eight at once)",
     "function Documents ( ) return { this.d1 ( ), this.d2 ( ), this.d3 ( ), this.d4 ( ), this.d5 ( ), this.d6 ( ), this.d7 ( ), this.d8 ( ) } end\n"
     "local a = Documents ( )\n"
     "for i = 1, 8 do xml.receive ( a[i], base .. \"/document?size=\" .. math.floor ( n / 4 ) .. \"&i=\" .. i ) end\n"
     "function AllSettled ( )\n"
     "  local s, a = 1, Documents ( )\n"
     "  for i = 1, 8 do\n"
     "    local k = xml.getReceiveStatus ( a[i] )\n"
     "    if k >= 0 and k < 1 then return 0 end\n"
     "    if k == -2 then s = -2 elseif k ~= 1 and s == 1 then s = k end\n"
     "  end\n"
     "  return s\n"
     "end\n",
     "AllSettled ( )", "/document", true, 8},
    {"cache.addFile (a file written to disk)", "cache.addFile ( \"kept.bin\", base .. \"/file?size=\" .. n )\n", "cache.getFileStatus ( \"kept.bin\" )", "/file",
     false},
};

// Starts the row's transfer on its second frame and polls it each frame after, saying once how it
// settled; "went on" says the game still plays a few frames later.
std::string TransferHandler(const std::string& model, const TransferCase& test, const std::string& base, uint64 size)
{
    return "function " + model + ".onEnterFrame ( )\n"
           "  local n = this.done ( )\n"
           "  this.done ( n + 1 )\n"
           "  if n == 1 then\n"
           "    local base, n = \"" + base + "\", " + std::to_string(size) + "\n" +
           test.pStart +
           "    return\n"
           "  end\n"
           "  if n < 2 then return end\n"
           "  if nSettled then\n"
           "    if n == nSettled + " + std::to_string(kFramesAfter) + " then log.message ( \"went on\" ) end\n"
           "    return\n"
           "  end\n"
           "  local s = " + test.pPoll + "\n"
           "  if s < 0 or s >= 1 then nSettled = n log.message ( \"settled \", s ) end\n"
           "end\n";
}

class AIScriptAPI_TransferBudgetThreadsTest : public Testing::ServedGameTest
{
protected:
    void SetUp() override
    {
        ServedGameTest::SetUp();
        // As many streams as a game may ask for (`application.kOptionNetworkStreams`).
        oNetwork.SetMaxHTTPConnections(8);
    }

    struct Played
    {
        std::string sSettled;
        std::string sLimit;
        int64 iPeak = 0;
        bool bWentOn = false;
    };

    // The row's game played until its transfer settled and a few frames after, its scripts given
    // `kTransferRoom` past what they hold once started.
    Played Play(const std::string& model, const TransferCase& test, uint64 size)
    {
        Played played;
        Game* game = StartWithRoom(model, TransferHandler(model, test, sBase, size), nullptr, kDocumentVariables, kTransferRoom);
        if (!game)
            return played;
        played.sLimit = "memory limit of " + std::to_string(game->GetAIRuntime()->GetBudget().GetByteLimit()) + " bytes";
        const uint64 base = Quorin::Testing::HeapBytesInUse();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!played.bWentOn && std::chrono::steady_clock::now() < deadline)
        {
            Pass(game);
            played.iPeak = std::max<int64>(played.iPeak, int64(Quorin::Testing::HeapBytesInUse()) - int64(base));
            played.bWentOn = LogRecorder::CountBeginningWith("went on") != 0;
        }
        for (const auto& line : LogRecorder::Snapshot())
            if (line.sText.starts_with("settled "))
                played.sSettled = line.sText.substr(8);
        return played;
    }
};

// Each way a script brings a body into the engine (a document, eight at once, a file the cache keeps
// in memory, whether it comes in chunks or without a length) is charged to its scripts as it arrives:
// bodies twice the room left are refused with a line naming the limit and the address, the transfer
// fails as a failed transfer does, the process never holds much more than the room, and the game
// plays on. A body within the room, or one written to disk, arrives whole.
TEST_F(AIScriptAPI_TransferBudgetThreadsTest, WhatATransferBringsInIsChargedToItsScript)
{
    int row = 0;
    for (const TransferCase& test : kTransferCases)
    {
        for (const uint64 size : {kPastRoom, kWithinRoom, uint64(0)})
        {
            const bool past = size > kTransferRoom;
            if (past && !test.bHeld)
                continue;
            SCOPED_TRACE(std::string(test.pWay) + ": " + std::to_string(size) + " bytes");
            LogRecorder log;
            const std::string model = "Transfer" + std::to_string(row++);
            const Played played = Play(model, test, size);
            EXPECT_TRUE(played.bWentOn);
            EXPECT_EQ(played.sSettled, past ? "-2" : "1");
            EXPECT_LE(played.iPeak, int64(kTransferRoom + kTransferSlack));
            const std::string refusal = "Not enough script memory for the transfer of " + sBase + test.pPath + ": ";
            size_t named = 0;
            for (const auto& line : LogRecorder::Snapshot())
                named += line.sText.starts_with(refusal) && line.sText.find(played.sLimit) != std::string::npos;
            if (past)
            {
                EXPECT_GE(named, 1u);
                EXPECT_LE(named, size_t(test.iTransfers));
            }
            else
            {
                EXPECT_EQ(named, 0u);
            }
            pCache->RemoveFile(String("Quorin@@Cache@@Temp/kept.bin"));
            pCache->RemoveFile(String("kept.bin"));
            Game* game = aGames.back();
            aGames.pop_back();
            game->Release();
        }
    }
}
}
}
