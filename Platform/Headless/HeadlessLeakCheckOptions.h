#pragma once

// Included by exactly one source of each program that draws through the GL libraries under the
// address sanitizer: the player and the tests of its shell.
#if defined(__SANITIZE_ADDRESS__)
// The GL libraries' dynamic thread-local blocks can be gone (their module unloaded) by the time the
// leak check runs, and the checker's tracer faults walking them: it skips those blocks. The engine's
// own thread-locals live in the program, never in a loaded module.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
