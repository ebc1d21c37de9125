#pragma once

namespace kv {

// Whether the transforms may take their eight-lane (AVX) paths: true when the
// processor has AVX and they were not turned off. The transforms' paths give
// the same bits; the convolver's (AVX2 with FMA where the processor has them)
// agree within rounding. The tests turn the wide ones off to check the narrow ones.
bool wideVectors();
void allowWideVectors(bool allowed);

}  // namespace kv
