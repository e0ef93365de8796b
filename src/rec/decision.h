// SPDX-License-Identifier: Apache-2.0
// The outcome of an answer in which AFIP approves ("A"), observes ("O") or
// rejects one waybill's change: authorization or denial, reception, a new
// trip, a contingency. Each operation supplies its texts; the shape is one.
#ifndef VEXOREC_REC_DECISION_H_
#define VEXOREC_REC_DECISION_H_

#include "core/settings.h"
#include "rec/operations.h"
#include "soap/xml_pairs.h"

namespace vexorec {

struct DecisionTexts {
  const char* label;     // "RESULTADO": "<label> APROBADO" / "<label> OBSERVADO"
  const char* approved;  // "APROBADO"
  const char* observed;  // "OBSERVADO"
  const char* rejected;  // box text of a rejection
  // Whether a rejection also gives the error line `rejected`.
  bool rejection_error_line = false;
  // Added to the outcome box (kRecoveredNote when the answer was recovered).
  const char* note = "";
};

// Shows the event and observation boxes, then (unless silent) the box
// "REMITO CODIGO <code>\r\n<label> <approved|observed>" or the rejection
// text, and appends the result line "<code>,<resultado>". Returns {true,
// {"T", code, resultado}} when approved or observed, else {true, {"F"}}.
Outcome ReportDecision(RunContext& run, const ResponsePairs& pairs, const DecisionTexts& texts);

}  // namespace vexorec

#endif  // VEXOREC_REC_DECISION_H_
