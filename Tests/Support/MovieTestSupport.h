#pragma once

#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVPlayerThread.h"
#include "Tests/Support/RecordingTextureHost.h"
#include "Tests/Support/SoundTestSupport.h"
#include "Tools/Movie/OggTheoraWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// Movies load by name from the sound test's root folder into textures of a recording device, and
// play on the sound test's loopback output. The player thread's step is run by the test itself, one
// millisecond at a time, so that the movie clock is exact.
class MovieTest : public SoundTest
{
protected:
    static constexpr float kStep = 0.001f;
    static constexpr uint32 kStepsPerFrame = 16;

    MovieTest() { oTextures.oFactory.SetCreateFunction(MOVMovie::kResourceType, &MOVMovie::Create); }
    ~MovieTest() override
    {
        for (MOVMovie* movie : aMovies)
            movie->Release();
    }

    void WriteMovie(const std::string& name, const std::string& bytes)
    {
        oFolder.Write("Resources/" + std::string(ResourceFactory::GetTypeFolder(MOVMovie::kResourceType)) + name + ".ogg", bytes);
    }
    // Loads a movie through the factory; the test holds it until its end.
    MOVMovie* LoadMovie(const std::string& name)
    {
        auto* movie = static_cast<MOVMovie*>(oTextures.oFactory.GetResource(MOVMovie::kResourceType, String(name.c_str()), String(), false));
        if (movie)
            aMovies.push_back(movie);
        return movie;
    }
    MOVMovie* WriteAndLoadMovie(const std::string& name, const std::string& bytes)
    {
        WriteMovie(name, bytes);
        return LoadMovie(name);
    }

    // One game frame: the player's steps, the draw that asks for the texture, the sound device.
    void PlayFrame(MOVMovie& movie, std::vector<float>* sound = nullptr)
    {
        for (uint32 i = 0; i < kStepsPerFrame; ++i)
            MOVPlayerThread::StepMovie(movie, kStep);
        (void)movie.GetTexture();
        if (!sound)
            return;
        const Vector3 origin(0.0f, 0.0f, 0.0f), forward(0.0f, 0.0f, -1.0f), up(0.0f, 1.0f, 0.0f);
        pDevice->Update(origin, forward, up);
        const size_t at = sound->size();
        sound->resize(at + kRate * kStepsPerFrame / 1000);
        Backend().RenderLoopback(sound->data() + at, uint32(sound->size() - at));
    }

    // The RGB of a texel of the movie's frame buffer (row 0 is the picture's bottom row).
    std::array<int, 3> Texel(const MOVMovie& movie, uint32 column, uint32 row) const
    {
        const uint8* pixel = movie.GetFrameBuffer() + (size_t(row) * movie.GetTextureWidth() + column) * 4;
        return {pixel[0], pixel[1], pixel[2]};
    }
    static bool Near(const std::array<int, 3>& texel, uint32 rgb, int tolerance)
    {
        const int expected[3] = {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)};
        for (int i = 0; i < 3; ++i)
            if (std::abs(texel[i] - expected[i]) > tolerance)
                return false;
        return true;
    }

    RecordingTextureHost oTextures;
    std::vector<MOVMovie*> aMovies;
};
}
