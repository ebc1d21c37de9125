#include "core/audio/instruments/kits/KitSource.h"

#include <cstdio>
#include <cstring>

#include "core/base/File.h"

namespace kv {

namespace {

// A kit reads only inside its own folder.
bool climbsOut(const char* name) { return name[0] == '.' && name[1] == '.' && (name[2] == 0 || name[2] == '/'); }

bool folderRead(void* user, const char* name, Array<uint8_t>* bytes) {
    const KitFolderRoot* root = static_cast<const KitFolderRoot*>(user);
    if (climbsOut(name)) return false;
    char path[2048];
    std::snprintf(path, sizeof path, "%s/%s", root->path, name);
    FILE* f = openFile(path, "rb");
    if (!f) return false;
    bool ok = false;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        if (size >= 0 && size <= 2147483646L && std::fseek(f, 0, SEEK_SET) == 0) {
            bytes->clear();
            if (size > 0) {
                uint8_t* p = bytes->pushZeroed(uint32_t(size));
                ok = std::fread(p, 1, size_t(size), f) == size_t(size);
                if (!ok) bytes->clear();
            } else {
                ok = true;
            }
        }
    }
    std::fclose(f);
    return ok;
}

bool folderStat(void* user, const char* name, char* pathOut, uint32_t pathSize, uint64_t* offsetOut,
                uint64_t* sizeOut) {
    const KitFolderRoot* root = static_cast<const KitFolderRoot*>(user);
    if (!pathSize || climbsOut(name)) return false;
    std::snprintf(pathOut, pathSize, "%s/%s", root->path, name);
    uint64_t size = 0;
    if (!fileInfo(pathOut, &size, nullptr)) size = 0;
    *offsetOut = 0;
    *sizeOut = size;
    return size > 0;
}

bool zipRead(void* user, const char* name, Array<uint8_t>* bytes) {
    KitZipRoot* root = static_cast<KitZipRoot*>(user);
    if (!root->archive.isOpen) return false;
    const int64_t index = root->archive.find(name);
    if (index < 0 || root->archive.entrySize(uint32_t(index)) >= 2147483647ull) return false;
    uint64_t length = 0;
    uint8_t* data = root->archive.extract(uint32_t(index), &length, 2147483646ull);
    if (!data) return false;
    bytes->clear();
    if (length) bytes->pushMany(data, uint32_t(length));
    freeSized(root->archive.allocator, data);
    return true;
}

bool zipStat(void* user, const char* name, char* pathOut, uint32_t pathSize, uint64_t* offsetOut,
             uint64_t* sizeOut) {
    KitZipRoot* root = static_cast<KitZipRoot*>(user);
    if (!root->archive.isOpen || !pathSize) return false;
    const int64_t index = root->archive.find(name);
    if (index < 0) return false;
    const ZipItem* item = root->archive.item(uint32_t(index));
    if (!item || item->method != 0 || item->compressedSize != item->uncompressedSize) return false;
    // The local header as it lies in the archive file on disk.
    const uint64_t at = item->localHeaderOffset;
    if (at + 30 > root->length) return false;
    const uint8_t* h = root->bytes + at;
    if (h[0] != 0x50 || h[1] != 0x4B || h[2] != 0x03 || h[3] != 0x04) return false;
    const uint64_t nameLength = uint64_t(h[26]) | uint64_t(h[27]) << 8;
    const uint64_t extraLength = uint64_t(h[28]) | uint64_t(h[29]) << 8;
    const uint64_t offset = at + 30 + nameLength + extraLength;
    if (offset + item->uncompressedSize > root->length) return false;
    std::snprintf(pathOut, pathSize, "%s", root->path);
    *offsetOut = offset;
    *sizeOut = item->uncompressedSize;
    return true;
}

struct LoadStateEntry {
    char source[512];
    uint8_t state;
};
LoadStateEntry gStates[64];
uint32_t gStateCount = 0;
int32_t gStateRevision = 0;

}  // namespace

void setKitFolder(KitFolderRoot* root, const char* path) {
    if (!path || !*path) path = ".";
    std::snprintf(root->path, sizeof root->path, "%s", path);
    size_t n = std::strlen(root->path);
    while (n > 1 && (root->path[n - 1] == '/' || root->path[n - 1] == '\\')) root->path[--n] = 0;
}

void kitFolderSource(KitFolderRoot* root, KitSource* out) { *out = KitSource{root, folderRead, folderStat}; }

bool openKitZip(KitZipRoot* root, const char* path, Allocator* allocator) {
    std::memset(static_cast<void*>(root), 0, sizeof *root);
    root->allocator = allocatorOrDefault(allocator);
    uint64_t size = 0;
    void* bytes = readWholeFile(path, root->allocator, &size);
    if (!bytes) return false;
    root->bytes = static_cast<uint8_t*>(bytes);
    root->length = size;
    if (!root->archive.openMemory(root->bytes, size, root->allocator)) {
        root->allocator->free(root->allocator->user, bytes, size);
        root->bytes = nullptr;
        return false;
    }
    std::snprintf(root->path, sizeof root->path, "%s", path);
    return true;
}

void closeKitZip(KitZipRoot* root) {
    if (!root->bytes) return;
    root->archive.close();
    root->allocator->free(root->allocator->user, root->bytes, root->length);
    root->bytes = nullptr;
}

