#include "core/io/song/MediaEntries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/audio/effects/SoundLicences.h"
#include "core/io/song/PageReadingEntries.h"
#include "core/io/song/SongJsonReader.h"
#include "core/io/zip/ZipReader.h"
#include "core/io/zip/ZipWriter.h"
#include "core/model/DeviceKinds.h"
#include "core/model/DocumentTesting.h"
#include "core/model/Patch.h"
#include "core/model/RowText.h"

namespace kv {
namespace {

using Bytes = std::vector<uint8_t>;
using Entries = std::map<std::string, Bytes>;

Bytes pngBytes(uint32_t width, uint32_t height, uint8_t salt) {
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {width, height})
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
    for (uint8_t x : {uint8_t(8), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0), salt})
        b.push_back(x);
    return b;
}

Bytes jpegBytes(uint16_t width, uint16_t height) {
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F', 0xFF, 0xC0, 0x00, 0x0B, 8,
               uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 1, 1, 0x11, 0};
    return b;
}

Bytes randomBytes(std::mt19937& rng, size_t n) {
    Bytes b(n);
    for (uint8_t& x : b) x = uint8_t(rng());
    return b;
}

// Two device nodes that play plugin records 31 and 32.
void addPluginNodes(Document* doc) {
    uint32_t track = doc->addStringTrack("Synth", 0);
    for (uint32_t plugin : {31u, 32u}) {
        PatchNode n;
        initPatchNode(&n, kDevicePlugin);
        n.id = doc->takeNextId();
        n.owner = track;
        PatchNode::setPluginId(&n, plugin);
        doc->put(kRecordPatchNode, n.id, &n, nullptr, nullptr, UINT32_MAX);
    }
}

