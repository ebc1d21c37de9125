#include <algorithm>
#include <cmath>

#include "core/io/gp/Gp5Bytes.h"
#include "core/io/gp/Gp5Write.h"
#include "core/model/Document.h"

// A Guitar Pro 5.10 file up to the bars' contents: song header, master bar
// headers and tracks, in the order the reader steps through them.

namespace kv {

namespace {

constexpr char kVersion[] = "FICHIER GUITAR PRO v5.10";
constexpr uint32_t kVersionField = 30;
constexpr uint32_t kLyricLines = 5;
constexpr int32_t kMasterVolume = 100;
constexpr uint32_t kEqualizerBands = 11;
constexpr int32_t kPageWidth = 210;
constexpr int32_t kPageHeight = 297;
constexpr int32_t kMargins[4] = {10, 10, 15, 10};
constexpr int32_t kScoreSize = 100;
constexpr int32_t kHeaderFooterFlags = 0x01FF;
constexpr const char* kPageTexts[] = {"%TITLE%",
                                      "%SUBTITLE%",
                                      "%ARTIST%",
                                      "%ALBUM%",
                                      "Words by %WORDS%",
                                      "Music by %MUSIC%",
                                      "Words & Music by %WORDSMUSIC%",
                                      "Copyright %COPYRIGHT%",
                                      "All Rights Reserved - International Copyright Secured",
                                      "Page %N%/%P%"};
constexpr char kTempoName[] = "Moderate";
constexpr uint32_t kDirections = 19;
constexpr uint32_t kNameField = 40;
constexpr uint8_t kTrackShown = 0x08;
constexpr int32_t kDisplayFlags = 0x0043;
constexpr uint32_t kSoundInstrumentBytes = 16;
constexpr uint32_t kLastChannel = kGp5Channels - 1;
// The reader takes nothing beyond these and would fall back to its defaults.
constexpr int32_t kHighestPitch = 127;
constexpr int32_t kMostFrets = 36;
constexpr int32_t kHighestCapo = 24;

uint8_t barFlags(const Document& doc, uint32_t m, bool marker) {
    uint8_t f = 0;
    if (m == 0 || doc.meters.atBar(m)) f |= 0x03;
    if (marker) f |= 0x20;
    if (doc.keyAtBar(m)) f |= 0x40;
    return f;
}

}  // namespace

int32_t gpRound(double value) {
    // Tempos far past anything playable still give an int.
    return int32_t(std::lround(std::clamp(value, double(INT32_MIN), double(INT32_MAX))));
}

uint32_t gp5StringCount(const Document& doc, uint32_t trackIndex) {
    const Track& t = doc.tracks[trackIndex];
    if (t.kind == kTrackDrums) return kGp5DrumStrings;
    // A track without strings still needs one: the reader refuses none.
    return std::clamp<uint32_t>(t.count, 1, kGp5Strings);
}

void assignGp5Channels(const Document& doc, const int32_t* trackIndices, uint32_t trackCount,
                       Gp5Channel table[kGp5Channels], uint8_t* channelOfTrack) {
    for (uint32_t i = 0; i < kGp5Channels; ++i) table[i] = Gp5Channel{0, 13, 8};
    uint32_t next = 0;
    for (uint32_t w = 0; w < trackCount; ++w) {
        const Track& t = doc.tracks[uint32_t(trackIndices[w])];
        uint32_t c = kGp5DrumChannel;
        if (t.kind != kTrackDrums) {
            while (next < kLastChannel && next % 16 == kGp5DrumChannel) ++next;
            c = next;
            if (next < kLastChannel) ++next;
        }
        channelOfTrack[w] = uint8_t(c);
        Gp5Channel& ch = table[c];
        ch.program = t.kind == kTrackDrums ? 0 : t.program;
        ch.volume = uint8_t(std::min<uint32_t>(16, (uint32_t(t.volume) + 4) / 8));
        ch.balance = uint8_t(std::clamp((int32_t(t.pan) + 68) / 8, 0, 16));
    }
}

void writeGp5Header(Array<uint8_t>* out, const Document& doc, const char* title, const Gp5Lyrics& lyrics,
                    const Gp5Channel table[kGp5Channels], uint32_t barCount, uint32_t trackCount) {
    writeGpFixedField(out, kVersion, kVersionField);
    const SongInfo* info = doc.songInfo();
    writeGpPrefixedText(out, title);
    writeGpPrefixedText(out, info->subtitle);
    writeGpPrefixedText(out, info->artist);
    writeGpPrefixedText(out, "");  // album
    writeGpPrefixedText(out, "");  // words
    writeGpPrefixedText(out, info->composer);
    for (uint32_t i = 0; i < 3; ++i) writeGpPrefixedText(out, "");  // copyright, tab, instructions
    gpPutInt(out, 0);                                                // notice lines

    const bool hasLyrics = lyrics.track > 0;
    gpPutInt(out, hasLyrics ? lyrics.track : 0);
    gpPutInt(out, hasLyrics ? lyrics.startBar : 1);
    writeGpLengthText(out, hasLyrics ? lyrics.text.data : nullptr);
    for (uint32_t line = 1; line < kLyricLines; ++line) {
        gpPutInt(out, 1);
        writeGpLengthText(out, nullptr);
    }

    gpPutInt(out, kMasterVolume);
    gpPutInt(out, 0);
    gpPutRepeated(out, 0, kEqualizerBands);
    gpPutInt(out, kPageWidth);
    gpPutInt(out, kPageHeight);
    for (int32_t m : kMargins) gpPutInt(out, m);
    gpPutInt(out, kScoreSize);
    gpPutShort(out, kHeaderFooterFlags);
    for (const char* text : kPageTexts) writeGpPrefixedText(out, text);

    writeGpPrefixedText(out, kTempoName);
    gpPutInt(out, gpRound(doc.tempo.bpmAt(0)));
    gpPutByte(out, 0);  // tempo shown
    gpPutByte(out, 0);  // key
    gpPutInt(out, 0);   // octave

    for (uint32_t c = 0; c < kGp5Channels; ++c) {
        gpPutInt(out, table[c].program);
        gpPutByte(out, table[c].volume);
        gpPutByte(out, table[c].balance);
        gpPutRepeated(out, 0, 6);
    }
    for (uint32_t i = 0; i < kDirections; ++i) gpPutShort(out, -1);
    gpPutInt(out, 0);  // master reverb
    gpPutInt(out, int32_t(barCount));
    gpPutInt(out, int32_t(trackCount));
}

void writeGp5MeasureHeaders(Array<uint8_t>* out, const Document& doc, const int64_t* barStarts, uint32_t barCount) {
    uint32_t nextMarker = 0;
    for (uint32_t m = 0; m < barCount; ++m) {
        // Markers are kept by tick: the first one inside the bar is its marker.
        while (nextMarker < doc.markers.count && doc.markers[nextMarker].tick < barStarts[m]) ++nextMarker;
        const Marker* marker = nullptr;
        if (nextMarker < doc.markers.count && doc.markers[nextMarker].tick < barStarts[m + 1])
            marker = &doc.markers[nextMarker];
        if (m > 0) gpPutByte(out, 0);
        const uint8_t f = barFlags(doc, m, marker != nullptr);
        gpPutByte(out, f);
        if (f & 0x01) {
            const Meter meter = doc.meters.meterAt(m);
            gpPutByte(out, meter.numerator);
            gpPutByte(out, meter.denominator);
        }
        if (marker) {
            writeGpPrefixedText(out, marker->name);
            const uint32_t color = marker->color & 0xFFFFFF;
            gpPutByte(out, color ? (color >> 16) & 0xFF : 255);
            gpPutByte(out, (color >> 8) & 0xFF);
            gpPutByte(out, color & 0xFF);
            gpPutByte(out, 0);
        }
        if (const KeySignature* key = doc.keyAtBar(m)) {
            gpPutByte(out, uint8_t(key->fifths));
            gpPutByte(out, key->minor ? 1 : 0);
        }
        if (f & 0x01) gpPutRepeated(out, 2, 4);  // beams
        gpPutByte(out, 0);
        gpPutByte(out, 0);  // triplet feel
    }
}

void writeGp5Tracks(Array<uint8_t>* out, const Document& doc, const int32_t* trackIndices, uint32_t trackCount,
                    const uint8_t* channelOfTrack) {
    gpPutByte(out, 0);
    for (uint32_t w = 0; w < trackCount; ++w) {
        const Track& t = doc.tracks[uint32_t(trackIndices[w])];
        const bool drums = t.kind == kTrackDrums;
        uint8_t flags = kTrackShown;
        if (drums) flags |= 0x01;
        if (t.flags & kTrackSolo) flags |= 0x10;
        if (t.flags & kTrackMuted) flags |= 0x20;
        gpPutByte(out, flags);
        writeGpFixedField(out, t.name, kNameField);
        const uint32_t strings = gp5StringCount(doc, uint32_t(trackIndices[w]));
        gpPutInt(out, int32_t(strings));
        for (uint32_t s = 0; s < kGp5Strings; ++s)
            gpPutInt(out, !drums && s < strings && s < t.count ? std::min<int32_t>(t.tuning[s], kHighestPitch) : 0);
        const uint32_t c = channelOfTrack[w];
        gpPutInt(out, int32_t(c / 16 + 1));
        gpPutInt(out, int32_t(c % 16 + 1));
        gpPutInt(out, int32_t(c % 16 + 1));
        gpPutInt(out, t.maxFret ? std::min<int32_t>(t.maxFret, kMostFrets) : 24);
        gpPutInt(out, std::min<int32_t>(t.capo, kHighestCapo));
        gpPutByte(out, 255);  // colour
        gpPutRepeated(out, 0, 3);
        gpPutShort(out, kDisplayFlags);
        gpPutRepeated(out, 0, 3);   // accentuation, bank, humanize
        gpPutRepeated(out, 0, 24);  // reserved
        gpPutRepeated(out, 0xFF, kSoundInstrumentBytes);
        gpPutRepeated(out, 0, 4);  // equalizer
        writeGpPrefixedText(out, "");
        writeGpPrefixedText(out, "");
    }
    gpPutByte(out, 0);
}

}  // namespace kv
