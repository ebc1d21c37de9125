#pragma once

#include <cstdint>

#include "core/model/MediaSources.h"

namespace kv {

// Seconds a media source lasts: its decoded frames (or those of an overview
// received without them) at its rate; else the stated length of a video or
// a picture; 0 when nothing says.
inline double mediaSourceSeconds(const MediaSource& s) {
    if (s.sampleRate > 0.0) return double(s.frameCount ? s.frameCount : s.overviewFrames) / s.sampleRate;
    const bool stated = s.picture || s.videoId[0] || MediaSources::isYouTubePath(s.path);
    return stated ? s.duration : 0.0;
}

}  // namespace kv
