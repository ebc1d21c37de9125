#pragma once

// Made songs that also hold the mix, the recordings, the practice rows and
// the score rows, every field of them with values a write and a read carry
// unchanged. Built over makeSong's tracks, clips and placements.

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/io/song/SongJsonReader.h"
#include "core/io/song/SongJsonTesting.h"
#include "core/model/Document.h"
#include "core/model/LaneTargets.h"
#include "core/model/Patch.h"
#include "core/model/RowText.h"

namespace kv {

struct RowMaker {
    Document* d;
    SongMaker m;  // its random numbers and texts

    RowMaker(Document* doc, uint64_t seed) : d(doc), m(doc, seed * 7919 + 17) {}

    int64_t between(int64_t low, int64_t high) { return m.between(low, high); }
    bool chance(uint32_t percent) { return m.chance(percent); }
    std::string text(uint32_t limit, bool allowEmpty = false) { return m.text(limit, allowEmpty); }

    std::vector<uint32_t> trackIds(bool (*fits)(const Track&) = nullptr) {
        std::vector<uint32_t> out;
        for (const Track& t : d->tracks)
            if (!fits || fits(t)) out.push_back(t.id);
        return out;
    }

    // A value of a device parameter: any in range, whole for a choice.
    float paramValue(const DeviceParam& p) {
        if (p.choiceCount) return p.min + float(between(0, int64_t(p.max - p.min)));
        float v = p.min + (p.max - p.min) * float(between(0, 1000)) / 1000.0f;
        float whole = std::round(v);
        return chance(30) && whole >= p.min && whole <= p.max ? whole : v;
    }

    PatchNode node(uint32_t owner, uint32_t kind, float x) {
        PatchNode n;
        initPatchNode(&n, kind);
        n.id = d->takeNextId();
        n.owner = owner;
        n.x = x;
        n.y = float(between(-5000, 5000)) / 4.0f;
        const DeviceKindInfo* info = deviceKindInfo(kind);
        if (!info->fixed) n.bypass = uint8_t(chance(30));
        for (uint32_t i = 0; i < info->paramCount; ++i)
            if (chance(kind == kDeviceSource ? 10 : 60)) n.params[i] = paramValue(info->params[i]);
        return n;
    }

    // A chain from the source through some devices to the output.
    void graph(uint32_t owner) {
        std::vector<PatchNode> nodes{node(owner, kDeviceSource, 40)};
        for (int64_t n = between(0, 4); n > 0; --n) {
            uint32_t kind;
            do kind = uint32_t(between(1, kDeviceKindCount));
            while (deviceKindInfo(kind)->fixed);
            nodes.push_back(node(owner, kind, float(nodes.size() * 200)));
        }
        nodes.push_back(node(owner, kDeviceOutput, float(nodes.size() * 200)));
        std::vector<PatchWire> wires;
        for (size_t i = 0; i + 1 < nodes.size(); ++i) {
            PatchWire w{};
            w.id = d->takeNextId();
            w.owner = owner;
            w.from = nodes[i].id;
            w.to = nodes[i + 1].id;
            const DeviceKindInfo* from = deviceKindInfo(nodes[i].kind);
            uint32_t outputs = from->outputs;
            if (nodes[i].kind == kDeviceSource) outputs = std::min(outputs, d->soundSlotsOf(owner));
            w.fromPort = uint8_t(between(0, outputs - 1));
            w.toPort = uint8_t(between(0, deviceKindInfo(nodes[i + 1].kind)->inputs - 1));
            wires.push_back(w);
        }
        if (!isValidPatch(nodes.data(), uint32_t(nodes.size()), wires.data(), uint32_t(wires.size()))) return;
        for (const PatchNode& n : nodes) d->put(kRecordPatchNode, n.id, &n, nullptr, nullptr, UINT32_MAX);
        for (const PatchWire& w : wires) d->put(kRecordPatchWire, w.id, &w, nullptr, nullptr, UINT32_MAX);
    }

