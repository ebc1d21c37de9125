#include "core/edit/clipboard/Clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/edit/EditTesting.h"
#include "core/edit/clipboard/Paste.h"
#include "core/io/song/PackageWriter.h"
#include "core/io/text/TabLines.h"
#include "core/model/Tuning.h"

namespace kv {
namespace {

struct Content {
    uint8_t* bytes = nullptr;
    uint64_t length = 0;
    ~Content() { freeSized(nullptr, bytes); }
    std::vector<uint8_t> vec() const { return std::vector<uint8_t>(bytes, bytes + length); }
};

// The placement of the track at the tick: the first whose span holds it.
const Placement* placementAt(void* user, uint32_t trackIndex, int64_t tick) {
    const Document& d = *static_cast<const Document*>(user);
    const uint32_t track = d.tracks[trackIndex].id;
    for (const Placement& p : d.placements) {
        const Voice* v = d.voiceById(p.voice);
        if (v && v->trackId == track && tick >= p.start && tick < p.start + d.placementLength(p)) return &p;
    }
    return nullptr;
}

uint32_t firstVoice(void* user, uint32_t trackIndex) {
    const Document& d = *static_cast<const Document*>(user);
    for (const Voice& v : d.voices)
        if (v.trackId == d.tracks[trackIndex].id) return v.id;
    return 0;
}

PasteTarget targetAt(Document& d, uint32_t trackIndex, int64_t tick, int32_t string = -1) {
    return PasteTarget{trackIndex, tick, string, placementAt, firstVoice, &d};
}

std::vector<EntitySnapshot> notesOf(const Document& d, uint32_t clip) {
    std::vector<EntitySnapshot> out;
    for (uint64_t h : d.clipById(clip)->notes) {
        EntitySnapshot s;
        d.entities.get(h, &s);
        out.push_back(s);
    }
    return out;
}

TEST(Clipboard, NotesPastedIntoAnotherSongKeepTheirPitchesOnItsTuning) {
    // Standard guitar: string 1 (high E, 64) fret 3 is G4 67, string 5 (A,
    // 45) fret 2 is B2 47, string 3 (G, 55) fret 0 is G3 55.
    EditFixture from;
    const uint32_t clip = from.guitarClip(3840 * 4, 3840);
    const uint64_t a = from.note(clip, 480, 0, 3);
    const uint64_t b = from.note(clip, 960, 4, 2);
    const uint64_t c = from.note(clip, 960, 2, 0);
    const uint64_t picked[] = {c, a, b};
    Content content;
    ASSERT_TRUE(copyNotesToClipboard(from.d, picked, 3, nullptr, &content.bytes, &content.length));
    EXPECT_EQ(clipboardKindOfBytes(content.bytes, content.length, nullptr), kClipboardNotes);

    // The other song's guitar is tuned down a whole step (D G C F A D) with a capo on 1.
    EditFixture to;
    const uint32_t target = to.guitarClip(3840 * 8, 0);
    Track row = *to.d.trackById(to.d.tracks[0].id);
    const uint8_t dStandard[6] = {62, 57, 53, 48, 43, 38};
    std::memcpy(row.tuning, dStandard, 6);
    row.capo = 1;
    to.d.put(kRecordTrack, row.id, &row, nullptr, nullptr, UINT32_MAX);
    const uint64_t before = to.d.contentHash();
    to.e.history.clear();

    Array<uint64_t> made;
    made.init(nullptr);
    PasteResult result;
    ASSERT_EQ(pasteClipboard(&to.e, content.bytes, content.length, targetAt(to.d, 0, 3840), &made, nullptr, &result),
              kEditDone);
    EXPECT_EQ(result.kind, kClipboardNotes);
    EXPECT_EQ(result.notes, 3u);
    EXPECT_EQ(result.skipped, 0);
    EXPECT_EQ(to.e.history.undoStack.count, 1u) << "one step";
    EXPECT_STREQ(to.e.history.undoName(), "Paste");
    const std::vector<EntitySnapshot> pasted = notesOf(to.d, target);
    ASSERT_EQ(pasted.size(), 3u);
    // Earliest copied note (a, at 1280 in its song) lands on the target tick.
    const struct {
        int64_t start;
        uint8_t string;
        uint8_t pitch;
    } expected[] = {{3840, 0, 67}, {4320, 2, 55}, {4320, 4, 47}};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pasted[i].noteCore.start, expected[i].start);
        EXPECT_EQ(pasted[i].stringFret.string, expected[i].string);
        EXPECT_EQ(pasted[i].noteCore.pitch, expected[i].pitch) << "the pitch survives the other tuning";
        // fret = pitch - capo - open string
        EXPECT_EQ(pasted[i].stringFret.fret, expected[i].pitch - 1 - dStandard[expected[i].string]);
    }
    ASSERT_TRUE(to.e.history.undo(&to.d));
    EXPECT_EQ(to.d.contentHash(), before);
    made.free();
}

