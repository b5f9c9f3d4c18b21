#pragma once

#include "EngineCore/HighLevel/Animation/AnimCurve.h"

namespace Quorin::EngineCore
{
// The curve of one track kind of an animation channel; it adds nothing to the curve.
class AnimTrack : public AnimCurve
{
};
}
