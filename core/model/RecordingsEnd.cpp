#include "core/audio/engine/TimeMaps.h"
#include "core/model/Document.h"

namespace kv {

namespace {

// Seconds of media a recording plays: its decoded audio, else the length a
// picture or video was given; 0 for a source that has neither.
double mediaLength(const MediaSource& s) {
    if (s.frameCount > 0 && s.sampleRate > 0.0) return double(s.frameCount) / s.sampleRate;
    bool visual = s.picture || s.videoId[0] || MediaSources::isYouTubePath(s.path);
    if ((s.frameCount > 0 || visual) && s.duration > 0.0) return s.duration;
    return 0.0;
}

}  // namespace

double Document::recordingsEndSeconds() const {
    double latest = 0.0;
    for (const RecordingPlacement& r : recordings) {
        const MediaSource* s = MediaSources::byId(&media, int32_t(r.source));
        if (!s) continue;
        double length = mediaLength(*s);
        if (!(length > 0.0)) continue;
        const RecordingMap* map = recordingMapById(r.id);
        double end = map && map->points.count
                         ? timeMapAt(map->points.data, map->points.count, map->startRate, map->endRate, length)
                         : r.start + length;
        if (end > latest) latest = end;
    }
    return latest;
}

}  // namespace kv
