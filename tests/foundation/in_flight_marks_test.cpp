// The in-flight marks: nested calls counted per thread, what a scan sees, and a mark handed back
// when its thread exits and taken by the next thread instead of a new one.
#include "foundation/in_flight_marks.h"

#include <gtest/gtest.h>

#include <thread>

namespace filespanel {
namespace {

TEST(InFlightMarksConcurrencyTest, NestedCallsCountAndAScanSeesAThreadInsideUntilItsLastLeave) {
  EXPECT_TRUE(InFlightMarks::noneInside());
  InFlightMarks::Mark& outer = InFlightMarks::enter();
  InFlightMarks::Mark& nested = InFlightMarks::enter();
  EXPECT_EQ(&outer, &nested);
  EXPECT_TRUE(InFlightMarks::fenceAfterUnpublishing());
  EXPECT_FALSE(InFlightMarks::noneInside());
  EXPECT_FALSE(InFlightMarks::leave(nested));
  EXPECT_FALSE(InFlightMarks::noneInside());
  EXPECT_TRUE(InFlightMarks::leave(outer));
  EXPECT_TRUE(InFlightMarks::noneInside());

  // Another thread inside is seen from this one.
  InFlightMarks::Mark* theirs = nullptr;
  std::thread other([&] { theirs = &InFlightMarks::enter(); });
  other.join();
  ASSERT_NE(theirs, nullptr);
  EXPECT_NE(theirs, &outer);
  EXPECT_FALSE(InFlightMarks::noneInside());
  // It ended inside its call, so its mark keeps the count and is never handed to another thread.
  std::thread next([&] {
    InFlightMarks::Mark& mine = InFlightMarks::enter();
    EXPECT_NE(&mine, theirs);
    EXPECT_TRUE(InFlightMarks::leave(mine));
  });
  next.join();
  EXPECT_FALSE(InFlightMarks::noneInside());
  EXPECT_TRUE(InFlightMarks::leave(*theirs));
  EXPECT_TRUE(InFlightMarks::noneInside());
}

TEST(InFlightMarksConcurrencyTest, AThreadThatExitsHandsItsMarkToTheNextThread) {
  InFlightMarks::Mark* first = nullptr;
  std::thread a([&] {
    first = &InFlightMarks::enter();
    EXPECT_TRUE(InFlightMarks::leave(*first));
  });
  a.join();
  for (int i = 0; i < 20; ++i) {
    InFlightMarks::Mark* again = nullptr;
    std::thread b([&] {
      again = &InFlightMarks::enter();
      EXPECT_TRUE(InFlightMarks::leave(*again));
    });
    b.join();
    EXPECT_EQ(again, first) << "thread " << i;
  }
}

}  // namespace
}  // namespace filespanel