TEST(Clipboard, ANoteIsMeasuredFromItsClipsFirstPlacement) {
    EditFixture f;
    const uint32_t clip = f.guitarClip(3840, 3840 * 4);
    f.d.addPlacement(f.d.voices[0].id, clip, 3840 * 8);
    const uint64_t n = f.note(clip, 480, 1, 5);
    Content content;
    ASSERT_TRUE(copyNotesToClipboard(f.d, &n, 1, nullptr, &content.bytes, &content.length));
    ClipboardScratch s;
    ASSERT_TRUE(clipboardKind(&s, content.bytes, content.length, nullptr));
    ASSERT_EQ(s.doc.contents.count, 1u);
    const std::vector<EntitySnapshot> notes = notesOf(s.doc, s.doc.contents[0].id);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].noteCore.start, 0);
    EXPECT_EQ(s.doc.contents[0].length, 240) << "from 0 to the end of the note";
    s.package.clear();
    s.doc.free();
}

TEST(Clipboard, TwoPlacementsOfOneClipPasteAsOneClipPlacedTwice) {
    EditFixture f;
    const uint32_t clip = f.guitarClip(1920, 0);
    f.note(clip, 0, 0, 3);
    f.note(clip, 480, 1, 1);
    const uint32_t second = f.d.addPlacement(f.d.voices[0].id, clip, 3840);
    const uint32_t ids[] = {f.d.placements[0].id, second, second};
    Content content;
    ASSERT_TRUE(copyClipsToClipboard(f.d, ids, 3, nullptr, &content.bytes, &content.length));
    ClipboardScratch s;
    ASSERT_TRUE(clipboardKind(&s, content.bytes, content.length, nullptr));
    EXPECT_EQ(s.kind, kClipboardClips);
    EXPECT_EQ(s.doc.contents.count, 1u);
    EXPECT_EQ(s.doc.placements.count, 2u) << "a placement given twice is copied once";
    s.package.clear();
    s.doc.free();

    EditFixture to;
    to.d.addVoice(to.d.addStringTrack("Guitar", 0));
    Array<uint32_t> placed;
    placed.init(nullptr);
    PasteResult result;
    ASSERT_EQ(pasteClipboard(&to.e, content.bytes, content.length, targetAt(to.d, 0, 960), nullptr, &placed, &result),
              kEditDone);
    ASSERT_EQ(placed.count, 2u);
    const Placement* p0 = to.d.placementById(placed[0]);
    const Placement* p1 = to.d.placementById(placed[1]);
    EXPECT_EQ(p0->clip, p1->clip);
    EXPECT_EQ(p0->start, 960);
    EXPECT_EQ(p1->start, 960 + 3840);
    EXPECT_EQ(to.d.clipById(p0->clip)->notes.count, 2u);
    EXPECT_EQ(result.endTick, 960 + 3840 + 1920);
    placed.free();
}

