#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Quorin::EngineCore
{
void SNDDevice::Shutdown() { bInitialized = false; }
}
