// The threaded AVL tree over the fixed node pool: insertion with the path kept in the nodes' cache
// bytes, deletion along a recorded path, rotations that turn emptied child links into threads.
#include "search/avl/sum_tree.h"

#include <cstdlib>
#include <cstring>

#include "core/compute_thread.h"

namespace {

// The one tree of the running AVL search (compute thread only).
SumTree* tree = nullptr;
SumNode* pool = nullptr;  // pool[0] is node 1
uint32_t capacity = 0;
uint32_t freeList = 0;  // first free node, 0 when none
// The highest node index taken since the last reset. Nodes above it still hold the chain that the
// last reset gave them, so a reset relinks only nodes 1 … usedMark: a pass over a small window in a
// large pool then costs in proportion to what it used, not to the pool.
uint32_t usedMark = 0;
// Nodes from here on have never been taken: their chain link is implicitly the next index (0 after
// the last), so that a large pool is not written, nor its pages touched, before it is needed.
uint32_t untouchedFrom = 1;
SumTreeLinks treeLinks;

// An AVL tree of 2^32 nodes is at most 46 levels high; the deletion path fits with room to spare.
constexpr int kMaxPath = 64;

ALWAYS_INLINE SumNode& At(uint32_t i) { return i == kHeadIndex ? tree->head : pool[i - 1]; }
// A node known to be in the pool (reached through a child link).
ALWAYS_INLINE SumNode& Pool(uint32_t i) { return pool[i - 1]; }

ALWAYS_INLINE uint32_t ImplicitLink(uint32_t i) { return i < capacity ? i + 1 : 0; }

ALWAYS_INLINE uint32_t TakeNode() {
    uint32_t i = freeList;
    SumNode& n = Pool(i);
    if (i >= untouchedFrom) {
        freeList = ImplicitLink(i);
        untouchedFrom = i + 1;
    } else {
        freeList = n.link[0];
    }
    n.inUse = 1;
    if (i > usedMark) usedMark = i;
    return i;
}

ALWAYS_INLINE void ReturnNode(uint32_t i) {
    SumNode& n = Pool(i);
    n.inUse = 0;
    n.link[0] = freeList;
    freeList = i;
}

ALWAYS_INLINE uint32_t Rightmost(uint32_t t) {
    while (Pool(t).tag[1] == kChildTag) t = Pool(t).link[1];
    return t;
}

ALWAYS_INLINE uint32_t Leftmost(uint32_t t) {
    while (Pool(t).tag[0] == kChildTag) t = Pool(t).link[0];
    return t;
}

// Single rotation at y towards the side opposite its heavy side h; returns the new subtree root.
// Balances are left to the caller.
uint32_t RotateSingle(uint32_t y, int h) {
    SumNode& yn = Pool(y);
    uint32_t x = yn.link[h];
    SumNode& xn = Pool(x);
    if (xn.tag[!h] == kThreadTag) {
        xn.tag[!h] = kChildTag;
        yn.tag[h] = kThreadTag;
        yn.link[h] = x;  // thread to y's new in-order neighbour
    } else {
        yn.link[h] = xn.link[!h];
    }
    xn.link[!h] = y;
    return x;
}

// Double rotation at y whose child x on the heavy side h leans the other way; balances set.
uint32_t RotateDouble(uint32_t y, int h) {
    SumNode& yn = Pool(y);
    uint32_t x = yn.link[h];
    SumNode& xn = Pool(x);
    uint32_t w = xn.link[!h];
    SumNode& wn = Pool(w);
    xn.link[!h] = wn.link[h];
    wn.link[h] = x;
    yn.link[h] = wn.link[!h];
    wn.link[!h] = y;
    int8_t sign = h ? 1 : -1;
    if (wn.balance == sign) {
        xn.balance = 0;
        yn.balance = static_cast<int8_t>(-sign);
    } else if (wn.balance == 0) {
        xn.balance = yn.balance = 0;
    } else {
        xn.balance = sign;
        yn.balance = 0;
    }
    wn.balance = 0;
    if (wn.tag[h] == kThreadTag) {
        xn.tag[!h] = kThreadTag;
        xn.link[!h] = w;
        wn.tag[h] = kChildTag;
    }
    if (wn.tag[!h] == kThreadTag) {
        yn.tag[h] = kThreadTag;
        yn.link[h] = w;
        wn.tag[!h] = kChildTag;
    }
    return w;
}

void InsertIntoEmpty(const Value128& v, uint32_t t) {
    uint32_t n = TakeNode();
    SumNode& nn = Pool(n);
    nn.value = v;
    nn.terms = static_cast<uint8_t>(t);
    nn.balance = 0;
    nn.link[0] = nn.link[1] = kHeadIndex;
    nn.tag[0] = nn.tag[1] = kThreadTag;
    tree->head.link[0] = n;
    tree->head.tag[0] = kChildTag;
    tree->nodeCount = 1;
}

ALWAYS_INLINE void Coincide(SumNode& node, uint32_t t) {
    if (treeLinks.coincidence) treeLinks.coincidence(&node, node.terms, t);
    if (t < node.terms) node.terms = static_cast<uint8_t>(t);
}

void Evicted(const Value128& bound) {
    if (treeLinks.high) *treeLinks.high = bound;
    if (treeLinks.evictions) ++*treeLinks.evictions;
}

}  // namespace

