#include "core/io/zip/ZipFormat.h"

#include <cstring>
#include <ctime>

namespace kv {

bool zipReadCentralRecord(const uint8_t* p, ZipCentralRecord* out) {
    if (zipLoad32(p) != kZipCentralSignature) return false;
    out->versionMadeBy = zipLoad16(p + 4);
    out->flags = zipLoad16(p + 8);
    out->method = zipLoad16(p + 10);
    out->crc32 = zipLoad32(p + 16);
    out->compressedSize = zipLoad32(p + 20);
    out->uncompressedSize = zipLoad32(p + 24);
    out->nameLength = zipLoad16(p + 28);
    out->extraLength = zipLoad16(p + 30);
    out->commentLength = zipLoad16(p + 32);
    out->externalAttributes = zipLoad32(p + 38);
    out->localHeaderOffset = zipLoad32(p + 42);
    return true;
}

bool zipReadEndRecord(const uint8_t* p, ZipEndRecord* out) {
    if (zipLoad32(p) != kZipEndSignature) return false;
    out->disk = zipLoad16(p + 4);
    out->directoryDisk = zipLoad16(p + 6);
    out->entriesOnDisk = zipLoad16(p + 8);
    out->entries = zipLoad16(p + 10);
    out->directorySize = zipLoad32(p + 12);
    out->directoryOffset = zipLoad32(p + 16);
    out->commentLength = zipLoad16(p + 20);
    return true;
}

uint32_t zipPutLocalHeader(uint8_t* out, const ZipDirEntry& entry, uint16_t time, uint16_t date) {
    uint16_t nameLength = uint16_t(strnlen(entry.name, sizeof entry.name - 1));
    zipStore32(out, kZipLocalSignature);
    zipStore16(out + 4, kZipVersion);
    zipStore16(out + 6, entry.flags);
    zipStore16(out + 8, entry.method);
    zipStore16(out + 10, time);
    zipStore16(out + 12, date);
    zipStore32(out + 14, entry.crc32);
    zipStore32(out + 18, entry.compressedSize);
    zipStore32(out + 22, entry.uncompressedSize);
    zipStore16(out + 26, nameLength);
    zipStore16(out + 28, 0);
    std::memcpy(out + kZipLocalHeaderSize, entry.name, nameLength);
    return kZipLocalHeaderSize + nameLength;
}

uint32_t zipPutCentralRecord(uint8_t* out, const ZipDirEntry& entry, uint16_t time, uint16_t date) {
    uint16_t nameLength = uint16_t(strnlen(entry.name, sizeof entry.name - 1));
    zipStore32(out, kZipCentralSignature);
    zipStore16(out + 4, kZipVersionMadeBy);
    zipStore16(out + 6, kZipVersion);
    zipStore16(out + 8, entry.flags);
    zipStore16(out + 10, entry.method);
    zipStore16(out + 12, time);
    zipStore16(out + 14, date);
    zipStore32(out + 16, entry.crc32);
    zipStore32(out + 20, entry.compressedSize);
    zipStore32(out + 24, entry.uncompressedSize);
    zipStore16(out + 28, nameLength);
    std::memset(out + 30, 0, 8);  // extra, comment, disk, internal attributes
    zipStore32(out + 38, kZipUnixFileAttributes);
    zipStore32(out + 42, entry.localHeaderOffset);
    std::memcpy(out + kZipCentralRecordSize, entry.name, nameLength);
    return kZipCentralRecordSize + nameLength;
}

void zipPutEndRecord(uint8_t* out, uint32_t entries, uint32_t directorySize, uint32_t directoryOffset) {
    zipStore32(out, kZipEndSignature);
    zipStore16(out + 4, 0);
    zipStore16(out + 6, 0);
    zipStore16(out + 8, uint16_t(entries));
    zipStore16(out + 10, uint16_t(entries));
    zipStore32(out + 12, directorySize);
    zipStore32(out + 16, directoryOffset);
    zipStore16(out + 20, 0);
}

void zipDosTime(int64_t unixSeconds, uint16_t* time, uint16_t* date) {
    std::time_t t = std::time_t(unixSeconds);
    std::tm local;
    if (!localtime_r(&t, &local) || local.tm_year < 80) {
        *time = 0;
        *date = kZipDate1980;
        return;
    }
    if (local.tm_year > 207) {
        *time = uint16_t((23 << 11) | (59 << 5) | 29);
        *date = uint16_t((127 << 9) | (12 << 5) | 31);
        return;
    }
    *time = uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | ((local.tm_sec > 59 ? 59 : local.tm_sec) / 2));
    *date = uint16_t(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

}  // namespace kv
