// The bound on requests that nobody collects: the oldest go first, collected ones leave no trace
// that could push a live one out, and a sign-in's destroys of ten thousand clouds all count.
#include "sync/awaited_answers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace filespanel {
namespace {

TEST(AwaitedAnswers, AnEngineThatNeverAnswersDropsTheOldestRequestsFirst) {
  constexpr size_t kMost = AwaitedAnswers::kMostNoted;
  AwaitedAnswers answers;
  std::vector<std::u16string> ids;
  for (size_t i = 0; i < kMost + 1000; ++i) ids.push_back(answers.expect(u"cloud"));
  // The newest are kept.
  EXPECT_EQ(answers.size(), kMost);
  EXPECT_FALSE(answers.settle(ids.front(), u"cloud", true));
  EXPECT_FALSE(answers.settle(ids[999], u"cloud", true));
  EXPECT_TRUE(answers.settle(ids[1000], u"cloud", true));
  EXPECT_TRUE(answers.settle(ids.back(), u"cloud", true));
  EXPECT_EQ(answers.waitFor({ids.back()}, 1), AnswerOutcome::kConfirmed);
}

TEST(AwaitedAnswers, OneWaitCountsTheAnswersOfTenThousandRequests) {
  AwaitedAnswers answers;
  std::vector<std::u16string> ids;
  for (int i = 0; i < 10000; ++i) {
    const std::u16string cloud =
        u"cloud-" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
    ids.push_back(answers.expect(cloud));
    ASSERT_TRUE(answers.settle(ids.back(), cloud, true));  // answered inside the send
  }
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(answers.waitFor(ids, 5), AnswerOutcome::kConfirmed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(answers.size(), 0u);
}

TEST(AwaitedAnswers, CollectedRequestsDoNotCountAgainstTheBound) {
  AwaitedAnswers answers;
  const std::u16string first = answers.expect(u"kept");
  for (int i = 0; i < 10000; ++i) answers.forget(answers.expect(u"other"));
  const std::u16string later = answers.expect(u"kept");
  EXPECT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers.settle(first, u"kept", true));
  EXPECT_TRUE(answers.settle(later, u"kept", false));
  EXPECT_EQ(answers.waitFor({first, later}, 1), AnswerOutcome::kRefused);
  EXPECT_EQ(answers.size(), 0u);
}

}  // namespace
}  // namespace filespanel
