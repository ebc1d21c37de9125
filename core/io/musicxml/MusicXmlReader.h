#pragma once

// The working state of one MusicXML import, shared by the files of this folder.

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/io/import/ImportModel.h"
#include "core/io/musicxml/MusicXml.h"
#include "core/io/xml/Xml.h"

namespace kv {

struct MusicXmlPart {
    XmlNode* partNode;  // the matched part, null until matched
    XmlNode* scorePartNode;
    char name[48];
    int32_t program;  // 0-based, -1 none
    int32_t volume;   // 0..127, -1 none
    int32_t pan;      // -64..63
    uint8_t drumChannel;
    const char* instrumentSound;
    uint32_t firstInstrument;
    uint32_t instrumentCount;
};

struct MusicXmlInstrument {
    const char* id;
    int32_t unpitched;  // 0-based MIDI note, -1 none
};

struct BarMarks {
    uint8_t soundMarks;
    uint8_t soundJump;
    uint8_t soundToCoda;
    uint8_t segnoSign;
    uint8_t codaSign;  // 1 inside the bar, 2 at its end
    uint8_t wordsJump;
    uint8_t wordsTarget;
    uint8_t wordsToCoda;
    uint8_t wordsMarks;
};

struct MarkNames {
    char names[2][16];
};

struct MusicXmlOpenSlur {
    int32_t start;  // note index, -1 closed
    uint8_t placement;
    uint8_t lineStyle;
};

struct MusicXmlGrace {
    XmlNode* note;
    uint32_t chordIndex;
};

struct MusicXmlGraceQueue {
    uint32_t count;
    uint32_t chords;
    MusicXmlGrace entries[16];
};

constexpr uint32_t kMusicXmlMaxBars = 100000;
constexpr uint32_t kMusicXmlMaxTracks = 256;
constexpr uint32_t kMusicXmlTiesPerTrack = 512;

struct MusicXmlReader {
    ImportScore* score;
    Allocator* allocator;
    MusicXmlImportReport* report;
    Array<MusicXmlPart> parts;
    Array<MusicXmlInstrument> instruments;
    Array<int32_t> tieMap;
    Array<uint8_t> barImplicit;
    Array<uint8_t> octaveDown;
    Array<uint8_t> voiceSplitStaff;
    Array<uint8_t> trillStep;
    Array<BarMarks> barMarks;
    MarkNames segnoNames;
    MarkNames codaNames;
    // Per part.
    double divisions;
    int32_t velocity;
    uint8_t accentNext;
    uint8_t sustainDown;
    uint8_t sostenutoDown;
    int32_t transpose;
    int32_t keyFifths;
    char pendingText[32];
    MusicXmlOpenSlur slurs[16];
    int32_t slotKeys[4];
    uint32_t slotCount;
    uint8_t slotStaff2;
    MusicXmlGraceQueue graces[4];
    uint8_t legatoGrace[4];
    uint16_t endingMask;
    uint8_t keysTransposeSeen;  // the part's first transpose was taken
};

// Text and number rules shared by every step.
void cleanCopy(char* out, uint32_t capacity, const char* text);
bool readInt(const char* text, int64_t* out);
bool readDecimal(const char* text, double* out);
int64_t intOr(const char* text, int64_t fallback);
double decimalOr(const char* text, double fallback);
int64_t roundHalfAway(double v);
bool textEquals(const char* a, const char* b);
bool containsNoCase(const char* text, const char* word);

uint8_t markNameIndex(MarkNames* names, const char* text);
BarMarks* barMarksAt(MusicXmlReader* reader, uint32_t bar);

// Steps of the import.
bool readMusicXmlScore(MusicXmlReader* reader, XmlNode* root);
bool readMusicXmlParts(MusicXmlReader* reader, XmlNode* root);  // part list, matching, tracks
bool readMusicXmlPart(MusicXmlReader* reader, MusicXmlPart* part, uint32_t track);
void readMusicXmlNote(MusicXmlReader* reader, MusicXmlPart* part, XmlNode* note, uint32_t track, uint32_t slot,
                      uint32_t bar, double start, double length, uint8_t graceKind, double graceTarget,
                      double graceSpan);
uint32_t noteStaff(MusicXmlReader* reader, XmlNode* note, uint32_t track);
bool isFileNameTitle(const char* text);
bool isBassPart(const MusicXmlPart* part);
bool namesOrchestralInstrument(const char* name);

}  // namespace kv
