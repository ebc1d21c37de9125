#pragma once

// Test-only: small GPIF score documents written as text, and GPX
// containers holding them.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kv::gpiftest {

// One six-string guitar (E A D G B E, listed low to high as files do), one
// master bar whose only voice plays the beats given, in order.
struct Doc {
    std::string masterBar = "<Time>4/4</Time>";
    std::string masterTrack;
    std::string trackExtra;
    std::string tuning = "40 45 50 55 59 64";
    std::string beatIds = "0";
    std::string beats = "<Beat id=\"0\"><Rhythm ref=\"0\"/><Notes>0</Notes></Beat>";
    std::string notes = "<Note id=\"0\">" + stringFret(0, 3) + "</Note>";
    std::string rhythms = "<Rhythm id=\"0\"><NoteValue>Quarter</NoteValue></Rhythm>";

    static std::string stringFret(int string, int fret, const std::string& more = "") {
        return "<Properties><Property name=\"String\"><String>" + std::to_string(string) +
               "</String></Property><Property name=\"Fret\"><Fret>" + std::to_string(fret) + "</Fret></Property>" +
               more + "</Properties>";
    }
    std::string text() const {
        return "<?xml version=\"1.0\"?>\n<GPIF><Score><Title>T</Title></Score><MasterTrack><Tracks>0</Tracks>" +
               masterTrack + "</MasterTrack><Tracks><Track id=\"0\"><Name>Gtr</Name>" + trackExtra +
               "<InstrumentSet><Type>electricGuitar</Type></InstrumentSet><Properties><Property "
               "name=\"Tuning\"><Pitches>" +
               tuning + "</Pitches></Property></Properties></Track></Tracks><MasterBars><MasterBar>" + masterBar +
               "<Bars>0</Bars></MasterBar></MasterBars><Bars><Bar id=\"0\"><Voices>0 -1 -1 "
               "-1</Voices></Bar></Bars><Voices><Voice id=\"0\"><Beats>" +
               beatIds + "</Beats></Voice></Voices><Beats>" + beats + "</Beats><Notes>" + notes +
               "</Notes><Rhythms>" + rhythms + "</Rhythms></GPIF>";
    }
};


using Bytes = std::vector<uint8_t>;

inline void put32(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A sector area (what follows "BCFS") with one file entry in `entrySector`
// whose blocks are listed as given; data sectors hold `content` in order.
inline Bytes sectorArea(const std::string& name, const std::string& content, uint32_t entrySector = 1,
                 std::vector<uint32_t> blocks = {}, uint32_t declaredSize = UINT32_MAX) {
    const uint32_t needed = uint32_t((content.size() + 4095) / 4096);
    if (blocks.empty())
        for (uint32_t i = 0; i < needed; ++i) blocks.push_back(entrySector + 1 + i);
    uint32_t last = entrySector;
    for (uint32_t b : blocks) last = std::max(last, b);
    Bytes area(size_t(last + 1) * 4096, 0);
    uint8_t* entry = &area[size_t(entrySector) * 4096];
    put32(area, size_t(entrySector) * 4096, 2);
    std::memcpy(entry + 4, name.c_str(), name.size() + 1);
    put32(area, size_t(entrySector) * 4096 + 140, declaredSize == UINT32_MAX ? uint32_t(content.size()) : declaredSize);
    for (size_t i = 0; i < blocks.size(); ++i) {
        put32(area, size_t(entrySector) * 4096 + 148 + 4 * i, blocks[i]);
        const size_t from = i * 4096;
        if (from < content.size())
            std::memcpy(&area[size_t(blocks[i]) * 4096], content.data() + from, std::min<size_t>(4096, content.size() - from));
    }
    return area;
}

inline Bytes stored(const Bytes& area) {
    Bytes b = {'B', 'C', 'F', 'S'};
    b.insert(b.end(), area.begin(), area.end());
    return b;
}

}  // namespace kv::gpiftest
