#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/edit/StepTesting.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

struct LayerEditsTest : ::testing::Test, EditFixture {
    uint32_t guitar = d.addStringTrack("Guitar", 0);
    uint32_t bass = d.addStringTrack("Bass", 0);
    uint32_t drums = d.addDrumTrack("Drums", 0);
    uint32_t chords = 0;

    LayerEditsTest() {
        Track t;
        d.makeChordsTrack(&t, "Chords");
        chords = t.id;
        putRow(&d, kRecordTrack, t);
    }

    static LayerSpec spec(const char* name, std::vector<std::pair<uint32_t, uint32_t>> tracks, uint32_t fade = 0) {
        LayerSpec s{};
        s.name = name;
        s.fade = fade;
        s.count = uint32_t(tracks.size());
        for (uint32_t i = 0; i < s.count && i < kLayerTracks; ++i) {
            s.tracks[i] = tracks[i].first;
            s.levels[i] = tracks[i].second;
        }
        return s;
    }
    std::vector<std::string> namesInOrder() const {
        const Layer* rows[8];
        const uint32_t n = layersInOrder(d, rows, 8);
        std::vector<std::string> names;
        for (uint32_t i = 0; i < n; ++i) names.push_back(rows[i]->name);
        return names;
    }
};

TEST_F(LayerEditsTest, SetLayersStoresRowsInOrder) {
    const LayerSpec specs[] = {spec("Rhythm", {{guitar, 1000}, {bass, 800}}, 250), spec("Groove", {{drums, 2000}})};
    expectOneStep(*this, "Set Layers", [&] { return e.setLayers(specs, 2); });
    ASSERT_EQ(d.layers.count, 2u);
    const Layer* rhythm = d.layerByName("rhythm");
    ASSERT_NE(rhythm, nullptr);
    EXPECT_EQ(rhythm->order, 1);
    EXPECT_EQ(rhythm->fade, 250u);
    EXPECT_EQ(rhythm->count, 2);
    EXPECT_EQ(rhythm->tracks[1], bass);
    EXPECT_EQ(rhythm->levels[1], 800);
    EXPECT_EQ(d.layerByName("Groove")->order, 2);

    // The same list again: nothing to do.
    expectNoStep(*this, kEditDone, [&] { return e.setLayers(specs, 2); }, "same again");
}

TEST_F(LayerEditsTest, RenamedAndReorderedLayersKeepTheirIds) {
    const LayerSpec first[] = {spec("Verse", {{guitar, 1000}}), spec("Chorus", {{bass, 500}}), spec("Outro", {})};
    ASSERT_EQ(e.setLayers(first, 3), kEditDone);
    const uint32_t verse = d.layerByName("Verse")->id, chorus = d.layerByName("Chorus")->id;
    const uint32_t outro = d.layerByName("Outro")->id;

    const LayerSpec second[] = {spec("CHORUS", {{bass, 600}}), spec("Bridge", {}), spec("verse", {{guitar, 1000}})};
    expectOneStep(*this, "Set Layers", [&] { return e.setLayers(second, 3); });
    EXPECT_EQ(d.layerByName("chorus")->id, chorus);
    EXPECT_STREQ(d.layerById(chorus)->name, "CHORUS");
    EXPECT_EQ(d.layerById(verse)->order, 3);
    EXPECT_EQ(d.layerById(outro), nullptr);
    EXPECT_GT(d.layerByName("Bridge")->id, outro);
    EXPECT_EQ(namesInOrder(), (std::vector<std::string>{"CHORUS", "Bridge", "verse"}));
}

TEST_F(LayerEditsTest, BadLayerListsChangeNothing) {
    const LayerSpec good = spec("Fine", {{guitar, 1000}});
    const LayerSpec ok[] = {good};
    ASSERT_EQ(e.setLayers(ok, 1), kEditDone);

    LayerSpec tooMany = good;
    tooMany.count = 33;
    LayerSpec noName = good;
    noName.name = nullptr;
    const std::vector<std::pair<const char*, std::vector<LayerSpec>>> cases = {
        {"same name ignoring case", {spec("Bass", {}), spec("bass", {})}},
        {"empty name", {spec("", {})}},
        {"no name", {noName}},
        {"fade", {spec("Slow", {}, 60001)}},
        {"33 tracks", {tooMany}},
        {"missing track", {spec("Lost", {{999, 100}})}},
        {"chords track", {spec("Harmony", {{chords, 100}})}},
        {"level", {spec("Loud", {{guitar, 2001}})}},
        {"track twice", {spec("Twice", {{guitar, 100}, {guitar, 200}})}},
        {"nine layers", std::vector<LayerSpec>(9, good)},
    };
    for (const auto& [label, specs] : cases)
        expectNoStep(*this, kEditBadArgument, [&] { return e.setLayers(specs.data(), uint32_t(specs.size())); },
                     label);
    expectNoStep(*this, kEditBadArgument, [&] { return e.setLayers(nullptr, 2); }, "null list");
}

