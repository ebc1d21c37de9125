#include <cstring>

#include "core/model/Document.h"
#include "core/ui/frame/InputEvent.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/frame/SongUiState.h"
#include "core/ui/layout/PaneKinds.h"
#include "core/ui/tray/Brush.h"
#include "core/ui/tray/Tray.h"
#include "core/ui/widgets/Painter.h"

namespace kv {

const TrayTool kTrayTools[kTrayToolCount + 1] = {
    {"", 0},
    {"Transpose", 0x02}, {"Review", 0},     {"Tuner", 0x02}, {"Keypad", 0x0b},  {"Note Input", 0x0a},
    {"Chords", 0x0a},    {"Instrument", 0x03}, {"Brush", 0x02}, {"Chord", 0x04}, {"Graces", 0x04},
    {"Modifier", 0x04},  {"Bend", 0x05},    {"Smart", 0x04}, {"Note", 0x05},    {"Ask", 0x0a},
    {"Shortcuts", 0},
};

namespace {

// The panels the tray hosts belong to other parts of the interface; until
// they are built each panel here is the least that fits the tray: its content
// height, a title, and the flag that calls for it.
constexpr float kPanelHeights[kTrayToolCount + 1] = {0,   200, 160, 176, 196, 188, 160, 180, 148,
                                                     222, 180, 160, 200, 160, 240, 200, 180};

bool panelRect(KVView* v, uint32_t tool, TrayRect* out) {
    KVView::trayToolRect(v, tool, kPanelHeights[tool], out);
    return true;
}

void drawPanelTitle(KVView* v, DrawList* list, uint32_t tool) {
    TrayRect r;
    KVView::trayToolRect(v, tool, kPanelHeights[tool], &r);
    const char* name = KVView::trayToolName(v, tool);
    list->text(r.x0 + 8, r.y0 + 22, 1, 0, name, uint32_t(std::strlen(name)), v->palette[kPalText]);
}

bool isPress(const InputEvent* e) { return e && e->type == kInputPress; }

// The single selected note carrying a component, unless it was dismissed.
uint64_t singleSelectedWith(KVView* v, uint32_t component, uint64_t dismissed, uint32_t tool) {
    const SongUiState* s = v->song;
    if (!s || !v->document || s->selectedEntityCount != 1) return 0;
    if (!KVView::isTrayToolShown(v, tool)) return 0;
    const uint64_t e = s->selectedEntities[0];
    if (e == dismissed || !v->document->entities.isAlive(e)) return 0;
    return (v->document->entities.mask(e) & component) ? e : 0;
}

uint64_t chordCardTarget(KVView* v) {
    if (!v->song || v->paneKind == kPaneMixer || v->paneKind == kPaneArrangement) return 0;
    if (!KVView::isTrayToolShown(v, kToolChord)) return 0;
    const uint64_t c = v->song->selectedChord;
    return c && c != v->chordCardDismissed ? c : 0;
}
uint64_t graceCardTarget(KVView* v) {
    return singleSelectedWith(v, ComponentBit::kGraces, v->graceCardDismissed, kToolGraces);
}
uint64_t modifierCardTarget(KVView* v) {
    return singleSelectedWith(v, ComponentBit::kMods, v->modifierCardDismissed, kToolModifier);
}
uint64_t bendCardTarget(KVView* v) {
    return singleSelectedWith(v, ComponentBit::kBend, v->bendCardDismissed, kToolBend);
}

uint64_t oneSelected(const KVView* v) {
    return v->song && v->song->selectedEntityCount == 1 ? v->song->selectedEntities[0] : 0;
}

bool isNoteInspectorOpen(KVView* v) {
    if (!v->song) return false;
    if (v->noteInputRequest && v->paneKind == kPaneScore && v->scoreNoteInput) return true;
    if (!v->song->selectedEntityCount) return false;
    return v->noteInspectorDismissed != v->song->selectionRevision + 1;
}

bool yes(KVView*) { return true; }
bool notDisplay(KVView* v) { return !v->isDisplay; }
bool consume(KVView*, const InputEvent*) { return true; }
void nothing(KVView*) {}

template <uint32_t Tool>
bool measurePanel(KVView* v, TrayRect* out) {
    return panelRect(v, Tool, out);
}
template <uint32_t Tool>
void drawPanel(KVView* v, DrawList* list) {
    drawPanelTitle(v, list, Tool);
}
void drawNothing(KVView*, DrawList*) {}

// 1 Transpose.
bool transposeCalled(KVView* v) { return v->transposeCardOpen; }
bool mayTranspose(KVView* v) { return !v->isDisplay && KVView::mayDo(v, 1); }
bool transposeRect(KVView* v, TrayRect* r) { return v->transposeCardOpen && panelRect(v, kToolTranspose, r); }
void transposeClose(KVView* v) { v->transposeCardOpen = 0; }
void transposeOpen(KVView* v) { v->transposeCardOpen = 1; }

// 2 Review: no recording to review until recording exists.
bool reviewRect(KVView*, TrayRect*) { return false; }
bool reviewCalled(KVView* v) {
    TrayRect r;
    return reviewRect(v, &r);
}

// 3 Tuner.
bool tunerCalled(KVView* v) { return v->tunerShown; }
void tunerClose(KVView* v) { v->tunerShown = 0; }
void tunerOpen(KVView* v) { v->tunerShown = 1; }

// 4 Keypad.
bool keypadCalled(KVView* v) { return v->keypadOpen; }
bool keypadRect(KVView* v, TrayRect* r) { return v->keypadOpen && panelRect(v, kToolKeypad, r); }
void keypadClose(KVView* v) {
    v->keypadOpen = v->keypadAutoOpened = v->keypadReopenPending = 0;
    v->keypadClosedByUser = 1;
}
void keypadOpenRow(KVView* v) {
    v->keypadOpen = 1;
    v->keypadAutoOpened = v->keypadReopenPending = v->keypadClosedByUser = 0;
}

// 5 Note Input.
bool noteInputCalled(KVView* v) { return v->scoreNoteInput; }
void setScoreNoteInput(KVView* v, bool on) {
    if (v->paneKind != kPaneScore || (v->scoreNoteInput != 0) == on) return;
    v->scoreNoteInput = on;
    v->redraw = 1;
}
void noteInputClose(KVView* v) { setScoreNoteInput(v, false); }
void noteInputOpen(KVView* v) { setScoreNoteInput(v, true); }

// 6 Chords.
bool chordsCalled(KVView* v) { return v->chordPaletteOpen; }
void chordsClose(KVView* v) { v->chordPaletteOpen = 0; }
void chordsOpen(KVView* v) { v->chordPaletteOpen = 1; }

// 7 Instrument: it draws its own layer.
bool instrumentCalled(KVView* v) { return v->instrumentShown; }
void instrumentClose(KVView* v) { v->instrumentShown = 0; }
void instrumentOpen(KVView* v) { v->instrumentShown = 1; }

// 8 Brush.
bool brushCalled(KVView* v) {
    return v->brushKind && v->paneKind != kPaneArrangement && v->paneKind != kPaneMixer && v->paneKind != kPaneSound;
}
bool brushMeasure(KVView* v, TrayRect* r) { return brushPaletteRect(v, r); }
void brushClose(KVView* v) { KVView::setBrush(v, 0); }
void brushOpen(KVView* v) { KVView::setBrush(v, v->brushLast); }

// 9 to 12: the note cards, each closed for the entity it showed.
template <uint64_t (*Target)(KVView*)>
bool cardCalled(KVView* v) {
    return Target(v) != 0;
}
template <uint64_t (*Target)(KVView*), uint64_t KVView::*Dismissed>
bool cardOffered(KVView* v) {
    const uint64_t kept = v->*Dismissed;
    v->*Dismissed = 0;
    const bool ok = Target(v) != 0;
    v->*Dismissed = kept;
    return ok;
}
template <uint32_t Tool>
bool cardRect(KVView* v, TrayRect* r) {
    panelRect(v, Tool, r);
    return true;
}
template <uint64_t KVView::*Dismissed>
void cardOpen(KVView* v) {
    v->*Dismissed = 0;
}
void chordCardClose(KVView* v) { v->chordCardDismissed = chordCardTarget(v); }
template <uint64_t KVView::*Dismissed>
void noteCardClose(KVView* v) {
    v->*Dismissed = oneSelected(v);
}
bool gracesInput(KVView*, const InputEvent* e) { return isPress(e); }

// 13 Smart.
bool smartCalled(KVView* v) { return v->song && v->song->selectedSmartPart; }
void smartClose(KVView* v) {
    if (!v->song) return;
    v->song->selectedSmartPart = 0;
    ++v->song->selectionRevision;
}

// 14 Note: closed until the selection changes.
bool noteOffered(KVView* v) {
    if (!v->song || !v->song->selectedEntityCount) return false;
    const uint32_t dismissed = v->noteInspectorDismissed;
    const uint8_t request = v->noteInputRequest;
    v->noteInspectorDismissed = 0;
    v->noteInputRequest = 1;
    const bool open = isNoteInspectorOpen(v);
    v->noteInspectorDismissed = dismissed;
    v->noteInputRequest = request;
    return open;
}
void noteClose(KVView* v) {
    v->noteInspectorDismissed = (v->song ? v->song->selectionRevision : 0) + 1;
    v->noteInputRequest = 0;
}
void noteOpen(KVView* v) {
    v->noteInspectorDismissed = 0;
    if (v->paneKind == kPaneScore && v->scoreNoteInput) v->noteInputRequest = 1;
}

// 15 Ask.
bool askCalled(KVView* v) { return v->askPanelOpen; }
bool askOffered(KVView* v) { return v->askAvailable; }
void askClose(KVView* v) { v->askPanelOpen = 0; }
void askOpen(KVView* v) { v->askPanelOpen = 1; }

// 16 Shortcuts.
bool shortcutsCalled(KVView* v) { return v->shortcutsCardShown; }
bool showsEditorOrScore(KVView* v) { return v->paneKind == kPaneTracks || v->paneKind == kPaneScore; }
void shortcutsClose(KVView* v) { v->shortcutsCardShown = 0; }
void shortcutsOpen(KVView* v) { v->shortcutsCardShown = 1; }

}  // namespace

const TrayToolOps kTrayToolOps[kTrayToolCount + 1] = {
    {},
    {transposeCalled, mayTranspose, transposeRect, drawPanel<1>, consume, transposeClose, transposeOpen},
    {reviewCalled, reviewCalled, reviewRect, drawPanel<2>, consume, nothing, nothing},
    {tunerCalled, notDisplay, measurePanel<3>, drawPanel<3>, consume, tunerClose, tunerOpen},
    {keypadCalled, yes, keypadRect, drawPanel<4>, consume, keypadClose, keypadOpenRow},
    {noteInputCalled, notDisplay, measurePanel<5>, drawPanel<5>, consume, noteInputClose, noteInputOpen},
    {chordsCalled, notDisplay, measurePanel<6>, drawPanel<6>, consume, chordsClose, chordsOpen},
    {instrumentCalled, notDisplay, measurePanel<7>, drawNothing, consume, instrumentClose, instrumentOpen},
    {brushCalled, notDisplay, brushMeasure, drawBrushPalette, brushPaletteInput, brushClose, brushOpen},
    {cardCalled<chordCardTarget>, cardOffered<chordCardTarget, &KVView::chordCardDismissed>, cardRect<9>,
     drawPanel<9>, consume, chordCardClose, cardOpen<&KVView::chordCardDismissed>},
    {cardCalled<graceCardTarget>, cardOffered<graceCardTarget, &KVView::graceCardDismissed>, cardRect<10>,
     drawPanel<10>, gracesInput, noteCardClose<&KVView::graceCardDismissed>, cardOpen<&KVView::graceCardDismissed>},
    {cardCalled<modifierCardTarget>, cardOffered<modifierCardTarget, &KVView::modifierCardDismissed>, cardRect<11>,
     drawPanel<11>, consume, noteCardClose<&KVView::modifierCardDismissed>,
     cardOpen<&KVView::modifierCardDismissed>},
    {cardCalled<bendCardTarget>, cardOffered<bendCardTarget, &KVView::bendCardDismissed>, cardRect<12>,
     drawPanel<12>, consume, noteCardClose<&KVView::bendCardDismissed>, cardOpen<&KVView::bendCardDismissed>},
    {smartCalled, smartCalled, measurePanel<13>, drawPanel<13>, consume, smartClose, nothing},
    {isNoteInspectorOpen, noteOffered, measurePanel<14>, drawPanel<14>, consume, noteClose, noteOpen},
    {askCalled, askOffered, measurePanel<15>, drawPanel<15>, consume, askClose, askOpen},
    {shortcutsCalled, showsEditorOrScore, measurePanel<16>, drawPanel<16>, consume, shortcutsClose, shortcutsOpen},
};

namespace {

// The query marker is saved and restored around every call, so a tool asking
// the tray from inside its own callback gets the answers meant for that.
struct Query {
    KVView* v;
    uint8_t saved;
    explicit Query(KVView* view) : v(view), saved(view->trayQuery) { v->trayQuery = 1; }
    ~Query() { v->trayQuery = saved; }
};

}  // namespace

bool trayCalledFor(KVView* v, uint32_t n) {
    if (!isTrayTool(n)) return false;
    Query q(v);
    return kTrayToolOps[n].calledFor(v);
}

bool trayOffered(KVView* v, uint32_t n) {
    if (!isTrayTool(n)) return false;
    Query q(v);
    return kTrayToolOps[n].offered(v);
}

void trayCloseTool(KVView* v, uint32_t n) {
    if (!isTrayTool(n)) return;
    Query q(v);
    kTrayToolOps[n].close(v);
    v->redraw = 1;
}

void trayOpenTool(KVView* v, uint32_t n) {
    if (!isTrayTool(n)) return;
    Query q(v);
    kTrayToolOps[n].open(v);
    v->redraw = 1;
}

}  // namespace kv
