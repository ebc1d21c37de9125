#pragma once

#include <cstdint>

#include "core/model/Document.h"

namespace kv {

// A Document made and freed around a test.
struct TestDocument {
    Document d;
    TestDocument() { d.init(nullptr); }
    ~TestDocument() { d.free(); }
    TestDocument(const TestDocument&) = delete;
    TestDocument& operator=(const TestDocument&) = delete;
    Document* operator->() { return &d; }
};

// Puts a row under its own key; appended unless a position is given.
template <class Row>
bool putRow(Document* d, uint32_t kind, const Row& row, uint32_t at = UINT32_MAX) {
    return d->put(kind, rowKey(&row), &row, nullptr, nullptr, at);
}

}  // namespace kv