void fillMedia(Document* doc, uint32_t seed) {
    std::mt19937 rng(seed);
    // Impulse responses: one carried inside, one known by reference, one from an older song.
    std::vector<float> samples(700);
    for (float& s : samples) s = float(int(rng() % 2000) - 1000) / 1000.0f + 0.0015f;
    samples.back() = 0.5f;
    ASSERT_EQ(addImpulseResponse(&doc->impulses, "Cab A", samples.data(), 700, 1, 48000, 11, nullptr,
                                 kOriginLibrary, kLicenceOwn, nullptr),
              11u);
    setRowText(MediaSources::byId(&doc->impulses, 11u)->author, "Someone");
    MediaSources::byId(&doc->impulses, 11u)->standIn = 3;
    char hash[33];
    contentId("elsewhere", 9, hash);
    ASSERT_EQ(addImpulseFromCache(&doc->impulses, "Room", hash, 96000, 44100, kOriginUser, kLicenceCcBySa, 12), 12u);
    MediaSources::byId(&doc->impulses, 12u)->standIn = 2;
    ASSERT_EQ(addImpulseResponse(&doc->impulses, "Old", samples.data() + 100, 300, 1, 96000, 13, nullptr,
                                 kOriginEarlier, kLicenceRestricted, nullptr),
              13u);

    // Plugin states: 31 and 32 are played by devices, 33 by none.
    PluginRef ref;
    makePluginRef(&ref, kPluginVst3, "com.example.synth", "Synth", "Example", "1.2");
    Bytes state = randomBytes(rng, 300), controller = randomBytes(rng, 40);
    ASSERT_EQ(addPluginInstance(&doc->plugins, ref, state.data(), 300, controller.data(), 40, 31, 7), 31u);
    setPluginInstancePreset(&doc->plugins, 31, "Warm Pad", 1, 5, 1);
    uint32_t face[3] = {4, 0, 4000000000u};
    setPluginInstanceFace(&doc->plugins, 31, face, 3, 1);
    makePluginRef(&ref, kPluginClap, "org.other.delay", "Delay", nullptr, nullptr);
    ASSERT_EQ(addPluginInstance(&doc->plugins, ref, nullptr, 0, nullptr, 0, 32, 1), 32u);
    setPluginInstancePreset(&doc->plugins, 32, "Slap", 2, 0, 0);
    ASSERT_EQ(addPluginInstance(&doc->plugins, ref, nullptr, 0, nullptr, 0, 33, 1), 33u);

    // Amp captures: one carried inside, one by reference.
    Bytes capture = randomBytes(rng, 5000);
    ASSERT_EQ(addCaptureFile(&doc->captures, "Plexi", capture.data(), capture.size(), kLicenceOwn, 21, nullptr,
                             kOriginLibrary),
              21u);
    CaptureRecord* c = MediaSources::byId(&doc->captures, 21u);
    setRowText(c->author, "Amp Person");
    setRowText(c->source, "https://example.org/plexi");
    c->standIn = 5;
    c->described = 1;
    Bytes other = randomBytes(rng, 900);
    ASSERT_EQ(addCaptureFile(&doc->captures, "Borrowed", other.data(), other.size(), kLicenceT3k, 22, nullptr,
                             kOriginUser),
              22u);

    // Fonts, with and without their file.
    Bytes glyphs = randomBytes(rng, 2000), file = randomBytes(rng, 3000), glyphs2 = randomBytes(rng, 100);
    ASSERT_EQ(addSongFont(&doc->fonts, "Serif Test", file.data(), uint32_t(file.size()), glyphs.data(),
                          uint32_t(glyphs.size()), 41),
              41u);
    ASSERT_EQ(addSongFont(&doc->fonts, "Hand", nullptr, 0, glyphs2.data(), uint32_t(glyphs2.size()), 42), 42u);

    // Sheets: a PDF and two pictures with a prepared page and readings.
    Bytes pdf = randomBytes(rng, 1200);
    ASSERT_EQ(addPdfSheet(&doc->sheets, "Score.pdf", pdf.data(), pdf.size(), 3, 0, 51), 51u);
    Sheet* s = sheetById(&doc->sheets, 51);
    s->bars.push({4, 1, 1, 1, 10.5f, 20.25f, 110.5f, 80.0f, 0.75f});
    s->symbols.push({2, 64, 0, 1, 1920, 11, 22, 33, 44, 0.5f, 0});
    s->symbols.push({2, 3, 0, 2, 3840, 1, 2, 3, 4, 1.0f, 0});

    Bytes page1 = pngBytes(1200, 1600, 1), page2 = randomBytes(rng, 64), readable = jpegBytes(800, 600);
    PictureInput pictures[2] = {{"Scan 1.PNG", page1.data(), page1.size(), nullptr, 0},
                                {"page two", page2.data(), page2.size(), readable.data(), readable.size()}};
    ASSERT_EQ(addPictureSheet(&doc->sheets, "Photos", pictures, 2, 52), 52u);
    s = sheetById(&doc->sheets, 52);
    SheetPage* p = s->pages[0];
    Bytes prepared = pngBytes(900, 1200, 9);
    p->preparedPng.pushMany(prepared.data(), uint32_t(prepared.size()));
    p->prepared = kPreparedVersion;
    p->preparedWidth = 900;
    p->preparedHeight = 1200;
    p->staffSpacing = 12.5f;
    for (uint8_t lines : {5, 3}) {
        PreparedStaff st;
        std::memset(&st, 0, sizeof st);
        st.kind = lines == 5 ? 0 : 1;
        st.lineCount = lines;
        st.system = int16_t(lines - 4);
        st.x0 = 10;
        st.firstLine = 100;
        st.x1 = 800;
        st.lastLine = 150;
        for (int i = 0; i < 16; ++i) st.topPoints[i] = float(i) * 1.5f;
        for (int i = 0; i < 16; ++i) st.bottomPoints[i] = float(i) * 2.25f;
        for (int i = 0; i < lines; ++i) st.lines[i] = 100.0f + float(i) * 12.5f;
        st.spacing = 12.5f;
        st.thickness = 1.25f;
        p->staves.push(st);
    }
    s->pages[1]->unreadable = 1;
    s->bars.push({7, 0, 0, 0, 1, 2, 3, 4, 1.0f});
    for (uint32_t page : {1u, 0u}) {
        PageReading* r = PageReading::forPage(s, page, nullptr);
        ReadingSymbol sym{};
        sym.symbolClass = 17;
        sym.page = uint16_t(page);
        sym.x = 10.5f;
        sym.score = 0.5f;
        sym.textOffset = -1;
        r->symbols.push(sym);
        sym.textOffset = 0;
        r->symbolTexts.pushMany("mf", 3);
        r->symbols.push(sym);
        if (page == 0) r->detections.pushMany("zarn-omr-detections/1\n", 22);
        r->pageText.pushMany("zarn-omr-text/1\n", 16);
    }
}

