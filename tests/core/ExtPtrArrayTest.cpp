/*
 * Checks ExtPtrArray, an array of QuorvelObject pointers: how its capacity grows, how insert, set
 * and remove treat indexes out of range, and who deletes the objects. With SetOwnsItems(true) the
 * array deletes what it holds when it replaces or is destroyed; otherwise Clear only drops the
 * pointers. Counted keeps a static count of live instances, so each test can see which objects
 * were deleted.
 */
#include <gtest/gtest.h>

#include "core/ExtPtrArray.h"
#include "core/Memory.h"
#include "core/StringBuffer.h"

namespace {

// Counts how many of its kind are alive, to check ownership.
class Counted : public QuorvelObject {
public:
    explicit Counted(int v) : value(v) { ++alive; }
    ~Counted() override { --alive; }
    int value;
    static int alive;
};
int Counted::alive = 0;

int ValueAt(const ExtPtrArray& a, int64_t i) {
    return a.ItemAs<Counted>(i)->value;
}

}  // namespace

// Twelve appends give capacities 5, 10 and 20, after which the reported growth step is 20.
TEST(ExtPtrArray, GrowsInStepsOfFiveThenDoubles) {
    ExtPtrArray array;
    array.SetOwnsItems(true);
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(array.Append(new Counted(i)));
        if (capacities.empty() || capacities.back() != array.Capacity()) {
            capacities.push_back(array.Capacity());
        }
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{5, 10, 20}));
    EXPECT_EQ(array.GrowBy(), 20u);
}

TEST(ExtPtrArray, InsertSetRemoveAndBounds) {
    ExtPtrArray array;
    array.SetOwnsItems(true);
    array.Append(new Counted(1));
    array.Append(new Counted(3));
    array.InsertAt(1, new Counted(2));
    // A negative index inserts at the front and one past the count appends, so values 0 to 4 end
    // up in order.
    array.InsertAt(-5, new Counted(0));
    array.InsertAt(99, new Counted(4));
    ASSERT_EQ(array.Count(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ValueAt(array, i), i);
    }
    EXPECT_EQ(array.Item(5), nullptr);
    EXPECT_EQ(array.Item(-1), nullptr);

    // Setting index 8 on a five-item array raises the count to 9 and leaves slots 5 to 7 null.
    ASSERT_TRUE(array.SetAt(8, new Counted(8)));
    EXPECT_EQ(array.Count(), 9u);
    EXPECT_EQ(array.Item(6), nullptr) << "the slots in between are empty";
    ASSERT_TRUE(array.SetAt(0, new Counted(10)));  // the owned object it replaces is deleted
    // Five objects, plus the one at 8, plus the replacement at 0, minus the deleted one it
    // replaced, gives 6.
    EXPECT_EQ(Counted::alive, 6);

    // RemoveAt gives up the object to the caller, and the unique_ptr deletes it through the
    // virtual destructor.
    std::unique_ptr<QuorvelObject> removed(array.RemoveAt(1));
    EXPECT_EQ(static_cast<Counted*>(removed.get())->value, 1);
    EXPECT_EQ(ValueAt(array, 1), 2) << "later items move up";
    std::unique_ptr<QuorvelObject> last(array.RemoveLast());
    EXPECT_EQ(static_cast<Counted*>(last.get())->value, 8);
    EXPECT_EQ(array.RemoveAt(42), nullptr);
}

TEST(ExtPtrArray, ClearKeepsObjectsDeleteAllDeletesThem) {
    // Resetting the counter makes the counts below independent of the tests that ran before.
    Counted::alive = 0;
    Counted kept(7);
    {
        ExtPtrArray array;
        array.Append(&kept);
        // A non-owning array only forgets the pointer, so the stack object stays alive.
        array.Clear();
        EXPECT_EQ(array.Count(), 0u);
    }
    EXPECT_EQ(Counted::alive, 1);
    ExtPtrArray owning;
    owning.Append(new Counted(1));
    owning.Append(new Counted(2));
    // DeleteAll deletes the objects even though this array does not own them, bringing the count
    // back to 1.
    owning.DeleteAll();
    EXPECT_EQ(owning.Count(), 0u);
    EXPECT_EQ(Counted::alive, 1);
    {
        ExtPtrArray array;
        array.SetOwnsItems(true);
        array.Append(new Counted(3));
    }
    EXPECT_EQ(Counted::alive, 1) << "an owning array deletes its objects";
}

TEST(ExtPtrArray, PresizedArrayAndFailedGrowth) {
    // Zero for both arguments falls back to a capacity and growth step of 5.
    ExtPtrArray presized(0, 0);
    EXPECT_EQ(presized.Capacity(), 5u);
    EXPECT_EQ(presized.GrowBy(), 5u);
    ExtPtrArray array;
    StringBuffer a("a");
    {
        // The array does not own its items, so a stack object is fine here. The failed growth
        // reports false and adds nothing.
        ScopedAllocationFailure fail;
        EXPECT_FALSE(array.Append(&a));
    }
    EXPECT_EQ(array.Count(), 0u);
}
