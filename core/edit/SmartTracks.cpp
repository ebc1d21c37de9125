#include "core/edit/SmartTracks.h"

#include <cstring>
#include <initializer_list>

#include "core/edit/AmpPresets.h"
#include "core/edit/Editor.h"
#include "core/edit/SoundPresets.h"
#include "core/l10n/LocalText.h"
#include "core/model/DeviceKinds.h"
#include "core/model/Document.h"
#include "core/smart/SmartStyles.h"

// Smart tracks (a whole-song Smart part on a track), bands of them and new
// tracks suited to a style.

namespace kv {

namespace {

constexpr uint32_t kMaxBandTracks = 64;
constexpr uint32_t kRoleDrums = 0, kRoleBass = 1, kRoleGuitar = 2, kRoleKeys = 3;

int32_t lowestOpenString(const Track& t) {
    int32_t lowest = 127;
    for (uint32_t s = 0; s < t.count && s < 16; ++s)
        if (t.tuning[s] < lowest) lowest = t.tuning[s];
    return lowest;
}

bool hasRole(const Track& t, uint32_t role) {
    switch (role) {
        case kRoleDrums: return t.kind == kTrackDrums;
        case kRoleBass: return t.kind == kTrackStrings && lowestOpenString(t) <= 35;
        case kRoleGuitar: return t.kind == kTrackStrings && lowestOpenString(t) >= 36 && lowestOpenString(t) <= 126;
        default: return t.kind == kTrackKeys;
    }
}

// The first track of the role with no Smart part and no placement; 0 for none.
uint32_t emptyTrackOf(const Document& doc, uint32_t role, uint32_t except) {
    for (const Track& t : doc.tracks) {
        if (t.id == except || !hasRole(t, role)) continue;
        bool used = false;
        for (const SmartPart& p : doc.smartParts) used = used || p.track == t.id;
        for (const Placement& p : doc.placements) {
            const Voice* v = doc.voiceById(p.voice);
            used = used || (v && v->trackId == t.id);
        }
        if (!used) return t.id;
    }
    return 0;
}

const char* trackName(const char* english) { return trContext(english, "a track\u2019s name"); }

// A sound preset by its English name, when the list has one.
EditResult applyPresetIfAny(Editor& e, uint32_t track, const char* name) {
    const int32_t number = soundPresetByName(name);
    return number < 0 ? kEditDone : applySoundPreset(&e, track, uint32_t(number));
}

}  // namespace

// The drum lanes a style's grooves need, added at the end of a drum track.
void addStyleLanes(Editor& e, uint32_t track, uint32_t style) {
    const Track* t = e.doc->trackById(track);
    if (!t || t->kind != kTrackDrums) return;
    uint8_t pieces[32];
    const uint32_t n = smartStyleGrooves(style, pieces, 32);
    for (uint32_t i = 0; i < n; ++i) {
        t = e.doc->trackById(track);
        if (!t || t->count > 15) return;
        if (Track::laneOfPiece(*t, pieces[i]) < 0) e.addDrumLane(track, pieces[i], t->count);
    }
}

// A new part's row with the defaults: complexity 3, fills at sections.
SmartPart newSmartPart(Document& doc, uint32_t track, uint32_t style) {
    SmartPart p{};
    p.id = doc.takeNextId();
    p.track = track;
    p.style = uint8_t(style);
    p.complexity = 3;
    p.fills = 1;
    p.seed = p.id * 0x9E3779B1u;
    return p;
}

bool writeAllSmartParts(Editor* editor) {
    uint32_t ids[256];
    uint32_t n = 0;
    for (const SmartPart& p : editor->doc->smartParts)
        if (n < 256) ids[n++] = p.id;
    bool ok = true;
    for (uint32_t i = 0; i < n; ++i)
        if (editor->doc->smartPartById(ids[i]))
            ok = editor->convertSmartPartToNotes(ids[i], 0, int64_t(1) << 40, 0, false) == kEditDone && ok;
    return ok;
}

EditResult Editor::setSmartTrack(uint32_t track, uint32_t style) {
    const Track* t = doc->trackById(track);
    if (!t || t->kind == kTrackAudio || t->kind == kTrackChords || style > kSmartStyleCount) return kEditBadArgument;
    if (t->kind == kTrackDrums && style >= kFirstMelodicStyle) return kEditBadArgument;
    const SmartPart* existing = doc->wholeSongSmartPart(track);
    if ((!existing && style == 0) || (existing && existing->style == style)) return kEditDone;
    if (style == 0) {
        history.begin(tr<"No Smart Track">());
        history.setRow(doc, kRecordSmartPart, int32_t(existing->id), nullptr);
        history.end();
        return kEditDone;
    }
    SmartPart row;
    if (existing) {
        row = *existing;
        row.flags = uint8_t((row.flags & (kSmartIntro | kSmartEnding)) | kSmartWholeSong);
    } else {
        row = newSmartPart(*doc, track, style);
        row.flags = kSmartWholeSong;
    }
    row.style = uint8_t(style);
    row.start = row.end = 0;
    if (!doc->isSmartPartValid(row)) return kEditBadArgument;
    history.begin(tr<"Smart Track">());
    addStyleLanes(*this, track, style);
    history.setRow(doc, kRecordSmartPart, int32_t(row.id), &row);
    history.end();
    return doc->smartPartById(row.id) ? kEditDone : kEditRefused;
}

EditResult Editor::pickBassSound(uint32_t track, uint32_t style) {
    const Track* t = doc->trackById(track);
    if (!t || t->kind != kTrackStrings || (t->flags & (kTrackSoundFont | kTrackSynth)) || t->count == 0 ||
        lowestOpenString(*t) > 35)
        return kEditDone;
    for (const PatchNode& n : doc->patches)
        if (n.owner == track && n.kind != kDeviceSource && n.kind != kDeviceOutput) return kEditDone;
    if (smartStyleIn(style, {kStyleRock, kStyleMetal, kStylePunk})) {
        const int32_t amp = ampPresetByName("Bass Drive");
        return amp < 0 ? kEditBadArgument : setAmpPreset(track, amp);
    }
    const char* preset = nullptr;
    if (smartStyleIn(style, {kStyleJazzSwing, kStyleBossaNova, kStyleBluesShuffle, kStyleCountry, kStyleBallad, kStyleSoul,
                        kStyleSamba, kStyleFolk, kStyleWaltz, kStyleJazzWaltz, kStyleSixEightBallad}) ||
        (style >= kFirstMelodicStyle && style <= kSmartStyleCount))
        preset = "Bass, Round";
    else if (style == kStyleReggae)
        preset = "Bass, Dub";
    if (!preset) return kEditDone;
    const int32_t number = soundPresetByName(preset);
    return number < 0 ? kEditBadArgument : applySoundPreset(this, track, uint32_t(number));
}

EditResult Editor::addSmartTrack(uint32_t role, uint32_t style, uint32_t* outTrack) {
    if (outTrack) *outTrack = 0;
    if (role > kRoleKeys || !isSmartStyle(style) || (role == kRoleDrums && style >= kFirstMelodicStyle))
        return kEditBadArgument;
    history.begin(tr<"Add Smart Track">());
    const bool player = style >= kFirstMelodicStyle;
    const bool eightOhEight = style == kStylePhonk || style == kStyleFunkCarioca;
    uint32_t track = 0;
    EditResult r = kEditDone;
    if (player && role == kRoleGuitar) {
        r = addTrack(trackName("Guitar"), 0, &track);
        if (r == kEditDone) r = changeInstrument(track, style == kStyleTravisPicking ? 25 : 24);
        if (r == kEditDone) r = setTrackVolume(track, 84);
    } else if (player && role == kRoleKeys) {
        struct KeysRow {
            const char* name;
            uint32_t program, low, high;
        };
        static const KeysRow kRows[6] = {{"Harp", 46, 24, 103},    {"Piano", 0, 21, 108}, {"Strings", 48, 28, 96},
                                         {"Choir", 52, 40, 81},    {"Pad", 89, 36, 96},   {"Drone", 49, 28, 96}};
        const KeysRow& k = kRows[style - kFirstMelodicStyle];
        r = addKeysTrack(trackName(k.name), k.program, k.low, k.high, &track);
        if (r == kEditDone) r = setTrackVolume(track, 84);
    } else if (eightOhEight && role == kRoleBass) {
        r = addKeysTrack("808", 38, 24, 60, &track);
        if (r == kEditDone) r = applyPresetIfAny(*this, track, "808 Phonk");
        if (r == kEditDone) r = setTrackVolume(track, 92);
    } else if (eightOhEight && role == kRoleKeys) {
        r = addKeysTrack(trackName("Cowbell"), 81, 48, 96, &track);
        if (r == kEditDone) r = applyPresetIfAny(*this, track, "808 Cowbell");
        if (r == kEditDone) r = setTrackVolume(track, 86);
    } else if (role == kRoleGuitar) {
        uint32_t program = 27;
        if (smartStyleIn(style, {kStyleRock, kStyleMetal, kStylePunk})) program = 30;
        else if (smartStyleIn(style, {kStyleJazzSwing, kStyleJazzWaltz})) program = 26;
        else if (smartStyleIn(style, {kStyleBossaNova, kStyleSamba, kStyleReggaeton})) program = 24;
        else if (smartStyleIn(style, {kStyleCountry, kStyleBallad, kStyleFolk, kStyleWaltz, kStyleSixEightBallad})) program = 25;
        else if (style == kStyleBluesShuffle) program = 29;
        r = addTrack(trackName("Guitar"), 0, &track);
        if (r == kEditDone) r = changeInstrument(track, program);
    } else if (role == kRoleKeys) {
        uint32_t program = 0;
        if (smartStyleIn(style, {kStyleJazzSwing, kStyleFunk, kStyleHouse, kStyleHipHop, kStyleDisco, kStyleSoul,
                            kStyleJazzWaltz}))
            program = 4;
        else if (style == kStyleReggae) program = 16;
        else if (smartStyleIn(style, {kStyleMetal, kStyleTrap, kStyleDrumAndBass})) program = 89;
        else if (style == kStyleWaltz) program = 21;
        r = addKeysTrack(trackName("Keys"), program, 36, 95, &track);
        if (r == kEditDone) r = setTrackVolume(track, 90);
    } else if (role == kRoleBass) {
        r = addTrack(trackName("Bass"), 3, &track);
        if (r == kEditDone) r = setTrackVolume(track, 86);
    } else {
        r = addDrumTrack(trackName("Drums"), 0, &track);
        if (r == kEditDone) r = eightOhEight ? setDrumSynthKit(track, 25) : useDefaultKit(track);
    }
    if (r == kEditDone && track) {
        r = setSmartTrack(track, style);
        if (r == kEditDone && role == kRoleBass && !eightOhEight) pickBassSound(track, style);
    }
    history.end();
    if (r != kEditDone) return r;
    if (!doc->trackById(track)) return kEditRefused;
    if (outTrack) *outTrack = track;
    return kEditDone;
}

EditResult Editor::setBand(uint32_t style) {
    if (style > kFirstMelodicStyle - 1) return kEditBadArgument;
    uint32_t tracks[kMaxBandTracks];
    uint32_t n = 0;
    for (const SmartPart& p : doc->smartParts)
        if ((p.flags & kSmartWholeSong) && n < kMaxBandTracks) tracks[n++] = p.track;
    if (style == 0 && n == 0) return kEditDone;
    history.begin(style ? tr<"Band">() : tr<"No Band">());
    EditResult r = kEditDone;
    if (n) {
        for (uint32_t i = 0; i < n && r == kEditDone; ++i) r = setSmartTrack(tracks[i], style);
    } else {
        const bool guitarFirst = smartStyleIn(style, {kStyleRock, kStyleBossaNova, kStyleFunk, kStyleBluesShuffle,
                                                 kStyleReggae, kStyleCountry, kStyleMetal, kStyleDisco, kStylePunk,
                                                 kStyleSamba, kStyleFolk});
        const uint32_t preferred = guitarFirst ? kRoleGuitar : kRoleKeys, other = guitarFirst ? kRoleKeys : kRoleGuitar;
        uint32_t drums = 0;
        for (uint32_t member = 0; member < 3 && r == kEditDone; ++member) {
            uint32_t track = 0;
            if (member == 0) {
                track = emptyTrackOf(*doc, kRoleDrums, 0);
                if (!track) r = addSmartTrack(kRoleDrums, style, &track);
                drums = track;
            } else if (member == 1) {
                track = emptyTrackOf(*doc, kRoleBass, drums);
                if (!track) r = addSmartTrack(kRoleBass, style, &track);
            } else {
                track = emptyTrackOf(*doc, preferred, 0);
                if (!track) track = emptyTrackOf(*doc, other, 0);
                if (!track) r = addSmartTrack(preferred, style, &track);
            }
            if (r == kEditDone) r = setSmartTrack(track, style);
            const SmartPart* part = r == kEditDone ? doc->wholeSongSmartPart(track) : nullptr;
            if (r == kEditDone && !part) r = kEditRefused;
            if (r == kEditDone) {
                SmartPart changed = *part;
                changed.flags |= kSmartEnding;
                r = changeSmartPart(changed);
            }
        }
    }
    if (r != kEditDone) {
        history.rollback(doc);
        return r;
    }
    history.end();
    return kEditDone;
}

}  // namespace kv
