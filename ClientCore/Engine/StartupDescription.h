#pragma once

namespace Quorin::EngineCore
{
class String;
}

namespace Quorin::ClientCore
{
// The text "<QelStartUp>" that hands the startup pack's game the main pack and the configuration to
// use, as two string variables of the environment "Startup" of user 0.
class StartupDescription
{
public:
    // A URI without "://" is taken as a local path ("file://" in front); an empty configuration URI
    // is written "none". The URIs are escaped, so any text gives a document that parses.
    static void Build(const EngineCore::String& mainPackURI, const EngineCore::String& configURI, EngineCore::String& out);
};
}
