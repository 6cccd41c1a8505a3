/*
 * Tests the JSON and JSONC formatter, first with literal tables for messages, positions and
 * layout, then with generated documents for properties that need no expected text, such as minify
 * giving the same result before and after pretty-printing. The exact reader serves as the
 * reference: the fast path, which may decline a text, and the windowed check, which reads through
 * a TextReader, have to agree with it. DocumentMaker builds the corpus from fixed seeds, and its
 * documents are meant to be valid as built, so tests can demand success before they damage them.
 * Position counting and UTF-8 scanning are compared between whole text and chunked reading.
 */
#include "json/tools/format_json_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "json/commands.h"
#include "json/tools/fast_path.h"
#include "json/tools/line_column.h"
#include "json/tools/utf8_scan.h"
#include "text/utf8.h"

namespace ombrix::json {

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stand in the namespace of
// JsonToolError itself. Inside the unnamed namespace below it would not be found, and failures
// would lose this readable form.
void PrintTo(const JsonToolError& e, std::ostream* os) { *os << e.line << ":" << e.column << " " << e.message; }

namespace {

enum class M { Check, Minify, Pretty2 };

// Pretty2 leaves the switch so that the last return serves it and each path returns a result.
JsonToolResult run(const std::string& text, M mode, bool jsonc) {
  switch (mode) {
    case M::Check: return format_json_stream(text, JsonFormatMode::check(), jsonc);
    case M::Minify: return format_json_stream(text, JsonFormatMode::minify(), jsonc);
    case M::Pretty2: break;
  }
  return format_json_stream(text, JsonFormatMode::pretty("  "), jsonc);
}

// line and column count from 1, and a column is a UTF-16 unit, so an emoji takes two. jsonc says
// whether comments and trailing commas are allowed.
struct ErrorCase {
  std::string text;
  bool jsonc;
  std::uint64_t line, column;
  std::string message;
};

// Every message with its position; each case is run in all three modes, since errors are
// the same whatever the mode.
TEST(FormatJsonStream, ErrorsCarryTheirMessageAndPosition) {
  // An error at the end of input stands one past the last character: `[1,` gives column 4. A word
  // that is no literal is reported at its first letter (`tru`, column 1), while in `truex` the
  // literal is taken and the rest is trailing at column 5. Bad escapes point at the backslash, and
  // a trailing comma is reported at the bracket after it. With an emoji in quotes followed by `
  // x`, the quotes are columns 1 and 4, the emoji 2 and 3, the space 5, and the error 6.
  const std::vector<ErrorCase> cases = {
      {"", false, 1, 1, "EOF while parsing a value"},
      {"  \n ", false, 2, 2, "EOF while parsing a value"},
      {"/* only */ // comments\n", true, 2, 1, "EOF while parsing a value"},
      {"\xEF\xBB\xBF", false, 1, 2, "EOF while parsing a value"},
      {"[1", false, 1, 3, "EOF while parsing a list"},
      {"[1,", false, 1, 4, "EOF while parsing a value"},
      {"{", false, 1, 2, "EOF while parsing an object"},
      {"{\"a\"", false, 1, 5, "EOF while parsing an object"},
      {"{\"a\":1", false, 1, 7, "EOF while parsing an object"},
      {"{\"a\":1,", false, 1, 8, "EOF while parsing an object"},
      {"\"abc", false, 1, 5, "EOF while parsing a string"},
      {"\"ab\\", false, 1, 5, "EOF while parsing a string"},
      {"x", false, 1, 1, "expected value"},
      {"tru", false, 1, 1, "expected value"},
      {"[nul]", false, 1, 2, "expected value"},
      {"falsy", false, 1, 1, "expected value"},
      {"{\"a\":}", false, 1, 6, "expected value"},
      {"[}", false, 1, 2, "expected value"},
      {"]", false, 1, 1, "expected value"},
      {"[1,]", false, 1, 4, "trailing comma"},
      {"[1,}", false, 1, 4, "trailing comma"},
      {"[1,}", true, 1, 4, "trailing comma"},
      {"{\"a\":1,}", false, 1, 8, "trailing comma"},
      {"[1 2]", false, 1, 4, "expected `,` or `]`"},
      {"[1}", false, 1, 3, "expected `,` or `]`"},
      {"{\"a\":1]", false, 1, 7, "expected `,` or `}`"},
      {"{\"a\" 1}", false, 1, 6, "expected `:`"},
      {"{1:2}", false, 1, 2, "key must be a string"},
      {"{\"a\":1,]", false, 1, 8, "key must be a string"},
      {"1 2", false, 1, 3, "trailing characters"},
      {"truex", false, 1, 5, "trailing characters"},
      {"[1] /", true, 1, 5, "trailing characters"},
      {"-", false, 1, 2, "invalid number"},
      {"[-a]", false, 1, 3, "invalid number"},
      {"01", false, 1, 2, "invalid number (leading zero)"},
      {"-00", false, 1, 3, "invalid number (leading zero)"},
      {"1.", false, 1, 3, "invalid number (expected digits after '.')"},
      {"1.e5", false, 1, 3, "invalid number (expected digits after '.')"},
      {"1e", false, 1, 3, "invalid number (expected exponent digits)"},
      {"1e+", false, 1, 4, "invalid number (expected exponent digits)"},
      {"[1E-x]", false, 1, 5, "invalid number (expected exponent digits)"},
      {"\"a\\x\"", false, 1, 3, "invalid escape"},
      {"\"\\u12G4\"", false, 1, 2, "invalid \\u escape (expected 4 hex digits)"},
      {"\"\\u12", false, 1, 2, "invalid \\u escape (expected 4 hex digits)"},
      {"\"a\tb\"", false, 1, 3, "control character (\\u0000-\\u001F) found while parsing a string"},
      {std::string("\"\0\"", 3), false, 1, 2, "control character (\\u0000-\\u001F) found while parsing a string"},
      {"\"line\nbreak\"", false, 1, 6, "control character (\\u0000-\\u001F) found while parsing a string"},
      {"// c\n1", false, 1, 1, "comments are not allowed in JSON (they are in JSONC)"},
      {"[1 /* c */]", false, 1, 4, "comments are not allowed in JSON (they are in JSONC)"},
      {"[1, // c\n2]", false, 1, 5, "comments are not allowed in JSON (they are in JSONC)"},
      {"{ // c\n}", false, 1, 3, "comments are not allowed in JSON (they are in JSONC)"},
      {"{\"a\" // c\n:1}", false, 1, 6, "comments are not allowed in JSON (they are in JSONC)"},
      {"1 // c", false, 1, 3, "comments are not allowed in JSON (they are in JSONC)"},
      {"/* c", true, 1, 1, "unterminated comment"},
      {"/*", true, 1, 1, "unterminated comment"},
      {"[1, /*/ ]", true, 1, 5, "unterminated comment"},
      // Positions: LF lines, UTF-16 columns, the byte order mark, CR-only text.
      {"{\n  \"a\": tru\n}", false, 2, 8, "expected value"},
      {"\"\xF0\x9F\x98\x80\" x", false, 1, 6, "trailing characters"},
      {"\"\xC3\xA9\xE6\x97\xA5\" x", false, 1, 6, "trailing characters"},
      {"\xEF\xBB\xBF{\"a\" 1}", false, 1, 7, "expected `:`"},
      {"[1,\r2,\rx]", false, 1, 8, "expected value"},
  };
  for (const auto& c : cases) {
    for (M mode : {M::Check, M::Minify, M::Pretty2}) {
      JsonToolResult r = run(c.text, mode, c.jsonc);
      SCOPED_TRACE("text: " + c.text + " mode " + std::to_string(static_cast<int>(mode)));
      // These two assertions stop the test because the lines after them dereference r.error.
      ASSERT_FALSE(r.ok);
      ASSERT_TRUE(r.error);
      EXPECT_EQ(r.error->message, c.message);
      EXPECT_EQ(r.error->line, c.line);
      EXPECT_EQ(r.error->column, c.column);
      EXPECT_FALSE(r.output);
      // A failed run reports no stripping even if comments were passed over before the error, as
      // in the text made only of comments.
      EXPECT_FALSE(r.stripped);
    }
  }
}

// stripped is true only where minify dropped something: `[1, 2]` read as JSONC stays false, and so
// does pretty output, which keeps comments and trailing commas.
struct OutputCase {
  std::string text;
  M mode;
  bool jsonc;
  std::string output;
  bool stripped;
};

TEST(FormatJsonStream, CopiesTokensAndLaysOutTheRest) {
  // Tokens are copied as written, so `1.50` keeps its zero and a number too long for a double
  // keeps its digits. Pretty-printing leaves a comment on the line of the token before it unless
  // the source had a line break there, and the inside of a block comment is not reindented.
  const std::vector<OutputCase> cases = {
      {" 1.50 ", M::Pretty2, false, "1.50", false},
      {"\n-0\n", M::Minify, false, "-0", false},
      {"1E+2", M::Pretty2, false, "1E+2", false},
      {"[123456789012345678901234567890.5e-300]", M::Minify, false, "[123456789012345678901234567890.5e-300]", false},
      {"\"\\u00e9 \xC3\xA9 \\/ \\\" \\n\"", M::Pretty2, false, "\"\\u00e9 \xC3\xA9 \\/ \\\" \\n\"", false},
      {"\xEF\xBB\xBF{\"a\" : true}", M::Minify, false, "{\"a\":true}", false},
      // Escapes are checked for their form only: a lone surrogate escape is kept as written.
      {"[\"\\uD800\", \"\\uDC00x\"]", M::Minify, false, "[\"\\uD800\",\"\\uDC00x\"]", false},
      {"{ \"a\" : [ 1 , 2 , { \"b\" : null } ] , \"c\" : { } , \"d\" : [\n] }", M::Minify, false,
       "{\"a\":[1,2,{\"b\":null}],\"c\":{},\"d\":[]}", false},
      {"{\"a\":[1,2,{\"b\":null}],\"c\":{},\"d\":[ ]}", M::Pretty2, false,
       "{\n  \"a\": [\n    1,\n    2,\n    {\n      \"b\": null\n    }\n  ],\n  \"c\": {},\n  \"d\": []\n}", false},
      // Trailing commas: dropped by minify, kept by pretty.
      {"[1,]", M::Minify, true, "[1]", true},
      {"[1,]", M::Pretty2, true, "[\n  1,\n]", false},
      {"{\"a\":1,}", M::Minify, true, "{\"a\":1}", true},
      {"{\"a\":[1,],}", M::Pretty2, true, "{\n  \"a\": [\n    1,\n  ],\n}", false},
      // Comments: dropped by minify, placed by pretty.
      {"[1, // one\n 2 /* two */]", M::Minify, true, "[1,2]", true},
      {"[1, 2]", M::Minify, true, "[1,2]", false},
      {"{ /* c */ }", M::Pretty2, true, "{ /* c */ }", false},
      {"[ /* c */ ]", M::Minify, true, "[]", true},
      {"[1, // one\n 2]", M::Pretty2, true, "[\n  1, // one\n  2\n]", false},
      {"[\n  1\n  // end\n]", M::Pretty2, true, "[\n  1\n  // end\n]", false},
      {"// head   \n{\"a\":1}", M::Pretty2, true, "// head\n{\n  \"a\": 1\n}", false},
      {"/* a */ 1", M::Pretty2, true, "/* a */\n1", false},
      {"[1 /* x */, 2]", M::Pretty2, true, "[\n  1 /* x */ ,\n  2\n]", false},
      {"[1, /* a\n   b */ 2]", M::Pretty2, true, "[\n  1, /* a\n   b */ 2\n]", false},
      {"[\n  1,\n\n  // own line\n  2\n]", M::Pretty2, true, "[\n  1,\n  // own line\n  2\n]", false},
      {"[1] // done", M::Pretty2, true, "[\n  1\n] // done", false},
      // A comment right after an opening bracket stands at the depth outside it.
      {"{\n  // c\n  \"a\": 1\n}", M::Pretty2, true, "{\n// c\n  \"a\": 1\n}", false},
      // "*/" is looked for from the comment's third byte.
      {"/**/1", M::Minify, true, "1", true},
      {"/*/ x */1", M::Minify, true, "1", true},
  };
  for (const auto& c : cases) {
    JsonToolResult r = run(c.text, c.mode, c.jsonc);
    SCOPED_TRACE("text: " + c.text);
    ASSERT_TRUE(r.ok) << r.error->message << " at " << r.error->line << ":" << r.error->column;
    ASSERT_TRUE(r.output);
    EXPECT_EQ(*r.output, c.output);
    EXPECT_EQ(r.stripped, c.stripped);
    EXPECT_FALSE(r.error);
  }
}

TEST(FormatJsonStream, IndentUnitIsAppendedPerLevel) {
  // Dereferences output without a test, so it is only for valid texts whose result stays under the
  // size cap.
  auto pretty = [](const std::string& text, std::string unit) {
    return *format_json_stream(text, JsonFormatMode::pretty(std::move(unit)), false).output;
  };
  // The unit is written once per open bracket: the 2 in `[1,[2]]` is at depth two and gets two
  // tabs, its closing bracket one. The unit need not be white space, as the last case shows.
  EXPECT_EQ(pretty("[1,[2]]", "\t"), "[\n\t1,\n\t[\n\t\t2\n\t]\n]");
  EXPECT_EQ(pretty("[1,[2]]", ""), "[\n1,\n[\n2\n]\n]");
  EXPECT_EQ(pretty("{\"k\":[true]}", "    "), "{\n    \"k\": [\n        true\n    ]\n}");
  EXPECT_EQ(pretty("[[1]]", "->"), "[\n->[\n->->1\n->]\n]");
}

TEST(FormatJsonStream, CheckModeBuildsNoOutput) {
  JsonToolResult r = format_json_stream("[1, 2]", JsonFormatMode::check(), false);
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.output);
  EXPECT_FALSE(r.error);
  // The comment and the trailing comma are accepted, but check mode writes nothing and so drops
  // nothing.
  EXPECT_FALSE(format_json_stream("[1, // c\n]", JsonFormatMode::check(), true).stripped);
}

TEST(FormatJsonStream, DeepNestingNeedsNoStackAndPrettyOutputIsCapped) {
  // A reader that recursed per bracket could run out of call stack at this depth. Two-space output
  // would need about 20 GB: some 200000 lines with 100000 spaces each on average. Minified output
  // is as long as the input and passes.
  const std::size_t depth = 100000;
  std::string deep = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_TRUE(format_json_stream(deep, JsonFormatMode::check(), false).ok);
  JsonToolResult minified = format_json_stream(deep, JsonFormatMode::minify(), false);
  ASSERT_TRUE(minified.ok);
  EXPECT_EQ(*minified.output, deep);

  JsonToolResult pretty = format_json_stream(deep, JsonFormatMode::pretty("  "), false);
  ASSERT_FALSE(pretty.ok);
  // Line and column 0 mark an error about the size of the output and not about a place in the
  // text.
  EXPECT_EQ(*pretty.error, (JsonToolError{0, 0, "the formatted output would exceed 64 MB (nesting too deep to pretty-print)"}));
  EXPECT_FALSE(pretty.output);

  // Errors deep inside are still found, and so is a missing end.
  JsonToolResult open = format_json_stream(std::string(depth, '['), JsonFormatMode::check(), false);
  // The brackets take columns 1 to 100000, so the end is at 100001, where a value is still
  // expected. In the next case a 1 has followed, so it is the list that is unfinished and the
  // message changes.
  EXPECT_EQ(*open.error, (JsonToolError{1, depth + 1, "EOF while parsing a value"}));
  JsonToolResult unclosed = format_json_stream(std::string(depth, '[') + "1", JsonFormatMode::minify(), false);
  EXPECT_EQ(*unclosed.error, (JsonToolError{1, depth + 2, "EOF while parsing a list"}));
  std::string objects;
  // Each opening is five characters long, so the x stands at 5 * 100000 + 1.
  for (std::size_t i = 0; i < depth; ++i) objects += "{\"k\":";
  objects += "x";
  JsonToolResult bad = format_json_stream(objects, JsonFormatMode::minify(), false);
  EXPECT_EQ(*bad.error, (JsonToolError{1, 5 * depth + 1, "expected value"}));
}

TEST(FormatJsonStream, OutputExactlyAsLongAsTheCapIsAccepted) {
  // `[1]` pretty-prints as "[", LF, one unit, "1", LF, "]": the unit's length + 5 bytes, and a
  // 3-byte input has the 64 MiB cap.
  const std::size_t cap = 64u << 20;
  JsonToolResult at_cap = format_json_stream("[1]", JsonFormatMode::pretty(std::string(cap - 5, ' ')), false);
  ASSERT_TRUE(at_cap.ok);
  EXPECT_EQ(at_cap.output->size(), cap);
  // One more space makes the output cap + 1 bytes, the shortest length that is refused.
  JsonToolResult over = format_json_stream("[1]", JsonFormatMode::pretty(std::string(cap - 4, ' ')), false);
  ASSERT_FALSE(over.ok);
  EXPECT_EQ(over.error->line, 0u);
  // The cap grows with the input: 16 times its length.
  std::string big = "[\"" + std::string(5u << 20, 'x') + "\"]";
  // big is 5 MiB + 4 bytes, so its cap is just over 80 MiB. One 70 MiB unit and the 5 MiB string
  // fit in that, though not in 64 MiB.
  JsonToolResult grown = format_json_stream(big, JsonFormatMode::pretty(std::string(70u << 20, ' ')), false);
  EXPECT_TRUE(grown.ok);
  // The second pair of brackets brings the output to four units: one before the inner opening, two
  // before the string and one before the inner closing, 168 MiB in all.
  JsonToolResult too_much = format_json_stream("[" + big + "]", JsonFormatMode::pretty(std::string(42u << 20, ' ')), false);
  ASSERT_FALSE(too_much.ok);
  EXPECT_EQ(too_much.error->message, "the formatted output would exceed 80 MB (nesting too deep to pretty-print)");
}

TEST(LineColumnOf, CountsLinesByLfAndColumnsInUtf16Units) {
  std::string text = "ab\n\xC3\xA9\xF0\x9F\x98\x80x\r\ny";
  EXPECT_EQ(line_column_of(text, 0), (LineColumn{1, 1}));
  EXPECT_EQ(line_column_of(text, 3), (LineColumn{2, 1}));
  EXPECT_EQ(line_column_of(text, 5), (LineColumn{2, 2}));   // after é
  EXPECT_EQ(line_column_of(text, 7), (LineColumn{2, 2}));   // inside the emoji: its start
  EXPECT_EQ(line_column_of(text, 9), (LineColumn{2, 4}));   // after the emoji's two units
  EXPECT_EQ(line_column_of(text, 11), (LineColumn{2, 6}));  // a CR is a column, not a line
  EXPECT_EQ(line_column_of(text, 12), (LineColumn{3, 1}));
  EXPECT_EQ(line_column_of(text, 1000), (LineColumn{3, 2}));  // clamped to the end
  // A stray continuation byte after a valid character is a column of its own.
  EXPECT_EQ(line_column_of("\xC3\xA9\x80z", 3), (LineColumn{1, 3}));
  EXPECT_EQ(line_column_of("\xC3\xA9\x80z", 2), (LineColumn{1, 2}));
}

// ---- a generated corpus

class DocumentMaker {
 public:
  // A fixed seed repeats the documents from run to run with one standard library. Another library
  // may implement uniform_int_distribution differently and build another corpus, so tests should
  // rely on properties and not on a particular document.
  explicit DocumentMaker(std::uint32_t seed) : rng_(seed) {}

