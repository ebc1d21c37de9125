#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/audio/instruments/kits/Sfz.h"

namespace kv {

namespace {

const char* const kModParams[9] = {"amplitude",    "tune",       "volume",        "pan",          "ampeg_attack",
                                   "ampeg_hold",   "ampeg_decay", "ampeg_sustain", "ampeg_release"};

bool isWord(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Bad numbers read as 0.
float number(const char* v) {
    char* end = nullptr;
    const double d = std::strtod(v, &end);
    if (end == v || !std::isfinite(d)) return 0.0f;
    if (d > 3.0e38) return 3.0e38f;
    if (d < -3.0e38) return -3.0e38f;
    return float(d);
}

int64_t integer(const char* v) {
    char* end = nullptr;
    const long long n = std::strtoll(v, &end, 10);
    return end == v ? 0 : int64_t(n);
}

int32_t int32Of(const char* v) {
    const int64_t n = integer(v);
    return n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : int32_t(n);
}

uint32_t uint32Of(const char* v) {
    const int64_t n = integer(v);
    return n < 0 ? 0 : n > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(n);
}

void appendLine(SfzParser* p, const char* line, size_t n) {
    // '$' begins the longest defined name that the text there starts with.
    for (size_t i = 0; i < n; ++i) {
        if (line[i] == '$') {
            int32_t best = -1;
            size_t bestLength = 0;
            for (uint32_t d = 0; d < p->defines.count; ++d) {
                const size_t k = std::strlen(p->defines[d].name);
                if (k > bestLength && k <= n - i && std::memcmp(line + i, p->defines[d].name, k) == 0)
                    best = int32_t(d), bestLength = k;
            }
            if (best >= 0) {
                const char* value = p->defines[uint32_t(best)].value;
                p->text.pushMany(value, uint32_t(std::strlen(value)));
                i += bestLength - 1;
                continue;
            }
        }
        p->text.push(line[i]);
    }
    p->text.push('\n');
}

void defineLine(SfzParser* p, const char* rest) {
    while (*rest == ' ' || *rest == '\t') ++rest;
    const char* nameEnd = rest;
    while (*nameEnd && *nameEnd != ' ' && *nameEnd != '\t') ++nameEnd;
    const char* value = nameEnd;
    while (*value == ' ' || *value == '\t') ++value;
    if (nameEnd == rest || !*value) return;
    SfzDefine d{};
    std::memcpy(d.name, rest, std::min<size_t>(size_t(nameEnd - rest), 63));
    size_t vn = std::min<size_t>(std::strlen(value), 255);
    std::memcpy(d.value, value, vn);
    while (vn > 0 && (d.value[vn - 1] == ' ' || d.value[vn - 1] == '\t')) d.value[--vn] = 0;
    for (SfzDefine& e : p->defines)
        if (std::strcmp(e.name, d.name) == 0) {
            std::memcpy(e.value, d.value, sizeof d.value);
            return;
        }
    p->defines.push(d);
}

void fileFailed(SfzParser* p, const char* path) {
    p->load->info->filesFailed++;
    setKitMessage(p->load->info, "An SFZ file couldn’t be read: {what}", path);
}

void setController(SfzParser* p, int32_t n, float value) {
    if (n < 0 || n > 511 || p->controllerFixed[n]) return;
    p->controllers[n] = value;
}

void clearLists(SfzParser* p, uint32_t from) {
    for (uint32_t i = from; i < 4; ++i) p->lists[i].clear();
}

void handleOpcode(SfzParser* p, const char* name, const char* value) {
    if (name[0] == 's' || name[0] == 'S') {
        int32_t n = sfzSuffixNumber(name + 1, "et_cc");
        if (n >= 0) return setController(p, n, number(value));
        n = sfzSuffixNumber(name + 1, "et_hdcc");
        if (n >= 0) return setController(p, n, 127.0f * number(value));
    }
    if (std::strcmp(name, "sw_default") == 0) {
        p->keyswitch = sfzNoteNumber(value);
        return;
    }
    switch (p->state) {
        case -3: {
            if (std::strcmp(name, "curve_index") == 0) {
                SfzCurve* c = p->curves.pushZeroed(1);
                c->index = int32Of(value);
            } else if (name[0] == 'v' && p->curves.count) {
                const int32_t n = sfzSuffixNumber(name, "v");
                if (n >= 0 && n <= 127) {
                    SfzCurve& c = p->curves[p->curves.count - 1];
                    c.values[n] = number(value);
                    c.set[n] = 1;
                }
            }
            return;
        }
        case -1: {
            if (startsWith(name, "label_cc") || startsWith(name, "hint_")) return;
            if (std::strcmp(name, "default_path") == 0) {
                copyText(p->defaultPath, sizeof p->defaultPath, value);
            } else if (std::strcmp(name, "note_offset") == 0) {
                p->keyOffset += int32Of(value);
            } else if (std::strcmp(name, "octave_offset") == 0) {
                p->keyOffset += 12 * int32Of(value);
            } else {
                noteUnsupported(p->load->info, name);
            }
            // Offsets far outside the key range only make every key miss.
            if (p->keyOffset > 100000) p->keyOffset = 100000;
            if (p->keyOffset < -100000) p->keyOffset = -100000;
            return;
        }
        case 0:
        case 1:
        case 2:
        case 3: {
            SfzOpcode* o = p->lists[p->state].pushZeroed(1);
            copyText(o->name, sizeof o->name, name);
            copyText(o->value, sizeof o->value, value);
            return;
        }
        default: return;
    }
}

bool ignoredOpcode(const char* o) {
    static const char* const exact[] = {"width",   "sw_lokey", "sw_hikey",  "sw_up",    "sw_vel",
                                        "sw_previous", "off_time", "off_shape", "sw_label", "off_mode",
                                        "polyphony",   "note_polyphony"};
    for (const char* e : exact)
        if (std::strcmp(o, e) == 0) return true;
    if (sfzSuffixNumber(o, "width_oncc") >= 0 || sfzSuffixNumber(o, "width_cc") >= 0) return true;
    if (std::strstr(o, "_label") || std::strstr(o, "curvecc")) return true;
    static const char* const prefixes[] = {"delay", "offset_", "fil", "cutoff", "resonance", "ampeg_", "label_cc"};
    for (const char* e : prefixes)
        if (startsWith(o, e)) return true;
    return false;
}

void applyOpcode(SfzParser* p, SfzRegion* r, const char* o, const char* v) {
    auto is = [&](const char* s) { return std::strcmp(o, s) == 0; };
    if (is("sample")) {
        copyText(r->sample, sizeof r->sample, v);
    } else if (is("key")) {
        r->lokey = r->hikey = r->keycenter = sfzNoteNumber(v);
    } else if (is("lokey")) {
        r->lokey = sfzNoteNumber(v);
    } else if (is("hikey")) {
        r->hikey = sfzNoteNumber(v);
    } else if (is("pitch_keycenter")) {
        r->keycenter = sfzNoteNumber(v);
    } else if (is("lovel")) {
        r->lovel = int32Of(v);
    } else if (is("hivel")) {
        r->hivel = int32Of(v);
    } else if (is("seq_length")) {
        r->seqLength = int32Of(v);
    } else if (is("seq_position")) {
        r->seqPosition = int32Of(v);
    } else if (is("transpose")) {
        r->transpose = int32Of(v);
    } else if (is("lorand")) {
        r->lorand = number(v);
    } else if (is("hirand")) {
        r->hirand = number(v);
    } else if (is("volume")) {
        r->volume = number(v);
    } else if (is("pan")) {
        r->pan = number(v);
    } else if (is("amp_veltrack")) {
        r->ampVeltrack = number(v);
    } else if (is("tune")) {
        r->tune = number(v);
    } else if (is("group_volume") || is("master_volume") || is("global_volume")) {
        r->headerVolume += number(v);
    } else if (is("offset")) {
        r->offset = uint32Of(v);
    } else if (is("end")) {
        r->end = uint32Of(v);
    } else if (is("loop_start") || is("loopstart")) {
        r->loopStart = uint32Of(v);
    } else if (is("loop_end") || is("loopend")) {
        r->loopEnd = uint32Of(v);
    } else if (is("group")) {
        r->group = integer(v);
    } else if (is("off_by")) {
        r->offBy = integer(v);
    } else if (is("trigger")) {
        r->release = std::strcmp(v, "release") == 0 || std::strcmp(v, "release_key") == 0;
    } else if (is("zarn_articulation")) {
        const int32_t a = SampleKit::articulationOfName(v);
        if (a >= 0) r->articulation = uint8_t(a);
    } else if (is("zarn_string")) {
        const int64_t s = integer(v);
        r->string = s >= 0 && s <= 127 ? uint8_t(s) : 0;
    } else if (is("ampeg_attack")) {
        r->attack = number(v);
    } else if (is("ampeg_hold")) {
        r->hold = number(v);
    } else if (is("ampeg_decay")) {
        r->decay = number(v);
    } else if (is("ampeg_sustain")) {
        r->sustain = number(v);
    } else if (is("ampeg_release")) {
        r->releaseTime = number(v);
    } else if (is("pitch_keytrack")) {
        r->keytrack = number(v);
    } else if (is("rt_decay")) {
        r->rtDecay = number(v);
    } else if (is("loop_mode") || is("loopmode")) {
        r->loopMode = std::strcmp(v, "loop_continuous") == 0 ? 1
                      : std::strcmp(v, "loop_sustain") == 0  ? 2
                      : std::strcmp(v, "one_shot") == 0      ? 3
                                                             : 0;
    } else if (is("amplitude")) {
        r->amplitude *= number(v) / 100.0f;
    } else if (sfzModulation(r, o, v)) {
    } else if (int32_t n = sfzSuffixNumber(o, "locc"); n >= 0) {
        if (p->controllers[n] < number(v)) r->excluded = 1;
    } else if (int32_t m = sfzSuffixNumber(o, "hicc"); m >= 0) {
        if (p->controllers[m] > number(v)) r->excluded = 1;
    } else if (is("sw_last")) {
        r->swLast = sfzNoteNumber(v);
    } else if (is("sw_down") || sfzSuffixNumber(o, "on_locc") >= 0 || sfzSuffixNumber(o, "on_hicc") >= 0) {
        r->excluded = 1;
    } else if (int32_t c = sfzSuffixNumber(o, "amp_velcurve_"); c >= 1 && c <= 127) {
        if (number(v) >= 0.999f && (r->fullVelocity == 0 || c < r->fullVelocity)) r->fullVelocity = uint8_t(c);
    } else if (ignoredOpcode(o)) {
    } else {
        noteUnsupported(p->load->info, o);
    }
}

}  // namespace

int32_t sfzSuffixNumber(const char* opcode, const char* prefix) {
    const size_t k = std::strlen(prefix);
    if (std::strncmp(opcode, prefix, k) != 0) return -1;
    const char* d = opcode + k;
    if (!*d) return -1;
    int32_t n = 0;
    for (; *d; ++d) {
        if (*d < '0' || *d > '9') return -1;
        n = n * 10 + (*d - '0');
        if (n > 511) return -1;
    }
    return n;
}

int32_t sfzNoteNumber(const char* text) {
    if (!text || !*text) return -1;
    if ((*text >= '0' && *text <= '9') || *text == '-') return int32Of(text);
    char c = *text;
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
    static const int8_t base[7] = {9, 11, 0, 2, 4, 5, 7};  // a..g
    if (c < 'a' || c > 'g') return -1;
    int32_t key = base[c - 'a'];
    const char* p = text + 1;
    if (*p == 'b') --key, ++p;
    else if (*p == '#') ++key, ++p;
    const int64_t octave = std::max<int64_t>(-100000, std::min<int64_t>(100000, integer(p)));
    return key + 12 * int32_t(octave + 1);
}

bool sfzModulation(SfzRegion* r, const char* o, const char* v) {
    for (uint8_t p = 0; p < 9; ++p) {
        const size_t k = std::strlen(kModParams[p]);
        if (std::strncmp(o, kModParams[p], k) != 0 || o[k] != '_') continue;
        const char* rest = o + k + 1;
        int32_t n = sfzSuffixNumber(rest, "cc");
        if (n < 0) n = sfzSuffixNumber(rest, "oncc");
        if (n >= 0) {
            if (r->modulationCount < 24) r->modulations[r->modulationCount++] = {p, 0, uint16_t(n), number(v)};
            return true;
        }
        n = sfzSuffixNumber(rest, "curvecc");
        if (n >= 0) {
            if (r->curveChoiceCount < 16)
                r->curveChoices[r->curveChoiceCount++] = {p, uint8_t(int32Of(v)), uint16_t(n)};
            return true;
        }
    }
    return false;
}

void noteUnsupported(KitLoadInfo* info, const char* opcode) {
    info->unsupportedCount++;
    char entry[48];
    size_t n = 0;
    for (; opcode[n] && n < 47; ++n) entry[n] = (opcode[n] >= '0' && opcode[n] <= '9') ? 'N' : opcode[n];
    entry[n] = 0;
    if (std::strstr(info->unsupported, entry)) return;
    const size_t length = std::strlen(info->unsupported);
    if (length + n + 3 > 255) return;
    if (length) std::strcat(info->unsupported, ", ");
    std::strcat(info->unsupported, entry);
}

// Includes that expand without end (a file naming itself several times) stop here.
constexpr uint32_t kSfzTextMax = 2u << 20;
// More regions than any real instrument: the rest are counted, not kept.
constexpr uint32_t kSfzRegionsMax = 1u << 15;
// Files read for one load, includes counted: a file that includes itself several times stops here.
constexpr uint32_t kSfzFilesMax = 1024;

void sfzPreprocess(SfzParser* p, const char* path, uint32_t depth) {
    if (depth > 8 || p->text.count > kSfzTextMax || p->filesRead >= kSfzFilesMax) return fileFailed(p, path);
    p->filesRead++;
    Array<uint8_t> bytes;
    bytes.init(p->load->allocator);
    if (!p->load->source.read(p->load->source.user, path, &bytes)) {
        bytes.free();
        return fileFailed(p, path);
    }
    char line[4096];
    bool inBlock = false;
    const char* s = reinterpret_cast<const char*>(bytes.data);
    const uint64_t n = bytes.count;
    uint64_t i = 0;
    while (i < n || (i == n && n == 0)) {
        if (n == 0) break;
        uint64_t e = i;
        while (e < n && s[e] != '\n') ++e;
        size_t o = 0;
        for (uint64_t j = i; j < e; ++j) {
            if (inBlock) {
                if (s[j] == '*' && j + 1 < e && s[j + 1] == '/') inBlock = false, ++j;
                continue;
            }
            if (s[j] == '/' && j + 1 < e && s[j + 1] == '*') {
                inBlock = true, ++j;
                continue;
            }
            if (s[j] == '/' && j + 1 < e && s[j + 1] == '/') break;
            if (s[j] == '\r') continue;
            if (o < sizeof line - 1) line[o++] = s[j];
        }
        line[o] = 0;
        const char* t = line;
        while (*t == ' ' || *t == '\t') ++t;
        if (startsWith(t, "#define")) {
            defineLine(p, t + 7);
        } else if (startsWith(t, "#include")) {
            const char* q1 = std::strchr(t, '"');
            const char* q2 = q1 ? std::strchr(q1 + 1, '"') : nullptr;
            if (q2) {
                char name[512];
                const size_t k = std::min<size_t>(size_t(q2 - q1 - 1), 511);
                std::memcpy(name, q1 + 1, k);
                name[k] = 0;
                char full[1600];
                std::snprintf(full, sizeof full, "%s%s", p->baseFolder, name);
                normalizeKitPath(full);
                sfzPreprocess(p, full, depth + 1);
            }
        } else {
            appendLine(p, line, o);
        }
        i = e + 1;
    }
    bytes.free();
}

void sfzParseText(SfzParser* p) {
    p->text.push(0);
    const char* s = p->text.data;
    const char* end = s + p->text.count - 1;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    char name[64];
    char value[512];
    while (s < end) {
        if (space(*s)) {
            ++s;
            continue;
        }
        if (*s == '<') {
            const char* close = static_cast<const char*>(std::memchr(s, '>', size_t(end - s)));
            if (!close) break;
            if (p->state == 3) finishSfzRegion(p);
            const size_t k = size_t(close - s - 1);
            auto header = [&](const char* h) { return std::strlen(h) == k && std::memcmp(s + 1, h, k) == 0; };
            if (header("control")) p->state = -1, clearLists(p, 0);
            else if (header("global")) p->state = 0, clearLists(p, 0);
            else if (header("master")) p->state = 1, clearLists(p, 1);
            else if (header("group")) p->state = 2, clearLists(p, 2);
            else if (header("region")) p->state = 3, clearLists(p, 3);
            else if (header("curve")) p->state = -3;
            else p->load->info->unsupportedCount++, p->state = -2;
            s = close + 1;
            continue;
        }
        const char* w = s;
        while (w < end && isWord(*w)) ++w;
        if (w == s || w >= end || *w != '=') {
            while (s < end && !space(*s)) ++s;
            continue;
        }
        const size_t nameLength = std::min<size_t>(size_t(w - s), 63);
        std::memcpy(name, s, nameLength);
        name[nameLength] = 0;
        const char* v = w + 1;
        const char* e = v;
        while (e < end && *e != '\n' && *e != '<') {
            if (*e == ' ' || *e == '\t' || *e == '\r') {
                const char* q = e + 1;
                while (q < end && (*q == ' ' || *q == '\t')) ++q;
                const char* r = q;
                while (r < end && isWord(*r)) ++r;
                if (r > q && r < end && *r == '=') break;
            }
            ++e;
        }
        const char* valueEnd = e;
        while (valueEnd > v && space(valueEnd[-1])) --valueEnd;
        const size_t valueLength = std::min<size_t>(size_t(valueEnd - v), 511);
        std::memcpy(value, v, valueLength);
        value[valueLength] = 0;
        handleOpcode(p, name, value);
        s = e;
    }
    if (p->state == 3) finishSfzRegion(p);
    p->text.count--;
}

void finishSfzRegion(SfzParser* p) {
    if (p->regions.count >= kSfzRegionsMax) {
        p->load->info->unsupportedCount++;
        return;
    }
    SfzRegion region;
    std::memset(&region, 0, sizeof region);
    SfzRegion* r = &region;
    r->hikey = 127;
    r->keycenter = -1;
    r->lovel = 1;
    r->hivel = 127;
    r->seqLength = 1;
    r->seqPosition = 1;
    r->hirand = 1.0f;
    r->ampVeltrack = 100.0f;
    r->amplitude = 1.0f;
    r->swLast = -1;
    r->sustain = 100.0f;
    r->releaseTime = 0.001f;
    r->keytrack = 100.0f;
    r->loopMode = -1;
    r->articulation = p->articulation;
    r->fileFirstRegion = p->fileFirstRegion;
    for (uint32_t l = 0; l < 4; ++l)
        for (const SfzOpcode& o : p->lists[l]) applyOpcode(p, r, o.name, o.value);
    if (!r->sample[0] || (r->swLast >= 0 && r->swLast != p->keyswitch) || r->excluded ||
        (r->release && !p->load->kit->melodic))
        return;
    auto shift = [&](int32_t key) { return int32_t(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, int64_t(key) + p->keyOffset))); };
    if (r->sample[0] == '*') {
        if (r->group) p->silent.push(SfzSilent{shift(r->lokey), shift(r->hikey), r->group});
        return;
    }
    char full[2600];
    const size_t dp = std::strlen(p->defaultPath);
    const bool slash = dp && p->defaultPath[dp - 1] != '/' && p->defaultPath[dp - 1] != '\\';
    std::snprintf(full, sizeof full, "%s%s%s%s", p->baseFolder, p->defaultPath, slash ? "/" : "", r->sample);
    normalizeKitPath(full);
    const size_t sampleLength = std::strlen(r->sample);
    copyText(r->sample, sizeof r->sample, full);
    const size_t fullLength = std::strlen(full);
    r->sampleNameStart = fullLength >= 512 || fullLength < sampleLength ? 0 : uint16_t(fullLength - sampleLength);
    r->lokey = shift(r->lokey);
    r->hikey = shift(r->hikey);
    p->regions.push(region);
}

}  // namespace kv
