#include "faults.h"

#include <cstdlib>
#include <sstream>

#include "tables.h"

namespace afipsim {

namespace {

const std::pair<const char*, FaultKind> kKinds[] = {
    {"close", FaultKind::kClose},         {"delay", FaultKind::kDelay},
    {"http500", FaultKind::kHttp500},     {"empty", FaultKind::kEmpty},
    {"soapfault", FaultKind::kSoapFault}, {"truncate", FaultKind::kTruncate},
    {"errors", FaultKind::kErrors},
};

}  // namespace

std::optional<FaultKind> ParseFaultKind(const std::string& text) {
  for (const auto& [name, kind] : kKinds) {
    if (text == name) return kind;
  }
  return std::nullopt;
}

bool ParseErrorList(const std::string& text, std::vector<std::pair<int, std::string>>* out) {
  out->clear();
  std::istringstream in(text);
  std::string entry;
  while (std::getline(in, entry, ',')) {
    size_t colon = entry.find(':');
    std::string code_text = entry.substr(0, colon);
    char* end = nullptr;
    long code = std::strtol(code_text.c_str(), &end, 10);
    if (code_text.empty() || *end != '\0' || code < -32768 || code > 32767) return false;
    std::string description =
        colon == std::string::npos ? ErrorText(static_cast<int>(code)) : entry.substr(colon + 1);
    out->push_back({static_cast<int>(code), description});
  }
  return !out->empty();
}

void FaultBoard::Arm(const std::string& op, const FaultPlan& plan) {
  std::lock_guard<std::mutex> l(mu_);
  plans_[op] = plan;
}

std::optional<FaultPlan> FaultBoard::Take(const std::string& op) {
  std::lock_guard<std::mutex> l(mu_);
  for (const std::string& key : {op, std::string("*")}) {
    auto it = plans_.find(key);
    if (it == plans_.end()) continue;
    FaultPlan plan = it->second;
    if (--it->second.count <= 0) plans_.erase(it);
    return plan;
  }
  return std::nullopt;
}

void FaultBoard::Clear() {
  std::lock_guard<std::mutex> l(mu_);
  plans_.clear();
}

bool FaultBoard::Empty() const {
  std::lock_guard<std::mutex> l(mu_);
  return plans_.empty();
}

std::string FaultBoard::Describe() const {
  std::lock_guard<std::mutex> l(mu_);
  std::string out;
  for (const auto& [op, plan] : plans_) {
    for (const auto& [name, kind] : kKinds) {
      if (kind == plan.kind) out += op + " " + name + " " + std::to_string(plan.count) + "\n";
    }
  }
  return out;
}

}  // namespace afipsim
