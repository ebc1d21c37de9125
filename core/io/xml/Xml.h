#pragma once

#include <cstdint>

#include "core/base/Arena.h"

namespace kv {

struct XmlAttribute {
    const char* name;
    const char* value;  // entity-decoded
    XmlAttribute* next;
};
static_assert(sizeof(XmlAttribute) == 24);

// One element. Names keep their namespace prefix ("xlink:href"); text is the
// element's character data and CDATA joined in order, with the text between
// child elements run together; it is never null. Everything lives in the arena.
struct XmlNode {
    const char* name;
    const char* text;
    XmlAttribute* attributes;  // document order
    XmlNode* firstChild;       // document order
    XmlNode* next;

    // Lookups by exact byte comparison; the first match wins.
    XmlNode* child(const char* childName) const;
    const char* attribute(const char* attributeName, const char* fallback) const;
    const char* childText(const char* childName, const char* fallback) const;
};
static_assert(sizeof(XmlNode) == 40);

// Whether two names are equal. Names are short: compared in place, not
// through a library call.
inline bool xmlSameName(const char* a, const char* b) {
    while (*a == *b) {
        if (!*a) return true;
        ++a;
        ++b;
    }
    return false;
}

// Reads the root element of a document of length bytes (not NUL-terminated),
// skipping a byte-order mark, declarations, comments and a document type.
// Lenient about everything but element structure; null when that cannot be
// followed, when elements nest deeper than 256 levels, or for 2 GiB and more.
XmlNode* parseXml(const char* text, uint64_t length, Arena* arena);

}  // namespace kv
