// SPDX-License-Identifier: Apache-2.0
#include "cert/rooted_env.h"

#include "base/path.h"
#include "core/output_files.h"

namespace vexorec {

// Confines an Env to one folder: relative paths go under the root, two variables read as unset,
// and boxes are recorded.
std::string RootedEnv::Resolve(const std::string& path) const {
  if (path.empty() || IsAbsolutePath(path) || root_.empty()) return path;
  return root_ + "/" + path;
}

std::string RootedEnv::GetEnv(const std::string& name) {
  if (name == "SOLICITARTKT" || name == "DEBUG") return "";
  return base_->GetEnv(name);
}

bool RootedEnv::ShowBox(BoxKind kind, const std::string& /*caption*/, const std::string& text) {
  boxes_.push_back({kind, text});
  // True is the OK of a plain box; a question gets false.
  return kind != BoxKind::kAsk;
}

}  // namespace vexorec
