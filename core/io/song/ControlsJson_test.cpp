#include "core/io/song/ControlsJson.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "core/io/song/SongJsonReader.h"
#include "core/model/DocumentTesting.h"
#include "core/model/Patch.h"

namespace kv {
namespace {

// A song with two tracks, a device node on each and, kept from a newer
// build, a third track and a sound graph with node 900.
struct Song {
    TestDocument doc;
    uint32_t tracks[2];
    uint32_t nodes[2];
    static constexpr uint32_t kKeptTrack = 800;
    static constexpr uint32_t kKeptGraph = 850;
    static constexpr uint32_t kKeptNode = 900;

    Song() {
        for (int i = 0; i < 2; ++i) {
            tracks[i] = doc->addStringTrack("Gtr", 0);
            PatchNode n;
            initPatchNode(&n, 1);
            n.id = doc->takeNextId();
            n.owner = tracks[i];
            EXPECT_FALSE(doc->put(kRecordPatchNode, n.id, &n, nullptr, nullptr, UINT32_MAX));
            nodes[i] = n.id;
        }
        const char* track = R"({"id": 800, "kind": "theremin"})";
        doc->kept.addElement(kKeptTracks, kKeptTrack, kKeptTrack, track, uint32_t(std::strlen(track)));
        const char* graph = R"({"id": 850, "owner": 800, "nodes": [{"id": 901}, {"id": 900, "type": "ray"}]})";
        doc->kept.addElement(kKeptPatches, kKeptGraph, kKeptGraph, graph, uint32_t(std::strlen(graph)));
    }
    Document* operator->() { return &doc.d; }
};

std::string written(const Document& doc) {
    Array<char> out;
    out.init(nullptr);
    bool any = writeControlsJson(doc, &out);
    std::string text = any ? std::string(out.data, out.count) : std::string();
    out.free();
    return text;
}

void read(Document* doc, const std::string& text) { readControlsJson(doc, text.data(), text.size()); }

uint32_t keptOf(const Document& doc, uint8_t kind) {
    uint32_t n = 0;
    for (const KeptJsonEntry& e : doc.kept.entries) n += e.isElement && e.kind == kind;
    return n;
}

ControlMapping settingMapping(uint32_t node, uint8_t message, uint8_t channel, uint8_t number) {
    ControlMapping m{};
    m.message = message;
    m.channel = channel;
    m.number = number;
    m.target = kControlToSetting;
    m.targetId = node;
    return m;
}

TEST(ControlsJson, GeneratedControlsSurviveWriteReadWrite) {
    std::mt19937 rng(11);
    auto pick = [&](uint32_t low, uint32_t high) { return std::uniform_int_distribution<uint32_t>(low, high)(rng); };
    auto real = [&](double low, double high) { return float(std::uniform_real_distribution<double>(low, high)(rng)); };
    for (int round = 0; round < 20; ++round) {
        Song a;
        for (uint32_t i = 0, n = pick(0, 64); i < n; ++i) {
            ControlMapping m = settingMapping(a.nodes[pick(0, 1)], uint8_t(pick(1, 4)), uint8_t(pick(0, 16)), 0);
            if (m.message == kControlNote || m.message == kControlProgram) m.message = kControlCc;
            if (m.message != kControlBend) m.number = uint8_t(pick(0, 127));
            m.relative = m.message == kControlCc ? uint8_t(pick(0, 1)) : 0;
            m.param = pick(0, 255);
            m.device = pick(0, 3) ? pick(1, UINT32_MAX) : 0;
            ASSERT_TRUE(ControlMapping::isValid(m));
            a->controls.push(m);
        }
        for (int i = 0; i < 2; ++i) {
            if (!pick(0, 2)) continue;
            MidiOutputRoute r{a.tracks[i], pick(1, UINT32_MAX), uint8_t(pick(1, 16)), uint8_t(pick(0, 1)),
                              uint8_t(pick(0, 1)), 0};
            a->outputs.push(r);
        }
        for (uint32_t i = 0, n = pick(0, 30); i < n; ++i) {
            PracticeResult p{};
            p.time = uint64_t(pick(0, UINT32_MAX)) * 1000;
            p.playlist = pick(0, 1) ? pick(1, UINT32_MAX) : 0;
            p.step = pick(0, 1) ? pick(1, UINT32_MAX) : 0;
            p.from = int64_t(pick(0, 1u << 30));
            p.to = p.from + pick(0, 1u << 30);
            p.speed = int16_t(pick(250, 2000));
            p.mode = uint8_t(pick(1, 3));
            p.percent = real(0, 100);
            if (p.mode != kPracticeWait) {
                p.meanMs = real(-40, 40);
                p.spreadMs = real(0, 40);
            }
            p.notes = pick(0, 500);
            p.hits = pick(0, 500);
            p.extras = pick(0, 3);
            p.waited = pick(0, 1) ? real(0.1f, 30) : 0.0f;
            p.passed = p.mode == kPracticeWait ? p.extras == 0 && p.notes >= 1 && p.hits >= p.notes
                                               : p.percent >= 90.0f;
            a->practice.push(p);
        }
        const char* keptMapping = R"({"message": "cc", "number": 9, "target": "setting", "node": 900, "param": 3})";
        if (pick(0, 1))
            a->kept.addElement(kKeptControlElements, Song::kKeptGraph, Song::kKeptGraph, keptMapping,
                               uint32_t(std::strlen(keptMapping)));
        const char* keptRoute = R"({"track": 800, "destination": 4, "channel": 2})";
        if (pick(0, 1))
            a->kept.addElement(kKeptOutputElements, Song::kKeptTrack, Song::kKeptTrack, keptRoute,
                               uint32_t(std::strlen(keptRoute)));

        std::string first = written(a.doc.d);
        ASSERT_EQ(first.empty(), !hasControlsEntry(a.doc.d));
        if (first.empty()) continue;
        Song b;
        read(&b.doc.d, first);
        ASSERT_EQ(b->controls.count, a->controls.count);
        ASSERT_EQ(b->outputs.count, a->outputs.count);
        ASSERT_EQ(b->practice.count, a->practice.count);
        EXPECT_EQ(std::memcmp(b->controls.data, a->controls.data, a->controls.count * sizeof(ControlMapping)), 0);
        EXPECT_EQ(std::memcmp(b->outputs.data, a->outputs.data, a->outputs.count * sizeof(MidiOutputRoute)), 0);
        EXPECT_EQ(std::memcmp(b->practice.data, a->practice.data, a->practice.count * sizeof(PracticeResult)), 0);
        EXPECT_EQ(keptOf(b.doc.d, kKeptControlElements), keptOf(a.doc.d, kKeptControlElements));
        EXPECT_EQ(keptOf(b.doc.d, kKeptOutputElements), keptOf(a.doc.d, kKeptOutputElements));
        ASSERT_EQ(written(b.doc.d), first) << "round " << round;
    }
}

TEST(ControlsJson, EntryForm) {
    Song s;
    ControlMapping m = settingMapping(s.nodes[0], kControlCc, 1, 7);
    m.param = 2;
    s->controls.push(m);
    ControlMapping bend = settingMapping(s.nodes[1], kControlBend, 0, 0);
    bend.device = 42;
    s->controls.push(bend);
    ControlMapping broken = m;
    broken.reserved[1] = 1;  // invalid: not written
    s->controls.push(broken);
    s->outputs.push({s.tracks[0], 5, 10, 1, 0, 0});
    PracticeResult p{};
    p.time = 1700000000;
    p.from = 0;
    p.to = 3840;
    p.speed = 750;
    p.mode = kPracticeWait;
    p.percent = 50;
    p.meanMs = 3;  // not written in wait mode
    p.notes = 8;
    p.hits = 4;
    s->practice.push(p);
    std::string expected = "{\n"
                           "  \"version\": 1,\n"
                           "  \"controls\": [\n"
                           "    {\"message\": \"cc\", \"channel\": 1, \"number\": 7, \"target\": \"setting\", \"node\": " +
                           std::to_string(s.nodes[0]) +
                           ", \"param\": 2},\n"
                           "    {\"message\": \"bend\", \"target\": \"setting\", \"node\": " +
                           std::to_string(s.nodes[1]) +
                           ", \"param\": 0, \"device\": 42}\n"
                           "  ],\n"
                           "  \"outputs\": [\n"
                           "    {\"track\": " +
                           std::to_string(s.tracks[0]) +
                           ", \"destination\": 5, \"channel\": 10, \"perString\": true}\n"
                           "  ],\n"
                           "  \"practice\": [\n"
                           "    {\"time\": 1700000000, \"from\": 0, \"to\": 3840, \"speed\": 750, \"mode\": \"wait\", "
                           "\"percent\": 50, \"notes\": 8, \"hits\": 4, \"extras\": 0}\n"
                           "  ]\n"
                           "}\n";
    EXPECT_EQ(written(s.doc.d), expected);
}

TEST(ControlsJson, NoEntryWithoutAnythingToKeep) {
    Song s;
    EXPECT_FALSE(hasControlsEntry(s.doc.d));
    EXPECT_EQ(written(s.doc.d), "");
    const char* route = R"({"track": 800, "destination": 4, "channel": 2})";
    s->kept.addElement(kKeptOutputElements, Song::kKeptTrack, Song::kKeptTrack, route, uint32_t(std::strlen(route)));
    EXPECT_EQ(written(s.doc.d), "{\n  \"version\": 1,\n  \"controls\": [],\n  \"outputs\": [\n    " + std::string(route) +
                                    "\n  ],\n  \"practice\": []\n}\n");
}

TEST(ControlsJson, OnlySettingMappingsOfExistingNodesAreRestored) {
    Song s;
    std::string node = std::to_string(s.nodes[0]);
    read(&s.doc.d, R"({"controls": [
        {"message": "cc", "channel": 1, "number": 7, "target": "volume", "track": 3},
        {"message": "cc", "number": 1, "target": "setting", "node": 777, "param": 1},
        {"message": "cc", "number": 2, "target": "setting", "node": 900, "param": 1},
        {"message": "cc", "number": 3, "target": "setting", "node": )" +
                           node + R"(, "param": 1}]})");
    ASSERT_EQ(s->controls.count, 1u);
    EXPECT_EQ(s->controls[0].number, 3);
    // The mapping of node 900 stays with the kept graph; the one of node 777 is gone.
    ASSERT_EQ(keptOf(s.doc.d, kKeptControlElements), 1u);
    const KeptJsonEntry& kept = s->kept.entries[s->kept.entries.count - 1];
    EXPECT_EQ(kept.id, Song::kKeptGraph);
    EXPECT_EQ(kept.anchor, Song::kKeptGraph);
    std::string text = written(s.doc.d);
    EXPECT_NE(text.find("\"node\": 900"), std::string::npos);
    EXPECT_EQ(text.find("777"), std::string::npos);
    EXPECT_EQ(text.find("volume"), std::string::npos);
}

TEST(ControlsJson, SeventyMappingsReadTheFirst64) {
    Song s;
    std::string text = "{\"controls\": [";
    for (int i = 0; i < 70; ++i)
        text += (i ? ", " : "") + std::string("{\"message\": \"cc\", \"number\": ") + std::to_string(i) +
                ", \"target\": \"setting\", \"node\": " + std::to_string(s.nodes[i % 2]) + "}";
    text += "]}";
    read(&s.doc.d, text);
    ASSERT_EQ(s->controls.count, 64u);
    EXPECT_EQ(s->controls[63].number, 63);
}

TEST(ControlsJson, BadMappingsAreSkipped) {
    Song s;
    std::string node = std::to_string(s.nodes[0]);
    const char* bad[] = {
        R"("message": "CC", "target": "setting")",
        R"("message": "cc", "target": "settings")",
        R"("message": "cc", "channel": 17, "target": "setting")",
        R"("message": "cc", "channel": -1, "target": "setting")",
        R"("message": "cc", "number": 128, "target": "setting")",
        R"("message": "cc", "param": 256, "target": "setting")",
        R"("message": "cc", "device": 4294967296, "target": "setting")",
        R"("message": "note", "relative": true, "target": "setting")",
        R"("message": "note", "target": "setting")",
        R"("message": "bend", "target": "action")",
    };
    for (const char* fields : bad) {
        read(&s.doc.d, "{\"controls\": [{" + std::string(fields) + ", \"node\": " + node + "}]}");
        EXPECT_EQ(s->controls.count, 0u) << fields;
    }
    read(&s.doc.d, "{\"controls\": [{\"message\": \"cc\", \"relative\": true, \"target\": \"setting\", \"node\": " +
                       node + ", \"device\": 4294967295}]}");
    ASSERT_EQ(s->controls.count, 1u);
    EXPECT_EQ(s->controls[0].device, UINT32_MAX);
}

TEST(ControlsJson, MappingValidity) {
    struct Case {
        uint8_t message, relative, target;
        bool valid;
    } cases[] = {
        {kControlCc, 0, kControlToAction, true},       {kControlBend, 0, kControlToAction, false},
        {kControlNote, 0, kControlToStep, true},       {kControlProgram, 0, kControlToVolume, false},
        {kControlBend, 0, kControlToVolume, true},     {kControlCc, 1, kControlToMasterVolume, true},
        {kControlCc, 1, kControlToNextStep, false},    {kControlBend, 1, kControlToPan, false},
        {0, 0, kControlToAction, false},               {5, 0, kControlToAction, false},
        {kControlCc, 0, 0, false},                     {kControlCc, 0, 11, false},
        {kControlCc, 2, kControlToSpeed, false},
    };
    for (const Case& c : cases) {
        ControlMapping m{};
        m.message = c.message;
        m.relative = c.relative;
        m.target = c.target;
        EXPECT_EQ(ControlMapping::isValid(m), c.valid) << int(c.message) << " " << int(c.relative) << " "
                                                       << int(c.target);
    }
}

TEST(ControlsJson, Routes) {
    Song s;
    std::string t0 = std::to_string(s.tracks[0]), t1 = std::to_string(s.tracks[1]);
    read(&s.doc.d, "{\"outputs\": [{\"track\": " + t0 + ", \"destination\": 3, \"channel\": 1}, {\"track\": " + t0 +
                       ", \"destination\": 4, \"channel\": 2}, {\"track\": " + t1 +
                       ", \"destination\": 4, \"channel\": 0}, {\"track\": " + t1 +
                       ", \"destination\": 4, \"channel\": 17}, {\"track\": 999, \"destination\": 4, \"channel\": 3},"
                       " {\"track\": " + t1 + ", \"destination\": 0, \"channel\": 3},"
                       " {\"track\": 800, \"destination\": 9, \"channel\": 5},"
                       " {\"track\": 800, \"destination\": 10, \"channel\": 6}, 7]}");
    ASSERT_EQ(s->outputs.count, 1u);
    EXPECT_EQ(s->outputs[0].destination, 3u);
    // The kept track keeps its first route only.
    EXPECT_EQ(keptOf(s.doc.d, kKeptOutputElements), 1u);
    EXPECT_NE(written(s.doc.d).find("\"destination\": 9"), std::string::npos);
}

TEST(ControlsJson, PracticeResults) {
    struct Case {
        const char* element;
        bool kept;
        int16_t speed;
        bool passed;
    } cases[] = {
        {R"({"speed": 3000, "percent": 50})", true, 1000, false},
        {R"({"speed": 249})", true, 1000, false},
        {R"({"percent": 100.5})", false, 0, false},
        {R"({"percent": -0.5})", false, 0, false},
        {R"({"from": 10, "to": 9})", false, 0, false},
        {R"({"from": -1, "to": 9})", false, 0, false},
        {R"({"percent": 90, "mode": "listen"})", true, 1000, true},
        {R"({"percent": 89.99999618530273, "mode": "follow"})", true, 1000, true},
        {R"({"percent": 89.9999, "mode": "bogus"})", true, 1000, false},
        {R"({"mode": "wait", "notes": 8, "hits": 8, "extras": 1, "percent": 100})", true, 1000, false},
        {R"({"mode": "wait", "notes": 8, "hits": 8, "percent": 10})", true, 1000, true},
        {R"({"mode": "wait", "notes": 0, "hits": 0})", true, 1000, false},
    };
    for (const Case& c : cases) {
        Song s;
        read(&s.doc.d, "{\"practice\": [" + std::string(c.element) + "]}");
        ASSERT_EQ(s->practice.count, c.kept ? 1u : 0u) << c.element;
        if (!c.kept) continue;
        EXPECT_EQ(s->practice[0].speed, c.speed) << c.element;
        EXPECT_EQ(s->practice[0].passed != 0, c.passed) << c.element;
    }
    Song s;
    read(&s.doc.d, R"({"practice": [{"time": -5, "playlist": 4294967296, "step": -2, "notes": -3,
                                     "hits": 1e12, "mode": "follow"}]})");
    ASSERT_EQ(s->practice.count, 1u);
    const PracticeResult& p = s->practice[0];
    EXPECT_EQ(p.time, 0u);
    EXPECT_EQ(p.playlist, 0u);
    EXPECT_EQ(p.step, 0u);
    EXPECT_EQ(p.notes, 0u);
    EXPECT_EQ(p.hits, UINT32_MAX);
    EXPECT_EQ(p.mode, kPracticeFollow);
}