  // Sets the dialect for the helpers, then writes one value with optional blanks around it. The
  // result is never empty, since the shortest value is one character, so callers may take a
  // remainder by its size.
  std::string make(bool jsonc) {
    jsonc_ = jsonc;
    std::string out;
    blank(out);
    value(out, 0);
    blank(out);
    return out;
  }

 private:
  // Gives 0 to n - 1. n must be at least 1, because 0 - 1 would wrap around to the largest size_t.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  // The empty entry is listed twice to make it more likely that tokens touch.
  void blank(std::string& out) {
    static const char* const blanks[] = {"", "", " ", "\n", "\t", "\r\n", "  \n    "};
    out += blanks[pick(7)];
    if (jsonc_ && pick(6) == 0) {
      // The line comment brings its own LF, without which it would swallow the tokens after it.
      // Both comments hold quotes and the marks of the other kind, to catch a reader that
      // interprets what is inside a comment.
      out += pick(2) ? "// note \"x\" /* y\n" : "/* block\n * \"x\" // y */";
      out += blanks[pick(7)];
    }
  }
  void string(std::string& out) {
    static const char* const parts[] = {"a", "key", " ", "\\\"", "\\\\", "\\/", "\\n", "\\u00e9", "\\uD83D\\uDE00",
                                        "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "//", "/*", "long text "};
    out += '"';
    for (std::size_t i = 0, n = pick(8); i < n; ++i) out += parts[pick(15)];
    // One string in ten gets a run of up to 99 letters, which can carry it across the 64-byte
    // blocks of the fast path.
    if (pick(10) == 0) out += std::string(pick(100), 'z');
    out += '"';
  }
  void number(std::string& out) {
    // `1.50` and the thirty-digit integer would change if they were converted to a double and
    // back, so they reveal a token that is not copied.
    static const char* const numbers[] = {"0", "-0", "1.50", "1E+2", "-12.5e-3", "123456789012345678901234567890",
                                          "0.000001", "42", "-7", "3e9"};
    out += numbers[pick(10)];
  }
  void value(std::string& out, int depth) {
    // Values deeper than level 6 are scalars, which ends the recursion. Up to that level three
    // kinds of seven are containers: 4 and 5 an array, 6 an object.
    std::size_t kind = depth > 6 ? pick(4) : pick(7);
    switch (kind) {
      case 0: string(out); break;
      case 1: number(out); break;
      case 2: out += pick(2) ? "true" : "false"; break;
      case 3: out += "null"; break;
      case 4:
      case 5: {
        out += '[';
        std::size_t n = pick(5);
        blank(out);
        for (std::size_t i = 0; i < n; ++i) {
          if (i) out += ',';
          blank(out);
          value(out, depth + 1);
          blank(out);
        }
        // n is tested because in an empty array the comma would follow no element and so would not
        // be a trailing comma.
        if (jsonc_ && n && pick(3) == 0) out += ',';
        blank(out);
        out += ']';
        break;
      }
      default: {
        out += '{';
        std::size_t n = pick(5);
        blank(out);
        for (std::size_t i = 0; i < n; ++i) {
          if (i) out += ',';
          blank(out);
          // Keys are drawn independently, so an object may repeat a key or have an empty one, and
          // the tests expect such documents to be accepted.
          string(out);
          blank(out);
          out += ':';
          blank(out);
          value(out, depth + 1);
          blank(out);
        }
        if (jsonc_ && n && pick(3) == 0) out += ',';
        blank(out);
        out += '}';
      }
    }
  }

  // The state carries on from one document to the next, so a document depends on the make calls
  // before it as well as on the seed.
  std::mt19937 rng_;
  bool jsonc_ = false;
};

TEST(FormatJsonStream, MinifyOfPrettyEqualsMinifyOnACorpus) {
  DocumentMaker maker(7);
  for (int i = 0; i < 3000; ++i) {
    bool jsonc = i % 2 == 1;
    std::string doc = maker.make(jsonc);
    SCOPED_TRACE(doc);
    JsonToolResult check = format_json_stream(doc, JsonFormatMode::check(), jsonc);
    JsonToolResult minified = format_json_stream(doc, JsonFormatMode::minify(), jsonc);
    ASSERT_TRUE(check.ok) << check.error->message << " at " << check.error->line << ":" << check.error->column;
    ASSERT_TRUE(minified.ok);
    for (const char* unit : {"  ", "\t", ""}) {
      JsonToolResult pretty = format_json_stream(doc, JsonFormatMode::pretty(unit), jsonc);
      ASSERT_TRUE(pretty.ok);
      // Layout must not add, lose or join tokens: whatever the unit, the pretty text has to minify
      // to the same bytes as the source.
      JsonToolResult again = format_json_stream(*pretty.output, JsonFormatMode::minify(), jsonc);
      ASSERT_TRUE(again.ok) << *pretty.output;
      EXPECT_EQ(*again.output, *minified.output);
      // Pretty-printing is stable.
      JsonToolResult twice = format_json_stream(*pretty.output, JsonFormatMode::pretty(unit), jsonc);
      EXPECT_EQ(*twice.output, *pretty.output);
    }
    // Without comments the minified text is plain JSON and minifies to itself.
    JsonToolResult strict = format_json_stream(*minified.output, JsonFormatMode::minify(), false);
    ASSERT_TRUE(strict.ok) << *minified.output;
    EXPECT_EQ(*strict.output, *minified.output);
    EXPECT_FALSE(strict.stripped);
  }
}

TEST(FormatJsonStream, CutDocumentsFailWithoutCrashing) {
  // Every prefix and every single-byte change of corpus documents: check and minify agree
  // on the verdict and the position, and pretty agrees unless it hit its cap.
  DocumentMaker maker(11);
  std::mt19937 rng(3);
  for (int i = 0; i < 200; ++i) {
    bool jsonc = i % 2 == 0;
    std::string doc = maker.make(jsonc);
    // The step samples a document at no more than 40 places: 200 bytes give a step of 6 and 34
    // cuts, while a document under 40 bytes is tried at each byte.
    for (std::size_t cut = 0; cut < doc.size(); cut += 1 + doc.size() / 40) {
      std::string variants[2] = {doc.substr(0, cut), doc};
      // One of 13 characters replaces the byte at the cut. The changed document may still be
      // valid, so the loop compares verdicts and does not demand a failure.
      variants[1][cut] = "\"\\/*,:[]{}x0\x01"[rng() % 13];
      for (const auto& text : variants) {
        JsonToolResult a = format_json_stream(text, JsonFormatMode::check(), jsonc);
        JsonToolResult b = format_json_stream(text, JsonFormatMode::minify(), jsonc);
        JsonToolResult c = format_json_stream(text, JsonFormatMode::pretty("  "), jsonc);
        ASSERT_EQ(a.ok, b.ok) << text;
        ASSERT_EQ(a.ok, c.ok) << text;
        if (!a.ok) {
          EXPECT_EQ(*a.error, *b.error) << text;
          EXPECT_EQ(*a.error, *c.error) << text;
          EXPECT_GE(a.error->line, 1u);
        }
      }
    }
  }
}

}  // namespace
}  // namespace ombrix::json

