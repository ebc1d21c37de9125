#include <cstring>

#include "core/io/midi/MidiFile.h"
#include "core/io/midi/MidiFileState.h"

namespace kv {

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

enum class Vlq { kOk, kCut, kMalformed };

// A variable-length number of at most 4 bytes.
Vlq readVlq(const uint8_t* p, const uint8_t* end, const uint8_t** next, uint64_t* value) {
    uint64_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (p >= end) {
            *value = v << 7;
            *next = p;
            return Vlq::kCut;
        }
        const uint8_t b = *p++;
        if (i == 3 && (b & 0x80)) {
            *value = 0;
            *next = p;
            return Vlq::kMalformed;
        }
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) {
            *value = v;
            *next = p;
            return Vlq::kOk;
        }
    }
    *value = v;
    *next = p;
    return Vlq::kOk;
}

uint16_t partOf(MidiParse* m, uint16_t track, uint8_t channel) {
    for (uint32_t i = 0; i < m->parts.count; ++i)
        if (m->parts.data[i].track == int16_t(track) && m->parts.data[i].channel == channel) return uint16_t(i);
    m->parts.push({int16_t(track), channel, 255, -1, -1, 0});
    return uint16_t(m->parts.count - 1);
}

void closeNote(MidiParse* m, uint16_t track, uint8_t channel, uint8_t key, uint64_t tick) {
    OpenQueue& q = m->open[channel][key];
    if (q.count == 0) return;
    const OpenNote n = q.notes[0];
    std::memmove(q.notes, q.notes + 1, sizeof(OpenNote) * (q.count - 1));
    --q.count;
    const uint16_t part = partOf(m, track, channel);
    m->notes.push({n.start, tick > n.start ? tick : n.start + 1, part, key, n.velocity});
    ++m->parts.data[part].noteCount;
}

void lyricCandidate(MidiParse* m, const uint8_t* p, uint64_t n, uint16_t track, uint64_t tick, uint8_t fromText) {
    ParsedLyric l{};
    l.tick = tick;
    l.track = track;
    l.fromText = fromText;
    uint32_t held = 0;
    bool stopped = false;
    for (uint64_t i = 0; i < n; ++i) {
        const uint8_t c = p[i];
        if (c == 0) break;  // the syllable is a terminated text: a NUL ends it
        if (c == 0x0D || c == 0x0A || c == 0x2F || c == 0x5C) continue;
        if (held == 0 && c == ' ') continue;
        if (held == 22) {
            stopped = true;
            break;
        }
        l.text[held++] = char(c);
    }
    if (stopped) {
        // Drop an incomplete UTF-8 sequence at the cut.
        uint32_t lead = held;
        while (lead > 0 && (uint8_t(l.text[lead - 1]) & 0xC0) == 0x80) --lead;
        if (lead > 0 && (uint8_t(l.text[lead - 1]) & 0x80)) {
            const uint8_t b = uint8_t(l.text[lead - 1]);
            const uint32_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            if (held - (lead - 1) < need) held = lead - 1;
        }
    }
    l.text[held] = 0;
    while (held > 0 && l.text[held - 1] == ' ') l.text[--held] = 0;
    if (held > 0 && l.text[held - 1] == '-') {
        l.text[--held] = 0;
        l.hyphen = 1;
    }
    if (held == 0) return;
    m->lyrics.push(l);
}

