// The bound on requests that nobody collects: the oldest go first, and collected ones leave no
// trace that could push a live one out.
#include "sync/awaited_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace filespanel {
namespace {

TEST(AwaitedAnswers, AnEngineThatNeverAnswersDropsTheOldestRequestsFirst) {
  AwaitedAnswers answers;
  std::vector<std::u16string> ids;
  for (int i = 0; i < 5000; ++i) ids.push_back(answers.expect(u"cloud"));
  // The newest 4096 are kept.
  EXPECT_EQ(answers.size(), 4096u);
  EXPECT_FALSE(answers.settle(ids.front(), u"cloud", true));
  EXPECT_FALSE(answers.settle(ids[5000 - 4097], u"cloud", true));
  EXPECT_TRUE(answers.settle(ids[5000 - 4096], u"cloud", true));
  EXPECT_TRUE(answers.settle(ids.back(), u"cloud", true));
  EXPECT_EQ(answers.waitFor({ids.back()}, 1), AnswerOutcome::kConfirmed);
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
