/*
 * Takes a page dialog from request to settlement with an event recorder standing in for the pages.
 * A test asks through the fixture, reads the dialog's id from the requested event and answers by
 * that id. It then looks at the replies the caller got, the settled events and the count of
 * waiting dialogs. An accepted answer moves all three together, while a refused one must leave
 * them as they were.
 */
#include "shell/core/page_dialogs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/recording_events.h"

namespace ombrix::shell {
namespace {

// The dialogs are constructed from the recorder, so `events` has to stay declared before
// `dialogs`.
struct Asked {
  testing::RecordingEvents events;
  PageDialogs dialogs{events};
  std::vector<Result<Json>> replies;

  // Taking the last requested event as this dialog's own works only because the event is sent
  // before ask() returns. The callback holds `this`, so an Asked must not be moved while a dialog
  // waits.
  std::uint64_t ask(Json request) {
    dialogs.ask(std::move(request), [this](Result<Json> r) { replies.push_back(std::move(r)); });
    return events.named(kDialogRequestedEvent).back().payload["id"].get<std::uint64_t>();
  }
};

TEST(PageDialogs, TheRequestGoesToThePagesWithItsIdAndTheAnswerToTheCaller) {
  Asked a;
  auto id = a.ask({{"kind", "open"}, {"directory", true}, {"title", "Open Folder"}});
  auto requested = a.events.named(kDialogRequestedEvent);
  ASSERT_EQ(requested.size(), 1u);
  EXPECT_EQ(requested[0].payload, (Json{{"kind", "open"}, {"directory", true}, {"title", "Open Folder"}, {"id", id}}));
  EXPECT_TRUE(a.replies.empty());
  EXPECT_EQ(a.dialogs.waiting(), 1u);

  ASSERT_TRUE(a.dialogs.answer(id, "/home/ann/project"));
  ASSERT_EQ(a.replies.size(), 1u);
  EXPECT_EQ(a.replies[0].value(), Json("/home/ann/project"));
  EXPECT_EQ(a.events.named(kDialogSettledEvent).back().payload, (Json{{"id", id}}));
  EXPECT_EQ(a.dialogs.waiting(), 0u);

  // Settled once: a second page's late answer is refused and reaches nobody.
  auto late = a.dialogs.answer(id, "/tmp");
  ASSERT_FALSE(late);
  EXPECT_EQ(late.message(), "no dialog " + std::to_string(id) + " is waiting for an answer");
  EXPECT_EQ(a.replies.size(), 1u);
}

TEST(PageDialogs, OnlyAnswersTheDialogCanGiveReachTheCaller) {
  struct Case {
    Json request;
    Json answer;
    std::optional<std::string> refusal;  // nullopt: accepted
  };
  // Null means cancelled for an open dialog, but a message dialog has no such answer. With
  // "multiple" set, a bare string is still accepted beside an array, yet an empty array is
  // refused, since choosing nothing is said with null.
  const std::vector<Case> cases = {
      {{{"kind", "open"}}, nullptr, std::nullopt},
      {{{"kind", "open"}}, "/a b/c.txt", std::nullopt},
      {{{"kind", "open"}}, "c.txt", "\"c.txt\" is not an absolute path"},
      {{{"kind", "open"}}, "", "\"\" is not an absolute path"},
      {{{"kind", "open"}}, Json::array({"/a"}), "a chosen path must be a string"},
      {{{"kind", "open"}, {"multiple", true}}, Json::array({"/a", "/b"}), std::nullopt},
      {{{"kind", "open"}, {"multiple", true}}, "/a", std::nullopt},
      {{{"kind", "open"}, {"multiple", true}}, Json::array(), "an open dialog answers at least one path, or null"},
      {{{"kind", "open"}, {"multiple", true}}, Json::array({"/a", 3}), "a chosen path must be a string"},
      {{{"kind", "save"}}, "/tmp/new\nname", "a chosen path cannot hold control characters"},
      {{{"kind", "save"}}, std::string("/tmp/a\0b", 8), "a chosen path cannot hold control characters"},
      {{{"kind", "save"}}, true, "a chosen path must be a string"},
      {{{"kind", "message"}}, true, std::nullopt},
      {{{"kind", "message"}}, false, std::nullopt},
      {{{"kind", "message"}}, nullptr, "a message dialog answers true or false"},
  };
  for (const auto& c : cases) {
    // A fresh fixture for each row, so the counts below start from zero.
    Asked a;
    auto id = a.ask(c.request);
    auto answered = a.dialogs.answer(id, c.answer);
    SCOPED_TRACE(c.request.dump() + " <- " + c.answer.dump());
    if (!c.refusal) {
      ASSERT_TRUE(answered) << answered.message();
      ASSERT_EQ(a.replies.size(), 1u);
      // The answer arrives in the shape it was given: "/a" for a multiple dialog stays a string
      // and is not wrapped in an array.
      EXPECT_EQ(a.replies[0].value(), c.answer);
    } else {
      ASSERT_FALSE(answered);
      EXPECT_EQ(answered.message(), *c.refusal);
      // A refused answer leaves the dialog open for a good one.
      EXPECT_TRUE(a.replies.empty());
      EXPECT_EQ(a.dialogs.waiting(), 1u);
      EXPECT_TRUE(a.events.named(kDialogSettledEvent).empty());
    }
  }
}

TEST(PageDialogs, EachDialogHasItsOwnIdAndIsAnsweredOnItsOwn) {
  Asked a;
  auto first = a.ask({{"kind", "save"}});
  auto second = a.ask({{"kind", "message"}, {"message", "Hi"}});
  EXPECT_NE(first, second);
  // Answered in the reverse of the asking order, so replies[0] is the message dialog's true and
  // replies[1] the save dialog's null.
  ASSERT_TRUE(a.dialogs.answer(second, true));
  ASSERT_TRUE(a.dialogs.answer(first, nullptr));
  ASSERT_EQ(a.replies.size(), 2u);
  EXPECT_EQ(a.replies[0].value(), Json(true));
  EXPECT_EQ(a.replies[1].value(), Json(nullptr));
}

}  // namespace
}  // namespace ombrix::shell
