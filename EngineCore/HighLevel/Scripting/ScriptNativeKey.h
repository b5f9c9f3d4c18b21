#pragma once

#include "EngineCore/QelX/AIFunctionKey.h"

namespace Quorin::EngineCore
{
// The engine's name for the keys plug-ins call it by.
class ScriptNativeKey : public QelX::AIFunctionKey
{
};
}
