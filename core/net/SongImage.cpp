#include "core/net/SongImage.h"

#include <cstring>

#include "core/audio/effects/SoundLicences.h"
#include "core/model/Document.h"
#include "core/model/DocumentTables.h"

namespace kv {

namespace {

constexpr char kMagic[4] = {'S', 'Q', 'I', 'M'};

// Smallest bytes one record of each list can take: counts are checked
// against the bytes left before anything is reserved for them.
constexpr uint64_t kSourceBytes = 4 + 64 + 1024 + 4 + 4 + 16 + 8 + 8;
constexpr uint64_t kImpulseBytes = 4 + 64 + 64 + 33 + 8 + 4 + 4;
constexpr uint64_t kKitBytes = 4 + 1 + 64 + 4 + 1;
constexpr uint64_t kFontBytes = 4 + 64 + 4 + 4;
constexpr uint64_t kPluginBytes = 4 + 4 + 260 + 1 + 4 + 4;
constexpr uint64_t kCaptureBytes = 4 + 64 + 64 + 96 + 33 + 5 + 8;
constexpr uint64_t kSlotRecordBytes = 5;

constexpr uint32_t kMaxKitSource = 511;
constexpr uint32_t kMaxFonts = 8;
constexpr uint64_t kMaxGlyphBytes = 8ull << 20;
constexpr uint64_t kMaxStateEach = 64ull << 20;
constexpr double kLowestRate = 8000.0;
constexpr double kHighestRate = 384000.0;

constexpr uint8_t kTagLive = 1;
constexpr uint8_t kTagDead = 2;
constexpr uint8_t kTagNeverUsed = 3;

// Table order of the image; slurs (26) come after the entities.
constexpr uint8_t kTableOrder[] = {1,  2,  3,  4,  5,  6,  7,  8,  16, 14, 15, 17, 9,  10, 11,
                                   12, 13, 18, 19, 20, 21, 22, 23, 24, 25, 27, 28, 29, 30, 31};

bool countFits(const ByteReader& r, uint32_t count, uint64_t each) {
    return r.ok && uint64_t(count) * each <= r.remaining();
}

void writeField(ByteWriter* w, const char* field, uint32_t size) { w->append(field, size); }


// ---- media sources ----

void writeSources(const Document& doc, ByteWriter* w) {
    const MediaPool& pool = doc.media;
    w->writeU32(pool.items.count);
    for (const MediaSource* s : pool.items) {
        w->writeU32(uint32_t(s->id));
        writeField(w, s->name, sizeof s->name);
        writeField(w, s->path, sizeof s->path);
        w->writeU32(uint32_t(s->pictureWidth));
        w->writeU32(uint32_t(s->pictureHeight));
        writeField(w, s->videoId, sizeof s->videoId);
        w->writeF64(s->videoShift);
        w->writeF64(s->duration);
    }
    w->writeU32(uint32_t(pool.nextId));
}

bool readSources(ByteReader* r, Document* doc) {
    const uint32_t count = r->readU32();
    if (!countFits(*r, count, kSourceBytes)) return false;
    MediaPool* pool = &doc->media;
    uint32_t last = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = r->readU32();
        char name[64], path[1024], video[16];
        r->readFixedText(name, sizeof name);
        r->readFixedText(path, sizeof path);
        const uint32_t width = r->readU32();
        const uint32_t height = r->readU32();
        r->readFixedText(video, sizeof video);
        const double shift = r->readF64();
        const double duration = r->readF64();
        if (!r->ok || id <= last || id > uint32_t(INT32_MAX) - 1) return false;
        last = id;
        pool->nextId = int32_t(id);
        int32_t got = 0;
        if (std::strncmp(path, "youtube:", 8) == 0 && path[8]) {
            got = MediaSources::addYouTube(pool, name, path + 8, duration);
        } else {
            got = MediaSources::addNamed(pool, name, path);
            if (got == int32_t(id)) {
                bool ok = true;
                if (video[0])
                    ok = MediaSources::linkVideo(pool, got, video, shift, duration);
                else if (duration > 0)
                    ok = MediaSources::setPictureDuration(pool, got, duration);
                if (!ok) return false;
            }
        }
        if (got != int32_t(id)) return false;
        if ((width || height) && !MediaSources::setPictureSize(pool, got, int32_t(width), int32_t(height)))
            return false;
    }
    const uint32_t next = r->readU32();
    if (!r->ok || next <= last || next > uint32_t(INT32_MAX)) return false;
    pool->nextId = int32_t(next);
    return true;
}

// ---- pools read one by one ----

bool readSamples(ByteReader* r, uint32_t frames, Array<float>* out) {
    const uint8_t* bytes = r->take(uint64_t(frames) * 4);
    if (!bytes) return false;
    float* to = out->pushZeroed(frames);
    std::memcpy(to, bytes, uint64_t(frames) * 4);
    return true;
}

}  // namespace

