/*
 * Tests MCTreeController, which keeps a tree of nodes that groups int items through a builder's
 * rules, one tree level per rule, and tells a delegate of each change. KeyRule groups items by a
 * key the test can change. RecordingDelegate turns each delegate call into a line of text, and the
 * fixture tests compare those lines with the expected calls in order. In the randomised test,
 * ReplayingDelegate applies every call to a copy of the tree and checks each index on the way; the
 * tree is then compared both with that copy and with a tree built from scratch. MCMergeController
 * and MCTreeNode's own accessors are tested here too.
 */
#include "halvard/collections/MCTreeController.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <map>
#include <random>
#include <set>

namespace {

using Node = MCTreeNode<int>;
using NodePtr = std::shared_ptr<Node>;
using Rule = MCTreeBuilderRule<int>;
using Builder = MCTreeBuilder<int>;
using Controller = MCTreeController<int>;

// A node that knows the key and the name of the group it stands for.
class NamedNode : public Node
{
public:
    // Set by the rule's name function, or to "root" by RootBuilder; it stays empty when a KeyRule
    // has no name function.
    QString name;
    // The key of the first item the group was made with; compareNode orders groups by it, not by
    // their items' current keys.
    int key = 0;
};

// Gives "?" for anything that is not a NamedNode, such as a null pointer or a plain Node.
QString nameOf(const NodePtr &node)
{
    auto named = std::dynamic_pointer_cast<NamedNode>(node);
    return named ? named->name : QStringLiteral("?");
}

// Groups items by a key that the test can change (an item's "rule-relevant value").
class KeyRule : public Rule
{
public:
    // key maps an item to its group; name is optional and, when empty, leaves the nodes' names
    // empty.
    KeyRule(std::function<int(int)> key, std::function<QString(int)> name = {})
        : m_key(std::move(key)), m_name(std::move(name))
    {
    }
    // nodeWithItems and compareNode cast this rule's nodes to NamedNode, which holds only for
    // nodes made here.
    NodePtr newNode() const override { return std::make_shared<NamedNode>(); }
    NodePtr nodeWithItems(const QList<int> &items) const override
    {
        NodePtr node = Rule::nodeWithItems(items);
        auto &named = static_cast<NamedNode &>(*node);
        // Key and name come from the first item, since every item of a group shares the key; items
        // must not be empty for first() to be valid.
        named.key = m_key(items.first());
        if (m_name)
            named.name = m_name(items.first());
        return node;
    }
    // Orders items by their current key: with the fixture's groups, compare(2, 11) reads keys 0
    // and 1 and gives MCOrderedAscending.
    MCComparisonResult compare(const int &a, const int &b) const override
    {
        const int x = m_key(a), y = m_key(b);
        return x < y ? MCOrderedAscending : x > y ? MCOrderedDescending : MCOrderedSame;
    }
    // By the key the group was made for: its items' values may have changed since.
    MCComparisonResult compareNode(const Node &a, const Node &b) const override
    {
        // For example, after group[11] = 0, a node made for 11 under group 1 still compares as 1
        // here, while compare puts item 11 under 0.
        const int x = static_cast<const NamedNode &>(a).key, y = static_cast<const NamedNode &>(b).key;
        return x < y ? MCOrderedAscending : x > y ? MCOrderedDescending : MCOrderedSame;
    }

private:
    std::function<int(int)> m_key;
    std::function<QString(int)> m_name;
};

// Names the root "root" so the recorded lines can show it as a parent.
class RootBuilder : public Builder
{
public:
    using Builder::Builder;
    NodePtr newNode() const override
    {
        auto root = std::make_shared<NamedNode>();
        root->name = QStringLiteral("root");
        return root;
    }
};

// Formats items as text such as "[3, 20]", for the recorded lines and for canonical.
QString listText(const QList<int> &items)
{
    QStringList parts;
    for (int i : items)
        parts << QString::number(i);
    return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
}

// Formats nodes by their names, such as "[g0, g1]".
QString listText(const QList<NodePtr> &nodes)
{
    QStringList parts;
    for (const NodePtr &n : nodes)
        parts << nameOf(n);
    return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
}

// Writes every call down as one line.
class RecordingDelegate : public MCTreeControllerDelegate<int>
{
public:
    // One entry per call: "will" and "did" bracket a batch, and every other line gives the kind,
    // the parent's name, the items or node names, and the indexes.
    QStringList calls;