void kitZipSource(KitZipRoot* root, KitSource* out) { *out = KitSource{root, zipRead, zipStat}; }

void normalizeKitPath(char* path) {
    if (!path) return;
    const size_t n = std::strlen(path);
    for (size_t i = 0; i < n; ++i)
        if (path[i] == '\\') path[i] = '/';
    // Segment starts of the result, so ".." can drop the last one kept.
    char out[1024];
    uint32_t ends[512];
    uint32_t kept = 0;
    size_t length = 0;
    size_t i = 0;
    while (i <= n) {
        size_t j = i;
        while (j < n && path[j] != '/') ++j;
        const size_t segment = j - i;
        const char* s = path + i;
        if (segment == 0 || (segment == 1 && s[0] == '.')) {
        } else if (segment == 2 && s[0] == '.' && s[1] == '.' && kept &&
                   !(ends[kept - 1] >= 2 && out[ends[kept - 1] - 1] == '.' && out[ends[kept - 1] - 2] == '.' &&
                     (ends[kept - 1] == 2 || out[ends[kept - 1] - 3] == '/'))) {
            --kept;
            length = kept ? ends[kept - 1] : 0;
        } else if (segment + length + 2 < 1024 && kept < 512) {
            if (length) out[length++] = '/';
            std::memcpy(out + length, s, segment);
            length += segment;
            ends[kept++] = uint32_t(length);
        }
        i = j + 1;
    }
    std::memcpy(path, out, length);
    path[length] = 0;
}

bool startsWith(const char* text, const char* prefix) {
    return text && prefix && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool stemOfMicName(const char* name, uint8_t* group, uint8_t* stem, float* pan) {
    char low[64];
    size_t n = 0;
    if (name)
        for (; name[n] && n < 63; ++n) low[n] = (name[n] >= 'A' && name[n] <= 'Z') ? char(name[n] + 32) : name[n];
    low[n] = 0;
    *pan = 0;
    auto has = [&](const char* s) { return std::strstr(low, s) != nullptr; };
    auto starts = [&](const char* s) { return startsWith(low, s); };
    bool side = false;
    if (has("kick") || has("kdrum") || has("bassdrum") || has("bass drum") || starts("bd")) {
        *group = 0;
        *stem = (has("out") || has("front") || has("reso") || has("sub")) ? 1 : 0;
    } else if (has("snare") || starts("sn") || starts("sd")) {
        *group = 1;
        *stem = (has("bot") || has("under")) ? 3 : 2;
    } else if (has("hihat") || has("hi-hat") || has("hat") || starts("hh")) {
        *group = 3;
        *stem = 4;
    } else if (has("tom") || has("floor")) {
        *group = 2;
        if (has("floor") || has("ft"))
            *stem = has("2") ? 8 : 7;
        else
            *stem = has("4") ? 8 : has("3") ? 7 : has("2") ? 6 : 5;
    } else if (has("ride")) {
        *group = 4, *stem = 9;
    } else if (has("china") || has("splash")) {
        *group = 4, *stem = 11;
    } else if (has("crash") || has("cymbal")) {
        *group = 4, *stem = 10;
    } else if (has("overhead") || starts("oh") || has(" oh") || has("_oh")) {
        *group = 6, *stem = 13, side = true;
    } else if (has("room") || has("amb") || has("far") || has("hall")) {
        *group = 7, *stem = (has("2") || has("far")) ? 15 : 14, side = true;
    } else if (has("perc") || has("conga") || has("bongo") || has("shaker") || has("tamb")) {
        *group = 5, *stem = 12;
    } else {
        return false;
    }
    if (side && n >= 2) {
        const char c = name[n - 1], p = name[n - 2];
        const bool alone = (c >= 'A' && c <= 'Z') || p == ' ' || p == '-' || p == '_' || (p >= '0' && p <= '9');
        const size_t full = std::strlen(name);
        auto endsWith = [&](const char* s) {
            const size_t k = std::strlen(s);
            if (full < k) return false;
            for (size_t i = 0; i < k; ++i) {
                char ch = name[full - k + i];
                if (ch >= 'A' && ch <= 'Z') ch = char(ch + 32);
                if (ch != s[i]) return false;
            }
            return true;
        };
        if (endsWith("left") || (alone && (c == 'L' || c == 'l')))
            *pan = -1.0f;
        else if (endsWith("right") || (alone && (c == 'R' || c == 'r')))
            *pan = 1.0f;
    }
    return true;
}

void setKitLoadState(const char* source, uint8_t state) {
    if (!source || !*source) return;
    for (uint32_t i = 0; i < gStateCount; ++i) {
        if (std::strcmp(gStates[i].source, source) == 0) {
            if (gStates[i].state != state) gStates[i].state = state, ++gStateRevision;
            return;
        }
    }
    if (state == 0) return;
    LoadStateEntry& e = gStateCount < 64 ? gStates[gStateCount++] : gStates[0];
    std::snprintf(e.source, sizeof e.source, "%s", source);
    e.state = state;
    ++gStateRevision;
}

uint8_t kitLoadState(const char* source) {
    if (!source) return 0;
    for (uint32_t i = 0; i < gStateCount; ++i)
        if (std::strcmp(gStates[i].source, source) == 0) return gStates[i].state;
    return 0;
}

int32_t kitLoadStateRevision() { return gStateRevision; }

}  // namespace kv
