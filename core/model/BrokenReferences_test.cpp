#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/model/Document.h"
#include "core/model/DocumentTesting.h"
#include "core/model/LaneTargets.h"
#include "core/model/Patch.h"

namespace kv {
namespace {

// A whole song; each case breaks one reference in it by putting rows
// directly (put itself checks no references).
struct Song {
    TestDocument doc;
    Document& d = doc.d;
    uint32_t guitar = 0, bass = 0, voice = 0, clip = 0, placement = 0, lane = 0, autoClip = 0, recording = 0;

    Song() {
        guitar = d.addStringTrack("Gtr", 0);
        bass = d.addStringTrack("Bass", 3);
        voice = d.addVoice(guitar);
        clip = d.addClip(guitar, 3840);
        placement = d.addPlacement(voice, clip, 0);
        AutomationLane l{d.takeNextId(), guitar, kTargetVolume, 0, 0, 0, 0};
        putRow(&d, kRecordAutomationLane, l);
        lane = l.id;
        autoClip = d.newAutomation(lane, 0, 3840);
        uint32_t source = uint32_t(MediaSources::addNamed(&d.media, "Take", "take.wav"));
        RecordingPlacement r{d.takeNextId(), source, 0.0, 100, 0, {}};
        putRow(&d, kRecordRecordingPlacement, r);
        recording = r.id;
    }

    void remove(uint32_t kind, uint32_t key) { d.put(kind, key, nullptr, nullptr, nullptr, UINT32_MAX); }

    uint32_t bus(uint32_t id = 0) {
        Bus b{};
        b.id = id ? id : d.takeNextId();
        std::strcpy(b.name, "Bus");
        b.volume = 100;
        putRow(&d, kRecordBus, b);
        return b.id;
    }

