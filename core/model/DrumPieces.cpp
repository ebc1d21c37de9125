#include "core/model/DrumPieces.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/l10n/LocalText.h"
#include "core/l10n/TextCut.h"

namespace kv {

namespace {

// clang-format off
const DrumPiece kNamedPieces[kNamedDrumPieces] = {
    {"crash", "CR", "Crash", 1, 2, 0, 0, 0.0f, {{"Hit", 'x', 49, 3, 10, 0, {}}, {"Choke", '#', 49, 5, 11, 0, {}}}},
    {"ride", "RD", "Ride", 1, 4, 0, 0, 0.0f, {{"Bow", 'x', 51, 2, 8, 0, {}}, {"Bell", 'b', 53, 4, 9, 0, {}}, {"Edge", 'c', 51, 3, 10, 0, {}}, {"Choke", '#', 51, 5, 11, 0, {}}}},
    {"hihat", "HH", "Hi-Hat", 0, 3, 1, 0, 0.0f, {{"Closed", 'x', 42, 2, 5, 0, {}}, {"Open", 'o', 46, 1, 6, 0, {}}, {"Half", 'h', 46, 6, 6, 0, {}}}},
    {"snare", "SD", "Snare", 0, 4, 0, 0, 190.0f, {{"Hit", 'o', 38, 0, 1, 0, {}}, {"Cross-stick", 'x', 37, 2, 2, 0, {}}, {"Rimshot", 'r', 40, 6, 3, 0, {}}, {"Flam", 'f', 38, 0, 1, 1, {}}}},
    {"tom-high", "T1", "High Tom", 0, 1, 0, 0, 165.0f, {{"Hit", 'o', 48, 0, 4, 0, {}}}},
    {"tom-mid", "T2", "Mid Tom", 0, 1, 0, 0, 128.0f, {{"Hit", 'o', 45, 0, 4, 0, {}}}},
    {"floor-tom", "FT", "Floor Tom", 0, 1, 0, 0, 92.0f, {{"Hit", 'o', 43, 0, 4, 0, {}}}},
    {"kick", "BD", "Kick", 0, 1, 0, 0, 52.0f, {{"Hit", 'o', 36, 0, 0, 0, {}}}},
    {"hihat-foot", "HF", "Hi-Hat Foot", 0, 1, 1, 0, 0.0f, {{"Pedal", 'x', 44, 2, 7, 0, {}}}},
    {"china", "CH", "China", 1, 2, 0, 0, 0.0f, {{"Hit", 'x', 52, 3, 10, 0, {}}, {"Choke", '#', 52, 5, 11, 0, {}}}},
    {"splash", "SP", "Splash", 1, 2, 0, 0, 0.0f, {{"Hit", 'x', 55, 3, 10, 0, {}}, {"Choke", '#', 55, 5, 11, 0, {}}}},
    {"crash-2", "C2", "Crash 2", 1, 2, 0, 0, 0.0f, {{"Hit", 'x', 57, 3, 10, 0, {}}, {"Choke", '#', 57, 5, 11, 0, {}}}},
    {"ride-2", "R2", "Ride 2", 1, 4, 0, 0, 0.0f, {{"Bow", 'x', 59, 2, 8, 0, {}}, {"Bell", 'b', 59, 4, 9, 0, {}}, {"Edge", 'c', 59, 3, 10, 0, {}}, {"Choke", '#', 59, 5, 11, 0, {}}}},
    {"tom-very-high", "T0", "Very High Tom", 0, 1, 0, 0, 196.0f, {{"Hit", 'o', 50, 0, 4, 0, {}}}},
    {"floor-tom-low", "F2", "Low Floor Tom", 0, 1, 0, 0, 78.0f, {{"Hit", 'o', 41, 0, 4, 0, {}}}},
    {"tom-low-mid", "TM", "Low-Mid Tom", 0, 1, 0, 0, 146.0f, {{"Hit", 'o', 47, 0, 4, 0, {}}}},
    {"reverse-cymbal", "RV", "Reverse Cymbal", 1, 1, 0, 0, 0.0f, {{"Hit", 'x', 57, 3, 10, 0, {}}}},
    {"clap", "CP", "Hand Clap", 5, 1, 0, 0, 0.0f, {{"Clap", 'o', 39, 0, 24, 0, {}}}},
    {"cowbell-low", "CBL", "Cowbell Low", 3, 2, 0, 0, 480.0f, {{"Hit", 'o', 56, 7, 15, 0, {}}, {"Tip", 'x', 56, 2, 15, 0, {}}}},
    {"cowbell", "CB", "Cowbell", 3, 2, 0, 0, 560.0f, {{"Hit", 'o', 56, 7, 15, 0, {}}, {"Tip", 'x', 56, 2, 15, 0, {}}}},
    {"cowbell-high", "CBH", "Cowbell High", 3, 2, 0, 0, 680.0f, {{"Hit", 'o', 56, 7, 15, 0, {}}, {"Tip", 'x', 56, 2, 15, 0, {}}}},
    {"woodblock-low", "WBL", "Woodblock Low", 3, 1, 0, 0, 820.0f, {{"Hit", 'o', 77, 7, 16, 0, {}}}},
    {"woodblock-high", "WBH", "Woodblock High", 3, 1, 0, 0, 1150.0f, {{"Hit", 'o', 76, 7, 16, 0, {}}}},
    {"bongo-high", "BGH", "Bongo High", 2, 3, 0, 0, 460.0f, {{"Hit", 'o', 60, 0, 12, 0, {}}, {"Mute", 'm', 60, 2, 13, 0, {}}, {"Slap", 's', 60, 6, 14, 0, {}}}},
    {"bongo-low", "BGL", "Bongo Low", 2, 3, 0, 0, 330.0f, {{"Hit", 'o', 61, 0, 12, 0, {}}, {"Mute", 'm', 61, 2, 13, 0, {}}, {"Slap", 's', 61, 6, 14, 0, {}}}},
    {"timbale-high", "TBH", "Timbale High", 2, 1, 0, 0, 420.0f, {{"Hit", 'o', 65, 0, 12, 0, {}}}},
    {"timbale-low", "TBL", "Timbale Low", 2, 1, 0, 0, 300.0f, {{"Hit", 'o', 66, 0, 12, 0, {}}}},
    {"agogo-high", "AGH", "Agogo High", 3, 1, 0, 0, 900.0f, {{"Hit", 'o', 67, 7, 15, 0, {}}}},
    {"agogo-low", "AGL", "Agogo Low", 3, 1, 0, 0, 670.0f, {{"Hit", 'o', 68, 7, 15, 0, {}}}},
    {"conga-high", "CGH", "Conga High", 2, 3, 0, 0, 250.0f, {{"Hit", 'o', 63, 0, 12, 0, {}}, {"Slap", 's', 63, 6, 14, 0, {}}, {"Mute", 'm', 62, 2, 13, 0, {}}}},
    {"conga-low", "CGL", "Conga Low", 2, 3, 0, 0, 185.0f, {{"Hit", 'o', 64, 0, 12, 0, {}}, {"Slap", 's', 64, 6, 14, 0, {}}, {"Mute", 'm', 64, 2, 13, 0, {}}}},
    {"whistle-high", "WHH", "Whistle High", 5, 1, 0, 0, 2300.0f, {{"Short", 'o', 71, 7, 21, 0, {}}}},
    {"whistle-low", "WHL", "Whistle Low", 5, 1, 0, 0, 1900.0f, {{"Long", 'o', 72, 7, 21, 0, {}}}},
    {"guiro", "GU", "Guiro", 4, 2, 0, 0, 0.0f, {{"Hit", 'o', 73, 7, 22, 0, {}}, {"Scrape", 'r', 74, 6, 22, 0, {}}}},
    {"surdo", "SU", "Surdo", 2, 2, 0, 0, 68.0f, {{"Hit", 'o', 87, 0, 12, 0, {}}, {"Mute", 'm', 86, 2, 13, 0, {}}}},
    {"tambourine", "TA", "Tambourine", 4, 4, 0, 0, 0.0f, {{"Hit", 'o', 54, 7, 18, 0, {}}, {"Return", 'r', 54, 7, 18, 0, {}}, {"Roll", 'z', 54, 1, 18, 0, {}}, {"Hand", 'h', 54, 2, 18, 0, {}}}},
    {"cuica", "CU", "Cuica", 5, 2, 0, 0, 520.0f, {{"Open", 'o', 79, 0, 23, 0, {}}, {"Mute", 'm', 78, 2, 23, 0, {}}}},
    {"vibraslap", "VS", "Vibraslap", 5, 1, 0, 0, 0.0f, {{"Hit", 'o', 58, 7, 25, 0, {}}}},
    {"triangle", "TR", "Triangle", 3, 2, 0, 0, 4200.0f, {{"Hit", 'o', 81, 7, 19, 0, {}}, {"Mute", 'm', 80, 2, 20, 0, {}}}},
    {"grancassa", "GC", "Grancassa", 2, 1, 0, 0, 48.0f, {{"Hit", 'o', 35, 0, 0, 0, {}}}},
    {"piatti", "PI", "Piatti", 1, 2, 0, 0, 0.0f, {{"Hit", 'x', 49, 3, 10, 0, {}}, {"Hand", 'h', 49, 5, 11, 0, {}}}},
    {"cabasa", "CA", "Cabasa", 4, 2, 0, 0, 0.0f, {{"Hit", 'o', 69, 7, 17, 0, {}}, {"Return", 'r', 69, 7, 17, 0, {}}}},
    {"castanets", "CS", "Castanets", 3, 1, 0, 0, 2600.0f, {{"Hit", 'o', 85, 7, 16, 0, {}}}},
    {"claves", "CL", "Claves", 3, 1, 0, 0, 2100.0f, {{"Hit", 'o', 75, 7, 16, 0, {}}}},
    {"maraca-left", "MRL", "Left Maraca", 4, 2, 0, 0, 0.0f, {{"Hit", 'o', 70, 7, 17, 0, {}}, {"Return", 'r', 70, 7, 17, 0, {}}}},
    {"maraca-right", "MRR", "Right Maraca", 4, 2, 0, 0, 0.0f, {{"Hit", 'o', 70, 7, 17, 0, {}}, {"Return", 'r', 70, 7, 17, 0, {}}}},
    {"shaker", "SH", "Shaker", 4, 2, 0, 0, 0.0f, {{"Hit", 'o', 82, 7, 17, 0, {}}, {"Return", 'r', 82, 7, 17, 0, {}}}},
    {"bell-tree", "BT", "Bell Tree", 3, 2, 0, 0, 0.0f, {{"Hit", 'o', 84, 7, 26, 0, {}}, {"Return", 'r', 84, 7, 26, 0, {}}}},
    {"jingle-bell", "JB", "Jingle Bell", 3, 1, 0, 0, 0.0f, {{"Hit", 'o', 83, 7, 18, 0, {}}}},
    {"golpe", "GO", "Golpe", 5, 2, 0, 0, 220.0f, {{"Thumb", 'o', 62, 0, 16, 0, {}}, {"Finger", 'x', 62, 2, 16, 0, {}}}},
    {"cajon", "CJ", "Cajón", 2, 3, 0, 0, 90.0f, {{"Bass", 'o', 36, 0, 12, 0, {}}, {"Slap", 's', 38, 6, 14, 0, {}}, {"Tap", 'x', 37, 2, 13, 0, {}}}},
    {"darbuka", "DBK", "Darbuka", 2, 3, 0, 0, 160.0f, {{"Doum", 'o', 64, 0, 12, 0, {}}, {"Tek", 'x', 62, 2, 13, 0, {}}, {"Pa", 's', 63, 6, 14, 0, {}}}},
};
// clang-format on

struct RawNotePieces {
    DrumPiece pieces[128];
    char keys[128][12];
    char labels[128][4];
    char pitches[128][8];  // "C♯4"
    char names[128][24];
};

const RawNotePieces& rawNotePieces() {
    static const RawNotePieces* raw = [] {
        static RawNotePieces r;
        static const char* const kPitchNames[12] = {"C", "C\u266F", "D", "D\u266F", "E", "F", "F\u266F", "G", "G\u266F", "A", "A\u266F", "B"};
        for (uint32_t n = 0; n < 128; ++n) {
            std::snprintf(r.keys[n], sizeof r.keys[n], "note-%u", n);
            std::snprintf(r.labels[n], sizeof r.labels[n], "%u", n);
            std::snprintf(r.pitches[n], sizeof r.pitches[n], "%s%d", kPitchNames[n % 12], int(n / 12) - 1);
            std::snprintf(r.names[n], sizeof r.names[n], "Note %u (%s)", n, r.pitches[n]);
            float hz = float(440.0 * std::pow(2.0, (double(n) - 69.0) / 12.0));
            if (hz < 150.0f) hz = 150.0f;
            if (hz > 4000.0f) hz = 4000.0f;
            DrumPiece& p = r.pieces[n];
            p = DrumPiece{r.keys[n], r.labels[n], r.names[n], kRawNoteFamily, 1, 0, 0, hz, {}};
            p.techniques[0] = DrumTechnique{"Hit", 'o', uint8_t(n), 0, 16, 0, {}};
        }
        return &r;
    }();
    return *raw;
}

const DrumKitTemplate kTemplates[2] = {
    {"Standard Kit", 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    {"Percussion", 12, {19, 27, 28, 43, 25, 26, 23, 24, 29, 30, 46, 35}},
};

// piece | technique << 8, by digit, first bank then second.
const uint32_t kDefaultPads[2][10] = {
    {7, 2, 3, 1, 2 | 1 << 8, 3 | 1 << 8, 6, 0, 4, 5},
    {8, 2 | 2 << 8, 3 | 2 << 8, 1 | 1 << 8, 10, 9, 14, 11, 13, 15},
};

}  // namespace

void buildRawNotePieces() { rawNotePieces(); }

const DrumPiece* drumPiece(uint32_t number) {
    if (number < kNamedDrumPieces) return &kNamedPieces[number];
    if (number >= kRawNotePieceBase && number < kRawNotePieceBase + 128)
        return &rawNotePieces().pieces[number - kRawNotePieceBase];
    return nullptr;
}

int32_t DrumPiece::techniqueOfLetter(const DrumPiece& piece, char letter) {
    if (letter >= 'A' && letter <= 'Z') letter = char(letter + 32);
    uint32_t n = piece.techniqueCount < kMaxDrumTechniques ? piece.techniqueCount : kMaxDrumTechniques;
    for (uint32_t i = 0; i < n; ++i)
        if (piece.techniques[i].letter == letter) return int32_t(i);
    return letter == 'o' || letter == 'x' ? 0 : -1;
}

const char* DrumPiece::displayName(const DrumPiece* piece) {
    if (!piece) return "";
    if (piece->family != kRawNoteFamily) return trContext(piece->name, "a drum kit\u2019s piece");
    // Filled in per note and kept until the language changes.
    static char names[128][32];
    static uint32_t generations[128];  // 0 = never filled
    uint32_t n = piece->techniques[0].note & 127;
    uint32_t now = l10nGeneration();
    if (generations[n] != now) {
        const FormatArg args[] = {argUnsigned("n", n), argText("pitch", rawNotePieces().pitches[n])};
        formatCut(names[n], sizeof names[n], tr<"Note {n} ({pitch})">(), args, 2);
        generations[n] = now;
    }
    return names[n];
}

const char* DrumPiece::techniqueName(const DrumPiece* piece, uint32_t technique) {
    if (!piece || technique >= piece->techniqueCount || technique >= kMaxDrumTechniques) return "";
    return trContext(piece->techniques[technique].name, "a drum hit\u2019s technique");
}

int32_t parseDrumPieceKey(const char* key) {
    if (!key) return -1;
    for (uint32_t i = 0; i < kNamedDrumPieces; ++i)
        if (std::strcmp(kNamedPieces[i].key, key) == 0) return int32_t(i);
    if (std::strncmp(key, "note-", 5) != 0) return -1;
    const char* p = key + 5;
    if (*p < '0' || *p > '9') return -1;
    uint32_t n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + uint32_t(*p - '0');
        if (n >= 128) return -1;
    }
    return *p ? -1 : int32_t(kRawNotePieceBase + n);
}

void drumPieceOfNote(uint32_t note, uint32_t* piece, uint32_t* technique) {
    struct Fixed {
        uint32_t note, piece, technique;
    };
    static const Fixed kFixed[] = {{35, 7, 0}, {31, 3, 1}, {86, 34, 1}, {87, 34, 0}};
    for (const Fixed& f : kFixed)
        if (f.note == note) {
            *piece = f.piece;
            *technique = f.technique;
            return;
        }
    for (uint32_t i = 0; i < kNamedDrumPieces; ++i)
        for (uint32_t t = 0; t < kNamedPieces[i].techniqueCount; ++t) {
            const DrumTechnique& dt = kNamedPieces[i].techniques[t];
            if (dt.note == note && !dt.flam) {
                *piece = i;
                *technique = t;
                return;
            }
        }
    *piece = kRawNotePieceBase + (note & 127);
    *technique = 0;
}

const DrumKitTemplate& drumKitTemplate(uint32_t index) { return kTemplates[index == 1 ? 1 : 0]; }

uint32_t defaultPadHit(uint32_t digit, bool second) { return kDefaultPads[second ? 1 : 0][digit % 10]; }

}  // namespace kv
