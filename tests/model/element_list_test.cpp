// ElementList: positions, the id index after every kind of change, duplicate ids and sharing.
// Lists longer than one storage chunk are used on purpose, so edits cross chunk boundaries.

#include "model/element_list.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace murafel {
namespace {

// Replaces the fresh id from the factory with a known one. The default text "x" lets a test tell
// an untouched element from an edited one.
ElementPtr textWithId(const std::string& id, const std::string& text = "x") {
    Element e = makeTextElement(text);
    e.id = id;
    return share(std::move(e));
}

// Ids run from "e0" to "e(n-1)", so in an unedited list the number in an id is its position.
std::vector<ElementPtr> numbered(int n) {
    std::vector<ElementPtr> v;
    for (int i = 0; i < n; ++i) v.push_back(textWithId("e" + std::to_string(i)));
    return v;
}

// The list holds exactly `expected`, in order, and its index agrees with positions.
void expectMatches(const ElementList& list, const std::vector<ElementPtr>& expected) {
    // Fatal, since the loop indexes the list by the expected size. A fatal failure leaves only
    // this helper; a caller that must stop too has to check for it.
    ASSERT_EQ(list.size(), expected.size());
    EXPECT_EQ(list.empty(), expected.empty());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(list[i].sameAs(expected[i])) << "position " << i;
        // Later duplicates win, so the index names the last position of each id.
        std::size_t last = i;
        // A plain scan to the end, quadratic over the whole list, so the expected position owes
        // nothing to the index under test.
        for (std::size_t j = i + 1; j < expected.size(); ++j)
            if (expected[j]->id == expected[i]->id) last = j;
        EXPECT_EQ(list.indexOf(expected[i]->id), last) << expected[i]->id;
    }
}

class ElementListTest : public ::testing::Test {
  protected:
    // Has to stay declared before `list`, which is built from it: members are initialised in order
    // of declaration.
    std::vector<ElementPtr> items = numbered(70);  // more than two chunks
    ElementList list{items};
};

TEST(ElementListBasics, EmptyList) {
    const ElementList list;
    EXPECT_EQ(list.size(), 0u);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
    EXPECT_EQ(list.indexOf("a"), std::nullopt);
    EXPECT_EQ(list.find("a"), nullptr);
    EXPECT_TRUE(list.toVector().empty());
    EXPECT_THROW(list.at(0), std::out_of_range);

    // Edits return a new list and leave the one they are called on alone, which is why they work
    // on a const list.
    const ElementList one = list.inserted(0, textWithId("a"));
    EXPECT_EQ(one.indexOf("a"), 0u);
    EXPECT_TRUE(list.empty()) << "the original list is unchanged";
}

TEST_F(ElementListTest, IndexAndLookups) {
    expectMatches(list, items);
    EXPECT_EQ(list.indexOf("e69"), 69u);
    EXPECT_EQ(list.indexOf("e70"), std::nullopt);
    EXPECT_EQ(list.indexOf(""), std::nullopt);
    // find() gives a pointer to the stored element, or null for an unknown id, so it is checked
    // before use.
    const ElementPtr* found = list.find("e33");
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->sameAs(items[33]));
    EXPECT_EQ(list.find("nope"), nullptr);
    EXPECT_TRUE(list.at(64).sameAs(items[64]));
    EXPECT_THROW(list.at(70), std::out_of_range);
}

TEST_F(ElementListTest, IterationInOrder) {
    std::size_t i = 0;
    for (const ElementPtr& e : list) {
        // Stops an iterator that runs past the end before items[i] is read out of range; the count
        // after the loop catches one that stops early.
        ASSERT_LT(i, items.size());
        EXPECT_TRUE(e.sameAs(items[i])) << i;
        ++i;
    }
    EXPECT_EQ(i, items.size());

    const std::vector<ElementPtr> v = list.toVector();
    ASSERT_EQ(v.size(), items.size());
    for (std::size_t k = 0; k < v.size(); ++k) EXPECT_TRUE(v[k].sameAs(items[k]));
}

