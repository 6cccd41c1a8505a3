/*
 * Signs a small program with freshly made keys and checks that parsing and verification accept the
 * genuine files and refuse altered ones. The public key is parsed once, then each case builds a
 * signature file, parses it and verifies it against that case's data. Parsing has to succeed even
 * for the altered cases, so their refusal is known to come from verify_minisign. A second test
 * covers the accepted forms of the key and input that must fail to parse.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>

#include <cstring>

#include "signing_key.h"

namespace ombrix::update {
namespace {

using testing::b64;
using testing::SigningKey;

TEST(Minisign, VerifiesBothAlgorithmsAndRefusesEveryAlteration) {
  SigningKey key, other;
  // The literal is split because E is a hex digit and would be read as part of the \x7f escape.
  // The explicit length of 28 keeps the text after the embedded zero.
  const std::string program = std::string("\x7f" "ELF new program\0with a zero", 28);
  auto pub = parse_minisign_public_key(key.setting());
  ASSERT_TRUE(pub.ok()) << pub.message();

  struct Case {
    const char* what;
    bool prehashed;
    std::function<std::string()> signature;
    std::string data;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"prehashed", true, [&] { return key.signature_file(program, true); }, program, true},
      {"legacy", false, [&] { return key.signature_file(program, false); }, program, true},
      {"manifest form", true, [&] { return b64(key.signature_file(program, true)); }, program, true},
      {"data changed", true, [&] { return key.signature_file(program, true); }, program + "!", false},
      {"legacy data changed", false, [&] { return key.signature_file(program, false); }, "x" + program, false},
      {"other key", true, [&] { return other.signature_file(program, true); }, program, false},
      {"trusted comment changed", true,
       [&] {
         // The trusted comment is covered by the second signature in the file, so changing one
         // character of it must fail although the program and its own signature are intact.
         std::string f = key.signature_file(program, true, "timestamp:1");
         return f.replace(f.find("timestamp:1"), 11, "timestamp:2");
       },
       program, false},
      {"algorithm flipped", true,
       [&] {
         // A prehashed signature presented as a legacy one must not verify either.
         std::string f = key.signature_file(program, true);
         auto lines_start = f.find('\n') + 1;
         auto line_end = f.find('\n', lines_start);
         std::string raw;
         // The decoded line holds a 2-byte algorithm tag, an 8-byte key id and a 64-byte
         // signature, 74 bytes in all.
         raw.resize(74);
         std::size_t len = 0;
         sodium_base642bin(reinterpret_cast<unsigned char*>(raw.data()), raw.size(), f.data() + lines_start,
                           line_end - lines_start, nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL);
         // This turns the tag "ED" into "Ed". The second signature does not cover the tag, so
         // refusal rests on the first one, which was made over the digest and not over the program
         // itself.
         raw[1] = 'd';
         return f.replace(lines_start, line_end - lines_start, b64(raw));
       },
       program, false},
  };
  for (const auto& c : cases) {
    auto sig = parse_minisign_signature(c.signature());
    ASSERT_TRUE(sig.ok()) << c.what << ": " << sig.message();
    auto st = verify_minisign(*pub, *sig, c.data);
    EXPECT_EQ(st.ok(), c.valid) << c.what << ": " << (st.ok() ? "" : st.message());
  }

  // The key id tells a foreign key apart before any signature is checked.
  auto foreign = verify_minisign(*pub, *parse_minisign_signature(other.signature_file(program, true)), program);
  ASSERT_FALSE(foreign.ok());
  EXPECT_NE(foreign.message().find("another key"), std::string::npos);
}

TEST(Minisign, ReadsTheKeyInEachFormAndRefusesOthers) {
  SigningKey key;
  const std::string file = key.public_key_file();
  const std::string key_line = file.substr(file.find('\n') + 1);
  for (const std::string& form : {key.setting(), file, key_line}) {
    auto k = parse_minisign_public_key(form);
    ASSERT_TRUE(k.ok()) << form << ": " << k.message();
    EXPECT_EQ(std::string(k->key_id.begin(), k->key_id.end()), key.key_id);
    EXPECT_EQ(0, std::memcmp(k->key.data(), key.pk, 32));
  }
  // The last entry decodes to 42 bytes, the same length as a real key (2 + 8 + 32), but starts
  // with "xx" where the "Ed" tag belongs.
  for (const std::string& bad : {std::string(), std::string("not base64 at all!"), b64("Ed short"),
                                 b64("untrusted comment: x\n" + b64(std::string(42, 'x')) + "\n")}) {
    EXPECT_FALSE(parse_minisign_public_key(bad).ok()) << bad;
  }
  // The 60-character cut keeps the whole first line and only six characters of the Base64 line
  // after it.
  for (const std::string& bad : {std::string(), std::string("untrusted comment: x\nAAAA\n"),
                                 key.signature_file("x", true).substr(0, 60)}) {
    EXPECT_FALSE(parse_minisign_signature(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace ombrix::update
