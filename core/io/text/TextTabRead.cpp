#include "core/io/text/TextTabRead.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/io/import/ImportAssembly.h"
#include "core/io/import/ImportModel.h"
#include "core/io/text/TabLines.h"
#include "core/model/ChordParse.h"
#include "core/model/Document.h"
#include "core/model/DrumPieces.h"

// Plain-text tab to the import model: systems of adjacent tab lines, a tuning
// from the line names, and a rhythm from where the characters stand. The
// assembly makes the song of it.

namespace kv {

namespace {

constexpr int64_t kBar = 3840;
constexpr int64_t kEighth = 480;
constexpr int64_t kShortest = 240;
constexpr uint32_t kMaxSystemLines = 12;
constexpr uint32_t kMaxSegments = 256;
constexpr uint64_t kMaxText = 4294967280ull;
constexpr uint32_t kMaxTracks = 128;  // a note names its track in one byte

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
    uint32_t barCursor;  // the bar at which the track's next system begins
};

struct Reader {
    const char* text;
    ImportScore model;
    Array<Line> lines;
    Array<TabTrack> tracks;  // parallel to the model's tracks
    Array<Token> tokens;
    Array<uint32_t> noteColumns;  // per model note: its column, for lyrics
    TextTabReport report;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Copies a text into a field of `size` bytes, cut without splitting a UTF-8 character.
void copyCutText(char* out, uint32_t size, const char* text) {
    uint32_t n = uint32_t(std::strlen(text));
    if (n > size - 1) {
        n = size - 1;
        while (n && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(out, text, n);
    out[n] = 0;
}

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

// The track a system continues, or a new one; UINT32_MAX when no more fit.
uint32_t findTrack(Reader* r, const char* label, bool drums, uint32_t lines, bool bass, const uint8_t* tuning) {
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
    if (!drums) std::memcpy(t.tuning, tuning, lines);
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
    ImportTrack* row = reserveImportTrack(&r->model);
    copyCutText(row->name, sizeof row->name, t.name);
    row->isDrums = drums;
    row->stringCount = drums ? 0 : uint8_t(lines);
    if (!drums) std::memcpy(row->tuning, tuning, lines);
    row->maxFret = 24;
    row->program = drums ? 0 : bass ? 33 : 25;
    row->volume = 100;
    row->ampPreset = -3;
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
        Array<double> xs;
        Array<uint32_t> cols;
        xs.init(r->lines.allocator);
        cols.init(r->lines.allocator);
        for (uint32_t s = 0; s < segmentCount; ++s) {
            const Segment& seg = segments[s];
            const uint32_t lead = !hasToken.data[seg.a] && seg.w > 2 ? 1 : 0;
            xs.clear();
            cols.clear();
            for (uint32_t c = seg.a; c < seg.a + seg.w; ++c) {
                if (!hasToken.data[c]) continue;
                xs.push(std::max(0.0, double(int64_t(c) - seg.a - lead) / double(seg.w - lead)) * kBar);
                cols.push(c);
            }
            const int64_t g = chooseGrid(xs.data, xs.count);
            int64_t prev = -1;
            for (uint32_t i = 0; i < xs.count; ++i) {
                int64_t t = int64_t(std::floor(xs[i] / double(g) + 0.5)) * g;
                if (prev >= 0 && t <= prev) t = prev + g;
                if (t > kBar - g) t = std::max(kBar - g, prev);
                times[cols[i]] = int64_t(s) * kBar + t;
                prev = t;
            }
        }
        xs.free();
        cols.free();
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

    const uint32_t track = findTrack(r, labelText, drums, n, bass, tuning);
    if (track == UINT32_MAX) {
        isBar.free();
        hasToken.free();
        timeOf.free();
        return;
    }
    ImportScore& model = r->model;
    const uint32_t first = r->tracks[track].barCursor;
    while (model.bars.count < first + barCount) {
        ImportBar* bar = reserveImportBar(&model);
        bar->numerator = 4;
        bar->denominator = 4;
    }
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
            // The run to the next space or bar line, that end column included.
            uint32_t end = column;
            uint32_t j = i;
            while (j < l.length && text[j] != ' ' && text[j] != '|') {
                if ((uint8_t(text[j]) & 0xC0) != 0x80) ++end;
                ++j;
            }
            for (uint32_t c = column; c <= end; ++c)
                if (c >= indent && c - indent <= width) muted.data[c - indent] = 1;
            column = end;
            i = j;
        }
    }
    const uint32_t firstNote = model.notes.count;

    for (uint32_t i = 0; i < r->tokens.count; ++i) {
        const Token& t = r->tokens[i];
        const int64_t time = times[t.column];
        if (time < 0) continue;
        const int64_t bar = time / kBar;
        const int64_t barEnd = (bar + 1) * kBar;
        int64_t end = -1;
        for (uint32_t c = t.column + 1; c < width; ++c)
            if (times[c] >= 0) {
                end = times[c];
                break;
            }
        if (end < 0) end = proportional ? barEnd : time + kEighth;
        end = std::min(end, barEnd);
        int64_t length = end - time;
        if (length < kShortest) length = std::min(barEnd, time + kShortest) - time;
        ImportNote& note = *reserveImportNote(&model);
        note.start = double(time - bar * kBar);
        note.length = double(length);
        note.startBar = note.endBar = first + uint32_t(bar);
        note.endOffset = note.start + note.length;
        note.track = uint8_t(track);
        note.trillTo = -1;
        note.velocity = 95;
        if (drums) {
            note.drumPiece = t.piece;
            note.drumTechnique = uint8_t(t.fret);
            note.hasDrumPiece = 1;
            note.articulations = t.articulations;
        } else {
            note.string = uint8_t(t.line);
            note.fret = uint8_t(t.fret);
            if (t.articulations & ArticulationBit::kGhost) note.velocity = 60;
            note.articulations = t.articulations;
            if (muted.data[t.column]) note.articulations |= ArticulationBit::kPalmMute;
            if (t.legato) {
                // A pull-off when the next note on the line is lower.
                int32_t next = -1;
                for (uint32_t k = i + 1; k < r->tokens.count && next < 0; ++k)
                    if (r->tokens[k].line == t.line) next = r->tokens[k].fret;
                note.articulations |= next >= 0 && next < t.fret ? ArticulationBit::kPullOff : ArticulationBit::kHammerOn;
            }
            if (t.hasBend) {
                const int16_t bend = int16_t(t.bend), release = int16_t(t.release);
                if (t.hasRelease) {
                    const BendPoint points[] = {{250, bend}, {500, bend}, {750, release}, {1000, release}};
                    note.bend.count = 5;
                    note.bend.points[0] = BendPoint{0, 0};
                    std::memcpy(note.bend.points + 1, points, sizeof points);
                } else {
                    const BendPoint points[] = {{330, bend}, {1000, bend}};
                    note.bend.count = 3;
                    note.bend.points[0] = BendPoint{0, 0};
                    std::memcpy(note.bend.points + 1, points, sizeof points);
                }
            }
        }
        ImportBar& b = model.bars.data[note.startBar];
        b.contentLength = std::max(b.contentLength, note.endOffset);
        model.tracks.data[track].voices |= 1;
        r->noteColumns.push(t.column);
    }
    // Chord symbols over the columns that have a time.
    TabWord words[kMaxTabWords];
    if (around.chordLine >= 0) {
        const Line& l = r->lines[uint32_t(around.chordLine)];
        const uint32_t count = splitWords(r->text + l.start, l.length, words);
        for (uint32_t k = 0; k < count; ++k) {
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
            ImportChord& chord = *reserveImportChord(&model);
            chord.bar = first + uint32_t(time / kBar);
            chord.offset = double(time % kBar);
            chord.track = uint8_t(track);
            copyCutText(chord.name, 24, none ? "N.C." : word);
            ++r->report.chords;
        }
    }
    // The line below: a repeat instruction or lyrics.
    const uint32_t below = group[n - 1].line + 1;
    uint32_t repeat = 0;
    for (uint32_t i = 0; i < n && !repeat; ++i) repeat = group[i].repeatCount;
    uint32_t stated = 0;
    if (below < r->lines.count && !isBlankLine(r, below)) {
        const Line& l = r->lines[below];
        const char* text = r->text + l.start;
        stated = repeatCountOf(text, l.length);
        const uint32_t count = splitWords(text, l.length, words);
        char label[48];
        if (!stated && !isTabLine(r, below) && !isChordLine(words, count) &&
            guessLabel(text, l.length, label) != kTabLabelPart && text[0] != '[') {
            for (uint32_t k = 0; k < count; ++k) {
                const int64_t w = int64_t(words[k].column) - int64_t(indent);
                const int64_t from = (w < 0 ? 0 : w) - 1;
                int64_t best = -1;
                for (uint32_t i = firstNote; i < model.notes.count; ++i) {
                    const uint32_t column = r->noteColumns[i];
                    if (model.notes[i].lyric[0] || int64_t(column) < from) continue;
                    if (best < 0 || column < r->noteColumns[uint32_t(best)]) best = i;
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
                if (!len) continue;  // a lone hyphen is no syllable
                char stored[24];
                copyCutText(stored, sizeof stored, syllable);
                const ImportNote chosen = model.notes[uint32_t(best)];
                for (uint32_t i = firstNote; i < model.notes.count; ++i) {
                    ImportNote& note = model.notes.data[i];
                    if (note.startBar != chosen.startBar || note.start != chosen.start) continue;
                    std::memcpy(note.lyric, stored, sizeof stored);
                    note.lyricHyphen = hyphen;
                }
                ++r->report.lyrics;
            }
        }
    }
    if (!repeat) repeat = stated;
    if (repeat && barCount) {
        model.bars.data[first].repeatStart = 1;
        model.bars.data[first + barCount - 1].repeatCount = uint16_t(repeat);
        ++r->report.repeats;
    }
    if (around.labelKind == kTabLabelSection && around.label[0]) {
        bool taken = false;
        for (const ImportMarker& m : model.markers) taken |= m.bar == first;
        if (!taken && first < model.bars.count) {
            ImportMarker& m = *reserveImportMarker(&model);
            m.bar = first;
            copyCutText(m.name, sizeof m.name, around.label);
            model.bars.data[first].sectionStart = 1;
        }
    }
    muted.free();
    r->tracks.data[track].barCursor = first + barCount;
    isBar.free();
    hasToken.free();
    timeOf.free();
}

// The notes in bar order, notes of one bar keeping their order.
void orderNotesByBar(ImportScore* model, Allocator* allocator) {
    Array<ImportNote> sorted;
    sorted.init(allocator);
    Array<uint32_t> firstOf;
    firstOf.init(allocator);
    uint32_t* counts = firstOf.pushZeroed(model->bars.count + 1);
    for (const ImportNote& n : model->notes) ++counts[n.startBar + 1];
    for (uint32_t b = 1; b <= model->bars.count; ++b) counts[b] += counts[b - 1];
    sorted.pushZeroed(model->notes.count);
    for (const ImportNote& n : model->notes) sorted.data[counts[n.startBar]++] = n;
    std::memcpy(model->notes.data, sorted.data, sizeof(ImportNote) * model->notes.count);
    sorted.free();
    firstOf.free();
}

}  // namespace

int readTextTab(const char* text, uint64_t length, Document* doc, TextTabReport* report) {
    Reader r{};
    initImportScore(&r.model, doc->allocator);
    r.model.tempo = 120;
    r.text = text;
    r.lines.init(doc->allocator);
    r.tracks.init(doc->allocator);
    r.tokens.init(doc->allocator);
    r.noteColumns.init(doc->allocator);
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
    if (r.report.systems == 0) {
        answer = kTextTabNoSystem;
    } else if (r.model.notes.count == 0) {
        answer = kTextTabNoNotes;
    } else {
        for (uint32_t b = 0; b < r.model.bars.count; ++b) r.model.barStarts.push(double(b) * kBar);
        orderNotesByBar(&r.model, doc->allocator);
        ImportReport built{};
        if (mergeImportedScore(&r.model, doc, &built) != kImportBuilt) answer = kTextTabNoNotes;
        r.report.tracks = built.tracks;
        r.report.barsPlayed = built.barsPlayed;
        r.report.notesPut = built.notesPut;
    }
    if (report) *report = r.report;
    r.lines.free();
    r.tracks.free();
    r.tokens.free();
    r.noteColumns.free();
    freeImportScore(&r.model);
    return answer;
}

}  // namespace kv