TEST_F(ElementListTest, Inserted) {
    // The last value, 70, is the size of the list: inserting there appends, though at(70) throws.
    for (std::size_t at :
         {std::size_t{0}, std::size_t{31}, std::size_t{32}, std::size_t{50}, std::size_t{70}}) {
        SCOPED_TRACE(at);
        std::vector<ElementPtr> expected = items;
        const ElementPtr n = textWithId("nuevo");
        expected.insert(expected.begin() + static_cast<long>(at), n);
        expectMatches(list.inserted(at, n), expected);
    }
    expectMatches(list, items);  // unchanged
}

TEST_F(ElementListTest, Erased) {
    for (std::size_t at : {std::size_t{0}, std::size_t{31}, std::size_t{32}, std::size_t{69}}) {
        SCOPED_TRACE(at);
        std::vector<ElementPtr> expected = items;
        // Copied before the erase, after which that position holds the next element or none.
        const std::string gone = expected[at]->id;
        expected.erase(expected.begin() + static_cast<long>(at));
        const ElementList after = list.erased(at);
        expectMatches(after, expected);
        EXPECT_EQ(after.indexOf(gone), std::nullopt);
    }
    expectMatches(list, items);
}

// The target is the position in the finished list, with no adjustment for the gap left behind.
// Moving 5 to 40 takes e5 out, shifts e6 to e40 down by one, and puts e5 at 40, between e40 at 39
// and e41 at 41. The expected vector does the same with an erase followed by an insert at the
// unchanged target.
TEST_F(ElementListTest, MovedEndsAtTheTargetPosition) {
    struct Case {
        std::size_t from, to;
    };
    for (const Case& c :
         std::vector<Case>{{0, 69}, {69, 0}, {5, 40}, {40, 5}, {31, 32}, {32, 31}, {10, 10}}) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        std::vector<ElementPtr> expected = items;
        const ElementPtr moving = expected[c.from];
        expected.erase(expected.begin() + static_cast<long>(c.from));
        expected.insert(expected.begin() + static_cast<long>(c.to), moving);
        const ElementList after = list.moved(c.from, c.to);
        expectMatches(after, expected);
        EXPECT_EQ(after.indexOf(moving->id), c.to);
    }
    expectMatches(list, items);
}

TEST_F(ElementListTest, ReplacedKeepsPositions) {
    // Same id, new content.
    const ElementPtr edited = textWithId("e40", "editado");
    std::vector<ElementPtr> expected = items;
    expected[40] = edited;
    expectMatches(list.replaced(40, edited), expected);

    // A different id: the old id leaves the index, the new one enters it.
    const ElementPtr other = textWithId("otro");
    expected = items;
    expected[3] = other;
    const ElementList after = list.replaced(3, other);
    expectMatches(after, expected);
    EXPECT_EQ(after.indexOf("e3"), std::nullopt);
    EXPECT_EQ(after.indexOf("otro"), 3u);

    expectMatches(list, items);
}

TEST_F(ElementListTest, ReplacedSharesTheUntouchedElements) {
    const ElementList after = list.replaced(40, textWithId("e40", "editado"));
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i == 40) continue;
        EXPECT_TRUE(after[i].sameAs(list[i])) << i;
    }
    EXPECT_FALSE(after[40].sameAs(list[40]));
    EXPECT_EQ(after[40]->as<TextBody>()->text, "editado");
    EXPECT_EQ(list[40]->as<TextBody>()->text, "x");
    EXPECT_FALSE(after == list);
}

TEST(ElementListBasics, DuplicateIdsLaterWins) {
    const ElementPtr first = textWithId("dup", "primero");
    const ElementPtr second = textWithId("dup", "segundo");
    std::vector<ElementPtr> v = numbered(40);
    // After both insertions "dup" is at 2 and 35. The numbered elements between them have moved up
    // by one, so e9 is at 10, and those after 35 by two, so e36 is at 38.
    v.insert(v.begin() + 2, first);
    v.insert(v.begin() + 35, second);
    const ElementList list(v);
    EXPECT_EQ(list.indexOf("dup"), 35u);
    ASSERT_NE(list.find("dup"), nullptr);
    EXPECT_TRUE(list.find("dup")->sameAs(second));

    // Removing the later one lets the earlier one be found again.
    const ElementList erased = list.erased(35);
    EXPECT_EQ(erased.indexOf("dup"), 2u);
    // Inserting a duplicate before the existing one does not take over the index.
    const ElementList front = erased.inserted(0, textWithId("dup", "delante"));
    EXPECT_EQ(front.indexOf("dup"), 3u);

    // Replacing either copy with another id, or another element with a copy.
    EXPECT_EQ(list.replaced(35, textWithId("otro")).indexOf("dup"), 2u);
    EXPECT_EQ(list.replaced(2, textWithId("otro")).indexOf("dup"), 35u);
    // A new copy at 10 lies before 35 and does not win; one at 38 lies after it and does, and e36,
    // which was there, leaves the index.
    EXPECT_EQ(list.replaced(10, textWithId("dup")).indexOf("dup"), 35u);
    EXPECT_EQ(list.replaced(38, textWithId("dup")).indexOf("dup"), 38u);
    EXPECT_EQ(list.replaced(38, textWithId("dup")).indexOf("e36"), std::nullopt);
}

