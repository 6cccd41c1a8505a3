// Single-threaded decoding (and, for reference, encoding) throughput of the codec on 100 MiB
// of generated windows-1252 and Shift_JIS text.
#include <memory>

#include "text/encoding/decoder.h"
#include "text/encoding/encoder.h"
#include "files_bench.h"

using namespace ombrix;
using text::encoding::Encoding;

namespace {

void measure(const char* label, Encoding e, const std::string& utf8_text, bool target = true) {
  std::string bytes;
  if (text::encoding::encode(e, utf8_text, &bytes).count != 0) {
    std::fprintf(stderr, "%s: sample text is not encodable\n", label);
    std::exit(1);
  }
  std::size_t capacity = text::encoding::max_decoded_length(bytes.size());
  std::unique_ptr<char[]> out(new char[capacity]);
  std::fill(out.get(), out.get() + capacity, 0);  // measure the decoder, not first-touch page faults
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  text::encoding::DecodeStats stats{};
  double decode = bench::best_of(5, [&] { stats = text::encoding::decode_into(e, in, bytes.size(), out.get()); });
  if (stats.had_errors || std::string_view(out.get(), stats.length) != utf8_text) {
    std::fprintf(stderr, "%s: decoding does not give the text back\n", label);
    std::exit(1);
  }
  std::string again;
  again.reserve(bytes.size());
  double encode = bench::best_of(3, [&] {
    again.clear();
    text::encoding::encode(e, utf8_text, &again);
  });
  std::printf("  %-13s %6zu MiB  decode %7.0f MB/s%s   encode %7.0f MB/s\n", label, bytes.size() / bench::kMiB,
              bench::mb_per_s(bytes.size(), decode), target ? " (target >= 500)" : "                ",
              bench::mb_per_s(utf8_text.size(), encode));
}

}  // namespace

int main() {
  std::printf("files_codec: single-threaded, input bytes per second\n");
  std::vector<std::string> western = {"Größe", "café", "naïve", "garçon", "déjà", "über", "Straße", "façade",
                                      "cœur", "“quoted”", "—", "€10", "the", "and", "résumé", "señor", "año"};
  std::size_t size = 100 * bench::kMiB;
  measure("windows-1252", Encoding::Windows1252, bench::text_of(western, size, "\r\n"));
  // Japanese and Chinese run their words together; ASCII shows up in names and numbers, and
  // now and then a word in halfwidth katakana.
  std::vector<std::string> japanese = {"日本語の", "テキストを", "ファイルから", "開いて", "文字コードを", "自動的に",
                                       "判定します。", "東京都の", "漢字と", "ひらがな、", "ABC123", "（注）", "ｶﾀｶﾅ",
                                       "試験", "文章", "読み込み", "保存する", "場合は", "ですが", "でした。", "処理"};
  // About 100 MiB of Shift_JIS: two bytes per character for most of the text.
  measure("Shift_JIS", Encoding::ShiftJis, bench::text_of(japanese, size * 3 / 2, "\r\n", ""));
  std::vector<std::string> chinese = {"中文", "文本", "文件的", "编码", "自动", "检测。", "我们", "测试，", "2024年"};
  measure("gb18030", Encoding::Gb18030, bench::text_of(chinese, size * 3 / 2, "\n", ""), false);
  return 0;
}
