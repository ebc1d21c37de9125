#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/edit/ArrangementOpsTesting.h"
#include "core/edit/HarmonyOpsTesting.h"
#include "core/edit/SoundOpsTesting.h"
#include "core/edit/SmartOpsTesting.h"
#include "core/edit/StepTesting.h"
#include "core/edit/TimeOpsTesting.h"
#include "core/net/Permissions.h"

// Every edit operation of the Editor and every free edit function, called at
// random over a random song: the song holds together after each, an edit
// that leaves no step (or whose step was refused) changes nothing, and
// undoing every step walks back through each song in turn to the first one,
// redoing them all gives the last.

namespace kv {
namespace {

std::vector<const EditOp*> allOps() {
    std::vector<const EditOp*> out;
    for (const EditOp& op : kNoteOps) out.push_back(&op);
    for (const EditOp& op : kTimeOps) out.push_back(&op);
    for (const EditOp& op : kArrangementOps) out.push_back(&op);
    for (const EditOp& op : kHarmonyOps) out.push_back(&op);
    for (const EditOp& op : kSoundOps) out.push_back(&op);
    for (const EditOp& op : kSmartOps) out.push_back(&op);
    return out;
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string withoutComments(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            if (i == std::string::npos) break;
        }
        out += text[i];
    }
    return out;
}

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

size_t skipSpace(const std::string& text, size_t at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

// The name of the function a declaration declares, or "".
std::string declaredName(const std::string& declaration) {
    size_t end = declaration.find('(');
    if (end == std::string::npos) return "";
    while (end > 0 && std::isspace(static_cast<unsigned char>(declaration[end - 1]))) --end;
    size_t begin = end;
    while (begin > 0 && isNameChar(declaration[begin - 1])) --begin;
    return declaration.substr(begin, end - begin);
}

bool endsWithConst(const std::string& declaration) {
    size_t end = declaration.size();
    while (end > 0 && std::isspace(static_cast<unsigned char>(declaration[end - 1]))) --end;
    return end >= 5 && declaration.compare(end - 5, 5, "const") == 0;
}

// The free functions "EditResult name(Editor* ..." or "(const Editor& ..." of a header.
void freeEdits(const std::string& text, std::set<std::string>* names) {
    for (size_t at = text.find("EditResult"); at != std::string::npos; at = text.find("EditResult", at + 1)) {
        size_t i = skipSpace(text, at + 10);
        const size_t begin = i;
        while (i < text.size() && isNameChar(text[i])) ++i;
        const std::string name = text.substr(begin, i - begin);
        i = skipSpace(text, i);
        if (name.empty() || i >= text.size() || text[i] != '(') continue;
        i = skipSpace(text, i + 1);
        if (text.compare(i, 6, "const ") == 0) i = skipSpace(text, i + 6);
        if (text.compare(i, 6, "Editor") != 0) continue;
        i = skipSpace(text, i + 6);
        if (i < text.size() && (text[i] == '*' || text[i] == '&')) names->insert(name);
    }
}

// The edit operations the headers of this folder declare: the Editor's
// members (not init, free or const queries) and the free functions that
// take an Editor and answer an EditResult.
std::set<std::string> declaredOperations() {
    // From the source root: __FILE__ may be relative to the build folder.
    const std::filesystem::path folder = std::filesystem::path(ZARN_SOURCE_DIR) / "core" / "edit";
    std::set<std::string> names;
    const std::string editor = withoutComments(readText(folder / "Editor.h"));
    const size_t open = editor.find("struct Editor {");
    const size_t close = editor.find("\n};", open);
    if (open == std::string::npos || close == std::string::npos) return names;
    std::stringstream body(editor.substr(open + 15, close - open - 15));
    std::string declaration;
    while (std::getline(body, declaration, ';')) {
        const std::string name = declaredName(declaration);
        if (!name.empty() && name != "init" && name != "free" && !endsWithConst(declaration)) names.insert(name);
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".h") freeEdits(withoutComments(readText(entry.path())), &names);
    return names;
}

TEST(EditorProperty, TheRandomEditsCoverEveryDeclaredOperation) {
    const std::set<std::string> declared = declaredOperations();
    ASSERT_GT(declared.size(), 150u) << "the headers could not be read beside " << __FILE__;
    std::set<std::string> covered;
    for (const EditOp* op : allOps()) EXPECT_TRUE(covered.insert(op->name).second) << op->name << " twice";
    for (const std::string& name : declared) EXPECT_TRUE(covered.count(name)) << name << " is never called";
    for (const std::string& name : covered) EXPECT_TRUE(declared.count(name)) << name << " is not declared";
}

struct Tally {
    std::map<std::string, uint32_t> ran, done;
};

// A role that refuses some of the song's areas or tracks.
Permissions randomRole(WholeSong& s) {
    Permissions p;
    p.init(uint8_t(kRolePlayer + s.pick(4)));
    if (p.role == kRoleCustom) {
        p.areaMask = s.pick(kAllAreas + 1);
        p.ownTracksOnly = uint8_t(s.chance(50));
        p.trackCount = 1;
        p.tracks[0] = int32_t(s.any(s.d.tracks));
    }
    return p;
}

void runSequence(uint32_t seed, bool refusals, Tally* tally) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << (refusals ? " with refusals" : ""));
    WholeSong s(seed);
    ASSERT_EQ(s.d.firstBrokenReference(), nullptr);
    History& h = s.e.history;
    h.clear();
    const SongState first = captureSong(s.d);

