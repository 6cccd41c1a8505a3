// Opening a large document: the file is opened for positional reads, its encoding and line
// ending are sniffed from the first mebibyte, and the background indexer is started.
#pragma once

#include <memory>
#include <string>

#include "bigfile/big_doc.h"
#include "common/result.h"

namespace ombrix::bigfile {

// Builds the document under `id` and starts its indexer; nothing is registered.
Result<std::shared_ptr<BigDoc>> open_big_doc(rpc::Id id, const std::string& path, rpc::EventSink* events,
                                             IndexHooks hooks = {});

// The whole of `big_open`: takes the id, opens, answers the `BigInfo` and registers the
// document.
Result<BigInfo> big_open(rpc::AppState& state, rpc::EventSink& events, const std::string& path);

}  // namespace ombrix::bigfile