TEST(ElementListBasics, ValueEquality) {
    const std::vector<ElementPtr> a = numbered(40);
    std::vector<ElementPtr> b;
    for (const auto& e : a) b.push_back(share(*e));  // equal values, other records
    EXPECT_TRUE(ElementList(a) == ElementList(b));
    // Moving there and back gives the same sequence by another route, and equality must not depend
    // on the edits that led to it.
    EXPECT_TRUE(ElementList(a) == ElementList(a).moved(3, 20).moved(20, 3));
    EXPECT_FALSE(ElementList(a) == ElementList(a).moved(3, 20));
    EXPECT_FALSE(ElementList(a) == ElementList(a).erased(39));
    EXPECT_TRUE(ElementList() == ElementList(std::vector<ElementPtr>{}));
}

// A long run of random edits checked against a plain vector. Some new elements reuse an id
// already in the list, so the index must also get duplicates right after every kind of edit.
TEST(ElementListBasics, RandomEditsAgreeWithAVector) {
    // The fixed seed repeats the same run, so a failing step number can be reached again with the
    // same standard library.
    std::mt19937 rng(12345);
    std::vector<ElementPtr> model = numbered(10);
    ElementList list(model);
    // New ids are "n1000" and up, which cannot clash with the starting "e0" to "e9"; duplicates
    // come only from deliberate reuse.
    int next = 1000;
    for (int step = 0; step < 800; ++step) {
        // 0 inserts, 1 erases, 2 moves and 3 replaces. An erase drawn with five or fewer elements
        // falls through to a replace, so the list never shrinks below five and n - 1 cannot wrap
        // round.
        const int op = std::uniform_int_distribution<int>(0, 3)(rng);
        const std::size_t n = model.size();
        // The upper bound is included: inserting draws from 0 to n, as the end is a valid place,
        // and the other edits draw from 0 to n - 1.
        auto pick = [&](std::size_t upto) {
            return std::uniform_int_distribution<std::size_t>(0, upto)(rng);
        };
        auto freshOrReused = [&] {
            // One time in four the id of a random present element is reused.
            if (n > 0 && pick(3) == 0) return textWithId(model[pick(n - 1)]->id, "copia");
            return textWithId("n" + std::to_string(next++));
        };
        if (op == 0 || n == 0) {
            const std::size_t at = pick(n);
            const ElementPtr e = freshOrReused();
            model.insert(model.begin() + static_cast<long>(at), e);
            list = list.inserted(at, e);
        } else if (op == 1 && n > 5) {
            const std::size_t at = pick(n - 1);
            model.erase(model.begin() + static_cast<long>(at));
            list = list.erased(at);
        } else if (op == 2) {
            const std::size_t from = pick(n - 1), to = pick(n - 1);
            const ElementPtr e = model[from];
            model.erase(model.begin() + static_cast<long>(from));
            model.insert(model.begin() + static_cast<long>(to), e);
            list = list.moved(from, to);
        } else {
            const std::size_t at = pick(n - 1);
            const ElementPtr e = freshOrReused();
            model[at] = e;
            list = list.replaced(at, e);
        }
        // The helper's own assertions return only from the helper. Without this wrapper the run
        // would go on after the first mismatch and bury it under later ones.
        ASSERT_NO_FATAL_FAILURE(expectMatches(list, model)) << "step " << step;
    }
}

}  // namespace
}  // namespace murafel
