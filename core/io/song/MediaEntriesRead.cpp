#include <cstring>

#include "core/audio/effects/SoundLicences.h"
#include "core/base/Narrow.h"
#include "core/io/song/MediaEntryNames.h"
#include "core/io/song/MediaSections.h"
#include "core/io/song/SongJsonReader.h"
#include "core/io/zip/ZipReader.h"
#include "core/model/Document.h"
#include "core/model/RowText.h"

// Restoring a song's media: what may be loaded from the song's own entries
// is checked against what song.json says about it; what may not is
// registered by its content id so that this machine's caches can supply it.

namespace kv {

namespace {

constexpr int64_t kMaxImpulseFrames = 2000000;
constexpr uint64_t kMaxPluginState = 64ull << 20;
constexpr uint64_t kMaxGlyphBytes = 16842772;  // the largest glyph file there is

JsonNode* arrayMember(JsonNode* root, const char* key) {
    JsonNode* m = root->member(key);
    return m && m->type == kJsonArray ? m : nullptr;
}

uint32_t rowIdOf(JsonNode* e) {
    int64_t id = e->integerOr("id", 0);
    return isRowId(id) ? uint32_t(id) : 0;
}

void readImpulse(Archive* archive, JsonNode* e, SongJsonReader* reader) {
    ImpulseBank* bank = &reader->doc->impulses;
    int64_t rawId = e->integerOr("id", 0);
    int64_t frames = e->integerOr("frames", 0);
    double rate = e->numberOr("rate", 0.0);
    const char* originText = e->stringOr("origin", nullptr);
    bool noOrigin = !originText || !*originText;
    uint8_t origin = noOrigin ? kOriginEarlier : parseImpulseOrigin(originText);
    uint8_t licence = licenceClass(e->stringOr("licence", "unknown"));
    const char* hash = e->stringOr("hash", "");
    const char* name = e->stringOr("name", "");
    bool idInRange = isRowId(rawId);
    uint32_t id = idInRange ? uint32_t(rawId) : 0;

    bool added = false, loaded = false;
    if (noOrigin || (e->booleanOr("inside", false) && mayShareImpulse(origin, licence))) {
        char entry[kMediaNameBytes];
        uint64_t length = 0;
        uint8_t* bytes = nullptr;
        if (idInRange && frames >= 1 && frames <= kMaxImpulseFrames) {
            impulseEntryName(entry, id);
            bytes = extractEntry(archive, entry, uint64_t(frames) * sizeof(float), &length);
        }
        if (bytes && length == uint64_t(frames) * sizeof(float)) {
            loaded = true;
            uint32_t answer = addImpulseResponse(bank, name, reinterpret_cast<const float*>(bytes), uint32_t(frames), 1,
                                                 rate, id, nullptr, origin, licence,
                                                 isContentIdText(hash) ? hash : nullptr);
            if (answer == 0) loaded = false;
            added = answer == id;
        }
        releaseEntry(archive, bytes);
        if (!loaded) reader->drop();
        if (loaded && !added) return;  // the bank keeps it under another id
    }
    if (!loaded && idInRange && frames >= 0 && frames <= kMaxImpulseFrames && rate >= 0.0) {
        added = addImpulseFromCache(bank, name, hash, uint32_t(frames), rate, origin, licence, id) == id;
        if (!added) reader->drop();
    }
    if (!added) return;
    ImpulseRecord* r = MediaSources::byId(bank, id);
    setRowText(r->author, e->stringOr("author", ""));
    int64_t standIn = e->integerOr("standIn", -1);
    if (standIn >= 0 && standIn <= 4) r->standIn = uint8_t(standIn);
    reader->raiseMaxId(id);
}

// A saved state of the size song.json states; false when it is missing or of another size.
bool readState(Archive* archive, uint32_t id, bool controller, int64_t size, uint8_t** bytes) {
    *bytes = nullptr;
    if (size == 0) return true;
    if (size < 0 || uint64_t(size) > kMaxPluginState) return false;
    char entry[kMediaNameBytes];
    pluginEntryName(entry, id, controller);
    uint64_t length = 0;
    *bytes = extractEntry(archive, entry, uint64_t(size), &length);
    if (*bytes && length == uint64_t(size)) return true;
    releaseEntry(archive, *bytes);
    *bytes = nullptr;
    return false;
}

void readPlugin(Archive* archive, JsonNode* e, SongJsonReader* reader) {
    PluginBank* bank = &reader->doc->plugins;
    uint32_t id = rowIdOf(e);
    int64_t stateBytes = e->integerOr("stateBytes", 0);
    int64_t controllerBytes = e->integerOr("controllerBytes", 0);
    int64_t version = e->integerOr("stateVersion", 1);
    PluginRef ref;
    makePluginRef(&ref, pluginFormatByName(e->stringOr("format", "")), e->stringOr("plugin", ""),
                  e->stringOr("name", ""), e->stringOr("vendor", ""), e->stringOr("version", ""));
    if (!id || !PluginRef::isValid(ref) || pluginInstanceById(bank, id)) {
        reader->drop();
        return;
    }
    uint8_t* state = nullptr;
    uint8_t* controller = nullptr;
    bool stateRead = readState(archive, id, false, stateBytes, &state);
    bool controllerRead = readState(archive, id, true, controllerBytes, &controller);
    uint32_t answer;
    if (stateRead && controllerRead) {
        int32_t revision = version >= 1 && version <= 2147483647 ? int32_t(version) : 1;
        answer = addPluginInstance(bank, ref, state, uint32_t(stateBytes), controller, uint32_t(controllerBytes), id,
                                   revision);
        if (answer != id) reader->drop();
    } else {
        // The plugin plays with a fresh state rather than not at all.
        reader->drop();
        answer = addPluginInstance(bank, ref, nullptr, 0, nullptr, 0, id, 1);
    }
    releaseEntry(archive, state);
    releaseEntry(archive, controller);
    if (answer != id) return;

    reader->raiseMaxId(id);
    const char* preset = e->stringOr("preset", "");
    if (*preset) {
        int64_t index = e->integerOr("presetIndex", 0);
        setPluginInstancePreset(bank, id, preset, e->integerOr("presetKind", 1) == 2 ? 2 : 1,
                                index >= 0 && index < 16777216 ? uint32_t(index) : 0,
                                e->booleanOr("presetEdited", false) ? 1 : 0);
    }
    JsonNode* face = e->member("face");
    if (face && face->type == kJsonArray) {
        uint32_t values[8];
        uint32_t count = 0;
        for (JsonNode* v = face->firstChild; v && count < 8; v = v->next)
            if (v->type == kJsonNumber && v->number >= 0.0 && v->number <= 4294967295.0)
                values[count++] = uint32_t(v->number);
        setPluginInstanceFace(bank, id, values, count, 1);
    }
}

void readCapture(Archive* archive, JsonNode* e, SongJsonReader* reader) {
    CaptureBank* bank = &reader->doc->captures;
    int64_t rawId = e->integerOr("id", 0);
    const char* hash = e->stringOr("hash", "");
    uint8_t origin = isLibraryOrigin(e->stringOr("origin", "user")) ? kOriginLibrary : kOriginUser;
    uint8_t licence = admitLicence(origin == kOriginLibrary, licenceClass(e->stringOr("licence", "unknown")));
    if (!isRowId(rawId) || !isContentIdText(hash)) {
        reader->drop();
        return;
    }
    uint32_t id = uint32_t(rawId);
    const char* name = e->stringOr("name", "");
    uint32_t answer = 0;
    if (e->booleanOr("inside", false) && isShareableLicence(licence)) {
        char entry[kMediaNameBytes];
        captureEntryName(entry, id);
        uint64_t length = 0;
        uint8_t* bytes = extractEntry(archive, entry, kMaxCaptureBytes, &length);
        char found[33];
        if (bytes && length) {
            contentId(bytes, length, found);
            // A file that is not the capture song.json names is never used.
            if (std::strcmp(found, hash) == 0)
                answer = addCaptureFile(bank, name, bytes, length, licence, id, nullptr, origin);
        }
        releaseEntry(archive, bytes);
    }
    if (!answer) answer = addCaptureRef(bank, name, hash, saturateU64(e->numberOr("size", 0.0)), licence, id, origin);
    if (answer != id) {
        reader->drop();
        return;
    }
    CaptureRecord* r = MediaSources::byId(bank, id);
    setRowText(r->author, e->stringOr("author", ""));
    setRowText(r->source, e->stringOr("source", ""));
    int64_t standIn = e->integerOr("standIn", 2);
    r->standIn = standIn >= 0 && standIn < 8 ? uint8_t(standIn) : 2;
    r->described = e->booleanOr("described", false) ? 1 : 0;
    reader->raiseMaxId(id);
}

void readFont(Archive* archive, JsonNode* e, SongJsonReader* reader) {
    uint32_t id = rowIdOf(e);
    if (!id) {
        reader->drop();
        return;
    }
    char entry[kMediaNameBytes];
    fontEntryName(entry, id, true);
    uint64_t glyphLength = 0;
    uint8_t* glyphs = extractEntry(archive, entry, kMaxGlyphBytes, &glyphLength);
    uint8_t* file = nullptr;
    uint64_t fileLength = 0;
    bool fileFits = true;
    if (e->booleanOr("file", true)) {
        fontEntryName(entry, id, false);
        int64_t index = archive->find(entry);
        // A missing file counts as none; one over the limit refuses the font.
        if (index >= 0) {
            fileFits = archive->entrySize(uint32_t(index)) <= kMaxSongFontFile;
            if (fileFits) file = extractEntry(archive, entry, kMaxSongFontFile, &fileLength);
        }
    }
    uint32_t answer = 0;
    if (glyphs && fileFits)
        answer = addSongFont(&reader->doc->fonts, e->stringOr("family", ""), file, uint32_t(fileLength), glyphs,
                             uint32_t(glyphLength), id);
    releaseEntry(archive, glyphs);
    releaseEntry(archive, file);
    if (answer != id) {
        reader->drop();
        return;
    }
    reader->raiseMaxId(id);
}

template <class Read>
void readSection(Archive* archive, JsonNode* root, const char* key, SongJsonReader* reader, Read read) {
    JsonNode* section = arrayMember(root, key);
    if (!section) return;
    for (JsonNode* e = section->firstChild; e; e = e->next) {
        if (e->type == kJsonObject)
            read(archive, e, reader);
        else
            reader->drop();
    }
}

}  // namespace

uint8_t* extractEntry(Archive* archive, const char* name, uint64_t maxSize, uint64_t* length) {
    *length = 0;
    if (!archive || !archive->isOpen) return nullptr;
    return archive->extractByName(name, length, maxSize);
}

void releaseEntry(Archive* archive, uint8_t* bytes) {
    if (bytes) freeSized(archive->allocator, bytes);
}

void readMediaEntries(Archive* archive, JsonNode* root, SongJsonReader* reader) {
    if (!root || root->type != kJsonObject) return;
    readSection(archive, root, "impulses", reader, readImpulse);
    readSection(archive, root, "plugins", reader, readPlugin);
    readSection(archive, root, "captures", reader, readCapture);
    readSection(archive, root, "fonts", reader, readFont);
    if (JsonNode* sheets = arrayMember(root, "sheets")) readSheetsSection(archive, sheets, reader);
}

}  // namespace kv