namespace ombrix::json {
namespace {

// An ASSERT in a helper returns from the helper only, so the caller goes on after a mismatch.
// Errors are compared by presence, not by content.
void expect_same(const JsonToolResult& a, const JsonToolResult& b, const std::string& text) {
  ASSERT_EQ(a.ok, b.ok) << text;
  EXPECT_EQ(a.output, b.output) << text;
  EXPECT_EQ(a.stripped, b.stripped) << text;
  EXPECT_EQ(a.error.has_value(), b.error.has_value()) << text;
}

// The vectorised path must take every valid strict document and answer exactly what the
// byte-by-byte reader answers; for anything else it must step aside.
void check_fast_path(const std::string& text, bool must_take) {
  // With must_take the fast path has to accept the text. Without it, it may accept or decline,
  // since a damaged text can still be valid.
  for (const JsonFormatMode& mode : {JsonFormatMode::check(), JsonFormatMode::minify(), JsonFormatMode::pretty("  "),
                                     JsonFormatMode::pretty("\t")}) {
    std::optional<JsonToolResult> fast = format_strict_json_fast(text, mode);
    JsonToolResult exact = format_json_exact(text, mode, false);
    // Where no fast path is available, an empty result is allowed even for a valid document.
    if (must_take && fast_path_available()) {
      ASSERT_TRUE(fast) << text;
    }
    if (fast) {
      ASSERT_TRUE(exact.ok) << "fast path accepted what the reader refuses: " << text;
      expect_same(*fast, exact, text);
    }
    // The answer written directly is the record the reader's outcome serialises to.
    if (mode.kind() != JsonFormatMode::Kind::Check) {
      std::optional<std::string> answer = format_strict_json_answer(text, mode, valid_output_frame());
      EXPECT_EQ(answer.has_value(), fast.has_value()) << text;
      if (answer) {
        EXPECT_EQ(*answer, tool_answer(exact)) << text;
      }
    }
  }
}

TEST(FastPath, AgreesWithTheExactReaderOnACorpusAndItsMutations) {
  DocumentMaker maker(23);
  std::mt19937 rng(9);
  for (int i = 0; i < 1500; ++i) {
    std::string doc = maker.make(false);
    check_fast_path(doc, true);
    for (int k = 0; k < 8 && !doc.empty(); ++k) {
      std::string bad = doc;
      // Index 17 is the closing zero of the literal, so NUL is among the 18 bytes tried, along
      // with `e`, `.` and `-`, which disturb numbers.
      bad[rng() % bad.size()] = "\"\\/*,:[]{}x0\x01 e.-"[rng() % 18];
      check_fast_path(bad, false);
      check_fast_path(doc.substr(0, rng() % doc.size()), false);
    }
  }
}

TEST(FastPath, EscapesAndStringsAcrossBlockAndBatchBoundaries) {
  // Runs of backslashes ending at every offset around the 64-byte blocks, valid or not.
  for (std::size_t pad = 0; pad < 140; ++pad) {
    std::string x(pad, 'x');
    for (const char* tail : {"\\\"", "\\\\", "\\\\\\\"", "\\u00e9", "\\uD83D\\uDE00", "\\n\\t"})
      check_fast_path("[\"" + x + tail + "\", 1]", true);
    // The lone backslash at the end of the list escapes the closing quote, so that string is left
    // open.
    for (const char* tail : {"\\x", "\\u12", "\\u12G4", "\t", "\\"}) check_fast_path("[\"" + x + tail + "\"]", false);
    check_fast_path("[\"" + x + "\"", false);
    // With pad 0 this is `[]`, a valid document, which must_take = false also allows.
    check_fast_path("[" + x + "]", false);
    // The byte order mark moves the content three bytes along the blocks, and the fast path still
    // has to take the text.
    check_fast_path("\xEF\xBB\xBF[\"" + x + "\"]", true);
  }
  // Every byte in every place: between tokens, inside a string, after a key.
  for (int b = 0; b < 256; ++b) {
    std::string c(1, static_cast<char>(b));
    for (const std::string& doc : {"[1" + c + "2]", "[\"a" + c + "\"]", "{\"a\"" + c + ":1}", "[1," + c + "2]", c + "[]", "[]" + c})
      check_fast_path(doc, false);
  }
  // Documents longer than a batch of positions, with a string spanning batches.
  std::string big = "[";
  // Each object can end with a comma because the long string added below is the last element.
  for (int i = 0; i < 3000; ++i) big += "{\"k\": [1, -2.5e+3, true, null, \"v\\\"" + std::to_string(i) + "\"]},";
  big += "\"" + std::string(40000, 'y') + "\"]";
  check_fast_path(big, true);
  check_fast_path(big.substr(0, big.size() - 1), false);
  // Two-space output for 50000 levels would be about 5 GB, so pretty mode fails and must_take
  // cannot be true. The expectation at the end then requires acceptance in check mode alone.
  std::string deep = std::string(50000, '[') + std::string(50000, ']');
  check_fast_path(deep, false);  // pretty mode passes its cap there
  EXPECT_TRUE(format_strict_json_fast(deep, JsonFormatMode::check()) || !fast_path_available());
}

}  // namespace
}  // namespace ombrix::json