TEST(Clipboard, TracksKeepTheSongsOrderAndPastePastTheLastIsCounted) {
    EditFixture from;
    std::vector<uint32_t> clips;
    std::vector<uint64_t> picked;
    for (const char* name : {"One", "Two", "Three"}) {
        const uint32_t t = from.d.addStringTrack(name, 0);
        const uint32_t c = from.d.addClip(t, 3840);
        from.d.addPlacement(from.d.addVoice(t), c, 0);
        clips.push_back(c);
    }
    // Picked from the last track to the first.
    for (uint32_t i = 3; i-- > 0;) picked.push_back(from.note(clips[i], 0, i, 1 + int32_t(i)));
    Content content;
    ASSERT_TRUE(copyNotesToClipboard(from.d, picked.data(), 3, nullptr, &content.bytes, &content.length));
    ClipboardScratch s;
    ASSERT_TRUE(clipboardKind(&s, content.bytes, content.length, nullptr));
    ASSERT_EQ(s.doc.tracks.count, 3u);
    EXPECT_STREQ(s.doc.tracks[0].name, "One");
    EXPECT_STREQ(s.doc.tracks[1].name, "Two");
    EXPECT_STREQ(s.doc.tracks[2].name, "Three");
    s.package.clear();
    s.doc.free();

    EditFixture to;
    std::vector<uint32_t> targets;
    for (const char* name : {"A", "B", "C"}) {
        const uint32_t t = to.d.addStringTrack(name, 0);
        const uint32_t c = to.d.addClip(t, 3840);
        to.d.addPlacement(to.d.addVoice(t), c, 0);
        targets.push_back(c);
    }
    PasteResult result;
    ASSERT_EQ(pasteClipboard(&to.e, content.bytes, content.length, targetAt(to.d, 1, 0), nullptr, nullptr, &result),
              kEditDone);
    EXPECT_EQ(result.notes, 2u);
    EXPECT_EQ(result.skipped, 1) << "the third clipboard track falls past the last track";
    EXPECT_EQ(to.d.clipById(targets[0])->notes.count, 0u);
    ASSERT_EQ(notesOf(to.d, targets[1]).size(), 1u);
    EXPECT_EQ(notesOf(to.d, targets[1])[0].stringFret.fret, 1) << "track One's note";
    EXPECT_EQ(notesOf(to.d, targets[2])[0].stringFret.fret, 2) << "track Two's note";
}

TEST(Clipboard, NothingCopyableCopiesNothing) {
    EditFixture f;
    Content content;
    EXPECT_FALSE(copyNotesToClipboard(f.d, nullptr, 0, nullptr, &content.bytes, &content.length));
    const uint64_t dead = 12345;
    EXPECT_FALSE(copyNotesToClipboard(f.d, &dead, 1, nullptr, &content.bytes, &content.length));
    EXPECT_EQ(content.bytes, nullptr);
    EXPECT_EQ(content.length, 0u);
    const uint32_t missing = 999;
    EXPECT_FALSE(copyClipsToClipboard(f.d, &missing, 1, nullptr, &content.bytes, &content.length));
}

// A song package with one extra entry of the given text under the given name.
std::vector<uint8_t> packageWith(const char* name, const char* text) {
    Document d;
    d.init(nullptr);
    d.addVoice(d.addStringTrack("Guitar", 0));
    const EntryRef entry{name, text, std::strlen(text)};
    uint8_t* bytes = nullptr;
    uint64_t length = 0;
    writeSong(d, nullptr, nullptr, name ? &entry : nullptr, name ? 1 : 0, nullptr, &bytes, &length);
    std::vector<uint8_t> out(bytes, bytes + length);
    freeSized(nullptr, bytes);
    d.free();
    return out;
}

