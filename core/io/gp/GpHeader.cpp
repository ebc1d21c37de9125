#include <algorithm>
#include <cstring>

#include "core/io/gp/GpAmpNames.h"
#include "core/io/gp/GpReader.h"
#include "core/model/MeterMap.h"

// A Guitar Pro 3-5 file up to the bars' contents: song header, master bar
// headers and tracks. Only what the import model carries is kept; the rest
// is stepped over by its length.

namespace kv {

namespace {

constexpr char kSignature[] = "FICHIER GUITAR PRO ";
constexpr uint32_t kSignatureLength = 19;
constexpr uint32_t kVersionField = 30;
constexpr int32_t kMaxNoticeLines = 10000;
constexpr int32_t kMaxBars = 100000;
constexpr int32_t kMaxTracks = 128;
constexpr uint32_t kChannels = 64;
constexpr uint32_t kDirections = 19;
constexpr uint32_t kMaxRepeats = 64;
constexpr uint32_t kMaxStrings = 7;
constexpr uint8_t kDefaultProgram = 25;

struct Channel {
    int32_t program;
    uint8_t volume;
    uint8_t balance;
};

bool readVersion(GuitarProReader* r) {
    const uint8_t n = gpByte(r);
    if (!r->ok || uint64_t(r->end - r->cursor) < kVersionField) {
        r->ok = 0;
        r->cursor = r->end;
        return false;
    }
    const char* field = reinterpret_cast<const char*>(r->cursor);
    gpSkip(r, kVersionField);
    const uint32_t length = n < kVersionField ? n : kVersionField;
    if (length < kSignatureLength || std::memcmp(field, kSignature, kSignatureLength) != 0) return false;
    r->score.version = guitarProVersion(field + kSignatureLength, length - kSignatureLength);
    return true;
}

void readSongInfo(GuitarProReader* r) {
    ImportScore& s = r->score;
    gpIntText(r, s.title, sizeof s.title, 63);
    gpIntText(r, s.subtitle, sizeof s.subtitle, 63);
    gpIntText(r, s.artist, sizeof s.artist, 63);
    gpSkipIntText(r);  // album
    if (gp5(*r)) gpSkipIntText(r);  // words
    gpIntText(r, s.composer, sizeof s.composer, 63);
    gpSkipIntText(r);  // rights
    gpSkipIntText(r);  // tab author
    gpSkipIntText(r);  // instructions
}

void readLyrics(GuitarProReader* r) {
    // Counted from 1 in the file; any value that names no track is none.
    const int32_t track = gpInt(r);
    r->lyricsTrack = track >= 1 && track <= kMaxTracks ? track - 1 : -1;
    for (uint32_t line = 0; line < kGpLyricLines && r->ok; ++line) {
        const int32_t bar = gpInt(r);
        const int32_t length = gpInt(r);
        if (length < 1) continue;
        const uint8_t* start = r->cursor;
        gpSkip(r, uint64_t(length));
        if (!r->ok) return;
        const uint32_t k = r->lyricLineCount;
        char* text = r->lyricText[k];
        const uint32_t n = std::min<uint32_t>(uint32_t(length), kGpLyricBytes - 1);
        std::memcpy(text, start, n);
        text[n] = 0;
        latin1ToUtf8(text, kGpLyricBytes);
        if (!text[0]) continue;
        r->lyricStartBar[k] = bar < 2 ? 0 : uint32_t(bar - 1);
        r->lyricPos[k] = 0;
        ++r->lyricLineCount;
    }
}

uint8_t channelVolume(uint8_t v) { return v < 16 ? uint8_t(8 * v) : 127; }
int8_t channelPan(uint8_t v) { return v < 16 ? int8_t(8 * v - 64) : 63; }

// GP3 and GP4 give an ending number: the bar takes the endings up to it that
// the earlier alternatives of the same repeat have not used.
uint16_t endingsFromNumber(const ImportScore& s, uint32_t e) {
    uint32_t used = 0;
    for (uint32_t i = s.bars.count; i-- > 0;) {
        if (s.bars[i].repeatStart) break;
        used |= s.bars[i].endings;
    }
    const uint32_t lowest = e >= 16 ? 0xFFFFu : (1u << e) - 1;
    const uint32_t left = lowest & ~used;
    if (left) return uint16_t(left);
    return e >= 1 && e <= 16 ? uint16_t(1u << (e - 1)) : 0;
}

bool readBarHeader(GuitarProReader* r, uint32_t index) {
    ImportScore& s = r->score;
    if (gp5(*r) && index > 0) gpSkip(r, 1);
    const uint8_t f = gpByte(r);
    const ImportBar* prev = index > 0 ? &s.bars[index - 1] : nullptr;
    uint8_t numerator = prev ? prev->numerator : 4;
    uint8_t denominator = prev ? prev->denominator : 4;
    if (f & 0x01) numerator = gpByte(r);
    if (f & 0x02) denominator = gpByte(r);
    uint16_t repeatCount = 0;
    if (f & 0x08) {
        uint32_t c = gpByte(r);
        if (!gp5(*r)) c += 1;
        repeatCount = uint16_t(std::clamp<uint32_t>(c, 1, kMaxRepeats));
    }
    uint32_t endingByte = 0;
    bool hasEnding = false;
    if (!gp5(*r) && (f & 0x10)) {
        endingByte = gpByte(r);
        hasEnding = true;
    }
    uint8_t sectionStart = 0;
    if (f & 0x20) {
        ImportMarker marker{};
        gpIntText(r, marker.name, sizeof marker.name, 47);
        const uint8_t red = gpByte(r);
        const uint8_t green = gpByte(r);
        const uint8_t blue = gpByte(r);
        gpSkip(r, 1);
        if (marker.name[0] && r->ok) {
            marker.bar = index;
            marker.color = uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
            *reserveImportMarker(&s) = marker;
            sectionStart = 1;
        }
    }
    uint8_t hasKey = 0;
    int8_t fifths = 0;
    uint8_t minor = 0;
    if (f & 0x40) {
        const int8_t k = gpSignedByte(r);
        const uint8_t m = gpByte(r);
        if (k >= -7 && k <= 7) {
            hasKey = 1;
            fifths = k;
            minor = m ? 1 : 0;
        }
    }
    if (gp5(*r)) {
        if (f & 0x10) {
            endingByte = gpByte(r);
            hasEnding = true;
        }
        if (f & 0x03) gpSkip(r, 4);
        if (!(f & 0x10)) gpSkip(r, 1);
        gpSkip(r, 1);
    }
    if (!r->ok || !isMeterValid(numerator, denominator)) return false;
    ImportBar* bar = reserveImportBar(&s);
    bar->numerator = numerator;
    bar->denominator = denominator;
    bar->repeatStart = (f & 0x04) ? 1 : 0;
    bar->sectionStart = sectionStart;
    bar->repeatCount = repeatCount;
    bar->hasKey = hasKey;
    bar->keyFifths = fifths;
    bar->keyMinor = minor;
    if (hasEnding) {
        // Endings of the earlier bars only: this bar's own are still 0.
        bar->endings = gp5(*r) ? uint16_t(endingByte) : endingsFromNumber(s, endingByte);
    }
    return true;
}

bool readTrack(GuitarProReader* r, uint32_t index, const Channel* channels) {
    if (gp500(*r) || (gp510(*r) && index == 0)) gpSkip(r, 1);
    const uint8_t t = gpByte(r);
    ImportTrack track{};
    gpFixedText(r, 40, track.name, sizeof track.name, 40);
    const int32_t strings = gpInt(r);
    if (!r->ok || strings < 1 || strings > int32_t(kMaxStrings)) return false;
    for (uint32_t i = 0; i < kMaxStrings; ++i) {
        const int32_t pitch = std::clamp(gpInt(r), 0, 127);
        if (i < uint32_t(strings)) track.tuning[i] = uint8_t(pitch);
    }
    gpSkip(r, 4);  // port
    const int64_t c = int64_t(gpInt(r)) - 1;
    gpSkip(r, 4);  // effect channel
    const int32_t frets = gpInt(r);
    const int32_t capo = gpInt(r);
    gpSkip(r, 4);  // colour
    char effectName[64] = {};
    if (gp5(*r)) {
        gpSkip(r, 29 + 12);
        gpSkip(r, gp500(*r) ? 3 : 4);
        if (gp510(*r)) {
            gpSkip(r, 4);
            gpIntText(r, effectName, sizeof effectName, 63);
            gpSkipIntText(r);
        }
    }
    if (!r->ok) return false;
    track.isDrums = ((t & 0x01) || (c >= 0 && c % 16 == 9)) ? 1 : 0;
    track.stringCount = uint8_t(strings);
    track.capo = capo >= 0 && capo <= 24 ? uint8_t(capo) : 0;
    track.maxFret = frets >= 1 && frets <= 36 ? uint8_t(frets) : 24;
    track.program = kDefaultProgram;
    track.volume = 100;
    track.pan = 0;
    if (c >= 0 && c < int64_t(kChannels)) {
        const Channel& ch = channels[uint32_t(c)];
        if (ch.program >= 0 && ch.program <= 127) track.program = uint8_t(ch.program);
        if (ch.volume < 128) track.volume = channelVolume(ch.volume);
        if (ch.balance < 128) track.pan = channelPan(ch.balance);
    }
    if (gp5(*r)) {
        track.solo = (t & 0x10) ? 1 : 0;
        track.mute = (t & 0x20) ? 1 : 0;
    }
    const bool bass = track.program >= 32 && track.program <= 39;
    track.ampPreset = int8_t(track.isDrums ? kNoImportAmp : ampPresetForGuitarProName(effectName, bass));
    *reserveImportTrack(&r->score) = track;
    return true;
}

void markDirections(ImportScore* s, const int16_t* directions) {
    for (uint32_t i = 0; i < kDirections; ++i) {
        const int32_t bar = directions[i];
        if (bar < 1 || uint32_t(bar) > s->bars.count) continue;
        ImportBar& b = s->bars[uint32_t(bar - 1)];
        const uint32_t kind = i + 1;
        if (kind == 1) b.marks |= kImportMarkCoda;
        if (kind == 2) b.marks |= kImportMarkDoubleCoda;
        if (kind == 3) b.marks |= kImportMarkSegno;
        if (kind == 4) b.marks |= kImportMarkSegnoSegno;
        if (kind == 5) b.marks |= kImportMarkFine;
        if (kind >= 6 && kind <= 17) {
            b.jump = uint8_t((kind - 6) / 4 + 1);
            b.jumpTarget = uint8_t((kind - 6) % 4);
        }
        if (kind == 18) b.toCoda |= 1;
        if (kind == 19) b.toCoda |= 2;
    }
}

}  // namespace

bool readGuitarProBinary(GuitarProReader* r) {
    ImportScore& s = r->score;
    r->lyricsTrack = -1;
    if (!readVersion(r)) return false;
    if (s.version == 0) return true;

    readSongInfo(r);
    const int32_t notices = gpInt(r);
    if (!r->ok || notices < 0 || notices > kMaxNoticeLines) return false;
    for (int32_t i = 0; i < notices && r->ok; ++i) gpSkipIntText(r);
    if (!gp5(*r)) gpSkip(r, 1);  // triplet feel
    if (!gp3(*r)) readLyrics(r);
    if (gp510(*r)) gpSkip(r, 19);
    if (gp5(*r)) {
        gpSkip(r, 30);
        for (int i = 0; i < 10; ++i) gpSkipIntText(r);
        gpSkipIntText(r);  // tempo name
    }
    s.tempo = gpInt(r);
    if (gp510(*r)) gpSkip(r, 1);
    if (gp3(*r))
        gpSkip(r, 4);
    else
        gpSkip(r, 5);

    Channel channels[kChannels];
    for (uint32_t i = 0; i < kChannels; ++i) {
        channels[i].program = gpInt(r);
        channels[i].volume = gpByte(r);
        channels[i].balance = gpByte(r);
        gpSkip(r, 6);
    }
    int16_t directions[kDirections];
    for (uint32_t i = 0; i < kDirections; ++i) directions[i] = -1;
    if (gp5(*r)) {
        for (uint32_t i = 0; i < kDirections; ++i) directions[i] = gpShort(r);
        gpSkip(r, 4);
    }
    const int32_t bars = gpInt(r);
    const int32_t tracks = gpInt(r);
    if (!r->ok || bars < 1 || bars > kMaxBars || tracks < 1 || tracks > kMaxTracks) return false;

    for (int32_t i = 0; i < bars; ++i)
        if (!readBarHeader(r, uint32_t(i))) return false;
    for (int32_t i = 0; i < tracks; ++i)
        if (!readTrack(r, uint32_t(i), channels)) return false;
    if (gp500(*r)) gpSkip(r, 2);
    if (gp510(*r)) gpSkip(r, 1);
    if (!r->ok) return false;

    markDirections(&s, directions);
    double at = 0;
    s.barStarts.grow(s.bars.count);
    for (const ImportBar& b : s.bars) {
        s.barStarts.push(at);
        at += double(b.numerator) * 3840.0 / double(b.denominator);
    }

    for (uint32_t i = 0; i < kGpTieSlots; ++i) r->tieSlots[i] = -1;
    readGuitarProBars(r);
    flushTuplets(&r->tupletSlots, &s);
    return r->ok != 0;
}

}  // namespace kv