namespace ombrix::json {
namespace {

// The lambda keeps a reference, so text must outlive the reader. offset must not exceed the size,
// or the subtraction would wrap around; at the end it gives 0 bytes.
TextReader reader_over(const std::string& text) {
  return TextReader{text.size(), [&text](std::uint64_t offset, char* dst, std::size_t n) {
                      std::size_t got = std::min<std::size_t>(n, text.size() - offset);
                      std::memcpy(dst, text.data() + offset, got);
                      return got;
                    }};
}

void check_windowed(const std::string& text, bool jsonc) {
  JsonToolResult whole = format_json_exact(text, JsonFormatMode::check(), jsonc);
  // 64 and 97 bytes are small enough to cut through tokens of ordinary documents, and 97 places
  // most cuts off the 64-byte grid.
  for (std::size_t window : {64, 97, 1000}) {
    Result<JsonToolResult> windowed = check_json_text(reader_over(text), jsonc, window);
    // There are two levels of success: the Result says whether reading worked, and windowed->ok
    // whether the text is valid.
    ASSERT_TRUE(windowed) << windowed.message();
    ASSERT_EQ(windowed->ok, whole.ok) << "window " << window << ": " << text;
    // Positions are counted alike in valid UTF-8, which the large-file check makes sure of first.
    if (!whole.ok && text::utf8_valid_prefix(text) == text.size()) {
      EXPECT_EQ(*windowed->error, *whole.error) << "window " << window << ": " << text;
    }
  }
}

TEST(CheckJsonText, AWindowedTextGivesTheSameVerdictAndPosition) {
  DocumentMaker maker(31);
  std::mt19937 rng(4);
  for (int i = 0; i < 600; ++i) {
    bool jsonc = i % 2 == 0;
    std::string doc = maker.make(jsonc);
    check_windowed(doc, jsonc);
    std::string bad = doc;
    // This can overwrite part of a multi-byte character, and the prefix below can split one.
    // check_windowed then compares only the verdict on an invalid text.
    bad[rng() % bad.size()] = "\"\\/*,:[]{}x0\x01"[rng() % 13];
    check_windowed(bad, jsonc);
    check_windowed(doc.substr(0, rng() % doc.size()), jsonc);
  }
  // Tokens, blanks and comments far longer than the window.
  std::string digits(300, '7'), blanks(300, ' '), text(300, 'q');
  for (const std::string& doc :
       {"[" + digits + "." + digits + "e-" + digits + "]", "[" + blanks + "1" + blanks + "]", "\"" + text + "\\u00e9" + text + "\"",
        "[1, /*" + text + "*/ 2, //" + text + "\n 3]", "[" + digits + "x]", "\"" + text, "/*" + text, "[\"" + text + "\\q\"]",
        "\xEF\xBB\xBF" + blanks + "[tru" + blanks + "]", std::string(5000, '[') + std::string(4999, ']')})
    check_windowed(doc, true);
}

TEST(CheckJsonText, AReaderThatComesShortIsReportedNotChecked) {
  std::string text = "[" + std::string(1000, ' ') + "1]";
  // Claims all 1003 bytes but gives nothing from byte 500 on, like a file cut short during the
  // read.
  TextReader shrinking{text.size(), [&text](std::uint64_t offset, char* dst, std::size_t n) -> std::size_t {
                         if (offset >= 500) return 0;
                         std::size_t got = std::min<std::size_t>(n, 500 - offset);
                         std::memcpy(dst, text.data() + offset, got);
                         return got;
                       }};
  Result<JsonToolResult> r = check_json_text(shrinking, false, 64);
  // The Result itself must fail. A verdict on the first 500 bytes would blame the document for
  // ending early.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(), "the file changed on disk while it was read; reopen it");
}

TEST(LineColumnIn, MatchesTheInMemoryCount) {
  std::string text;
  // The text grows past 2.5 MiB, so the offsets around 1 MiB and at the end have many lines before
  // them.
  for (int i = 0; text.size() < (5u << 19); ++i) text += "line " + std::to_string(i) + " \xC3\xA9\xF0\x9F\x98\x80 x\n";
  TextReader reader = reader_over(text);
  // offset is a copy, so the loop below can move it past continuation bytes, whose top bits are
  // 10, to the next character start.
  for (std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{7}, std::uint64_t{1} << 20, (std::uint64_t{1} << 20) + 3,
                               std::uint64_t{text.size() - 3}, std::uint64_t{text.size()}}) {
    // Offsets at character starts.
    while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) ++offset;
    EXPECT_EQ(line_column_in(reader, offset), line_column_of(text, offset)) << offset;
  }
}