TEST(Clipboard, RecognisesOnlyMarkedSongPackages) {
    const struct {
        const char* name;
        const char* text;
        ClipboardKind kind;
        const char* why;
    } cases[] = {
        {"clipboard.json", "{\"zarn-clipboard\": 1, \"kind\": \"notes\"}\n", kClipboardNotes, "notes"},
        {"clipboard.json", "{\"zarn-clipboard\": 1, \"kind\": \"clips\"}\n", kClipboardClips, "clips"},
        {"clipboard.json", "{\"zarn-clipboard\": 3, \"kind\": \"clips\"}", kClipboardClips, "a later marker"},
        {"clipboard.json", "{\"zarn-clipboard\": 1, \"kind\": \"bars\"}\n", kClipboardNone, "unknown kind"},
        {"clipboard.json", "{\"zarn-clipboard\": 0, \"kind\": \"notes\"}\n", kClipboardNone, "marker 0"},
        {"clipboard.json", "{\"kind\": \"notes\"}\n", kClipboardNone, "no marker"},
        {"clipboard.json", "{\"zarn-clipboard\": 1, \"kind\": ", kClipboardNone, "cut JSON"},
        {"clipboard.json", "[1, 2]", kClipboardNone, "not an object"},
        {"clipboard.json", "{\"zarn-clipboard\": \"1\", \"kind\": \"notes\"}", kClipboardNone, "marker as text"},
        {"notes.json", "{\"zarn-clipboard\": 1, \"kind\": \"notes\"}\n", kClipboardNone, "another entry name"},
        {nullptr, "", kClipboardNone, "a plain song"},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = packageWith(c.name, c.text);
        EXPECT_EQ(clipboardKindOfBytes(bytes.data(), bytes.size(), nullptr), c.kind) << c.why;
    }
    const uint8_t three[] = {'P', 'K', 3};
    EXPECT_EQ(clipboardKindOfBytes(three, 3, nullptr), kClipboardNone);
    EXPECT_EQ(clipboardKindOfBytes(nullptr, 100, nullptr), kClipboardNone);
}

TEST(Clipboard, BadContentIsRefusedAndLeavesTheSongAlone) {
    EditFixture from;
    const uint32_t clip = from.guitarClip(3840, 0);
    const uint64_t n[] = {from.note(clip, 0, 0, 3), from.note(clip, 240, 1, 2)};
    Content content;
    ASSERT_TRUE(copyNotesToClipboard(from.d, n, 2, nullptr, &content.bytes, &content.length));
    const std::vector<uint8_t> good = content.vec();

    EditFixture to;
    to.guitarClip(3840 * 4, 0);
    to.e.history.clear();
    const uint64_t hash = to.d.contentHash();
    std::vector<std::vector<uint8_t>> bad;
    for (size_t cut = 0; cut < good.size(); cut += 1 + good.size() / 97) bad.emplace_back(good.begin(), good.begin() + cut);
    for (size_t at = 0; at < good.size(); at += 1 + good.size() / 61) {
        std::vector<uint8_t> flipped = good;
        flipped[at] ^= 0x5a;
        bad.push_back(flipped);
    }
    const std::string text = "e|---0---|\nB|---1---|\n";
    bad.emplace_back(text.begin(), text.end());
    bad.push_back(packageWith("clipboard.json", "{\"zarn-clipboard\": 1, \"kind\": \"tabs\"}"));
    uint32_t refused = 0;
    for (const std::vector<uint8_t>& b : bad) {
        PasteResult result;
        const EditResult r = pasteClipboard(&to.e, b.data(), b.size(), targetAt(to.d, 0, 0), nullptr, nullptr, &result);
        if (r == kEditDone) {
            // A change that happens to keep the content readable may paste.
            ASSERT_TRUE(to.e.history.undo(&to.d));
            to.e.history.clear();
            continue;
        }
        ++refused;
        EXPECT_EQ(r, kEditBadArgument);
        EXPECT_EQ(to.d.contentHash(), hash);
        EXPECT_EQ(to.e.history.undoStack.count, 0u);
    }
    EXPECT_GT(refused, bad.size() / 2);
    EXPECT_EQ(to.d.contentHash(), hash);

    // Targets that cannot take it.
    PasteResult result;
    EXPECT_EQ(pasteClipboard(&to.e, good.data(), good.size(), targetAt(to.d, 0, -1), nullptr, nullptr, &result),
              kEditBadArgument);
    EXPECT_EQ(pasteClipboard(&to.e, good.data(), good.size(), targetAt(to.d, 1, 0), nullptr, nullptr, &result),
              kEditBadArgument);
    PasteTarget nowhere = targetAt(to.d, 0, 3840 * 10);
    EXPECT_EQ(pasteClipboard(&to.e, good.data(), good.size(), nowhere, nullptr, nullptr, &result), kEditBadArgument)
        << "no placement at the tick: nothing fits";
    EXPECT_EQ(result.skipped, 2);
    EXPECT_EQ(to.d.contentHash(), hash);
    EXPECT_EQ(to.e.history.undoStack.count, 0u);
}

