// The query record in its two forms: the folder commands' `SearchQuery` and the large
// documents' `BigSearchArgs`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query/search_query.h"

namespace ombrix::query {
namespace {

// Feeds hand-built JSON to `read_record` for both query records and checks the filled fields or
// the exact error text. `folder_query` supplies a complete folder-form object, with one unknown
// key that has to be ignored, and the first test edits copies of it. Each test reads into one
// record again and again, so a later read also has to replace what an earlier one left behind.
Json folder_query() {
  return {{"pattern", "x"},       {"isRegex", false}, {"caseSensitive", true},  {"wholeWord", false},
          {"multiline", false},   {"dotAll", false},  {"include", Json::array()}, {"exclude", {"a"}},
          {"respectGitignore", true}, {"maxResults", 5}, {"unknown", 1}};
}

TEST(SearchQueryRecord, FolderFormRequiresEveryKeyButPreserveCase) {
  Json j = folder_query();
  SearchQuery q;
  ASSERT_TRUE(read_record(j, q));
  EXPECT_EQ(q.max_results, 5u);
  EXPECT_FALSE(q.preserve_case);
  EXPECT_EQ(q.exclude, std::vector<std::string>{"a"});
  j["preserveCase"] = true;
  ASSERT_TRUE(read_record(j, q));
  EXPECT_TRUE(q.preserve_case);
  // Null is a wrong type here, not an absent key: the limit is required in this form, while the
  // large-document form reads the same null as no limit.
  j["maxResults"] = nullptr;
  EXPECT_EQ(read_record(j, q).message(), "invalid type: null, expected u64");
  j.erase("maxResults");
  EXPECT_EQ(read_record(j, q).message(), "missing field `maxResults`");
  // Starts again from a full object, because `maxResults` was erased above and a second missing
  // key would leave the reported name in doubt.
  j = folder_query();
  j.erase("multiline");
  EXPECT_EQ(read_record(j, q).message(), "missing field `multiline`");
  EXPECT_EQ(read_record(Json::array(), q).message(), "invalid type: sequence, expected struct SearchQuery");
}

TEST(SearchQueryRecord, LargeDocumentFormTakesObjectsAndArrays) {
  BigSearchArgs q;
  Json j = {{"pattern", "x"}, {"isRegex", true}, {"caseSensitive", false}, {"wholeWord", true}, {"dotAll", true}};
  ASSERT_TRUE(read_record(j, q));  // no folder keys, no limit
  EXPECT_EQ(q.pattern, "x");
  EXPECT_TRUE(q.is_regex && !q.case_sensitive && q.whole_word && q.dot_all);
  EXPECT_FALSE(q.max_results);
  j["maxResults"] = nullptr;
  j["preserveCase"] = nullptr;
  ASSERT_TRUE(read_record(j, q));
  EXPECT_FALSE(q.max_results);
  EXPECT_FALSE(q.preserve_case);
  j["maxResults"] = 7;
  j["preserveCase"] = true;
  ASSERT_TRUE(read_record(j, q));
  EXPECT_EQ(q.max_results, 7u);
  EXPECT_TRUE(q.preserve_case);

  // In the array form position replaces the key: pattern first, four booleans, then the limit
  // sixth and case preservation seventh. The last two may be left off, and then 7 and true from
  // the read before must not survive in `q`.
  ASSERT_TRUE(read_record(Json{"y", false, true, false, false}, q));
  EXPECT_EQ(q.pattern, "y");
  EXPECT_FALSE(q.max_results);
  EXPECT_FALSE(q.preserve_case);
  ASSERT_TRUE(read_record(Json{"y", false, true, false, false, 3, true}, q));
  EXPECT_EQ(q.max_results, 3u);
  EXPECT_TRUE(q.preserve_case);
  EXPECT_EQ(read_record(Json{"y", false, true, false, false, 3, 1}, q).message(),
            "invalid type: integer `1`, expected a boolean");
  // The message counts the elements given against the full seven, although five already make a
  // valid array.
  EXPECT_EQ(read_record(Json::array({"y"}), q).message(), "invalid length 1, expected struct BigSearchArgs with 7 elements");
  EXPECT_EQ(read_record(Json("y"), q).message(), "invalid type: string \"y\", expected struct BigSearchArgs");
  j.erase("dotAll");
  EXPECT_EQ(read_record(j, q).message(), "missing field `dotAll`");
}

}  // namespace
}  // namespace ombrix::query
