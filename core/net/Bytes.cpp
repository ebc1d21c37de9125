#include "core/net/Bytes.h"

#include <cstring>

#include "core/l10n/TextCut.h"

namespace kv {

namespace {

void putLittle(ByteWriter& w, uint64_t value, uint32_t bytes) {
    uint8_t* out = w.pushZeroed(bytes);
    for (uint32_t i = 0; i < bytes; ++i) out[i] = uint8_t(value >> (8 * i));
}

uint64_t getLittle(ByteReader& r, uint32_t bytes) {
    const uint8_t* in = r.take(bytes);
    if (!in) return 0;
    uint64_t value = 0;
    for (uint32_t i = 0; i < bytes; ++i) value |= uint64_t(in[i]) << (8 * i);
    return value;
}

}  // namespace

void ByteWriter::append(const void* bytes, uint32_t n) {
    if (n) std::memcpy(pushZeroed(n), bytes, n);
}

void ByteWriter::writeU8(uint8_t value) { push(value); }
void ByteWriter::writeU16(uint16_t value) { putLittle(*this, value, 2); }
void ByteWriter::writeU32(uint32_t value) { putLittle(*this, value, 4); }
void ByteWriter::writeU64(uint64_t value) { putLittle(*this, value, 8); }

void ByteWriter::writeF64(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    writeU64(bits);
}

void ByteWriter::writeFixedText(const char* text, uint32_t size) {
    if (!size) return;
    copyCut(reinterpret_cast<char*>(pushZeroed(size)), size, text, false);
}

void ByteWriter::writeText(const char* text, uint32_t length) {
    writeU32(length);
    append(text, length);
}

ByteReader ByteReader::over(const void* bytes, uint64_t size) {
    // No bytes to read from reads as an empty record.
    return ByteReader{static_cast<const uint8_t*>(bytes), bytes ? size : 0, 0, 1};
}

const uint8_t* ByteReader::take(uint64_t n) {
    if (!ok || n > size - position) {
        ok = 0;
        return nullptr;
    }
    const uint8_t* at = data + position;
    position += n;
    return at;
}

bool ByteReader::readBytes(void* out, uint64_t n) {
    if (!ok || n > size - position) {
        ok = 0;
        if (n) std::memset(out, 0, n);
        return false;
    }
    if (n) std::memcpy(out, data + position, n);
    position += n;
    return true;
}

uint8_t ByteReader::readU8() { return uint8_t(getLittle(*this, 1)); }
uint16_t ByteReader::readU16() { return uint16_t(getLittle(*this, 2)); }
uint32_t ByteReader::readU32() { return uint32_t(getLittle(*this, 4)); }
uint64_t ByteReader::readU64() { return getLittle(*this, 8); }

double ByteReader::readF64() {
    uint64_t bits = readU64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool ByteReader::readFixedText(char* out, uint32_t size) {
    if (!size) return ok != 0;
    bool whole = readBytes(out, size);
    out[size - 1] = 0;
    return whole;
}

const char* ByteReader::takeText(uint32_t* length) {
    uint32_t n = readU32();
    const uint8_t* bytes = take(n);
    *length = bytes ? n : 0;
    return reinterpret_cast<const char*>(bytes);
}

}  // namespace kv
