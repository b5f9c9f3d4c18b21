#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

namespace Quorin::EngineCore
{
GFXMeshInstance::~GFXMeshInstance() = default;
}
