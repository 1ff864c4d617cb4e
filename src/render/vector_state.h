#pragma once

// Qt's raster engine and the maths library run AVX code that may leave the upper halves of the
// vector registers dirty; on some x86 processors the plain SSE code that follows (ours, built for
// the baseline instruction set) then stalls on every instruction, running several times slower.
// Pixel loops call this first; it does nothing where it does not apply.

namespace murafel {

void clearUpperVectorState();

}  // namespace murafel
