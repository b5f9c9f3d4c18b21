// Hands arbitrary bytes to the AI message queue as records from another process, then delivers what
// it accepted to native handlers of a user and an object, which decode every argument they get. On the
// way, the runtime objects that the input's 4-byte words name go away while their messages wait, and
// the same records are queued again as if to new objects of those IDs.

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
class GamePlayer;
}

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

MessageManager* gMessages = nullptr;
AIController* gController = nullptr;
uint32 gHeard = 0;

void Hear(AIInstance&, const AIVariable* arguments, uint32 count, void*)
{
    for (uint32 i = 0; i < count; ++i)
        gHeard += arguments[i].GetType() + uint32(arguments[i].GetStringValue().GetCharCount());
}

// Any target reaches the one controller: every accepted record is decoded to the end.
AIController* Resolve(uint8, uint32, uint32, void*) { return gController; }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::SetEnabled(false);
    Resource* resource = nullptr;
    if (!AIModel::Create(resource))
        return 0;
    AIModel* model = static_cast<AIModel*>(resource);
    model->SetName("M");
    for (const char* handler : {"onHit", "h", "onEvent"})
        model->AddHandler(handler, &Hear, nullptr);
    Script* const noCode[AIState::kHandlerCount] = {};
    model->AddState("Walk", noCode, AIState::kFlagNoEnter | AIState::kFlagNoLoop | AIState::kFlagNoLeave);
    AIVariableTemplate speed;
    speed.oValue.SetNumberValue(1.0f);
    model->AddVariable("speed", speed);
    gController = new AIController(static_cast<Quorin::EngineCore::GamePlayer*>(nullptr));
    gController->AddAIModel(model);
    model->Release();
    gMessages = new MessageManager();
    gMessages->SetTargetResolver(&Resolve, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x100000)
        return 0;
    gMessages->AppendRawMessage(data, uint32(size));
    for (size_t at = 0; at + 4 <= size && at < 4 * (MessageManager::kMaxGoneObjects + 8); at += 4)
        gMessages->ForgetObject(uint32(data[at]) | uint32(data[at + 1]) << 8 | uint32(data[at + 2]) << 16 | uint32(data[at + 3]) << 24);
    gMessages->AppendRawMessage(data, uint32(size));
    gMessages->FlushAIMessages();
    gMessages->Reset();
    return 0;
}
