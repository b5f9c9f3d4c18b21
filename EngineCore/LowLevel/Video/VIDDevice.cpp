#include "EngineCore/LowLevel/Video/VIDDevice.h"

namespace Quorin::EngineCore
{
void VIDDevice::CloseIfOpen() { bOpen = false; }
}
