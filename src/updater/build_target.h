// The update target of this build, as its archives and the update endpoint
// name it ("linux-x86_64"): the architecture the compiler builds for, never
// the running kernel's machine, which differs where a 32-bit system runs on
// a 64-bit kernel (an armhf system on an arm64 kernel, i386 on amd64). Each
// name is the machine such a system's own kernel reports, so that archives
// published under those names are still found.
//
// Preprocessor only: scripts/lib/build-target reads QUORVEL_BUILD_TARGET
// through a build folder's own compiler and flags, so that the archives
// scripts/package names and the program that asks for them agree.
#ifndef QUORVEL_UPDATER_BUILD_TARGET_H_
#define QUORVEL_UPDATER_BUILD_TARGET_H_

#if !defined(__linux__)
#error "updates are built for Linux only"
#elif defined(__x86_64__)
#define QUORVEL_BUILD_MACHINE "x86_64"
#elif defined(__i386__)
#define QUORVEL_BUILD_MACHINE "i686"
#elif defined(__aarch64__) && !defined(__AARCH64EB__)
#define QUORVEL_BUILD_MACHINE "aarch64"
#elif defined(__arm__) && !defined(__ARMEB__) && __ARM_ARCH >= 7
#define QUORVEL_BUILD_MACHINE "armv7l"
#elif defined(__arm__) && !defined(__ARMEB__) && __ARM_ARCH == 6
#define QUORVEL_BUILD_MACHINE "armv6l"
#elif defined(__arm__) && !defined(__ARMEB__)
#define QUORVEL_BUILD_MACHINE "armv5tel"
#elif defined(__riscv) && __riscv_xlen == 64
#define QUORVEL_BUILD_MACHINE "riscv64"
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define QUORVEL_BUILD_MACHINE "ppc64le"
#elif defined(__s390x__)
#define QUORVEL_BUILD_MACHINE "s390x"
#elif defined(__loongarch64)
#define QUORVEL_BUILD_MACHINE "loongarch64"
#elif defined(__mips64) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define QUORVEL_BUILD_MACHINE "mips64"
#else
#error "no update target is named for this architecture: add it here"
#endif

#define QUORVEL_BUILD_TARGET "linux-" QUORVEL_BUILD_MACHINE

#endif  // QUORVEL_UPDATER_BUILD_TARGET_H_