    void record(const char *what, const NodePtr &parent, const QString &payload, const MCIndexSet &indexes)
    {
        // MCStringFromIndexSet writes a run as "(3-4)" and separate indexes as "(0 2)", as the
        // expected lines show.
        calls << QStringLiteral("%1 %2 %3 %4").arg(QLatin1String(what), nameOf(parent), payload, MCStringFromIndexSet(indexes));
    }

    void controllerWillChangeContent(Controller *) override { calls << QStringLiteral("will"); }
    void controllerDidInsertNodes(Controller *, const QList<NodePtr> &nodes, const MCIndexSet &indexes,
                                  const NodePtr &parent) override
    {
        record("+nodes", parent, listText(nodes), indexes);
    }
    void controllerDidRemoveNodes(Controller *, const QList<NodePtr> &nodes, const MCIndexSet &indexes,
                                  const NodePtr &parent) override
    {
        record("-nodes", parent, listText(nodes), indexes);
    }
    void controllerDidInsertItems(Controller *, const QList<int> &items, const MCIndexSet &indexes,
                                  const NodePtr &parent) override
    {
        record("+items", parent, listText(items), indexes);
    }
    void controllerDidRemoveItems(Controller *, const QList<int> &items, const MCIndexSet &indexes,
                                  const NodePtr &parent) override
    {
        record("-items", parent, listText(items), indexes);
    }
    void controllerDidUpdateItems(Controller *, const QList<int> &items, const MCIndexSet &indexes,
                                  const NodePtr &parent) override
    {
        record("~items", parent, listText(items), indexes);
    }
    void controllerDidChangeContent(Controller *) override { calls << QStringLiteral("did"); }
};

// Items 1, 2 and 11 in groups by a changeable value, then split by parity:
// root [1, 2, 11] -> g0 [1, 2] (g0.p0 [2], g0.p1 [1]), g1 [11] (g1.p1 [11]).
class GroupedTree : public ::testing::Test
{
protected:
    // Item to group key. Items 3 and 20 are not in the initial tree but have keys so the insert
    // tests can group them; tests change entries before calling updateItems.
    std::map<int, int> group{{1, 0}, {2, 0}, {11, 1}, {3, 0}, {20, 2}};
    // Declared after group and before controller, so group exists when the controller builds the
    // tree. The lambdas read group at each call, which lets a test move an item. The second rule's
    // names include the group so that g0.p1 and g1.p1 can be told apart.
    std::shared_ptr<RootBuilder> builder = std::make_shared<RootBuilder>(QList<std::shared_ptr<Rule>>{
        std::make_shared<KeyRule>([this](int i) { return group.at(i); },
                                  [this](int i) { return QStringLiteral("g%1").arg(group.at(i)); }),
        std::make_shared<KeyRule>([](int i) { return i % 2; },
                                  [this](int i) { return QStringLiteral("g%1.p%2").arg(group.at(i)).arg(i % 2); }),
    });
    // Builds the tree from items 1, 2 and 11 at construction, before any delegate is set.
    Controller controller{builder, {1, 2, 11}};
    RecordingDelegate delegate;

