// What a fuzz harness (a file defining LLVMFuzzerTestOneInput) uses to say
// that an input broke a rule: the rule and its place on the error stream,
// then abort(), which libFuzzer keeps as a crash with its input and the seed
// driver (fuzz_seed_driver.cc) turns into a failed test.
#ifndef QUORVEL_TESTING_FUZZ_CHECK_H_
#define QUORVEL_TESTING_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

#define QUORVEL_FUZZ_CHECK(condition)                                                  \
  do {                                                                                 \
    if (!(condition)) {                                                                \
      std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__,      \
                   #condition);                                                        \
      std::abort();                                                                    \
    }                                                                                  \
  } while (false)

#endif  // QUORVEL_TESTING_FUZZ_CHECK_H_
