#pragma once

namespace Quorin::EngineCore
{
// Plays movies and holds the full-screen movie texture; one, owned by the kernel.
class MOVMovieManager
{
public:
    // The frame step of the platform overlay movie player, which this host does not have.
    void Update();
};
}
