#include <cstring>

#include "core/edit/Editor.h"
#include "core/edit/RowStep.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"
#include "core/model/RowText.h"
#include "core/ui/score/ScoreThemes.h"

// The song's credits, its engraving settings and its presentations: named
// views of the score over a set of tracks with their own style groups,
// look and breaks.

namespace kv {

namespace {

constexpr uint32_t kPartStyleMask = (1u << kStylePartNames) | (1u << kStyleMultiRests);

bool songInfoEmpty(const SongInfo& s) { return !s.subtitle[0] && !s.artist[0] && !s.composer[0] && !s.arranger[0]; }

// A track list every id of which exists, none twice, at most 64.
bool isTrackListValid(const Document& d, const uint32_t* ids, uint32_t count) {
    if (count > kPresentationTracks || (count && !ids)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!d.trackById(ids[i])) return false;
        for (uint32_t j = 0; j < i; ++j)
            if (ids[j] == ids[i]) return false;
    }
    return true;
}

void setTracks(Presentation& p, const uint32_t* ids, uint32_t count) {
    std::memset(p.tracks, 0, sizeof p.tracks);
    if (count) std::memcpy(p.tracks, ids, sizeof(uint32_t) * count);
    p.count = count;
}

// The name cut to the row's 47 bytes; false when nothing remains.
bool setName(Presentation& p, const char* name) {
    if (!name || !*name) return false;
    setRowText(p.name, name);
    return p.name[0] != 0;
}

void setBit(uint8_t (&bits)[64], uint32_t bar, bool on) {
    const uint8_t mask = uint8_t(1u << (bar % 8));
    bits[bar / 8] = uint8_t(on ? bits[bar / 8] | mask : bits[bar / 8] & ~mask);
}

}  // namespace

EditResult Editor::setSongInfo(const SongInfo& info) {
    SongInfo row = info;
    row.id = 1;
    if (!SongInfo::isValid(row)) return kEditBadArgument;
    const SongInfo* stored = doc->songInfos.count ? &doc->songInfos[0] : nullptr;
    if (songInfoEmpty(row)) {
        if (!stored) return kEditDone;
        rowStep(*this, tr<"Song Info">(), kRecordSongInfo, 1, nullptr);
        return kEditDone;
    }
    if (stored && std::memcmp(stored, &row, sizeof row) == 0) return kEditDone;
    rowStep(*this, tr<"Song Info">(), kRecordSongInfo, 1, &row);
    return kEditDone;
}

EditResult Editor::setScoreStyle(const ScoreStyle& style) {
    ScoreStyle row = style;
    row.id = 1;
    if (!ScoreStyle::isValid(row)) return kEditBadArgument;
    // The default style is the song without a style row of its own, as the
    // song file keeps it.
    ScoreStyle def;
    ScoreStyle::initDefaults(def);
    const bool isDefault = std::memcmp(&def, &row, sizeof row) == 0;
    if (!doc->styles.count && isDefault) return kEditDone;
    if (doc->styles.count && std::memcmp(&doc->styles[0], &row, sizeof row) == 0) return kEditDone;
    rowStep(*this, tr<"Score Style">(), kRecordScoreStyle, 1, isDefault ? nullptr : &row);
    return kEditDone;
}

bool Editor::buildPresentation(const char* name, const uint32_t* trackIds, uint32_t count, Presentation* out) {
    std::memset(out, 0, sizeof *out);
    if (!setName(*out, name) || !isTrackListValid(*doc, trackIds, count)) return false;
    setTracks(*out, trackIds, count);
    ScoreStyle::initDefaults(out->style);
    out->styleMask = 0;
    out->id = doc->takeNextId();
    return true;
}

EditResult Editor::newPresentation(const char* name, const uint32_t* trackIds, uint32_t count, uint32_t* out) {
    if (out) *out = 0;
    Presentation p;
    if (!buildPresentation(name, trackIds, count, &p) || !Presentation::isValid(p)) return kEditBadArgument;
    rowStep(*this, tr<"New Presentation">(), kRecordPresentation, p.id, &p);
    if (out) *out = p.id;
    return kEditDone;
}

EditResult Editor::deletePresentation(uint32_t presentation) {
    if (!doc->presentationById(presentation)) return kEditBadArgument;
    rowStep(*this, tr<"Delete Presentation">(), kRecordPresentation, presentation, nullptr);
    return kEditDone;
}

