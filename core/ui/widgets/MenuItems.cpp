#include "core/ui/widgets/MenuItems.h"

#include "core/l10n/LocalText.h"

namespace kv {

namespace {

constexpr const char* kKindNames[21] = {
    "Editor", "Arranger", "Mixer", "Video",     "Sound",     "Score", "Score Setup", "Transport", "Playlist",
    "Display", "Stage",   "Audio & MIDI", "Cloud", "Image", "Inspector", "Chart", "Instrument", "Session",
    "Changes", "Share",   "Assistant",
};

LocalText gKindTexts[21] = {
    LocalText("Editor"),    LocalText("Arranger"),  LocalText("Mixer"),   LocalText("Video"),
    LocalText("Sound"),     LocalText("Score"),     LocalText("Score Setup"), LocalText("Transport"),
    LocalText("Playlist"),  LocalText("Display"),   LocalText("Stage"),   LocalText("Audio & MIDI"),
    LocalText("Cloud"),     LocalText("Image"),     LocalText("Inspector"), LocalText("Chart"),
    LocalText("Instrument"), LocalText("Session"),  LocalText("Changes"), LocalText("Share"),
    LocalText("Assistant"),
};

constexpr const char* kLinkContext = "a pane\xE2\x80\x99s link colour";
LocalText gLinkTexts[5] = {
    LocalText("Not Linked", kLinkContext), LocalText("Blue", kLinkContext), LocalText("Green", kLinkContext),
    LocalText("Orange", kLinkContext),     LocalText("Purple", kLinkContext),
};

constexpr const char* kColourContext = "what a pane colours notes by";
LocalText gColourTexts[6] = {
    LocalText("Track", kColourContext),  LocalText("Velocity", kColourContext), LocalText("Timing", kColourContext),
    LocalText("Length", kColourContext), LocalText("Detune", kColourContext),   LocalText("Confidence", kColourContext),
};

}  // namespace

uint32_t tidyMenuSeparators(MenuItem* items, uint32_t count) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const MenuItem& m = items[i];
        const bool separator = m.flags & kMenuSeparator;
        if (separator && m.level == 0 && (kept == 0 || (items[kept - 1].flags & kMenuSeparator))) continue;
        items[kept++] = m;
    }
    while (kept > 0 && (items[kept - 1].flags & kMenuSeparator)) --kept;
    return kept;
}

const char* paneKindEnglishName(uint32_t kind) { return kind < 21 ? kKindNames[kind] : ""; }
const char* paneKindName(uint32_t kind) { return kind < 21 ? gKindTexts[kind].get() : ""; }
const char* linkColourName(uint8_t colour) { return colour < 5 ? gLinkTexts[colour].get() : ""; }
const char* colourNotesByName(uint8_t choice) { return choice < 6 ? gColourTexts[choice].get() : ""; }
const char* allTracksText() { return tr<"All Tracks">(); }
const char* downloadAllText() { return tr<"Download All">(); }
const char* workspaceText() { return tr<"Workspace">(); }

}  // namespace kv
