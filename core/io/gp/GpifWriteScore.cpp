#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/io/export/ExportNotes.h"
#include "core/io/gp/GpifWriter.h"
#include "core/model/Document.h"

namespace kv {

namespace {

constexpr uint32_t kVoiceSlots = 4;
// The reader takes no more master bars than this; a longer song is cut.
constexpr uint32_t kMaxWrittenBars = 100000;
constexpr uint32_t kLastChannel = 63;
constexpr uint32_t kMaxSoundText = 159;

const char* const kTrackColors[8] = {"246 74 38",   "38 132 246", "76 196 98",   "246 186 38",
                                     "160 92 246",  "38 206 206", "246 92 160",  "140 140 140"};
const char* const kNoteValueNames[7] = {"Whole", "Half", "Quarter", "Eighth", "16th", "32nd", "64th"};

void textElement(Array<char>* text, const char* name, const char* value) {
    gpifAppendFormat(text, "<%s>", name);
    appendCdata(text, value);
    gpifAppendFormat(text, "</%s>\n", name);
}

void appendText(Array<char>* text, const char* s) { text->pushMany(s, uint32_t(std::strlen(s))); }

bool isBassProgram(uint8_t program) { return (program & ~7u) == 32; }

const char* soundName(const Track& t) {
    if (t.kind == kTrackDrums) return "Drums";
    if (t.kind == kTrackKeys) return "Piano";
    return isBassProgram(t.program) ? "Bass" : "Guitar";
}

const char* clefOf(const Track& t) {
    if (t.kind == kTrackDrums) return "Neutral";
    if (t.kind == kTrackKeys || !isBassProgram(t.program)) return "G2";
    return "F4";
}

// Song end: the last placement, or one tick past the last marker.
uint32_t barCountOf(const Document& doc) {
    int64_t end = doc.songEndTick();
    for (const Marker& m : doc.markers)
        if (m.tick + 1 > end) end = m.tick + 1;
    if (end < 1) return 1;
    const uint32_t bars = doc.meters.barOf(end - 1) + 1;
    return bars < kMaxWrittenBars ? bars : kMaxWrittenBars;
}

// Each legato start names its partner: the note on its string with the
// smallest later start, the first gathered of several. Found through the
// notes ordered by (string, start, gathered order), not by a scan per note.
void markLegatoPartners(Array<ExportNote>* notes, Array<uint32_t>* order) {
    order->clear();
    for (uint32_t i = 0; i < notes->count; ++i)
        if ((*notes)[i].legatoStart) order->push(i);
    if (!order->count) return;
    order->clear();
    for (uint32_t i = 0; i < notes->count; ++i) order->push(i);
    const ExportNote* n = notes->data;
    auto before = [n](uint32_t a, uint32_t b) {
        if (n[a].string != n[b].string) return n[a].string < n[b].string;
        if (n[a].start != n[b].start) return n[a].start < n[b].start;
        return a < b;
    };
    std::sort(order->begin(), order->end(), before);
    for (uint32_t i = 0; i < notes->count; ++i) {
        const ExportNote& from = n[i];
        if (!from.legatoStart || from.pitchOnly) continue;
        // The first in the order past every note of this string starting at or before it.
        const uint32_t* next = std::upper_bound(order->begin(), order->end(), i, [n](uint32_t key, uint32_t x) {
            if (n[key].string != n[x].string) return n[key].string < n[x].string;
            return n[key].start < n[x].start;
        });
        if (next != order->end() && n[*next].string == from.string) (*notes)[*next].legatoEnd = true;
    }
}

void notateVoices(GpifWriter* w, const uint8_t* meters, uint32_t barCount) {
    const Document& doc = *w->doc;
    ExportContext* ctx = w->ctx;
    Array<RhythmEvent> events;
    events.init(w->allocator);
    Array<int64_t> splits;
    splits.init(w->allocator);
    Array<TupletSpan> spans;
    spans.init(w->allocator);
    Array<uint32_t> order;
    order.init(w->allocator);
    for (uint32_t t = 0; t < ctx->trackIndices.count; ++t) {
        const uint32_t trackIndex = uint32_t(ctx->trackIndices[t]);
        const Track& track = doc.tracks[trackIndex];
        uint32_t voiceIds[kVoiceSlots] = {};
        uint32_t voiceCount = 0;
        for (const Voice& v : doc.voices) {
            if (v.trackId != track.id) continue;
            if (voiceCount < kVoiceSlots)
                voiceIds[voiceCount] = v.id;
            else if (w->report)
                ++w->report->voicesDropped;
            ++voiceCount;
        }
        for (uint32_t slot = 0; slot < kVoiceSlots; ++slot) {
            VoiceExport ve{};
            initVoiceExport(&ve, w->allocator, trackIndex);
            spans.clear();
            if (slot < voiceCount) {
                gatherVoiceNotes(ctx, trackIndex, int32_t(voiceIds[slot]), &ve.notes);
                gatherVoiceChords(ctx, int32_t(voiceIds[slot]), &ve.chords);
                collectTupletSpans(doc, voiceIds[slot], &spans);
            }
            events.clear();
            for (uint32_t i = 0; i < ve.notes.count; ++i)
                events.push(RhythmEvent{ve.notes[i].start, ve.notes[i].end, uint64_t(i)});
            splits.clear();
            for (const ExportChord& c : ve.chords) splits.push(c.tick);
            const RhythmSettings settings =
                tabRhythmSettings(w->cleanRhythm != 0, meters, spans.data, spans.count);
            // A slot with nothing in it would notate as bars of rests: it is
            // left without beats, so that its bars write no voice at all.
            if (ve.notes.count || ve.chords.count)
                notateRhythm(events.data, events.count, ctx->barStarts.data, barCount,
                             splits.count ? splits.data : nullptr, splits.count, settings, &ve.notation);
            if (w->report) w->report->rhythmAdjusted += ve.notation.adjusted;
            if (track.kind != kTrackDrums) {
                for (uint32_t i = 0; i < ve.notes.count; ++i) {
                    ExportNote& n = ve.notes[i];
                    if (!ve.notation.eventTimes[i].staccato || (n.articulations & ArticulationBit::kStaccato))
                        continue;
                    n.articulations |= ArticulationBit::kStaccato;
                    if (w->report) ++w->report->staccatoAdded;
                }
            }
            markLegatoPartners(&ve.notes, &order);
            w->voiceExports.push(ve);
        }
    }
    for (uint32_t t = 0; t < ctx->trackIndices.count; ++t) {
        GpifTrackLists lists{};
        lists.drumNotes.init(w->allocator);
        lists.diagrams.init(w->allocator);
        w->trackLists.push(lists);
    }
    order.free();
    spans.free();
    splits.free();
    events.free();
}

// Rests of the largest values that fit, dotted where one and a half fit.
void writeRestFill(GpifWriter* w, int64_t length, Array<char>* beatList) {
    while (length > 59) {
        uint8_t value = 6;
        int64_t ticks = 60;
        if (length > 3839) value = 0, ticks = 3840;
        else if (length > 1919) value = 1, ticks = 1920;
        else if (length > 959) value = 2, ticks = 960;
        else if (length > 479) value = 3, ticks = 480;
        else if (length > 239) value = 4, ticks = 240;
        else if (length >= 120) value = 5, ticks = 120;
        const bool dotted = value < 6 && length * 2 >= ticks * 3;
        const uint32_t id = w->nextBeatId++;
        gpifAppendFormat(&w->beats, "<Beat id=\"%u\">\n", id);
        gpifAppendFormat(&w->beats, "<Rhythm ref=\"%u\" />\n", rhythmId(w, value, dotted ? 1 : 0, 0, 0));
        appendText(&w->beats, "</Beat>\n");
        appendIdToList(beatList, id);
        length -= dotted ? ticks * 3 / 2 : ticks;
    }
}

void writeBarWalk(GpifWriter* w, uint32_t barCount) {
    const Document& doc = *w->doc;
    const ExportContext* ctx = w->ctx;
    const uint32_t trackCount = ctx->trackIndices.count;
    int32_t fifths = 0;
    uint32_t minor = 0;
    Array<char> beatList;
    beatList.init(w->allocator);
    for (uint32_t x = 0; x < barCount; ++x) {
        appendText(&w->masterBars, "<MasterBar>\n");
        if (const KeySignature* k = doc.keyAtBar(x)) {
            fifths = k->fifths;
            minor = k->minor;
        }
        gpifAppendFormat(&w->masterBars, "<Key>\n<AccidentalCount>%d</AccidentalCount>\n<Mode>%s</Mode>\n</Key>\n",
                         fifths, minor ? "Minor" : "Major");
        const Meter meter = doc.meters.meterAt(x);
        gpifAppendFormat(&w->masterBars, "<Time>%u/%u</Time>\n", meter.numerator, meter.denominator);
        const int64_t barStart = ctx->barStarts[x];
        const int64_t barEnd = ctx->barStarts[x + 1];
        for (const Marker& m : doc.markers) {
            if (m.tick < barStart || m.tick >= barEnd) continue;
            appendText(&w->masterBars, "<Section>\n");
            textElement(&w->masterBars, "Letter", "");
            textElement(&w->masterBars, "Text", m.name);
            appendText(&w->masterBars, "</Section>\n");
            break;
        }
        appendText(&w->masterBars, "<Bars>");
        for (uint32_t t = 0; t < trackCount; ++t) {
            const uint32_t barId = w->nextBarId++;
            gpifAppendFormat(&w->masterBars, t ? " %u" : "%u", barId);
            int32_t voiceIds[kVoiceSlots] = {-1, -1, -1, -1};
            for (uint32_t slot = 0; slot < kVoiceSlots; ++slot) {
                VoiceExport* ve = &w->voiceExports[t * kVoiceSlots + slot];
                const RhythmResult& r = ve->notation;
                const uint32_t beats = x < r.bars.count ? r.bars[x].beatCount : 0;
                if (!beats && slot > 0) continue;
                beatList.clear();
                if (beats)
                    for (uint32_t b = 0; b < beats; ++b) writeGpifBeat(w, t, ve, x, b, &beatList);
                else
                    writeRestFill(w, barEnd - barStart, &beatList);
                const uint32_t voiceId = w->nextVoiceId++;
                voiceIds[slot] = int32_t(voiceId);
                gpifAppendFormat(&w->voices, "<Voice id=\"%u\">\n<Beats>", voiceId);
                w->voices.pushMany(beatList.data, beatList.count);
                appendText(&w->voices, "</Beats>\n</Voice>\n");
            }
            const Track& track = doc.tracks[uint32_t(ctx->trackIndices[t])];
            gpifAppendFormat(&w->bars, "<Bar id=\"%u\">\n<Clef>%s</Clef>\n<Voices>%d %d %d %d</Voices>\n</Bar>\n",
                             barId, clefOf(track), voiceIds[0], voiceIds[1], voiceIds[2], voiceIds[3]);
        }
        appendText(&w->masterBars, "</Bars>\n</MasterBar>\n");
    }
    beatList.free();
}

void writeScoreHeader(GpifWriter* w, const char* title) {
    Array<char>* d = w->documentText;
    const SongInfo* info = w->doc->songInfo();
    appendText(d,
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<GPIF>\n<GPVersion>7</GPVersion>\n<Encoding>\n"
               "<EncodingDescription>GP7</EncodingDescription>\n</Encoding>\n<Score>\n");
    textElement(d, "Title", title);
    textElement(d, "SubTitle", info->subtitle);
    textElement(d, "Artist", info->artist);
    textElement(d, "Album", "");
    textElement(d, "Words", "");
    textElement(d, "Music", info->composer);
    textElement(d, "WordsAndMusic", "");
    textElement(d, "Copyright", "");
    textElement(d, "Tabber", info->arranger);
    textElement(d, "Instructions", "");
    textElement(d, "Notices", "");
    appendText(d,
               "<FirstPageHeader></FirstPageHeader>\n<FirstPageFooter></FirstPageFooter>\n<PageHeader></PageHeader>\n"
               "<PageFooter></PageFooter>\n<ScoreSystemsDefaultLayout>4</ScoreSystemsDefaultLayout>\n"
               "<ScoreSystemsLayout></ScoreSystemsLayout>\n<ScoreZoomPolicy>Value</ScoreZoomPolicy>\n"
               "<ScoreZoom>1</ScoreZoom>\n<MultiVoice>0</MultiVoice>\n</Score>\n");
}

void writeMasterTrack(GpifWriter* w, uint32_t barCount) {
    Array<char>* d = w->documentText;
    const Document& doc = *w->doc;
    const Array<int64_t>& starts = w->ctx->barStarts;
    appendText(d, "<MasterTrack>\n<Tracks>");
    for (uint32_t i = 0; i < w->ctx->trackIndices.count; ++i) gpifAppendFormat(d, i ? " %u" : "%u", i);
    appendText(d, "</Tracks>\n<Automations>\n");
    for (const TempoPoint& p : doc.tempo.points) {
        const uint32_t bar = doc.meters.barOf(p.tick);
        if (bar >= barCount) continue;
        const int64_t length = starts[bar + 1] - starts[bar];
        const double position = length > 0 ? double(p.tick - starts[bar]) / double(length) : 0.0;
        gpifAppendFormat(d,
                         "<Automation>\n<Type>Tempo</Type>\n<Linear>%s</Linear>\n<Bar>%u</Bar>\n"
                         "<Position>%.6g</Position>\n<Visible>true</Visible>\n<Value>%.6g 2</Value>\n</Automation>\n",
                         p.ramp ? "true" : "false", bar, position, p.bpm);
    }
    appendText(d, "</Automations>\n");
    if (doc.meters.meters.count && doc.meters.meters[0].bar == 0 && doc.meters.meters[0].pickup)
        appendText(d, "<Anacrusis />\n");
    appendText(d, "</MasterTrack>\n<Tracks>\n");
}

// Chord names sit in an attribute: the characters that would end or break it.
void appendAttributeText(Array<char>* d, const char* s) {
    for (; *s; ++s) {
        if (*s == '"') appendText(d, "&quot;");
        else if (*s == '&') appendText(d, "&amp;");
        else if (*s == '<') appendText(d, "&lt;");
        else d->push(*s);
    }
}

void writeDiagrams(Array<char>* d, const Track& t, const GpifTrackLists& lists) {
    appendText(d, "<Property name=\"DiagramCollection\"><Items>\n");
    for (uint32_t k = 0; k < lists.diagrams.count; ++k) {
        const Chord& c = *lists.diagrams[k];
        char name[Chord::kNameBytes + 1] = {};
        std::memcpy(name, c.name, Chord::kNameBytes);
        gpifAppendFormat(d, "<Item id=\"%u\" name=\"", k);
        appendAttributeText(d, name);
        appendText(d, "\">");
        if (t.kind == kTrackStrings && t.count >= 1 && t.count <= 8 && c.hasFrets) {
            const uint32_t baseFret = c.fret ? c.fret - 1u : 0u;
            gpifAppendFormat(d, "<Diagram stringCount=\"%u\" fretCount=\"5\" baseFret=\"%u\">", t.count, baseFret);
            for (uint32_t s = 0; s < t.count; ++s) {
                const int32_t fret = int8_t(c.frets[s]);
                if (fret < 0) continue;
                const int32_t shown = fret - int32_t(baseFret);
                gpifAppendFormat(d, "<Fret string=\"%u\" fret=\"%d\" />", t.count - 1 - s, shown > 0 ? shown : 0);
            }
            appendText(d, "</Diagram>");
        }
        appendText(d, "</Item>\n");
    }
    appendText(d, "</Items></Property>\n</Properties>\n</Staff>\n</Staves>\n");
}

void writeTracks(GpifWriter* w) {
    Array<char>* d = w->documentText;
    const Document& doc = *w->doc;
    uint32_t channelCounter = 0;
    bool channelsFull = false;
    for (uint32_t i = 0; i < w->ctx->trackIndices.count; ++i) {
        const Track& t = doc.tracks[uint32_t(w->ctx->trackIndices[i])];
        const bool drums = t.kind == kTrackDrums;
        // Channel 9 of every port is left to drums.
        uint32_t channel = 9;
        if (!drums) {
            if (channelsFull) {
                channel = kLastChannel;
            } else {
                channel = channelCounter + ((channelCounter & 15u) == 9 ? 1u : 0u);
                if (channel < 64) {
                    channelCounter = channel + 1;
                } else {
                    channelsFull = true;
                    channel = kLastChannel;
                }
            }
        }
        char name[sizeof t.name + 1] = {};
        std::memcpy(name, t.name, sizeof t.name);
        gpifAppendFormat(d, "<Track id=\"%u\">\n", i);
        textElement(d, "Name", name);
        textElement(d, "ShortName", name);
        gpifAppendFormat(d, "<Color>%s</Color>\n", kTrackColors[i % 8]);
        appendText(d, "<InstrumentSet>\n");
        static const char kArticulationHead[] =
            "<Articulation>\n<Name></Name>\n<StaffLine>0</StaffLine>\n"
            "<Noteheads>noteheadBlack noteheadHalf noteheadWhole</Noteheads>\n"
            "<TechniquePlacement>outside</TechniquePlacement>\n<TechniqueSymbol></TechniqueSymbol>\n";
        if (drums) {
            appendText(d,
                       "<Name>Drums</Name>\n<Type>drumKit</Type>\n<LineCount>5</LineCount>\n<Elements>\n<Element>\n"
                       "<Name>Drums</Name>\n<Type>drums</Type>\n<SoundbankName></SoundbankName>\n<Articulations>\n");
            for (uint8_t midi : w->trackLists[i].drumNotes) {
                appendText(d, kArticulationHead);
                gpifAppendFormat(d,
                                 "<InputMidiNumbers>%u</InputMidiNumbers>\n<OutputRSESound></OutputRSESound>\n"
                                 "<OutputMidiNumber>%u</OutputMidiNumber>\n</Articulation>\n",
                                 midi, midi);
            }
        } else {
            const char* setName = "Electric Guitar";
            const char* setType = "electricGuitar";
            if (t.kind == kTrackKeys) setName = "Piano", setType = "piano";
            else if (isBassProgram(t.program)) setName = "Electric Bass", setType = "electricBass";
            gpifAppendFormat(d,
                             "<Name>%s</Name>\n<Type>%s</Type>\n<LineCount>5</LineCount>\n<Elements>\n<Element>\n"
                             "<Name>Pitched</Name>\n<Type>pitched</Type>\n<SoundbankName></SoundbankName>\n"
                             "<Articulations>\n",
                             setName, setType);
            appendText(d, kArticulationHead);
            appendText(d,
                       "<InputMidiNumbers></InputMidiNumbers>\n<OutputRSESound></OutputRSESound>\n"
                       "<OutputMidiNumber>0</OutputMidiNumber>\n</Articulation>\n");
        }
        appendText(d, "</Articulations>\n</Element>\n</Elements>\n</InstrumentSet>\n");
        if (!drums)
            gpifAppendFormat(d, "<Transpose>\n<Chromatic>%d</Chromatic>\n<Octave>%d</Octave>\n</Transpose>\n",
                             -int32_t(t.written), t.kind == kTrackKeys ? 0 : -1);
        gpifAppendFormat(d,
                         "<RSE>\n<ChannelStrip version=\"E56\">\n<Parameters>0.6 0.68 1 0.62 0.75 0.5 0.66 0.18 0.6 "
                         "1 0.5 %.4g %.4g 0.5 0.5 0.5</Parameters>\n</ChannelStrip>\n</RSE>\n",
                         (t.pan + 64) / 128.0, t.volume / 128.0);
        const char* sound = soundName(t);
        appendText(d, "<Sounds>\n<Sound>\n");
        textElement(d, "Name", sound);
        textElement(d, "Label", sound);
        gpifAppendFormat(d,
                         "<Path>Zarn/%s</Path>\n<Role>User</Role>\n<MIDI>\n<LSB>0</LSB>\n<MSB>0</MSB>\n"
                         "<Program>%u</Program>\n</MIDI>\n</Sound>\n</Sounds>\n",
                         sound, drums ? 0u : uint32_t(t.program));
        gpifAppendFormat(d,
                         "<MidiConnection>\n<Port>%u</Port>\n<PrimaryChannel>%u</PrimaryChannel>\n"
                         "<SecondaryChannel>%u</SecondaryChannel>\n"
                         "<ForeOneChannelPerString>false</ForeOneChannelPerString>\n</MidiConnection>\n",
                         channel / 16, channel % 16, channel % 16);
        const char* state = (t.flags & kTrackSolo) ? "Solo" : (t.flags & kTrackMuted) ? "Mute" : "Default";
        gpifAppendFormat(d, "<PlaybackState>%s</PlaybackState>\n<AudioEngineState>MIDI</AudioEngineState>\n", state);
        appendText(d, "<Staves>\n<Staff>\n<Properties>\n");
        if (t.kind == kTrackStrings) {
            gpifAppendFormat(d, "<Property name=\"CapoFret\"><Fret>%u</Fret></Property>\n", t.capo);
            gpifAppendFormat(d, "<Property name=\"FretCount\"><Number>%u</Number></Property>\n",
                             t.maxFret ? t.maxFret : 24u);
            appendText(d, "<Property name=\"Tuning\"><Pitches>");
            const uint32_t strings = t.count < kMaxTrackStrings ? t.count : kMaxTrackStrings;
            for (uint32_t s = 0; s < strings; ++s)
                gpifAppendFormat(d, s ? " %u" : "%u", t.tuning[strings - 1 - s]);
            appendText(d, "</Pitches></Property>\n");
        }
        writeDiagrams(d, t, w->trackLists[i]);
        char soundText[kMaxSoundText + 1];
        std::snprintf(soundText, sizeof soundText, "Zarn/%s;%s;User", sound, sound);
        appendText(d,
                   "<Automations>\n<Automation>\n<Type>Sound</Type>\n<Linear>false</Linear>\n<Bar>0</Bar>\n"
                   "<Position>0</Position>\n<Visible>true</Visible>\n<Value>");
        appendCdata(d, soundText);
        appendText(d, "</Value>\n</Automation>\n</Automations>\n</Track>\n");
    }
}

void joinSections(GpifWriter* w) {
    Array<char>* d = w->documentText;
    auto section = [d](const char* open, const Array<char>& body) {
        appendText(d, open);
        d->pushMany(body.data, body.count);
    };
    section("</Tracks>\n<MasterBars>\n", w->masterBars);
    section("</MasterBars>\n<Bars>\n", w->bars);
    section("</Bars>\n<Voices>\n", w->voices);
    section("</Voices>\n<Beats>\n", w->beats);
    section("</Beats>\n<Notes>\n", w->notes);
    appendText(d, "</Notes>\n<Rhythms>\n");
    for (uint32_t i = 0; i < w->rhythms.count; ++i) {
        const GpifRhythm& r = w->rhythms[i];
        gpifAppendFormat(d, "<Rhythm id=\"%u\">\n<NoteValue>%s</NoteValue>\n", i,
                         kNoteValueNames[r.noteValue < 6 ? r.noteValue : 6]);
        if (r.dots) appendText(d, "<AugmentationDot count=\"1\" />\n");
        if (r.tupletNum) gpifAppendFormat(d, "<PrimaryTuplet num=\"%u\" den=\"%u\" />\n", r.tupletNum, r.tupletDen);
        appendText(d, "</Rhythm>\n");
    }
    appendText(d, "</Rhythms>\n</GPIF>\n");
}

}  // namespace

bool writeGpif(GpifWriter* w, const char* title, Array<uint8_t>* out) {
    const Document& doc = *w->doc;
    ExportContext* ctx = w->ctx;
    const uint32_t barCount = barCountOf(doc);
    for (uint32_t i = 0; i < doc.tracks.count; ++i) {
        const uint8_t kind = doc.tracks[i].kind;
        if (kind == kTrackAudio || kind == kTrackChords) {
            if (w->report) ++w->report->tracksSkipped;
            continue;
        }
        ctx->trackIndices.push(int32_t(i));
    }
    if (ctx->trackIndices.count == 0) return false;
    ctx->barStarts.clear();
    for (uint32_t b = 0; b <= barCount; ++b) ctx->barStarts.push(doc.meters.barStart(b));

    // Two bytes per bar for the notation: numerator, denominator.
    Array<uint8_t> meters;
    meters.init(w->allocator);
    for (uint32_t b = 0; b < barCount; ++b) {
        const Meter m = doc.meters.meterAt(b);
        meters.push(m.numerator);
        meters.push(m.denominator);
    }
    notateVoices(w, meters.data, barCount);
    meters.free();

    writeBarWalk(w, barCount);
    writeScoreHeader(w, title ? title : "");
    writeMasterTrack(w, barCount);
    writeTracks(w);
    joinSections(w);

    const Array<char>& text = *w->documentText;
    out->pushMany(reinterpret_cast<const uint8_t*>(text.data), text.count);
    if (w->report) {
        w->report->tracksWritten = int32_t(ctx->trackIndices.count);
        w->report->barsWritten = int32_t(barCount);
    }
    return true;
}

}  // namespace kv
