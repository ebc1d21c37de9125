#pragma once

#include <cstdint>

#include "core/net/Bytes.h"

namespace kv {

struct Document;

// The binary copy of a whole Document ("SQIM"): header, media pools, every
// record table, every entity slot, then the slurs. A copy is always read into
// a fresh Document and is refused as a whole when any part does not fit.
namespace SongImage {

constexpr uint32_t kVersion = 15;
// Pass as maxStateBytes to keep every plugin state.
constexpr uint32_t kKeepAllStates = UINT32_MAX;

// Appends the image; a plugin instance whose two states together exceed
// maxStateBytes travels without them (omitted flag set).
void write(const Document& doc, ByteWriter* writer, uint32_t maxStateBytes);
// Reads a whole image into a freshly initialised Document. False on anything
// that does not fit; the caller then throws the Document away.
bool read(ByteReader* reader, Document* doc);

// One table in the image's table format; readTable puts the rows at the end
// of their table.
void writeTable(const Document& doc, uint32_t kind, ByteWriter* writer);
bool readTable(ByteReader* reader, Document* doc, uint32_t kind);

// Pool entries on their own. An entry whose id the pool already holds is
// accepted and left as it is (plugin instances take newer saved states).
void writeImpulse(const Document& doc, uint32_t index, ByteWriter* writer);
bool readImpulse(ByteReader* reader, Document* doc);
void writeKit(const Document& doc, uint32_t index, ByteWriter* writer);
bool readKit(ByteReader* reader, Document* doc);
void writeFont(const Document& doc, uint32_t index, ByteWriter* writer);
bool readFont(ByteReader* reader, Document* doc);
void writePluginInstance(const Document& doc, uint32_t index, ByteWriter* writer, uint32_t maxStateBytes);
// outId (may be null) gets the id of an instance added or changed, else 0.
bool readPluginInstance(ByteReader* reader, Document* doc, uint32_t* outId);
void writeCapture(const Document& doc, uint32_t index, ByteWriter* writer);
bool readCapture(ByteReader* reader, Document* doc);

// A full copy of a song through its image into `out`, which gets initialised
// with the allocator; false (out freed) when the image cannot be read back.
bool copySong(const Document& from, Allocator* allocator, Document* out);

}  // namespace SongImage

}  // namespace kv
