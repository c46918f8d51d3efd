#include "search/avl/sum_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

struct Coincidence {
    __uint128_t value;
    uint32_t a, b;
};
std::vector<Coincidence> coincidences;
Value128 high;
uint32_t evictions = 0, deletions = 0;

void OnCoincidence(SumNode* node, uint32_t a, uint32_t b) {
    coincidences.push_back({ToU128(node->value), a, b});
}

void CreateTree(uint32_t capacity) {
    coincidences.clear();
    high = FromU128(~__uint128_t{0});
    evictions = deletions = 0;
    SumTreeLinks links;
    links.coincidence = OnCoincidence;
    links.high = &high;
    links.evictions = &evictions;
    links.deletions = &deletions;
    TreeCreate(capacity, links);
}

Value128 V(__uint128_t x) { return FromU128(x); }

// Height of the subtree at `index`, checking balance, order and tags on the way; -1 on a fault.
int CheckSubtree(uint32_t index, std::vector<uint32_t>* inorder, std::string* why) {
    SumNode* n = TreeNode(index);
    if (!n->inUse) {
        *why = "tree node not in use";
        return -1;
    }
    int left = 0, right = 0;
    if (n->tag[0] == kChildTag)
        left = CheckSubtree(n->link[0], inorder, why);
    else if (n->tag[0] != kThreadTag)
        *why = "bad tag";
    if (left < 0 || !why->empty()) return -1;
    inorder->push_back(index);
    if (n->tag[1] == kChildTag)
        right = CheckSubtree(n->link[1], inorder, why);
    else if (n->tag[1] != kThreadTag)
        *why = "bad tag";
    if (right < 0 || !why->empty()) return -1;
    if (n->balance != right - left || n->balance < -1 || n->balance > 1) {
        *why = "balance " + std::to_string(n->balance) + " for heights " + std::to_string(left) + "/" +
               std::to_string(right);
        return -1;
    }
    return 1 + std::max(left, right);
}

// Checks every invariant of the tree against the model: values in order, AVL balance, the threads to
// the in-order neighbours (the head at both ends), the head's links, the count and the free list.
std::string CheckTree(const std::map<__uint128_t, uint32_t>& model) {
    SumTree* t = TreeHead();
    const SumNode& head = t->head;
    std::string why;
    if (head.link[1] != kHeadIndex || head.tag[1] != kChildTag) return "head right link";
    std::vector<uint32_t> inorder;
    if (model.empty()) {
        if (head.tag[0] != kThreadTag || head.link[0] != kHeadIndex) return "empty head";
        if (TreeMinimum() != nullptr || TreeMaximum() != nullptr) return "empty min/max";
    } else {
        if (head.tag[0] != kChildTag) return "head tag";
        if (CheckSubtree(head.link[0], &inorder, &why) < 0) return why;
    }
    if (t->nodeCount != static_cast<int32_t>(model.size()) || inorder.size() != model.size()) return "count";
    auto it = model.begin();
    for (size_t i = 0; i < inorder.size(); ++i, ++it) {
        SumNode* n = TreeNode(inorder[i]);
        if (ToU128(n->value) != it->first || n->terms != it->second) return "payload at " + std::to_string(i);
        uint32_t before = i == 0 ? kHeadIndex : inorder[i - 1];
        uint32_t after = i + 1 == inorder.size() ? kHeadIndex : inorder[i + 1];
        if (n->tag[0] == kThreadTag && n->link[0] != before) return "left thread at " + std::to_string(i);
        if (n->tag[1] == kThreadTag && n->link[1] != after) return "right thread at " + std::to_string(i);
    }
    if (!model.empty()) {
        if (ToU128(TreeMinimum()->value) != model.begin()->first) return "minimum";
        if (ToU128(TreeMaximum()->value) != model.rbegin()->first) return "maximum";
    }
    std::set<uint32_t> free;
    for (uint32_t f = TreeFreeList(); f != 0; f = TreeNode(f)->link[0]) {
        if (f > TreeCapacity() || !free.insert(f).second) return "free list loops or leaves the pool";
        if (TreeNode(f)->inUse) return "free node in use";
    }
    if (free.size() + model.size() != TreeCapacity()) return "free list length";
    return "";
}

}  // namespace

