#include "Platform/Services/FontConfigFonts.h"

#include "EngineCore/LowLevel/Foundation/String.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::Platform
{
namespace
{
using EngineCore::String;

// The fonts the project installs (fonts-dejavu-core) are found where their package put them; a name
// fontconfig only substitutes for is no family of the machine's.
TEST(FontConfigFonts, FamiliesAreFoundWhereTheMachineKeepsThem)
{
    struct Row
    {
        const char* pFamily;
        const char* pPath;
    };
    const Row kRows[] = {
        {"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
        {"dejavu sans mono", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
        {"No Such Family Here", nullptr},
        {"", nullptr},
        // Pattern syntax in a name is part of the name, not a property.
        {"DejaVu Sans:style=Bold", nullptr},
    };
    for (const Row& row : kRows)
    {
        String path("untouched");
        EXPECT_EQ(FontConfigFonts::FindFamily(String(row.pFamily), path), row.pPath != nullptr) << row.pFamily;
        EXPECT_EQ(std::string(path.GetBuffer()), row.pPath ? row.pPath : "untouched") << row.pFamily;
    }
    FontConfigFonts::Shutdown();
}
}
}
