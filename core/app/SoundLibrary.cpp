#include "core/app/SoundLibrary.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/Arena.h"

namespace kv {

namespace {

InstalledSound gInstalled[kInstalledSoundsMax];
uint32_t gInstalledCount = 0;
char gPlatform[16] = "";

const char* const kKinds[4] = {"kit", "impulses", "instrument", "model"};

void copy(char* out, size_t size, const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    if (n > size - 1) n = size - 1;
    // Never cut inside a UTF-8 character.
    while (n > 0 && text[n] && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
}

template <size_t N>
void textMember(JsonNode* object, const char* key, char (&out)[N]) {
    copy(out, N, object->stringOr(key, ""));
}

bool validId(const char* id) {
    const size_t n = std::strlen(id);
    if (n < 1 || n > 47 || id[0] == '.') return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = id[i];
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                        c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

uint64_t sizeOf(JsonNode* object, const char* key) {
    const double d = object->numberOr(key, 0.0);
    return d > 0 && d < 1.8e19 ? uint64_t(d) : 0;
}


}  // namespace

bool parseSoundLibraryItem(JsonNode* value, SoundLibraryItem* out, bool* newer) {
    std::memset(out, 0, sizeof *out);
    if (newer) *newer = false;
    if (!value || value->type != kJsonObject) return false;
    const char* id = value->stringOr("id", "");
    if (!validId(id)) return false;
    copy(out->id, sizeof out->id, id);
    const char* kind = value->stringOr("kind", "");
    int32_t k = -1;
    for (int32_t i = 0; i < 4; ++i)
        if (std::strcmp(kind, kKinds[i]) == 0) k = i;
    if (std::strcmp(kind, "guitar") == 0) k = 2, out->guitar = true;
    const double format = value->numberOr("format", 1.0);
    const bool knownFormat = format == 1.0 || format == 2.0;
    if (k < 0 || !knownFormat) {
        if (!newer || (!kind[0] && k < 0)) return false;
        *newer = true;
        if (k < 0) k = std::strcmp(kind, "cabinet") == 0 ? 1 : 2;
    }
    out->kind = uint8_t(k);
    out->format = format >= 1 && format <= 254 ? uint8_t(format) : 255;
    copy(out->name, sizeof out->name, value->stringOr("name", id));
    textMember(value, "version", out->version);
    textMember(value, "style", out->style);
    textMember(value, "description", out->description);
    textMember(value, "preview", out->preview);
    textMember(value, "entry", out->entry);
    textMember(value, "minApp", out->minApp);
    textMember(value, "platform", out->platform);
    textMember(value, "file", out->file);
    out->installedSize = sizeOf(value, "installedSize");
    if (std::strcmp(kind, "guitar") != 0) out->guitar = value->booleanOr("guitar", false);
    out->amped = value->booleanOr("amped", false);
    if (JsonNode* l = value->member("licence"); l && l->type == kJsonObject) {
        textMember(l, "id", out->licenceId);
        textMember(l, "credit", out->licenceCredit);
        textMember(l, "url", out->licenceUrl);
    }
    if (JsonNode* a = value->member("archive"); a && a->type == kJsonObject) {
        textMember(a, "url", out->archiveUrl);
        textMember(a, "sha256", out->archiveSha256);
        out->archiveSize = sizeOf(a, "size");
    }
    return true;
}

bool readSoundLibraryIndex(const char* text, uint64_t length, SoundLibraryList* out) {
    Arena arena;
    arena.init(out->items.allocator, 64 << 10);
    JsonNode* root = jsonParse(text, length, &arena);
    JsonNode* sounds = root && root->type == kJsonObject ? root->member("sounds") : nullptr;
    const bool ok = sounds && sounds->type == kJsonArray;
    if (ok)
        for (JsonNode* e = sounds->firstChild; e; e = e->next) {
            SoundLibraryItem item;
            if (!parseSoundLibraryItem(e, &item, nullptr)) continue;
            if (item.platform[0] && gPlatform[0] && std::strcmp(item.platform, gPlatform) != 0) continue;
            out->items.push(item);
        }
    arena.freeAll();
    return ok;
}

bool addInstalledSound(const char* text, uint64_t length, const char* folder) {
    Arena arena;
    arena.init(nullptr, 64 << 10);
    SoundLibraryItem item;
    const bool parsed = parseSoundLibraryItem(jsonParse(text, length, &arena), &item, nullptr);
    arena.freeAll();
    if (!parsed) return false;
    InstalledSound* slot = nullptr;
    for (uint32_t i = 0; i < gInstalledCount; ++i)
        if (std::strcmp(gInstalled[i].item.id, item.id) == 0) slot = &gInstalled[i];
    if (!slot) {
        if (gInstalledCount >= kInstalledSoundsMax) return false;
        slot = &gInstalled[gInstalledCount++];
    }
    slot->item = item;
    std::snprintf(slot->folder, sizeof slot->folder, "%s", folder ? folder : "");
    size_t n = std::strlen(slot->folder);
    while (n > 1 && (slot->folder[n - 1] == '/' || slot->folder[n - 1] == '\\')) slot->folder[--n] = 0;
    return true;
}

uint32_t soundLibraryCount() { return gInstalledCount; }

const InstalledSound* soundLibraryItem(uint32_t index) {
    return index < gInstalledCount ? &gInstalled[index] : nullptr;
}

const InstalledSound* soundLibraryFind(const char* id) {
    if (!id) return nullptr;
    for (uint32_t i = 0; i < gInstalledCount; ++i)
        if (std::strcmp(gInstalled[i].item.id, id) == 0) return &gInstalled[i];
    return nullptr;
}

uint32_t soundLibraryId(const char* name, char* out, uint32_t size) {
    if (!size) return 0;
    const int n = std::snprintf(out, size, "sound:%s", name ? name : "");
    return n < 0 ? 0 : std::min<uint32_t>(uint32_t(n), size - 1);
}

bool isSoundLibraryId(const char* source) { return source && std::strncmp(source, "sound:", 6) == 0; }

void setSoundLibraryPlatform(const char* platform) { copy(gPlatform, sizeof gPlatform, platform ? platform : ""); }

bool soundModelPath(const char* name, char* out, uint32_t size) {
    if (!name || !size) return false;
    const InstalledSound* found = soundLibraryFind(name);
    if (found && found->item.kind != 3) return false;
    if (!found) {
        char onnx[300], mlmodel[300];
        std::snprintf(onnx, sizeof onnx, "%s.onnx", name);
        std::snprintf(mlmodel, sizeof mlmodel, "%s.mlmodelc", name);
        for (uint32_t i = 0; i < gInstalledCount && !found; ++i) {
            const SoundLibraryItem& it = gInstalled[i].item;
            if (it.kind == 3 && (std::strcmp(it.entry, onnx) == 0 || std::strcmp(it.entry, mlmodel) == 0))
                found = &gInstalled[i];
        }
    }
    if (!found || found->item.kind != 3 || !found->item.entry[0] || found->item.file[0]) return false;
    return std::snprintf(out, size, "%s/files/%s", found->folder, found->item.entry) < int(size);
}

bool soundLibraryFilePath(const char* source, char* path, uint32_t pathSize, char* entryOut, uint32_t entrySize,
                          bool* inFile) {
    if (!isSoundLibraryId(source) || !pathSize || !entrySize) return false;
    const InstalledSound* s = soundLibraryFind(source + 6);
    if (!s || (s->item.kind != 0 && s->item.kind != 2) || !s->item.entry[0]) return false;
    if (s->item.file[0]) {
        std::snprintf(path, pathSize, "%s/%s", s->folder, s->item.file);
        std::snprintf(entryOut, entrySize, "%s", s->item.entry);
        *inFile = true;
    } else {
        std::snprintf(path, pathSize, "%s/files/%s", s->folder, s->item.entry);
        entryOut[0] = 0;
        *inFile = false;
    }
    return true;
}

bool isAmpedSoundLibraryInstrument(const char* source) {
    if (!isSoundLibraryId(source)) return false;
    const InstalledSound* s = soundLibraryFind(source + 6);
    return s && s->item.kind == 2 && s->item.amped;
}

void clearInstalledSounds() { gInstalledCount = 0; }

void SoundLibraryItem::toJson(const SoundLibraryItem& item, Array<char>* out) {
    JsonWriter w;
    w.init(out->allocator);
    w.beginObject(true);
    w.key("id"), w.string(item.id);
    w.key("kind");
    w.string(item.kind == 2 && item.guitar ? "guitar" : item.kind < 4 ? kKinds[item.kind] : "kit");
    if (item.format > 1) w.key("format"), w.integer(item.format);
    w.key("name"), w.string(item.name);
    w.key("version"), w.string(item.version);
    if (item.style[0]) w.key("style"), w.string(item.style);
    if (item.description[0]) w.key("description"), w.string(item.description);
    w.key("licence");
    w.beginObject(true);
    w.key("id"), w.string(item.licenceId);
    w.key("credit"), w.string(item.licenceCredit);
    w.key("url"), w.string(item.licenceUrl);
    w.endObject();
    if (item.archiveUrl[0]) {
        w.key("archive");
        w.beginObject(true);
        w.key("url"), w.string(item.archiveUrl);
        w.key("sha256"), w.string(item.archiveSha256);
        w.key("size"), w.integer(int64_t(item.archiveSize));
        w.endObject();
    }
    w.key("installedSize"), w.integer(int64_t(item.installedSize));
    w.key("entry"), w.string(item.entry);
    if (item.guitar) w.key("guitar"), w.boolean(true);
    if (item.amped) w.key("amped"), w.boolean(true);
    if (item.file[0]) w.key("file"), w.string(item.file);
    w.endObject();
    // The writer ends the outermost object with a line feed; the item is one compact value.
    while (w.out.count && (w.out[w.out.count - 1] == '\n')) w.out.count--;
    out->clear();
    out->pushMany(w.out.data, w.out.count);
    out->push(0);
    out->count--;
    w.free();
}

}  // namespace kv