TEST(ScanUtf8, FindsTheFirstBadByteAcrossChunks) {
  std::string text(5u << 20, 'a');
  // One byte of the emoji lies before the 4 MiB mark and three after it. It replaces four letters,
  // so the length stays 5 MiB.
  text.replace((4u << 20) - 1, 4, "\xF0\x9F\x98\x80");  // a character cut by the first chunk's end
  EXPECT_FALSE(scan_utf8(reader_over(text)).first_invalid);
  // In order: a stray continuation byte, a two-byte lead without its partner, an encoded
  // surrogate, a value above U+10FFFF and an overlong slash.
  for (const std::string& bad : {std::string("\x80"), std::string("\xC3("), std::string("\xED\xA0\x80"), std::string("\xF4\x90\x80\x80"), std::string("\xC0\xAF")}) {
    std::string t = text;
    // This place is past the 4 MiB mark and clear of the emoji, so the reported offset must count
    // from the start of the text and not of a chunk.
    t.replace((4u << 20) + 8, bad.size(), bad);
    EXPECT_EQ(scan_utf8(reader_over(t)).first_invalid, std::optional<std::uint64_t>((4u << 20) + 8));
    EXPECT_EQ(text::utf8_valid_prefix(t), (4u << 20) + 8);
  }
  // 0xE2 opens a three-byte character but is the last byte here, so its own offset is reported as
  // the first bad one.
  std::string cut = text.substr(0, text.size() - 1) + "\xE2";
  EXPECT_EQ(scan_utf8(reader_over(cut)).first_invalid, std::optional<std::uint64_t>(text.size() - 1));
}

}  // namespace
}  // namespace ombrix::json
