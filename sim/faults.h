// SPDX-License-Identifier: Apache-2.0
// Faults armed for coming calls of one operation, so that a client's
// handling of every kind of failure can be tried on purpose.
#ifndef AFIPSIM_FAULTS_H_
#define AFIPSIM_FAULTS_H_

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace afipsim {

enum class FaultKind {
  kClose,      // close the connection without answering
  kDelay,      // answer normally after some seconds
  kHttp500,    // HTTP 500 with an HTML page
  kEmpty,      // HTTP 200 with an empty body
  kSoapFault,  // the service's SOAP fault
  kTruncate,   // the normal answer cut in half
  kErrors,     // the operation's answer with a chosen service error list
  kHuge,       // the normal answer made about 20 MB long, still well-formed
  kLatin1,     // the normal answer in ISO-8859-1 while it declares UTF-8
  kLost,       // carry the request out, then close without answering
  kHangUp,     // answer normally, then close the connection at once
  kLate,       // carry the request out at once, answer it after some seconds
  kObserved,   // carry the request out, answer with result "O", an event and an observation
};

// Size of the answer a kHuge fault gives.
inline constexpr size_t kHugeAnswerBytes = 20u << 20;

struct FaultPlan {
  FaultKind kind = FaultKind::kClose;
  int count = 1;                                    // calls it applies to
  int seconds = 0;                                  // for kDelay and kLate
  std::vector<std::pair<int, std::string>> errors;  // for kErrors
  std::string faultcode, faultstring;               // for kSoapFault; defaults when empty
};

// Parses "close", "delay", "http500", "empty", "soapfault", "truncate",
// "errors", "huge", "latin1", "lost", "hangup", "late", "observed".
std::optional<FaultKind> ParseFaultKind(const std::string& text);

// Parses "170,2201:Texto propio": codes separated by commas, each with an
// optional ":" and its description (the service's own text otherwise).
bool ParseErrorList(const std::string& text, std::vector<std::pair<int, std::string>>* out);

// `body` grown to at least `bytes` by an XML comment placed after its XML
// declaration (at the start when it has none), so that it stays the same
// well-formed answer.
std::string PadAnswer(const std::string& body, size_t bytes);

// `body` (an answer with result "A") answered as observed: result "O",
// followed by an event and one observation, as AFIP lists them.
std::string ObservedAnswer(const std::string& body);

// UTF-8 `text` written in ISO-8859-1: characters up to U+00FF become their
// single byte, any other character '?'.
std::string Utf8ToLatin1(const std::string& text);

class FaultBoard {
 public:
  // Arms plan for operation op ("loginCms", a REC operation name, or "*"
  // for any), replacing what was armed for it.
  void Arm(const std::string& op, const FaultPlan& plan);
  // The plan for a call of op (its own first, then "*"), counting the call.
  std::optional<FaultPlan> Take(const std::string& op);
  void Clear();
  // True when nothing is armed.
  bool Empty() const;
  // One line per armed plan: "op kind count".
  std::string Describe() const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, FaultPlan> plans_;
};

}  // namespace afipsim

#endif  // AFIPSIM_FAULTS_H_
