#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::ClientCore
{
// Log categories of the network: connections and settings, and the outcome of HTTP requests.
}