    void node(uint32_t owner, uint8_t kind) {
        PatchNode n;
        initPatchNode(&n, kind);
        n.id = d.takeNextId();
        n.owner = owner;
        putRow(&d, kRecordPatchNode, n);
    }
};

TEST(FirstBrokenReference, EachCheck) {
    struct Case {
        const char* what;
        std::function<void(Song&)> breakIt;
        const char* sentence;
    };
    const Case cases[] = {
        {"voice's track", [](Song& s) { s.remove(kRecordTrack, s.guitar); }, "That track was deleted."},
        {"clip's track",
         [](Song& s) {
             s.d.addClip(s.bass, 960);
             s.remove(kRecordTrack, s.bass);
         },
         "That clip's track was deleted."},
        {"placement's clip", [](Song& s) { s.remove(kRecordClipContent, s.clip); }, "That clip was deleted."},
        {"placement's voice", [](Song& s) { s.remove(kRecordVoice, s.voice); }, "That clip was deleted."},
        {"placement across tracks",
         [](Song& s) {
             ClipContent c;
             s.d.get(kRecordClipContent, s.clip, &c);
             c.trackId = s.bass;
             putRow(&s.d, kRecordClipContent, c);
         },
         "That clip moved to another track."},
        {"recording's source",
         [](Song& s) {
             RecordingPlacement r{s.d.takeNextId(), 999, 0.0, 100, 0, {}};
             putRow(&s.d, kRecordRecordingPlacement, r);
         },
         "That recording is gone."},
        {"pin's recording",
         [](Song& s) {
             SyncPin p{s.d.takeNextId(), 999, 0, 0.0, 0, {}};
             putRow(&s.d, kRecordSyncPin, p);
         },
         "That recording was removed."},
        {"pin on a picture",
         [](Song& s) {
             uint32_t photo = uint32_t(MediaSources::addNamed(&s.d.media, "Photo", "photo.png"));
             RecordingPlacement r{s.d.takeNextId(), photo, 0.0, 100, kRecordingPicture, {}};
             putRow(&s.d, kRecordRecordingPlacement, r);
             SyncPin p{s.d.takeNextId(), r.id, 0, 0.0, 0, {}};
             putRow(&s.d, kRecordSyncPin, p);
         },
         "That recording was removed."},
        {"lane's track",
         [](Song& s) {
             AutomationLane l{s.d.takeNextId(), s.bass, kTargetPan, 0, 0, 0, 0};
             putRow(&s.d, kRecordAutomationLane, l);
             s.remove(kRecordTrack, s.bass);
         },
         "That lane's track was deleted."},
        {"automation clip's lane",
         [](Song& s) {
             AutoContent c{s.d.takeNextId(), 999, 960};
             putRow(&s.d, kRecordAutoContent, c);
         },
         "That lane was deleted."},
        {"automation placement's clip",
         [](Song& s) {
             AutoPlacement p{s.d.takeNextId(), 999, 0, 0};
             putRow(&s.d, kRecordAutoPlacement, p);
         },
         "That automation clip was deleted."},
        {"smart part's track",
         [](Song& s) {
             SmartPart p{};
             p.id = s.d.takeNextId();
             p.track = 999;
             putRow(&s.d, kRecordSmartPart, p);
         },
         "That smart part's track was deleted."},
        {"read bar's clip",
         [](Song& s) {
             ReadBar b{};
             b.id = s.d.takeNextId();
             b.clip = 999;
             putRow(&s.d, kRecordReadBar, b);
         },
         "That clip was deleted."},
        {"read bar's linked clip",
         [](Song& s) {
             ReadBar b{};
             b.id = s.d.takeNextId();
             b.clip = s.clip;
             b.linkedClip = 999;
             putRow(&s.d, kRecordReadBar, b);
         },
         "That clip was deleted."},
        {"take's placement",
         [](Song& s) {
             Take t{s.d.takeNextId(), 999, s.clip, 1};
             putRow(&s.d, kRecordTake, t);
         },
         "That take's clip was deleted."},
        {"take's clip on another track",
         [](Song& s) {
             Take t{s.d.takeNextId(), s.placement, s.d.addClip(s.bass, 960), 1};
             putRow(&s.d, kRecordTake, t);
         },
         "That take's clip was deleted."},
        {"lane's drum lane",
         [](Song& s) {
             AutomationLane l{s.d.takeNextId(), s.guitar, kTargetLaneTune, 0, 0, 0, 0};
             putRow(&s.d, kRecordAutomationLane, l);
         },
         "What that lane automates was removed."},
        {"device owner", [](Song& s) { s.node(999, kDeviceSource); }, "That track was deleted."},
        {"device graph", [](Song& s) { s.node(s.guitar, kDeviceSource); }, "That sound changed since."},
        {"wire without nodes",
         [](Song& s) {
             PatchWire w{s.d.takeNextId(), s.bass, 1, 2, 0, 0, {}};
             putRow(&s.d, kRecordPatchWire, w);
         },
         "That sound changed since."},
        {"ninth bus",
         [](Song& s) {
             for (int i = 0; i < 9; ++i) s.bus();
         },
         "There's no room for another bus."},
        {"bus with a track's id", [](Song& s) { s.bus(s.guitar); }, "That bus clashes with a track."},
        {"send's bus",
         [](Song& s) {
             Send x{s.d.takeNextId(), s.guitar, 999, 64, {}};
             putRow(&s.d, kRecordSend, x);
         },
         "That bus or track was deleted."},
        {"send twice",
         [](Song& s) {
             uint32_t b = s.bus();
             Send x{s.d.takeNextId(), s.guitar, b, 64, {}};
             Send y{s.d.takeNextId(), s.bass, b, 64, {}};
             Send z{s.d.takeNextId(), s.guitar, b, 32, {}};
             putRow(&s.d, kRecordSend, x);
             putRow(&s.d, kRecordSend, y);
             putRow(&s.d, kRecordSend, z);
         },
         "That send is already there."},
    };
    for (const Case& c : cases) {
        Song s;
        ASSERT_EQ(s.d.firstBrokenReference(), nullptr) << c.what;
        c.breakIt(s);
        const char* why = s.d.firstBrokenReference();
        ASSERT_NE(why, nullptr) << c.what;
        EXPECT_STREQ(why, c.sentence) << c.what;
        EXPECT_EQ(s.d.brokenLinkText(), why);
    }
}

TEST(FirstBrokenReference, WholeSongsPass) {
    Song s;
    // A full device graph, a bus with one send from each track.
    PatchNode src, out;
    initPatchNode(&src, kDeviceSource);
    initPatchNode(&out, kDeviceOutput);
    src.id = s.d.takeNextId();
    out.id = s.d.takeNextId();
    src.owner = out.owner = s.guitar;
    putRow(&s.d, kRecordPatchNode, src);
    putRow(&s.d, kRecordPatchNode, out);
    PatchWire w{s.d.takeNextId(), s.guitar, src.id, out.id, 0, 0, {}};
    putRow(&s.d, kRecordPatchWire, w);
    ASSERT_EQ(s.d.firstBrokenReference(), nullptr);
    uint32_t b = s.bus();
    Send x{s.d.takeNextId(), s.guitar, b, 64, {}};
    Send y{s.d.takeNextId(), s.bass, b, 64, {}};
    putRow(&s.d, kRecordSend, x);
    putRow(&s.d, kRecordSend, y);
    EXPECT_EQ(s.d.firstBrokenReference(), nullptr);
    // The first check in order wins.
    s.remove(kRecordBus, b);
    s.remove(kRecordTrack, s.guitar);
    EXPECT_STREQ(s.d.firstBrokenReference(), "That track was deleted.");
}

}  // namespace
}  // namespace kv
