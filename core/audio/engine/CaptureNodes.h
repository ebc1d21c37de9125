#pragma once

#include <cstdint>

namespace kv {

struct Allocator;
struct CaptureBank;
struct PatchNode;
struct Processor;

// What compiling a device graph asks of a capture node (kind 23). On the UI
// thread.

// The capture device for the record that the node's `capture` parameter
// names: its model only when the record may play here, its summary once read,
// its stand-in voicing (0 without a record), the node's channel count, the
// block size and the node's quality flag. Null only when memory runs out.
Processor* createCaptureNode(Allocator* allocator, double sampleRate, const PatchNode& node, const CaptureBank* bank,
                             uint32_t channels, uint32_t blockSize);

// Continues a graph's FNV-1a fingerprint with what rebuilds a capture node:
// its `capture` parameter, the record's load state, the quality flag, whether
// it may play and its stand-in.
uint64_t fingerprintCaptureNode(uint64_t hash, const PatchNode& node, const CaptureBank* bank);

}  // namespace kv