    void mix() {
        for (int64_t n = between(0, 3); n > 0; --n) {
            Bus b{};
            b.id = d->takeNextId();
            setRowText(b.name, text(31).c_str());
            b.volume = uint8_t(between(0, 127));
            b.pan = int8_t(chance(50) ? between(-64, 63) : 0);
            b.flags = uint8_t(chance(30));
            d->put(kRecordBus, b.id, &b, nullptr, nullptr, UINT32_MAX);
        }
        if (chance(50)) {
            Master master{1, uint8_t(between(0, 127)), {}};
            if (master.volume != 100) d->put(kRecordMaster, 1, &master, nullptr, nullptr, UINT32_MAX);
        }
        for (const Track& t : d->tracks)
            for (const Bus& b : d->buses)
                if (chance(40)) {
                    Send s{d->takeNextId(), t.id, b.id, uint8_t(between(1, 127)), {}};
                    d->put(kRecordSend, s.id, &s, nullptr, nullptr, UINT32_MAX);
                }
        std::vector<uint32_t> owners = trackIds();
        for (const Bus& b : d->buses) owners.push_back(b.id);
        owners.push_back(0);
        for (uint32_t owner : owners)
            if (chance(60)) graph(owner);
    }

    // A lane target the track takes, with what it names.
    bool laneOf(const Track& t, AutomationLane* l) {
        l->target = uint8_t(between(0, kTargetNode));
        if (isPerLaneTarget(l->target)) {
            if (t.kind != kTrackDrums) return false;
            l->lane = uint8_t(between(0, t.count - 1));
        }
        if (l->target == kTargetCc) {
            if (chance(30)) l->flags |= kLaneWide;
            l->number = uint8_t(between(0, l->flags & kLaneWide ? 31 : 127));
        }
        if (l->target == kTargetNode) {
            const PatchNode* nodes;
            uint32_t n = d->patchesOf(t.id, &nodes);
            if (!n) return false;
            const PatchNode& node = nodes[between(0, n - 1)];
            const DeviceKindInfo* info = deviceKindInfo(node.kind);
            uint32_t first = node.kind == kDeviceSource ? 3 : 0;
            if ((info->fixed && node.kind != kDeviceSource) || info->paramCount <= first) return false;
            l->node = node.id;
            l->number = uint8_t(between(first, info->paramCount - 1));
        }
        return true;
    }

    void points(uint32_t clip, const AutomationLane& l) {
        LaneRange range = LaneRange::of(l.target, l.flags);
        std::set<int64_t> ticks;
        for (int64_t n = between(0, 8); n > 0; --n) {
            int64_t tick = chance(10) ? between(0, int64_t(1) << 45) : between(0, 20000);
            if (!ticks.insert(tick).second) continue;
            EntitySnapshot s;
            s.clear();
            s.mask = ComponentBit::kAutomationPoint | ComponentBit::kPointClip;
            s.pointClip.clip = int32_t(clip);
            AutomationPoint& p = s.automationPoint;
            p.tick = tick;
            p.value = int32_t(between(range.minimum, range.maximum));
            p.shape = uint8_t(isProgramTarget(l.target) ? 0 : between(0, 3));
            if (p.shape == kShapeCurve) p.curvature = int8_t(between(-100, 100));
            uint64_t h;
            d->newEntityId(&h);
            d->putEntity(h, &s, nullptr);
        }
    }

    void automation() {
        for (uint32_t trackId : trackIds()) {
            const Track t = *d->trackById(trackId);
            for (int64_t n = between(0, 3); n > 0; --n) {
                AutomationLane l{};
                l.trackId = t.id;
                if (!laneOf(t, &l)) continue;
                l.flags |= uint8_t(between(0, 7) & (kLaneCollapsed | kLaneRelease));
                l.id = d->takeNextId();
                if (!d->isLaneValid(l)) continue;
                d->put(kRecordAutomationLane, l.id, &l, nullptr, nullptr, UINT32_MAX);
                for (int64_t c = between(0, 2); c > 0; --c) {
                    AutoContent clip{d->takeNextId(), l.id, chance(10) ? int64_t(1) << 40 : between(1, 40000)};
                    d->put(kRecordAutoContent, clip.id, &clip, nullptr, nullptr, UINT32_MAX);
                    points(clip.id, l);
                    for (int64_t p = between(0, 2); p > 0; --p) {
                        AutoPlacement place{d->takeNextId(), clip.id, between(0, int64_t(1) << 40),
                                            chance(50) ? 0 : between(1, int64_t(1) << 40)};
                        d->put(kRecordAutoPlacement, place.id, &place, nullptr, nullptr, UINT32_MAX);
                    }
                }
            }
        }
    }

    std::string videoId(uint32_t limit) {
        static const char kChars[] = "ABCxyz019_-";
        std::string out;
        for (int64_t n = between(1, limit); n > 0; --n) out += kChars[between(0, sizeof kChars - 2)];
        return out;
    }

    double seconds(double limit) { return double(between(0, 1000000)) / 1000000.0 * limit; }

