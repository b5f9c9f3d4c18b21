#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

// Every category the engine writes to the log with, named once. The kernel registers the names of
// 1 to 9 and of the network's; the others stay unnamed in the log, as the lines written with them
// always were.
namespace Quorin::EngineCore::LogCategory
{
inline constexpr uint32 kNone = 0; // packs, plug-ins, cache headers and other start-up lines
inline constexpr uint32 kDebug = 1;
inline constexpr uint32 kRendering = 2;
inline constexpr uint32 kLoadSave = 3;
inline constexpr uint32 kImport = 4;
inline constexpr uint32 kScripting = 5;
inline constexpr uint32 kGame = 6;
inline constexpr uint32 kSound = 7;
inline constexpr uint32 kExport = 8;
inline constexpr uint32 kEditor = 9;
inline constexpr uint32 kEnvironment = 102; // pack loading, download cache, network and player environments
inline constexpr uint32 kSystem = 110;      // the system description
inline constexpr uint32 kApplication = 113; // application loading and start-up description
inline constexpr uint32 kGraphicsDevice = 114;
inline constexpr uint32 kMalformedConfiguration = 115;
inline constexpr uint32 kNetwork = 116;
}
