// The sum tree of the AVL search: a threaded AVL tree of distinct 128-bit sums over a fixed pool of
// 32-byte nodes, with a head node, so that the smallest and the largest sum are cheap to find and a
// full pool evicts its largest sum instead of growing.
#pragma once
#include <cstdint>

#include "search/avl/value128.h"

// Tags of a link: a child, or a thread to the in-order neighbour (the head at either end).
constexpr int8_t kChildTag = 1;
constexpr int8_t kThreadTag = -1;

// Links are 32-bit indices: 0 is the head, 1 … capacity the pool nodes, so that "memoryMB × 32768
// nodes" fits in memoryMB megabytes.
constexpr uint32_t kHeadIndex = 0;
constexpr uint32_t kNodesPerMegabyte = 32768;

struct SumNode {
    Value128 value;
    uint32_t link[2];  // children or threads; on the free list link[0] is the next free node (0 ends it)
    int8_t balance;    // −1, 0 or +1
    uint8_t cache;     // direction of the insertion in progress through this node, 0 left, 1 right
    int8_t tag[2];     // kChildTag or kThreadTag for link[0] and link[1]
    uint8_t terms;     // smallest number of terms this value has been generated with in the window
    uint8_t inUse;     // 1 in the tree, 0 on the free list
    uint8_t spare[2];
};
static_assert(sizeof(SumNode) == 32, "a node is 32 bytes");

struct SumTree {
    SumNode head;       // link[0] the root (tag +1), or itself with tag −1 when empty; link[1] itself
    int32_t nodeCount;  // nodes in the tree
};

// What the tree reaches back into the search with. The tree calls `coincidence` for a value that is
// already present (node, its stored term count, the new term count) before it keeps the smaller
// count; an eviction sets *high to the evicted value and adds 1 to *evictions; every node removed
// counts 1 in *deletions. Null pointers are allowed (nothing is done).
struct SumTreeLinks {
    void (*coincidence)(SumNode* node, uint32_t a, uint32_t b) = nullptr;
    Value128* high = nullptr;
    uint32_t* evictions = nullptr;
    uint32_t* deletions = nullptr;
};

// Allocates the head and a pool of `capacity` nodes (at least 1) and empties the tree; false, with no
// tree, when the memory cannot be had. One tree exists at a time; it belongs to the compute thread.
bool TreeCreate(uint32_t capacity, const SumTreeLinks& links);
void TreeRelease();

// Empties the tree and chains every pool node into the free list, in array order.
void TreeReset();
// Inserts v with term count t. A value already present is a coincidence. A full pool evicts its
// largest value first; a value not below that largest value cannot be kept: when equal it is the
// coincidence it is, when larger it is the one evicted (high becomes v), so that no value in
// [low, high) is ever dropped unseen.
void TreeInsert(const Value128& v, uint32_t t);
// Removes v when present (one deletion); does nothing otherwise.
void TreeDelete(const Value128& v);
// The smallest and the largest node, or nullptr for an empty tree.
SumNode* TreeMinimum();
SumNode* TreeMaximum();

// Inspection for tests and diagnostics.
SumTree* TreeHead();
SumNode* TreeNode(uint32_t index);  // kHeadIndex gives the head
uint32_t TreeCapacity();
uint32_t TreeFreeList();
