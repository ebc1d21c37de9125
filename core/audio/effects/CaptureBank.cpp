#include <cstring>

#include "core/audio/effects/SoundBank.h"
#include "core/audio/effects/SoundLicences.h"
#include "core/l10n/LocalText.h"
#include "core/model/RowText.h"

namespace kv {

namespace {

constexpr uint64_t kBytesAlignment = 16;
constexpr uint8_t kDefaultStandIn = 2;  // "Crunch"

uint8_t* copyBytes(Allocator* a, const void* bytes, uint64_t length) {
    return static_cast<uint8_t*>(allocCopy(a, bytes, length, kBytesAlignment));
}

void dropBytes(Allocator* a, CaptureRecord* r) {
    if (r->data) a->free(a->user, r->data, r->size);
    r->data = nullptr;
}

CaptureRecord* newRecord(CaptureBank* bank, const char* name, uint8_t licence, uint32_t id, uint8_t origin) {
    if (id == UINT32_MAX || (id == 0 && bank->nextId == UINT32_MAX)) return nullptr;
    Allocator* a = allocatorOrDefault(bank->allocator);
    CaptureRecord* r = static_cast<CaptureRecord*>(a->alloc(a->user, sizeof(CaptureRecord), alignof(CaptureRecord)));
    if (!r) return nullptr;
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    r->id = id ? id : bank->nextId;
    if (r->id >= bank->nextId) bank->nextId = r->id + 1;
    r->origin = origin < 2 ? origin : kOriginUser;
    r->licence = admitLicence(r->origin == kOriginLibrary, licence);
    r->standIn = kDefaultStandIn;
    setRowText(r->name, (name && *name) ? name : tr<"Capture">());
    return r;
}

}  // namespace

namespace MediaSources {

CaptureRecord* byId(CaptureBank* bank, uint32_t id) {
    for (CaptureRecord* r : bank->records)
        if (r->id == id) return r;
    return nullptr;
}

const CaptureRecord* byId(const CaptureBank* bank, uint32_t id) {
    for (const CaptureRecord* r : bank->records)
        if (r->id == id) return r;
    return nullptr;
}

}  // namespace MediaSources

uint32_t findCaptureByHash(const CaptureBank* bank, const char* hash) {
    if (!hash) return 0;
    for (const CaptureRecord* r : bank->records)
        if (std::strcmp(r->hash, hash) == 0) return r->id;
    return 0;
}

bool setCaptureLicence(CaptureBank* bank, uint32_t id, uint8_t licence, const void* bytes, uint64_t length) {
    CaptureRecord* r = MediaSources::byId(bank, id);
    if (!r || licence > kLicenceRestricted) return false;
    r->licence = admitLicence(r->origin == kOriginLibrary, licence);
    Allocator* a = allocatorOrDefault(bank->allocator);
    if (!isShareableLicence(r->licence)) {
        dropBytes(a, r);
    } else if (bytes && !r->data && length && length == r->size) {
        char hash[33];
        contentId(bytes, length, hash);
        if (std::strcmp(hash, r->hash) == 0) r->data = copyBytes(a, bytes, length);
    }
    ++bank->revision;
    return true;
}

uint32_t addCaptureFile(CaptureBank* bank, const char* name, const void* bytes, uint64_t length, uint8_t licence,
                        uint32_t id, int* error, uint8_t origin) {
    int ignored = 0;
    if (!error) error = &ignored;
    *error = 0;
    if (!bytes || length == 0) {
        *error = kCaptureNoBytes;
        return 0;
    }
    if (length > kMaxCaptureBytes) {
        *error = kCaptureTooLarge;
        return 0;
    }
    if (id && MediaSources::byId(bank, id)) {
        *error = kCaptureIdUsed;
        return 0;
    }
    char hash[33];
    contentId(bytes, length, hash);

    if (uint32_t existing = findCaptureByHash(bank, hash)) {
        CaptureRecord* r = MediaSources::byId(bank, existing);
        if (origin == kOriginLibrary) r->origin = kOriginLibrary;
        uint8_t admitted = admitLicence(r->origin == kOriginLibrary, licence);
        if (r->licence == kLicenceUnknown && admitted != kLicenceUnknown)
            setCaptureLicence(bank, existing, admitted, bytes, length);
        else if (isShareableLicence(r->licence) && !r->data)
            setCaptureLicence(bank, existing, r->licence, bytes, length);
        return existing;
    }

    CaptureRecord* r = newRecord(bank, name, licence, id, origin);
    if (!r) {
        *error = kCaptureNoMemory;
        return 0;
    }
    std::memcpy(r->hash, hash, sizeof hash);
    r->size = length;
    Allocator* a = allocatorOrDefault(bank->allocator);
    if (isShareableLicence(r->licence)) {
        r->data = copyBytes(a, bytes, length);
        if (!r->data) {
            a->free(a->user, r, sizeof *r);
            *error = kCaptureNoMemory;
            return 0;
        }
    }
    bank->records.push(r);
    ++bank->revision;
    return r->id;
}

uint32_t addCaptureRef(CaptureBank* bank, const char* name, const char* hash, uint64_t size, uint8_t licence,
                       uint32_t id, uint8_t origin) {
    if (!isContentIdText(hash)) return 0;
    if (uint32_t existing = findCaptureByHash(bank, hash)) return existing;
    if (id && MediaSources::byId(bank, id)) return 0;
    CaptureRecord* r = newRecord(bank, name, licence, id, origin);
    if (!r) return 0;
    std::memcpy(r->hash, hash, 33);
    r->size = size;
    bank->records.push(r);
    ++bank->revision;
    return r->id;
}

}  // namespace kv
