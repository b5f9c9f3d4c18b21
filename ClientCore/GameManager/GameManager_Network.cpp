// The network configuration documents of `GameManager`: the servers and the local user's ID.
#include "ClientCore/GameManager/GameManager.h"

#include "ClientCore/Messaging/MessageParser.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameOption.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/KernelNetworkInfos.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <initializer_list>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
// The first of several names that is present: attribute values, or child elements.
const char* FirstAttribute(const XMLNode* element, std::initializer_list<const char*> names)
{
    // The order of the names is the order of preference: with {"u", "url"}, an element that has
    // both gives the value of "u".
    for (const char* name : names)
        if (const char* value = element->GetAttributeValue(name))
            return value;
    return nullptr;
}

const XMLNode* FirstChild(const XMLNode* element, std::initializer_list<const char*> names)
{
    // Preference follows the list, not the document: "N" is taken even when "Network" stands
    // before it.
    for (const char* name : names)
        if (const XMLNode* child = element->GetFirstChild(name))
            return child;
    return nullptr;
}

bool IsOneOf(const String& name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names)
        if (name == candidate)
            return true;
    return false;
}

String AttributeText(const XMLNode* element, std::initializer_list<const char*> names)
{
    // A missing attribute becomes an empty String, so callers test IsEmpty and never handle null.
    const char* value = FirstAttribute(element, names);
    return String(value ? value : "");
}

// Servers and sessions are looked up by this checksum of their text, taken as it stands. The
// callers treat key 0 as "none".
uint32 Key(const String& text) { return Crc32::Compute(text.GetCharCount(), text.GetBuffer(), 0); }

bool IsLocal(const String& address) { return address.Compare("LOCAL", false) == 0; }

// The web server a key selects, given the address and session of the element.
void StoreWebServer(ServerInfos* server, const String& address, const String& session)
{
    if (!server)
        return;
    server->sURL = address;
    server->sCookie = session;
}
}

void GameManager::QueueNetworkConfiguration(const String& text)
{
    // The lock covers only the queue. Parsing and applying are left to ApplyNetworkConfigurations,
    // which takes the same lock to empty it.
    MutexLock lock(oLock);
    aConfigurations.Add(text);
}

void GameManager::QueueNetworkConfigurationFailure()
{
    MutexLock lock(oLock);
    bConfigurationFailed = true;
}

// Takes over what the network callback has queued, texts and failure flag together, then applies
// the texts in the order they arrived.
void GameManager::ApplyNetworkConfigurations()
{
    Array<String, kMemoryTagNone> texts;
    bool failed;
    {
        // The lock is released before any parsing, so queueing never waits for a document to be
        // applied. A text queued after this block waits for the next call.
        MutexLock lock(oLock);
        texts.Copy(aConfigurations);
        aConfigurations.RemoveAll();
        failed = bConfigurationFailed;
        bConfigurationFailed = false;
    }
    NetworkInfos* infos = pNetworkManager ? &pNetworkManager->GetNetworkInfos() : nullptr;
    // Stays set until TakeConfigurationFailure reads it, so several failures before that read are
    // reported once.
    bConfigurationFailureSeen = bConfigurationFailureSeen || failed;
    // The failure is handled before the texts, so a good document from the same batch can still
    // raise the state from None to Known.
    if (failed && infos && infos->iUserState == NetworkInfos::kUserStateWaiting)
        infos->iUserState = NetworkInfos::kUserStateNone;
    for (uint32 i = 0; i < texts.GetCount(); ++i)
    {
        // The document is one member shared by all texts, and ApplyNetworkConfiguration reads it
        // from there. A text that does not parse is skipped and the next one is still tried.
        oDocument.Clear();
        if (MessageParser::ParseXML(oDocument, texts[i].GetBuffer()))
            ApplyNetworkConfiguration();
    }
}

bool GameManager::TakeConfigurationFailure()
{
    // Read and reset without the lock, as in ApplyNetworkConfigurations, so both belong on the
    // same thread.
    const bool failed = bConfigurationFailureSeen;
    bConfigurationFailureSeen = false;
    return failed;
}

