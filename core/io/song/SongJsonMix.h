#pragma once

#include <cstdint>

#include "core/io/json/Json.h"
#include "core/model/SoundRecords.h"

namespace kv {

struct Document;
struct SongJsonOut;
struct SongJsonReader;

// The mix of a song in song.json: "automation", "buses", "master", "sends",
// "patches" and the older "inserts". Buses are read before sends and device
// nodes before the automation lanes that name them.

void writeAutomation(SongJsonOut& out);
void writeBuses(SongJsonOut& out);
void writeMaster(SongJsonOut& out);
void writeSends(SongJsonOut& out);
void writePatches(SongJsonOut& out);
void writeInserts(SongJsonOut& out);

void readBusRows(SongJsonReader& r, JsonNode* node);
void readMasterRow(SongJsonReader& r, JsonNode* node);
void readSendRows(SongJsonReader& r, JsonNode* node);
void readPatchRows(SongJsonReader& r, JsonNode* node);
void readInsertRows(SongJsonReader& r, JsonNode* node);
void readAutomationRows(SongJsonReader& r, JsonNode* node);

// Reads one point [tick, value, shape(, curve)] into an automation clip;
// false when it is refused (the caller counts it).
bool readAutomationPoint(SongJsonReader& r, JsonNode* point, uint32_t clipId);

// Lanes of older files keep their points on the lane: once every section is
// read, each gets a clip of whole bars placed at tick 0 holding them.
void placeLegacyAutomation(SongJsonReader& r);
// The same as a step of the read, after every section.
inline void placeLegacyAutomationStep(SongJsonReader& r, JsonNode*) { placeLegacyAutomation(r); }

// One owner's device graph as the members "nodes" and "wires" of the object
// being written.
void patchGraphToJson(JsonWriter* w, const Document& doc, uint32_t owner);

// Parses and checks one graph object for an owner without touching any
// Document: nodes out has room for 64, wires out for 128. False when any node
// or wire is bad or the whole is no valid graph.
bool patchGraphFromJson(JsonNode* object, uint32_t owner, PatchNode* nodes, uint32_t* nodeCount, PatchWire* wires,
                        uint32_t* wireCount);

// One device of the older chains form: a known kind that is not fixed,
// with "bypassed" and "params" over its defaults, given id 1; false when the
// node is not valid.
bool readInsertNode(JsonNode* element, PatchNode* node);

}  // namespace kv