// One MTrk chunk; 0, or 3 for a damaged meta event or a data byte without status.
int32_t parseTrack(MidiParse* m, const uint8_t* p, const uint8_t* end, uint16_t track) {
    uint64_t tick = 0;
    uint8_t status = 0;
    int32_t result = 0;
    for (;;) {
        if (p >= end) break;
        uint64_t delta;
        const Vlq d = readVlq(p, end, &p, &delta);
        if (d == Vlq::kMalformed) break;
        tick += delta;
        if (d == Vlq::kCut) break;
        if (p >= end) break;
        const uint8_t b = *p++;
        if (b == 0xF0 || b == 0xF7) {
            uint64_t n;
            if (readVlq(p, end, &p, &n) != Vlq::kOk || n > uint64_t(end - p)) break;
            p += n;
            continue;
        }
        if (b == 0xFF) {
            if (p >= end) {
                result = kMidiDamaged;
                break;
            }
            const uint8_t type = *p++;
            uint64_t n;
            if (readVlq(p, end, &p, &n) != Vlq::kOk || n > uint64_t(end - p)) {
                result = kMidiDamaged;
                break;
            }
            const uint8_t* body = p;
            p += n;
            if (type == 0x2F) break;
            if (type == 0x51 && n == 3) {
                const uint32_t v = uint32_t(body[0]) << 16 | uint32_t(body[1]) << 8 | body[2];
                if (v) m->tempos.push({tick, v, m->order++});
            } else if (type == 0x58 && n >= 2) {
                m->meters.push({tick, uint32_t(body[0]) | uint32_t(body[1]) << 8, m->order++});
            } else if (type == 0x59 && n == 2) {
                const int8_t sharps = int8_t(body[0]);
                if (sharps >= -7 && sharps <= 7)
                    m->keys.push({tick, uint32_t(sharps + 7) + (body[1] ? 256u : 0u), m->order++});
            } else if (type == 0x06 && n > 0) {
                ParsedMarker mk{};
                mk.tick = tick;
                std::memcpy(mk.name, body, n < 47 ? n : 47);
                m->markers.push(mk);
            } else if (type == 0x03) {
                char* slot = m->names.data[track].name;
                if (slot[0] == 0 && n > 0) std::memcpy(slot, body, n < 47 ? n : 47);
            } else if (type == 0x01 && n > 0) {
                if (body[0] == 0x40)
                    m->karaoke = 1;
                else
                    lyricCandidate(m, body, n, track, tick, 1);
            } else if (type == 0x05 && n > 0) {
                lyricCandidate(m, body, n, track, tick, 0);
            }
            continue;
        }
        uint8_t first;
        if (b >= 0x80) {
            status = b;
            if (p >= end) break;
            first = *p++ & 0x7F;
        } else {
            if (!status) {
                result = kMidiDamaged;
                break;
            }
            first = b;
        }
        const uint8_t kind = status & 0xF0;
        const uint8_t channel = status & 0x0F;
        uint8_t second = 0;
        const bool one = kind == 0xC0 || kind == 0xD0;
        if (!one) {
            if (p >= end) break;
            second = *p++ & 0x7F;
        }
        if (status >= 0xF0) continue;
        if (kind == 0x90 && second > 0) {
            OpenQueue& q = m->open[channel][first];
            if (q.count == 8) closeNote(m, track, channel, first, tick);
            q.notes[q.count++] = {tick, second};
        } else if (kind == 0x80 || kind == 0x90) {
            closeNote(m, track, channel, first, tick);
        } else if (kind == 0xC0) {
            const uint16_t part = partOf(m, track, channel);
            if (m->parts.data[part].program == 255) m->parts.data[part].program = first;
            m->controls.push({tick, part, 0xC0, first, 0, m->order++});
        } else if (kind == 0xB0) {
            const uint16_t part = partOf(m, track, channel);
            MidiPart& pt = m->parts.data[part];
            if (first == 7 && pt.volume < 0) pt.volume = second;
            if (first == 10 && pt.pan < 0) pt.pan = second;
            m->controls.push({tick, part, 0xB0, first, second, m->order++});
        } else if (kind == 0xD0) {
            m->controls.push({tick, partOf(m, track, channel), 0xD0, first, 0, m->order++});
        } else if (kind == 0xE0) {
            m->controls.push({tick, partOf(m, track, channel), 0xE0, first, second, m->order++});
        }
    }
    for (uint8_t c = 0; c < 16; ++c)
        for (uint8_t k = 0; k < 128; ++k)
            while (m->open[c][k].count) closeNote(m, track, c, k, tick);
    return result;
}

}  // namespace

int32_t parseMidiFile(const uint8_t* data, uint64_t length, MidiParse* m) {
    if (length < 14 || std::memcmp(data, "MThd", 4) != 0) return kMidiNotMidi;
    const uint32_t headerLength = be32(data + 4);
    if (headerLength < 6) return kMidiDamaged;
    if (be16(data + 8) > 1) return kMidiUnsupported;
    const uint32_t trackCount = be16(data + 10);
    const uint32_t division = be16(data + 12);
    if (division == 0 || (division & 0x8000)) return kMidiUnsupported;
    m->division = division;
    uint64_t at = 8 + uint64_t(headerLength);
    uint32_t tracks = 0;
    while (tracks < trackCount && at <= length && length - at >= 8) {
        const uint8_t* chunk = data + at;
        const uint64_t size = be32(chunk + 4);
        if (size > length - at - 8) return kMidiDamaged;
        at += 8 + size;
        if (std::memcmp(chunk, "MTrk", 4) != 0) continue;
        m->names.pushZeroed(1);
        std::memset(m->open, 0, sizeof m->open);
        const int32_t r = parseTrack(m, chunk + 8, chunk + 8 + size, uint16_t(tracks));
        ++tracks;
        if (r) return r;
    }
    return m->notes.count ? 0 : kMidiNothingToImport;
}

}  // namespace kv
