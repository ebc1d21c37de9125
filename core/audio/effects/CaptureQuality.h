#pragma once

namespace kv {

// The light switch: a capture device left on Auto quality runs the light
// form of its model. Off at start; turned on when the audio load runs high.
bool captureLight();
void setCaptureLight(bool on);

// The light flag for a capture node's parameter values (null: the kind's
// defaults): Lite gives true, Auto the light switch, Full or any other value false.
bool captureQualityLight(const float* params);

}  // namespace kv
