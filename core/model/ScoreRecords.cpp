#include "core/model/ScoreRecords.h"

#include <cstring>

#include "core/model/RowText.h"

namespace kv {

bool ScoreStyle::isValid(const ScoreStyle& s) {
    if (s.id == 0) return false;
    if (s.page > 1 || s.landscape > 1 || s.fit > 1 || s.hideEmpty > 1) return false;
    if (s.partNames > 3 || s.barNumbers > 2 || s.tabBlanks > 1 || s.multiRests > 1) return false;
    if (s.staffSize < 150 || s.staffSize > 1200) return false;
    if (s.minStaffSize < 150 || s.minStaffSize > s.staffSize) return false;
    for (uint16_t m : s.margins)
        if (m > 2000) return false;
    if (s.spacing < 50 || s.spacing > 300 || s.systemGap > 400 || s.barsPerSystem > 32) return false;
    if (s.playedShortest < 3 || s.playedShortest > 5 || s.playedFill > 2 || s.playedHold > 1) return false;
    if (s.drumBeams > 1 || s.swing > 1 || s.dynamics > 1 || s.chordDiagrams > 1 || s.hairpins > 1) return false;
    if (s.repeats > 15 || s.pedals > 2 || s.tabStaves > 1 || s.fingers > 1 || s.reserved != 0) return false;
    for (uint32_t g = 0; g < kStyleTextGroups; ++g) {
        uint8_t f = s.fonts[g];
        if (f > 8) return false;
        if (f >= 5 && s.customFonts[f - 5] == 0) return false;
        uint8_t size = s.textSizes[g];
        if (size != 0 && (size < 50 || size > 200)) return false;
        if (s.textFaces[g] > 3) return false;
    }
    return true;
}

void ScoreStyle::initDefaults(ScoreStyle& s) {
    std::memset(&s, 0, sizeof s);
    s.id = 1;
    s.fit = 1;
    s.hideEmpty = 1;
    s.partNames = 1;
    s.barNumbers = 1;
    s.tabBlanks = 1;
    s.staffSize = 500;
    s.minStaffSize = 250;
    s.margins[0] = 540;
    s.margins[1] = 540;
    s.margins[2] = 480;
    s.margins[3] = 480;
    s.spacing = 100;
    s.systemGap = 40;
    s.playedShortest = 4;
    s.repeats = 11;
}

void ScoreStyle::overlay(ScoreStyle& s, const ScoreStyle& from, uint32_t mask) {
    auto on = [mask](ScoreStyleGroup g) { return (mask >> g) & 1; };
    if (on(kStylePage)) s.page = from.page;
    if (on(kStyleLandscape)) s.landscape = from.landscape;
    if (on(kStyleMargins)) std::memcpy(s.margins, from.margins, sizeof s.margins);
    if (on(kStyleStaffSize)) s.staffSize = from.staffSize;
    if (on(kStyleMinStaffSize)) s.minStaffSize = from.minStaffSize;
    if (on(kStyleFit)) s.fit = from.fit;
    if (on(kStyleSpacing)) s.spacing = from.spacing;
    if (on(kStyleSystemGap)) s.systemGap = from.systemGap;
    if (on(kStyleHideEmpty)) s.hideEmpty = from.hideEmpty;
    if (on(kStylePartNames)) s.partNames = from.partNames;
    if (on(kStyleBarNumbers)) s.barNumbers = from.barNumbers;
    if (on(kStyleTabBlanks)) s.tabBlanks = from.tabBlanks;
    if (on(kStyleMultiRests)) s.multiRests = from.multiRests;
    if (on(kStyleBarsPerSystem)) s.barsPerSystem = from.barsPerSystem;
    if (on(kStylePlayed)) {
        s.playedShortest = from.playedShortest;
        s.playedFill = from.playedFill;
        s.playedHold = from.playedHold;
    }
    if (on(kStyleDrumBeams)) s.drumBeams = from.drumBeams;
    if (on(kStyleSwing)) s.swing = from.swing;
    if (on(kStyleDynamics)) s.dynamics = from.dynamics;
    if (on(kStyleChordDiagrams)) s.chordDiagrams = from.chordDiagrams;
    if (on(kStyleHairpins)) s.hairpins = from.hairpins;
    if (on(kStyleRepeats)) s.repeats = from.repeats;
    if (on(kStyleFonts)) {
        std::memcpy(s.fonts, from.fonts, sizeof s.fonts);
        std::memcpy(s.textSizes, from.textSizes, sizeof s.textSizes);
        std::memcpy(s.textFaces, from.textFaces, sizeof s.textFaces);
        std::memcpy(s.customFonts, from.customFonts, sizeof s.customFonts);
    }
    if (on(kStylePedals)) s.pedals = from.pedals;
    if (on(kStyleTabStaves)) s.tabStaves = from.tabStaves;
    if (on(kStyleFingers)) s.fingers = from.fingers;
    if (s.minStaffSize > s.staffSize) s.minStaffSize = s.staffSize;
}

namespace {
bool bitAt(const uint8_t (&bits)[64], uint32_t bar) { return (bits[bar / 8] >> (bar % 8)) & 1; }
}  // namespace

bool Presentation::isValid(const Presentation& p) {
    if (p.id == 0 || p.name[0] == 0 || !isRowTextZeroFilled(p.name, sizeof p.name)) return false;
    if (p.styleMask > kStyleAllGroups || p.style.id != 1 || !ScoreStyle::isValid(p.style)) return false;
    if (p.count > kPresentationTracks) return false;
    for (uint32_t i = 0; i < kPresentationTracks; ++i)
        if ((i < p.count) != (p.tracks[i] != 0)) return false;
    if (bitAt(p.systemBreaks, 0) || bitAt(p.pageBreaks, 0)) return false;
    for (uint32_t i = 0; i < 64; ++i)
        if (p.systemBreaks[i] & p.pageBreaks[i]) return false;
    return p.flags <= 7 && p.theme <= 63 && isAllZero(p.reserved, sizeof p.reserved);
}

uint32_t Presentation::breakAt(const Presentation& p, uint32_t bar) {
    if (bar == 0 || bar >= kPresentationBreakBars) return 0;
    if (bitAt(p.pageBreaks, bar)) return 2;
    return bitAt(p.systemBreaks, bar) ? 1 : 0;
}

bool SongInfo::isValid(const SongInfo& s) {
    return s.id == 1 && isRowTextZeroFilled(s.subtitle, sizeof s.subtitle) &&
           isRowTextZeroFilled(s.artist, sizeof s.artist) && isRowTextZeroFilled(s.composer, sizeof s.composer) &&
           isRowTextZeroFilled(s.arranger, sizeof s.arranger);
}

bool Layer::isValid(const Layer& l) {
    if (l.id == 0 || l.order == 0 || l.count > kLayerTracks || l.fade > 60000) return false;
    if (l.name[0] == 0 || !isRowTextZeroFilled(l.name, sizeof l.name)) return false;
    for (uint32_t i = 0; i < kLayerTracks; ++i) {
        if (l.levels[i] > 2000) return false;
        if (i >= l.count) {
            if (l.tracks[i] != 0 || l.levels[i] != 0) return false;
            continue;
        }
        if (l.tracks[i] == 0) return false;
        for (uint32_t j = 0; j < i; ++j)
            if (l.tracks[j] == l.tracks[i]) return false;
    }
    return true;
}

double Layer::trackLevel(const Layer& l, uint32_t track) {
    uint32_t n = l.count < kLayerTracks ? l.count : kLayerTracks;
    for (uint32_t i = 0; i < n; ++i)
        if (l.tracks[i] == track) return l.levels[i] / 1000.0;
    return 0.0;
}

void Layer::setName(Layer& l, const char* text) { setRowText(l.name, text); }

}  // namespace kv