std::string sectionsOf(const Document& doc) {
    JsonWriter w;
    w.init(nullptr);
    w.beginObject();
    writeMediaSections(doc, &w);
    w.endObject();
    std::string text(w.out.data, w.out.count);
    w.free();
    return text;
}

Entries entriesOf(const Document& doc, std::vector<std::string>* order = nullptr) {
    MediaEntries m;
    m.init(nullptr);
    collectMediaEntries(doc, &m);
    Entries out;
    for (const EntryRef& e : m.entries) {
        const uint8_t* p = static_cast<const uint8_t*>(e.data);
        out[e.name] = Bytes(p, p + e.size);
        if (order) order->push_back(e.name);
    }
    m.free();
    return out;
}

// Reads sections and entries into doc; answers the records dropped.
uint32_t readInto(Document* doc, const std::string& text, const Entries& entries, uint32_t* maxId = nullptr) {
    std::vector<EntryRef> refs;
    for (const auto& [name, bytes] : entries) refs.push_back({name.c_str(), bytes.data(), bytes.size()});
    uint8_t* zip = nullptr;
    uint64_t zipLength = 0;
    EXPECT_TRUE(zipToMemory(refs.data(), uint32_t(refs.size()), nullptr, &zip, &zipLength, 0));
    Archive archive{};
    EXPECT_TRUE(archive.openMemory(zip, zipLength, nullptr));
    Arena arena;
    arena.init(nullptr, 65536);
    JsonNode* root = jsonParse(text.data(), text.size(), &arena);
    EXPECT_NE(root, nullptr) << text;
    SongJsonReader reader;
    reader.init(doc, root);
    readMediaEntries(&archive, root, &reader);
    uint32_t dropped = reader.dropped;
    if (maxId) *maxId = reader.maxId;
    reader.free();
    arena.freeAll();
    archive.close();
    freeSized(defaultAllocator(), zip);
    return dropped;
}

TEST(MediaEntries, GeneratedMediaSurvivesWriteReadWrite) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        TestDocument a;
        addPluginNodes(&a.d);
        fillMedia(&a.d, seed);
        std::string text = sectionsOf(a.d);
        Entries entries = entriesOf(a.d);

        TestDocument b;
        addPluginNodes(&b.d);
        uint32_t maxId = 0;
        EXPECT_EQ(readInto(&b.d, text, entries, &maxId), 0u) << text;
        EXPECT_EQ(maxId, 52u);
        EXPECT_EQ(sectionsOf(b.d), text);
        EXPECT_EQ(entriesOf(b.d), entries);
        EXPECT_EQ(b->plugins.items.count, 2u);  // the record no device plays is not saved
    }
}

TEST(MediaEntries, SectionOrderAndEntryOrder) {
    TestDocument doc;
    addPluginNodes(&doc.d);
    fillMedia(&doc.d, 5);
    std::string text = sectionsOf(doc.d);
    size_t sheets = text.find("\"sheets\""), impulses = text.find("\"impulses\""), plugins = text.find("\"plugins\""),
           captures = text.find("\"captures\""), fonts = text.find("\"fonts\"");
    EXPECT_LT(sheets, impulses);
    EXPECT_LT(impulses, plugins);
    EXPECT_LT(plugins, captures);
    EXPECT_LT(captures, fonts);

    std::vector<std::string> order;
    entriesOf(doc.d, &order);
    std::vector<std::string> expected = {
        "impulses/11.f32",         "impulses/13.f32",          "fonts/41.glyphs",
        "fonts/41.font",           "fonts/42.glyphs",          "captures/21.nam",
        "sheets/51.pdf",           "sheets/52/1.png",          "sheets/52/1-page.png",
        "sheets/52/2.bin",         "sheets/52/2-readable.jpg", "sheets/52/1-detections.json",
        "sheets/52/1-text.json",   "sheets/52/1-reading.json", "sheets/52/2-text.json",
        "sheets/52/2-reading.json", "plugins/31.state",        "plugins/31.controller",
    };
    EXPECT_EQ(order, expected);
}

TEST(MediaEntries, NothingToWriteWithoutMedia) {
    TestDocument doc;
    EXPECT_EQ(sectionsOf(doc.d), "{}\n");
    EXPECT_TRUE(entriesOf(doc.d).empty());
}

