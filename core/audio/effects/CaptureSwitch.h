#pragma once

namespace kv {

// Whether amp captures may play at all. Off at start; this build never turns
// it on, so the setter can only switch captures off.
bool capturesOn();
void setCapturesOn(bool on);

// For tests only: the one way to hear a capture in this build.
void setCapturesOnForTesting(bool on);

}  // namespace kv