TEST(Clipboard, KeysNotesFindStringsAndDrumsStayOnDrums) {
    EditFixture from;
    Track k;
    from.d.makeKeysTrack(&k, "Piano", 0, 21, 108);
    from.d.put(kRecordTrack, k.id, &k, nullptr, nullptr, UINT32_MAX);
    const uint32_t voice = from.d.addVoice(k.id);
    const uint32_t clip = from.d.addClip(k.id, 3840);
    from.d.addPlacement(voice, clip, 0);
    uint64_t handles[3];
    const uint8_t pitches[] = {60, 64, 67};
    for (int i = 0; i < 3; ++i) {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip;
        s.noteCore.start = 0;
        s.noteCore.length = 480;
        s.noteCore.velocity = 90;
        s.noteCore.pitch = pitches[i];
        s.noteClip.clip = int32_t(clip);
        from.d.newEntityId(&handles[i]);
        from.d.putEntity(handles[i], &s, nullptr);
    }
    Content content;
    ASSERT_TRUE(copyNotesToClipboard(from.d, handles, 3, nullptr, &content.bytes, &content.length));

    EditFixture to;
    const uint32_t target = to.guitarClip(3840, 0);
    to.d.addDrumTrack("Drums", 0);
    PasteResult result;
    ASSERT_EQ(pasteClipboard(&to.e, content.bytes, content.length, targetAt(to.d, 0, 0), nullptr, nullptr, &result),
              kEditDone);
    EXPECT_EQ(result.notes, 3u);
    for (const EntitySnapshot& s : notesOf(to.d, target)) {
        EXPECT_TRUE(s.has(ComponentBit::kStringFret));
        const Track& t = *to.d.trackById(to.d.tracks[0].id);
        EXPECT_EQ(t.tuning[s.stringFret.string] + s.stringFret.fret, s.noteCore.pitch);
    }
    // Keys content onto the drums track pastes nothing of it.
    EXPECT_EQ(pasteClipboard(&to.e, content.bytes, content.length, targetAt(to.d, 1, 0), nullptr, nullptr, &result),
              kEditBadArgument);
    EXPECT_EQ(result.skipped, 3);
}

TEST(Clipboard, AStringShiftMovesTheFirstChordUnlessANoteFallsOff) {
    EditFixture from;
    const uint32_t clip = from.guitarClip(3840, 0);
    // A chord on strings 1 and 2 (index 1, 2), then a note on string index 3.
    const uint64_t low[] = {from.note(clip, 0, 1, 5), from.note(clip, 0, 2, 5), from.note(clip, 480, 3, 7)};
    Content content;
    ASSERT_TRUE(copyNotesToClipboard(from.d, low, 3, nullptr, &content.bytes, &content.length));
    EditFixture to;
    const uint32_t target = to.guitarClip(3840, 0);
    ASSERT_EQ(pasteClipboard(&to.e, content.bytes, content.length, targetAt(to.d, 0, 0, 3), nullptr, nullptr, nullptr),
              kEditDone);
    std::vector<uint32_t> strings;
    std::vector<uint32_t> pitches;
    for (const EntitySnapshot& s : notesOf(to.d, target)) {
        strings.push_back(s.stringFret.string);
        pitches.push_back(s.noteCore.pitch);
    }
    EXPECT_EQ(strings, (std::vector<uint32_t>{3, 4, 5})) << "the chord's lowest string lands on string 3";
    // The pitches stay: B fret 5 (64), G fret 5 (60), D fret 7 (57), now
    // played on the D, A and low E strings.
    EXPECT_EQ(pitches, (std::vector<uint32_t>{64, 60, 57}));

    EditFixture again;
    const uint32_t other = again.guitarClip(3840, 0);
    ASSERT_EQ(pasteClipboard(&again.e, content.bytes, content.length, targetAt(again.d, 0, 0, 4), nullptr, nullptr,
                             nullptr),
              kEditDone);
    strings.clear();
    for (const EntitySnapshot& s : notesOf(again.d, other)) strings.push_back(s.stringFret.string);
    EXPECT_EQ(strings, (std::vector<uint32_t>{1, 2, 3})) << "string 6 does not exist: no shift";
}