TEST(MediaEntries, PageExtensions) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* entry;
    } cases[] = {
        {"SCAN.JPEG", jpegBytes(10, 10), "sheets/1/1.jpeg"},
        {"no dot", pngBytes(5, 5, 0), "sheets/1/1.png"},
        {"photo.", jpegBytes(5, 5), "sheets/1/1.jpg"},
        {"odd.P-n_G!", pngBytes(5, 5, 0), "sheets/1/1.png"},
        {"long.abcdefghijk", pngBytes(5, 5, 0), "sheets/1/1.abcdefgh"},
        {"a.b.Tiff", pngBytes(5, 5, 0), "sheets/1/1.tiff"},
    };
    for (const Case& c : cases) {
        TestDocument doc;
        PictureInput in{c.name, c.bytes.data(), c.bytes.size(), nullptr, 0};
        ASSERT_EQ(addPictureSheet(&doc->sheets, "", &in, 1, 1), 1u) << c.name;
        EXPECT_EQ(entriesOf(doc.d).count(c.entry), 1u) << c.name;
    }
}

// Media of a hand-written song.json, read from entries.
struct Case {
    const char* what;
    std::string text;
    Entries entries;
    uint32_t dropped;
    bool (*check)(const Document&);
};

std::vector<float> ramp(uint32_t frames) {
    std::vector<float> s(frames);
    for (uint32_t i = 0; i < frames; ++i) s[i] = 0.25f + float(i % 7) / 10.0f;
    return s;
}

Bytes floatBytes(const std::vector<float>& s) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
    return Bytes(p, p + s.size() * 4);
}

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string hashOf(const Bytes& b) {
    char h[33];
    contentId(b.data(), b.size(), h);
    return h;
}

