// Runs every text tab line function over the input as one text and line by
// line, and reads the text as a song: none may read past the bytes it is
// given, and what they answer must lie inside the line.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/io/text/TabLines.h"
#include "core/io/text/TextTabRead.h"
#include "core/model/Document.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

void checkLine(const char* line, uint64_t length, uint32_t index) {
    kv::TabLine tab;
    if (kv::classifyTabLine(line, length, index, &tab)) {
        require(uint64_t(tab.bodyStart) + tab.bodyLength <= length);
        require(tab.bodyLength >= 4);
        require(tab.repeatCount == 0 || (tab.repeatCount >= 2 && tab.repeatCount <= 64));
        require(tab.name[7] == 0 && tab.name[6] == 0);
        kv::drumPieceFromName(tab.name);
    }
    require(kv::repeatCountOf(line, length) <= 64);
    kv::TabWord words[kv::kMaxTabWords];
    const uint32_t n = kv::splitWords(line, length, words);
    require(n <= kv::kMaxTabWords);
    for (uint32_t i = 0; i < n; ++i) require(std::memchr(words[i].text, 0, sizeof words[i].text) != nullptr);
    kv::isChordLine(words, n);
    char name[48];
    const int32_t kind = kv::guessLabel(line, length, name);
    require(kind >= 0 && kind <= 2);
    if (kind) require(std::strlen(name) <= 47);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    // Exactly the bytes, no terminator, so a read past the end is caught.
    char* text = static_cast<char*>(std::malloc(size ? size : 1));
    std::memcpy(text, data, size);
    kv::looksLikeTextTab(text, size);
    // The whole text read as a song: whatever is built must hold together.
    kv::Document doc;
    doc.init(nullptr);
    kv::TextTabReport report;
    if (kv::readTextTab(text, size, &doc, &report) == kv::kTextTabRead) {
        require(doc.firstBrokenReference() == nullptr);
        require(report.notesPut > 0 && report.tracks > 0);
    }
    doc.free();
    uint64_t start = 0;
    uint32_t index = 0;
    while (start <= size) {
        uint64_t end = start;
        while (end < size && text[end] != '\n') ++end;
        // Each line in a block of its own, again without a terminator.
        char* line = static_cast<char*>(std::malloc(end - start ? end - start : 1));
        std::memcpy(line, text + start, end - start);
        checkLine(line, end - start, index++);
        std::free(line);
        if (end == size) break;
        start = end + 1;
    }
    std::free(text);
    return 0;
}