    // Every operation four times over, in a random order.
    std::vector<const EditOp*> order;
    for (int round = 0; round < 4; ++round) {
        std::vector<const EditOp*> ops = allOps();
        std::shuffle(ops.begin(), ops.end(), s.rng);
        order.insert(order.end(), ops.begin(), ops.end());
    }
    // The content after k steps, where it was seen.
    std::vector<std::optional<uint64_t>> seen = {first.hash};
    Permissions role;
    for (size_t i = 0; i < order.size(); ++i) {
        const EditOp& op = *order[i];
        SCOPED_TRACE(testing::Message() << "edit " << i << ": " << op.name);
        const uint32_t steps = h.undoStack.count;
        const uint32_t refused = h.refusalCount;
        const uint64_t before = s.d.contentHash();
        if (refusals && s.chance(30)) {
            role = randomRole(s);
            h.validatorA = &role;
        }
        const bool done = op.run(s);
        h.validatorA = nullptr;
        ++tally->ran[op.name];
        if (done) ++tally->done[op.name];

        ASSERT_EQ(h.depth, 0u);
        const char* broken = s.d.firstBrokenReference();
        ASSERT_EQ(broken, nullptr) << broken;
        const uint64_t after = s.d.contentHash();
        if (h.refusalCount != refused) {
            ASSERT_EQ(h.undoStack.count, steps) << "a refused step was kept";
            ASSERT_EQ(after, before) << "a refused step changed the song";
        } else if (h.undoStack.count == steps) {
            ASSERT_EQ(after, before) << "an edit without a step changed the song";
        }
        const uint32_t now = h.undoStack.count;
        seen.resize(now + 1);
        for (uint32_t k = steps + 1; k < now; ++k) seen[k].reset();  // inside an edit of several steps
        seen[now] = after;

        // Now and then one step back and forth again.
        if (s.chance(10) && h.undo(&s.d)) {
            const std::optional<uint64_t>& back = seen[h.undoStack.count];
            if (back) {
                ASSERT_EQ(s.d.contentHash(), *back) << "undo";
            }
            ASSERT_TRUE(h.redo(&s.d));
            ASSERT_EQ(s.d.contentHash(), after) << "redo";
        }
    }
    ASSERT_GT(h.undoStack.count, order.size() / 3);
    if (refusals) {
        EXPECT_GT(h.refusalCount, order.size() / 20) << "the roles refused too little to tell";
    }

    const SongState last = captureSong(s.d);
    while (h.undo(&s.d)) {
        const std::optional<uint64_t>& expected = seen[h.undoStack.count];
        if (expected) {
            ASSERT_EQ(s.d.contentHash(), *expected) << "undone to step " << h.undoStack.count;
        }
    }
    EXPECT_TRUE(captureSong(s.d) == first);
    while (h.redo(&s.d)) {
    }
    EXPECT_TRUE(captureSong(s.d) == last);
    EXPECT_EQ(s.d.firstBrokenReference(), nullptr);
}

void expectEveryOperationDone(const Tally& tally) {
    for (const EditOp* op : allOps()) {
        const auto ran = tally.ran.find(op->name);
        const auto done = tally.done.find(op->name);
        EXPECT_TRUE(ran != tally.ran.end() && ran->second > 0) << op->name << " never ran";
        EXPECT_TRUE(done != tally.done.end() && done->second > 0) << op->name << " never did its work";
    }
}

TEST(EditorProperty, UndoingEveryStepOfEveryKindOfEditRestoresTheSong) {
    Tally tally;
    for (uint32_t seed : {11u, 12u, 13u}) runSequence(seed, false, &tally);
    expectEveryOperationDone(tally);
}

TEST(EditorProperty, StepsAValidatorRefusesLeaveNoTrace) {
    Tally tally;
    for (uint32_t seed : {21u, 22u, 23u}) runSequence(seed, true, &tally);
    for (const EditOp* op : allOps()) EXPECT_GT(tally.ran[op->name], 0u) << op->name;
}

}  // namespace
}  // namespace kv