TEST(MediaEntries, ItemsThatCannotBeRestored) {
    Bytes samples = floatBytes(ramp(100));
    Bytes nam(300, 7);
    Bytes png = pngBytes(4, 4, 0);
    std::string hash = hashOf(nam), other = hashOf(Bytes(5, 1));
    std::string staves38 = "[0, 5, 0", staves41 = "[0, 5, 0";
    for (int i = 0; i < 35; ++i) staves38 += ", 1";
    for (int i = 0; i < 36; ++i) staves41 += i == 1 ? ", 100" : i == 3 ? ", 140" : ", 1";
    staves38 += "]";
    staves41 += ", 99, 98]";

    std::vector<Case> cases = {
        {"restricted user impulse comes from the cache",
         R"({"impulses": [{"id": 5, "frames": 100, "rate": 48000, "origin": "user", "licence": "restricted",
             "hash": ")" + other + R"(", "inside": true}]})",
         {{"impulses/5.f32", samples}}, 0,
         [](const Document& d) {
             const ImpulseRecord* r = MediaSources::byId(&d.impulses, 5);
             return r && !r->samples && r->frames == 100 && !r->mayShare;
         }},
        {"short impulse entry",
         R"({"impulses": [{"id": 5, "frames": 101, "rate": 48000, "origin": "library", "licence": "own",
             "hash": ")" + other + R"(", "inside": true}]})",
         {{"impulses/5.f32", samples}}, 1,
         [](const Document& d) {
             const ImpulseRecord* r = MediaSources::byId(&d.impulses, 5);
             return r && !r->samples && r->frames == 101;
         }},
        {"impulse without origin is loaded as earlier",
         R"({"impulses": [{"id": 6, "frames": 100, "rate": 48000, "hash": "x"}]})",
         {{"impulses/6.f32", samples}}, 0,
         [](const Document& d) {
             const ImpulseRecord* r = MediaSources::byId(&d.impulses, 6);
             return r && r->samples && r->origin == kOriginEarlier && r->mayShare;
         }},
        {"impulse without samples or hash",
         R"({"impulses": [{"id": 6, "frames": 100, "rate": 48000, "origin": "user"}, {"id": 0}, 5]})",
         {}, 3, [](const Document& d) { return d.impulses.records.count == 0; }},
        {"capture file that is not its hash",
         R"({"captures": [{"id": 8, "hash": ")" + other + R"(", "licence": "own", "origin": "library",
             "size": 300, "inside": true, "standIn": 9}]})",
         {{"captures/8.nam", nam}}, 0,
         [](const Document& d) {
             const CaptureRecord* r = MediaSources::byId(&d.captures, 8);
             return r && !r->data && r->size == 300 && r->standIn == 2;
         }},
        {"capture carried inside",
         R"({"captures": [{"id": 8, "hash": ")" + hash + R"(", "licence": "cc0", "size": 300, "inside": true}]})",
         {{"captures/8.nam", nam}}, 0,
         [](const Document& d) {
             const CaptureRecord* r = MediaSources::byId(&d.captures, 8);
             return r && r->data && r->licence == kLicenceCc0;
         }},
        {"capture without hash", R"({"captures": [{"id": 8, "hash": "abc"}, {"id": -1, "hash": ")" + hash + R"("}]})",
         {}, 2, [](const Document& d) { return d.captures.records.count == 0; }},
        {"plugin state of another size",
         R"({"plugins": [{"id": 9, "format": "vst3", "plugin": "p", "name": "P", "stateBytes": 10,
             "stateVersion": 4}]})",
         {{"plugins/9.state", Bytes(9, 1)}}, 1,
         [](const Document& d) {
             PluginInstance* p = pluginInstanceById(const_cast<PluginBank*>(&d.plugins), 9);
             return p && !p->state && p->stateRevision == 1;
         }},
        {"plugin state over 64 MiB",
         R"({"plugins": [{"id": 9, "format": "au", "plugin": "p", "name": "P", "stateBytes": 67108865}]})",
         {}, 1,
         [](const Document& d) {
             PluginInstance* p = pluginInstanceById(const_cast<PluginBank*>(&d.plugins), 9);
             return p && !p->stateLen;
         }},
        {"plugin that names no plugin",
         R"({"plugins": [{"id": 9, "format": "vst4", "plugin": "p", "name": "P"},
                         {"id": 10, "format": "clap", "plugin": "", "name": "P"}]})",
         {}, 2, [](const Document& d) { return d.plugins.items.count == 0; }},
        {"font without glyphs, font file too large",
         R"({"fonts": [{"id": 3, "family": "A"}, {"id": 4, "family": "B"}, {"id": 5, "file": false}]})",
         {{"fonts/4.glyphs", Bytes(10, 1)}, {"fonts/4.font", Bytes((8u << 20) + 1, 0)}, {"fonts/5.glyphs", Bytes(10, 2)},
          {"fonts/5.font", Bytes(10, 3)}},
         2,
         [](const Document& d) {
             const SongFont* f = MediaSources::byId(&d.fonts, 5);
             return d.fonts.items.count == 1 && f && !f->fontFile;
         }},
        {"picture sheet missing one of three pictures",
         R"({"sheets": [{"id": 2, "kind": 1, "name": "S", "images": [{"name": "a", "file": "sheets/2/1.png"},
             {"name": "b", "file": "sheets/2/2.png"}, {"name": "c", "file": "sheets/2/3.png"}]}]})",
         {{"sheets/2/1.png", png}, {"sheets/2/3.png", png}}, 1,
         [](const Document& d) { return d.sheets.items.count == 0; }},
        {"entry names outside the song's sheets",
         R"({"sheets": [{"id": 2, "kind": 1, "images": [{"name": "a", "file": "sheets/../song.json"}]},
                        {"id": 3, "kind": 1, "images": [{"name": "a", "file": "/sheets/3/1.png"}]},
                        {"id": 4, "kind": 1, "images": [{"name": "a", "file": "fonts/1.glyphs"}]},
                        {"id": 5, "kind": 1, "images": [{"name": "a", "file": "sheets\\5\\1.png"}]}]})",
         {{"sheets/../song.json", png}, {"fonts/1.glyphs", png}}, 4,
         [](const Document& d) { return d.sheets.items.count == 0; }},
        {"pdf sheet without its file, kind 1 without images",
         R"({"sheets": [{"id": 2, "kind": 0}, {"id": 3, "kind": 1}, {"id": 4, "kind": 300}]})",
         {{"sheets/4.pdf", Bytes(3, 1)}}, 3, [](const Document& d) { return d.sheets.items.count == 0; }},
        {"readings of pages out of range, staves too short",
         R"({"sheets": [{"id": 2, "kind": 1, "images": [{"name": "a", "file": "sheets/2/1.png",
             "cleaned": {"file": "sheets/2/1-page.png", "version": 11, "width": 4, "height": 4, "spacing": 10,
             "staves": [)" + staves38 + ", " + staves41 + R"(]}}],
             "readings": [{"page": 70000, "reading": "sheets/2/1-reading.json"},
                          {"page": 1, "reading": "sheets/2/1-reading.json", "text": "sheets/2/1-text.json"},
                          {"page": 2, "reading": "sheets/2/2-reading.json"}]}]})",
         {{"sheets/2/1.png", png},
          {"sheets/2/1-page.png", png},
          {"sheets/2/1-reading.json", textBytes(R"({"format": "zarn-omr-reading/1", "page": 9, "symbols": []})")},
          {"sheets/2/1-text.json", Bytes(4, 'x')},
          {"sheets/2/2-reading.json", Bytes(4, 'y')}},
         1,
         [](const Document& d) {
             const Sheet* s = sheetById(&d.sheets, 2);
             if (!s || s->readings.count != 1 || s->readings[0]->page != 1) return false;
             if (s->readings[0]->pageText.count != 4) return false;
             const SheetPage* p = s->pages[0];
             if (p->prepared != kPreparedVersion || p->staves.count != 1) return false;
             const PreparedStaff& st = p->staves[0];
             return st.lineCount == 5 && st.lines[0] == 100.0f && st.lines[4] == 140.0f && st.spacing == 10.0f &&
                    st.thickness == 0.0f;
         }},
        {"sections of other types", R"({"impulses": {}, "plugins": 3, "captures": "x", "fonts": null, "sheets": {}})",
         {}, 0, [](const Document& d) { return d.impulses.records.count == 0; }},
    };
    for (const Case& c : cases) {
        TestDocument doc;
        EXPECT_EQ(readInto(&doc.d, c.text, c.entries), c.dropped) << c.what;
        EXPECT_TRUE(c.check(doc.d)) << c.what;
    }
}