bool TreeCreate(uint32_t nodes, const SumTreeLinks& links) {
    TreeRelease();
    // Cache-line aligned, as the node walks expect; a pool the machine cannot give is the item's
    // failure, not the program's.
    auto aligned = [](size_t bytes) { return std::aligned_alloc(64, (bytes + 63) / 64 * 64); };
    tree = static_cast<SumTree*>(aligned(sizeof(SumTree)));
    pool = static_cast<SumNode*>(aligned(size_t{nodes < 1 ? 1 : nodes} * sizeof(SumNode)));
    if (tree == nullptr || pool == nullptr) {
        TreeRelease();
        return false;
    }
    capacity = nodes < 1 ? 1 : nodes;
    treeLinks = links;
    usedMark = 0;
    untouchedFrom = 1;  // the whole pool chains implicitly
    TreeReset();
    return true;
}

void TreeRelease() {
    std::free(pool);
    std::free(tree);
    pool = nullptr;
    tree = nullptr;
    capacity = 0;
    freeList = 0;
    usedMark = 0;
    untouchedFrom = 1;
}

void TreeReset() {
    SumNode& head = tree->head;
    head = SumNode{};
    head.link[0] = head.link[1] = kHeadIndex;
    head.tag[0] = kThreadTag;
    head.tag[1] = kChildTag;
    head.terms = 0;
    head.inUse = 1;
    tree->nodeCount = 0;
    for (uint32_t i = 1; i <= usedMark; ++i) {
        SumNode& n = Pool(i);
        n.link[0] = i < capacity ? i + 1 : 0;
        n.inUse = 0;
    }
    freeList = 1;
    usedMark = 0;
}

void TreeInsert(const Value128& v, uint32_t t) {
    SumNode& head = tree->head;
    if (head.tag[0] == kThreadTag) {
        InsertIntoEmpty(v, t);
        return;
    }
    const __uint128_t key = ToU128(v);

    if (static_cast<uint32_t>(tree->nodeCount) >= capacity) {
        SumNode* m = TreeMaximum();
        __uint128_t largest = ToU128(m->value);
        if (key == largest) {
            Coincide(*m, t);
            return;
        }
        if (key > largest) {
            // Kept, it would be the largest value, the one to evict: it leaves at once and takes
            // the window bound with it, so that it is seen again in a later window.
            Evicted(v);
            return;
        }
        Value128 bound = m->value;
        Evicted(bound);
        TreeDelete(bound);
        if (head.tag[0] == kThreadTag) {
            InsertIntoEmpty(v, t);
            return;
        }
    }

    // Descend, remembering the last node with a non-zero balance (y) and its parent (z).
    uint32_t z = kHeadIndex, y = head.link[0];
    uint32_t q = kHeadIndex, p = y;
    int dir;
    for (;;) {
        SumNode& pn = Pool(p);
        __uint128_t value = ToU128(pn.value);
        // Both links are read with the value, and the comparison only selects one: the next node's
        // address then waits for the comparison, not for another load after it.
        uint64_t links;
        std::memcpy(&links, pn.link, sizeof links);
        if (key == value) {
            Coincide(pn, t);
            return;
        }
        if (pn.balance != 0) {
            z = q;
            y = p;
        }
        dir = key > value;
        pn.cache = static_cast<uint8_t>(dir);
        if (pn.tag[dir] == kThreadTag) break;
        q = p;
        p = static_cast<uint32_t>(links >> (32 * dir));
    }

    uint32_t n = TakeNode();
    SumNode& nn = Pool(n);
    SumNode& pn = Pool(p);
    nn.value = v;
    nn.terms = static_cast<uint8_t>(t);
    nn.balance = 0;
    nn.link[dir] = pn.link[dir];
    nn.tag[dir] = kThreadTag;
    nn.link[!dir] = p;
    nn.tag[!dir] = kThreadTag;
    pn.link[dir] = n;
    pn.tag[dir] = kChildTag;
    ++tree->nodeCount;

    for (uint32_t w = y; w != n;) {
        SumNode& wn = Pool(w);
        wn.balance = static_cast<int8_t>(wn.balance + (wn.cache ? 1 : -1));
        w = wn.link[wn.cache];
    }

    SumNode& yn = Pool(y);
    if (yn.balance != 2 && yn.balance != -2) return;
    int h = yn.balance > 0 ? 1 : 0;
    int8_t sign = h ? 1 : -1;
    uint32_t x = yn.link[h];
    uint32_t w;
    if (Pool(x).balance == sign) {
        w = RotateSingle(y, h);
        Pool(x).balance = yn.balance = 0;
    } else {
        w = RotateDouble(y, h);
    }
    SumNode& zn = At(z);
    zn.link[zn.link[0] == y ? 0 : 1] = w;
}

