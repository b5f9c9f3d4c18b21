#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace Quorin::EngineCore
{
bool GFXDevice::Shutdown() { return true; }

void GFXDevice::Flush(bool) {}
}
