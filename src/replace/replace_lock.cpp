/*
 * Hands every caller the same mutex, created on first use.
 */
#include "replace/replace_lock.h"

namespace ombrix::replace {

std::mutex& replace_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace ombrix::replace
