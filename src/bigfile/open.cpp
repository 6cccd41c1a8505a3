#include "bigfile/open.h"

#include <vector>

#include "bigfile/indexer.h"
#include "bigfile/text/sniff.h"
#include "text/byte_scan.h"

namespace ombrix::bigfile {

namespace {
constexpr std::size_t kFirstSniffBytes = 64 * 1024;
}  // namespace

Result<std::shared_ptr<BigDoc>> open_big_doc(rpc::Id id, const std::string& path, rpc::EventSink* events,
                                             IndexHooks hooks) {
  auto opened = BaseFile::open(path, path);
  if (!opened) return opened.error();
  BaseRef base = std::move(opened).value();
  // The first line break decides; it is nearly always in the first few kilobytes, and the
  // whole mebibyte is read only when it is not there.
  std::size_t sniff_len = static_cast<std::size_t>(std::min<std::uint64_t>(base->length(), SNIFF_BYTES));
  std::vector<std::uint8_t> head(std::min<std::size_t>(sniff_len, kFirstSniffBytes));
  std::size_t got = base->read(0, head.data(), head.size());
  Sniffed sniffed = sniff_bom_and_eol(head.data(), got);
  if (!sniffed.decided_by_line_feed && got == head.size() && head.size() < sniff_len) {
    head.resize(sniff_len);
    got = base->read(0, head.data(), head.size());
    sniffed = sniff_bom_and_eol(head.data(), got);
  }
  // Text in another encoding is read as UTF-8 all the same; it is named so that edits which
  // would damage it are refused. Plain ASCII at the start says little, so up to a mebibyte
  // is looked at before the file counts as UTF-8.
  std::optional<std::string> misread;
  if (sniffed.encoding == "UTF-8") {
    if (got == head.size() && head.size() < sniff_len && text::ascii_prefix(head.data(), got) == got) {
      head.resize(sniff_len);
      got = base->read(0, head.data(), head.size());
    }
    misread = misread_encoding_of(head.data(), got, got == base->length());
  }
  auto doc = std::make_shared<BigDoc>(id, path, std::move(base), sniffed.encoding, sniffed.eol, events,
                                      std::move(hooks));
  doc->misread_encoding = std::move(misread);
  doc->own_file = std::pair{doc->map->device(), doc->map->inode()};
  if (auto s = start_indexer(*doc); !s) return s.error();
  return doc;
}

Result<BigInfo> big_open(rpc::AppState& state, rpc::EventSink& events, const std::string& path) {
  rpc::Id id = state.take_big_doc_id();
  auto doc = open_big_doc(id, path, &events);
  if (!doc) return doc.error();
  std::shared_ptr<BigDoc> d = std::move(doc).value();
  BigInfo info = big_info_of(*d);
  std::shared_ptr<BigDoc> replaced = state.big_docs.with([&](auto& table) {
    std::shared_ptr<BigDoc> old;
    auto [it, inserted] = table.try_emplace(id, d);
    if (!inserted) old = std::exchange(it->second, d);
    return old;
  });
  replaced.reset();  // outside the table's lock
  return info;
}

}  // namespace ombrix::bigfile
