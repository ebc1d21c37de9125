#include "core/app/Preferences.h"
#include "core/l10n/LocalText.h"
#include "core/model/NoteNames.h"
#include "core/ui/widgets/MenuBuilder.h"

namespace kv {

namespace {

constexpr const char* kLookContext = "a Stage look";
constexpr const char* kStyleContext = "a Smart Track\xE2\x80\x99s style";
// Items after the Part submenu keep this much room.
constexpr uint32_t kRoomAfterTracks = 40;

constexpr uint32_t kShowAllTracks = kShowTrackCommand | 0xFFFFFF;

void partSubmenu(MenuBuilder& b, const DisplayState& s, const DisplayMenuTracks& t) {
    const bool single = t.allTracks == 1 && s.followedTrack != 0 && s.allPartsOverride == 0;
    b.heading(0, tr<"Part">());
    b.choice(single ? displaySetting(64, 1) : kShowAllTracks, 1, !single && t.allTracks == 1, tr<"All Parts">());
    if (t.trackCount == 0) return;
    b.separator(1);
    for (uint32_t i = 0; i < t.trackCount && b.count + kRoomAfterTracks < b.capacity; ++i) {
        const int32_t id = t.trackId ? t.trackId(t.user, i) : 0;
        const char* name = t.trackName ? t.trackName(t.user, i) : nullptr;
        bool checked;
        if (single) checked = id == s.followedTrack;
        else checked = t.allTracks == 0 && t.selectedCount == 1 && t.selected && t.selected[0] == id;
        b.choice(kShowTrackCommand | (uint32_t(id) & 0xFFFFFF), 1, checked, name && *name ? name : tr<"Track">());
    }
}

}  // namespace

void stageMenuItems(MenuBuilder& b, const DisplayState& s, const DisplayMenuTracks& tracks) {
    b.separator(0);
    b.heading(0, tr<"Preset">());
    const char* looks[] = {"Band Chart", "Singer", "Kids", "Reader", "Lead Sheet"};
    for (uint32_t k = 1; k <= 5; ++k) b.choice(displaySetting(25, k), 1, s.stageLook == k, trContext(looks[k - 1], kLookContext));
    b.heading(0, tr<"Band">());
    b.choice(displaySetting(27, 0), 1, s.bandStyle == 0, tr<"None">());
    b.separator(1);
    const char* styles[] = {"Rock",    "Pop",       "Jazz Swing", "Bossa Nova", "Funk",          "Blues Shuffle", "Reggae",
                            "Country", "Ballad",    "Metal",      "House",      "Hip Hop",       "Disco",         "Punk",
                            "Soul",    "Samba",     "Reggaeton",  "Trap",       "Drum and Bass", "Folk",          "Waltz",
                            "Jazz Waltz", "6/8 Ballad", "Phonk",  "Funk Carioca"};
    for (uint32_t k = 1; k <= 25; ++k)
        b.choice(displaySetting(27, k), 1, s.bandStyle == k, trContext(styles[k - 1], kStyleContext));
    partSubmenu(b, s, tracks);
    b.heading(0, tr<"Layout">());
    const char* layouts[] = {tr<"Lines">(), tr<"Notation">(), tr<"Chord Chart">(), tr<"Big Chord">(), tr<"Lyrics">()};
    for (uint32_t k = 0; k < 5; ++k) b.choice(displaySetting(19, k), 1, s.stageLayout == k, layouts[k]);
    b.heading(0, tr<"Bars a Line">());
    const char* bars[] = {tr<"One">(), tr<"Two">(), tr<"Three">(), tr<"Four">()};
    for (uint32_t k = 1; k <= 4; ++k) b.choice(displaySetting(20, k), 1, s.barsPerLine == k, bars[k - 1]);
    b.heading(0, tr<"Size">());
    const uint32_t sizes[] = {75, 100, 150, 200};
    const char* sizeNames[] = {tr<"Small">(), tr<"Normal">(), tr<"Large">(), tr<"Huge">()};
    for (uint32_t k = 0; k < 4; ++k) b.choice(displaySetting(24, sizes[k]), 1, s.stageSize == sizes[k], sizeNames[k]);
    b.heading(0, tr<"Header">());
    const char* headers[] = {tr<"Section">(), tr<"Next Section">(), tr<"Bar Count">(), tr<"Beat Dots">(), tr<"Tempo">()};
    for (uint32_t k = 0; k < 5; ++k) b.choice(displaySetting(23, 1u << k), 1, s.stageHeader & (1u << k), headers[k]);
    b.heading(0, tr<"Stage Theme">());
    b.choice(displaySetting(21, 0), 1, s.stageTheme == 0, tr<"Stage">());
    b.choice(displaySetting(21, 1), 1, s.stageTheme == 1, tr<"Daylight">());
    b.choice(displaySetting(22, 1), 0, s.stageShow & 0x01, tr<"Show Chords">());
    b.choice(displaySetting(22, 8), 0, s.stageShow & 0x08, tr<"Guess Chords from the Notes">());
    b.choice(displaySetting(22, 2), 0, s.stageShow & 0x02, tr<"Show Lyrics">());
    b.choice(displaySetting(22, 4), 0, s.stageShow & 0x04, tr<"Show Cues">());
    b.choice(displaySetting(22, 16), 0, s.stageShow & 0x10, tr<"Show TAB">());
}

namespace {

// A heading at level 0 whose enabled bit follows a condition.
void headingIf(MenuBuilder& b, bool enabled, const char* label) {
    b.item(0, 0, uint16_t(kMenuHeading | (enabled ? kMenuEnabled : 0)), label);
}

void choiceIf(MenuBuilder& b, uint32_t command, bool enabled, bool checked, const char* label) {
    b.item(int32_t(command), 1, uint16_t(kMenuStaysOpen | (enabled ? kMenuEnabled : 0) | (checked ? kMenuChecked : 0)),
           label);
}

// A heading, the first choice, a level-1 separator and the rest.
void autoGroup(MenuBuilder& b, const char* heading, uint32_t setting, uint32_t current, const char* const* names,
               uint32_t count) {
    b.heading(0, heading);
    b.choice(displaySetting(setting, 0), 1, current == 0, names[0]);
    b.separator(1);
    for (uint32_t k = 1; k < count; ++k) b.choice(displaySetting(setting, k), 1, current == k, names[k]);
}

}  // namespace

void instrumentMenuItems(MenuBuilder& b, const DisplayState& s) {
    const uint32_t F = s.instrumentFace;
    const uint32_t C = preferences()->instrumentControls;
    const uint32_t S = preferences()->instrumentSides;
    b.separator(0);
    const char* faces[] = {tr<"Auto">(), tr<"Fretboard">(), tr<"Keyboard">(), tr<"Pads">()};
    autoGroup(b, tr<"Face">(), 33, s.instrumentFaceSetting, faces, 4);
    const char* controls[] = {tr<"Auto">(), tr<"Top">(), tr<"Sides">()};
    autoGroup(b, tr<"Controls">(), 62, C, controls, 3);
    const bool sidesOn = C != 1;
    headingIf(b, sidesOn, tr<"Sides">());
    choiceIf(b, displaySetting(63, 0), sidesOn, S == 0, tr<"Both">());
    b.separator(1);
    choiceIf(b, displaySetting(63, 1), sidesOn, S == 1, tr<"Left">());
    choiceIf(b, displaySetting(63, 2), sidesOn, S == 2, tr<"Right">());
    if (F != 3) {
        const char* overlays[] = {tr<"None">(), tr<"Song\xE2\x80\x99s Key">(), tr<"Scale">(), tr<"Chord at Playhead">()};
        autoGroup(b, tr<"Overlay">(), 44, s.overlay, overlays, 4);
        if (s.overlay == 2) {
            static const char* const kScales[19] = {
                "Major", "Natural Minor", "Harmonic Minor", "Melodic Minor", "Dorian", "Phrygian", "Lydian",
                "Mixolydian", "Locrian", "Major Pentatonic", "Minor Pentatonic", "Blues", "Major Arpeggio",
                "Minor Arpeggio", "Dominant 7th Arpeggio", "Major 7th Arpeggio", "Minor 7th Arpeggio",
                "Half-Diminished Arpeggio", "Diminished 7th Arpeggio"};
            b.heading(0, tr<"Scale">());
            for (uint32_t k = 0; k < 19; ++k) {
                if (k == 12) b.separator(1);
                b.choice(displaySetting(45, k), 1, s.scale == k, kScales[k]);
            }
            b.heading(0, tr<"Root">());
            b.choice(displaySetting(46, 0), 1, s.root == 0, tr<"Song\xE2\x80\x99s Key">());
            b.separator(1);
            for (uint32_t k = 1; k <= 12; ++k) b.choice(displaySetting(46, k), 1, s.root == k, noteNameOf(k - 1, kSpellMixed));
        }
    }
    if (F == 2 || F == 3) {
        const bool falling = s.fallingNotes;
        b.choice(displaySetting(41, 0), 0, falling, tr<"Falling Notes">());
        headingIf(b, falling, tr<"Look Ahead">());
        b.choice(displaySetting(42, 1), 1, s.lookAhead == 1, tr<"2 Beats">());
        b.choice(displaySetting(42, 0), 1, s.lookAhead == 0, tr<"4 Beats">());
        b.choice(displaySetting(42, 2), 1, s.lookAhead == 2, tr<"8 Beats">());
        b.separator(1);
        b.choice(displaySetting(42, 3), 1, s.lookAhead == 3, tr<"1 Bar">());
        b.choice(displaySetting(42, 4), 1, s.lookAhead == 4, tr<"2 Bars">());
        headingIf(b, falling, F == 3 ? tr<"Pads Size">() : tr<"Keys Size">());
        b.choice(displaySetting(43, 0), 1, s.keysSize == 0, tr<"Auto">());
        b.separator(1);
        const char* sizes[] = {tr<"Small">(), tr<"Medium">(), tr<"Large">()};
        for (uint32_t k = 1; k <= 3; ++k) b.choice(displaySetting(43, k), 1, s.keysSize == k, sizes[k - 1]);
    } else if (s.positionCount > 0) {
        b.heading(0, tr<"Position">());
        b.choice(displaySetting(47, 0), 1, s.position == 0 || s.position > s.positionCount, tr<"Whole Neck">());
        b.separator(1);
        const char* positions[] = {tr<"Position 1">(), tr<"Position 2">(), tr<"Position 3">(), tr<"Position 4">(),
                                   tr<"Position 5">(), tr<"Position 6">(), tr<"Position 7">()};
        for (uint32_t k = 1; k <= s.positionCount && k <= 7; ++k)
            b.choice(displaySetting(47, k), 1, s.position == k, positions[k - 1]);
    }
    const char* others[] = {tr<"Auto">(), tr<"Off">(), tr<"Dim">()};
    autoGroup(b, tr<"Other Tracks">(), 34, s.otherTracks, others, 3);
    if (F == 3) return;
    const bool keys = F == 2;
    const char* ranges[] = {tr<"Follow the Hand">(), keys ? tr<"The Track\xE2\x80\x99s Range">() : tr<"Whole Neck">(),
                            keys ? "C3\xE2\x80\x93" "C5" : tr<"Frets 0\xE2\x80\x93" "12">(),
                            keys ? "C5\xE2\x80\x93" "C7" : tr<"Frets 12\xE2\x80\x93" "24">()};
    autoGroup(b, keys ? tr<"Keys Shown">() : tr<"Frets Shown">(), 39, s.range, ranges, 4);
    b.heading(0, tr<"Labels">());
    b.choice(displaySetting(36, 0), 1, s.labels == 0, keys ? tr<"C Only, and Fingers">() : tr<"Frets and Fingers">());
    b.choice(displaySetting(36, 1), 1, s.labels == 1, keys ? tr<"Every Note">() : tr<"Note Names">());
    b.choice(displaySetting(36, 3), 1, s.labels == 3, tr<"Degrees from the Key">());
    b.choice(displaySetting(36, 4), 1, s.labels == 4, tr<"Intervals from the Chord">());
    b.choice(displaySetting(36, 2), 1, s.labels == 2, tr<"None">());
    if (keys) return;
    b.heading(0, tr<"Neck">());
    b.choice(displaySetting(35, 0), 1, s.neck == 0, tr<"Wood">());
    b.choice(displaySetting(35, 1), 1, s.neck == 1, tr<"Flat">());
    const char* orientations[] = {tr<"Auto">(), tr<"Horizontal">(), tr<"Vertical">()};
    autoGroup(b, tr<"Orientation">(), 37, s.orientation, orientations, 3);
    const char* spacings[] = {tr<"Auto">(), tr<"Real">(), tr<"Even">()};
    autoGroup(b, tr<"Fret Spacing">(), 38, s.fretSpacing, spacings, 3);
    b.choice(displaySetting(40, 0), 0, s.numberFromCapo, tr<"Number Frets from the Capo">());
}

}  // namespace kv
