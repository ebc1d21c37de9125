#pragma once

#include <cstdint>

namespace kv {

struct Allocator;
struct ImpulseBank;
struct PatchNode;
struct Processor;

// What compiling a device graph asks of an impulse node (kind 21). On the UI
// thread.

// The impulse device for the record that the node's `impulse` parameter
// names; a record without samples plays its stand-in cabinet, a missing one
// leaves the device transparent. Null only when memory runs out.
Processor* createImpulseNode(Allocator* allocator, double sampleRate, const PatchNode& node, const ImpulseBank* bank);

// Continues a graph's FNV-1a fingerprint with what rebuilds an impulse node:
// its id, then the record's frame count and a 0 byte while it has samples,
// else four 0 bytes and its stand-in; five 0 bytes when the bank lacks it.
uint64_t fingerprintImpulseNode(uint64_t hash, const PatchNode& node, const ImpulseBank* bank);

}  // namespace kv
