// Recordings and audio clips as the renderer plays them: sample pointers
// into the song's media with their timing worked out in seconds.

#include <cmath>

#include "core/audio/performance/PerformanceBuild.h"
#include "core/model/Document.h"
#include "core/model/DrumStems.h"

namespace kv {

void makeRecordings(PerformanceBuild* b) {
    const Document& doc = *b->doc;
    Performance* p = b->perf;
    for (const RecordingPlacement& r : doc.recordings) {
        const MediaSource* m = MediaSources::byId(&doc.media, int32_t(r.source));
        if (!m || !m->samples || m->frameCount == 0) continue;
        RecordingPlay play{};
        play.samples = m->samples;
        play.frames = m->frameCount;
        play.sampleRate = m->sampleRate;
        play.gain = (r.flags & kRecordingMuted) ? 0.0f : velocityGain(r.volume);
        play.placementId = int32_t(r.id);
        play.firstPoint = p->recordingPoints.count;
        const RecordingMap* map = doc.recordingMapById(r.id);
        if (map && map->points.count > 0) {
            p->recordingPoints.pushMany(map->points.data, map->points.count);
            play.slopeBefore = map->startRate;
            play.slopeAfter = map->endRate;
            play.straight = map->identity;
        } else {
            p->recordingPoints.push(TimePoint{r.start, 0.0});
            play.slopeBefore = 1.0;
            play.slopeAfter = 1.0;
            play.straight = 1;
        }
        play.pointCount = p->recordingPoints.count - play.firstPoint;
        const TimePoint& first = p->recordingPoints[play.firstPoint];
        play.offsetSeconds = first.first - first.second;
        p->recordings.push(play);
    }
}

void makeAudioClips(PerformanceBuild* b) {
    const Document& doc = *b->doc;
    Performance* p = b->perf;
    for (const Placement& pl : doc.placements) {
        if (pl.flags & kPlacementMuted) continue;
        const StoredClip* clip = doc.clipById(pl.clip);
        if (!clip || clip->source == 0 || clip->length < 1) continue;
        uint32_t count = 0;
        const int32_t n = doc.find(kRecordTrack, clip->trackId, &count);
        if (n < 0 || uint32_t(n) >= p->tracks.count) continue;
        const TrackPlay& t = p->tracks[uint32_t(n)];
        if (t.kind != kTrackAudio || t.silenced || t.midiOut) continue;
        const MediaSource* m = MediaSources::byId(&doc.media, int32_t(clip->source));
        if (!m || !m->samples || m->frameCount == 0) continue;
        const int64_t length = clip->length;
        const int64_t span = pl.span >= 1 ? pl.span : length;
        const ClipMods& mods = clip->mods;
        const float gain = mods.gain ? float(std::pow(10.0, mods.gain / 200.0)) : 1.0f;
        for (int64_t k = 0; k * length < span && k < kMaxPassesPerPlacement; ++k) {
            const int64_t passStart = pl.start + k * length;
            const int64_t passEnd = pl.start + ((k + 1) * length < span ? (k + 1) * length : span);
            AudioClipPlay a{};
            a.samples = m->samples;
            a.frames = m->frameCount;
            a.sampleRate = m->sampleRate;
            a.startSeconds = secondsAtTick(*b, passStart);
            a.endSeconds = secondsAtTick(*b, passEnd);
            // The fade-out stands against the full clip even when the span cuts the pass short.
            a.fadeInSeconds = mods.fadeIn ? secondsAtTick(*b, passStart + mods.fadeIn) - a.startSeconds : 0.0;
            a.fadeOutSeconds = mods.fadeOut ? a.endSeconds - secondsAtTick(*b, passStart + length - mods.fadeOut) : 0.0;
            a.gain = gain;
            a.channel = t.channel;
            a.sourceOffset = clip->offset;
            if (a.endSeconds > a.startSeconds) p->audioClips.push(a);
        }
    }
}

}  // namespace kv
