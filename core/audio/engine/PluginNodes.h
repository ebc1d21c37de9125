#pragma once

// Plugin nodes of a device graph: what their part of the fingerprint is,
// and how a compile gives them an instance (borrowed from the slot's
// current graph, or new from the plugin host, guarded) or a status saying
// why it has none. UI thread.

#include <cstdint>

namespace kv {

struct Allocator;
struct Document;
struct GraphCompileOptions;
struct GraphNode;
struct PatchNode;

// pluginStatus values the compile gives; others are the host's own reasons.
constexpr uint8_t kPluginPlaying = 0;
constexpr uint8_t kPluginNotCreated = 1;
constexpr uint8_t kPluginCreateFailed = 3;
constexpr uint8_t kPluginTurnedOff = 5;

// GraphNode::lent: 1 the instance itself is lent; 2 a newer graph wrapped
// the plugin anew, so only this wrapper is freed.
constexpr uint8_t kLentInstance = 1;
constexpr uint8_t kLentPlugin = 2;

// The record id, the host generation and status, and the plugins-suspended flag.
uint64_t fingerprintPluginNode(uint64_t hash, const PatchNode& row, const Document* doc);

// Sets the node's instance and pluginStatus; node->id and bypass are set.
void createPluginNode(GraphNode* node, const Document* doc, int32_t owner, const PatchNode& row, Allocator* allocator,
                      double sampleRate, uint32_t blockSize, const GraphCompileOptions* options);

}  // namespace kv
