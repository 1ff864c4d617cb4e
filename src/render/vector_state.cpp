/*
 * On x86 builds with GCC or Clang this issues VZEROUPPER if the processor has AVX; elsewhere it is
 * an empty call.
 */
#include "render/vector_state.h"

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

namespace murafel {

namespace {

__attribute__((target("avx"))) void zeroUpper() { _mm256_zeroupper(); }

bool cpuHasAvx() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

}  // namespace

void clearUpperVectorState() {
    // Tested once per process, since the instruction faults on processors without AVX.
    static const bool hasAvx = cpuHasAvx();
    if (hasAvx) zeroUpper();
}

}  // namespace murafel

#else

namespace murafel {

void clearUpperVectorState() {}

}  // namespace murafel

#endif
