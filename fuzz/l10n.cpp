// Feeds the input to everything in the l10n folder that reads outside text:
// as a catalogue file (then looks texts up in it), as a template with
// placeholders cut into small buffers, as text to break into lines and as
// English text for the pseudo-locales. Nothing may crash or split a character.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/l10n/Catalog.h"
#include "core/l10n/LineBreak.h"
#include "core/l10n/LocalText.h"
#include "core/l10n/PseudoLocale.h"
#include "core/l10n/TextCut.h"

namespace {

// Every byte of 0x80 or more belongs to a whole decoded sequence.
bool isWholeUtf8(const char* text, uint32_t length) {
    for (uint32_t at = 0; at < length;) {
        uint32_t n = 1;
        if (kv::utf8Decode(text, at, length, &n) >= 0x80 && n == 1) return false;
        at += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy for the length-bounded readers, a NUL-terminated one for the rest.
    char* exact = static_cast<char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(exact, data, size);
    char* text = static_cast<char*>(std::malloc(size + 1));
    if (size) std::memcpy(text, data, size);
    text[size] = 0;

    const char* codes[] = {"fr-FR", "ru", "ja"};
    if (kv::loadCatalog(codes[size % 3], exact, size)) {
        const kv::Catalog* catalog = kv::publishedCatalog();
        for (const kv::CatalogEntry& entry : catalog->entries)
            for (int32_t offset : entry.forms)
                if (offset >= int32_t(catalog->texts.count)) std::abort();
        kv::trByKey(kv::trKey("Save"), "Save");
        kv::trPlural(kv::trKey("{n} song"), "{n} song", "{n} songs", int64_t(size));
        kv::anyTranslationOf("Save", 4, [](const char*, void*) { return false; }, nullptr);
    }
    kv::setBuiltInLocale(size % 2 ? "en-XA" : "qps-cjk");
    if (std::strlen(text) < 512) kv::pseudoLocalize(kv::trKey(text), text, kv::currentLocaleIndex());
    kv::setBuiltInLocale(nullptr);

    kv::FormatArg args[] = {kv::argInt("n", -12), kv::argText("name", text), kv::argReal("x", 2.5, 3),
                            kv::argGrouped("g", int64_t(size) * 1000003)};
    bool whole = isWholeUtf8(text, uint32_t(std::strlen(text)));
    char buffer[24];
    for (uint32_t cap : {1u, 7u, 24u}) {
        kv::formatCut(buffer, cap, text, args, 4);
        if (std::strlen(buffer) >= cap) std::abort();
        kv::copyCut(buffer, cap, text, false);
        uint32_t kept = uint32_t(std::strlen(buffer));
        if (kept >= cap || std::memcmp(buffer, text, kept) != 0) std::abort();
        if (whole && !isWholeUtf8(buffer, kept)) std::abort();  // a cut never splits a character
    }

    uint32_t end = uint32_t(size);
    for (uint32_t at = 0; at < end;) {
        uint32_t next = kv::wordEnd(exact, at, end, '|');
        if (next > end || next < at) std::abort();
        at = next == at ? at + 1 : next;
    }

    std::free(text);
    std::free(exact);
    return 0;
}
