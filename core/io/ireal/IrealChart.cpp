#include <cstring>

#include "core/io/ireal/IrealChart.h"

// The plain chord string of a chart, read left to right into bars of up to
// eight chords laid out over the bar's slots.

namespace kv {

namespace {

constexpr uint32_t kMaxToken = 31;
constexpr uint32_t kMaxComment = 63;
constexpr uint32_t kMaxRaiseSteps = 64;

bool isRoot(char c) { return c >= 'A' && c <= 'G'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

void copyText(char* out, uint32_t size, const char* text) {
    uint32_t n = uint32_t(std::strlen(text));
    if (n > size - 1) {
        n = size - 1;
        while (n && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(out, text, n);
    out[n] = 0;
}

// Chord slots of a bar in a meter.
uint8_t slotCount(uint8_t numerator, uint8_t denominator) {
    if (denominator < 8) return numerator ? numerator : 4;
    return numerator == 0 || numerator == 12 ? 4 : numerator;
}

// The chords of `from` with extra slots that keep its layout.
void takeChords(IrealBuilder* b, const IrealBar& from) {
    b->bar.chordCount = from.chordCount;
    std::memcpy(b->bar.chords, from.chords, sizeof from.chords);
    for (uint32_t i = 0; i < from.chordCount; ++i) {
        const uint32_t end = i + 1 < from.chordCount ? from.chordSlot[i + 1] : from.slots;
        b->extra[i] = uint8_t(end > from.chordSlot[i] ? end - from.chordSlot[i] - 1 : 0);
        b->smallChord[i] = 0;
    }
}

// Length of the chord token at s (root, accidental, quality, *text*, bass).
uint32_t chordTokenLength(const char* s) {
    uint32_t i = 1;
    if (s[i] == 'b' || s[i] == '#') ++i;
    for (;;) {
        if (std::strncmp(s + i, "alt", 3) == 0 || std::strncmp(s + i, "add", 3) == 0 ||
            std::strncmp(s + i, "sus", 3) == 0) {
            i += 3;
        } else if (s[i] && std::strchr("+-^hob#0123456789", s[i])) {
            ++i;
        } else {
            break;
        }
    }
    if (s[i] == '*') {
        const char* close = std::strchr(s + i + 1, '*');
        if (close) i = uint32_t(close - s) + 1;
    }
    if (s[i] == '/' && isRoot(s[i + 1])) {
        i += 2;
        if (s[i] == 'b' || s[i] == '#') ++i;
    }
    return i;
}

// A comment's instruction: jumps, fine and repeat counts.
void readComment(IrealBuilder* b, const char* text, uint32_t length) {
    char c[kMaxComment + 1];
    uint32_t n = length < kMaxComment ? length : kMaxComment;
    uint32_t a = 0;
    while (a < n && text[a] == ' ') ++a;
    while (n > a && text[n - 1] == ' ') --n;
    for (uint32_t i = a; i < n; ++i) c[i - a] = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
    c[n - a] = 0;
    if (!b->open) openIrealBar(b);
    static const char* kJumps[] = {"d.c. al coda", "d.s. al coda", "d.c. al fine", "d.s. al fine"};
    for (uint8_t j = 0; j < 4; ++j)
        if (std::strstr(c, kJumps[j])) {
            b->bar.jump = uint8_t(j + 1);
            return;
        }
    if (std::strcmp(c, "fine") == 0) {
        b->bar.fine = 1;
        return;
    }
    for (uint32_t i = 0; c[i]; ++i) {
        if (!isDigit(c[i]) || (i > 0 && isDigit(c[i - 1]))) continue;
        uint32_t v = 0, e = i;
        while (isDigit(c[e]) && v < 1000) v = v * 10 + uint32_t(c[e++] - '0');
        while (isDigit(c[e])) ++e;
        if (c[e] == 'x' && v >= 2 && v <= 16) {
            b->bar.repeatCount = uint8_t(v);
            return;
        }
    }
}

// An invisible chord: the last chord again, its bass replaced when one
// follows. Answers the bytes of that bass, read even when nothing is added.
uint32_t addInvisibleChord(IrealBuilder* b, const char* s) {
    uint32_t used = 0;
    char bass[12] = {};
    if (s[0] == '/' && isRoot(s[1])) {
        bass[0] = '/';
        bass[1] = s[1];
        used = 2;
        if (s[2] == 'b' || s[2] == '#') {
            std::strcat(bass, s[2] == 'b' ? "\xE2\x99\xAD" : "\xE2\x99\xAF");
            used = 3;
        }
    }
    if (!b->lastChord[0]) return used;
    char text[kIrealChordText];
    copyText(text, sizeof text, b->lastChord);
    if (used) {
        char* slash = std::strchr(text, '/');
        if (slash) *slash = 0;
        if (std::strlen(text) + std::strlen(bass) < sizeof text) std::strcat(text, bass);
    }
    addIrealChord(b, text);
    return used;
}

}  // namespace

void openIrealBar(IrealBuilder* b) {
    std::memset(&b->bar, 0, sizeof b->bar);
    b->bar.numerator = b->numerator;
    b->bar.denominator = b->denominator;
    b->bar.ending = b->ending;
    std::memcpy(b->bar.label, b->pendingLabel, sizeof b->bar.label);
    std::memset(b->pendingLabel, 0, sizeof b->pendingLabel);
    std::memset(b->extra, 0, sizeof b->extra);
    std::memset(b->smallChord, 0, sizeof b->smallChord);
    b->open = 1;
}

void addIrealChord(IrealBuilder* b, const char* text) {
    if (!b->open) openIrealBar(b);
    if (b->bar.chordCount >= kIrealChordsPerBar) return;
    const uint32_t i = b->bar.chordCount++;
    copyText(b->bar.chords[i], kIrealChordText, text);
    b->extra[i] = 0;
    b->smallChord[i] = b->small;
    if (std::strcmp(text, "N.C.") != 0) copyText(b->lastChord, sizeof b->lastChord, text);
}

void closeIrealBar(IrealBuilder* b) {
    if (!b->open) return;
    b->open = 0;
    IrealBar& bar = b->bar;
    Array<IrealBar>& bars = *b->bars;
    if (bar.chordCount) {
        const uint8_t c = slotCount(bar.numerator, bar.denominator);
        if (bar.chordCount > c) bar.chordCount = c;
        uint32_t weight[kIrealChordsPerBar], sum = 0;
        for (uint32_t i = 0; i < bar.chordCount; ++i) sum += weight[i] = 1u + b->extra[i];
        for (uint32_t i = 0; sum > c; i = (i + 1) % bar.chordCount)
            if (weight[i] > 1) {
                --weight[i];
                --sum;
            }
        for (uint32_t step = 0, i = 0; sum < c && step < kMaxRaiseSteps; ++step, i = (i + 1) % bar.chordCount)
            if (!b->smallChord[i]) {
                ++weight[i];
                ++sum;
            }
        uint32_t slot = 0;
        for (uint32_t i = 0; i < bar.chordCount; ++i) {
            bar.chordSlot[i] = uint8_t(slot);
            slot += weight[i];
        }
        for (uint32_t i = bar.chordCount; i < kIrealChordsPerBar; ++i) std::memset(bar.chords[i], 0, kIrealChordText);
        bar.slots = c;
        bars.push(bar);
        if (b->twoBarRepeat) --b->twoBarRepeat;
        return;
    }
    if (b->twoBarRepeat && bars.count >= 2) {
        const IrealBar& from = bars[bars.count - 2];
        bar.chordCount = from.chordCount;
        std::memcpy(bar.chords, from.chords, sizeof bar.chords);
        std::memcpy(bar.chordSlot, from.chordSlot, sizeof bar.chordSlot);
        bar.slots = from.slots;
        bars.push(bar);
        b->twoBarRepeat = 0;
        return;
    }
    if (!bars.count) return;
    IrealBar& last = bars.data[bars.count - 1];
    last.repeatEnd |= bar.repeatEnd;
    last.finalBar |= bar.finalBar;
    last.sectionEnd |= bar.sectionEnd;
    if (bar.repeatCount) last.repeatCount = bar.repeatCount;
    if (bar.jump) last.jump = bar.jump;
    if (bar.fine) last.fine = bar.fine;
}

bool parseIrealChart(const char* chords, Array<IrealBar>* bars) {
    bars->clear();
    IrealBuilder b{};
    b.bars = bars;
    b.numerator = 4;
    b.denominator = 4;
    const char* s = chords ? chords : "";
    while (*s) {
        const char c = *s;
        if (c == '*') {
            if (!s[1]) break;
            char label[12] = {};
            if (s[1] == 'V' || s[1] == 'v') copyText(label, sizeof label, "Verse");
            else if (s[1] == 'i') copyText(label, sizeof label, "Intro");
            else label[0] = s[1];
            if (b.open && !b.bar.chordCount) std::memcpy(b.bar.label, label, sizeof label);
            else std::memcpy(b.pendingLabel, label, sizeof label);
            s += 2;
        } else if (c == '<') {
            const char* close = std::strchr(s + 1, '>');
            if (!close) break;
            readComment(&b, s + 1, uint32_t(close - s - 1));
            s = close + 1;
        } else if (isRoot(c)) {
            const uint32_t length = chordTokenLength(s);
            char token[kMaxToken + 1];
            uint32_t n = 0;
            for (uint32_t i = 0; i < length && i < kMaxToken; ++i)
                if (s[i] != '*') token[n++] = s[i];
            while (n && token[n - 1] == ' ') --n;
            token[n] = 0;
            char text[kIrealChordText];
            irealChordText(token, text, sizeof text);
            addIrealChord(&b, text);
            s += length;
            if (*s == '(') {
                const char* close = std::strchr(s, ')');
                s = close ? close + 1 : s + std::strlen(s);
            }
        } else if (c == 'N' && s[1] >= '1' && s[1] <= '9') {
            b.ending = uint8_t(s[1] - '0');
            if (!b.open) openIrealBar(&b);
            b.bar.ending = b.ending;
            s += 2;
        } else if (c == 'T' && isDigit(s[1]) && isDigit(s[2])) {
            const bool twelve = s[1] == '1' && s[2] == '2';
            b.numerator = twelve ? 12 : uint8_t(s[1] - '0');
            b.denominator = twelve ? 8 : uint8_t(s[2] - '0');
            if (b.open && !b.bar.chordCount) {
                b.bar.numerator = b.numerator;
                b.bar.denominator = b.denominator;
            }
            s += 3;
        } else if (c == '|' || c == '[' || c == '{') {
            closeIrealBar(&b);
            openIrealBar(&b);
            if (c == '{') b.bar.repeatStart = 1;
            ++s;
        } else if (c == ']' || c == 'Z' || c == '}') {
            if (!b.open) openIrealBar(&b);
            if (c == ']') b.bar.sectionEnd = 1;
            if (c == 'Z') b.bar.finalBar = 1;
            if (c == '}') b.bar.repeatEnd = 1;
            if (c != '}') b.ending = 0;
            closeIrealBar(&b);
            ++s;
        } else if (c == ' ' || c == 'p') {
            if (b.open && b.bar.chordCount) {
                ++b.extra[b.bar.chordCount - 1];
                ++s;
            } else if (c == 'p' && b.open) {
                s += 1 + addInvisibleChord(&b, s + 1);
            } else {
                ++s;
            }
        } else if (c == 'W') {
            s += 1 + addInvisibleChord(&b, s + 1);
        } else if (c == 'n') {
            addIrealChord(&b, "N.C.");
            ++s;
        } else if (c == 's' || c == 'l') {
            b.small = c == 's';
            ++s;
        } else if (c == 'x') {
            if (!b.open) openIrealBar(&b);
            if (bars->count) takeChords(&b, (*bars)[bars->count - 1]);
            ++s;
        } else if (c == 'r') {
            if (!b.open) openIrealBar(&b);
            if (bars->count >= 2) {
                takeChords(&b, (*bars)[bars->count - 2]);
                b.twoBarRepeat = 2;  // this bar, then the next one that closes empty
            }
            ++s;
        } else if (c == 'S' || c == 'Q') {
            if (!b.open) openIrealBar(&b);
            if (c == 'S') b.bar.segno = 1;
            else b.bar.coda = 1;
            ++s;
        } else {
            ++s;
        }
    }
    closeIrealBar(&b);
    return bars->count > 0;
}

}  // namespace kv
