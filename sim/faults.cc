// SPDX-License-Identifier: Apache-2.0
#include "faults.h"

#include <cstdlib>
#include <sstream>

#include "tables.h"

namespace afipsim {

namespace {

// Keeps the faults armed for each operation and builds the altered answers that some of them need.
// Arm stores one plan per operation name, and Take hands out a copy and counts it down until the
// plan is spent and removed; mu_ guards the map in each of the board's methods. The parsing and
// rewriting functions work on their arguments and do not touch the board. This table serves both
// ParseFaultKind and Describe, so a kind left out of it could be neither parsed nor listed.
const std::pair<const char*, FaultKind> kKinds[] = {
    {"close", FaultKind::kClose},         {"delay", FaultKind::kDelay},
    {"http500", FaultKind::kHttp500},     {"empty", FaultKind::kEmpty},
    {"soapfault", FaultKind::kSoapFault}, {"truncate", FaultKind::kTruncate},
    {"errors", FaultKind::kErrors},       {"huge", FaultKind::kHuge},
    {"lost", FaultKind::kLost},           {"hangup", FaultKind::kHangUp},
    {"latin1", FaultKind::kLatin1},       {"late", FaultKind::kLate},
    {"observed", FaultKind::kObserved},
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
    // Without a colon the position is npos and the whole entry is the code. Only the first colon
    // splits: "2201:a:b" has the description "a:b".
    size_t colon = entry.find(':');
    std::string code_text = entry.substr(0, colon);
    char* end = nullptr;
    long code = std::strtol(code_text.c_str(), &end, 10);
    // The end check refuses "17x", and the empty check refuses the gap in "170,,5". A trailing
    // comma gives no further entry, so "170," passes. On false, *out may hold the entries read so
    // far.
    if (code_text.empty() || *end != '\0' || code < -32768 || code > 32767) return false;
    std::string description =
        colon == std::string::npos ? ErrorText(static_cast<int>(code)) : entry.substr(colon + 1);
    out->push_back({static_cast<int>(code), description});
  }
  return !out->empty();
}

std::string PadAnswer(const std::string& body, size_t bytes) {
  size_t at = 0;
  // An XML declaration must stand first in a document, so the comment goes after its "?>".
  if (body.rfind("<?xml", 0) == 0) {
    size_t end = body.find("?>");
    if (end != std::string::npos) at = end + 2;
  }
  const size_t frame = 7;  // "<!--" and "-->"
  // Compared before subtracting, because size_t would wrap below zero. "<a/>" grown to 12 bytes
  // has 4 + 7 = 11 and gets one 'x'.
  size_t filler = body.size() + frame >= bytes ? 0 : bytes - body.size() - frame;
  std::string out;
  out.reserve(body.size() + frame + filler);
  out.append(body, 0, at);
  out += "<!--";
  out.append(filler, 'x');
  out += "-->";
  out.append(body, at, std::string::npos);
  return out;
}

std::string ObservedAnswer(const std::string& body) {
  const std::string approved = "<resultado>A</resultado>";
  const size_t at = body.find(approved);
  // Only the first approved result is replaced; a body without one comes back unchanged.
  if (at == std::string::npos) return body;
  return body.substr(0, at) +
         "<resultado>O</resultado><evento><codigo>1</codigo><descripcion>Remito registrado "
         "con observaciones</descripcion></evento><arrayObservaciones><codigoDescripcion>"
         "<codigo>3021</codigo><descripcion>La distancia declarada difiere de la "
         "habitual</descripcion></codigoDescripcion></arrayObservaciones>" +
         body.substr(at + approved.size());
}

std::string Utf8ToLatin1(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte tells the sequence's length. A stray continuation byte (0x80 to 0xBF) counts
    // as one and ends up as '?'.
    size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // A sequence cut off by the end of the text is shortened, so the read of text[i + 1] below
    // stays in range.
    if (i + len > text.size()) len = text.size() - i;
    if (len == 1 && c < 0x80) {
      out += static_cast<char>(c);
    } else if (len == 2 && c >= 0xC2 && c <= 0xC3) {
      // Only the lead bytes C2 and C3 encode U+0080 to U+00FF. For C3 B3 this gives (3 << 6) |
      // 0x33 = 0xF3.
      out +=
          static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
    } else {
      out += '?';
    }
    i += len;
  }
  return out;
}

void FaultBoard::Arm(const std::string& op, const FaultPlan& plan) {
  std::lock_guard<std::mutex> l(mu_);
  plans_[op] = plan;
}

std::optional<FaultPlan> FaultBoard::Take(const std::string& op) {
  std::lock_guard<std::mutex> l(mu_);
  // One plan at most is used and counted per call: while op has its own, the "*" plan is left as
  // it is.
  for (const std::string& key : {op, std::string("*")}) {
    auto it = plans_.find(key);
    if (it == plans_.end()) continue;
    // Copied before the entry may be erased. The copy carries the count from before this call.
    FaultPlan plan = it->second;
    // A plan armed with a count of 0 or less still serves one call, as the test comes after the
    // decrement.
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
