#include "ClientCore/GameManager/NetworkConfigCallback.h"

#include "ClientCore/GameManager/GameManager.h"
#include "ClientCore/Messaging/MessageParser.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::ClientCore
{
using namespace EngineCore;

int32 NetworkConfigCallback(const uint8* data, int32 size, uint32, bool finished, const String&, void*, void* user2)
{
    auto* network = static_cast<NetworkManager*>(user2);
    GameManager* games = network ? network->GetGameManager() : nullptr;
    if (size == -2 || !games)
    {
        if (games)
            games->QueueNetworkConfigurationFailure();
        return -2;
    }
    // Nothing is read before the last call, which carries the whole document. A call with the
    // header only comes before the body: answering "done" to it would end the transfer unread.
    if (!finished)
        return -16;
    if (!data)
        return 0;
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
        return size;
    }
    games->QueueNetworkConfiguration(text);
    return 0;
}
}