TEST(ControlsJson, The501stPracticeElementIsIgnored) {
    Song s;
    std::string text = "{\"practice\": [";
    for (int i = 0; i < 501; ++i) text += (i ? ", " : "") + std::string("{\"time\": ") + std::to_string(i + 1) + "}";
    text += "]}";
    read(&s.doc.d, text);
    ASSERT_EQ(s->practice.count, 500u);
    EXPECT_EQ(s->practice[499].time, 500u);
}

TEST(ControlsJson, UnreadableTextsLeaveEverythingEmpty) {
    const char* texts[] = {"", "[]", "{\"controls\": 5, \"outputs\": {}, \"practice\": \"x\"}", "{", "null"};
    for (const char* t : texts) {
        Song s;
        s->controls.push(settingMapping(s.nodes[0], kControlCc, 0, 1));
        s->outputs.push({s.tracks[0], 1, 1, 0, 0, 0});
        s->practice.push(PracticeResult{});
        readControlsJson(&s.doc.d, t, std::strlen(t));
        EXPECT_EQ(s->controls.count + s->outputs.count + s->practice.count, 0u) << t;
    }
    Song s;
    s->practice.push(PracticeResult{});
    readControlsJson(&s.doc.d, nullptr, 0);
    EXPECT_EQ(s->practice.count, 0u);
}

}  // namespace
}  // namespace kv
