#include "cert/rooted_env.h"

namespace vexorec {

bool IsAbsolutePath(const std::string& path) {
  if (path.empty()) return false;
  if (path[0] == '/' || path[0] == '\\') return true;
  return path.size() > 1 && path[1] == ':';
}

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
  return kind != BoxKind::kAsk;
}

}  // namespace vexorec