    void recordings() {
        for (int64_t n = between(0, 3); n > 0; --n) {
            MediaPool* pool = &d->media;
            std::string name = text(63, true), path = "/takes/" + text(40) + ".wav";
            int32_t source;
            uint32_t kind = uint32_t(between(0, 3));
            if (kind == 0) {
                source = MediaSources::addYouTube(pool, name.c_str(), videoId(32).c_str(),
                                                  chance(50) ? seconds(999999.0) : 0.0);
            } else if (kind == 1 && !(d->recordings.count &&
                                      (d->recordings[d->recordings.count - 1].flags & kRecordingPicture))) {
                source = MediaSources::addPicture(pool, name.c_str(), path.c_str(), chance(50) ? seconds(1000.0) : 0.0);
            } else {
                source = MediaSources::addNamed(pool, name.c_str(), path.c_str());
                if (chance(50))
                    MediaSources::linkVideo(pool, source, videoId(15).c_str(), seconds(2000.0) - 1000.0,
                                            chance(50) ? seconds(999999.0) : 0.0);
                kind = 2;
            }
            RecordingPlacement p{};
            p.id = d->takeNextId();
            p.source = uint32_t(source);
            p.start = m.oddNumber(-1000000.0, 1000000.0);
            p.volume = uint8_t(between(0, 127));
            p.flags = uint8_t((chance(30) ? kRecordingMuted : 0) | (kind == 1 ? kRecordingPicture : 0));
            d->put(kRecordRecordingPlacement, p.id, &p, nullptr, nullptr, UINT32_MAX);
            // Pins in order of both tick and seconds.
            int64_t tick = between(0, 1000);
            double at = seconds(10.0);
            for (int64_t k = between(0, 4); k > 0; --k) {
                SyncPin pin{d->takeNextId(), p.id, tick, at, uint8_t(chance(50)), {}};
                d->put(kRecordSyncPin, pin.id, &pin, nullptr, nullptr, UINT32_MAX);
                tick += between(1, 100000);
                at += 0.001 + seconds(100.0);
            }
        }
        if (chance(40)) d->setSyncLeader(kSyncLeaderTab);
    }

    void markers() {
        std::set<int64_t> ticks;
        for (int64_t n = between(0, 5); n > 0; --n) {
            Marker mk{};
            mk.id = d->takeNextId();
            mk.tick = chance(10) ? between(0, int64_t(1) << 50) : between(0, 100000);
            if (!ticks.insert(mk.tick).second) continue;
            mk.color = uint32_t(chance(50) ? between(0, 0xFFFFFF) : 0);
            Marker::setName(mk, text(47).c_str());
            Marker::setCue(mk, text(47, true).c_str());
            d->put(kRecordMarker, mk.id, &mk, nullptr, nullptr, UINT32_MAX);
        }
        if (chance(60)) {
            SongInfo info{};
            info.id = 1;
            setRowText(info.subtitle, text(63, true).c_str());
            setRowText(info.artist, text(63, true).c_str());
            setRowText(info.composer, text(63, true).c_str());
            setRowText(info.arranger, text(63).c_str());
            d->put(kRecordSongInfo, 1, &info, nullptr, nullptr, UINT32_MAX);
        }
    }

    void playlists() {
        for (int64_t n = between(0, 2); n > 0; --n) {
            Playlist p{};
            p.id = d->takeNextId();
            setRowText(p.name, text(47).c_str());
            p.flags = uint8_t(chance(50));
            d->put(kRecordPlaylist, p.id, &p, nullptr, nullptr, UINT32_MAX);
            int64_t steps = chance(5) ? 64 : between(0, 5);
            for (int64_t k = 0; k < steps; ++k) {
                PlaylistStep s{};
                s.id = d->takeNextId();
                s.playlist = p.id;
                s.order = uint32_t(between(1, 1000));
                s.marker = uint32_t(chance(30) ? between(1, kMaxRowId) : 0);
                s.start = between(0, 100000);
                s.end = s.start + between(1, 100000);
                s.speed = uint16_t(between(250, 2000));
                s.repeats = uint8_t(between(0, 99));
                static const uint8_t kPractice[] = {0, kStepWait, kStepListen, kStepFollow};
                static const uint8_t kClick[] = {0, kStepClickOn, kStepClickOff};
                s.flags = uint8_t(kPractice[between(0, 3)] | kClick[between(0, 2)] |
                                  (between(0, 255) & (kStepCountIn | kStepCountInEach | kStepUntilClean)));
                for (uint32_t& muted : s.muted) muted = uint32_t(chance(30) ? between(1, kMaxRowId) : 0);
                d->put(kRecordPlaylistStep, s.id, &s, nullptr, nullptr, UINT32_MAX);
            }
        }
        if (d->playlists.count && chance(60)) d->playlistOn = d->playlists[uint32_t(between(0, d->playlists.count - 1))].id;
    }

