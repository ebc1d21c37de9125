#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/edit/Refret.h"
#include "core/io/import/ImportAssembly.h"
#include "core/io/musicxml/MusicXmlReader.h"
#include "core/io/zip/ZipReader.h"
#include "core/model/Document.h"

namespace kv {

namespace {

constexpr double kEpsilon = 1e-6;
// A score larger than this inside a package is refused rather than inflated.
constexpr uint64_t kMaxScoreBytes = 256ull << 20;

bool endsWith(const char* text, uint64_t n, const char* tail) {
    const uint64_t k = std::strlen(tail);
    return n >= k && std::memcmp(text + n - k, tail, k) == 0;
}

// The score entry of a package, or false.
bool findScoreEntry(Archive* archive, Allocator* allocator, char* name) {
    uint64_t containerLength = 0;
    uint8_t* container = archive->extractByName("META-INF/container.xml", &containerLength);
    if (container) {
        Arena arena;
        arena.init(allocator, 16 * 1024);
        XmlNode* root = parseXml(reinterpret_cast<const char*>(container), containerLength, &arena);
        bool found = false;
        XmlNode* rootfiles = root ? root->child("rootfiles") : nullptr;
        for (XmlNode* f = rootfiles ? rootfiles->firstChild : nullptr; f && !found; f = f->next) {
            if (std::strcmp(f->name, "rootfile") != 0) continue;
            const char* type = f->attribute("media-type", "");
            if (type[0] && !std::strstr(type, "musicxml")) continue;
            cleanCopy(name, 512, f->attribute("full-path", nullptr));
            found = name[0] != 0;
        }
        arena.freeAll();
        freeSized(archive->allocator, container);
        if (found) return true;
    }
    for (uint32_t i = 0; i < archive->count(); ++i) {
        char entry[512];
        if (archive->isDirectory(i) || !archive->entryName(i, entry, sizeof entry)) continue;
        const uint64_t n = std::strlen(entry);
        if (std::strncmp(entry, "META-INF", 8) == 0) continue;
        if ((n > 4 && endsWith(entry, n, ".xml")) || (n > 9 && endsWith(entry, n, ".musicxml"))) {
            cleanCopy(name, 512, entry);
            return true;
        }
    }
    return false;
}

void putUtf8(uint8_t* out, uint64_t* n, uint32_t c) {
    if (c < 0x80) {
        out[(*n)++] = uint8_t(c);
    } else if (c < 0x800) {
        out[(*n)++] = uint8_t(0xC0 | (c >> 6));
        out[(*n)++] = uint8_t(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out[(*n)++] = uint8_t(0xE0 | (c >> 12));
        out[(*n)++] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        out[(*n)++] = uint8_t(0x80 | (c & 0x3F));
    } else {
        out[(*n)++] = uint8_t(0xF0 | (c >> 18));
        out[(*n)++] = uint8_t(0x80 | ((c >> 12) & 0x3F));
        out[(*n)++] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        out[(*n)++] = uint8_t(0x80 | (c & 0x3F));
    }
}

// UTF-16 after its byte-order mark into a new sized block of UTF-8.
uint8_t* utf16ToUtf8(const uint8_t* bytes, uint64_t length, bool bigEndian, Allocator* allocator, uint64_t* outLength) {
    const uint64_t units = length < 4 ? 0 : (length - 2) / 2;
    // Three bytes at most per unit (a pair of units makes four).
    uint8_t* out = static_cast<uint8_t*>(allocSized(allocator, units * 3 + 1));
    KV_CHECK(out);
    uint64_t n = 0;
    auto unit = [&](uint64_t i) -> uint32_t {
        const uint8_t a = bytes[2 + 2 * i], b = bytes[3 + 2 * i];
        return bigEndian ? uint32_t(a << 8 | b) : uint32_t(b << 8 | a);
    };
    for (uint64_t i = 0; i < units; ++i) {
        const uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const uint32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                putUtf8(out, &n, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        putUtf8(out, &n, u);
    }
    out[n] = 0;
    *outLength = n;
    return out;
}

void readHeader(MusicXmlReader* r, XmlNode* root) {
    ImportScore* s = r->score;
    char workTitle[64], movementTitle[64];
    XmlNode* work = root->child("work");
    cleanCopy(workTitle, sizeof workTitle, work ? work->childText("work-title", nullptr) : nullptr);
    cleanCopy(movementTitle, sizeof movementTitle, root->childText("movement-title", nullptr));
    if (isFileNameTitle(workTitle)) workTitle[0] = 0;
    if (isFileNameTitle(movementTitle)) movementTitle[0] = 0;
    std::memcpy(s->title, movementTitle[0] ? movementTitle : workTitle, sizeof s->title);
    if (movementTitle[0] && workTitle[0] && std::strcmp(movementTitle, workTitle) != 0) {
        int64_t number;
        if (readInt(root->childText("movement-number", nullptr), &number) && number > 0 && number <= INT32_MAX) {
            char text[96];
            std::snprintf(text, sizeof text, "%s, No. %d", workTitle, int32_t(number));
            cleanCopy(s->subtitle, sizeof s->subtitle, text);
        } else {
            std::memcpy(s->subtitle, workTitle, sizeof s->subtitle);
        }
    }
    if (XmlNode* identification = root->child("identification")) {
        for (XmlNode* c = identification->firstChild; c; c = c->next) {
            if (std::strcmp(c->name, "creator") != 0) continue;
            const char* type = c->attribute("type", "");
            char* field = textEquals(type, "composer") ? s->composer : textEquals(type, "arranger") ? s->arranger : nullptr;
            if (field && field[0] == 0) cleanCopy(field, 64, c->text);
        }
    }
    for (XmlNode* c = root->firstChild; c && s->title[0] == 0; c = c->next) {
        if (std::strcmp(c->name, "credit") != 0) continue;
        if (!textEquals(c->childText("credit-type", nullptr), "title")) continue;
        cleanCopy(s->title, sizeof s->title, c->childText("credit-words", nullptr));
    }
}

void mergeBarMarks(MusicXmlReader* r) {
    ImportScore* s = r->score;
    const uint32_t count = r->barMarks.count < s->bars.count ? r->barMarks.count : s->bars.count;
    bool soundUsed = false, wordsToCodaUsed = false, soundCoda = false;
    uint32_t codaSigns = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const BarMarks& m = r->barMarks.data[i];
        soundUsed |= m.soundMarks || m.soundJump || m.soundToCoda;
        wordsToCodaUsed |= m.wordsToCoda != 0;
        codaSigns += m.codaSign != 0;
        soundCoda |= (m.soundMarks & (4 | 8)) != 0;
    }
    bool firstCodaSeen = false;
    for (uint32_t i = 0; i < count; ++i) {
        const BarMarks& m = r->barMarks.data[i];
        ImportBar& b = s->bars.data[i];
        if (soundUsed) {
            b.marks |= m.soundMarks;
            if (m.soundJump) {
                b.jump = m.soundJump;
                b.jumpTarget = 0;
            }
            b.toCoda |= m.soundToCoda;
        } else {
            b.marks |= m.wordsMarks;
            if (m.wordsJump) {
                b.jump = m.wordsJump;
                b.jumpTarget = m.wordsTarget;
            }
            b.toCoda |= m.wordsToCoda;
        }
        if (m.segnoSign && !(b.marks & kImportMarkSegnoSegno)) b.marks |= kImportMarkSegno;
        if (m.codaSign && !soundCoda && !(b.toCoda & 1)) {
            const bool first = !firstCodaSeen;
            firstCodaSeen = true;
            if (first && codaSigns >= 2 && !wordsToCodaUsed) {
                b.toCoda |= 1;
            } else {
                if (m.codaSign & 1) b.marks |= kImportMarkCoda;
                if ((m.codaSign & 2) && i + 1 < s->bars.count) s->bars.data[i + 1].marks |= kImportMarkCoda;
            }
        }
    }
}

void shortBars(MusicXmlReader* r) {
    ImportScore* s = r->score;
    for (uint32_t i = 0; i < s->bars.count; ++i) {
        if (!r->barImplicit.data[i]) continue;
        ImportBar& b = s->bars.data[i];
        const double nominal = double(b.numerator) * 3840.0 / double(b.denominator);
        if (!(b.contentLength > 0 && b.contentLength < nominal - kEpsilon)) continue;
        uint8_t numerator, denominator;
        if (!pickupMeter(b.contentLength, &numerator, &denominator)) continue;
        b.numerator = numerator;
        b.denominator = denominator;
        if (i == 0) s->pickup = 1;
    }
}

struct FretEvent {
    uint32_t note;
    int64_t tick;
    uint8_t pitch;
};

int compareFretEvents(const void* a, const void* b) {
    const FretEvent& x = *static_cast<const FretEvent*>(a);
    const FretEvent& y = *static_cast<const FretEvent*>(b);
    if (x.tick != y.tick) return x.tick < y.tick ? -1 : 1;
    if (x.pitch != y.pitch) return x.pitch < y.pitch ? -1 : 1;
    return x.note < y.note ? -1 : x.note > y.note ? 1 : 0;
}

void fretPass(MusicXmlReader* r, Array<uint8_t>* dropped) {
    ImportScore* s = r->score;
    dropped->pushZeroed(s->notes.count);
    Array<FretEvent> events;
    Array<FretNote> notes;
    Array<uint8_t> out;
    Array<uint8_t> keep;
    events.init(r->allocator);
    notes.init(r->allocator);
    out.init(r->allocator);
    keep.init(r->allocator);
    for (uint32_t t = 0; t < s->tracks.count; ++t) {
        const ImportTrack& track = s->tracks.data[t];
        if (track.isDrums || track.isKeys || track.stringCount == 0) continue;
        events.clear();
        for (uint32_t i = 0; i < s->notes.count; ++i) {
            const ImportNote& n = s->notes.data[i];
            if (n.track != t || n.string != 254) continue;
            events.push({i, roundHalfAway(s->barStarts.data[n.startBar] + n.start), n.fret});
        }
        if (events.count == 0) continue;
        std::qsort(events.data, events.count, sizeof(FretEvent), compareFretEvents);
        FretContext context{};
        context.stringCount = track.stringCount;
        std::memcpy(context.tuning, track.tuning, sizeof context.tuning);
        context.capo = track.capo;
        context.maxFret = track.maxFret ? track.maxFret : 24;
        notes.clear();
        for (uint32_t i = 0; i < events.count; ++i) notes.push({events.data[i].tick, events.data[i].pitch, 0});
        out.clear();
        out.pushZeroed(events.count * 2);
        keep.clear();
        keep.pushZeroed(events.count);
        uint32_t moved = 0;
        chooseImportFrets(context, notes.data, notes.count, out.data, keep.data, &moved, r->allocator);
        r->report->notesOctaveMoved += int32_t(moved);
        for (uint32_t i = 0; i < events.count; ++i) {
            ImportNote& n = s->notes.data[events.data[i].note];
            if (keep.data[i]) {
                n.string = out.data[2 * i];
                n.fret = out.data[2 * i + 1];
                ++r->report->notesFretted;
                if (n.trillSpeed) n.trillTo = int16_t(n.fret + r->trillStep.data[events.data[i].note]);
            } else {
                dropped->data[events.data[i].note] = 1;
                ++r->report->notesDropped;
            }
        }
    }
    events.free();
    notes.free();
    out.free();
    keep.free();
}

// Drops the marked notes and orders the rest by bar, slurs following.
void rebuildNotes(MusicXmlReader* r, const Array<uint8_t>& dropped) {
    ImportScore* s = r->score;
    const uint32_t bars = s->bars.count;
    Array<uint32_t> counts;
    counts.init(r->allocator);
    counts.pushZeroed(bars + 1);
    for (uint32_t i = 0; i < s->notes.count; ++i)
        if (!dropped.data[i]) ++counts.data[s->notes.data[i].startBar + 1];
    for (uint32_t b = 0; b < bars; ++b) counts.data[b + 1] += counts.data[b];
    Array<int32_t> newIndex;
    newIndex.init(r->allocator);
    newIndex.pushZeroed(s->notes.count);
    Array<ImportNote> sorted;
    sorted.init(r->allocator);
    sorted.pushZeroed(counts.data[bars]);
    for (uint32_t i = 0; i < s->notes.count; ++i) {
        if (dropped.data[i]) {
            newIndex.data[i] = -1;
            continue;
        }
        const uint32_t at = counts.data[s->notes.data[i].startBar]++;
        sorted.data[at] = s->notes.data[i];
        newIndex.data[i] = int32_t(at);
    }
    s->notes.free();
    s->notes = sorted;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < s->slurs.count; ++i) {
        ImportSlur slur = s->slurs.data[i];
        if (slur.first < 0 || slur.last < 0 || uint32_t(slur.first) >= newIndex.count ||
            uint32_t(slur.last) >= newIndex.count)
            continue;
        slur.first = newIndex.data[slur.first];
        slur.last = newIndex.data[slur.last];
        if (slur.first < 0 || slur.last < 0) continue;
        s->slurs.data[kept++] = slur;
    }
    s->slurs.count = kept;
    // Slurs of one voice together, in time order: the order the song file
    // keeps them in, so a saved import reopens as the same song.
    const ImportNote* notes = s->notes.data;
    std::sort(s->slurs.data, s->slurs.data + s->slurs.count, [notes](const ImportSlur& a, const ImportSlur& b) {
        const ImportNote& x = notes[a.first];
        const ImportNote& y = notes[b.first];
        if (x.track != y.track) return x.track < y.track;
        if (x.voice != y.voice) return x.voice < y.voice;
        return a.first != b.first ? a.first < b.first : a.last < b.last;
    });
    counts.free();
    newIndex.free();
}

void freeReader(MusicXmlReader* r) {
    r->parts.free();
    r->instruments.free();
    r->tieMap.free();
    r->barImplicit.free();
    r->octaveDown.free();
    r->voiceSplitStaff.free();
    r->trillStep.free();
    r->barMarks.free();
}

}  // namespace

bool readMusicXmlScore(MusicXmlReader* r, XmlNode* root) {
    readHeader(r, root);
    if (!readMusicXmlParts(r, root)) return false;
    ImportScore* s = r->score;
    r->tieMap.grow(uint64_t(s->tracks.count) * kMusicXmlTiesPerTrack);
    for (uint32_t i = 0; i < s->tracks.count * kMusicXmlTiesPerTrack; ++i) r->tieMap.push(-1);
    for (uint32_t t = 0; t < s->tracks.count; ++t)
        if (!readMusicXmlPart(r, &r->parts.data[t], t)) return false;
    if (s->bars.count == 0) return false;
    if (r->barMarks.count) mergeBarMarks(r);
    shortBars(r);
    double sum = 0;
    for (uint32_t i = 0; i < s->bars.count; ++i) {
        s->barStarts.push(sum);
        sum += double(s->bars.data[i].numerator) * 3840.0 / double(s->bars.data[i].denominator);
    }
    return true;
}

int32_t readMusicXmlModel(const void* bytes, uint64_t length, Allocator* allocator, ImportScore* score,
                          MusicXmlImportReport* report) {
    allocator = allocatorOrDefault(allocator);
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    int32_t result = kMusicXmlImported;
    Archive archive{};
    uint8_t* extracted = nullptr;
    uint8_t* converted = nullptr;
    const uint8_t* text = data;
    uint64_t textLength = length;
    Arena arena;
    arena.init(allocator, 1 << 20);
    MusicXmlReader reader{};
    reader.score = score;
    reader.allocator = allocator;
    reader.report = report;
    reader.parts.init(allocator);
    reader.instruments.init(allocator);
    reader.tieMap.init(allocator);
    reader.barImplicit.init(allocator);
    reader.octaveDown.init(allocator);
    reader.voiceSplitStaff.init(allocator);
    reader.trillStep.init(allocator);
    reader.barMarks.init(allocator);
    XmlNode* root = nullptr;

    if (length >= 4 && data[0] == 'P' && data[1] == 'K') {
        char name[512] = {};
        if (!archive.openMemory(data, length, allocator) || !findScoreEntry(&archive, allocator, name)) {
            result = kMusicXmlBadPackage;
            goto done;
        }
        extracted = archive.extractByName(name, &textLength, kMaxScoreBytes);
        if (!extracted) {
            result = kMusicXmlBadPackage;
            goto done;
        }
        text = extracted;
    }
    if (textLength >= 2 && ((text[0] == 0xFE && text[1] == 0xFF) || (text[0] == 0xFF && text[1] == 0xFE))) {
        converted = utf16ToUtf8(text, textLength, text[0] == 0xFE, allocator, &textLength);
        text = converted;
    }
    root = parseXml(reinterpret_cast<const char*>(text), textLength, &arena);
    if (!root) {
        const uint64_t head = textLength < 64 ? textLength : 64;
        result = textLength == 0 || !std::memchr(text, '<', head) ? kMusicXmlNotMusicXml : kMusicXmlUnreadable;
        goto done;
    }
    if (std::strcmp(root->name, "score-timewise") == 0) {
        result = kMusicXmlBadPackage;
        goto done;
    }
    if (std::strcmp(root->name, "score-partwise") != 0) {
        result = kMusicXmlNotMusicXml;
        goto done;
    }
    if (!readMusicXmlScore(&reader, root)) {
        result = kMusicXmlUnreadable;
        goto done;
    }
    {
        Array<uint8_t> dropped;
        dropped.init(allocator);
        fretPass(&reader, &dropped);
        rebuildNotes(&reader, dropped);
        dropped.free();
    }
    if (!(score->tempo > 0)) score->tempo = 120;

done:
    freeReader(&reader);
    arena.freeAll();
    if (converted) freeSized(allocator, converted);
    if (extracted) freeSized(archive.allocator, extracted);
    archive.close();
    return result;
}

int32_t readMusicXml(const void* bytes, uint64_t length, Document* doc, MusicXmlImportReport* report) {
    MusicXmlImportReport local{};
    ImportScore score{};
    initImportScore(&score, doc->allocator);
    int32_t result = readMusicXmlModel(bytes, length, doc->allocator, &score, &local);
    if (result == kMusicXmlImported && score.notes.count == 0) result = kMusicXmlNothingBuilt;
    if (result == kMusicXmlImported) {
        ImportReport merged{};
        if (mergeImportedScore(&score, doc, &merged) != kImportBuilt) result = kMusicXmlNothingBuilt;
        local.tracks = merged.tracks;
        local.bars = merged.bars;
        local.barsPlayed = merged.barsPlayed;
        local.notesPut = merged.notesPut;
        local.notesDropped += merged.notesSkipped;
        local.chordSymbols = merged.chordSymbols;
        local.slurs = merged.slurs;
    }
    std::memcpy(local.title, score.title, sizeof local.title);
    std::memcpy(local.composer, score.composer, sizeof local.composer);
    freeImportScore(&score);
    if (report) *report = local;
    return result;
}

const char* musicXmlResultText(int32_t result) {
    switch (result) {
        case kMusicXmlImported: return "The score was imported.";
        case kMusicXmlNotMusicXml: return "This file is not a MusicXML score.";
        case kMusicXmlBadPackage:
            return "This MusicXML file cannot be read: the package is damaged or the score is not part-wise.";
        case kMusicXmlUnreadable: return "This MusicXML file is damaged or holds no music that can be read.";
        case kMusicXmlNothingBuilt: return "This MusicXML file holds no notes that can be imported.";
        default: return "This MusicXML file cannot be imported.";
    }
}

}  // namespace kv
