// The shell's tests draw through the GL libraries in one process, test after test, as the player does.
#include "Platform/Headless/HeadlessLeakCheckOptions.h"
