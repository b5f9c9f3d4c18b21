#include "EngineCore/HighLevel/Input/INPDevice.h"

namespace Quorin::EngineCore
{
void INPDevice::Update() {}
}