TEST(Clipboard, NotesAreCutAtTheClipEndAndWrapInALoopingClip) {
    EditFixture from;
    const uint32_t clip = from.guitarClip(3840, 0);
    const uint64_t n[] = {from.note(clip, 0, 0, 3, 960), from.note(clip, 1920, 0, 5, 240)};
    Content content;
    ASSERT_TRUE(copyNotesToClipboard(from.d, n, 2, nullptr, &content.bytes, &content.length));
    EditFixture to;
    const uint32_t target = to.guitarClip(1920, 0);
    // The placement plays its 1920-tick clip twice over.
    Placement looping = to.d.placements[0];
    looping.span = 3840;
    to.d.put(kRecordPlacement, looping.id, &looping, nullptr, nullptr, UINT32_MAX);
    PasteResult result;
    ASSERT_EQ(pasteClipboard(&to.e, content.bytes, content.length, targetAt(to.d, 0, 1440), nullptr, nullptr, &result),
              kEditDone);
    const std::vector<EntitySnapshot> pasted = notesOf(to.d, target);
    ASSERT_EQ(pasted.size(), 2u);
    // 1440 + 1920 = 3360 wraps to 1440 in the clip; the first note is cut at 1920.
    EXPECT_EQ(pasted[0].noteCore.start, 1440);
    EXPECT_EQ(pasted[0].noteCore.length, 480);
    EXPECT_EQ(pasted[1].noteCore.start, 1440);
    EXPECT_EQ(pasted[1].stringFret.fret, 5);
    EXPECT_EQ(result.endTick, 3360 + 240);
}

TEST(Clipboard, DrumHitsFindTheirLanesByMidiNote) {
    EditFixture from;
    const uint32_t drums = from.d.addDrumTrack("Drums", 0);
    const uint32_t voice = from.d.addVoice(drums);
    const uint32_t clip = from.d.addClip(drums, 3840);
    from.d.addPlacement(voice, clip, 0);
    std::vector<uint64_t> hits;
    for (uint32_t lane = 0; lane < from.d.trackById(drums)->count; ++lane) hits.push_back(from.note(clip, lane * 240, lane, 0));
    Content content;
    ASSERT_TRUE(copyNotesToClipboard(from.d, hits.data(), uint32_t(hits.size()), nullptr, &content.bytes,
                                     &content.length));
    // The target kit lists the same pieces in reverse order.
    EditFixture to;
    const uint32_t kit = to.d.addDrumTrack("Kit", 0);
    Track row = *to.d.trackById(kit);
    const Track& source = *from.d.trackById(drums);
    uint8_t reversed[16];
    for (uint32_t i = 0; i < source.count; ++i) reversed[i] = source.laneElement[source.count - 1 - i];
    Track::setDrumLanes(row, reversed, source.count);
    to.d.put(kRecordTrack, row.id, &row, nullptr, nullptr, UINT32_MAX);
    const uint32_t tv = to.d.addVoice(kit);
    const uint32_t tc = to.d.addClip(kit, 3840);
    to.d.addPlacement(tv, tc, 0);
    ASSERT_EQ(pasteClipboard(&to.e, content.bytes, content.length, targetAt(to.d, 0, 0), nullptr, nullptr, nullptr),
              kEditDone);
    const std::vector<EntitySnapshot> pasted = notesOf(to.d, tc);
    ASSERT_EQ(pasted.size(), hits.size());
    for (const EntitySnapshot& s : pasted) {
        const uint32_t from_lane = uint32_t(s.noteCore.start / 240);
        EXPECT_EQ(s.stringFret.string, source.count - 1 - from_lane) << "the same piece on its new lane";
        EXPECT_EQ(to.d.trackById(kit)->laneElement[s.stringFret.string], source.laneElement[from_lane]);
    }
}

