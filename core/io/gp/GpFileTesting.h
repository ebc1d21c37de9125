#pragma once

// Test-only: Guitar Pro 5.10 files written byte by byte, for the cases the
// shared test files do not hold (lyrics, markers, directions, tempo ramps,
// tunings, amps) and for damaged input.

#include <cstdint>
#include <string>
#include <vector>

namespace kv::gpfile {

struct Bytes {
    std::string b;
    Bytes& u8(int v) {
        b.push_back(char(uint8_t(v)));
        return *this;
    }
    Bytes& i16(int v) {
        u8(v & 0xFF);
        return u8((v >> 8) & 0xFF);
    }
    Bytes& i32(int64_t v) {
        for (int i = 0; i < 4; ++i) u8(int((uint64_t(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& zeros(size_t n) {
        b.append(n, '\0');
        return *this;
    }
    Bytes& intText(const std::string& s) {
        if (s.empty()) return i32(0);
        i32(int64_t(s.size()) + 1);
        u8(int(s.size()));
        b += s;
        return *this;
    }
    Bytes& fixedText(const std::string& s, size_t width) {
        u8(int(s.size()));
        std::string f = s.substr(0, width);
        f.resize(width, '\0');
        b += f;
        return *this;
    }
    Bytes& raw(const std::string& s) {
        b += s;
        return *this;
    }
};

// The flags byte of a bar header.
inline int barFlags(int numerator, int denominator, bool repeatStart, int repeatClose, bool marker, bool key,
                    int ending) {
    return (numerator ? 0x01 : 0) | (denominator ? 0x02 : 0) | (repeatStart ? 0x04 : 0) |
           (repeatClose >= 0 ? 0x08 : 0) | (ending ? 0x10 : 0) | (marker ? 0x20 : 0) | (key ? 0x40 : 0);
}

// One bar header after its leading byte: flags and what they announce.
inline std::string barHeader(int numerator = 0, int denominator = 0, bool repeatStart = false, int repeatClose = -1,
                             const std::string& marker = "", uint32_t color = 0, int keyFifths = 99, int ending = 0) {
    Bytes h;
    const int f = barFlags(numerator, denominator, repeatStart, repeatClose, !marker.empty(), keyFifths != 99, ending);
    h.u8(f);
    if (numerator) h.u8(numerator);
    if (denominator) h.u8(denominator);
    if (repeatClose >= 0) h.u8(repeatClose);
    if (!marker.empty()) h.intText(marker).u8(int(color >> 16)).u8(int(color >> 8)).u8(int(color)).u8(0);
    if (keyFifths != 99) h.u8(keyFifths).u8(0);
    if (ending) h.u8(ending);
    if (f & 0x03) h.zeros(4);
    if (!(f & 0x10)) h.u8(0);
    h.u8(0);
    return h.b;
}

// One track after its leading byte.
inline std::string track(const std::string& name, std::vector<int> tuning, int channel = 1, int capo = 0,
                         int frets = 24, bool drums = false, const std::string& effect = "") {
    Bytes t;
    t.u8(drums ? 1 : 0).fixedText(name, 40).i32(int(tuning.size()));
    tuning.resize(7, 0);
    for (int p : tuning) t.i32(p);
    t.i32(1).i32(channel).i32(channel).i32(frets).i32(capo).i32(0);
    t.zeros(29 + 12 + 4 + 4);
    t.intText(effect).intText("");
    return t.b;
}

// A beat: flags byte and duration, the given middle bytes (chord, text,
// effects, mix table as flagged), string flags and notes, closing short.
inline std::string beat(int flags, int duration, const std::string& middle, int strings, const std::string& notes) {
    Bytes b;
    b.u8(flags).u8(duration).raw(middle).u8(strings).raw(notes).i16(0);
    return b.b;
}

// A plain note of the given fret (type 1, dynamics f = 6).
inline std::string note(int fret, int extraFlags = 0, const std::string& effects = "") {
    Bytes n;
    n.u8(0x20 | extraFlags).u8(1).u8(fret).u8(0);
    n.raw(effects);
    return n.b;
}

// Voices of one bar of one track: each a list of beats; GP5 holds two.
inline std::string barContents(const std::vector<std::string>& voice0, const std::vector<std::string>& voice1 = {}) {
    Bytes c;
    c.i32(int64_t(voice0.size()));
    for (const auto& b : voice0) c.raw(b);
    c.i32(int64_t(voice1.size()));
    for (const auto& b : voice1) c.raw(b);
    c.u8(0);
    return c.b;
}

// Guitar Pro 3 forms: a bar header (the ending number before the marker, no
// trailing bytes), a track, a beat, a note and one voice of a bar.
inline std::string barHeader3(int numerator = 0, int denominator = 0, bool repeatStart = false, int repeatClose = -1,
                              int ending = 0) {
    Bytes h;
    h.u8(barFlags(numerator, denominator, repeatStart, repeatClose, false, false, ending));
    if (numerator) h.u8(numerator);
    if (denominator) h.u8(denominator);
    if (repeatClose >= 0) h.u8(repeatClose);
    if (ending) h.u8(ending);
    return h.b;
}

inline std::string track3(const std::string& name, std::vector<int> tuning, int channel = 1) {
    Bytes t;
    t.u8(0).fixedText(name, 40).i32(int(tuning.size()));
    tuning.resize(7, 0);
    for (int p : tuning) t.i32(p);
    t.i32(1).i32(channel).i32(channel).i32(24).i32(0).i32(0);
    return t.b;
}

inline std::string beat3(int duration, int strings, const std::string& notes) {
    Bytes b;
    b.u8(0).u8(duration).u8(strings).raw(notes);
    return b.b;
}

inline std::string note3(int fret) {
    Bytes n;
    n.u8(0x20).u8(1).u8(fret);
    return n.b;
}

inline std::string voice3(const std::vector<std::string>& beats) {
    Bytes c;
    c.i32(int64_t(beats.size()));
    for (const auto& b : beats) c.raw(b);
    return c.b;
}

struct Song {
    int version = 510;  // 300: the Guitar Pro 3 layout
    std::string title = "Song";
    std::string artist;
    int lyricsTrack = 0;  // 1-based, 0 none
    std::vector<std::pair<int, std::string>> lyrics;
    int tempo = 120;
    int directions[19] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int program = 25;
    std::vector<std::string> bars;      // bar headers
    std::vector<std::string> tracks;    // tracks
    std::vector<std::string> contents;  // bar by bar, track by track
    int barCount = -1;                  // as written; -1: bars.size()
    int trackCount = -1;

    std::string bytes() const {
        if (version == 300) return bytes3();
        Bytes f;
        std::string version = "FICHIER GUITAR PRO v5.10";
        f.fixedText(version, 30);
        f.intText(title).intText("").intText(artist).intText("").intText("").intText("").intText("").intText("").intText("");
        f.i32(0);  // notice lines
        f.i32(lyricsTrack);
        for (int i = 0; i < 5; ++i) {
            if (i < int(lyrics.size())) {
                f.i32(lyrics[size_t(i)].first).i32(int64_t(lyrics[size_t(i)].second.size())).raw(lyrics[size_t(i)].second);
            } else {
                f.i32(0).i32(0);
            }
        }
        f.zeros(19).zeros(30);
        for (int i = 0; i < 11; ++i) f.intText("");
        f.i32(tempo).u8(0).u8(0).i32(0);
        for (int c = 0; c < 64; ++c) f.i32(program).u8(13).u8(8).zeros(6);
        for (int d : directions) f.i16(d);
        f.i32(0);
        f.i32(barCount >= 0 ? barCount : int(bars.size())).i32(trackCount >= 0 ? trackCount : int(tracks.size()));
        for (size_t i = 0; i < bars.size(); ++i) {
            if (i > 0) f.u8(0);
            f.raw(bars[i]);
        }
        for (size_t i = 0; i < tracks.size(); ++i) {
            if (i == 0) f.u8(0);
            f.raw(tracks[i]);
        }
        f.u8(0);
        for (const auto& c : contents) f.raw(c);
        return f.b;
    }

    std::string bytes3() const {
        Bytes f;
        f.fixedText("FICHIER GUITAR PRO v3.00", 30);
        for (int i = 0; i < 8; ++i) f.intText(i == 0 ? title : "");
        f.i32(0).u8(0).i32(tempo).i32(0);
        for (int c = 0; c < 64; ++c) f.i32(program).u8(13).u8(8).zeros(6);
        f.i32(barCount >= 0 ? barCount : int(bars.size())).i32(trackCount >= 0 ? trackCount : int(tracks.size()));
        for (const auto& b : bars) f.raw(b);
        for (const auto& t : tracks) f.raw(t);
        for (const auto& c : contents) f.raw(c);
        return f.b;
    }
};

const std::vector<int> kStandard = {64, 59, 55, 50, 45, 40};

// A song of n 4/4 bars on one guitar track, each bar four quarter notes on string 1, fret = bar.
inline Song quarters(int n) {
    Song s;
    for (int i = 0; i < n; ++i) s.bars.push_back(i == 0 ? barHeader(4, 4) : barHeader());
    s.tracks.push_back(track("Guitar", kStandard));
    for (int i = 0; i < n; ++i) {
        std::vector<std::string> v;
        for (int k = 0; k < 4; ++k) v.push_back(beat(0, 0, "", 0x40, note(i)));
        s.contents.push_back(barContents(v));
    }
    return s;
}

}  // namespace kv::gpfile
