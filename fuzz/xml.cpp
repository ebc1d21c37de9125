// Parses arbitrary bytes as XML. Whatever parses must form a sound tree, and
// writing that tree back out as XML must parse again to the same tree.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/io/xml/Xml.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void escape(std::string& out, const char* text, bool attribute) {
    for (const char* p = text; *p; ++p) {
        if (*p == '&') out += "&amp;";
        else if (*p == '<') out += "&lt;";
        else if (attribute && *p == '"') out += "&quot;";
        else out += *p;
    }
}

void write(std::string& out, const kv::XmlNode* node) {
    out += '<';
    out += node->name;
    for (const kv::XmlAttribute* a = node->attributes; a; a = a->next) {
        out += ' ';
        out += a->name;
        out += "=\"";
        escape(out, a->value, true);
        out += '"';
    }
    out += '>';
    escape(out, node->text, false);
    for (const kv::XmlNode* c = node->firstChild; c; c = c->next) write(out, c);
    out += "</";
    out += node->name;
    out += '>';
}

// Checks the shape of the tree and answers its element count.
size_t check(const kv::XmlNode* node, size_t size, int depth) {
    require(depth <= 256);
    require(node->name && node->name[0] && std::strlen(node->name) < size);
    require(node->text && std::strlen(node->text) < size);
    for (const kv::XmlAttribute* a = node->attributes; a; a = a->next) {
        require(a->name && a->name[0] && a->value);
        require(node->attribute(a->name, nullptr) != nullptr);
    }
    size_t count = 1;
    for (const kv::XmlNode* c = node->firstChild; c; c = c->next) {
        require(node->child(c->name) != nullptr);
        count += check(c, size, depth + 1);
    }
    return count;
}

bool same(const kv::XmlNode* a, const kv::XmlNode* b) {
    if (std::strcmp(a->name, b->name) != 0 || std::strcmp(a->text, b->text) != 0) return false;
    const kv::XmlAttribute* x = a->attributes;
    const kv::XmlAttribute* y = b->attributes;
    for (; x && y; x = x->next, y = y->next)
        if (std::strcmp(x->name, y->name) != 0 || std::strcmp(x->value, y->value) != 0) return false;
    if (x || y) return false;
    const kv::XmlNode* c = a->firstChild;
    const kv::XmlNode* d = b->firstChild;
    for (; c && d; c = c->next, d = d->next)
        if (!same(c, d)) return false;
    return !c && !d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::Arena arena;
    arena.init(nullptr, 4096);
    const kv::XmlNode* root = kv::parseXml(reinterpret_cast<const char*>(data), size, &arena);
    if (root) {
        check(root, size, 1);
        // Names and texts holding NUL bytes cannot be written back whole.
        if (!std::memchr(data, 0, size)) {
            std::string again;
            write(again, root);
            const kv::XmlNode* copy = kv::parseXml(again.data(), again.size(), &arena);
            require(copy && same(root, copy));
        }
    }
    arena.freeAll();
    return 0;
}
