#include "lsp/session.h"

namespace ombrix::lsp {

LspSession::~LspSession() { kill_tree(); }

void LspSession::kill_tree() {
  input_->close();
  child_->kill_tree();
}

}  // namespace ombrix::lsp