// Staves whose line positions were not stored: one line lies at the staff's
// first-line value with no spacing; more are spread evenly from the first to
// the last-line value; past eight, eight are kept.
TEST(MediaEntries, StaffLinesNotStored) {
    struct Case {
        int lines;
        std::vector<float> want;
        float spacing;
    };
    const std::vector<Case> cases = {
        {1, {100.0f}, 0.0f},
        {2, {100.0f, 140.0f}, 40.0f},
        {3, {100.0f, 120.0f, 140.0f}, 20.0f},
        {9, {100.0f, 100.0f + 40.0f / 7, 100.0f + 80.0f / 7, 100.0f + 120.0f / 7, 100.0f + 160.0f / 7,
             100.0f + 200.0f / 7, 100.0f + 240.0f / 7, 140.0f},
         40.0f / 7},
    };
    Bytes png = pngBytes(4, 4, 0);
    for (const Case& c : cases) {
        // Geometry: x0 7, first line 100, x1 9, last line 140, the rest 1; then spacing 99 and a further 98.
        std::string staff = "[0, " + std::to_string(c.lines) + ", 0";
        for (int i = 0; i < 36; ++i) staff += i == 0 ? ", 7" : i == 1 ? ", 100" : i == 2 ? ", 9" : i == 3 ? ", 140" : ", 1";
        staff += ", 99, 98]";
        std::string text = R"({"sheets": [{"id": 2, "kind": 1, "images": [{"name": "a", "file": "sheets/2/1.png",
             "cleaned": {"file": "sheets/2/1-page.png", "version": 11, "width": 4, "height": 4, "spacing": 10,
             "staves": [)" + staff + "]}}]}]}";
        TestDocument doc;
        EXPECT_EQ(readInto(&doc.d, text, {{"sheets/2/1.png", png}, {"sheets/2/1-page.png", png}}), 0u) << c.lines;
        const Sheet* sheet = sheetById(&doc.d.sheets, 2);
        ASSERT_TRUE(sheet && sheet->pages.count == 1 && sheet->pages[0]->staves.count == 1) << c.lines;
        const PreparedStaff& st = sheet->pages[0]->staves[0];
        ASSERT_EQ(st.lineCount, c.want.size()) << c.lines;
        for (size_t i = 0; i < c.want.size(); ++i) EXPECT_FLOAT_EQ(st.lines[i], c.want[i]) << c.lines << " line " << i;
        EXPECT_FLOAT_EQ(st.spacing, c.spacing) << c.lines;
        EXPECT_EQ(st.thickness, 0.0f) << c.lines;
    }
}

}  // namespace
}  // namespace kv