    void takes() {
        for (const Placement& p : d->placements) {
            if (!chance(30)) continue;
            uint32_t track = d->voiceById(p.voice)->trackId;
            for (const StoredClip& c : d->contents)
                if (c.trackId == track && chance(50)) {
                    Take t{d->takeNextId(), p.id, c.id, uint32_t(between(1, 65535))};
                    d->put(kRecordTake, t.id, &t, nullptr, nullptr, UINT32_MAX);
                }
        }
    }

    void layers() {
        for (int64_t n = between(0, 2); n > 0; --n) {
            Layer l{};
            l.id = d->takeNextId();
            l.order = uint16_t(between(1, 65535));
            l.fade = uint32_t(between(0, 60000));
            Layer::setName(l, text(31).c_str());
            std::set<uint32_t> seen;
            for (int64_t k = chance(5) ? 32 : between(0, 4); k > 0; --k) {
                uint32_t track = uint32_t(between(1, kMaxRowId));
                if (!seen.insert(track).second) continue;
                l.tracks[l.count] = track;
                l.levels[l.count] = uint16_t(between(0, 2000));
                ++l.count;
            }
            d->put(kRecordLayer, l.id, &l, nullptr, nullptr, UINT32_MAX);
        }
    }

    ScoreStyle style() {
        ScoreStyle s;
        ScoreStyle::initDefaults(s);
        s.page = uint8_t(between(0, 1));
        s.landscape = uint8_t(between(0, 1));
        s.fit = uint8_t(between(0, 1));
        s.hideEmpty = uint8_t(between(0, 1));
        s.partNames = uint8_t(between(0, 3));
        s.barNumbers = uint8_t(between(0, 2));
        s.tabBlanks = uint8_t(between(0, 1));
        s.multiRests = uint8_t(between(0, 1));
        s.staffSize = uint16_t(between(150, 1200));
        s.minStaffSize = uint16_t(between(150, s.staffSize));
        for (uint16_t& margin : s.margins) margin = uint16_t(between(0, 2000));
        s.spacing = uint16_t(between(50, 300));
        s.systemGap = uint16_t(between(0, 400));
        s.barsPerSystem = uint8_t(between(0, 32));
        s.playedShortest = uint8_t(between(3, 5));
        s.playedFill = uint8_t(between(0, 2));
        s.playedHold = uint8_t(between(0, 1));
        s.drumBeams = uint8_t(between(0, 1));
        s.swing = uint8_t(between(0, 1));
        s.dynamics = uint8_t(between(0, 1));
        s.chordDiagrams = uint8_t(between(0, 1));
        s.hairpins = uint8_t(between(0, 1));
        s.repeats = uint8_t(between(0, 15));
        s.pedals = uint8_t(between(0, 2));
        s.tabStaves = uint8_t(between(0, 1));
        s.fingers = uint8_t(between(0, 1));
        for (uint32_t& font : s.customFonts) font = uint32_t(chance(40) ? between(1, kMaxRowId) : 0);
        for (uint32_t g = 0; g < kStyleTextGroups; ++g) {
            s.fonts[g] = uint8_t(between(0, 8));
            if (s.fonts[g] >= 5 && !s.customFonts[s.fonts[g] - 5]) s.fonts[g] = 0;
            s.textSizes[g] = uint8_t(chance(50) ? between(50, 200) : 0);
            s.textFaces[g] = uint8_t(between(0, 3));
        }
        return s;
    }

