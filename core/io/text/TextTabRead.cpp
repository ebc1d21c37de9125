#include "core/io/text/TextTabRead.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/io/text/TabLines.h"
#include "core/model/ChordParse.h"
#include "core/model/Document.h"
#include "core/model/DrumPieces.h"

// Plain-text tab to tracks and notes: systems of adjacent tab lines, a tuning
// from the line names, and a rhythm from where the characters stand.

namespace kv {

namespace {

constexpr int64_t kBar = 3840;
constexpr int64_t kEighth = 480;
constexpr int64_t kShortest = 240;
constexpr uint32_t kMaxSystemLines = 12;
constexpr uint32_t kMaxSegments = 256;
constexpr uint64_t kMaxText = 4294967280ull;
constexpr uint32_t kMaxTracks = 64;

struct Line {
    uint64_t start;
    uint32_t length;
};

struct Token {
    uint32_t line;
    uint32_t column;
    int32_t fret;  // drums: technique
    uint32_t articulations;
    uint16_t bend;
    uint16_t release;
    uint8_t hasBend;
    uint8_t hasRelease;
    uint8_t legato;
    uint8_t piece;
    int64_t time;  // -1 none
};

struct TabTrack {
    char name[48];
    uint8_t drums;
    uint8_t lines;
    uint8_t bass;
    uint8_t tuning[16];
    uint32_t barCursor;
    uint8_t pieces[16];  // drums: the lanes, in the order met
    uint8_t pieceCount;
};

struct PendingNote {
    uint32_t track;
    uint32_t column;  // in the system's bodies, for lyrics
    char lyric[23];
    uint8_t hyphen;
    uint8_t hasLyric;
    int64_t start;
    int64_t length;
    uint8_t string;  // drums: piece, made a lane later
    int8_t fret;     // drums: technique
    uint8_t velocity;
    uint32_t articulations;
    uint8_t hasBend;
    uint8_t hasRelease;
    uint16_t bend;
    uint16_t release;
};

struct PendingChord {
    uint32_t track;
    int64_t start;
    char name[24];
};

struct PendingMarker {
    int64_t tick;
    char name[48];
};

struct Reader {
    const char* text;
    Array<Line> lines;
    Array<TabTrack> tracks;
    Array<PendingNote> notes;
    Array<PendingChord> chords;
    Array<PendingMarker> markers;
    Array<Token> tokens;
    TextTabReport report;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A pitch class from a line name, with its octave when written: -1 for a
// name that is no note name.
int32_t nameClass(const char* name, int32_t* octave) {
    *octave = -1;
    static const int32_t kClasses[] = {9, 11, 0, 2, 4, 5, 7};
    char c = name[0];
    if (c >= 'a' && c <= 'g') c = char(c - 'a' + 'A');
    if (c < 'A' || c > 'G') return -1;
    int32_t pc = kClasses[c - 'A'];
    uint32_t i = 1;
    if (name[i] == '#') {
        ++pc;
        ++i;
    } else if (name[i] == 'b') {
        if (name[i + 1] == 'b') return -1;
        --pc;
        ++i;
    }
    if (isDigit(name[i])) *octave = name[i++] - '0';
    if (name[i]) return -1;
    return (pc + 12) % 12;
}

uint8_t clampPitch(int32_t p) { return uint8_t(p < 0 ? 0 : p > 127 ? 127 : p); }

// Tuning of a strings system; answers whether it is in the bass register.
bool systemTuning(const TabLine* lines, uint32_t n, uint8_t* tuning) {
    int32_t classes[kMaxSystemLines], octaves[kMaxSystemLines];
    bool named = true;
    for (uint32_t i = 0; i < n; ++i) {
        classes[i] = nameClass(lines[i].name, &octaves[i]);
        named = named && classes[i] >= 0;
    }
    if (!named) {
        static const uint8_t kGuitar[] = {64, 59, 55, 50, 45, 40, 35, 30};
        static const uint8_t kBass[] = {43, 38, 33, 28, 23};
        const bool bass = n == 4 || n == 5;
        for (uint32_t i = 0; i < n; ++i) tuning[i] = bass ? kBass[i] : kGuitar[i];
        return bass;
    }
    const bool bass = (n == 4 || n == 5) && classes[0] == 7 && classes[1] == 2;
    const int32_t base = bass ? 36 : 57;
    int32_t above = 0;
    for (uint32_t i = 0; i < n; ++i) {
        int32_t p;
        if (octaves[i] >= 0) {
            p = 12 * (octaves[i] + 1) + classes[i];
        } else if (i == 0) {
            int32_t up = ((classes[i] - base) % 12 + 12) % 12;
            p = base + (up ? up : 12);
        } else {
            int32_t down = ((above - classes[i]) % 12 + 12) % 12;
            p = above - (down ? down : 12);
        }
        tuning[i] = clampPitch(p);
        above = tuning[i];
    }
    return bass;
}

// Reads the note tokens of one strings line's body.
void stringTokens(Reader* r, const char* body, uint32_t length, uint32_t line) {
    uint32_t i = 0;
    while (i < length) {
        const char c = body[i];
        Token t{};
        t.line = line;
        t.time = -1;
        if (c == 'x' || c == 'X') {
            t.column = i;
            t.articulations = ArticulationBit::kDeadNote;
            r->tokens.push(t);
            ++i;
            continue;
        }
        if (!isDigit(c)) {
            ++i;
            continue;
        }
        t.column = i;
        int32_t fret = c - '0';
        uint32_t j = i + 1;
        if (j < length && isDigit(body[j]) && fret * 10 + (body[j] - '0') <= 36) fret = fret * 10 + (body[j++] - '0');
        t.fret = fret;
        if (i > 0) {
            const char before = body[i - 1];
            const bool afterDigit = i > 1 && isDigit(body[i - 2]);
            if (before == '/' && !afterDigit) t.articulations |= ArticulationBit::kSlideIn;
            if (before == '\\' && !afterDigit) t.articulations |= ArticulationBit::kSlideIn | ArticulationBit::kSlideInAbove;
            if (before == 't' || before == 'T') t.articulations |= ArticulationBit::kTap;
            if (before == '(' && j < length && body[j] == ')') {
                t.articulations |= ArticulationBit::kGhost;
                ++j;
            } else if ((before == '[' || before == '<') && j < length && (body[j] == ']' || body[j] == '>')) {
                t.articulations |= ArticulationBit::kHarmonic;
                ++j;
            }
        }
        // Suffixes, in any order.
        bool more = true;
        while (more && j < length) {
            const char s = body[j];
            const bool digitNext = j + 1 < length && isDigit(body[j + 1]);
            if ((s == 'h' || s == 'H' || s == 'p' || s == 'P') && digitNext) {
                t.legato = 1;
                ++j;
                more = false;
            } else if ((s == '/' || s == '\\' || s == 's' || s == 'S') && digitNext) {
                t.articulations |= ArticulationBit::kSlideToNext;
                ++j;
                more = false;
            } else if (s == '/') {
                t.articulations |= ArticulationBit::kSlideOut | ArticulationBit::kSlideOutUp;
                ++j;
            } else if (s == '\\') {
                t.articulations |= ArticulationBit::kSlideOut;
                ++j;
            } else if (s == 'b' || s == 'B') {
                ++j;
                int32_t target = -1;
                if (j < length && isDigit(body[j])) {
                    target = body[j++] - '0';
                    if (j < length && isDigit(body[j])) target = target * 10 + (body[j++] - '0');
                }
                t.hasBend = 1;
                t.bend = uint16_t(target > fret ? (target - fret) * 100 : 200);
                if (j < length && (body[j] == 'r' || body[j] == 'R')) {
                    ++j;
                    int32_t to = fret;
                    if (j < length && isDigit(body[j])) {
                        to = body[j++] - '0';
                        if (j < length && isDigit(body[j])) to = to * 10 + (body[j++] - '0');
                    }
                    t.hasRelease = 1;
                    t.release = uint16_t(to > fret ? (to - fret) * 100 : 0);
                }
            } else if (s == '~') {
                while (j < length && body[j] == '~') ++j;
                t.articulations |= ArticulationBit::kVibrato;
            } else {
                more = false;
            }
        }
        r->tokens.push(t);
        // A legato or slide letter is left for the next note, which starts at its digit.
        i = j;
    }
}

void drumTokens(Reader* r, const char* body, uint32_t length, uint32_t line, int32_t piece) {
    for (uint32_t i = 0; i < length; ++i) {
        const char c = body[i];
        if (c == ' ' || c == '-' || c == '.' || c == ':' || c == '|' || isDigit(c)) continue;
        if (piece < 0) {
            ++r->report.drumHitsDropped;
            continue;
        }
        const DrumPiece& p = *drumPiece(uint32_t(piece));
        const char folded = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        int32_t technique = 0;
        for (uint32_t k = 0; k < p.techniqueCount; ++k)
            if (p.techniques[k].letter == folded) technique = int32_t(k);
        Token t{};
        t.line = line;
        t.column = i;
        t.fret = technique;
        t.piece = uint8_t(piece);
        t.time = -1;
        if (c >= 'A' && c <= 'Z') t.articulations = ArticulationBit::kAccent;
        r->tokens.push(t);
    }
}

bool isBlankLine(const Reader* r, uint32_t index) {
    const Line& l = r->lines[index];
    for (uint32_t k = 0; k < l.length; ++k)
        if (r->text[l.start + k] != ' ' && r->text[l.start + k] != '\t') return false;
    return true;
}

bool isTabLine(const Reader* r, uint32_t index) {
    TabLine probe;
    return classifyTabLine(r->text + r->lines[index].start, r->lines[index].length, index, &probe);
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Where "pm" or "p.m" (either case) begins at text[i].
uint32_t palmMuteAt(const char* text, uint32_t length, uint32_t i) {
    if (i + 1 < length && lowerAscii(text[i]) == 'p' && lowerAscii(text[i + 1]) == 'm') return 2;
    if (i + 2 < length && lowerAscii(text[i]) == 'p' && text[i + 1] == '.' && lowerAscii(text[i + 2]) == 'm') return 3;
    return 0;
}

bool isPalmMuteLine(const TabWord* words, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (palmMuteAt(words[i].text, uint32_t(std::strlen(words[i].text)), 0)) return true;
    return false;
}

// The lines around a system: a chord line and a palm-mute line above it,
// and the label above those.
struct Around {
    int32_t chordLine = -1;
    int32_t palmLine = -1;
    int32_t labelKind = kTabLabelNone;
    char label[48] = {};
};

void linesAbove(const Reader* r, uint32_t first, Around* out) {
    if (first == 0) return;
    TabWord words[kMaxTabWords];
    uint32_t top = first;
    const uint32_t limit = std::min<uint32_t>(first - 1, 2) + 1;
    for (uint32_t k = 0; k < limit; ++k) {
        const uint32_t index = first - 1 - k;
        if (isBlankLine(r, index) || isTabLine(r, index)) break;
        const Line& l = r->lines[index];
        const uint32_t n = splitWords(r->text + l.start, l.length, words);
        if (isPalmMuteLine(words, n))
            out->palmLine = int32_t(index);
        else if (isChordLine(words, n))
            out->chordLine = int32_t(index);
        else
            break;
        top = index;
    }
    for (uint32_t up = 1; up <= 2 && up <= top; ++up) {
        const uint32_t index = top - up;
        if (isBlankLine(r, index)) continue;
        if (!isTabLine(r, index))
            out->labelKind = guessLabel(r->text + r->lines[index].start, r->lines[index].length, out->label);
        break;
    }
}

// Picks the grid of a proportional bar: the one whose columns fit best.
int64_t chooseGrid(const double* xs, uint32_t n) {
    auto error = [&](double g) {
        double e = 0;
        for (uint32_t i = 0; i < n; ++i) e += std::fabs(xs[i] - std::floor(xs[i] / g + 0.5) * g);
        return e;
    };
    int64_t g = 240;
    double best = error(240);
    if (error(320) < best - 1) {
        g = 320;
        best = error(320);
        if (error(160) < best - 1) g = 160;
    }
    return g;
}

uint32_t findTrack(Reader* r, const char* label, bool drums, uint32_t lines, bool bass) {
    for (uint32_t i = 0; label && i < r->tracks.count; ++i) {
        const TabTrack& t = r->tracks[i];
        if (t.drums == drums && (drums || t.lines == lines) && std::strcmp(t.name, label) == 0) return i;
    }
    if (!label)
        for (uint32_t i = r->tracks.count; i-- > 0;) {
            const TabTrack& t = r->tracks[i];
            if (t.drums == drums && (drums || t.lines == lines)) return i;
        }
    if (r->tracks.count >= kMaxTracks) return UINT32_MAX;
    TabTrack t{};
    t.drums = drums;
    t.lines = uint8_t(lines);
    t.bass = bass;
    if (label) {
        std::snprintf(t.name, sizeof t.name, "%s", label);
    } else {
        const char* word = drums ? "Drums" : bass ? "Bass" : "Guitar";
        uint32_t k = 0;
        for (const TabTrack& o : r->tracks) k += std::strncmp(o.name, word, std::strlen(word)) == 0;
        if (k)
            std::snprintf(t.name, sizeof t.name, "%s %u", word, k + 1);
        else
            std::snprintf(t.name, sizeof t.name, "%s", word);
    }
    r->tracks.push(t);
    return r->tracks.count - 1;
}

void parseSystem(Reader* r, const TabLine* group, uint32_t n) {
    uint32_t drumLines = 0;
    bool digits = false;
    int32_t pieces[kMaxSystemLines];
    for (uint32_t i = 0; i < n; ++i) {
        pieces[i] = std::strlen(group[i].name) >= 2 ? drumPieceFromName(group[i].name) : -1;
        drumLines += pieces[i] >= 0;
        const Line& l = r->lines[group[i].line];
        for (uint32_t k = 0; k < group[i].bodyLength; ++k) digits |= isDigit(r->text[l.start + group[i].bodyStart + k]);
    }
    const bool drums = drumLines > 0 && (!digits || 2 * drumLines >= n);
    if (!drums && (n < 4 || n > 8)) return;
    uint8_t tuning[16] = {};
    const bool bass = drums ? false : systemTuning(group, n, tuning);
    Around around;
    linesAbove(r, group[0].line, &around);
    const char* labelText = around.labelKind == kTabLabelPart && around.label[0] ? around.label : nullptr;

    r->tokens.clear();
    uint32_t width = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const char* body = r->text + r->lines[group[i].line].start + group[i].bodyStart;
        if (drums)
            drumTokens(r, body, group[i].bodyLength, i, pieces[i]);
        else
            stringTokens(r, body, group[i].bodyLength, i);
        width = std::max(width, group[i].bodyLength);
    }
    ++r->report.systems;
    if (!r->tokens.count) return;

    // Columns: bar lines and token columns.
    Array<uint8_t> isBar, hasToken;
    Array<int64_t> timeOf;
    isBar.init(r->lines.allocator);
    hasToken.init(r->lines.allocator);
    timeOf.init(r->lines.allocator);
    isBar.pushZeroed(width + 1);
    hasToken.pushZeroed(width + 1);
    int64_t* times = timeOf.pushZeroed(width + 1);
    for (uint32_t c = 0; c <= width; ++c) times[c] = -1;
    uint32_t barColumns = 0;
    for (uint32_t c = 0; c < width; ++c) {
        uint32_t bars = 0;
        for (uint32_t i = 0; i < n; ++i)
            bars += c < group[i].bodyLength && r->text[r->lines[group[i].line].start + group[i].bodyStart + c] == '|';
        isBar.data[c] = 2 * bars >= n;
        barColumns += isBar.data[c];
    }
    for (const Token& t : r->tokens) hasToken.data[t.column] = 1;

    // Segments between bar lines.
    struct Segment {
        uint32_t a, w;
        bool tokens;
    };
    Segment segments[kMaxSegments];
    uint32_t segmentCount = 0, runs = 0;
    for (uint32_t c = 0; c < width;) {
        if (isBar.data[c]) {
            ++c;
            continue;
        }
        uint32_t e = c;
        bool tokens = false;
        while (e < width && !isBar.data[e]) tokens |= hasToken.data[e++] != 0;
        ++runs;
        if ((tokens || e - c >= 4) && segmentCount < kMaxSegments) segments[segmentCount++] = {c, e - c, tokens};
        c = e;
    }
    uint32_t gmin = UINT32_MAX, gmax = 0, previous = UINT32_MAX, columns = 0;
    for (uint32_t c = 0; c < width; ++c) {
        if (!hasToken.data[c]) continue;
        ++columns;
        if (previous != UINT32_MAX) {
            gmin = std::min(gmin, c - previous);
            gmax = std::max(gmax, c - previous);
        }
        previous = c;
    }
    if (columns < 2) gmin = 2;
    const bool proportional = barColumns > 0 || (width <= 48 && runs == 1 && gmax > 3);
    int64_t systemLength = 0;
    if (proportional) {
        for (uint32_t s = 0; s < segmentCount; ++s) {
            const Segment& seg = segments[s];
            const uint32_t lead = !hasToken.data[seg.a] && seg.w > 2 ? 1 : 0;
            double xs[kMaxSegments * 4];
            uint32_t cols[kMaxSegments * 4];
            uint32_t k = 0;
            for (uint32_t c = seg.a; c < seg.a + seg.w && k < kMaxSegments * 4; ++c) {
                if (!hasToken.data[c]) continue;
                const double x = std::max(0.0, double(int64_t(c) - seg.a - lead) / double(seg.w - lead)) * kBar;
                xs[k] = x;
                cols[k++] = c;
            }
            const int64_t g = chooseGrid(xs, k);
            int64_t prev = -1;
            for (uint32_t i = 0; i < k; ++i) {
                int64_t t = int64_t(std::floor(xs[i] / double(g) + 0.5)) * g;
                if (prev >= 0 && t <= prev) t = prev + g;
                if (t > kBar - g) t = std::max(kBar - g, prev);
                times[cols[i]] = int64_t(s) * kBar + t;
                prev = t;
            }
        }
        systemLength = int64_t(segmentCount) * kBar;
    } else {
        const uint32_t lead = hasToken.data[0] ? 0 : 1;
        int64_t prev = -kEighth, k = 0;
        for (uint32_t c = 0; c < width; ++c) {
            if (!hasToken.data[c]) continue;
            int64_t t = gmax < 4 ? k * kEighth
                                 : int64_t(std::floor(double(int64_t(c) - lead) / double(gmin) + 0.5)) * kEighth;
            t = std::max(t, prev + kEighth);
            times[c] = t;
            prev = t;
            ++k;
        }
        const int64_t end = prev + kEighth;
        systemLength = std::max<int64_t>(kBar, int64_t(std::ceil(double(end) / kBar - 1e-9)) * kBar);
    }
    const uint32_t barCount = uint32_t((systemLength + kBar / 2) / kBar);

    const uint32_t track = findTrack(r, labelText, drums, n, bass);
    if (track == UINT32_MAX) {
        isBar.free();
        hasToken.free();
        timeOf.free();
        return;
    }
    TabTrack& tt = r->tracks[track];
    if (!drums && tt.barCursor == 0 && !tt.tuning[0]) std::memcpy(tt.tuning, tuning, n);
    const int64_t origin = int64_t(tt.barCursor) * kBar;
    // Characters in front of the body of the system's first line.
    const uint32_t indent = group[0].bodyStart;

    Array<uint8_t> muted;
    muted.init(r->lines.allocator);
    muted.pushZeroed(width + 1);
    if (around.palmLine >= 0 && !drums) {
        const Line& l = r->lines[uint32_t(around.palmLine)];
        const char* text = r->text + l.start;
        uint32_t column = 0;
        for (uint32_t i = 0; i < l.length;) {
            if (!palmMuteAt(text, l.length, i)) {
                if ((uint8_t(text[i]) & 0xC0) != 0x80) ++column;
                ++i;
                continue;
            }
            uint32_t end = column;
            uint32_t j = i;
            while (j < l.length && text[j] != ' ' && text[j] != '|') {
                if ((uint8_t(text[j]) & 0xC0) != 0x80) ++end;
                ++j;
            }
            for (uint32_t c = column; c < end; ++c)
                if (c >= indent && c - indent <= width) muted.data[c - indent] = 1;
            column = end;
            i = j;
        }
    }
    const uint32_t firstNote = r->notes.count;

    for (uint32_t i = 0; i < r->tokens.count; ++i) {
        const Token& t = r->tokens[i];
        const int64_t time = times[t.column];
        if (time < 0) continue;
        const int64_t barEnd = (time / kBar + 1) * kBar;
        int64_t end = -1;
        for (uint32_t c = t.column + 1; c <= width && c < width; ++c)
            if (times[c] >= 0) {
                end = times[c];
                break;
            }
        if (end < 0) end = proportional ? barEnd : time + kEighth;
        end = std::min(end, barEnd);
        int64_t length = end - time;
        if (length < kShortest) length = std::min(barEnd, time + kShortest) - time;
        PendingNote note{};
        note.track = track;
        note.start = origin + time;
        note.length = length;
        note.string = drums ? t.piece : uint8_t(t.line);
        note.fret = int8_t(t.fret);
        note.velocity = (t.articulations & ArticulationBit::kGhost) ? 60 : 95;
        note.articulations = t.articulations;
        note.column = t.column;
        if (muted.data[t.column]) note.articulations |= ArticulationBit::kPalmMute;
        if (t.legato) {
            // A pull-off when the next note on the line is lower.
            int32_t next = -1;
            for (uint32_t k = i + 1; k < r->tokens.count && next < 0; ++k)
                if (r->tokens[k].line == t.line) next = r->tokens[k].fret;
            note.articulations |= next >= 0 && next < t.fret ? ArticulationBit::kPullOff : ArticulationBit::kHammerOn;
        }
        note.hasBend = t.hasBend;
        note.hasRelease = t.hasRelease;
        note.bend = t.bend;
        note.release = t.release;
        r->notes.push(note);
    }
    // Chord symbols over the columns that have a time.
    TabWord words[kMaxTabWords];
    if (around.chordLine >= 0) {
        const Line& l = r->lines[uint32_t(around.chordLine)];
        const uint32_t n = splitWords(r->text + l.start, l.length, words);
        for (uint32_t k = 0; k < n; ++k) {
            const char* word = words[k].text;
            const bool none = !std::strcmp(word, "N.C.") || !std::strcmp(word, "NC");
            int32_t root = 0, bassNote = 0;
            uint32_t intervals = 0;
            if (!none && !parseChord(word, &root, &bassNote, &intervals)) continue;
            const uint32_t at = words[k].column > indent ? words[k].column - indent : 0;
            int64_t time = -1;
            for (uint32_t c = at; c < width && time < 0; ++c) time = times[c];
            for (uint32_t c = std::min(at, width); time < 0 && c-- > 0;) time = times[c];
            if (time < 0) continue;
            PendingChord chord{};
            chord.track = track;
            chord.start = origin + time;
            // A longer word is cut to the field.
            if (std::snprintf(chord.name, sizeof chord.name, "%s", none ? "N.C." : word) < 0) chord.name[0] = 0;
            r->chords.push(chord);
            ++r->report.chords;
        }
    }
    // The line below: a repeat instruction or lyrics.
    const uint32_t below = group[n - 1].line + 1;
    uint32_t repeat = 0;
    for (uint32_t i = 0; i < n && !repeat; ++i) repeat = group[i].repeatCount;
    if (below < r->lines.count && !isBlankLine(r, below)) {
        const Line& l = r->lines[below];
        const char* text = r->text + l.start;
        const uint32_t stated = repeatCountOf(text, l.length);
        const uint32_t words_n = splitWords(text, l.length, words);
        char label[48];
        if (stated) {
            if (!repeat) repeat = stated;
        } else if (!isTabLine(r, below) && !isChordLine(words, words_n) &&
                   guessLabel(text, l.length, label) != kTabLabelPart && text[0] != '[') {
            for (uint32_t k = 0; k < words_n; ++k) {
                const int64_t w = int64_t(words[k].column) - int64_t(indent);
                const int64_t from = (w < 0 ? 0 : w) - 1;
                int32_t best = -1;
                for (uint32_t i = firstNote; i < r->notes.count; ++i) {
                    const PendingNote& note = r->notes[i];
                    if (note.hasLyric || int64_t(note.column) < from) continue;
                    if (best < 0 || note.column < r->notes[uint32_t(best)].column) best = int32_t(i);
                }
                if (best < 0) continue;
                char syllable[32];
                std::snprintf(syllable, sizeof syllable, "%s", words[k].text);
                uint32_t len = uint32_t(std::strlen(syllable));
                uint8_t hyphen = 0;
                if (len && syllable[len - 1] == '-') {
                    syllable[--len] = 0;
                    hyphen = 1;
                }
                if (len > 22) len = 22;
                while (len && (uint8_t(syllable[len]) & 0xC0) == 0x80) --len;
                syllable[len] = 0;
                const int64_t start = r->notes[uint32_t(best)].start;
                for (uint32_t i = firstNote; i < r->notes.count; ++i) {
                    PendingNote& note = r->notes.data[i];
                    if (note.start != start) continue;
                    std::memcpy(note.lyric, syllable, len + 1);
                    note.hyphen = hyphen;
                    note.hasLyric = 1;
                }
                ++r->report.lyrics;
            }
        }
    }
    if (repeat && barCount) ++r->report.repeats;
    if (around.labelKind == kTabLabelSection && around.label[0]) {
        bool taken = false;
        for (const PendingMarker& m : r->markers) taken |= m.tick == origin;
        if (!taken) {
            PendingMarker m{};
            m.tick = origin;
            std::snprintf(m.name, sizeof m.name, "%s", around.label);
            r->markers.push(m);
        }
    }
    muted.free();
    tt.barCursor += barCount;
    isBar.free();
    hasToken.free();
    timeOf.free();
}

void buildSong(Reader* r, Document* doc) {
    for (uint32_t k = 0; k < r->tracks.count; ++k) {
        TabTrack& tt = r->tracks[k];
        Track row;
        if (tt.drums) {
            doc->makeDrumTrack(&row, tt.name, 0);
            // Lanes: the pieces the hits name, in the order met, at most 16.
            uint8_t pieces[16];
            uint32_t count = 0;
            for (const PendingNote& n : r->notes) {
                if (n.track != k) continue;
                bool have = false;
                for (uint32_t i = 0; i < count; ++i) have |= pieces[i] == n.string;
                if (!have && count < 16) pieces[count++] = n.string;
            }
            if (count) Track::setDrumLanes(row, pieces, count);
        } else {
            doc->makeStringTrack(&row, tt.name, 0);
            row.count = tt.lines;
            std::memset(row.tuning, 0, sizeof row.tuning);
            std::memcpy(row.tuning, tt.tuning, tt.lines);
            row.maxFret = 24;
            row.program = tt.bass ? 33 : 25;
        }
        row.volume = 100;
        doc->put(kRecordTrack, row.id, &row, nullptr, nullptr, UINT32_MAX);
        const uint32_t voice = doc->addVoice(row.id);
        const uint32_t clip = doc->addClip(row.id, int64_t(std::max<uint32_t>(tt.barCursor, 1)) * kBar);
        doc->addPlacement(voice, clip, 0);
        ++r->report.tracks;
        r->report.barsPlayed = std::max<int32_t>(r->report.barsPlayed, int32_t(tt.barCursor));
        const Track* stored = doc->trackById(row.id);
        for (const PendingNote& n : r->notes) {
            if (n.track != k) continue;
            EntitySnapshot s;
            s.clear();
            s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip | ComponentBit::kStringFret;
            s.noteCore.start = n.start;
            s.noteCore.length = n.length;
            s.noteCore.velocity = n.velocity;
            s.noteClip.clip = int32_t(clip);
            if (tt.drums) {
                const int32_t lane = Track::laneOfPiece(*stored, n.string);
                if (lane < 0) continue;
                s.stringFret.string = uint8_t(lane);
            } else {
                s.stringFret.string = n.string;
            }
            s.stringFret.fret = n.fret;
            if (n.articulations) {
                s.mask |= ComponentBit::kArticulations;
                s.articulations.bits = n.articulations;
            }
            if (n.hasBend) {
                s.mask |= ComponentBit::kBend;
                if (n.hasRelease) {
                    s.bend.count = 5;
                    const BendPoint points[] = {{0, 0},
                                                {250, int16_t(n.bend)},
                                                {500, int16_t(n.bend)},
                                                {750, int16_t(n.release)},
                                                {1000, int16_t(n.release)}};
                    std::memcpy(s.bend.points, points, sizeof points);
                } else {
                    s.bend.count = 3;
                    const BendPoint points[] = {{0, 0}, {330, int16_t(n.bend)}, {1000, int16_t(n.bend)}};
                    std::memcpy(s.bend.points, points, sizeof points);
                }
            }
            if (n.hasLyric) {
                s.mask |= ComponentBit::kLyric;
                std::memcpy(s.lyric.text, n.lyric, sizeof s.lyric.text);
                s.lyric.text[sizeof s.lyric.text - 1] = 0;
                s.lyric.hyphen = n.hyphen;
            }
            if (!isRecordValid(*doc, s)) continue;
            uint64_t h = 0;
            doc->newEntityId(&h);
            doc->putEntity(h, &s, nullptr);
            ++r->report.notesPut;
        }
        for (const PendingChord& c : r->chords) {
            if (c.track != k) continue;
            EntitySnapshot s;
            s.clear();
            s.mask = ComponentBit::kChord | ComponentBit::kChordClip;
            s.chord.start = c.start;
            s.chord.setName(c.name);
            s.chordClip.clip = int32_t(clip);
            if (!isRecordValid(*doc, s)) continue;
            uint64_t h = 0;
            doc->newEntityId(&h);
            doc->putEntity(h, &s, nullptr);
        }
    }
    for (const PendingMarker& m : r->markers) {
        Marker row{};
        row.id = doc->takeNextId();
        row.tick = m.tick;
        Marker::setName(row, m.name);
        doc->put(kRecordMarker, row.id, &row, nullptr, nullptr, UINT32_MAX);
    }
}

}  // namespace

int readTextTab(const char* text, uint64_t length, Document* doc, TextTabReport* report) {
    Reader r;
    std::memset(&r.report, 0, sizeof r.report);
    r.text = text;
    r.lines.init(doc->allocator);
    r.tracks.init(doc->allocator);
    r.notes.init(doc->allocator);
    r.chords.init(doc->allocator);
    r.markers.init(doc->allocator);
    r.tokens.init(doc->allocator);
    if (!text) length = 0;
    if (length > kMaxText) length = kMaxText;
    uint64_t at = 0;
    if (length > 2 && std::memcmp(text, "\xef\xbb\xbf", 3) == 0) at = 3;
    for (;;) {
        uint64_t end = at;
        while (end < length && text[end] != '\n') ++end;
        uint64_t lineEnd = end;
        if (end < length && lineEnd > at && text[lineEnd - 1] == '\r') --lineEnd;
        r.lines.push(Line{at, uint32_t(lineEnd - at)});
        if (end >= length) break;
        at = end + 1;
    }
    TabLine group[kMaxSystemLines];
    uint32_t n = 0;
    for (uint32_t i = 0; i < r.lines.count; ++i) {
        TabLine line;
        const bool tab = classifyTabLine(text + r.lines[i].start, r.lines[i].length, i, &line);
        if (tab && n == kMaxSystemLines) {
            parseSystem(&r, group, n);
            n = 0;
        }
        if (tab) {
            group[n++] = line;
            continue;
        }
        if (n) parseSystem(&r, group, n);
        n = 0;
    }
    if (n) parseSystem(&r, group, n);

    int answer = kTextTabRead;
    if (r.report.systems == 0)
        answer = kTextTabNoSystem;
    else if (r.notes.count == 0)
        answer = kTextTabNoNotes;
    else {
        buildSong(&r, doc);
        if (r.report.notesPut == 0) answer = kTextTabNoNotes;
    }
    if (report) *report = r.report;
    r.lines.free();
    r.tracks.free();
    r.notes.free();
    r.chords.free();
    r.markers.free();
    r.tokens.free();
    return answer;
}

}  // namespace kv
