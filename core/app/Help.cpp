#include "core/app/Help.h"

#include <cstring>

#include "core/app/HelpTable.h"
#include "core/base/Check.h"
#include "core/base/Words.h"

namespace kv {

namespace {

constexpr uint32_t kCount = kHelpTableRows;

// Whether the blank-separated list holds the word whole.
bool listHoldsWord(const char* list, const char* word, size_t wordLength) {
    const char* item = nullptr;
    uint32_t itemLength = 0;
    while (nextWord(&list, &item, &itemLength)) {
        if (itemLength == wordLength && std::memcmp(item, word, wordLength) == 0) return true;
    }
    return false;
}

}  // namespace

uint32_t helpTopicCount() { return kCount; }

const HelpTopic& helpTopicAt(uint32_t index) {
    KV_CHECK(index < kCount);
    return kHelpTable[index];
}

int32_t helpChapterOf(int32_t index) {
    if (index < 0 || uint32_t(index) >= kCount) return -1;
    for (int32_t i = index; i >= 0; --i) {
        if (kHelpTable[i].level == kHelpChapter) return i;
    }
    return -1;
}

void helpTopicPath(uint32_t index, Array<char>* out) {
    if (index < kCount) {
        const HelpTopic& row = kHelpTable[index];
        if (row.level == kHelpSection) {
            int32_t chapter = helpChapterOf(int32_t(index));
            if (chapter >= 0) {
                const char* chapterId = kHelpTable[chapter].id;
                out->pushMany(chapterId, uint32_t(std::strlen(chapterId)));
                out->push('/');
            }
        }
        out->pushMany(row.id, uint32_t(std::strlen(row.id)));
    }
    out->push('\0');
}

int32_t helpTopicIndex(const char* text) {
    if (!text || !*text) return -1;
    const char* slash = std::strchr(text, '/');
    if (!slash) {
        for (uint32_t i = 0; i < kCount; ++i) {
            const HelpTopic& row = kHelpTable[i];
            if (row.level != kHelpSection && std::strcmp(row.id, text) == 0) return int32_t(i);
        }
        return -1;
    }
    // "chapter/section": section ids repeat across chapters.
    size_t chapterLength = size_t(slash - text);
    const char* section = slash + 1;
    const char* chapter = nullptr;
    for (uint32_t i = 0; i < kCount; ++i) {
        const HelpTopic& row = kHelpTable[i];
        if (row.level == kHelpChapter) {
            chapter = row.id;
        } else if (row.level == kHelpSection && chapter && std::strcmp(row.id, section) == 0 &&
                   std::strlen(chapter) == chapterLength &&
                   std::memcmp(chapter, text, chapterLength) == 0) {
            return int32_t(i);
        }
    }
    return -1;
}

int32_t helpTopicOfCommand(const char* commandId) {
    if (!commandId || !*commandId) return -1;
    size_t length = std::strlen(commandId);
    for (uint32_t i = 0; i < kCount; ++i) {
        const HelpTopic& row = kHelpTable[i];
        if (row.level == kHelpTopicPage && row.commands && listHoldsWord(row.commands, commandId, length)) {
            return int32_t(i);
        }
    }
    return -1;
}

int32_t helpTopicOfPane(int32_t paneKind) {
    // Rows without a pane carry -1, which must not count as a kind.
    if (paneKind < 0) return -1;
    for (uint32_t i = 0; i < kCount; ++i) {
        if (kHelpTable[i].paneKind == paneKind) return int32_t(i);
    }
    return -1;
}

const char* helpLanguagePath(const char* localeCode) {
    struct LanguagePath {
        const char* code;
        const char* segment;
    };
    static constexpr LanguagePath kPaths[] = {
        {"de-DE", "de"}, {"es-ES", "es"},    {"fr-FR", "fr"}, {"it", "it"},
        {"ja", "ja"},    {"ko", "ko"},       {"pt-BR", "pt-br"}, {"ru", "ru"},
        {"zh-Hans", "zh-hans"},
    };
    if (!localeCode) return "";
    for (const LanguagePath& path : kPaths) {
        if (std::strcmp(path.code, localeCode) == 0) return path.segment;
    }
    return "";
}

}  // namespace kv