// Servers are read before users, because the user part checks whether any server is known.
void GameManager::ApplyNetworkConfiguration()
{
    const XMLNode* root = oDocument.GetRootElement();
    if (!root || !pNetworkManager)
        return;
    NetworkInfos& infos = pNetworkManager->GetNetworkInfos();
    const XMLNode* servers = FirstChild(root, {"N", "Network"});
    for (uint32 i = 0; servers && i < servers->GetChildCount(); ++i)
    {
        const XMLNode* server = servers->GetChildAt(i);
        const String& kind = server->GetName();
        const String address = AttributeText(server, {"u", "url"});
        const String session = AttributeText(server, {"s", "session", "ids"});
        if (IsOneOf(kind, {"S", "SS", "QelServer"}))
        {
            if (address.IsEmpty())
                continue;
            const String name = AttributeText(server, {"n", "name"});
            // The key comes from the name, not the address: two elements with the same name reach
            // the same entry, and the later address replaces the earlier one.
            GameServerInfos* entry = infos.GetGameServer(Key(name));
            if (!entry)
                continue;
            NetworkManager::SplitHostAndPort(address, entry->sHost, entry->iPort);
            entry->sName = name;
            entry->sSession = session;
            // A session already listed keeps its existing SessionInfos, so applying the same
            // document again does not reset it.
            if (const uint32 sessionKey = Key(session); sessionKey && !entry->oSessions.Contains(sessionKey))
                entry->oSessions.Add(sessionKey, SessionInfos{session, 0});
        }
        else if (IsOneOf(kind, {"I", "ES", "EnvServer"}))
        {
            if (address.IsEmpty())
            {
                Log::Warning(LogCategory::kMalformedConfiguration, "Malformed network configuration (Environnement Server address missing).");
                continue;
            }
            // Set before the test for a local address, so the method applies in that case too. A
            // missing method counts as not POST.
            if (pGame)
                pGame->SetOption(kOptionDistantEnvironmentSendMethod, AttributeText(server, {"m", "method"}).Compare("POST", false) == 0, true);
            if (IsLocal(address))
            {
                infos.iEnvironmentServer = 0;
                continue;
            }
            infos.iEnvironmentServer = Key(address);
            // Without a data server of its own, the configuration uses the environment server for
            // data. A data server element further down still replaces this key.
            if (!infos.iDataServer)
                infos.iDataServer = infos.iEnvironmentServer;
            if (ServerInfos* environment = infos.GetEnvironmentServer())
            {
                // The kernel's URL is what the network manager keeps the key in step with.
                if (Kernel::NetworkInfos* kernel = Kernel::GetInstance()->GetNetworkInfos())
                    kernel->sEnvironmentURL = address;
                StoreWebServer(environment, address, session);
            }
        }
        else if (IsOneOf(kind, {"AS", "AuthServer"}))
        {
            if (address.IsEmpty())
            {
                Log::Warning(LogCategory::kMalformedConfiguration, "Malformed network configuration (Authenticate Server address missing).");
                continue;
            }
            // The key is set first, because GetAuthenticateServer takes no argument and has to
            // find the server from it. The data server below follows the same order.
            infos.iAuthenticateServer = Key(address);
            StoreWebServer(infos.GetAuthenticateServer(), address, session);
        }
        else if (IsOneOf(kind, {"DS", "DataServer"}))
        {
            if (address.IsEmpty())
            {
                Log::Warning(LogCategory::kMalformedConfiguration, "Malformed network configuration (Data Server address missing).");
                continue;
            }
            infos.iDataServer = IsLocal(address) ? 0 : Key(address);
            StoreWebServer(infos.GetDataServer(), address, session);
        }
    }

    // A reference, so each change below lands directly in the network infos.
    uint32& state = infos.iUserState;
    const XMLNode* users = FirstChild(root, {"U", "Users"});
    for (uint32 i = 0; users && i < users->GetChildCount(); ++i)
    {
        const XMLNode* user = users->GetChildAt(i);
        if (!IsOneOf(user->GetName(), {"L", "Local"}))
            continue;
        const String id = AttributeText(user, {"idu", "userId"});
        // This value stands for "no valid ID". A missing ID, "INVALID" and text that is not a
        // number all end here, while "42" gives 42. It is set again after a failed conversion in
        // case ToUInt has written to it.
        uint32 value = 0xFFFFFFFFu;
        if (id.IsEmpty())
            Log::Warning(LogCategory::kMalformedConfiguration, "Malformed network configuration (User id missing).");
        else if (id.Compare("INVALID", false) != 0 && !id.ToUInt(&value))
            value = 0xFFFFFFFFu;
        if (value == 0xFFFFFFFFu)
        {
            // Only a waiting login is given up. A user already known stays known when a later
            // element is malformed.
            if (state == NetworkInfos::kUserStateWaiting)
                state = NetworkInfos::kUserStateNone;
            continue;
        }
        // A waiting login becomes known with any valid ID. From None, at least one game or web
        // server must be present as well.
        if (state == NetworkInfos::kUserStateWaiting ||
            (state == NetworkInfos::kUserStateNone && (infos.oGameServers.GetCount() || infos.GetWebServerCount())))
            state = NetworkInfos::kUserStateKnown;
        if (pGame)
        {
            Log::MessageF(LogCategory::kEnvironment, "Local User : %u", value);
            ChangeUserID(pGame->GetMainUserID(), value);
        }
    }
    // Reached still waiting when the document has no local user element, for example one that
    // lists only servers; the wait ends as Known. An invalid ID has already moved the state to
    // None and is not raised here.
    if (state == NetworkInfos::kUserStateWaiting)
        state = NetworkInfos::kUserStateKnown;
}
}
