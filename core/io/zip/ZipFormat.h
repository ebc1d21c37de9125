#pragma once

#include <cstdint>

// Record layouts of the ZIP format (PKWARE application note) as the core reads
// and writes them. Every multi-byte field is little-endian. No ZIP64: its
// markers (0xFFFF entries, 0xFFFFFFFF sizes and offsets) are refused.

namespace kv {

constexpr uint32_t kZipLocalSignature = 0x04034b50;    // "PK\3\4"
constexpr uint32_t kZipCentralSignature = 0x02014b50;  // "PK\1\2"
constexpr uint32_t kZipEndSignature = 0x06054b50;      // "PK\5\6"

constexpr uint32_t kZipLocalHeaderSize = 30;
constexpr uint32_t kZipCentralRecordSize = 46;
constexpr uint32_t kZipEndRecordSize = 22;

constexpr uint16_t kZipVersion = 20;  // 2.0: deflate, folders
// Made on Unix (host 3 in the upper byte): unzip then takes the names as
// they are, UTF-8, instead of converting them from a DOS code page.
constexpr uint16_t kZipVersionMadeBy = (3 << 8) | kZipVersion;
// A regular file, rw-r--r--, in the Unix mode bits of the external attributes.
constexpr uint32_t kZipUnixFileAttributes = 0100644u << 16;
constexpr uint16_t kZipFlagEncrypted = 0x0001;
constexpr uint16_t kZipFlagDataDescriptor = 0x0008;  // CRC and sizes follow the data
constexpr uint16_t kZipFlagStrongEncryption = 0x0040;
constexpr uint16_t kZipFlagUtf8 = 0x0800;
constexpr uint16_t kZipStored = 0;
constexpr uint16_t kZipDeflated = 8;
constexpr uint16_t kZipDate1980 = 0x0021;  // DOS date of 1 January 1980
constexpr uint32_t kZipDosDirectory = 0x10;

// Sizes and offsets stay below the values that mean "see the ZIP64 records".
constexpr uint32_t kZipMaxEntries = 65534;
constexpr uint64_t kZipMaxOffset = 0xFFFFFFF0ull;
constexpr uint32_t kZipMaxNameBytes = 255;
constexpr uint32_t kZip64Marker = 0xFFFFFFFFu;

inline uint16_t zipLoad16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t zipLoad32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void zipStore16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void zipStore32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// One central directory record as the writers keep it and the file update
// reads it back. localEntrySize is the whole local entry: header, name, extra
// field and compressed data.
struct ZipDirEntry {
    char name[256];
    uint32_t crc32;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint32_t localHeaderOffset;
    uint16_t method;
    uint16_t flags;
    uint32_t localEntrySize;
};

// The fixed 46 bytes of a central directory record, read.
struct ZipCentralRecord {
    uint16_t versionMadeBy;
    uint16_t flags;
    uint16_t method;
    uint32_t crc32;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint16_t nameLength;
    uint16_t extraLength;
    uint16_t commentLength;
    uint32_t externalAttributes;
    uint32_t localHeaderOffset;
};

// The fixed 22 bytes of an end of central directory record, read.
struct ZipEndRecord {
    uint16_t disk;
    uint16_t directoryDisk;
    uint16_t entriesOnDisk;
    uint16_t entries;
    uint32_t directorySize;
    uint32_t directoryOffset;
    uint16_t commentLength;
};

// Readers: false when the signature is not there. p must hold the fixed size.
bool zipReadCentralRecord(const uint8_t* p, ZipCentralRecord* out);
bool zipReadEndRecord(const uint8_t* p, ZipEndRecord* out);

// Writers of the fixed parts followed by the name; each answers the bytes written.
uint32_t zipPutLocalHeader(uint8_t* out, const ZipDirEntry& entry, uint16_t time, uint16_t date);
uint32_t zipPutCentralRecord(uint8_t* out, const ZipDirEntry& entry, uint16_t time, uint16_t date);
void zipPutEndRecord(uint8_t* out, uint32_t entries, uint32_t directorySize, uint32_t directoryOffset);

// DOS time and date of a moment (seconds since 1970) in local time, clamped
// to the years 1980 to 2107 that the format can hold.
void zipDosTime(int64_t unixSeconds, uint16_t* time, uint16_t* date);

}  // namespace kv
