// SPDX-License-Identifier: Apache-2.0
// Calls that change something at AFIP (generate, emit, authorize or deny,
// reception, cancel, trip change, contingency) sent so that their outcome
// is never lost. Before the call is sent a record of it goes to the output
// folder (rec/pending_call.h). When its answer is lost (rec/exchange.h,
// RecExchange::answer_lost), the run asks AFIP with a read-only
// consultarRemito on a connection of its own, by the request id sent
// (generate) or by the waybill code (the others), and reports what AFIP
// shows: the operation took effect (the answer rebuilt from the query is
// evaluated as the lost one would have been), it did not (an error line
// says it can be repeated), or it cannot be told (an error line says the
// outcome is unknown and to run the same command again). The call itself is
// never sent again within the run. A later run of the same command for the
// same transaction finds the record and asks first; it sends only when
// AFIP shows that the earlier attempt did not take effect.
//
// How each operation is recovered (which query, and how its answer shows
// that the operation took effect) is a Recovery in its row of the operation
// table (rec/operations.cc).
#ifndef VEXOREC_REC_RECOVERY_H_
#define VEXOREC_REC_RECOVERY_H_

#include <string>
#include <vector>

#include "core/settings.h"
#include "rec/exchange.h"
#include "rec/pending_call.h"
#include "soap/xml_pairs.h"

namespace vexorec {

// What AFIP's waybill shows about a call whose answer was lost.
enum class Fate { kTookEffect, kNotDone, kUnknown };

// A state-changing call as the operation sends it.
struct SentCall {
  PendingCall call;  // operation, key, request id or waybill code, action, fingerprint
  // What else the judgement compares with the waybill: the trip change's
  // carrier CUIT, driver CUIT and number plate; the contingency's
  // observation.
  std::vector<std::string> details;
};

// How one operation's lost answer is recovered: how the query asks for its
// waybill and what the waybill must show for the operation to have taken
// effect.
struct Recovery {
  const char* answer_pair;  // the answer element the operation's evaluation looks for
  const char* words;        // how the error lines name the operation
  bool by_request_id;       // consultarRemito by idReq (else by codRemito)
  bool waybill_answer;      // the answer carries the waybill's data (else its code)
  // Whether the queried waybill (its pairs) shows the call done; the issuer
  // CUIT is the one the call was made for.
  bool (*done)(const ResponsePairs& waybill, const std::string& cuit, const SentCall& sent);
};

// The recoveries of the operations that change something.
extern const Recovery kRecoverGeneration;
extern const Recovery kRecoverEmission;
extern const Recovery kRecoverAuthorization;
extern const Recovery kRecoverDenial;
extern const Recovery kRecoverReception;
extern const Recovery kRecoverCancellation;
extern const Recovery kRecoverTripChange;
extern const Recovery kRecoverContingency;

// A call on the waybill `code` (its key and its codRemito), asking
// `action`, with `body` (the request's own lines) as its fingerprint.
SentCall WaybillCall(const std::string& operation, const std::string& code,
                     const std::string& action, const std::string& body,
                     std::vector<std::string> details = {});

// A generation: `key` the ERP's request id, `body` the request's own lines
// as the ERP gave them; the request id sent is set once it is known.
SentCall GenerationCall(const std::string& operation, const std::string& key,
                        const std::string& body);

// The line added to an outcome box whose answer was recovered by a query.
inline constexpr char kRecoveredNote[] = "\r\n\r\nRESPUESTA RECUPERADA CON UNA CONSULTA A AFIP";

// How a guarded call ended.
struct GuardedOutcome {
  enum Kind {
    kStop,       // nothing more to evaluate: reported (or refused and reported)
    kAnswered,   // the answer is in the exchange's pairs()
    kRecovered,  // the answer was lost (now or in an earlier run) and rebuilt in `pairs`
  };
  Kind kind = kStop;
  ResponsePairs pairs;
};

// The request id an earlier run sent for the same transaction (same
// operation, key and fingerprint) and left unresolved, or "" when there is
// no such record. Generation in testing mode sends it again instead of a
// new one, so that AFIP can tell it is the same waybill.
std::string EarlierRequestId(RunContext& run, const SentCall& sent);

// Sends `body` through `rec` (connected) as a state-changing call:
// resolves an earlier run's record of the same transaction first (when AFIP
// shows it took effect, that is this run's result and nothing is sent; when
// it cannot tell, the outcome stays unknown and nothing is sent), records
// the call durably, sends it once, and when the answer is lost asks AFIP.
// On a lost answer that did not take effect, or whose fate is unknown,
// `undetermined` is shown (unless silent) before the error line that says
// so. When an earlier run's call was found and AFIP refuses this one, AFIP
// is asked again: a waybill already in the state the call leads to is the
// recovered outcome, not a refusal. Nothing is sent when the record cannot
// be written (the error line says why) or a file at its name is not the
// user's own ("ARCHIVO NO CONFIABLE" box and error line, and
// RunContext::refused_foreign_record). From the first query or send on,
// the run's lines are durable (Reporter::MakeLinesDurable). Once an answer
// or a query shows the outcome, the record joins RunContext::settled_calls
// and SettlePendingCalls removes it after the outcome is written; it stays
// while AFIP has not shown that the call took effect (a call cut off by a
// time-out may still be carried out after the query), so the next run of
// the same command asks again before it sends.
GuardedOutcome SendGuarded(RunContext& run, RecExchange& rec, const SentCall& sent,
                           const std::string& body, const std::string& undetermined);

// Removes the records of RunContext::settled_calls, unless a result or
// error line of the run could not be written (Reporter::Unrecorded): then
// the next run of the command asks AFIP again. Called once everything the
// run tells of the outcome is written, as its last step.
void SettlePendingCalls(RunContext& run);

// Judges a consultarRemito answer (its pairs) for `sent`: kTookEffect when
// the waybill shows the operation done, kNotDone when it shows it not done
// or AFIP knows no such waybill (service error 4010 alone), kUnknown for
// any other answer (none, a fault, other errors, no waybill).
Fate JudgeQueryAnswer(const ResponsePairs& query, const std::string& cuit, const SentCall& sent);

// The answer pairs the operation's evaluation reads, rebuilt from the
// query's: the operation's answer element, the waybill's data (generate,
// emit) or its code (the others), and the result "A".
ResponsePairs RecoveredAnswer(const ResponsePairs& query, const SentCall& sent);

}  // namespace vexorec

#endif  // VEXOREC_REC_RECOVERY_H_
