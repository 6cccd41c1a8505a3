/*
 * Checks the state that commands share: number counters that advance separately, and a table of
 * held text rests. Rests leave the table by age, in an explicit sweep or when a new token is
 * taken, or by the number they are held for.
 */
#include "rpc/app_state.h"

#include <gtest/gtest.h>

namespace ombrix::rpc {
namespace {

TEST(AppState, LargeDocumentsAndTextRestsCountOnTheirOwn) {
  AppState state;
  EXPECT_EQ(state.take_big_doc_id(), 1u);
  EXPECT_EQ(state.take_rest_token(), 0u);
  EXPECT_EQ(state.take_rest_token(), 1u);
  EXPECT_EQ(state.take_big_doc_id(), 2u) << "a rest takes nothing from the documents' numbers";
  EXPECT_EQ(state.take_pty_id(), 1u);
  EXPECT_EQ(state.take_lsp_id(), 1u);
}

// `now` is passed to the sweep, so nothing has to wait: rest 1 is one second past its lifetime,
// rest 2 has five seconds left, and rest 3 keeps its default time.
TEST(AppState, RestsNobodyFetchedInTimeAreFreed) {
  AppState state;
  const auto now = std::chrono::steady_clock::now();
  state.pending_rests.with([&](auto& table) {
    table[1] = HeldRest{"old", 7, now - kRestLifetime - std::chrono::seconds(1)};
    table[2] = HeldRest{"fresh", 7, now - kRestLifetime + std::chrono::seconds(5)};
    table[3] = HeldRest{"new", 8};
  });
  EXPECT_EQ(state.drop_expired_rests(now), 1u);
  state.pending_rests.with([&](auto& table) {
    EXPECT_EQ(table.count(1), 0u);
    EXPECT_EQ(table.count(2), 1u);
    EXPECT_EQ(table.count(3), 1u);
  });
  // Holding another rest gives up on the expired ones too, without a sweep of its own.
  state.pending_rests.with([&](auto& table) { table[2].held_at = now - kRestLifetime * 2; });
  state.take_rest_token();
  state.pending_rests.with([&](auto& table) {
    EXPECT_EQ(table.count(2), 0u);
    EXPECT_EQ(table.count(3), 1u);
  });
  // Rest 3 is the one held for 8, so the table ends up empty.
  state.drop_rests_of(8);
  state.pending_rests.with([&](auto& table) { EXPECT_TRUE(table.empty()); });
}

}  // namespace
}  // namespace ombrix::rpc