void TreeDelete(const Value128& v) {
    SumNode& head = tree->head;
    if (head.tag[0] == kThreadTag) return;
    const __uint128_t key = ToU128(v);

    // pa[i] and da[i]: the path from the head to p's parent and the direction taken at each.
    uint32_t pa[kMaxPath];
    uint8_t da[kMaxPath];
    int k = 0;
    pa[k] = kHeadIndex;
    da[k++] = 0;
    uint32_t p = head.link[0];
    for (;;) {
        SumNode& pn = Pool(p);
        __uint128_t value = ToU128(pn.value);
        if (key == value) break;
        int dir = key > value;
        if (pn.tag[dir] == kThreadTag) return;
        pa[k] = p;
        da[k++] = static_cast<uint8_t>(dir);
        p = pn.link[dir];
    }
    --tree->nodeCount;
    if (treeLinks.deletions) ++*treeLinks.deletions;

    uint32_t q = pa[k - 1];
    int dir = da[k - 1];
    SumNode& pn = Pool(p);
    uint32_t leaving = p;
    if (pn.tag[1] == kThreadTag) {
        if (pn.tag[0] == kChildTag) {
            // The left child takes p's place and p's successor.
            Pool(Rightmost(pn.link[0])).link[1] = pn.link[1];
            At(q).link[dir] = pn.link[0];
        } else {
            // A leaf: the parent's link takes over its thread (for the root: the head is empty).
            SumNode& qn = At(q);
            qn.link[dir] = pn.link[dir];
            qn.tag[dir] = kThreadTag;
        }
    } else {
        uint32_t r = pn.link[1];
        SumNode& rn = Pool(r);
        if (rn.tag[0] == kThreadTag) {
            // The right child without a left child takes p's place.
            rn.link[0] = pn.link[0];
            rn.tag[0] = pn.tag[0];
            if (rn.tag[0] == kChildTag) Pool(Rightmost(rn.link[0])).link[1] = r;
            At(q).link[dir] = r;
            rn.balance = pn.balance;
            pa[k] = r;
            da[k++] = 1;
        } else {
            // The in-order successor s gives p its payload and leaves in its place.
            pa[k] = p;
            da[k++] = 1;
            uint32_t s;
            for (;;) {
                pa[k] = r;
                da[k++] = 0;
                s = Pool(r).link[0];
                if (Pool(s).tag[0] == kThreadTag) break;
                r = s;
            }
            SumNode& sn = Pool(s);
            pn.value = sn.value;
            pn.terms = sn.terms;
            SumNode& parent = Pool(r);
            if (sn.tag[1] == kChildTag) {
                parent.link[0] = sn.link[1];
                Pool(Leftmost(sn.link[1])).link[0] = p;
            } else {
                parent.link[0] = p;
                parent.tag[0] = kThreadTag;
            }
            leaving = s;
        }
    }
    ReturnNode(leaving);

    // Walk back up while the subtree that lost a level changes its parent's height.
    for (int i = k - 1; i >= 1; --i) {
        uint32_t y = pa[i];
        SumNode& yn = Pool(y);
        yn.balance = static_cast<int8_t>(yn.balance + (da[i] == 0 ? 1 : -1));
        if (yn.balance == 1 || yn.balance == -1) break;  // height kept
        if (yn.balance == 0) continue;                   // one level lower: go on
        int h = yn.balance > 0 ? 1 : 0;
        int8_t sign = h ? 1 : -1;
        uint32_t x = yn.link[h];
        SumNode& xn = Pool(x);
        SumNode& up = At(pa[i - 1]);
        if (xn.balance == -sign) {
            up.link[da[i - 1]] = RotateDouble(y, h);
            continue;
        }
        up.link[da[i - 1]] = RotateSingle(y, h);
        if (xn.balance == 0) {
            xn.balance = static_cast<int8_t>(-sign);
            yn.balance = sign;
            break;
        }
        xn.balance = yn.balance = 0;
    }
}

SumNode* TreeMinimum() {
    SumNode& head = tree->head;
    if (head.tag[0] == kThreadTag) return nullptr;
    return &Pool(Leftmost(head.link[0]));
}

SumNode* TreeMaximum() {
    SumNode& head = tree->head;
    if (head.tag[0] == kThreadTag) return nullptr;
    return &Pool(Rightmost(head.link[0]));
}

SumTree* TreeHead() { return tree; }
SumNode* TreeNode(uint32_t index) {
    if (index != kHeadIndex && index >= untouchedFrom) {
        // Shown as the implicit chain has it; writing it changes nothing the tree would read.
        Pool(index).link[0] = ImplicitLink(index);
        Pool(index).inUse = 0;
    }
    return &At(index);
}
uint32_t TreeCapacity() { return capacity; }
uint32_t TreeFreeList() { return freeList; }
