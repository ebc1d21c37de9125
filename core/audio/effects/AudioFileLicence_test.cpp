#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/audio/effects/SoundLicences.h"
#include "tests/support/TempFolder.h"

namespace kv {
namespace {

bool shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

AudioFileLicence tagsOf(const std::string& bytes) {
    AudioFileLicence t;
    readAudioFileLicence(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &t);
    return t;
}

struct TagCase {
    const char* why;
    std::vector<std::string> tags;  // "key=value", as the tool takes them
    uint8_t licence;
    const char* author;
};

// ffmpeg writes these as a LIST INFO chunk (copyright ICOP, comment ICMT,
// artist IART, and IENG under its own name), in its own order: IART, ICMT,
// ICOP, IENG.
TEST(AudioFileLicence, WavInfoChunksWrittenByFfmpeg) {
    if (!shell("command -v ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    const TagCase cases[] = {
        {"a comment without licence words", {"comment=recorded in my room"}, 0, ""},
        {"a copyright of CC0", {"copyright=CC0"}, 2, ""},
        {"the artist wins over the engineer", {"artist=Ann Example", "IENG=Bob"}, 0, "Ann Example"},
        {"the engineer when there is no artist", {"IENG=Bob"}, 0, "Bob"},
        {"a licence link in the comment", {"comment=https://creativecommons.org/licenses/by/4.0/"}, 3, ""},
        {"the comment comes first and qualifies", {"comment=CC BY-NC 4.0", "copyright=CC0"}, 6, ""},
        {"a comment that names nothing leaves the copyright", {"comment=hello", "copyright=All Rights Reserved"}, 6,
         ""},
        {"share-alike", {"copyright=Creative Commons Attribution-ShareAlike 4.0"}, 4, ""},
        {"no tags at all", {}, 0, ""},
    };
    TempFolder tmp;
    for (const TagCase& c : cases) {
        std::string command = "ffmpeg -loglevel error -y -f lavfi -i sine=d=0.01";
        for (const std::string& tag : c.tags) command += " -metadata '" + tag + "'";
        const std::string path = tmp.at("tags.wav");
        ASSERT_TRUE(shell(command + " " + path)) << c.why;
        const AudioFileLicence t = tagsOf(readAll(path));
        EXPECT_EQ(t.licence, c.licence) << c.why;
        EXPECT_STREQ(t.author, c.author) << c.why;
    }
}

TEST(AudioFileLicence, FlacVorbisCommentsWrittenByFlac) {
    if (!shell("command -v flac") || !shell("command -v sox")) GTEST_SKIP() << "flac or sox missing";
    const TagCase cases[] = {
        {"LICENCE in capitals", {"LICENCE=CC-BY-SA-4.0"}, 4, ""},
        {"license in small letters, and an artist", {"license=CC0-1.0", "ARTIST=Ann"}, 2, "Ann"},
        {"copyright all rights reserved", {"Copyright=All Rights Reserved"}, 6, ""},
        {"a comment is no licence", {"COMMENT=CC0"}, 0, ""},
        {"the author key", {"AUTHOR=Zed"}, 0, "Zed"},
        {"the first that names a licence", {"COPYRIGHT=2020 Ann", "LICENSE=CC BY 4.0", "LICENSE=CC0"}, 3, ""},
        {"the first artist stays", {"ARTIST=Ann", "AUTHOR=Zed"}, 0, "Ann"},
        {"an empty value", {"LICENSE="}, 0, ""},
    };
    TempFolder tmp;
    const std::string wav = tmp.at("in.wav"), flac = tmp.at("tags.flac");
    ASSERT_TRUE(shell("sox -n -r 8000 -c 1 -b 16 " + wav + " synth 0.01 sine 440"));
    for (const TagCase& c : cases) {
        std::string command = "flac -s -f";
        for (const std::string& tag : c.tags) command += " -T '" + tag + "'";
        ASSERT_TRUE(shell(command + " -o " + flac + " " + wav)) << c.why;
        const AudioFileLicence t = tagsOf(readAll(flac));
        EXPECT_EQ(t.licence, c.licence) << c.why;
        EXPECT_STREQ(t.author, c.author) << c.why;
    }
}

// Hand-built files, byte by byte from the two formats' layouts.
std::string le32(uint32_t v) {
    return {char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24 & 0xff)};
}

std::string chunk(const std::string& id, const std::string& data) {
    std::string c = id + le32(uint32_t(data.size())) + data;
    if (data.size() % 2) c += '\0';
    return c;
}

std::string wav(const std::string& chunks) { return "RIFF" + le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks; }

std::string flacBlock(uint8_t type, bool last, const std::string& data) {
    const uint32_t n = uint32_t(data.size());
    return std::string{char((last ? 0x80 : 0) | type), char(n >> 16), char(n >> 8 & 0xff), char(n & 0xff)} + data;
}

std::string comments(const std::vector<std::string>& list, uint32_t count) {
    std::string s = le32(3) + "zrn" + le32(count);
    for (const std::string& c : list) s += le32(uint32_t(c.size())) + c;
    return s;
}

TEST(AudioFileLicence, DamagedAndLyingFiles) {
    const std::string info = chunk("LIST", "INFO" + chunk("IART", "Ann") + chunk("ICOP", "CC0"));
    const std::string streamInfo = flacBlock(0, false, std::string(34, '\0'));
    struct Case {
        const char* why;
        std::string bytes;
        uint8_t licence;
        const char* author;
    } cases[] = {
        {"a whole INFO list after the format chunk", wav(chunk("fmt ", std::string(16, 'f')) + info), 2, "Ann"},
        {"an odd chunk is padded before the next", wav(chunk("junk", "odd") + info), 2, "Ann"},
        {"a chunk that claims more than the file stops the walk",
         wav("fmt " + le32(1000) + std::string(16, 'f') + info), 0, ""},
        {"an INFO entry longer than its list is not read",
         wav("LIST" + le32(16) + "INFO" + "IART" + le32(200) + std::string("Ann\0", 4)), 0, ""},
        {"a list that is not INFO", wav(chunk("LIST", "adtl" + chunk("ICOP", "CC0"))), 0, ""},
        {"RIFF without WAVE", "RIFF" + le32(40) + "AVI " + info, 0, ""},
        {"too short to hold a chunk", "RIFF" + le32(8) + "WAVEab", 0, ""},
        {"a comment cut short keeps what was read before",
         "fLaC" + streamInfo + flacBlock(4, true, comments({"ARTIST=Ann", "LICENSE=CC0"}, 3) + le32(500) + "x"), 2,
         "Ann"},
        {"a comment running past its block ends the block",
         "fLaC" + flacBlock(4, true, comments({"ARTIST=Ann"}, 2) + le32(100) + "LICENSE=CC0"), 0, "Ann"},
        {"a vendor string longer than its block",
         "fLaC" + flacBlock(4, true, le32(0x7fffffff) + "LICENSE=CC0"), 0, ""},
        {"a block that claims more than the file", "fLaC" + std::string{char(0x84), 0x7f, 0, 0} + "abcd", 0, ""},
        {"blocks after the last are not read",
         "fLaC" + flacBlock(0, true, "x") + flacBlock(4, true, comments({"ARTIST=Ann"}, 1)),
         0, ""},
        {"a comment block shorter than eight bytes", "fLaC" + flacBlock(4, true, le32(0) + "ab"), 0, ""},
        {"no key separator", "fLaC" + flacBlock(4, true, comments({"LICENSECC0", "ARTIST=Ann"}, 2)), 0, "Ann"},
        {"neither format", "ID3\x03 some mp3", 0, ""},
        {"nothing", "", 0, ""},
    };
    for (const Case& c : cases) {
        const AudioFileLicence t = tagsOf(c.bytes);
        EXPECT_EQ(t.licence, c.licence) << c.why;
        EXPECT_STREQ(t.author, c.author) << c.why;
    }
    AudioFileLicence t;
    readAudioFileLicence(nullptr, 100, &t);
    EXPECT_EQ(t.licence, 0);
}

TEST(AudioFileLicence, LongValuesAreCut) {
    // The author keeps 63 bytes; the licence text is judged on its first 255.
    const std::string longName(100, 'a');
    const std::string late = std::string(300, 'x') + " CC0";
    const std::string bytes = wav(chunk("LIST", "INFO" + chunk("IART", longName) + chunk("ICOP", late)));
    const AudioFileLicence t = tagsOf(bytes);
    EXPECT_EQ(std::string(t.author), std::string(63, 'a'));
    EXPECT_EQ(t.licence, 0);
}

}  // namespace
}  // namespace kv