    void score() {
        if (chance(70)) {
            ScoreStyle s = chance(10) ? ScoreStyle{} : style();
            if (s.id == 0) ScoreStyle::initDefaults(s);
            d->put(kRecordScoreStyle, 1, &s, nullptr, nullptr, UINT32_MAX);
        }
        for (int64_t n = between(0, 2); n > 0; --n) {
            Presentation p{};
            p.id = d->takeNextId();
            setRowText(p.name, text(47).c_str());
            p.styleMask = uint32_t(chance(20) ? kStyleAllGroups : chance(30) ? 0 : uint32_t(m.rng()) & kStyleAllGroups);
            // Values of groups the mask leaves out are never written.
            ScoreStyle given = style();
            ScoreStyle::initDefaults(p.style);
            ScoreStyle::overlay(p.style, given, p.styleMask);
            for (int64_t k = chance(5) ? 64 : between(0, 5); k > 0; --k)
                p.tracks[p.count++] = uint32_t(between(1, UINT32_MAX));
            for (int64_t k = between(0, 4); k > 0; --k) {
                uint32_t bar = uint32_t(between(1, kPresentationBreakBars - 1));
                uint8_t bit = uint8_t(1u << (bar % 8));
                if (chance(50))
                    p.systemBreaks[bar / 8] |= bit, p.pageBreaks[bar / 8] &= uint8_t(~bit);
                else
                    p.pageBreaks[bar / 8] |= bit, p.systemBreaks[bar / 8] &= uint8_t(~bit);
            }
            p.flags = uint8_t(between(0, 7));
            p.theme = uint8_t(between(0, 7));
            d->put(kRecordPresentation, p.id, &p, nullptr, nullptr, UINT32_MAX);
        }
        scoreRows();
    }

    void scoreRows() {
        for (uint32_t track : trackIds([](const Track& t) { return t.kind <= kTrackKeys; })) {
            if (!chance(50)) continue;
            SmartPart p{};
            p.id = d->takeNextId();
            p.track = track;
            p.flags = uint8_t(between(0, 15) & (d->wholeSongSmartPart(track) ? ~kSmartWholeSong : 15));
            if (!(p.flags & kSmartWholeSong)) {
                p.start = between(0, 100000);
                p.end = p.start + between(1, 100000);
            }
            p.style = uint8_t(between(0, 31));
            p.intensity = uint8_t(between(0, 5));
            p.complexity = uint8_t(between(1, 5));
            p.fills = uint8_t(between(0, 3));
            p.feel = uint8_t(between(0, 2));
            p.pitchRegister = uint8_t(between(0, 4));
            p.density = uint8_t(between(0, 5));
            p.seed = uint32_t(between(0, UINT32_MAX));
            if (p.pitchRegister == 4) {
                p.lowest = uint8_t(between(0, 100));
                p.highest = uint8_t(between(p.lowest + 12, 127));
            }
            if (d->isSmartPartValid(p)) d->put(kRecordSmartPart, p.id, &p, nullptr, nullptr, UINT32_MAX);
        }
        for (uint32_t track : trackIds([](const Track& t) { return t.kind != kTrackDrums && t.kind != kTrackAudio; }))
            for (int64_t n = between(0, 2); n > 0; --n) {
                const Track* t = d->trackById(track);
                Clef c{d->takeNextId(), track, uint32_t(between(0, 0xFFFFF)),
                       uint8_t(t->kind == kTrackKeys ? between(0, 1) : 0), int8_t(between(-1, 3)), {0, 0}};
                if (d->isClefValid(c)) d->put(kRecordClef, c.id, &c, nullptr, nullptr, UINT32_MAX);
            }
        for (const StoredClip& c : d->contents) {
            if (!chance(30)) continue;
            ReadBar b{};
            b.id = d->takeNextId();
            b.clip = c.id;
            b.start = between(0, int64_t(1) << 40);
            b.length = between(1, int64_t(1) << 40);
            b.bar = uint32_t(between(0, 1048576));
            b.tag = uint32_t(between(1, kMaxRowId));
            b.hash = m.rng();
            for (const StoredClip& o : d->contents)
                if (o.id != c.id && o.trackId == c.trackId && chance(50)) b.linkedClip = o.id;
            if (d->isReadBarValid(b)) d->put(kRecordReadBar, b.id, &b, nullptr, nullptr, UINT32_MAX);
        }
        for (int64_t n = between(0, 3); n > 0; --n) {
            IgnoreZone z{};
            z.id = d->takeNextId();
            z.sheet = uint32_t(between(1, kMaxRowId));
            z.page = uint16_t(between(0, 65535));
            z.x0 = float(between(0, 499)) / 1000.0f;
            z.y0 = float(between(0, 499)) / 999.0f;
            z.x1 = z.x0 + float(between(1, 500)) / 1000.0f;
            z.y1 = z.y0 + float(between(1, 400)) / 999.0f;
            d->put(kRecordIgnoreZone, z.id, &z, nullptr, nullptr, UINT32_MAX);
        }
    }
};

// makeSong, and every row of the mix, recordings, practice and score.
inline void makeFullSong(Document* d, uint64_t seed) {
    makeSong(d, seed);
    RowMaker r(d, seed);
    r.mix();
    r.automation();
    r.recordings();
    r.markers();
    r.playlists();
    r.takes();
    r.layers();
    r.score();
}

}  // namespace kv
