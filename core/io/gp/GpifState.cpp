#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/io/gp/GpifReader.h"

namespace kv {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A decimal integer at *cursor (white space and a sign first); false when
// there is none. Values beyond 32 bits saturate.
bool readInt(const char** cursor, int32_t* out) {
    const char* p = *cursor;
    while (isBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value < int64_t(1) << 40) value = value * 10 + (*p - '0');
        ++p;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    *out = int32_t(value);
    *cursor = p;
    return true;
}

}  // namespace

int32_t gpifInt(const char* text, int32_t fallback) {
    if (!text) return fallback;
    int32_t value = 0;
    return readInt(&text, &value) ? value : fallback;
}

double gpifReal(const char* text, double fallback) {
    if (!text) return fallback;
    const char* p = text;
    while (isBlank(*p)) ++p;
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    // Decimal only: no hexadecimal, infinity or NaN spellings.
    if (!((*digits >= '0' && *digits <= '9') || (*digits == '.' && digits[1] >= '0' && digits[1] <= '9')))
        return fallback;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) return 0;
    char* end = nullptr;
    const double value = std::strtod(p, &end);
    if (end == p || !std::isfinite(value)) return fallback;
    return value;
}

void gpifIdList(const char* text, Array<int32_t>* list) {
    list->clear();
    if (!text) return;
    int32_t value = 0;
    while (readInt(&text, &value)) {
        list->push(value);
        if (*text && !isBlank(*text)) break;  // "1x": the item is no number
    }
}

void buildIdPool(Array<const XmlNode*>* pool, const XmlNode* parent, const char* name) {
    if (!parent) return;
    for (const XmlNode* c = parent->firstChild; c; c = c->next) {
        if (!xmlSameName(c->name, name)) continue;
        const char* id = c->attribute("id", nullptr);
        if (!id) continue;
        const char* p = id;
        while (isBlank(*p)) ++p;
        if (*p < '0' || *p > '9') continue;
        uint64_t value = 0;
        while (*p >= '0' && *p <= '9' && value <= kGpifMaxId) value = value * 10 + uint64_t(*p++ - '0');
        if (value > kGpifMaxId) continue;
        while (pool->count <= value) pool->push(nullptr);
        (*pool)[uint32_t(value)] = c;
    }
}

const XmlNode* poolAt(const Array<const XmlNode*>& pool, int64_t id) {
    if (id < 0 || id >= int64_t(pool.count)) return nullptr;
    return pool.data[id];
}

namespace {

const XmlNode* propertyIn(const XmlNode* properties, const char* name) {
    if (!properties) return nullptr;
    for (const XmlNode* c = properties->firstChild; c; c = c->next) {
        const char* n = c->attribute("name", nullptr);
        if (n && n[0] == name[0] && xmlSameName(n, name) && xmlSameName(c->name, "Property")) return c;
    }
    return nullptr;
}

}  // namespace

const XmlNode* gpifProperty(const XmlNode* node, const char* name) {
    return propertyIn(node ? node->child("Properties") : nullptr, name);
}

void gpifGatherProperties(const XmlNode* node, GpifProperties* out) {
    out->list = node ? node->child("Properties") : nullptr;
    out->count = 0;
    out->overflow = false;
    if (!out->list) return;
    for (const XmlNode* c = out->list->firstChild; c; c = c->next) {
        if (!xmlSameName(c->name, "Property")) continue;
        const char* n = c->attribute("name", nullptr);
        if (!n) continue;
        if (out->count == kGpifMaxProperties) {
            out->overflow = true;
            return;
        }
        out->names[out->count] = n;
        out->nodes[out->count] = c;
        ++out->count;
    }
}

const XmlNode* gpifProperty(const GpifProperties& properties, const char* name) {
    if (properties.overflow) return propertyIn(properties.list, name);
    for (uint32_t i = 0; i < properties.count; ++i) {
        const char* n = properties.names[i];
        if (n[0] == name[0] && xmlSameName(n, name)) return properties.nodes[i];
    }
    return nullptr;
}

void gpifCopyText(char* out, uint32_t size, const char* text) {
    if (size == 0) return;
    if (!text) text = "";
    uint32_t n = uint32_t(strnlen(text, size - 1));
    if (n == size - 1 && text[n] != 0) {
        while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;  // not inside a sequence
    }
    std::memcpy(out, text, n);
    std::memset(out + n, 0, size - n);
}

}  // namespace kv
