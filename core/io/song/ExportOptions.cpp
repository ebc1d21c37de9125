#include "core/io/song/ExportOptions.h"

#include <cstring>

#include "core/app/Preferences.h"

namespace kv {

namespace {

constexpr const char* kFormatNames[] = {"audio", "guitarPro", "musicXml", "midi", "song", "pdf"};
constexpr uint32_t kFormatCount = sizeof kFormatNames / sizeof kFormatNames[0];

// Row ids stop at 2^31 - 1; larger numbers are no track.
constexpr double kTrackIdEnd = 2147483648.0;
constexpr double kScoreEnd = 1000.0;

// The member as an integer when it is one of 0..last, else 0 (absent: fallback).
uint8_t choice(JsonNode* object, const char* name, int64_t fallback, int64_t last) {
    int64_t v = object->integerOr(name, fallback);
    return v >= 0 && v <= last ? uint8_t(v) : 0;
}

JsonNode* objectMember(JsonNode* node, const char* name) {
    JsonNode* m = node->member(name);
    return m && m->type == kJsonObject ? m : nullptr;
}

JsonNode* arrayMember(JsonNode* node, const char* name) {
    JsonNode* m = node->member(name);
    return m && m->type == kJsonArray ? m : nullptr;
}

}  // namespace

void ExportOptions::initDefaults(uint32_t preferredAudioFormat, bool preferredClean) {
    std::memset(this, 0, sizeof *this);
    audioFormat = preferredAudioFormat <= 3 ? uint8_t(preferredAudioFormat) : 0;
    rate48k = 1;
    ringOut = 1;
    clean = preferredClean ? 1 : 0;
    each = 1;
}

void ExportOptions::initDefaults() {
    const Preferences* p = preferences();
    initDefaults(p->exportAudioFormat, p->exportGuitarProClean != 0);
}

void exportOptionsToJson(const ExportOptions& options, Array<char>* out) {
    // The writer appends to the caller's array, taking it over meanwhile.
    JsonWriter w;
    w.init(out->allocator);
    w.out = *out;
    w.beginObject();
    w.key("format");
    w.string(kFormatNames[options.format < kFormatCount ? options.format : 0]);
    w.key("range");
    w.integer(options.range);
    uint32_t trackCount = options.trackCount < kExportMaxTracks ? options.trackCount : kExportMaxTracks;
    if (trackCount) {
        w.key("tracks");
        w.beginArray(true);
        for (uint32_t i = 0; i < trackCount; ++i) w.integer(options.tracks[i]);
        w.endArray();
    }
    w.key("audio");
    w.beginObject(true);
    w.key("files");
    w.integer(options.files);
    w.key("format");
    w.integer(options.audioFormat);
    w.key("rate");
    w.integer(options.rate48k ? 48000 : 44100);
    w.key("ringOut");
    w.boolean(options.ringOut != 0);
    w.endObject();
    w.key("guitarPro");
    w.beginObject(true);
    w.key("version");
    w.string(options.gp5 ? "gp5" : "gp");
    w.key("clean");
    w.boolean(options.clean != 0);
    w.endObject();
    w.key("midi");
    w.beginObject(true);
    w.key("perString");
    w.boolean(options.perString != 0);
    w.endObject();
    w.key("pdf");
    w.beginObject(true);
    w.key("each");
    w.boolean(options.each != 0);
    w.key("scores");
    w.beginArray(true);
    uint32_t scoreCount = options.scoreCount < kExportMaxScores ? options.scoreCount : kExportMaxScores;
    for (uint32_t i = 0; i < scoreCount; ++i) w.integer(int64_t(options.scores[i]) - 1);
    w.endArray();
    w.endObject();
    w.endObject();
    *out = w.out;
}

bool exportOptionsFromJson(JsonNode* node, ExportOptions* options) {
    if (!node || node->type != kJsonObject) return false;
    ExportOptions& o = *options;

    const char* format = node->stringOr("format", "");
    for (uint32_t i = 0; i < kFormatCount; ++i)
        if (std::strcmp(format, kFormatNames[i]) == 0) o.format = uint8_t(i);
    o.range = choice(node, "range", 0, 2);

    o.trackCount = 0;
    if (JsonNode* tracks = arrayMember(node, "tracks")) {
        for (JsonNode* t = tracks->firstChild; t && o.trackCount < kExportMaxTracks; t = t->next) {
            // Below 1 would cut to no track at all; past the id range it is none either.
            if (t->type == kJsonNumber && t->number >= 1 && t->number < kTrackIdEnd)
                o.tracks[o.trackCount++] = uint32_t(t->number);
        }
    }

    if (JsonNode* audio = objectMember(node, "audio")) {
        o.files = choice(audio, "files", o.files, 2);
        o.audioFormat = choice(audio, "format", o.audioFormat, 3);
        o.rate48k = audio->numberOr("rate", 48000) != 44100 ? 1 : 0;
        o.ringOut = audio->booleanOr("ringOut", true) ? 1 : 0;
    }
    if (JsonNode* guitarPro = objectMember(node, "guitarPro")) {
        o.gp5 = std::strcmp(guitarPro->stringOr("version", "gp"), "gp5") == 0 ? 1 : 0;
        o.clean = guitarPro->booleanOr("clean", o.clean != 0) ? 1 : 0;
    }
    if (JsonNode* midi = objectMember(node, "midi")) o.perString = midi->booleanOr("perString", false) ? 1 : 0;
    if (JsonNode* pdf = objectMember(node, "pdf")) {
        o.each = pdf->booleanOr("each", true) ? 1 : 0;
        o.scoreCount = 0;
        if (JsonNode* scores = arrayMember(pdf, "scores")) {
            for (JsonNode* s = scores->firstChild; s && o.scoreCount < kExportMaxScores; s = s->next) {
                if (s->type == kJsonNumber && s->number >= -1 && s->number < kScoreEnd)
                    o.scores[o.scoreCount++] = uint32_t(int32_t(s->number) + 1);
            }
        }
    }
    return true;
}

}  // namespace kv
