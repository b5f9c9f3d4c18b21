// A library that is no plug-in: loading it at all leaves a mark in the environment, which the tests
// read to learn whether its code ever ran.
#include <cstdlib>

namespace
{
__attribute__((constructor)) void MarkLoaded() { setenv("QUORIN_UNSIGNED_LIBRARY_RAN", "1", 1); }
}