TEST(SumTree, NodeSizeAndPool) {
    EXPECT_EQ(sizeof(SumNode), 32u);
    CreateTree(3 * kNodesPerMegabyte);
    EXPECT_EQ(TreeCapacity(), 3 * kNodesPerMegabyte);
    EXPECT_EQ(CheckTree({}), "");
    TreeRelease();
}

TEST(SumTree, RandomSequencesAgainstAnOrderedMap) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        CreateTree(400);
        std::map<__uint128_t, uint32_t> model;
        uint32_t expectedDeletions = 0;
        size_t expectedCoincidences = 0;
        for (int step = 0; step < 12000; ++step) {
            // Values spread over all four words, so that every word of the comparison matters.
            __uint128_t x = random() % 300;
            __uint128_t value = (x << (32 * (x % 4))) + x;
            uint32_t op = random() % 10;
            if (op < 6) {
                uint32_t terms = 1 + random() % 8;
                auto found = model.find(value);
                if (found != model.end()) {
                    ++expectedCoincidences;
                    found->second = std::min(found->second, terms);
                } else {
                    model[value] = terms;
                }
                TreeInsert(V(value), terms);
            } else if (op < 9) {
                expectedDeletions += model.erase(value);
                TreeDelete(V(value));
            } else if (!model.empty()) {
                // What the search does as its largest term grows: delete the minimum.
                SumNode* m = TreeMinimum();
                ASSERT_NE(m, nullptr);
                ASSERT_EQ(ToU128(m->value), model.begin()->first);
                model.erase(model.begin());
                ++expectedDeletions;
                TreeDelete(m->value);
            }
            if (step % 4000 == 3999) {
                while (!model.empty()) {  // empty it through the maximum, then go on
                    SumNode* m = TreeMaximum();
                    ASSERT_EQ(ToU128(m->value), model.rbegin()->first);
                    model.erase(std::prev(model.end()));
                    ++expectedDeletions;
                    TreeDelete(m->value);
                }
            }
            std::string fault = CheckTree(model);
            ASSERT_EQ(fault, "") << "step " << step;
        }
        EXPECT_EQ(deletions, expectedDeletions);
        EXPECT_EQ(coincidences.size(), expectedCoincidences);
        EXPECT_EQ(evictions, 0u);
        TreeReset();
        EXPECT_EQ(CheckTree({}), "");
        TreeRelease();
    }
}

