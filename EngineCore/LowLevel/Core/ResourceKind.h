#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

// The resource kinds, named once: the numbers are stored in packs, scene files and script constants.
namespace Quorin::EngineCore::ResourceKind
{
inline constexpr uint32 kNone = 0;
inline constexpr uint32 kTexture = 1;
inline constexpr uint32 kMesh = 2;
inline constexpr uint32 kMaterial = 3;
inline constexpr uint32 kFont = 4;
inline constexpr uint32 kScript = 5;
inline constexpr uint32 kXMLTemplate = 6;
// A kind without a class, folder or extension.
inline constexpr uint32 kNoClass = 7;
inline constexpr uint32 kAIModel = 8;
inline constexpr uint32 kAnimClip = 9;
inline constexpr uint32 kAnimBank = 10;
inline constexpr uint32 kSkeleton = 11;
inline constexpr uint32 kSound = 12;
inline constexpr uint32 kMusic = 13;
inline constexpr uint32 kParticleSystem = 14;
inline constexpr uint32 kHUDCursor = 15;
inline constexpr uint32 kMovie = 16;
inline constexpr uint32 kTextureClip = 17;
inline constexpr uint32 kSoundBank = 18;
inline constexpr uint32 kHUDTemplate = 19;
inline constexpr uint32 kPolygonTrail = 20;
inline constexpr uint32 kTextureCube = 21;
inline constexpr uint32 kRenderMap = 22;
inline constexpr uint32 kHeightMap = 23;
inline constexpr uint32 kPixelMap = 24;
// One past the last kind.
inline constexpr uint32 kCount = 25;
// Every kind, in searches for referenced resources.
inline constexpr uint32 kAny = 0x7FFFFFFF;
}
