#include "Tests/Support/BuiltPaths.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace
{
bool IsLoaded(const char* sPath)
{
    void* pHandle = dlopen(sPath, RTLD_LAZY | RTLD_NOLOAD);
    if (pHandle == nullptr)
        return false;
    dlclose(pHandle);
    return true;
}

// The test programs' leak rules: a system library that a dependency opens and closes (SDL does so with
// udev) stays loaded, so what it keeps in its globals is not reported as lost by the project's tests; a
// library of the project's own unloads as the player unloads plug-ins.
TEST(LeakCheckLibrariesTest, SystemLibrariesStayLoadedAndTheProjectsUnload)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the leak rules are part of the address-sanitizer build only";
#endif
    // SDL's own dependency, so on every machine the player runs on.
    const char* sSystem = "libudev.so.1";
    void* pSystem = dlopen(sSystem, RTLD_LAZY);
    ASSERT_NE(pSystem, nullptr) << dlerror();
    EXPECT_EQ(dlclose(pSystem), 0);
    EXPECT_TRUE(IsLoaded(sSystem));

    // A copy of its own, which nothing else in the program has opened.
    Quorin::Testing::TempFolder oFolder;
    const std::string sProject = oFolder / "libProject.so";
    std::filesystem::copy_file(Quorin::Testing::BesideTestProgram(QUORIN_UNSIGNED_TEST_LIBRARY), sProject);
    void* pProject = dlopen(sProject.c_str(), RTLD_LAZY);
    ASSERT_NE(pProject, nullptr) << dlerror();
    EXPECT_EQ(dlclose(pProject), 0);
    EXPECT_FALSE(IsLoaded(sProject.c_str()));
}
} // namespace
