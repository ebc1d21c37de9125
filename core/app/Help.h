#pragma once

#include <cstdint>

#include "core/base/Array.h"

namespace kv {

enum HelpLevel : uint8_t {
    kHelpChapter = 0,
    kHelpSection = 1,
    kHelpTopicPage = 2,
};

// One row of the help reference's table of contents. Rows stand in reading
// order: a chapter, then its sections, each followed by its topics.
struct HelpTopic {
    uint8_t level;     // HelpLevel
    int8_t paneKind;   // the pane kind whose own topic this is, else -1
    const char* id;    // topics "start.home"; chapters and sections plain words
    const char* title; // English
    // Topics: null, or one letter per platform (macOS, Windows, iPad, iPhone,
    // Android, web): y applies, l later, n never, m missing; a trailing "?"
    // marks them unconfirmed. Chapters: a one-line summary or null.
    const char* letters;
    const char* commands;  // blank-separated command ids, or null
};

uint32_t helpTopicCount();
// The row at index; an index past the table is fatal.
const HelpTopic& helpTopicAt(uint32_t index);
// The nearest chapter at or before the row; -1 when there is none.
int32_t helpChapterOf(int32_t index);
// Appends "chapter/section" for a section, the id otherwise, and a counted
// terminating zero (only the zero for an index past the table).
void helpTopicPath(uint32_t index, Array<char>* out);
// The row named by a topic or chapter id, or by "chapter/section"; -1 when none.
int32_t helpTopicIndex(const char* text);
// The first topic whose commands list holds the id as a whole word; -1 when none.
int32_t helpTopicOfCommand(const char* commandId);
// The own topic of a pane kind (0 to 20); -1 for any other kind.
int32_t helpTopicOfPane(int32_t paneKind);
// The language segment of help links for an interface language code; the
// empty text for languages without one and for null.
const char* helpLanguagePath(const char* localeCode);

}  // namespace kv