TEST(Clipboard, HoldsOneCopyAndCountsChanges) {
    const uint32_t serial = clipboardSerial();
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    setClipboardContent(bytes, sizeof bytes);
    uint64_t length = 0;
    const uint8_t* held = clipboardContent(&length);
    ASSERT_EQ(length, 5u);
    EXPECT_EQ(std::memcmp(held, bytes, 5), 0);
    EXPECT_NE(held, bytes);
    setClipboardContent(nullptr, 0);
    EXPECT_EQ(clipboardContent(&length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(clipboardSerial(), serial + 2);
}

std::string tabOf(const Content& content) {
    Array<char> text;
    text.init(nullptr);
    EXPECT_TRUE(writeTextTab(content.bytes, content.length, nullptr, &text));
    std::string out(text.data ? text.data : "", text.count);
    if (text.data) {
        EXPECT_EQ(text.data[text.count], 0) << "terminated behind the text";
    }
    text.free();
    return out;
}

TEST(Clipboard, WritesPlainTextTab) {
    EditFixture f;
    const uint32_t clip = f.guitarClip(3840, 0);
    Track row = *f.d.trackById(f.d.tracks[0].id);
    std::strcpy(row.name, "Lead");
    f.d.put(kRecordTrack, row.id, &row, nullptr, nullptr, UINT32_MAX);
    const uint64_t n[] = {f.note(clip, 0, 0, 3), f.note(clip, 480, 0, 0), f.note(clip, 480, 1, 10)};
    Content content;
    ASSERT_TRUE(copyNotesToClipboard(f.d, n, 3, nullptr, &content.bytes, &content.length));
    EXPECT_EQ(tabOf(content),
              "Lead\n"
              "e|-3-0--|\n"
              "B|---10-|\n"
              "G|------|\n"
              "D|------|\n"
              "A|------|\n"
              "E|------|\n");
    // Not clipboard content: false, text untouched.
    Array<char> text;
    text.init(nullptr);
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(writeTextTab(junk, sizeof junk, nullptr, &text));
    EXPECT_EQ(text.count, 0u);
    text.free();
}

TEST(Clipboard, WritesKeysAndDrumsAndSeparatesTracks) {
    EditFixture f;
    Track k;
    f.d.makeKeysTrack(&k, "", 0, 21, 108);
    f.d.put(kRecordTrack, k.id, &k, nullptr, nullptr, UINT32_MAX);
    const uint32_t kv = f.d.addVoice(k.id);
    const uint32_t kc = f.d.addClip(k.id, 3840);
    f.d.addPlacement(kv, kc, 0);
    std::vector<uint64_t> picked;
    for (uint8_t pitch : {60, 64, 67, 62}) {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip;
        s.noteCore.start = pitch == 62 ? 480 : 0;
        s.noteCore.length = 240;
        s.noteCore.velocity = 90;
        s.noteCore.pitch = pitch;
        s.noteClip.clip = int32_t(kc);
        uint64_t h;
        f.d.newEntityId(&h);
        f.d.putEntity(h, &s, nullptr);
        picked.push_back(h);
    }
    const uint32_t drums = f.d.addDrumTrack("Drums", 0);
    const uint32_t dv = f.d.addVoice(drums);
    const uint32_t dc = f.d.addClip(drums, 3840);
    f.d.addPlacement(dv, dc, 0);
    picked.push_back(f.note(dc, 0, 0, 0));
    picked.push_back(f.note(dc, 240, 0, 1));
    Content content;
    ASSERT_TRUE(copyNotesToClipboard(f.d, picked.data(), uint32_t(picked.size()), nullptr, &content.bytes,
                                     &content.length));
    const std::string tab = tabOf(content);
    EXPECT_EQ(tab.substr(0, tab.find('\n', 6) + 1), "Track\nC4+E4+G4 D4 \n") << tab;
    EXPECT_NE(tab.find("\n\nDrums\n"), std::string::npos) << "one empty line between blocks";
    const Track& d = *f.d.trackById(drums);
    const std::string firstLane = std::string(Track::laneNameOf(d, 0));
    const std::string padded = firstLane.size() < 3 ? firstLane + std::string(3 - firstLane.size(), ' ') : firstLane;
    EXPECT_NE(tab.find(padded + "|-x-o-|\n"), std::string::npos) << tab;
}

TEST(Clipboard, TextTabFromOtherProgramsBecomesClips) {
    const std::string text =
        "Intro riff\n"
        "e|-----------------|\n"
        "B|-----------------|\n"
        "G|-------------2---|\n"
        "D|--------2-4------|\n"
        "A|----2-4----------|\n"
        "E|-0---------------|\n";
    Content content;
    ASSERT_TRUE(clipboardFromTextTab(text.data(), text.size(), nullptr, &content.bytes, &content.length));
    ClipboardScratch s;
    ASSERT_TRUE(clipboardKind(&s, content.bytes, content.length, nullptr));
    EXPECT_EQ(s.kind, kClipboardClips);
    ASSERT_EQ(s.doc.tracks.count, 1u);
    const uint8_t standard[6] = {64, 59, 55, 50, 45, 40};
    EXPECT_EQ(std::memcmp(s.doc.tracks[0].tuning, standard, 6), 0);
    ASSERT_EQ(s.doc.contents.count, 1u);
    const std::vector<EntitySnapshot> notes = notesOf(s.doc, s.doc.contents[0].id);
    ASSERT_EQ(notes.size(), 6u);
    const uint8_t pitches[] = {40, 47, 49, 52, 54, 57};  // E2 B2 C#3 E3 F#3 A3
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(notes[i].noteCore.pitch, pitches[i]) << i;
    s.package.clear();
    s.doc.free();

    const std::string prose = "Hello,\nplease find the chords below.\nAm G F\n";
    Content none;
    EXPECT_FALSE(clipboardFromTextTab(prose.data(), prose.size(), nullptr, &none.bytes, &none.length));
    EXPECT_EQ(none.bytes, nullptr);
}

TEST(Clipboard, CopiedTabIsRecognisedBack) {
    EditFixture f;
    const uint32_t clip = f.guitarClip(3840, 0);
    std::vector<uint64_t> n;
    const int frets[][2] = {{5, 3}, {3, 5}, {2, 7}, {0, 12}, {1, 10}};
    for (int i = 0; i < 5; ++i) n.push_back(f.note(clip, i * 480, uint32_t(frets[i][0]), frets[i][1]));
    Content content;
    ASSERT_TRUE(copyNotesToClipboard(f.d, n.data(), uint32_t(n.size()), nullptr, &content.bytes, &content.length));
    const std::string tab = tabOf(content);
    ASSERT_TRUE(looksLikeTextTab(tab.data(), tab.size())) << tab;
    Content back;
    ASSERT_TRUE(clipboardFromTextTab(tab.data(), tab.size(), nullptr, &back.bytes, &back.length));
    ClipboardScratch s;
    ASSERT_TRUE(clipboardKind(&s, back.bytes, back.length, nullptr));
    const std::vector<EntitySnapshot> notes = notesOf(s.doc, s.doc.contents[0].id);
    ASSERT_EQ(notes.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(notes[i].stringFret.string, frets[i][0]);
        EXPECT_EQ(notes[i].stringFret.fret, frets[i][1]);
        if (i) {
            EXPECT_GT(notes[i].noteCore.start, notes[i - 1].noteCore.start) << "order kept";
        }
    }
    s.package.clear();
    s.doc.free();
}

}  // namespace
}  // namespace kv