TEST(SumTree, FullPoolEvictsTheMaximum) {
    for (uint32_t seed : {7u, 8u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        CreateTree(5);
        std::map<__uint128_t, uint32_t> model;
        for (int step = 0; step < 5000; ++step) {
            __uint128_t value = random() % 40;
            uint32_t terms = 1 + random() % 4;
            if (random() % 4 == 0) {
                model.erase(value);
                TreeDelete(V(value));
            } else {
                Value128 oldHigh = high;
                uint32_t oldEvictions = evictions;
                size_t oldCoincidences = coincidences.size();
                bool present = model.count(value) != 0;
                bool full = model.size() == 5;
                __uint128_t largest = model.empty() ? 0 : model.rbegin()->first;
                TreeInsert(V(value), terms);
                if (full && value > largest) {
                    // Not kept: it is the value evicted, and the bound comes down to it.
                    EXPECT_EQ(ToU128(high), value);
                    EXPECT_EQ(evictions, oldEvictions + 1);
                } else if (full && value < largest) {
                    EXPECT_EQ(ToU128(high), largest);
                    EXPECT_EQ(evictions, oldEvictions + 1);
                    model.erase(largest);
                } else {
                    EXPECT_EQ(CompareValue128(high, oldHigh), 0);
                    EXPECT_EQ(evictions, oldEvictions);
                }
                if (present || (full && value == largest)) {
                    EXPECT_EQ(coincidences.size(), oldCoincidences + 1);
                    model[value] = std::min(model[value], terms);
                } else if (!(full && value > largest)) {
                    EXPECT_EQ(coincidences.size(), oldCoincidences);
                    model[value] = terms;
                }
            }
            ASSERT_EQ(CheckTree(model), "") << "step " << step;
        }
        TreeRelease();
    }
}

TEST(SumTree, EdgeCases) {
    CreateTree(1);
    // A pool of one node: every smaller value replaces the one there.
    TreeInsert(V(10), 2);
    TreeInsert(V(7), 1);
    EXPECT_EQ(ToU128(high), 10u);
    EXPECT_EQ(ToU128(TreeMinimum()->value), 7u);
    EXPECT_EQ(evictions, 1u);
    // Equal to the maximum of a full pool: the coincidence is reported, not dropped.
    TreeInsert(V(7), 3);
    ASSERT_EQ(coincidences.size(), 1u);
    EXPECT_EQ(coincidences[0].a, 1u);
    EXPECT_EQ(coincidences[0].b, 3u);
    TreeDelete(V(7));
    EXPECT_EQ(CheckTree({}), "");  // the head empty again: tag −1 and a link to itself
    TreeRelease();

    CreateTree(16);
    // A third insertion is compared with the smallest term count so far.
    TreeInsert(V(50), 5);
    TreeInsert(V(50), 3);
    TreeInsert(V(50), 4);
    ASSERT_EQ(coincidences.size(), 2u);
    EXPECT_EQ(coincidences[0].a, 5u);
    EXPECT_EQ(coincidences[0].b, 3u);
    EXPECT_EQ(coincidences[1].a, 3u);
    EXPECT_EQ(coincidences[1].b, 4u);
    EXPECT_EQ(TreeMinimum()->terms, 3u);

    // A node with two children keeps its place and takes its successor's value and term count.
    TreeInsert(V(30), 2);
    TreeInsert(V(70), 7);
    TreeInsert(V(60), 6);
    SumNode* root = TreeNode(TreeHead()->head.link[0]);
    ASSERT_EQ(ToU128(root->value), 50u);
    ASSERT_EQ(root->tag[0], kChildTag);
    ASSERT_EQ(root->tag[1], kChildTag);
    TreeDelete(V(50));
    EXPECT_EQ(ToU128(root->value), 60u);
    EXPECT_EQ(root->terms, 6u);
    EXPECT_EQ(CheckTree({{30, 2}, {60, 6}, {70, 7}}), "");

    // A value that is not there changes nothing and counts no deletion.
    uint32_t before = deletions;
    TreeDelete(V(55));
    EXPECT_EQ(deletions, before);
    EXPECT_EQ(CheckTree({{30, 2}, {60, 6}, {70, 7}}), "");
    TreeRelease();
}

TEST(SumTree, ResetAfterPartialUseRelinksTheWholePool) {
    // A reset relinks only the nodes a pass used; the rest of the pool must still be on the free
    // list, in array order, after passes of every size.
    CreateTree(50);
    std::mt19937 random(11);
    for (uint32_t used : {0u, 1u, 7u, 30u, 50u, 12u, 60u}) {
        SCOPED_TRACE("inserted " + std::to_string(used));
        std::map<__uint128_t, uint32_t> model;
        for (uint32_t i = 0; i < used; ++i) {
            __uint128_t value = 1000 - i;  // descending, so that a full pool evicts the maximum
            TreeInsert(V(value), 1);
            model[value] = 1;
            if (model.size() > 50) model.erase(std::prev(model.end()));
        }
        for (int i = 0; i < 5 && !model.empty(); ++i) {
            auto victim = std::next(model.begin(), random() % model.size());
            TreeDelete(V(victim->first));
            model.erase(victim);
        }
        ASSERT_EQ(CheckTree(model), "");
        TreeReset();
        ASSERT_EQ(CheckTree({}), "");
        uint32_t expected = 1;
        for (uint32_t f = TreeFreeList(); f != 0; f = TreeNode(f)->link[0]) ASSERT_EQ(f, expected++);
        EXPECT_EQ(expected, 51u);
    }
    TreeRelease();
}
