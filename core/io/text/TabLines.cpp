#include "core/io/text/TabLines.h"

#include <cstring>

#include "core/model/ChordParse.h"
#include "core/model/DrumPieces.h"

namespace kv {

namespace {

constexpr uint32_t kNameChars = 6;
constexpr uint32_t kMinBody = 4;
constexpr uint32_t kFoldBytes = 47;   // working copies of repeat texts and labels
constexpr uint32_t kLabelBytes = 47;
constexpr uint32_t kWordBytes = 31;
constexpr uint32_t kDrumNameChars = 7;
constexpr uint32_t kFewestRepeats = 2;
constexpr uint32_t kMostRepeats = 64;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool isBodyChar(char c) {
    static const char kOthers[] = "hpbrsHPBRS/\\~xXoO()<>[]^v.*=:tTgf#@ +";
    return c == '-' || c == '|' || isDigit(c) || (c != 0 && std::strchr(kOthers, c) != nullptr);
}

// Bytes of a UTF-8 sequence from its lead byte (1 for anything else).
uint32_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The longest start of text[0, n) that does not end inside a UTF-8 sequence.
uint32_t wholeCharacters(const char* text, uint32_t n) {
    if (n == 0) return 0;
    uint32_t start = n - 1;
    for (uint32_t back = 0; back < 3 && start > 0 && isContinuation(uint8_t(text[start])); ++back) --start;
    const unsigned char lead = uint8_t(text[start]);
    if (lead < 0x80) return n;
    return start + sequenceLength(lead) <= n ? n : start;
}

bool startsWith(const char* text, uint32_t length, const char* word) {
    const uint32_t n = uint32_t(std::strlen(word));
    return length >= n && std::memcmp(text, word, n) == 0;
}

bool contains(const char* text, const char* word) { return std::strstr(text, word) != nullptr; }

// Reads a run of digits (value held at 1000 so long runs cannot overflow).
uint32_t readNumber(const char* text, uint32_t length, uint32_t* at) {
    uint32_t value = 0;
    while (*at < length && isDigit(text[*at])) {
        value = value * 10 + uint32_t(text[*at] - '0');
        if (value > 1000) value = 1000;
        ++*at;
    }
    return value;
}

}  // namespace

bool classifyTabLine(const char* text, uint64_t length, uint32_t lineIndex, TabLine* out) {
    std::memset(out, 0, sizeof *out);
    out->line = lineIndex;
    uint64_t i = 0;
    while (i < length && isBlank(text[i])) ++i;
    if (i == length) return false;

    if (isLetter(text[i])) {
        uint32_t n = 0;
        out->name[n++] = text[i++];
        while (n < kNameChars && i < length && (isLetter(text[i]) || isDigit(text[i]) || text[i] == '#'))
            out->name[n++] = text[i++];
        if (n == kNameChars && i < length && isLetter(text[i])) {
            std::memset(out->name, 0, sizeof out->name);
            return false;  // a word, not a string name
        }
        while (i < length && text[i] == ' ') ++i;
    }
    const bool palmMute = lower(out->name[0]) == 'p' && lower(out->name[1]) == 'm';
    if (palmMute || std::strcmp(out->name, "LR") == 0) return false;
    if (i == length || (text[i] != '-' && text[i] != '|' && text[i] != ':')) return false;

    while (i < length && (text[i] == '|' || text[i] == ':')) ++i;
    const uint64_t bodyStart = i;
    uint64_t end = length;
    while (end > bodyStart && isBlank(text[end - 1])) --end;

    uint64_t bodyEnd = end;
    uint64_t lastBar = end;
    for (uint64_t j = end; j > bodyStart; --j)
        if (text[j - 1] == '|') {
            lastBar = j - 1;
            break;
        }
    if (lastBar < end) {
        uint32_t dashes = 0;
        for (uint64_t j = lastBar + 1; j < end; ++j) dashes += text[j] == '-';
        if (dashes <= 1) {
            out->repeatCount = repeatCountOf(text + lastBar + 1, end - lastBar - 1);
            bodyEnd = lastBar;
            while (bodyEnd > bodyStart && text[bodyEnd - 1] == '|') --bodyEnd;
        }
    }
    if (bodyEnd < bodyStart + kMinBody || bodyEnd - bodyStart > UINT32_MAX) return false;

    uint64_t n = 0, dashes = 0, allowed = 0;
    for (uint64_t j = bodyStart; j < bodyEnd; ++j) {
        const char c = text[j];
        if (uint8_t(c) >= 0x80) return false;
        if (c == ' ') continue;
        ++n;
        dashes += c == '-';
        allowed += isBodyChar(c);
    }
    if (dashes < 3 || 4 * dashes < n || 10 * allowed < 9 * n) return false;
    out->bodyStart = uint32_t(bodyStart);
    out->bodyLength = uint32_t(bodyEnd - bodyStart);
    return true;
}

bool looksLikeTextTab(const char* text, uint64_t length) {
    if (!text) return false;
    bool previous = false;
    uint32_t index = 0;
    uint64_t start = 0;
    while (start <= length) {
        uint64_t end = start;
        while (end < length && text[end] != '\n') ++end;
        uint64_t lineEnd = end;
        if (end < length && lineEnd > start && text[lineEnd - 1] == '\r') --lineEnd;
        TabLine line;
        const bool tab = classifyTabLine(text + start, lineEnd - start, index++, &line);
        if (tab && previous) return true;
        previous = tab;
        if (end == length) break;
        start = end + 1;
    }
    return false;
}

uint32_t repeatCountOf(const char* text, uint64_t length) {
    char folded[kFoldBytes + 1];
    uint32_t n = 0;
    for (uint64_t i = 0; i < length && n < kFoldBytes; ++i) {
        const char c = text[i];
        if (isBlank(c) || std::strchr("()*.:[]", c) != nullptr) continue;
        folded[n++] = lower(c);
    }
    folded[n] = 0;
    const char* p = folded;
    uint32_t left = n;
    if (startsWith(p, left, "repeat")) p += 6, left -= 6;
    if (startsWith(p, left, "play")) p += 4, left -= 4;

    uint32_t at = 0;
    uint32_t value = 0;
    if (left > 1 && p[0] == 'x' && isDigit(p[1])) {
        at = 1;
        value = readNumber(p, left, &at);
        if (at != left) return 0;
    } else if (left > 0 && isDigit(p[0])) {
        value = readNumber(p, left, &at);
        const char* rest = p + at;
        if (std::strcmp(rest, "x") != 0 && std::strcmp(rest, "times") != 0) return 0;
    } else {
        return 0;
    }
    return value >= kFewestRepeats && value <= kMostRepeats ? value : 0;
}

uint32_t splitWords(const char* text, uint64_t length, TabWord* out) {
    uint32_t stored = 0;
    uint32_t column = 0;
    uint64_t i = 0;
    while (i < length) {
        if (isBlank(text[i])) {
            ++column;
            ++i;
            continue;
        }
        const uint64_t start = i;
        const uint32_t wordColumn = column;
        while (i < length && !isBlank(text[i])) {
            if (!isContinuation(uint8_t(text[i]))) ++column;
            ++i;
        }
        if (stored < kMaxTabWords) {
            TabWord& w = out[stored++];
            std::memset(&w, 0, sizeof w);
            w.column = wordColumn;
            const uint32_t n = wholeCharacters(text + start, uint32_t(i - start < kWordBytes ? i - start : kWordBytes));
            std::memcpy(w.text, text + start, n);
        }
    }
    return stored;
}

bool isChordLine(const TabWord* words, uint32_t count) {
    bool chord = false;
    for (uint32_t i = 0; i < count; ++i) {
        const char* w = words[i].text;
        if (!std::strcmp(w, "%") || !std::strcmp(w, "-") || !std::strcmp(w, "|") || !std::strcmp(w, "||")) continue;
        if (!std::strcmp(w, "N.C.") || !std::strcmp(w, "NC")) {
            chord = true;
            continue;
        }
        int32_t root = 0, bass = 0;
        uint32_t intervals = 0;
        if (!parseChord(w, &root, &bass, &intervals)) return false;
        chord = true;
    }
    return chord;
}

int32_t guessLabel(const char* text, uint64_t length, char name[48]) {
    name[0] = 0;
    uint64_t start = 0;
    while (start < length && isBlank(text[start])) ++start;
    if (start == length) return kTabLabelNone;
    uint64_t end = length;
    while (end > start && (isBlank(text[end - 1]) || text[end - 1] == ':')) --end;
    if (end == start) return kTabLabelNone;
    bool bracketed = false;
    if (end - start > 1 && text[start] == '[' && text[end - 1] == ']') {
        ++start;
        --end;
        bracketed = true;
    }
    if (end - start > kLabelBytes) return kTabLabelNone;
    const uint32_t n = uint32_t(end - start);
    std::memcpy(name, text + start, n);
    name[n] = 0;

    char folded[kLabelBytes + 1];
    uint32_t spaces = 0;
    for (uint32_t i = 0; i < n; ++i) {
        folded[i] = lower(name[i]);
        spaces += name[i] == ' ';
    }
    folded[n] = 0;
    static const char* const kPartWords[] = {"guitar", "gtr",   "bass",  "drum",     "track", "lead",
                                             "rhythm", "acoustic", "keys", "piano", "uke",   "ukulele",
                                             "banjo",  "mandolin", "perc", "electric"};
    for (const char* word : kPartWords)
        if (contains(folded, word)) return kTabLabelPart;
    if (bracketed || (n < 25 && spaces + 1 < 5)) return kTabLabelSection;
    return kTabLabelNone;
}

int32_t drumPieceFromName(const char* name) {
    if (!name) return -1;
    char folded[kDrumNameChars + 1];
    uint32_t n = 0;
    while (n < kDrumNameChars && name[n]) {
        folded[n] = lower(name[n]);
        ++n;
    }
    folded[n] = 0;
    if (n == 0) return -1;
    struct Alias {
        const char* names;  // space-separated
        int32_t piece;
    };
    static const Alias kAliases[] = {
        {"hh h hat ch oh", 2}, {"sd s sn snr", 3},  {"bd b k kd kk", 7}, {"cc c cr c1", 0},
        {"c2", 11},            {"rc r rd ri", 1},   {"t1 ht t", 4},      {"t2 mt", 5},
        {"t3 ft f lt", 6},     {"hf ph fh hp", 8},  {"ch1 cn", 9},       {"spl sp", 10},
    };
    for (const Alias& alias : kAliases) {
        const char* p = alias.names;
        while (*p) {
            const char* e = p;
            while (*e && *e != ' ') ++e;
            if (uint32_t(e - p) == n && std::memcmp(p, folded, n) == 0) return alias.piece;
            p = *e ? e + 1 : e;
        }
    }
    for (uint32_t piece = 0; piece < 52; ++piece) {
        const DrumPiece* d = drumPiece(piece);
        if (!d || !d->label) continue;
        uint32_t k = 0;
        while (k < n && d->label[k] && lower(d->label[k]) == folded[k]) ++k;
        if (k == n && d->label[k] == 0) return int32_t(piece);
    }
    return -1;
}

}  // namespace kv
