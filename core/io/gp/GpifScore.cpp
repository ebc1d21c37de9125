#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/io/gp/GpifReader.h"
#include "core/model/MeterMap.h"

namespace kv {
namespace {

bool named(const XmlNode* n, const char* name) { return std::strcmp(n->name, name) == 0; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
const char* skipBlank(const char* t) {
    while (isBlank(*t)) ++t;
    return t;
}
bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

void readTime(const char* text, uint8_t* numerator, uint8_t* denominator) {
    int32_t n = gpifInt(text, 4);
    const char* slash = std::strchr(text, '/');
    int32_t d = slash ? gpifInt(slash + 1, 4) : 4;
    // Out of byte range is as invalid as any other bad meter, not wrapped into a valid one.
    if (n < 0 || n > 255) n = 0;
    if (d < 0 || d > 255) d = 0;
    *numerator = uint8_t(n);
    *denominator = uint8_t(d);
}

void readKey(const XmlNode* key, ImportBar* bar) {
    if (!key) return;
    const int32_t count = gpifInt(key->childText("AccidentalCount", nullptr), 0);
    if (count < -7 || count > 7) return;
    bar->hasKey = 1;
    bar->keyFifths = int8_t(count);
    bar->keyMinor = std::strcmp(key->childText("Mode", "Major"), "Minor") == 0;
}

void readRepeat(const XmlNode* repeat, ImportBar* bar) {
    if (!repeat) return;
    bar->repeatStart = std::strcmp(repeat->attribute("start", "false"), "true") == 0;
    if (std::strcmp(repeat->attribute("end", "false"), "true") != 0) return;
    const int32_t count = gpifInt(repeat->attribute("count", "2"), 2);
    bar->repeatCount = uint16_t(count < 2 ? 1 : count > 64 ? 64 : count);
}

void readSection(GpifReader* r, const XmlNode* section, ImportBar* bar, uint32_t index) {
    if (!section) return;
    const char* text = skipBlank(section->childText("Text", ""));
    if (!*text) text = skipBlank(section->childText("Letter", ""));
    char name[48];
    gpifCopyText(name, sizeof name, text);
    for (size_t n = std::strlen(name); n > 0 && uint8_t(name[n - 1]) <= 32; --n) name[n - 1] = 0;
    if (!name[0]) return;
    ImportMarker* m = reserveImportMarker(r->score);
    *m = ImportMarker{};
    m->bar = index;
    std::memcpy(m->name, name, sizeof name);
    bar->sectionStart = 1;
}

void readDirections(const XmlNode* directions, ImportBar* bar) {
    for (const XmlNode* d = directions ? directions->firstChild : nullptr; d; d = d->next) {
        const char* t = skipBlank(d->text);
        char word[40];
        uint32_t n = 0;
        while (t[n] && !isBlank(t[n]) && n < 39) {
            word[n] = t[n];
            ++n;
        }
        word[n] = 0;
        if (named(d, "Target")) {
            static const struct {
                const char* word;
                uint8_t flag;
            } kTargets[] = {{"Segno", 1}, {"SegnoSegno", 2}, {"Coda", 4}, {"DoubleCoda", 8}, {"Fine", 16}};
            for (const auto& k : kTargets)
                if (std::strcmp(word, k.word) == 0) bar->marks |= k.flag;
        } else if (named(d, "Jump")) {
            if (std::strcmp(word, "DaCoda") == 0) {
                bar->toCoda |= 1;
                continue;
            }
            if (std::strcmp(word, "DaDoubleCoda") == 0) {
                bar->toCoda |= 2;
                continue;
            }
            static const struct {
                const char* prefix;
                uint8_t jump;
            } kJumps[] = {{"DaSegnoSegno", 3}, {"DaSegno", 2}, {"DaCapo", 1}};
            for (const auto& k : kJumps) {
                if (!startsWith(word, k.prefix)) continue;
                const char* rest = word + std::strlen(k.prefix);
                bar->jump = k.jump;
                bar->jumpTarget = std::strcmp(rest, "AlCoda") == 0         ? 1
                                  : std::strcmp(rest, "AlDoubleCoda") == 0 ? 2
                                  : std::strcmp(rest, "AlFine") == 0       ? 3
                                                                           : 0;
                break;
            }
        }
    }
}

double nominalLength(const ImportBar& bar) { return double(bar.numerator) * 3840.0 / double(bar.denominator); }

void readTempos(GpifReader* r, const XmlNode* masterTrack) {
    ImportScore* s = r->score;
    s->tempo = 120;
    const XmlNode* automations = masterTrack ? masterTrack->child("Automations") : nullptr;
    bool initialOpen = true;
    for (const XmlNode* a = automations ? automations->firstChild : nullptr; a; a = a->next) {
        const char* type = a->childText("Type", nullptr);
        if (!type || std::strcmp(type, "Tempo") != 0) continue;
        const char* value = a->childText("Value", "");
        double tempo = gpifReal(value, 0);
        const char* space = std::strchr(value, ' ');
        if (space) {
            static const double kUnits[] = {1.0, 0.5, 1.0, 1.5, 2.0, 3.0};
            const int32_t unit = gpifInt(space, 0);
            tempo *= unit >= 1 && unit <= 5 ? kUnits[unit] : 1.0;
        }
        const int32_t bar = gpifInt(a->childText("Bar", nullptr), 0);
        const double position = gpifReal(a->childText("Position", nullptr), 0);
        if (tempo < 1 || tempo > 2000 || bar < 0 || uint32_t(bar) >= s->bars.count) continue;
        const uint8_t ramp = std::strcmp(a->childText("Linear", ""), "true") == 0;
        if (bar == 0 && position <= 0 && initialOpen) {
            s->tempo = tempo;
            s->tempoRamp = ramp;
            initialOpen = false;
            continue;
        }
        ImportTempo t{};
        t.bar = uint32_t(bar);
        t.ramp = ramp;
        t.offset = position * nominalLength(s->bars[uint32_t(bar)]);
        t.bpm = tempo;
        s->tempos.push(t);
    }
}

void readVoice(GpifReader* r, const XmlNode* voice, const GpifStaff& staff, uint32_t slot, uint32_t bar) {
    gpifIdList(voice->childText("Beats", nullptr), &r->beatIds);
    double position = 0;
    // Beats may reach the note reader, which reuses no beat list.
    for (uint32_t i = 0; i < r->beatIds.count; ++i) {
        const XmlNode* beat = poolAt(r->beatPool, r->beatIds[i]);
        if (beat) position += readGpifBeat(r, beat, staff.importTrack, slot, staff, bar, position);
    }
    accumulateTuplet(&r->tupletSlots, r->score, staff.importTrack, slot, int32_t(bar), position, 0, 0, 0, 0, 0);
    ImportBar& b = r->score->bars[bar];
    if (position > b.contentLength) b.contentLength = position;
}

void readBarContents(GpifReader* r, const XmlNode* masterBar, uint32_t m) {
    gpifIdList(masterBar->childText("Bars", nullptr), &r->idList);
    const uint32_t gpifTracks = r->trackStaffCount.count;
    uint32_t p = 0, s = 0;
    for (uint32_t i = 0; i < r->idList.count && p < gpifTracks; ++i) {
        const int32_t id = r->idList[i];
        if (id < 0) {
            ++p;
            s = 0;
            continue;
        }
        const uint64_t entry = uint64_t(r->trackFirstStaff[p]) + s;
        if (++s >= r->trackStaffCount[p]) {
            ++p;
            s = 0;
        }
        if (entry >= r->staves.count) continue;
        const GpifStaff staff = r->staves[uint32_t(entry)];
        const XmlNode* bar = poolAt(r->barPool, id);
        if (!bar) continue;
        gpifIdList(bar->childText("Voices", nullptr), &r->voiceIds);
        int32_t voices[4];
        const uint32_t n = r->voiceIds.count < 4 ? r->voiceIds.count : 4;
        for (uint32_t j = 0; j < n; ++j) voices[j] = r->voiceIds[j];
        for (uint32_t j = 0; j < n; ++j) {
            const XmlNode* voice = poolAt(r->voicePool, voices[j]);
            if (!voice) continue;
            const uint32_t slot = j + staff.voiceOffset < 3 ? j + staff.voiceOffset : 3;
            readVoice(r, voice, staff, slot, m);
        }
    }
}

}  // namespace

bool readGpifScore(GpifReader* r, const XmlNode* root) {
    if (std::strcmp(root->name, "GPIF") != 0) return false;
    ImportScore* s = r->score;
    const XmlNode* score = root->child("Score");
    if (score) {
        gpifCopyText(s->title, sizeof s->title, score->childText("Title", ""));
        gpifCopyText(s->artist, sizeof s->artist, score->childText("Artist", ""));
        gpifCopyText(s->subtitle, sizeof s->subtitle, score->childText("SubTitle", ""));
        gpifCopyText(s->composer, sizeof s->composer, score->childText("Music", ""));
    }
    const XmlNode* masterTrack = root->child("MasterTrack");
    if (!readGpifTracks(r, root->child("Tracks"), masterTrack)) return false;
    buildIdPool(&r->barPool, root->child("Bars"), "Bar");
    buildIdPool(&r->voicePool, root->child("Voices"), "Voice");
    buildIdPool(&r->beatPool, root->child("Beats"), "Beat");
    buildIdPool(&r->notePool, root->child("Notes"), "Note");
    buildIdPool(&r->rhythmPool, root->child("Rhythms"), "Rhythm");
    // Most note elements are read once: room for them all up front.
    uint64_t noteElements = 0;
    const XmlNode* notes = root->child("Notes");
    for (const XmlNode* n = notes ? notes->firstChild : nullptr; n; n = n->next) ++noteElements;
    s->notes.grow(s->notes.count + noteElements);

    const XmlNode* masterBars = root->child("MasterBars");
    for (const XmlNode* mb = masterBars ? masterBars->firstChild : nullptr; mb; mb = mb->next) {
        if (!named(mb, "MasterBar")) continue;
        ImportBar* bar = reserveImportBar(s);
        *bar = ImportBar{};
        const uint32_t index = s->bars.count - 1;
        readTime(mb->childText("Time", "4/4"), &bar->numerator, &bar->denominator);
        if (!isMeterValid(bar->numerator, bar->denominator)) return false;
        readKey(mb->child("Key"), bar);
        readRepeat(mb->child("Repeat"), bar);
        gpifIdList(mb->childText("AlternateEndings", nullptr), &r->idList);
        for (int32_t n : r->idList)
            if (n >= 1 && n <= 16) bar->endings |= uint16_t(1u << (n - 1));
        readSection(r, mb->child("Section"), bar, index);
        readDirections(mb->child("Directions"), bar);
        if (index >= kGpifMaxMasterBars) return false;
    }
    if (s->bars.count == 0) return false;
    // Track automations were read before the bars were known; those past the
    // last bar have no place in the song.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < s->automations.count; ++i)
        if (s->automations[i].bar < s->bars.count) s->automations[kept++] = s->automations[i];
    s->automations.count = kept;
    double start = 0;
    for (const ImportBar& b : s->bars) {
        s->barStarts.push(start);
        start += nominalLength(b);
    }
    readTempos(r, masterTrack);

    const uint32_t tracks = s->tracks.count;
    r->pendingGraceBeats.pushZeroed(tracks * 32);
    r->pendingGraceCount.pushZeroed(tracks * 4);
    r->tieSlots.grow(uint64_t(tracks) * kGpifTieSlotsPerTrack);
    for (uint32_t i = 0; i < tracks * kGpifTieSlotsPerTrack; ++i) r->tieSlots.push(-1);

    uint32_t m = 0;
    for (const XmlNode* mb = masterBars->firstChild; mb; mb = mb->next) {
        if (!named(mb, "MasterBar")) continue;
        readBarContents(r, mb, m++);
    }
    return true;
}

bool readGpif(const uint8_t* text, uint64_t length, ImportScore* score, Allocator* allocator, Arena* work) {
    Allocator* a = allocatorOrDefault(allocator);
    // The state is large (tuplet slots); it lives on the allocator, not the stack.
    GpifReader* r = static_cast<GpifReader*>(a->alloc(a->user, sizeof(GpifReader), alignof(GpifReader)));
    KV_CHECK_MSG(r, "grown");
    std::memset(static_cast<void*>(r), 0, sizeof(GpifReader));
    r->score = score;
    r->allocator = a;
    // The parsed tree takes about twice the text: one block holds it all.
    Arena own;
    if (!work) {
        const uint64_t treeGuess = 2 * length + (64u << 10);
        own.init(a, treeGuess > kGpifSmallWorkBlock ? treeGuess : kGpifSmallWorkBlock);
        work = &own;
    }
    r->tree = work;
    for (auto* pool : {&r->barPool, &r->voicePool, &r->beatPool, &r->notePool, &r->rhythmPool, &r->pendingGraceBeats})
        pool->init(a);
    for (auto* list : {&r->idList, &r->voiceIds, &r->beatIds, &r->noteIds, &r->tieSlots}) list->init(a);
    r->drumMaps.init(a);
    r->trackStaffCount.init(a);
    r->pendingGraceCount.init(a);
    r->trackFirstStaff.init(a);
    r->staves.init(a);

    const XmlNode* root = parseXml(reinterpret_cast<const char*>(text), length, r->tree);
    bool ok = false;
    if (root && readGpifScore(r, root)) {
        const XmlNode* master = root->child("MasterTrack");
        if (master && master->child("Anacrusis")) applyPickupBar(score);
        flushTuplets(&r->tupletSlots, score);
        applyHairpins(score, a);
        ok = true;
    }
    for (auto* pool : {&r->barPool, &r->voicePool, &r->beatPool, &r->notePool, &r->rhythmPool, &r->pendingGraceBeats})
        pool->free();
    for (auto* list : {&r->idList, &r->voiceIds, &r->beatIds, &r->noteIds, &r->tieSlots}) list->free();
    for (Array<uint8_t>& map : r->drumMaps) map.free();
    r->drumMaps.free();
    r->trackStaffCount.free();
    r->pendingGraceCount.free();
    r->trackFirstStaff.free();
    r->staves.free();
    if (work == &own) own.freeAll();
    a->free(a->user, r, sizeof(GpifReader));
    return ok;
}

}  // namespace kv
