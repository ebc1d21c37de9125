#pragma once

// Test-only: small songs built row by row, written as .gp packages, and the
// score.gpif text taken out of them and parsed for lookups.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/Arena.h"
#include "core/io/gp/GpifWriter.h"
#include "core/io/xml/Xml.h"
#include "core/io/zip/ZipReader.h"
#include "core/model/DocumentTesting.h"

namespace kv::gpwrite {

// A song of one track and one voice, to which notes, rows and chords are added.
struct Song {
    TestDocument t;
    uint32_t track = 0;
    uint32_t voice = 0;
    uint32_t clip = 0;
    Document* d() { return &t.d; }
    Track& row(uint32_t index = 0) { return t.d.tracks[index]; }

    // A strings track (tuning preset 0: a six-string guitar) with one voice
    // and a clip of the given length placed at 0.
    explicit Song(int64_t clipLength = 3840, bool drums = false) {
        track = drums ? t.d.addDrumTrack("Drums", 0) : t.d.addStringTrack("Guitar", 0);
        voice = t.d.addVoice(track);
        clip = t.d.addClip(track, clipLength);
        t.d.addPlacement(voice, clip, 0);
    }

    // A note of the clip; the snapshot can be changed before it is put.
    EntitySnapshot note(int64_t start, int64_t length, uint8_t string, int8_t fret, uint8_t velocity = 95) {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip | ComponentBit::kStringFret;
        s.noteCore.start = start;
        s.noteCore.length = length;
        s.noteCore.velocity = velocity;
        s.noteClip.clip = int32_t(clip);
        s.stringFret.string = string;
        s.stringFret.fret = fret;
        const int32_t pitch = t.d.pitchAt(clip, string, fret);
        s.noteCore.pitch = uint8_t(pitch < 0 ? 0 : pitch);
        return s;
    }
    uint64_t put(const EntitySnapshot& s) {
        if (!isRecordValid(t.d, s)) {
            ADD_FAILURE() << "the test's own note is not a valid record";
            return 0;
        }
        uint64_t h;
        t.d.newEntityId(&h);
        t.d.putEntity(h, &s, nullptr);
        return h;
    }
    uint64_t add(int64_t start, int64_t length, uint8_t string, int8_t fret, uint8_t velocity = 95) {
        return put(note(start, length, string, fret, velocity));
    }
    void meter(uint32_t bar, uint8_t numerator, uint8_t denominator, uint8_t pickup = 0) {
        const Meter m{bar, numerator, denominator, pickup, 0};
        putRow(&t.d, kRecordMeter, m);
    }
};

// The written package and what came with it.
struct Written {
    bool ok = false;
    std::string bytes;
    ExportReport report{};
};

inline Written writeGp(const Document& doc, const char* title = "Song", uint32_t clean = 0) {
    Written w;
    Array<uint8_t> out;
    out.init(nullptr);
    w.ok = writeGuitarPro7(doc, title, nullptr, &out, &w.report, clean);
    w.bytes.assign(reinterpret_cast<const char*>(out.data), out.count);
    out.free();
    return w;
}

inline std::string entryOf(const std::string& package, const char* name) {
    Archive a{};
    if (!a.openMemory(package.data(), package.size(), nullptr)) return {};
    uint64_t length = 0;
    uint8_t* data = a.extractByName(name, &length);
    std::string out = data ? std::string(reinterpret_cast<const char*>(data), length) : std::string();
    if (data) freeSized(a.allocator, data);
    a.close();
    return out;
}

// A parsed score.gpif with lookups by path.
struct Gpif {
    std::string text;
    Arena arena;
    const XmlNode* root = nullptr;
    explicit Gpif(std::string t) : text(std::move(t)) {
        arena.init(nullptr, 1 << 16);
        root = parseXml(text.data(), text.size(), &arena);
    }
    ~Gpif() { arena.freeAll(); }
    Gpif(const Gpif&) = delete;
    Gpif& operator=(const Gpif&) = delete;

    // Children of parent with that name, in order.
    static std::vector<const XmlNode*> all(const XmlNode* parent, const char* name) {
        std::vector<const XmlNode*> out;
        for (const XmlNode* n = parent ? parent->firstChild : nullptr; n; n = n->next)
            if (std::strcmp(n->name, name) == 0) out.push_back(n);
        return out;
    }
    const XmlNode* section(const char* name) const { return root ? root->child(name) : nullptr; }
    // The element of a section (Beats, Notes, Rhythms ...) with that id.
    const XmlNode* byId(const char* sectionName, const char* element, const char* id) const {
        for (const XmlNode* n : all(section(sectionName), element))
            if (std::strcmp(n->attribute("id", ""), id) == 0) return n;
        return nullptr;
    }
    const XmlNode* byId(const char* sectionName, const char* element, long id) const {
        return byId(sectionName, element, std::to_string(id).c_str());
    }
    // "Quarter", "Half." (dotted), "Eighth 3:2" for the beat's rhythm.
    std::string rhythmOf(const XmlNode* beat) const {
        const XmlNode* ref = beat ? beat->child("Rhythm") : nullptr;
        const XmlNode* r = ref ? byId("Rhythms", "Rhythm", ref->attribute("ref", "")) : nullptr;
        if (!r) return "?";
        std::string s = r->childText("NoteValue", "?");
        if (r->child("AugmentationDot")) s += ".";
        if (const XmlNode* t = r->child("PrimaryTuplet"))
            s += std::string(" ") + t->attribute("num", "") + ":" + t->attribute("den", "");
        return s;
    }
    // The beats of one voice element, by its Beats list.
    std::vector<const XmlNode*> beatsOfVoice(const XmlNode* voice) const {
        std::vector<const XmlNode*> out;
        const char* list = voice ? voice->childText("Beats", "") : "";
        for (const char* p = list; *p;) {
            char* end = nullptr;
            const long id = std::strtol(p, &end, 10);
            if (end == p) break;
            out.push_back(byId("Beats", "Beat", id));
            p = end;
        }
        return out;
    }
    // Voice ids of the nth Bar element.
    std::string voicesOfBar(uint32_t n) const {
        const auto bars = all(section("Bars"), "Bar");
        return n < bars.size() ? bars[n]->childText("Voices", "") : "";
    }
    // A note's property element by name, or null.
    static const XmlNode* property(const XmlNode* note, const char* name) {
        for (const XmlNode* p : all(note ? note->child("Properties") : nullptr, "Property"))
            if (std::strcmp(p->attribute("name", ""), name) == 0) return p;
        return nullptr;
    }
};

inline std::string gpifOf(const Written& w) { return entryOf(w.bytes, "Content/score.gpif"); }

}  // namespace kv::gpwrite
