#include "core/model/NoteNamesText.h"

#include "core/l10n/LocalText.h"
#include "core/l10n/Placeholders.h"
#include "core/l10n/TextCut.h"
#include "core/model/NoteNames.h"

namespace kv {

namespace {

constexpr uint32_t kAutomaticTextBytes = 96;

}  // namespace

const char* noteNamesChoiceLabel(uint32_t index) {
    switch (index) {
        case 0: return tr<"Automatic">();
        case 1: return tr<"English: C D E F G A B">();
        case 2: return tr<"German: C D E F G A H">();
        case 3: return tr<"French solfège: Do Ré Mi Fa Sol La Si">();
        case 4: return tr<"Solfège: Do Re Mi Fa Sol La Si">();
        default: return "";
    }
}

const char* noteNamesText(uint32_t index) {
    switch (index) {
        case 0: return tr<"Note Names">();
        case 1: return tr<"Note names">();
        case 2: return tr<"Chord symbols in the same names">();
        case 3:
            return tr<"How notes are named on the Instrument, the keyboards, the tuner, the inspectors and the "
                      "score’s note input. Chord symbols keep letters unless they follow too (Lam7, Si♭/Ré).">();
        case 4: {
            static const char* const kSamples[5] = {"C D E", "C D E", "C D E, H", "Do Ré Mi", "Do Re Mi"};
            static thread_local char text[kAutomaticTextBytes];
            FormatArg names = argText("names", kSamples[resolveNoteNames(kNoteNamesAutomatic)]);
            formatCut(text, sizeof text, tr<"Automatic ({names})">(), &names, 1);
            return text;
        }
        default: return "";
    }
}

}  // namespace kv