namespace SongImage {

void writeImpulse(const Document& doc, uint32_t index, ByteWriter* w) {
    const ImpulseRecord& ir = *doc.impulses.records[index];
    w->writeU32(ir.id);
    writeField(w, ir.name, sizeof ir.name);
    writeField(w, ir.author, sizeof ir.author);
    writeField(w, ir.hash, sizeof ir.hash);
    w->writeF64(ir.rate);
    w->writeU32(ir.frames);
    w->writeU8(ir.origin);
    w->writeU8(ir.licence);
    w->writeU8(ir.standIn);
    const bool inside = ir.samples && ir.mayShare && ir.frames;
    w->writeU8(inside ? 1 : 0);
    if (inside) w->append(ir.samples, ir.frames * 4);
}

bool readImpulse(ByteReader* r, Document* doc) {
    const uint32_t id = r->readU32();
    char name[64], author[64], hash[33];
    r->readFixedText(name, sizeof name);
    r->readFixedText(author, sizeof author);
    r->readFixedText(hash, sizeof hash);
    const double rate = r->readF64();
    const uint32_t frames = r->readU32();
    const uint8_t origin = r->readU8();
    const uint8_t licence = r->readU8();
    const uint8_t standIn = r->readU8();
    const uint8_t inside = r->readU8();
    if (!r->ok || id == 0 || !(rate >= kLowestRate && rate <= kHighestRate) || frames == 0 ||
        double(frames) > 2.0 * rate + 1.0 || origin > 2 || licence > 6 || standIn > 4 || inside > 1)
        return false;
    ImpulseBank* bank = &doc->impulses;
    Array<float> samples;
    samples.init(doc->allocator);
    if (inside && !readSamples(r, frames, &samples)) {
        samples.free();
        return false;
    }
    if (MediaSources::byId(bank, id)) {
        samples.free();
        return true;
    }
    const char* ownHash = std::strlen(hash) == kContentIdLength ? hash : nullptr;
    uint32_t got = 0;
    if (inside && mayShareImpulse(origin, licence)) {
        int error = 0;
        got = addImpulseResponse(bank, name, samples.data, frames, 1, rate, id, &error, origin, licence, ownHash);
    }
    samples.free();
    if (got == 0) got = addImpulseFromCache(bank, name, hash, frames, rate, origin, licence, id);
    if (got != id) return false;
    ImpulseRecord* ir = MediaSources::byId(bank, id);
    std::memcpy(ir->author, author, sizeof author);
    ir->standIn = standIn;
    return true;
}

void writeKit(const Document& doc, uint32_t index, ByteWriter* w) {
    const KitRef& k = doc.kits.entries[index];
    w->writeU32(uint32_t(k.id));
    w->writeU8(k.instrument ? 1 : 0);
    writeField(w, k.name, sizeof k.name);
    const uint32_t n = uint32_t(strnlen(k.source, sizeof k.source));
    w->writeU32(n);
    w->append(k.source, n);
}

bool readKit(ByteReader* r, Document* doc) {
    KitRef k;
    std::memset(&k, 0, sizeof k);
    k.id = int32_t(r->readU32());
    k.instrument = r->readU8() ? 1 : 0;
    r->readFixedText(k.name, sizeof k.name);
    const uint32_t n = r->readU32();
    if (!r->ok || k.id <= 0 || n < 1 || n > kMaxKitSource) return false;
    if (!r->readBytes(k.source, n)) return false;
    if (std::memchr(k.source, 0, n)) return false;
    if (doc->kits.byId(k.id)) return true;
    return doc->kits.merge(k);
}

void writeFont(const Document& doc, uint32_t index, ByteWriter* w) {
    const SongFont& f = *doc.fonts.items[index];
    w->writeU32(f.id);
    writeField(w, f.family, sizeof f.family);
    w->writeU32(f.fontFile ? f.fontFileSize : 0);
    if (f.fontFile) w->append(f.fontFile, f.fontFileSize);
    w->writeU32(f.glyphData ? f.glyphDataSize : 0);
    if (f.glyphData) w->append(f.glyphData, f.glyphDataSize);
}

bool readFont(ByteReader* r, Document* doc) {
    const uint32_t id = r->readU32();
    char family[64];
    r->readFixedText(family, sizeof family);
    const uint32_t fileSize = r->readU32();
    const uint8_t* file = r->take(fileSize);
    const uint32_t glyphSize = r->readU32();
    if (!r->ok || id == 0 || glyphSize > kMaxGlyphBytes) return false;
    const uint8_t* glyphs = r->take(glyphSize);
    if (!r->ok) return false;
    if (MediaSources::byId(&doc->fonts, id)) return true;
    return addSongFont(&doc->fonts, family, fileSize ? file : nullptr, fileSize, glyphs, glyphSize, id) == id;
}

void writePluginInstance(const Document& doc, uint32_t index, ByteWriter* w, uint32_t maxStateBytes) {
    const PluginInstance& p = *doc.plugins.items[index];
    w->writeU32(p.id);
    w->writeU32(uint32_t(p.stateRevision));
    w->append(&p.ref, sizeof p.ref);
    const bool omitted = uint64_t(p.stateLen) + p.controllerLen > maxStateBytes;
    w->writeU8(omitted ? 1 : 0);
    const uint32_t stateLen = omitted || !p.state ? 0 : p.stateLen;
    const uint32_t controllerLen = omitted || !p.controllerState ? 0 : p.controllerLen;
    w->writeU32(stateLen);
    w->append(p.state, stateLen);
    w->writeU32(controllerLen);
    w->append(p.controllerState, controllerLen);
}

bool readPluginInstance(ByteReader* r, Document* doc, uint32_t* outId) {
    if (outId) *outId = 0;
    const uint32_t id = r->readU32();
    const int32_t revision = int32_t(r->readU32());
    PluginRef ref;
    r->readBytes(&ref, sizeof ref);
    const uint8_t omitted = r->readU8();
    const uint32_t stateLen = r->readU32();
    if (!r->ok || stateLen > kMaxStateEach) return false;
    const uint8_t* state = r->take(stateLen);
    const uint32_t controllerLen = r->readU32();
    if (!r->ok || controllerLen > kMaxStateEach) return false;
    const uint8_t* controller = r->take(controllerLen);
    if (!r->ok || omitted > 1 || id == 0 || !PluginRef::isValid(ref)) return false;
    PluginBank* bank = &doc->plugins;
    if (PluginInstance* have = pluginInstanceById(bank, id)) {
        if (!PluginRef::matches(have->ref, ref)) return false;
        if (omitted || have->stateRevision >= revision) return true;
        setPluginInstanceState(bank, id, stateLen ? state : nullptr, stateLen, controllerLen ? controller : nullptr,
                               controllerLen, revision);
        if (outId) *outId = id;
        return true;
    }
    const uint32_t got = addPluginInstance(bank, ref, stateLen ? state : nullptr, stateLen,
                                           controllerLen ? controller : nullptr, controllerLen, id, revision);
    if (got != id) return false;
    if (outId) *outId = id;
    return true;
}

void writeCapture(const Document& doc, uint32_t index, ByteWriter* w) {
    const CaptureRecord& c = *doc.captures.records[index];
    w->writeU32(c.id);
    writeField(w, c.name, sizeof c.name);
    writeField(w, c.author, sizeof c.author);
    writeField(w, c.source, sizeof c.source);
    writeField(w, c.hash, sizeof c.hash);
    w->writeU8(c.licence);
    w->writeU8(c.standIn);
    w->writeU8(c.described);
    w->writeU8(c.origin);
    const bool follows = c.data && c.size;
    w->writeU8(follows ? 1 : 0);
    w->writeU64(c.size);
    if (follows) w->append(c.data, uint32_t(c.size));
}

bool readCapture(ByteReader* r, Document* doc) {
    const uint32_t id = r->readU32();
    char name[64], author[64], source[96], hash[33];
    r->readFixedText(name, sizeof name);
    r->readFixedText(author, sizeof author);
    r->readFixedText(source, sizeof source);
    r->readFixedText(hash, sizeof hash);
    const uint8_t licence = r->readU8();
    const uint8_t standIn = r->readU8();
    const uint8_t described = r->readU8();
    const uint8_t origin = r->readU8();
    const uint8_t follows = r->readU8();
    const uint64_t size = r->readU64();
    if (!r->ok || id == 0 || licence > 6 || standIn > 7 || described > 1 || origin > 1 || follows > 1 ||
        size > kMaxCaptureBytes)
        return false;
    const uint8_t* file = follows ? r->take(size) : nullptr;
    if (!r->ok) return false;
    CaptureBank* bank = &doc->captures;
    if (MediaSources::byId(bank, id)) return true;
    uint32_t got = 0;
    // Own, cc0 and cc-by files may travel.
    if (file && (licence == 1 || licence == 2 || licence == 3)) {
        char actual[33];
        contentId(file, size, actual);
        if (std::strcmp(actual, hash) == 0) {
            int error = 0;
            got = addCaptureFile(bank, name, file, size, licence, id, &error, origin);
        }
    }
    if (got == 0) got = addCaptureRef(bank, name, hash, size, licence, id, origin);
    if (got != id) return false;
    CaptureRecord* c = MediaSources::byId(bank, id);
    std::memcpy(c->author, author, sizeof author);
    std::memcpy(c->source, source, sizeof source);
    c->standIn = standIn;
    c->described = described;
    return true;
}

void writeTable(const Document& doc, uint32_t kind, ByteWriter* w) {
    const uint32_t count = doc.rowCount(kind);
    w->writeU32(count);
    const uint32_t size = recordSize(kind);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t key = doc.rowKeyAt(kind, i);
        alignas(8) unsigned char row[kMaxRowSize] = {};
        KV_CHECK_MSG(doc.get(kind, uint32_t(key), row), "found");
        w->writeU32(uint32_t(key));
        w->append(row, size);
    }
}

