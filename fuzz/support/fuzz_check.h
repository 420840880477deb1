// FUZZ_CHECK(condition): a property a fuzz target asserts about the code under test. A broken
// property prints the condition and its place and aborts, which libFuzzer and the replay runner
// both report as a failure. It is active in every build type.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)