EditResult Editor::renamePresentation(uint32_t presentation, const char* name) {
    const Presentation* stored = doc->presentationById(presentation);
    if (!stored) return kEditBadArgument;
    Presentation p = *stored;
    if (!setName(p, name)) return kEditBadArgument;
    if (std::memcmp(p.name, stored->name, sizeof p.name) == 0) return kEditDone;
    if (!Presentation::isValid(p)) return kEditBadArgument;
    rowStep(*this, tr<"Rename Presentation">(), kRecordPresentation, presentation, &p);
    return kEditDone;
}

EditResult Editor::setPresentationTracks(uint32_t presentation, const uint32_t* trackIds, uint32_t count) {
    const Presentation* stored = doc->presentationById(presentation);
    if (!stored || !isTrackListValid(*doc, trackIds, count)) return kEditBadArgument;
    Presentation p = *stored;
    setTracks(p, trackIds, count);
    if (!Presentation::isValid(p)) return kEditBadArgument;
    rowStep(*this, tr<"Presentation Tracks">(), kRecordPresentation, presentation, &p);
    return kEditDone;
}

EditResult Editor::setPresentationStyle(uint32_t presentation, const ScoreStyle& style, uint32_t mask) {
    const Presentation* stored = doc->presentationById(presentation);
    if (!stored || mask > kStyleAllGroups) return kEditBadArgument;
    ScoreStyle given = style;
    given.id = 1;
    if (!ScoreStyle::isValid(given)) return kEditBadArgument;
    Presentation p = *stored;
    ScoreStyle::initDefaults(p.style);
    ScoreStyle::overlay(p.style, given, mask);
    p.styleMask = mask;
    if (!Presentation::isValid(p)) return kEditBadArgument;
    if (std::memcmp(&p, stored, sizeof p) == 0) return kEditDone;
    rowStep(*this, tr<"Presentation Style">(), kRecordPresentation, presentation, &p);
    return kEditDone;
}

EditResult Editor::setPresentationLook(uint32_t presentation, uint8_t flags, uint8_t theme) {
    const Presentation* stored = doc->presentationById(presentation);
    // Only the themes that exist have a name in the song file.
    if (!stored || theme >= kScoreThemeCount) return kEditBadArgument;
    Presentation p = *stored;
    p.flags = flags;
    p.theme = theme;
    if (!Presentation::isValid(p)) return kEditBadArgument;
    if (std::memcmp(&p, stored, sizeof p) == 0) return kEditDone;
    rowStep(*this, tr<"Presentation Look">(), kRecordPresentation, presentation, &p);
    return kEditDone;
}

EditResult Editor::setBreak(uint32_t presentation, uint32_t bar, uint32_t type) {
    const Presentation* stored = doc->presentationById(presentation);
    if (type > 2 || bar == 0 || !stored) return kEditBadArgument;
    if (bar >= kPresentationBreakBars) return kEditRefused;
    Presentation p = *stored;
    setBit(p.systemBreaks, bar, type == 1);
    setBit(p.pageBreaks, bar, type == 2);
    if (!Presentation::isValid(p)) return kEditBadArgument;
    if (std::memcmp(&p, stored, sizeof p) == 0) return kEditDone;
    const char* name = type == 1 ? tr<"System Break">() : type == 2 ? tr<"Page Break">() : tr<"Remove Break">();
    rowStep(*this, name, kRecordPresentation, presentation, &p);
    return kEditDone;
}

EditResult Editor::createScoreAndParts(uint32_t* outFullScore) {
    if (outFullScore) *outFullScore = 0;
    if (doc->tracks.count == 0) return kEditBadArgument;
    uint32_t ids[kPresentationTracks];
    const uint32_t count = doc->tracks.count < kPresentationTracks ? doc->tracks.count : kPresentationTracks;
    for (uint32_t i = 0; i < count; ++i) ids[i] = doc->tracks[i].id;

    history.begin(tr<"Create Full Score and Parts">());
    Presentation p;
    if (!buildPresentation(tr<"Full Score">(), ids, count, &p) || !Presentation::isValid(p)) {
        history.end();
        return kEditBadArgument;
    }
    history.setRow(doc, kRecordPresentation, int32_t(p.id), &p);
    if (outFullScore) *outFullScore = p.id;

    for (uint32_t i = 0; i < count; ++i) {
        const Track* t = doc->trackById(ids[i]);
        if (!t || !buildPresentation(t->name[0] ? t->name : tr<"Part">(), &ids[i], 1, &p)) continue;
        p.styleMask = kPartStyleMask;
        p.style.partNames = 0;
        p.style.multiRests = 1;
        if (t->kind == kTrackStrings && t->count >= 1) p.flags |= kPresentationTab;
        if (Presentation::isValid(p)) history.setRow(doc, kRecordPresentation, int32_t(p.id), &p);
    }
    history.end();
    return kEditDone;
}

}  // namespace kv
