#include "core/ui/widgets/PaneDisplayMenu.h"

#include "core/l10n/LocalText.h"
#include "core/ui/layout/PaneKinds.h"
#include "core/ui/widgets/MenuBuilder.h"

namespace kv {

namespace {

void toolsTrayItem(MenuBuilder& b, const DisplayState& s) {
    if (s.toolsTray) b.choice(displaySetting(51, 0), 0, s.toolsTray == 2, tr<"Tools Tray">());
}

void editorItems(MenuBuilder& b, const DisplayState& s, bool editor) {
    b.separator(0);
    if (editor) {
        b.count = colourNotesBySubmenu(s, b.out, b.count, b.capacity);
        b.choice(displaySetting(2, 0), 0, s.viewFlags & 0x01, tr<"Show Value Bars">());
        b.choice(displaySetting(31, 0), 0, s.noteInspectorShown, tr<"Show Note Inspector">());
        toolsTrayItem(b, s);
        b.choice(displaySetting(32, 0), 0, s.stepGridOnDrumLanes, tr<"Step Grid on Drum Lanes">());
        b.choice(displaySetting(3, 0), 0, s.viewFlags & 0x02, tr<"Show Bends">());
        b.choice(displaySetting(4, 0), 0, s.viewFlags & 0x04, tr<"Show Articulations">());
    }
    b.heading(0, tr<"Song Rows">());
    struct Row {
        const char* label;
        uint8_t bit;
    } rows[] = {{"Markers", 0x01}, {"Signature", 0x02}, {"Key", 0x04}, {"Chords", 0x08},
                {"Lyrics", 0x20},  {"Rhythm", 0x40},    {"Tempo", 0x10}};
    for (const Row& r : rows) b.choice(displaySetting(8, r.bit), 1, s.songRows & r.bit, trContext(r.label, kRowContext));
    b.choice(displaySetting(5, 0), 0, s.viewFlags & 0x08, tr<"Snap to Grid">());
    b.heading(0, tr<"Grid">());
    for (uint32_t k = 0; k <= 12; ++k) b.choice(displaySetting(6, k), 1, s.grid == k, snapModeName(k));
    b.count = followPlayheadSubmenu(s, b.out, b.count, b.capacity);
}

void scoreItems(MenuBuilder& b, const DisplayState& s) {
    b.separator(0);
    b.heading(0, tr<"Music Font">());
    const char* fonts[] = {"Bravura", "Leland", "Petaluma"};
    for (uint32_t k = 0; k < 3; ++k) b.choice(displaySetting(9, k), 1, s.musicFont == k, fonts[k]);
    b.choice(displaySetting(10, 0), 0, s.viewFlags & 0x10, tr<"TAB Staff">());
    b.choice(displaySetting(26, 0), 0, s.viewFlags & 0x80, tr<"Concert Pitch">());
    b.choice(displaySetting(13, 0), 0, s.viewFlags & 0x40, tr<"Page View">());
    const bool hasBar = s.breakAtCaret != 255;
    b.action(displaySetting(18, 1), 0, hasBar, s.breakAtCaret == 1, tr<"System Break Here">());
    b.action(displaySetting(18, 2), 0, hasBar, s.breakAtCaret == 2, tr<"Page Break Here">());
    b.action(displaySetting(29, 0), 0, s.canLayOutFresh, false, tr<"Lay Out Fresh">());
    b.choice(displaySetting(11, 0), 0, s.viewFlags & 0x20, tr<"Align to Time">());
    if (s.compare) {
        b.separator(0);
        if (s.compare == 2) b.action(displaySetting(49, 0), 0, true, false, tr<"Show the Song">());
        if (s.compare == 1) b.action(kCompareCommand, 0, true, false, tr<"Compare Side by Side">());
        b.choice(displaySetting(48, 0), 0, s.changesOnly, tr<"Changes Only">());
    }
    b.heading(0, tr<"Score Theme">());
    b.choice(displaySetting(12, 0), 1, s.scoreTheme == 0, trContext("Workspace", kThemeContext));
    b.separator(1);
    const char* themes[] = {"Paper", "Classic", "Sepia", "Dark", "Midnight Blue", "Solarized Light", "Solarized Dark"};
    for (uint32_t k = 1; k <= 7; ++k)
        b.choice(displaySetting(12, k), 1, s.scoreTheme == k, trContext(themes[k - 1], kThemeContext));
    b.count = colourNotesBySubmenu(s, b.out, b.count, b.capacity);
    b.choice(displaySetting(31, 0), 0, s.noteInspectorShown, tr<"Show Note Inspector">());
    toolsTrayItem(b, s);
    b.count = followPlayheadSubmenu(s, b.out, b.count, b.capacity);
    b.action(kScoreSetupCommand, 0, true, false, tr<"Score Setup\xE2\x80\xA6">());
}

void videoItems(MenuBuilder& b, const DisplayState& s) {
    if (!(s.videoFlags & 0x01)) return;
    const bool may = s.videoFlags & 0x10;
    b.separator(0);
    b.action(displaySetting(65, 0), 0, may && (s.videoFlags & 0x02), false, tr<"Start at the Caret">());
    b.action(displaySetting(66, 0), 0, may && (s.videoFlags & 0x04), false, tr<"Line Up This Frame at the Caret">());
    if (s.videoFlags & 0x08) b.action(displaySetting(67, 0), 0, may, false, tr<"Replace Video\xE2\x80\xA6">());
    b.action(displaySetting(68, 0), 0, may, false, tr<"Remove Video">());
}

void mixerItems(MenuBuilder& b, const DisplayState& s) {
    b.separator(0);
    b.choice(displaySetting(53, 0), 0, s.sendsShown, tr<"Show Sends">());
    b.choice(displaySetting(54, 0), 0, s.busesShown, tr<"Show Buses">());
    b.heading(0, tr<"Kits">());
    b.action(displaySetting(55, 1), 1, s.kitsOpen != 2, false, tr<"Open All">());
    b.action(displaySetting(55, 0), 1, s.kitsOpen != 0, false, tr<"Close All">());
    b.heading(0, tr<"Strip Width">());
    b.choice(displaySetting(56, 0), 1, !s.narrowStrips, tr<"Normal">());
    b.choice(displaySetting(56, 1), 1, s.narrowStrips, tr<"Narrow">());
}

void soundItems(MenuBuilder& b, const DisplayState& s) {
    if (!s.soundPaneShown) return;
    b.separator(0);
    b.choice(displaySetting(57, 0), 0, !s.patchView, tr<"Rack">());
    b.choice(displaySetting(57, 1), 0, s.patchView, tr<"Patch">());
    b.separator(0);
    if (s.patchView) b.item(int32_t(displaySetting(58, 0)), 0, kMenuStaysOpen, tr<"All Channels">());
    else b.choice(displaySetting(58, 0), 0, s.allChannels, tr<"All Channels">());
    const uint16_t enabled = s.patchView ? 0 : kMenuEnabled;
    b.item(0, 0, uint16_t(kMenuHeading | enabled), tr<"Orientation">());
    const char* names[] = {tr<"Auto">(), tr<"Vertical">(), tr<"Horizontal">()};
    for (uint32_t k = 0; k < 3; ++k)
        b.item(int32_t(displaySetting(59, k)), 1,
               uint16_t(kMenuStaysOpen | enabled | (s.soundOrientation == k ? kMenuChecked : 0)), names[k]);
    b.action(displaySetting(60, 0), 0, true, false, tr<"Fit to Pane">());
}

constexpr const char* kHelpTitles[kPaneKindCount] = {
    "Help on Editor",  "Help on Arranger", "Help on Mixer",       "Help on Video",     "Help on Sound",
    "Help on Score",   "Help on Score Setup", "Help on Transport", "Help on Playlist", "Help on Display",
    "Help on Stage",   "Help on Audio & MIDI", "Help on Cloud",    "Help on Image",     "Help on Inspector",
    "Help on Chart",   "Help on Instrument", "Help on Session",   "Help on Changes",   "Help on Share",
    "Help on Assistant",
};

}  // namespace

const char* snapModeName(uint32_t grid) {
    static const char* const kFixed[] = {"1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/4T", "1/8T", "1/16T", "1/32T"};
    if (grid == 0) return tr<"Step Length">();
    if (grid == 1) return tr<"Adaptive">();
    if (grid == 2) return tr<"Bar">();
    return grid <= 12 ? kFixed[grid - 3] : "";
}

uint32_t colourNotesBySubmenu(const DisplayState& s, MenuItem* out, uint32_t count, uint32_t capacity) {
    MenuBuilder b = {out, count, capacity};
    b.heading(0, tr<"Colour Notes By">());
    const char* names[] = {"Track", "Velocity", "Timing", "Length", "Detune", "Confidence"};
    b.choice(displaySetting(1, 0), 1, s.colourNotesBy == 0, trContext(names[0], kColourContext));
    b.separator(1);
    for (uint32_t k = 1; k < 6; ++k)
        b.choice(displaySetting(1, k), 1, s.colourNotesBy == k, trContext(names[k], kColourContext));
    return b.count;
}

uint32_t followPlayheadSubmenu(const DisplayState& s, MenuItem* out, uint32_t count, uint32_t capacity) {
    MenuBuilder b = {out, count, capacity};
    b.heading(0, tr<"Follow Playhead">());
    b.choice(displaySetting(7, 0), 1, s.followPlayhead == 0, tr<"Off">());
    b.choice(displaySetting(7, 1), 1, s.followPlayhead == 1, tr<"Page by Page">());
    b.choice(displaySetting(7, 2), 1, s.followPlayhead == 2, tr<"Continuous Scroll">());
    return b.count;
}

uint32_t paneDisplayMenu(uint32_t kind, const DisplayState& state, const DisplayMenuTracks& tracks, MenuItem* out,
                         uint32_t capacity, uint8_t includeHelp) {
    MenuBuilder b = {out, 0, capacity};
    switch (kind) {
        case kPaneTracks: editorItems(b, state, true); break;
        case kPaneArrangement: editorItems(b, state, false); break;
        case kPaneScore: scoreItems(b, state); break;
        case kPaneChart:
            b.choice(displaySetting(52, 0), 0, state.paletteShown, tr<"Show Palette">());
            toolsTrayItem(b, state);
            break;
        case kPaneVideo: videoItems(b, state); break;
        case kPaneMixer: mixerItems(b, state); break;
        case kPaneSound: soundItems(b, state); break;
        case kPaneStage: stageMenuItems(b, state, tracks); break;
        case kPaneInstrument: instrumentMenuItems(b, state); break;
        default: break;
    }
    if (includeHelp && kind < kPaneKindCount) {
        b.separator(0);
        b.item(int32_t(kPaneHelpCommand | kind), 0, kMenuEnabled, trContext(kHelpTitles[kind], nullptr));
    }
    return b.count;
}

}  // namespace kv