bool readTable(ByteReader* r, Document* doc, uint32_t kind) {
    const uint32_t size = recordSize(kind);
    if (size == 0) return false;
    const uint32_t count = r->readU32();
    if (!countFits(*r, count, uint64_t(size) + 4)) return false;
    // The one tempo point and meter every new Document starts with are replaced once.
    bool firstReplaced = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t key = r->readU32();
        alignas(8) unsigned char row[kMaxRowSize] = {};
        if (!r->readBytes(row, size)) return false;
        if (doc->find(kind, key, nullptr) >= 0) {
            const bool starting = (kind == kRecordTempoPoint || kind == kRecordMeter) && key == 0 && !firstReplaced;
            if (!starting) return false;
        }
        if (kind == kRecordTempoPoint || kind == kRecordMeter) firstReplaced |= key == 0;
        if (!doc->rowFits(kind, key, row)) return false;
        doc->put(kind, key, row, nullptr, nullptr, UINT32_MAX);
    }
    return true;
}

}  // namespace SongImage

namespace {

void writeEntities(const Document& doc, ByteWriter* w) {
    const HandlePool& pool = doc.entities.pool;
    const uint32_t slots = pool.slotCount();
    w->writeU32(slots);
    uint32_t i = 0;
    while (i < slots) {
        if (pool.alive[i]) {
            const uint64_t h = Handle{i, pool.generations[i]}.id();
            EntitySnapshot s;
            doc.entities.get(h, &s);
            w->writeU8(kTagLive);
            w->writeU32(pool.generations[i]);
            w->writeU32(pool.counters[i]);
            w->append(&s, kEntitySnapshotBytes);
            ++i;
        } else if (pool.generations[i] == 0 && pool.counters[i] == 0) {
            uint32_t run = 0;
            while (i < slots && !pool.alive[i] && pool.generations[i] == 0 && pool.counters[i] == 0) ++run, ++i;
            w->writeU8(kTagNeverUsed);
            w->writeU32(run);
        } else {
            w->writeU8(kTagDead);
            w->writeU32(pool.generations[i]);
            w->writeU32(pool.counters[i]);
            ++i;
        }
    }
}

bool readEntities(ByteReader* r, Document* doc) {
    const uint32_t slots = r->readU32();
    if (!r->ok || slots > kMaxEntitySlots) return false;
    // Every slot record takes at least its tag; a run stands for many slots.
    HandlePool& pool = doc->entities.pool;
    uint32_t at = 0;
    // A live entity's components take a column chunk of 4096 slots each; one
    // far past the slots the image describes one by one would make a few
    // bytes reserve gigabytes, so it is refused.
    uint64_t records = 0;
    while (at < slots) {
        ++records;
        if (r->remaining() < kSlotRecordBytes) return false;
        const uint8_t tag = r->readU8();
        if (tag == kTagNeverUsed) {
            const uint32_t run = r->readU32();
            if (!r->ok || run == 0 || run > slots - at) return false;
            at += run;
            pool.grow(at, true);
            continue;
        }
        if (tag != kTagLive && tag != kTagDead) return false;
        const uint32_t generation = r->readU32();
        const uint32_t highest = r->readU32();
        if (!r->ok || highest < generation) return false;
        if (tag == kTagLive) {
            if (generation == 0 || at >= kColumnChunkElements + 2 * records) return false;
            EntitySnapshot s;
            if (!r->readBytes(&s, kEntitySnapshotBytes)) return false;
            if ((s.mask & ComponentBit::kNoteCore) && s.noteCore.velocity == 0) s.noteCore.velocity = 1;
            if (!isRecordValid(*doc, s)) return false;
            pool.grow(uint64_t(at) + 1, true);
            doc->putEntity(Handle{at, generation}.id(), &s, nullptr);
        }
        pool.setSlotGeneration(at, generation, highest);
        ++at;
    }
    return true;
}

}  // namespace

