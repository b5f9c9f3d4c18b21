// The leak check runs when the tests end, before the exit handlers: Mesa tears its llvmpipe threads
// down in those handlers, and the checker's tracer, stopping a thread midway through its exit, can crash
// (rarely, after every test has passed).
#if defined(__SANITIZE_ADDRESS__)
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

namespace
{
class LeakCheckBeforeExit : public ::testing::Environment
{
public:
    void TearDown() override { __lsan_do_leak_check(); }
};

[[maybe_unused]] const ::testing::Environment* const kLeakCheckBeforeExit = ::testing::AddGlobalTestEnvironment(new LeakCheckBeforeExit);
}
#endif