    // Set only after the initial build, which is why the first test finds no calls.
    void SetUp() override { controller.setDelegate(&delegate); }
};

TEST_F(GroupedTree, BuildsGroupsInRuleOrderWithoutTellingTheDelegate)
{
    const NodePtr &root = controller.root();
    EXPECT_EQ(nameOf(root), QStringLiteral("root"));
    EXPECT_EQ(root->items(), (QList<int>{1, 2, 11}));
    EXPECT_EQ(listText(root->nodes()), QStringLiteral("[g0, g1]"));
    EXPECT_EQ(listText(root->nodes().at(0)->nodes()), QStringLiteral("[g0.p0, g0.p1]"));
    EXPECT_EQ(root->nodes().at(0)->items(), (QList<int>{1, 2}));
    // isDescendantOf holds two levels down and does not hold upwards.
    EXPECT_TRUE(root->nodes().at(0)->nodes().at(1)->isDescendantOf(root.get()));
    EXPECT_FALSE(root->isDescendantOf(root->nodes().at(0).get()));
    EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST_F(GroupedTree, EmptyBatchesSendNothing)
{
    controller.insertItems({});
    controller.removeItems({});
    controller.updateItems({});
    EXPECT_TRUE(delegate.calls.isEmpty());
}

// 3 is in group 0 and odd, so it is appended to g0.p1 [1] at index 1 and to g0 [1, 2] at index 2.
// 20 is in group 2, so g2 is made with its child g2.p0: g2.p0 is told inserted into g2 at 0, and
// g2 into root at 2, after g0 and g1. Each node is told before its parent, and the root's items
// come last.
TEST_F(GroupedTree, InsertAnnouncesChildrenFirstAndAppendsItems)
{
    controller.insertItems({3, 20});
    EXPECT_EQ(delegate.calls, (QStringList{
                                  "will",
                                  "+items g0.p1 [3] (1)",
                                  "+items g0 [3] (2)",
                                  "+nodes g2 [g2.p0] (0)",
                                  "+nodes root [g2] (2)",
                                  "+items root [3, 20] (3-4)",
                                  "did",
                              }));
}

// 1 is already in the tree and 20 is given twice: only one 20 is told, and its new group holds it
// once.
TEST_F(GroupedTree, AnItemGivenTwiceInABatchJoinsOnce)
{
    controller.insertItems({20, 20, 1});
    EXPECT_EQ(delegate.calls, (QStringList{
                                  "will",
                                  "+nodes g2 [g2.p0] (0)",
                                  "+nodes root [g2] (2)",
                                  "+items root [20] (3)",
                                  "did",
                              }));
    EXPECT_EQ(controller.root()->nodes().at(2)->items(), QList<int>{20});
}

// 11 is the only item of g1.p1 and of g1, so each emptied node loses its item and is then removed
// from its parent, bottom up; the root only loses 11, at index 2.
TEST_F(GroupedTree, RemovingTheLastItemRemovesEmptyGroupsUpTheTree)
{
    controller.removeItems({11, 99}); // 99 is in no group: ignored
    EXPECT_EQ(delegate.calls, (QStringList{
                                  "will",
                                  "-items g1.p1 [11] (0)",
                                  "-nodes g1 [g1.p1] (0)",
                                  "-items g1 [11] (0)",
                                  "-nodes root [g1] (1)",
                                  "-items root [11] (2)",
                                  "did",
                              }));
    EXPECT_EQ(listText(controller.root()->nodes()), QStringLiteral("[g0]"));
}

// 2 moves from group 0 to group 5. g0.p0 empties and goes, g0 keeps 1, and g5 is made and inserted
// at root index 2, after g0 and g1. The root holds 2 both before and after, so it is told of an
// update, not of a removal and an insertion.
TEST_F(GroupedTree, UpdatedItemMovesToANewGroupAndTheRootKeepsItsItems)
{
    group[2] = 5;
    controller.updateItems({2});
    EXPECT_EQ(delegate.calls, (QStringList{
                                  "will",
                                  "-items g0.p0 [2] (0)",
                                  "-nodes g0 [g0.p0] (0)",
                                  "-items g0 [2] (1)",
                                  "+nodes g5 [g5.p0] (0)",
                                  "+nodes root [g5] (2)",
                                  "~items root [2] (1)",
                                  "did",
                              }));
    EXPECT_EQ(controller.root()->items(), (QList<int>{1, 2, 11}));

    // Moving the last item of a group into an existing one removes the emptied group.
    delegate.calls.clear();
    group[11] = 0;
    // 11 goes to group 0 and is appended at index 1 both to g0.p1 [1] and to g0 [1]; after that,
    // g1 is emptied and removed from root index 1.
    controller.updateItems({11});
    EXPECT_EQ(delegate.calls, (QStringList{
                                  "will",
                                  "+items g0.p1 [11] (1)",
                                  "+items g0 [11] (1)",
                                  "-items g1.p1 [11] (0)",
                                  "-nodes g1 [g1.p1] (0)",
                                  "-items g1 [11] (0)",
                                  "-nodes root [g1] (1)",
                                  "~items root [11] (2)",
                                  "did",
                              }));
}

TEST_F(GroupedTree, AnUpdatedItemThatStaysIsToldAsUpdatedInEveryGroupItIsIn)
{
    // Its other values changed, not the rules' ones: every group it is in hears of it, at its
    // place there, after that group's own insertions and removals.
    controller.updateItems({1, 11});
    EXPECT_EQ(delegate.calls, (QStringList{
                                  "will",
                                  "~items g0.p1 [1] (0)",
                                  "~items g0 [1] (0)",
                                  "~items g1.p1 [11] (0)",
                                  "~items g1 [11] (0)",
                                  "~items root [1, 11] (0 2)",
                                  "did",
                              }));
    delegate.calls.clear();
    group[1] = 1; // 1 joins 11's group; 11 stays; 3 is new to the tree
    // Within a node, insertions come before removals and both before updates. g0 gains 3 and loses
    // 1, and g1 gains 1 and keeps 11 as updated. The root held 1 and 11 before, so it gets 3 at
    // index 3 and updates at 0 and 2.
    controller.updateItems({1, 11, 3});
    EXPECT_EQ(delegate.calls, (QStringList{
                                  "will",
                                  "+items g0.p1 [3] (1)",
                                  "-items g0.p1 [1] (0)",
                                  "+items g0 [3] (2)",
                                  "-items g0 [1] (0)",
                                  "+items g1.p1 [1] (1)",
                                  "~items g1.p1 [11] (0)",
                                  "+items g1 [1] (1)",
                                  "~items g1 [11] (0)",
                                  "+items root [3] (3)",
                                  "~items root [1, 11] (0 2)",
                                  "did",
                              }));
}

// With no rules the root never gets child nodes. 5 is already present and is dropped from the
// insert, so only 6 is told, at index 1.
TEST(MCTreeController, WithoutRulesOnlyTheRootsItemsChange)
{
    auto builder = std::make_shared<RootBuilder>();
    Controller controller(builder, {5});
    RecordingDelegate delegate;
    controller.setDelegate(&delegate);
    controller.insertItems({6, 5});
    controller.removeItems({5});
    EXPECT_EQ(delegate.calls, (QStringList{"will", "+items root [6] (1)", "did", //
                                           "will", "-items root [5] (0)", "did"}));
    EXPECT_TRUE(controller.root()->nodes().isEmpty());
    // The root stays even when it has no items left.
    controller.removeItems({6});
    EXPECT_TRUE(controller.root()->items().isEmpty());
}

// The position given to each block counts every element the merge has emitted so far, whether old,
// new or equal. Merging [a, c] with [b, c, d] gives positions 0 to 3, and the equal c counts once.
TEST(MCMergeController, ReportsPositionsInTheMergedSequence)
{
    QStringList calls;
    MCMergeController<QString> merge;
    merge.oldBlock = [&](const QString &o, quint64 p) { calls << QStringLiteral("old %1 %2").arg(o).arg(p); };
    merge.equalBlock = [&](const QString &o, const QString &n, quint64 p) {
        calls << QStringLiteral("equal %1=%2 %3").arg(o, n).arg(p);
    };
    merge.newBlock = [&](const QString &n, quint64 p) { calls << QStringLiteral("new %1 %2").arg(n).arg(p); };
    const auto alphabetical = [](const QString &a, const QString &b) {
        const int c = a.compare(b);
        return c < 0 ? MCOrderedAscending : c > 0 ? MCOrderedDescending : MCOrderedSame;
    };
    merge.merge({"a", "c"}, {"b", "c", "d"}, alphabetical);
    EXPECT_EQ(calls, (QStringList{"old a 0", "new b 1", "equal c=c 2", "new d 3"}));
    calls.clear();
    // c sorts between b and e, so it takes position 2 and the old items after it move up to 3 and
    // 4.
    merge.merge({"a", "b", "e", "f"}, {"c"}, alphabetical);
    EXPECT_EQ(calls, (QStringList{"old a 0", "old b 1", "new c 2", "old e 3", "old f 4"}));
}

TEST(MCTreeNode, KeyValueAccessorsEditTheNodesOwnArrays)
{
    Node node;
    node.setItems({1, 2, 3});
    // The indexes refer to the list after insertion: 7 goes to 0 and 8 to 4, giving [7, 1, 2, 3,
    // 8].
    node.insertItems({7, 8}, MCIndexSet{0, 4});
    EXPECT_EQ(node.items(), (QList<int>{7, 1, 2, 3, 8}));
    // Replacing index 1 with 9 gives [7, 9, 2, 3, 8]; removing the range at 2 of length 2 then
    // leaves [7, 9, 8].
    node.replaceItemsAtIndexes(MCIndexSet{1}, {9});
    node.removeItemsAtIndexes(MCIndexSet(MCRange{2, 2}));
    // Inserts the value 4 at index 3.
    node.insertObjectInItemsAtIndex(4, 3);
    EXPECT_EQ(node.items(), (QList<int>{7, 9, 8, 4}));
    EXPECT_EQ(node.indexOfItem(8), 2);
    EXPECT_FALSE(node.containsItem(1));
    EXPECT_EQ(node.countOfItems(), 4);
    EXPECT_THROW(node.objectInItemsAtIndex(4), std::out_of_range);
    try {
        node.objectInNodesAtIndex(0);
        FAIL();
    } catch (const std::out_of_range &e) {
        // With no child nodes, the message shows the valid range as [0..-1].
        EXPECT_STREQ(e.what(), "*** -[MCTreeNode objectInNodesAtIndex:]: index 0 is out of range [0..-1]");
    }
}

// ---- Randomised: incremental changes against a tree rebuilt from scratch --------------------

// Replays the delegate's calls on a copy of the tree and checks every index on the way.
class ReplayingDelegate : public MCTreeControllerDelegate<int>
{
public:
    // A node as the replay has rebuilt it: its items and its children by address.
    struct Copy
    {
        QList<int> items;
        QList<const Node *> nodes;
    };
    // Keyed by node address; an entry stays even after its node leaves the tree.
    std::unordered_map<const Node *, Copy> copies;
    std::vector<NodePtr> keepAlive; // no address is reused while copies refer to it
    int batches = 0;

    // Copies the whole tree recursively. It is called before the delegate is set, so the replay
    // starts from the built tree.
    void snapshot(const NodePtr &node)
    {
        keepAlive.push_back(node);
        Copy &c = copies[node.get()];
        c.items = node->items();
        c.nodes.clear();
        for (const NodePtr &child : node->nodes()) {
            c.nodes.append(child.get());
            snapshot(child);
        }
    }
    // Finds or makes the copy for a node. A node first seen in a call is new in that batch and
    // arrives already holding its items, so they are copied now rather than told later.
    Copy &copyOf(const NodePtr &node)
    {
        auto it = copies.find(node.get());
        if (it == copies.end()) { // a new node, announced with its items
            keepAlive.push_back(node);
            it = copies.emplace(node.get(), Copy{node->items(), {}}).first;
        }
        return it->second;
    }
    // Counts batches by their opening call.
    void controllerWillChangeContent(Controller *) override { ++batches; }
    void controllerDidInsertNodes(Controller *, const QList<NodePtr> &nodes, const MCIndexSet &indexes,
                                  const NodePtr &parent) override
    {
        QList<const Node *> raw;
        for (const NodePtr &n : nodes) {
            copyOf(n);
            raw.append(n.get());
        }
        // New nodes are placed at the announced indexes in the parent's copy; a wrong index shows
        // up later in expectMatches.
        halvard::insertObjects(copyOf(parent).nodes, raw, indexes);
    }
    void controllerDidRemoveNodes(Controller *, const QList<NodePtr> &nodes, const MCIndexSet &indexes,
                                  const NodePtr &parent) override
    {
        Copy &c = copyOf(parent);
        QList<const Node *> raw;
        for (const NodePtr &n : nodes)
            raw.append(n.get());
        // Before the nodes are removed, the announced indexes must point at exactly the announced
        // nodes in the copy.
        ASSERT_EQ(halvard::objectsAtIndexes(c.nodes, indexes), raw);
        halvard::removeObjectsAtIndexes(c.nodes, indexes);
    }
    void controllerDidInsertItems(Controller *, const QList<int> &items, const MCIndexSet &indexes,
                                  const NodePtr &parent) override
    {
        Copy &c = copyOf(parent);
        // Inserted items are always appended, so the indexes must be the run just past the copy's
        // end, e.g. (3-4) for two items going into a node that holds three.
        ASSERT_EQ(indexes, MCIndexSet(MCRange{c.items.size(), items.size()}));
        c.items.append(items);
    }
    void controllerDidRemoveItems(Controller *, const QList<int> &items, const MCIndexSet &indexes,
                                  const NodePtr &parent) override
    {
        Copy &c = copyOf(parent);
        // Same check as for nodes: the indexes must name exactly these items.
        ASSERT_EQ(halvard::objectsAtIndexes(c.items, indexes), items);
        halvard::removeObjectsAtIndexes(c.items, indexes);
    }
    void controllerDidUpdateItems(Controller *, const QList<int> &items, const MCIndexSet &indexes,
                                  const NodePtr &parent) override
    {
        Copy &c = copyOf(parent);
        // Updates leave the copy as it is. They only have to name items at their current places,
        // and each item at most once per node in a batch.
        ASSERT_EQ(halvard::objectsAtIndexes(c.items, indexes), items);
        // Collected per node so that expectUpdatedAsStayed can compare them with the items that
        // stayed.
        std::set<int> &told = updated[parent.get()];
        for (int item : items)
            ASSERT_TRUE(told.insert(item).second) << "told twice";
    }
    void controllerDidChangeContent(Controller *) override {}

    // The items told as updated, by node, in the last batch.
    std::unordered_map<const Node *, std::set<int>> updated;
    // Every node of the tree holds exactly the updated items it held before the batch as
    // updated items: `before` are the nodes' items before it.
    void expectUpdatedAsStayed(const NodePtr &node, const std::unordered_map<const Node *, QList<int>> &before,
                               const std::set<int> &batch)
    {
        // A node with no entry in before is new in the batch and expects no updates. Any other
        // node expects each batch item that it holds now and also held before.
        std::set<int> stayed;
        if (const auto it = before.find(node.get()); it != before.end())
            for (int item : node->items())
                if (batch.count(item) && it->second.contains(item))
                    stayed.insert(item);
        const auto told = updated.find(node.get());
        // A node never told of updates must expect none.
        ASSERT_EQ(told == updated.end() ? std::set<int>() : told->second, stayed);
        for (const NodePtr &child : node->nodes())
            expectUpdatedAsStayed(child, before, batch);
    }

    // Checks the items, the child count and each child's address against the copy, recursively;
    // path, such as "root/0/2", names the node that fails.
    void expectMatches(const NodePtr &node, const QString &path)
    {
        const Copy &c = copies.at(node.get());
        ASSERT_EQ(c.items, node->items()) << path.toStdString();
        ASSERT_EQ(c.nodes.size(), node->nodes().size()) << path.toStdString();
        for (qint64 k = 0; k < c.nodes.size(); ++k) {
            ASSERT_EQ(c.nodes.at(k), node->nodes().at(k).get()) << path.toStdString();
            expectMatches(node->nodes().at(k), path + QLatin1Char('/') + QString::number(k));
        }
    }
};

// The tree as sorted item lists per node, children in order: equal for equal groupings.
QString canonical(const NodePtr &node)
{
    QList<int> items = node->items();
    // Sorting removes the order in which items arrived, which differs between a tree kept up step
    // by step and a fresh one; children keep their order, which the rules fix. E.g. a root holding
    // [2, 1] with one child [1] gives "[1, 2]{[1]}".
    std::sort(items.begin(), items.end());
    QString text = listText(items);
    if (!node->nodes().isEmpty()) {
        QStringList children;
        for (const NodePtr &child : node->nodes())
            children << canonical(child);
        text += QLatin1Char('{') + children.join(QLatin1Char(' ')) + QLatin1Char('}');
    }
    return text;
}

TEST(MCTreeController, RandomChangesMatchATreeBuiltFromScratch)
{
    // A fixed seed makes each run draw the same sequence of rounds.
    std::mt19937 random(20261210);
    // Each item's current rule keys, redrawn by draw. The rules' lambdas read this map, so
    // changing an entry regroups the item at its next update.
    std::map<int, std::pair<int, int>> values; // item -> (first key, second key)
    const auto draw = [&](int item) {
        // First key in 0..6, second in 0..3.
        values[item] = {int(random() % 7), int(random() % 4)};
    };
    // Three levels; the third key, i % 3, never changes, so only the first two can move an item.
    const QList<std::shared_ptr<Rule>> rules{
        std::make_shared<KeyRule>([&](int i) { return values.at(i).first; }),
        std::make_shared<KeyRule>([&](int i) { return values.at(i).second; }),
        std::make_shared<KeyRule>([](int i) { return i % 3; }),
    };
    // A plain Builder: its root is not a NamedNode, and nothing here reads the root's name.
    auto builder = std::make_shared<Builder>(rules);

    std::set<int> present;
    QList<int> initial;
    for (int i = 0; i < 200; ++i) {
        draw(i);
        present.insert(i);
        initial.append(i);
    }
    Controller controller(builder, initial);
    ReplayingDelegate replay;
    // Taken before setDelegate, so the copies hold the initial tree, which no call reports.
    replay.snapshot(controller.root());
    controller.setDelegate(&replay);

    int nextItem = 200;
    for (int round = 0; round < 150; ++round) {
        // kind 0 inserts fresh items, 1 removes and 2 updates; size is 1 to 25.
        const int kind = int(random() % 3);
        const int size = 1 + int(random() % 25);
        QList<int> batch;
        if (kind == 0) {
            for (int k = 0; k < size; ++k) {
                draw(nextItem);
                batch.append(nextItem);
                present.insert(nextItem++);
            }
            controller.insertItems(batch);
        } else {
            // Present items are picked at random and duplicates are skipped, so the batch may be
            // shorter than size.
            std::vector<int> pool(present.begin(), present.end());
            for (int k = 0; k < size && !pool.empty(); ++k) {
                const int item = pool[random() % pool.size()];
                if (!batch.contains(item))
                    batch.append(item);
            }
            if (kind == 1) {
                for (int item : batch)
                    present.erase(item);
                batch.append(100000 + round); // never inserted
                // Given values so that any key lookup for it finds an entry.
                values[100000 + round] = {0, 0};
                controller.removeItems(batch);
            } else {
                for (int item : batch)
                    if (random() % 4 != 0) // some keep their values
                        draw(item);
                // The copies still show the tree before this batch, as expectMatches confirmed at
                // the end of the last round.
                std::unordered_map<const Node *, QList<int>> before;
                for (const auto &[node, copy] : replay.copies)
                    before[node] = copy.items;
                replay.updated.clear();
                controller.updateItems(batch);
                replay.expectUpdatedAsStayed(controller.root(), before, std::set<int>(batch.begin(), batch.end()));
            }
        }
        // Only update batches may tell of updates.
        if (kind != 2) {
            EXPECT_TRUE(replay.updated.empty());
        }
        replay.updated.clear();
        replay.expectMatches(controller.root(), QStringLiteral("root"));
        QList<int> all(present.begin(), present.end());
        // The tree kept up step by step must group the present items just as a fresh nodeWithItems
        // call does, compared in canonical form.
        ASSERT_EQ(canonical(controller.root()).toStdString(), canonical(builder->nodeWithItems(all)).toStdString())
            << "round " << round << " kind " << kind;
    }
    // One opening call per round is expected.
    EXPECT_EQ(replay.batches, 150);
}

} // namespace