namespace SongImage {

void write(const Document& doc, ByteWriter* w, uint32_t maxStateBytes) {
    w->append(kMagic, 4);
    w->writeU32(kVersion);
    w->writeU32(doc.nextId);
    w->writeI64(doc.loopStart);
    w->writeI64(doc.loopEnd);
    w->writeU8(doc.loopEnabled ? 1 : 0);
    w->writeU8(doc.syncLeader == kSyncLeaderRecording ? 1 : 0);
    w->writeU32(doc.playlistOn);

    writeSources(doc, w);
    w->writeU32(doc.impulses.records.count);
    for (uint32_t i = 0; i < doc.impulses.records.count; ++i) writeImpulse(doc, i, w);
    w->writeU32(doc.kits.entries.count);
    for (uint32_t i = 0; i < doc.kits.entries.count; ++i) writeKit(doc, i, w);
    w->writeU32(doc.fonts.items.count);
    for (uint32_t i = 0; i < doc.fonts.items.count; ++i) writeFont(doc, i, w);
    w->writeU32(doc.plugins.items.count);
    for (uint32_t i = 0; i < doc.plugins.items.count; ++i) writePluginInstance(doc, i, w, maxStateBytes);
    w->writeU32(doc.captures.records.count);
    for (uint32_t i = 0; i < doc.captures.records.count; ++i) writeCapture(doc, i, w);

    for (uint8_t kind : kTableOrder) writeTable(doc, kind, w);
    writeEntities(doc, w);
    writeTable(doc, kRecordSlur, w);
}

bool read(ByteReader* r, Document* doc) {
    KV_CHECK_MSG(doc->tracks.count == 0 && doc->entities.pool.aliveCount == 0 && doc->media.items.count == 0,
                 "doc->tracks.count == 0 && doc->entities.aliveCount() == 0 && doc->media.sources.count == 0");
    char magic[4];
    r->readBytes(magic, 4);
    const uint32_t version = r->readU32();
    if (!r->ok || std::memcmp(magic, kMagic, 4) != 0 || version != kVersion) return false;
    const uint32_t nextId = r->readU32();
    const int64_t loopStart = r->readI64();
    const int64_t loopEnd = r->readI64();
    const uint8_t loopOn = r->readU8();
    const uint8_t recordingLeads = r->readU8();
    const uint32_t playlist = r->readU32();
    if (!r->ok || loopOn > 1 || recordingLeads > 1 || loopStart < 0 || loopEnd < 0) return false;

    if (!readSources(r, doc)) return false;
    uint32_t count = r->readU32();
    if (!countFits(*r, count, kImpulseBytes)) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!readImpulse(r, doc)) return false;
    count = r->readU32();
    if (!countFits(*r, count, kKitBytes)) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!readKit(r, doc)) return false;
    count = r->readU32();
    if (!countFits(*r, count, kFontBytes) || count > kMaxFonts) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!readFont(r, doc)) return false;
    count = r->readU32();
    if (!countFits(*r, count, kPluginBytes)) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!readPluginInstance(r, doc, nullptr)) return false;
    count = r->readU32();
    if (!countFits(*r, count, kCaptureBytes)) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!readCapture(r, doc)) return false;

    for (uint8_t kind : kTableOrder)
        if (!readTable(r, doc, kind)) return false;
    if (!readEntities(r, doc)) return false;
    if (!readTable(r, doc, kRecordSlur)) return false;
    if (!r->ok || r->remaining() != 0) return false;

    if (nextId > doc->nextId) doc->nextId = nextId;
    doc->loopStart = loopStart;
    doc->loopEnd = loopEnd;
    doc->loopEnabled = loopOn;
    doc->setSyncLeader(recordingLeads ? kSyncLeaderRecording : kSyncLeaderTab);
    doc->playlistOn = doc->playlistById(playlist) ? playlist : 0;
    return true;
}

bool copySong(const Document& from, Allocator* allocator, Document* out) {
    ByteWriter w;
    w.init(allocator);
    write(from, &w, kKeepAllStates);
    out->init(allocator);
    ByteReader r = ByteReader::over(w.data, w.count);
    const bool ok = read(&r, out);
    w.free();
    if (!ok) out->free();
    return ok;
}

}  // namespace SongImage

uint32_t Document::rowCount(uint32_t kind) const {
    uint32_t count = 0;
    find(kind, 0, &count);
    return count;
}

int32_t Document::rowKeyAt(uint32_t kind, uint32_t i) const {
    if (kind == kRecordTempoPoint) return int32_t(uint32_t(tempo.points[i].tick));
    if (kind == kRecordMeter) return int32_t(meters.meters[i].bar);
    TableView t;
    KV_CHECK(tableView(*this, kind, &t) && i < t.count);
    return int32_t(rowKey(t.data + uint64_t(i) * t.stride));
}

}  // namespace kv
