// SPDX-License-Identifier: Apache-2.0
// What the certificate tool says about each problem a certificate can have:
// a short name that stays the same in both languages, what happened, what
// it means and the step that fixes it.
#ifndef VEXOREC_CERT_ADVICE_H_
#define VEXOREC_CERT_ADVICE_H_

#include <string>

namespace vexorec {

enum class Language { kSpanish, kEnglish };

// The text of the language.
inline const char* Say(Language language, const char* spanish, const char* english) {
  return language == Language::kEnglish ? english : spanish;
}

struct Advice {
  const char* id;  // "expired", "not-authorized", ...; "" when none applies
  const char* problem_es;
  const char* problem_en;
  const char* meaning_es;
  const char* meaning_en;
  const char* fix_es;
  const char* fix_en;
};

// The advice for a diagnosis id: "expired", "not-yet-valid",
// "untrusted-issuer", "not-authorized", "clock-skew",
// "ticket-already-issued", "key-mismatch", "wrong-password", "unreachable",
// "tls-negotiation", "tls-untrusted", "tls-wrong-name", "tls-dates",
// "signature-invalid", "wrong-mode", "no-cuit", "other-issuer",
// "bad-request", "wsaa-unavailable", "stopped", "other". Unknown ids give "other".
const Advice& AdviceFor(const std::string& id);

// The diagnosis id of a WSAA fault code as AFIP and afip-sim send it
// ("ns1:cms.cert.expired" -> "expired"); "other" for a code not known.
std::string DiagnosisOfFault(const std::string& faultcode);

}  // namespace vexorec

#endif  // VEXOREC_CERT_ADVICE_H_
