#pragma once

// Test support: writes SoundFont 2 files from plain lists, so that tests and
// fuzz seeds can state exactly which presets, zones, generators and samples a
// file holds, including broken ones.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kv {

struct SfGen {
    uint16_t id;
    uint16_t amount;
};
inline SfGen sfRange(uint16_t id, uint8_t low, uint8_t high) { return {id, uint16_t(low | (high << 8))}; }
inline SfGen sfGen(uint16_t id, int32_t amount) { return {id, uint16_t(int16_t(amount))}; }

struct SfZone {
    std::vector<SfGen> gens;
};

struct SfPreset {
    std::string name;
    uint16_t preset, bank;
    std::vector<SfZone> zones;
};

struct SfInstrument {
    std::string name;
    std::vector<SfZone> zones;
};

struct SfSample {
    std::string name;
    uint32_t start, end, loopStart, loopEnd, rate;
    uint8_t pitch;
    int8_t correction;
    uint16_t type;  // 1 mono; bit 4 Ogg Vorbis
};

struct SfFile {
    std::vector<SfPreset> presets;
    std::vector<SfInstrument> instruments;
    std::vector<SfSample> samples;
    std::string smpl;          // sample bytes: 16-bit values or Ogg streams
    bool smpo = false;         // the pool as one Ogg stream
    std::string pgenTail;      // extra bytes at the end of pgen (breaks its record size)
    bool dropShdr = false;     // leave a list out
};

inline std::string sfWord16(uint32_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
inline std::string sfWord32(uint32_t v) { return sfWord16(v & 0xFFFF) + sfWord16(v >> 16); }
inline std::string sfName(const std::string& name) {
    std::string s = name.substr(0, 20);
    s.resize(20, '\0');
    return s;
}
inline std::string sfChunk(const char* id, const std::string& body) { return std::string(id, 4) + sfWord32(uint32_t(body.size())) + body; }
inline std::string sfList(const char* form, const std::string& body) { return sfChunk("LIST", std::string(form, 4) + body); }

inline std::string sfSamples16(const std::vector<int16_t>& values) {
    std::string s;
    for (int16_t v : values) s += sfWord16(uint16_t(v));
    return s;
}

inline std::string buildSoundFont(const SfFile& f) {
    std::string phdr, pbag, pgen, inst, ibag, igen, shdr;
    uint32_t bagIndex = 0, genIndex = 0;
    for (const SfPreset& p : f.presets) {
        phdr += sfName(p.name) + sfWord16(p.preset) + sfWord16(p.bank) + sfWord16(bagIndex) + sfWord32(0) + sfWord32(0) + sfWord32(0);
        for (const SfZone& z : p.zones) {
            pbag += sfWord16(genIndex) + sfWord16(0);
            for (const SfGen& g : z.gens) pgen += sfWord16(g.id) + sfWord16(g.amount), genIndex++;
            bagIndex++;
        }
    }
    phdr += sfName("EOP") + sfWord16(0) + sfWord16(0) + sfWord16(bagIndex) + std::string(12, '\0');
    pbag += sfWord16(genIndex) + sfWord16(0);
    pgen += std::string(4, '\0') + f.pgenTail;
    bagIndex = genIndex = 0;
    for (const SfInstrument& i : f.instruments) {
        inst += sfName(i.name) + sfWord16(bagIndex);
        for (const SfZone& z : i.zones) {
            ibag += sfWord16(genIndex) + sfWord16(0);
            for (const SfGen& g : z.gens) igen += sfWord16(g.id) + sfWord16(g.amount), genIndex++;
            bagIndex++;
        }
    }
    inst += sfName("EOI") + sfWord16(bagIndex);
    ibag += sfWord16(genIndex) + sfWord16(0);
    igen += std::string(4, '\0');
    for (const SfSample& s : f.samples)
        shdr += sfName(s.name) + sfWord32(s.start) + sfWord32(s.end) + sfWord32(s.loopStart) + sfWord32(s.loopEnd) +
                sfWord32(s.rate) + std::string(1, char(s.pitch)) + std::string(1, char(s.correction)) + sfWord16(0) + sfWord16(s.type);
    shdr += sfName("EOS") + std::string(26, '\0');
    std::string pdta = sfChunk("phdr", phdr) + sfChunk("pbag", pbag) + sfChunk("pmod", std::string(10, '\0')) +
                       sfChunk("pgen", pgen) + sfChunk("inst", inst) + sfChunk("ibag", ibag) +
                       sfChunk("imod", std::string(10, '\0')) + sfChunk("igen", igen) + (f.dropShdr ? "" : sfChunk("shdr", shdr));
    std::string info = sfList("INFO", sfChunk("ifil", sfWord16(2) + sfWord16(1)) + sfChunk("INAM", std::string("test\0\0", 6)));
    std::string sdta = sfList("sdta", sfChunk(f.smpo ? "smpo" : "smpl", f.smpl));
    return sfChunk("RIFF", std::string("sfbk") + info + sdta + sfList("pdta", pdta));
}

}  // namespace kv
