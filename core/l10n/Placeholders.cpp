#include "core/l10n/Placeholders.h"

#include <cstdio>
#include <cstring>

#include "core/l10n/Locales.h"
#include "core/l10n/TextCut.h"

namespace kv {

namespace {

const FormatArg* findArg(const FormatArg* args, uint32_t count, const char* name, uint32_t length) {
    for (uint32_t i = 0; i < count; ++i) {
        const char* candidate = args[i].name;
        if (candidate && std::strncmp(candidate, name, length) == 0 && candidate[length] == 0) return args + i;
    }
    return nullptr;
}

void putValue(TextSink* sink, const FormatArg& arg) {
    char scratch[64];
    int n = 0;
    switch (arg.kind) {
        case kFormatSigned:
            n = std::snprintf(scratch, sizeof(scratch), "%lld", static_cast<long long>(arg.signedValue));
            break;
        case kFormatUnsigned:
            n = std::snprintf(scratch, sizeof(scratch), "%llu", static_cast<unsigned long long>(arg.unsignedValue));
            break;
        case kFormatReal: {
            n = std::snprintf(scratch, sizeof(scratch), "%.*f", int(arg.precision), arg.realValue);
            char separator = currentLocaleInfo().decimalSeparator;
            for (char* c = scratch; *c; ++c)
                if (*c == '.') *c = separator;
            break;
        }
        case kFormatGrouped:
            n = int(formatGrouped(scratch, sizeof(scratch), arg.signedValue));
            break;
        default: {
            const char* text = arg.text ? arg.text : "";
            sink->put(text, std::strlen(text));
            return;
        }
    }
    // Numbers beyond the scratch size are cut to it.
    if (n < 0) n = 0;
    if (n > int(sizeof(scratch)) - 1) n = int(sizeof(scratch)) - 1;
    sink->put(scratch, uint64_t(n));
}

}  // namespace

void TextSink::put(const char* bytes, uint64_t n) {
    if (array) {
        KV_CHECK_MSG(n <= UINT32_MAX, "grown");
        array->pushMany(bytes, uint32_t(n));
    } else if (buffer && length < size) {
        uint64_t room = size - length;
        std::memcpy(buffer + length, bytes, n < room ? n : room);
    }
    length += n;
}

uint32_t placeholderLength(const char* text) {
    if (text[0] != '{') return 0;
    uint32_t i = 1;
    while (text[i] && text[i] != ' ' && text[i] != '{' && text[i] != '}') ++i;
    return i > 1 && text[i] == '}' ? i + 1 : 0;
}

void formatPlaceholders(TextSink* sink, const char* templ, const FormatArg* args, uint32_t count) {
    const char* p = templ ? templ : "";
    const char* run = p;  // start of bytes still to copy as they are
    while (*p) {
        if ((p[0] == '{' && p[1] == '{') || (p[0] == '}' && p[1] == '}')) {
            sink->put(run, uint64_t(p - run) + 1);
            p += 2;
            run = p;
            continue;
        }
        uint32_t length = placeholderLength(p);
        if (length) {
            const FormatArg* arg = args ? findArg(args, count, p + 1, length - 2) : nullptr;
            if (arg) {
                sink->put(run, uint64_t(p - run));
                putValue(sink, *arg);
                run = p + length;
            }
            p += length;  // an unmatched placeholder stays in the run, as written
            continue;
        }
        ++p;
    }
    sink->put(run, uint64_t(p - run));
}

void formatToText(Array<char>* out, const char* templ, const FormatArg* args, uint32_t count) {
    TextSink sink{out, nullptr, 0, 0};
    formatPlaceholders(&sink, templ, args, count);
}

uint32_t formatGrouped(char* buffer, uint32_t size, int64_t value) {
    const char* separator = ",";
    uint32_t threshold = 4;
    switch (currentLocaleIndex()) {
        case kLocaleDeDe:
        case kLocaleIt:
        case kLocalePtBr:
            separator = ".";
            break;
        case kLocaleEsEs:
            separator = ".";
            threshold = 5;
            break;
        case kLocaleFrFr:
            separator = "\xE2\x80\xAF";  // narrow no-break space
            break;
        case kLocaleRu:
            separator = "\xC2\xA0";  // no-break space
            break;
        default:
            break;
    }
    uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    char digits[24];
    uint32_t digitCount = uint32_t(std::snprintf(digits, sizeof(digits), "%llu", static_cast<unsigned long long>(magnitude)));
    uint32_t separatorLength = uint32_t(std::strlen(separator));

    char text[64];
    uint32_t n = 0;
    if (value < 0) text[n++] = '-';
    for (uint32_t i = 0; i < digitCount; ++i) {
        if (digitCount >= threshold && i > 0 && (digitCount - i) % 3 == 0) {
            std::memcpy(text + n, separator, separatorLength);
            n += separatorLength;
        }
        text[n++] = digits[i];
    }
    text[n] = 0;

    if (buffer && size) {
        uint32_t kept = n < size ? n : utf8CutLength(text, size - 1);
        std::memcpy(buffer, text, kept);
        buffer[kept] = 0;
    }
    return n;
}

}  // namespace kv
