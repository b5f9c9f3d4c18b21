/*
 * Finds movies through the resource factory, by name under the current path prefix or as a
 * temporary resource opened from a path, and passes the registration of movies on to the player
 * thread it owns.
 */
#include "EngineCore/LowLevel/Movie/MOVMovieManager.h"

#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Quorin::EngineCore
{
MOVMovieManager* MOVMovieManager::pInstance = nullptr;

MOVMovieManager::MOVMovieManager() { pInstance = this; }

MOVMovieManager::~MOVMovieManager()
{
    // A manager built later has replaced the pointer, and destroying the earlier one must not take
    // the later one away.
    if (pInstance == this)
        pInstance = nullptr;
}

MOVMovie* MOVMovieManager::LoadMovie(const String& name)
{
    ResourceFactory* factory = CoreServices::GetResourceFactory();
    if (!factory)
        return nullptr;
    String path(CoreServices::GetResourcePathPrefix());
    path += name;
    return static_cast<MOVMovie*>(factory->GetResource(MOVMovie::kResourceType, path, CoreServices::GetDefaultDataRootPath(), false));
}

MOVMovie* MOVMovieManager::OpenExternalMovie(const String& path)
{
    ResourceFactory* factory = CoreServices::GetResourceFactory();
    MOVMovie* movie = factory ? static_cast<MOVMovie*>(factory->CreateTemporaryResource(MOVMovie::kResourceType)) : nullptr;
    if (movie && !movie->Open(path))
    {
        // Gives back the one reference the temporary resource was made with.
        movie->Release();
        return nullptr;
    }
    return movie;
}

bool MOVMovieManager::AddMovie(MOVMovie* movie) { return oPlayerThread.AddMovie(movie); }

void MOVMovieManager::RemoveMovie(MOVMovie* movie) { oPlayerThread.RemoveMovie(movie); }
}