TEST_F(LayerEditsTest, LongNamesAreCutAtACharacterBoundary) {
    // 30 ASCII bytes and a two-byte character: the character does not fit in 31.
    const std::string name = std::string(30, 'x') + "\xc3\xa9";
    const LayerSpec specs[] = {spec(name.c_str(), {})};
    ASSERT_EQ(e.setLayers(specs, 1), kEditDone);
    EXPECT_EQ(std::string(d.layers[0].name), std::string(30, 'x'));
}

TEST_F(LayerEditsTest, EmptyListRemovesEveryLayer) {
    expectNoStep(*this, kEditDone, [&] { return e.setLayers(nullptr, 0); }, "none stored");
    const LayerSpec specs[] = {spec("A", {}), spec("B", {})};
    ASSERT_EQ(e.setLayers(specs, 2), kEditDone);
    expectOneStep(*this, "Remove Layers", [&] { return e.setLayers(nullptr, 0); });
    EXPECT_EQ(d.layers.count, 0u);
}

TEST_F(LayerEditsTest, LayersInOrderSortsStablyAndStopsAtCapacity) {
    auto layer = [&](uint32_t id, uint16_t order, const char* name) {
        Layer l{};
        l.id = id;
        l.order = order;
        Layer::setName(l, name);
        putRow(&d, kRecordLayer, l);
    };
    layer(100, 3, "c");
    layer(101, 1, "a1");
    layer(102, 2, "b");
    layer(103, 1, "a2");
    EXPECT_EQ(namesInOrder(), (std::vector<std::string>{"a1", "a2", "b", "c"}));
    const Layer* two[2];
    ASSERT_EQ(layersInOrder(d, two, 2), 2u);
    EXPECT_STREQ(two[0]->name, "a1");
    EXPECT_STREQ(two[1]->name, "a2");
    EXPECT_EQ(layersInOrder(d, two, 0), 0u);
}

TEST_F(LayerEditsTest, RemoveLayerTrackDropsTheTrackEverywhere) {
    const LayerSpec specs[] = {spec("One", {{guitar, 100}, {bass, 200}, {drums, 300}}), spec("Two", {{bass, 400}}),
                               spec("Three", {{drums, 500}})};
    ASSERT_EQ(e.setLayers(specs, 3), kEditDone);
    const SongState before = captureSong(d);

    e.history.begin("Delete Track");
    e.removeLayerTrack(bass);
    e.history.end();
    EXPECT_STREQ(e.history.undoName(), "Delete Track");
    const Layer* one = d.layerByName("One");
    EXPECT_EQ(one->count, 2);
    EXPECT_EQ(one->tracks[0], guitar);
    EXPECT_EQ(one->tracks[1], drums);
    EXPECT_EQ(one->levels[1], 300);
    EXPECT_EQ(one->tracks[2], 0u);  // the freed entry is zeroed
    EXPECT_EQ(one->levels[2], 0);
    EXPECT_EQ(d.layerByName("Two")->count, 0);
    for (const Layer& l : d.layers) EXPECT_TRUE(Layer::isValid(l));

    ASSERT_TRUE(e.history.undo(&d));
    EXPECT_TRUE(captureSong(d) == before);
}

TEST_F(LayerEditsTest, RefusedLayerStepsLeaveNoTrace) {
    const LayerSpec specs[] = {spec("A", {{guitar, 100}})};
    expectRefusedStep(*this, [&] { return e.setLayers(specs, 1); });
    ASSERT_EQ(e.setLayers(specs, 1), kEditDone);
    expectRefusedStep(*this, [&] { return e.setLayers(nullptr, 0); });
}

}  // namespace
}  // namespace kv
