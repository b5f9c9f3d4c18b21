#pragma once

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Fuzz/Core/ServedBytes.h"

#include <initializer_list>
#include <utility>

namespace Quorin::Fuzzing
{
// The set-up of a resource fuzzer: a quiet log, one factory that makes the given kinds, and every file
// opened for loading served from `source`.
inline EngineCore::ResourceFactory* ServeResources(std::initializer_list<std::pair<uint32, EngineCore::Resource::CreateFunction>> kinds,
                                                   ServedBytes& source)
{
    using namespace EngineCore;
    Log::MuteMessages();
    Log::MuteWarnings();
    Log::MuteErrors();
    static ResourceFactory factory;
    for (const auto& [type, create] : kinds)
        factory.SetCreateFunction(type, create);
    CoreServices::SetResourceFactory(&factory);
    File::SetOpenFileCallback(&ServedBytes::Serve, &source);
    return &factory;
}
}
