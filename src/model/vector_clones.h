#pragma once

// MURAFEL_VECTOR_CLONES before a function with a hot loop: the compiler makes it for the
// baseline processor and for AVX2, and the system picks the processor's own when the program
// loads (x86-64 Linux with GCC or clang). Not under the sanitizers: that choice runs while the
// program is being loaded, before their runtime is up, and crashes there.
#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define MURAFEL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define MURAFEL_VECTOR_CLONES
#endif
