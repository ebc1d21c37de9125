#pragma once

namespace kv {

// Whether the transforms may take their eight-lane (AVX) paths: true when the
// processor has AVX and they were not turned off. Both paths give the same
// bits; the tests turn the wide ones off to check the narrow ones.
bool wideVectors();
void allowWideVectors(bool allowed);

}  // namespace kv
