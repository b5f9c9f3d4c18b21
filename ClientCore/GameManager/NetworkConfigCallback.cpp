#include "ClientCore/GameManager/NetworkConfigCallback.h"

#include "ClientCore/GameManager/GameManager.h"
#include "ClientCore/Messaging/MessageParser.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <algorithm>

namespace Quorin::ClientCore
{
using namespace EngineCore;

int32 NetworkConfigCallback(const uint8* data, int32 size, uint32 total, bool finished, const String&, void*, void* user2)
{
    auto* network = static_cast<NetworkManager*>(user2);
    GameManager* games = network ? network->GetGameManager() : nullptr;
    if (size == -2 || !games)
    {
        if (games)
            games->QueueNetworkConfigurationFailure();
        return -2;
    }
    // Refused as soon as the length or the bytes pass the limit: the rest is never received.
    if (const uint32 announced = std::max(uint32(std::max(size, 0)), total); announced > kMaxNetworkConfigurationSize)
    {
        Log::WarningF(LogCategory::kEnvironment, "Network configuration refused : %u bytes, past the limit of %u", announced, kMaxNetworkConfigurationSize);
        games->QueueNetworkConfigurationFailure();
        return -2;
    }
    // Nothing is read before the last call, which carries the whole document. A call with the
    // header only comes before the body: answering "done" to it would end the transfer unread.
    if (!finished)
        return -16;
    // An answer without a body names no server and no user: the login has failed.
    if (!data)
    {
        games->QueueNetworkConfigurationFailure();
        return 0;
    }
    if (size <= 0)
        return -16;
    String text;
    text.AddData(uint32(size), reinterpret_cast<const char*>(data));
    text.DecodeURL();
    // The document carries session texts: its size goes to the log, never its text.
    Log::MessageF(LogCategory::kEnvironment, "Network Environment (%u bytes)", text.GetCharCount());
    XMLObject document;
    if (!MessageParser::ParseXML(document, text.GetBuffer()))
    {
        Log::Warning(LogCategory::kEnvironment, "incomplete XML : the network configuration is not a whole document");
        games->QueueNetworkConfigurationFailure();
        return size;
    }
    games->QueueNetworkConfiguration(text);
    return 0;
}
}
