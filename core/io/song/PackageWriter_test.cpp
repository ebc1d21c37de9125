// The package writer: which entries a song file holds, in which order, and
// what format.json says.
#include "core/io/song/PackageWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/audio/effects/SoundBank.h"
#include "core/audio/effects/SoundLicences.h"
#include "core/io/song/PackageTesting.h"
#include "core/io/song/ViewState.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

using namespace packagetest;
using Names = std::vector<std::string>;

struct TestPackage {
    SongPackage p;
    TestPackage() { p.init(nullptr); }
    ~TestPackage() { p.clear(); }
    void put(const char* name, const std::string& data) { ASSERT_TRUE(p.put(name, data.data(), data.size())); }
};

std::string dataOf(const Entries& entries, const std::string& name) {
    for (const auto& [n, data] : entries)
        if (n == name) return data;
    return "<none>";
}

void addRoute(Document* d) {
    uint32_t track = d->addStringTrack("Lead", 0);
    d->outputs.push(MidiOutputRoute{track, 77, 3, 0, 0, 0});
}

TEST(PackageWriter, NewSongWritesFormatAndSongOnly) {
    TestDocument d;
    Entries e = entriesOf(songFile(d.d));
    ASSERT_EQ(namesOf(e), (Names{"format.json", "song.json"}));
    EXPECT_EQ(e[0].second,
              "{\n"
              "  \"format\": \"zarn-json\",\n"
              "  \"version\": 2,\n"
              "  \"createdAt\": \"2025-03-07T18:04:09Z\"\n"
              "}\n");
    EXPECT_EQ(e[1].second.substr(0, 2), "{\n");
}

TEST(PackageWriter, EntriesStandInTheirOrder) {
    TestDocument d;
    addRoute(&d.d);
    std::vector<float> samples(400, 0.25f);
    ASSERT_EQ(addImpulseResponse(&d->impulses, "Cab", samples.data(), 400, 1, 48000, 11, nullptr, kOriginLibrary,
                                 kLicenceOwn, nullptr),
              11u);
    ViewState view;
    ASSERT_TRUE(viewStateFromJson("{\"scrollTick\": 9600}", 20, &view, nullptr));
    TestPackage kept;
    kept.put("references/index.json", "[1]");
    kept.put("layout.json", "old layout");
    kept.put("song.json", "not this one");
    kept.put("sheets/4/page-1.png", "no sheet 4");
    kept.put("takes/old.wav", "RIFF");
    kept.put("assistant/threads.json", "{}");

    Entries e = entriesOf(songFile(d.d, &view, &kept.p, {{"layout.json", "new layout"}, {"thumbnail.png", "PNG"}}));
    Names names = namesOf(e);
    ASSERT_EQ(names.size(), 9u);
    EXPECT_EQ(Names(names.begin(), names.begin() + 6),
              (Names{"format.json", "song.json", "view.json", "controls.json", "layout.json", "thumbnail.png"}));
    EXPECT_EQ(names[6].rfind("impulses/", 0), 0u) << names[6];
    EXPECT_EQ(Names(names.begin() + 7, names.end()), (Names{"references/index.json", "assistant/threads.json"}));
    EXPECT_EQ(dataOf(e, "layout.json"), "new layout");
    EXPECT_NE(dataOf(e, "song.json"), "not this one");
    EXPECT_NE(dataOf(e, "view.json").find("9600"), std::string::npos);

    // Without the caller's layout the kept one is written, after everything the writer makes.
    names = namesOf(entriesOf(songFile(d.d, nullptr, &kept.p)));
    EXPECT_EQ(names.back(), "assistant/threads.json");
    EXPECT_EQ(names[names.size() - 3], "references/index.json");
    EXPECT_EQ(names[names.size() - 2], "layout.json");
    EXPECT_EQ(dataOf(entriesOf(songFile(d.d, nullptr, &kept.p)), "layout.json"), "old layout");
}

TEST(PackageWriter, ControlsEntryOnlyWhenTheSongHasControls) {
    TestDocument plain;
    plain->addStringTrack("Lead", 0);
    EXPECT_EQ(dataOf(entriesOf(songFile(plain.d)), "controls.json"), "<none>");

    TestDocument routed;
    addRoute(&routed.d);
    EXPECT_NE(dataOf(entriesOf(songFile(routed.d)), "controls.json").find("\"outputs\""), std::string::npos);
}

TEST(PackageWriter, SavesASecondApartDifferOnlyInCreatedAt) {
    TestDocument d;
    Entries first = entriesOf(songFile(d.d, nullptr, nullptr, {}, kWrittenAt));
    Entries second = entriesOf(songFile(d.d, nullptr, nullptr, {}, kWrittenAt + 1));
    EXPECT_EQ(first[1], second[1]);
    EXPECT_NE(first[0].second.find("18:04:09Z"), std::string::npos);
    EXPECT_NE(second[0].second.find("18:04:10Z"), std::string::npos);
    std::string a = first[0].second, b = second[0].second;
    EXPECT_EQ(a.replace(a.find("18:04:09"), 8, "x"), b.replace(b.find("18:04:10"), 8, "x"));
}

// Now is now: the stamp of a save without a time is today's.
TEST(PackageWriter, CreatedAtDefaultsToNow) {
    TestDocument d;
    time_t now = time(nullptr);
    char year[8];
    struct tm utc;
    gmtime_r(&now, &utc);
    strftime(year, sizeof year, "%Y", &utc);
    Entries e = entriesOf(songFile(d.d, nullptr, nullptr, {}, -1));
    EXPECT_NE(e[0].second.find(std::string("\"createdAt\": \"") + year), std::string::npos) << e[0].second;
}

TEST(PackageWriter, AFailedArchiveAnswersZeroAndNoBytes) {
    TestDocument d;
    // Two entries of one name cannot stand in one archive.
    EntryRef extras[] = {{"song.json", "x", 1}};
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&d);
    uint64_t length = 99;
    EXPECT_EQ(writeSong(d.d, nullptr, nullptr, extras, 1, nullptr, &bytes, &length), 0);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(PackageWriter, SinkSeesTheEntriesOnceAndItsAnswerIsTheWritersAnswer) {
    TestDocument d;
    struct Seen {
        int calls = 0;
        Names names;
    } seen;
    auto sink = [](const EntryRef* entries, uint32_t count, void* user) -> int {
        auto* s = static_cast<Seen*>(user);
        ++s->calls;
        for (uint32_t i = 0; i < count; ++i) s->names.push_back(entries[i].name);
        return 42;
    };
    EntryRef extras[] = {{"clipboard.json", "{}", 2}};
    EXPECT_EQ(writeSongPackage(d.d, nullptr, nullptr, extras, 1, nullptr, sink, &seen), 42);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.names, (Names{"format.json", "song.json", "clipboard.json"}));
}

}  // namespace
}  // namespace kv
