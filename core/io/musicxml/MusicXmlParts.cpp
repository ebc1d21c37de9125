#include <cstdio>
#include <cstring>

#include "core/io/musicxml/MusicXmlReader.h"

namespace kv {

namespace {

bool startsWith(const char* text, const char* head) {
    return text && std::strncmp(text, head, std::strlen(head)) == 0;
}

void readScorePart(MusicXmlReader* r, XmlNode* scorePart) {
    MusicXmlPart* part = r->parts.pushZeroed(1);
    part->scorePartNode = scorePart;
    part->program = -1;
    part->volume = -1;
    part->firstInstrument = r->instruments.count;
    cleanCopy(part->name, sizeof part->name, scorePart->childText("part-name", nullptr));
    if (part->name[0] == 0 || std::strcmp(part->name, "MusicXML Part") == 0)
        cleanCopy(part->name, sizeof part->name, scorePart->childText("part-abbreviation", nullptr));
    for (XmlNode* c = scorePart->firstChild; c; c = c->next) {
        if (std::strcmp(c->name, "score-instrument") == 0) {
            if (!part->instrumentSound) part->instrumentSound = c->childText("instrument-sound", nullptr);
            const char* id = c->attribute("id", "");
            bool known = false;
            for (uint32_t i = 0; i < part->instrumentCount; ++i)
                known |= std::strcmp(r->instruments.data[part->firstInstrument + i].id, id) == 0;
            if (!known) {
                r->instruments.push({id, -1});
                ++part->instrumentCount;
            }
        } else if (std::strcmp(c->name, "midi-instrument") == 0) {
            if (intOr(c->childText("midi-channel", nullptr), 0) == 10) part->drumChannel = 1;
            int64_t p;
            if (part->program == -1 && readInt(c->childText("midi-program", nullptr), &p) && p - 1 >= 0 && p - 1 <= 127)
                part->program = int32_t(p - 1);
            double v;
            if (part->volume == -1 && readDecimal(c->childText("volume", nullptr), &v) && v >= 0 && v <= 100)
                part->volume = int32_t(roundHalfAway(v * 127 / 100));
            if (part->pan == 0) {
                double pan = decimalOr(c->childText("pan", nullptr), 0);
                pan = pan < -90 ? -90 : pan > 90 ? 90 : pan;
                int64_t value = roundHalfAway(pan * 64 / 90);
                part->pan = int32_t(value > 63 ? 63 : value);
            }
            int64_t u;
            if (readInt(c->childText("midi-unpitched", nullptr), &u) && u - 1 >= 0 && u - 1 <= 127) {
                const char* id = c->attribute("id", "");
                for (uint32_t i = 0; i < part->instrumentCount; ++i) {
                    MusicXmlInstrument& in = r->instruments.data[part->firstInstrument + i];
                    if (std::strcmp(in.id, id) == 0) in.unpitched = int32_t(u - 1);
                }
            }
        }
    }
}

int32_t stepSemitone(const char* step) {
    if (!step || !step[0] || step[1]) return -1;
    switch (step[0]) {
        case 'C': return 0;
        case 'D': return 2;
        case 'E': return 4;
        case 'F': return 5;
        case 'G': return 7;
        case 'A': return 9;
        case 'B': return 11;
        default: return -1;
    }
}

struct PreScan {
    uint8_t percussion;
    uint8_t tab;
    char clefLetter;
    uint8_t octaveClef;
    uint8_t transposed;
    uint8_t tuningFound;
    uint8_t lines;
    uint8_t tuning[16];
    uint8_t capo;
    uint8_t voiceSplitStaff;
};

void scanStaffDetails(PreScan* s, XmlNode* details) {
    if (s->tuningFound) return;
    int64_t lines = intOr(details->childText("staff-lines", nullptr), 0);
    uint8_t tuning[16] = {};
    uint32_t taken = 0;
    uint16_t seen = 0;
    for (XmlNode* t = details->firstChild; t; t = t->next) {
        if (std::strcmp(t->name, "staff-tuning") != 0) continue;
        int64_t line;
        if (!readInt(t->attribute("line", nullptr), &line) || line <= 0) continue;
        int32_t semitone = stepSemitone(t->childText("tuning-step", nullptr));
        if (semitone < 0) continue;
        int64_t pitch = 12 * intOr(t->childText("tuning-octave", nullptr), 4) + 12 + semitone +
                        roundHalfAway(decimalOr(t->childText("tuning-alter", nullptr), 0));
        if (pitch < 0 || pitch > 127) continue;
        if (lines >= 1 && lines <= 16 && line <= lines) {
            uint32_t string = uint32_t(lines - line);
            tuning[string] = uint8_t(pitch);
            if (!(seen & (1u << string))) ++taken;
            seen |= uint16_t(1u << string);
        }
    }
    if (lines >= 1 && lines <= 16 && taken == uint32_t(lines)) {
        s->tuningFound = 1;
        s->tab = 1;
        s->lines = uint8_t(lines);
        std::memcpy(s->tuning, tuning, sizeof tuning);
        int64_t capo = intOr(details->childText("capo", nullptr), 0);
        s->capo = capo >= 1 && capo <= 23 ? uint8_t(capo) : 0;
    }
}

void preScan(PreScan* s, XmlNode* part) {
    for (XmlNode* m = part->firstChild; m; m = m->next) {
        if (std::strcmp(m->name, "measure") != 0) continue;
        for (XmlNode* c = m->firstChild; c; c = c->next) {
            if (std::strcmp(c->name, "note") == 0) {
                if (c->child("unpitched")) s->percussion = 1;
                XmlNode* notations = c->child("notations");
                XmlNode* technical = notations ? notations->child("technical") : nullptr;
                if (technical && technical->child("fret") && technical->child("string")) s->tab = 1;
                if (intOr(c->childText("staff", nullptr), 1) > 1 && intOr(c->childText("voice", nullptr), 1) >= 5)
                    s->voiceSplitStaff = 1;
            } else if (std::strcmp(c->name, "attributes") == 0) {
                for (XmlNode* a = c->firstChild; a; a = a->next) {
                    if (std::strcmp(a->name, "clef") == 0) {
                        const char* sign = a->childText("sign", "");
                        const char* clean = sign;
                        while (*clean == ' ' || *clean == '\n' || *clean == '\t' || *clean == '\r') ++clean;
                        if (std::strncmp(clean, "percussion", 10) == 0) s->percussion = 1;
                        if (std::strncmp(clean, "TAB", 3) == 0) s->tab = 1;
                        if (!s->clefLetter && (clean[0] == 'C' || clean[0] == 'F' || clean[0] == 'G'))
                            s->clefLetter = clean[0];
                        if (intOr(a->childText("clef-octave-change", nullptr), 0) == -1) s->octaveClef = 1;
                    } else if (std::strcmp(a->name, "transpose") == 0) {
                        if (intOr(a->childText("chromatic", nullptr), 0) != 0 ||
                            intOr(a->childText("octave-change", nullptr), 0) != 0)
                            s->transposed = 1;
                    } else if (std::strcmp(a->name, "staff-details") == 0) {
                        scanStaffDetails(s, a);
                    }
                }
            }
        }
    }
}

bool namesFrettedWord(const char* name) {
    static const char* const kWords[] = {"GUITAR", "GTR", "GUITARE", "GITARRE", "CHITARRA", "GUITARRA", "GITAAR"};
    for (const char* w : kWords)
        if (containsNoCase(name, w)) return true;
    return false;
}

void makeTrack(MusicXmlReader* r, MusicXmlPart* part, uint32_t index) {
    PreScan s{};
    preScan(&s, part->partNode);
    ImportTrack* t = reserveImportTrack(r->score);
    std::memset(t, 0, sizeof *t);
    cleanCopy(t->name, sizeof t->name, part->name);
    if (t->name[0] == 0) std::snprintf(t->name, sizeof t->name, "Part %u", index + 1);
    t->maxFret = 24;
    t->volume = uint8_t(part->volume < 0 ? 100 : part->volume > 127 ? 127 : part->volume);
    t->pan = int8_t(part->pan);
    t->ampPreset = -3;
    uint8_t octaveDown = 0;
    if (s.percussion || part->drumChannel) {
        t->isDrums = 1;
        t->program = 0;
    } else {
        bool fretted = s.tab || startsWith(part->instrumentSound, "pluck.guitar") || namesFrettedWord(part->name);
        if (!fretted) {
            if (part->program >= 24 && part->program <= 31 && !namesOrchestralInstrument(part->name)) fretted = true;
            else if (isBassPart(part)) fretted = true;
        }
        if (fretted) {
            const bool bass = isBassPart(part);
            if (s.tuningFound) {
                t->stringCount = s.lines;
                std::memcpy(t->tuning, s.tuning, sizeof t->tuning);
                t->capo = s.capo;
            } else if (bass) {
                static const uint8_t kBass[] = {43, 38, 33, 28};
                t->stringCount = 4;
                std::memcpy(t->tuning, kBass, 4);
            } else {
                static const uint8_t kGuitar[] = {64, 59, 55, 50, 45, 40};
                t->stringCount = 6;
                std::memcpy(t->tuning, kGuitar, 6);
            }
            t->program = uint8_t(part->program >= 0 ? part->program : bass ? 33 : 24);
            octaveDown = (s.clefLetter == 'F' || s.clefLetter == 'G') && !s.octaveClef && !s.transposed;
        } else {
            t->isKeys = 1;
            t->program = uint8_t(part->program > 0 ? part->program : 0);
        }
    }
    r->octaveDown.push(octaveDown);
    r->voiceSplitStaff.push(s.voiceSplitStaff);
}

}  // namespace

bool namesOrchestralInstrument(const char* name) {
    static const char* const kWords[] = {
        "trumpet", "tromba",     "trompet",     "cornet",     "trombon",  "horn",   "corno",   "tuba",
        "flute",   "flauto",     "fl\xc3\xb6te", "piccolo",   "recorder", "oboe",   "hautbois", "clarinet",
        "klarinette", "bassoon", "fagott",      "sax",        "violin",   "violon", "violine", "viola",
        "cello",   "contrabass", "double bass", "kontrabass", "timpani",  "pauken", "piano",   "organ",
        "orgel",   "harpsichord", "cembalo",    "continuo",   "soprano",  "alto",   "tenor"};
    for (const char* w : kWords)
        if (containsNoCase(name, w)) return true;
    return false;
}

bool isBassPart(const MusicXmlPart* part) {
    if (startsWith(part->instrumentSound, "pluck.bass")) return true;
    static const char* const kWords[] = {"BASS GUITAR", "ELECTRIC BASS", "E-BASS", "FRETLESS", "BASS GTR"};
    for (const char* w : kWords)
        if (containsNoCase(part->name, w)) return true;
    return part->program >= 32 && part->program <= 39 && !namesOrchestralInstrument(part->name);
}

bool readMusicXmlParts(MusicXmlReader* r, XmlNode* root) {
    if (XmlNode* list = root->child("part-list")) {
        for (XmlNode* c = list->firstChild; c; c = c->next)
            if (std::strcmp(c->name, "score-part") == 0) readScorePart(r, c);
    }
    // Matched parts become tracks in the order of the part elements.
    Array<uint32_t> order;
    order.init(r->allocator);
    for (XmlNode* p = root->firstChild; p; p = p->next) {
        if (std::strcmp(p->name, "part") != 0) continue;
        const char* id = p->attribute("id", "?");
        for (uint32_t i = 0; i < r->parts.count; ++i) {
            MusicXmlPart& part = r->parts.data[i];
            if (part.partNode || std::strcmp(part.scorePartNode->attribute("id", ""), id) != 0) continue;
            part.partNode = p;
            order.push(i);
            break;
        }
    }
    r->report->parts = int32_t(order.count);
    const bool any = order.count > 0;
    // Tracks are made in part-list order of their indices into `parts`; keep
    // a copy of the matched parts so track n is parts[n] afterwards.
    Array<MusicXmlPart> matched;
    matched.init(r->allocator);
    for (uint32_t i = 0; i < order.count; ++i) matched.push(r->parts.data[order.data[i]]);
    order.free();
    r->parts.free();
    r->parts = matched;
    for (uint32_t i = 0; i < r->parts.count && i < kMusicXmlMaxTracks; ++i) makeTrack(r, &r->parts.data[i], i);
    return any;
}

}  // namespace kv
