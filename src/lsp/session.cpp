#include "lsp/session.h"

namespace ombrix::lsp {

LspSession::~LspSession() { kill_tree(); }

void LspSession::kill_tree() {
  input_->close();
  child_->kill_tree();
  // A reader waiting for the page would otherwise wait for good: nobody takes a stopped
  // server's messages.
  output_->stop();
}

}  // namespace ombrix::lsp
