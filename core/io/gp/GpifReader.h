#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Arena.h"
#include "core/base/Array.h"
#include "core/io/import/ImportModel.h"
#include "core/io/xml/Xml.h"

namespace kv {

// Reads a GPIF score document (the XML inside .gpx and .gp files) into an
// import model set up by initImportScore. True when the score holds at least
// one track and one bar; on false the caller frees the partial model. The
// parsed tree goes into work when given (the caller frees it), else into an
// arena of the reader's own.
bool readGpif(const uint8_t* text, uint64_t length, ImportScore* score, Allocator* allocator, Arena* work = nullptr);

// Blocks of a work arena for a small score; a large one sizes its own.
constexpr uint64_t kGpifSmallWorkBlock = uint64_t(1) << 20;

// Master bars address the staves of tracks through this table.
struct GpifStaff {
    uint8_t importTrack;
    uint8_t voiceOffset;  // 0, or 2 for a staff sharing an earlier one's track
    const XmlNode* chordItems;  // "DiagramCollection" or "DiagramWorkbench" property, or null
};

struct GpifGrace {
    uint32_t slot;
    uint32_t note;
};

constexpr uint32_t kGpifMaxMasterBars = 100000;
constexpr uint32_t kGpifMaxId = 0x400000;
constexpr uint32_t kGpifTieSlotsPerTrack = 576;
constexpr uint32_t kGpifMaxWaitingGraces = 8;
constexpr uint32_t kGpifMaxBeatGraces = 16;

// The working state of one document; lives for one readGpif call.
struct GpifReader {
    ImportScore* score;
    Allocator* allocator;
    Array<const XmlNode*> barPool;
    Array<const XmlNode*> voicePool;
    Array<const XmlNode*> beatPool;
    Array<const XmlNode*> notePool;
    Array<const XmlNode*> rhythmPool;
    Array<int32_t> idList;
    Array<int32_t> voiceIds;
    Array<int32_t> beatIds;
    Array<int32_t> noteIds;
    Array<Array<uint8_t>> drumMaps;  // per import track: MIDI note per articulation
    Array<uint8_t> trackStaffCount;
    Array<uint32_t> trackFirstStaff;
    Array<GpifStaff> staves;
    Array<int32_t> tieSlots;
    uint8_t graceKind;
    double graceAnchor;
    double graceSpan;
    uint8_t legatoResolved;
    ModCurve beatWhammy;
    uint8_t beatTremolo;
    int8_t beatHairpin;
    TupletSlots tupletSlots;
    uint8_t beatStrum;
    int16_t beatStrumSpan;
    uint8_t beatTechnique;
    uint8_t beatRasgueado;
    GpifGrace beatGraces[kGpifMaxBeatGraces];
    uint32_t beatGraceCount;
    Array<const XmlNode*> pendingGraceBeats;  // track x 4 slots x 8
    Array<uint8_t> pendingGraceCount;         // track x 4 slots
    Arena* tree;  // the parsed document
};

// Numbers in element texts: leading white space and a sign allowed, what
// follows ignored; the fallback for a missing text or one without a number.
int32_t gpifInt(const char* text, int32_t fallback);
double gpifReal(const char* text, double fallback);
// Whitespace-separated decimal integers into list (emptied first), up to the
// first item that is not a number.
void gpifIdList(const char* text, Array<int32_t>* list);
// The element children of parent named name, indexed by their "id".
void buildIdPool(Array<const XmlNode*>* pool, const XmlNode* parent, const char* name);
// The pool's element for id, or null.
const XmlNode* poolAt(const Array<const XmlNode*>& pool, int64_t id);
// Child "Property" of node's "Properties" whose "name" attribute is name.
const XmlNode* gpifProperty(const XmlNode* node, const char* name);
// A node's named properties gathered once, for readers asking for many of them.
constexpr uint32_t kGpifMaxProperties = 32;
struct GpifProperties {
    const XmlNode* list;  // the "Properties" element, or null
    const char* names[kGpifMaxProperties];
    const XmlNode* nodes[kGpifMaxProperties];
    uint32_t count;
    bool overflow;  // more than fit: lookups walk list instead
};
void gpifGatherProperties(const XmlNode* node, GpifProperties* out);
// Same answer as gpifProperty on the node gathered.
const XmlNode* gpifProperty(const GpifProperties& properties, const char* name);
// Copies text into a field of size bytes, cut without splitting a UTF-8 sequence.
void gpifCopyText(char* out, uint32_t size, const char* text);

bool readGpifScore(GpifReader* reader, const XmlNode* root);
bool readGpifTracks(GpifReader* reader, const XmlNode* tracks, const XmlNode* masterTrack);
double readGpifBeat(GpifReader* reader, const XmlNode* beat, uint32_t track, uint32_t voice, const GpifStaff& staff,
                    uint32_t bar, double position);
void readGpifNote(GpifReader* reader, const XmlNode* note, uint32_t track, uint32_t voice, uint32_t bar, double start,
                  double length, uint8_t velocity, uint32_t flags);
void readGpifBend(const GpifProperties& properties, const char* prefix, Bend* out);
// The values of a bend or whammy curve, offsets in percent of the note.
struct GpifBendValues {
    double originValue = 0, originOffset = 0;
    double destinationValue = 0, destinationOffset = 100;
    double middleValue = 0, middleOffset1 = -1, middleOffset2 = -1;
    bool hasMiddle = false;
};
void buildGpifBend(const GpifBendValues& values, Bend* out);
double propertyFloat(const GpifProperties& properties, const char* prefix, const char* name, double fallback);

}  // namespace kv
