#include <cstring>

#include "core/model/Document.h"
#include "core/model/DocumentTables.h"

namespace kv {

const Track* Document::trackById(uint32_t id) const { return rowById(tracks, index[kRecordTrack], id); }
const Voice* Document::voiceById(uint32_t id) const { return rowById(voices, index[kRecordVoice], id); }
const StoredClip* Document::clipById(uint32_t id) const { return rowById(contents, index[kRecordClipContent], id); }
const Placement* Document::placementById(uint32_t id) const {
    return rowById(placements, index[kRecordPlacement], id);
}
const RecordingPlacement* Document::recordingById(uint32_t id) const {
    return rowById(recordings, index[kRecordRecordingPlacement], id);
}
const SyncPin* Document::syncPinById(uint32_t id) const { return rowById(syncPins, index[kRecordSyncPin], id); }
const StoredLane* Document::laneById(uint32_t id) const { return rowById(lanes, index[kRecordAutomationLane], id); }
const Marker* Document::markerById(uint32_t id) const { return rowById(markers, index[kRecordMarker], id); }
const StoredAutoClip* Document::automationClipById(uint32_t id) const {
    return rowById(autoContents, index[kRecordAutoContent], id);
}
const AutoPlacement* Document::automationPlacementById(uint32_t id) const {
    return rowById(autoPlacements, index[kRecordAutoPlacement], id);
}
const PatchNode* Document::patchById(uint32_t id) const { return rowById(patches, index[kRecordPatchNode], id); }
const PatchWire* Document::wireById(uint32_t id) const { return rowById(wires, index[kRecordPatchWire], id); }
const Bus* Document::busById(uint32_t id) const { return rowById(buses, index[kRecordBus], id); }
const Presentation* Document::presentationById(uint32_t id) const {
    return rowById(presentations, index[kRecordPresentation], id);
}
const Playlist* Document::playlistById(uint32_t id) const { return rowById(playlists, index[kRecordPlaylist], id); }
const PlaylistStep* Document::playlistStepById(uint32_t id) const {
    return rowById(playlistSteps, index[kRecordPlaylistStep], id);
}
const Take* Document::takeById(uint32_t id) const { return rowById(takes, index[kRecordTake], id); }
const SmartPart* Document::smartPartById(uint32_t id) const {
    return rowById(smartParts, index[kRecordSmartPart], id);
}
const Tuplet* Document::tupletById(uint32_t id) const { return rowById(tuplets, index[kRecordTuplet], id); }
const Slur* Document::slurById(uint32_t id) const { return rowById(slurs, index[kRecordSlur], id); }
const Clef* Document::clefById(uint32_t id) const { return rowById(clefs, index[kRecordClef], id); }
const ReadBar* Document::readBarById(uint32_t id) const { return rowById(readBars, index[kRecordReadBar], id); }
const IgnoreZone* Document::ignoreZoneById(uint32_t id) const {
    return rowById(ignoreZones, index[kRecordIgnoreZone], id);
}
const Layer* Document::layerById(uint32_t id) const { return rowById(layers, index[kRecordLayer], id); }

int32_t Document::chordsTrackIndex() const {
    for (uint32_t i = 0; i < tracks.count; ++i)
        if (tracks.data[i].kind == kTrackChords) return int32_t(i);
    return -1;
}

const Track* Document::trackOfClip(uint32_t clip) const {
    const StoredClip* c = clipById(clip);
    return c ? trackById(c->trackId) : nullptr;
}

const KeySignature* Document::keyAtBar(uint32_t bar) const { return rowById(keys, index[kRecordKeySignature], bar); }

const Send* Document::sendOf(uint32_t track, uint32_t bus) const {
    for (const Send& s : sends)
        if (s.track == track && s.bus == bus) return &s;
    return nullptr;
}

const Layer* Document::layerByName(const char* text) const {
    if (!text) return nullptr;
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    for (const Layer& l : layers) {
        bool same = true;
        for (uint32_t i = 0; i < 32; ++i) {
            unsigned char a = static_cast<unsigned char>(l.name[i]);
            unsigned char b = static_cast<unsigned char>(text[i]);
            if (fold(a) != fold(b)) {
                same = false;
                break;
            }
            if (!a) break;
        }
        if (same) return &l;
    }
    return nullptr;
}

const ScoreStyle* Document::style() const {
    static const ScoreStyle kDefault = [] {
        ScoreStyle s;
        ScoreStyle::initDefaults(s);
        return s;
    }();
    const ScoreStyle* s = rowById(styles, index[kRecordScoreStyle], 1);
    return s ? s : &kDefault;
}

const SongInfo* Document::songInfo() const {
    static const SongInfo kEmpty = [] {
        SongInfo s{};
        s.id = 1;
        return s;
    }();
    const SongInfo* s = rowById(songInfos, index[kRecordSongInfo], 1);
    return s ? s : &kEmpty;
}

uint32_t Document::masterVolume() const {
    const Master* m = rowById(masters, index[kRecordMaster], 1);
    return m ? m->volume : 100;
}

const RecordingMap* Document::recordingMapById(uint32_t id) const {
    for (const RecordingMap& m : recordingMaps)
        if (m.recording == id) return &m;
    return nullptr;
}

const MidiOutputRoute* Document::midiOutputOf(uint32_t track) const {
    for (const MidiOutputRoute& r : outputs)
        if (r.track == track) return &r;
    return nullptr;
}

ScoreStyle Document::styleForPresentation(const Presentation& p) const {
    ScoreStyle s = *style();
    ScoreStyle::overlay(s, p.style, p.styleMask);
    return s;
}

void Document::customFontFaces(const ScoreStyle& s, uint8_t out[4]) const {
    for (uint32_t i = 0; i < 4; ++i) {
        out[i] = 0;
        if (s.customFonts[i] == 0) continue;
        for (const SongFont* f : fonts.items)
            if (f->id == s.customFonts[i]) {
                out[i] = f->registrySlot <= 16 ? f->registrySlot : 0;
                break;
            }
    }
}

bool Document::isTrackOrBus(uint32_t id) const { return id == 0 || trackById(id) || busById(id); }

namespace {
bool isKeptTrack(const KeptJsonEntry& e) { return e.kind == 1 && e.isElement == 1; }
}  // namespace

uint32_t Document::keptTrackCount() const {
    uint32_t n = 0;
    for (const KeptJsonEntry& e : kept.entries) n += isKeptTrack(e);
    return n;
}

const KeptJsonEntry* Document::keptTrack(uint32_t n) const {
    for (const KeptJsonEntry& e : kept.entries)
        if (isKeptTrack(e) && n-- == 0) return &e;
    return nullptr;
}

uint32_t Document::keptTracksHash() const {
    uint32_t hash = 0x811c9dc5u;
    bool any = false;
    auto mix = [&hash](const void* bytes, uint64_t length) {
        const unsigned char* p = static_cast<const unsigned char*>(bytes);
        for (uint64_t i = 0; i < length; ++i) {
            hash ^= p[i];
            hash *= 16777619u;
        }
    };
    for (const KeptJsonEntry& e : kept.entries) {
        if (!isKeptTrack(e)) continue;
        any = true;
        unsigned char word[4] = {uint8_t(e.id), uint8_t(e.id >> 8), uint8_t(e.id >> 16), uint8_t(e.id >> 24)};
        mix(word, sizeof word);
        // A label outside the text buffer (a damaged entry) adds nothing.
        if (uint64_t(e.labelOffset) + e.labelLength <= kept.text.count) mix(kept.text.data + e.labelOffset, e.labelLength);
    }
    if (!any) return 0;
    return hash ? hash : 1;
}

}  // namespace kv
