// SPDX-License-Identifier: Apache-2.0
#include "rec/recovery.h"

#include <algorithm>
#include <utility>

#include "base/dos_error.h"
#include "core/output_files.h"
#include "rec/answer_values.h"
#include "rec/operations.h"
#include "rec/response_reader.h"
#include "soap/transport.h"

namespace vexorec {

namespace {

// The service's error for a query that finds no waybill.
constexpr char kNothingFound[] = "4010";

std::string Value(const ResponsePairs& pairs, const char* name) {
  return TrimText(LookupByName(pairs, name));
}

std::string State(const ResponsePairs& waybill) { return Value(waybill, "ESTADO"); }

// Two numbers (CUITs, types) as the same number, leading zeros aside; other
// texts compared as they are, trimmed.
bool Same(const std::string& a, const std::string& b) {
  auto canon = [](std::string t) {
    t = TrimText(t);
    const bool digits =
        !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) t.erase(0, std::min(t.find_first_not_of('0'), t.size() - 1));
    return t;
  };
  return canon(a) == canon(b);
}

bool OneOf(const std::string& state, std::initializer_list<const char*> states) {
  for (const char* s : states) {
    if (state == s) return true;
  }
  return false;
}

bool Generated(const ResponsePairs& w, const std::string&, const SentCall&) {
  return !Value(w, "CODREMITO").empty();
}

// An emitted waybill has its number.
bool Emitted(const ResponsePairs& w, const std::string&, const SentCall&) {
  return NumericValue(Value(w, "NROREMITO")) > 0;
}

// The holder's authorization moves the waybill past "PAT", the
// depositary's past "PAD"; a denied or cancelled waybill was not
// authorized.
bool Authorized(const ResponsePairs& w, const std::string& cuit, const SentCall&) {
  const std::string state = State(w);
  if (state.empty() || OneOf(state, {"PAT", "DEN", "ANU"})) return false;
  const bool holder = Same(Value(w, "CUITTITULARMERCADERIA"), cuit);
  return holder || state != "PAD";
}

bool Denied(const ResponsePairs& w, const std::string&, const SentCall&) {
  return State(w) == "DEN";
}

bool Received(const ResponsePairs& w, const std::string&, const SentCall& sent) {
  return !sent.call.action.empty() && State(w) == TrimText(sent.call.action);
}

bool Cancelled(const ResponsePairs& w, const std::string&, const SentCall&) {
  return State(w) == "ANU";
}

// The waybill travels with the carrier, driver and plate sent.
bool TripChanged(const ResponsePairs& w, const std::string&, const SentCall& sent) {
  if (sent.details.size() < 3) return false;
  const std::string& driver = sent.details[1];
  return Same(Value(w, "CUITTRANSPORTISTA"), sent.details[0]) &&
         (IsEmptyText(driver) || Same(Value(w, "CUITCONDUCTOR"), driver)) &&
         Same(Value(w, "DOMINIOVEHICULO"), sent.details[2]);
}

// The waybill lists a contingency of the type sent (with the observation
// sent, when there was one). An identical incident reported earlier on the
// same waybill cannot be told apart from this one: either way AFIP holds it.
bool ContingencyReported(const ResponsePairs& w, const std::string&, const SentCall& sent) {
  const std::string observation = sent.details.empty() ? "" : TrimText(sent.details[0]);
  for (size_t i = 0; i < w.size(); ++i) {
    if (w[i].first != "TIPOCONTINGENCIA" || !Same(w[i].second, sent.call.action)) continue;
    const bool has_observation = i + 1 < w.size() && w[i + 1].first == "OBSERVACION";
    const std::string given = has_observation ? TrimText(w[i + 1].second) : "";
    if (observation.empty() || given == observation) return true;
  }
  return false;
}

const Recovery* RecoveryOf(const SentCall& sent) {
  return RecoveryOfCall(sent.call.operation, sent.call.action);
}

// "GENERAR REMITO ID REQ 123" / "ANULAR REMITO CODIGO REMITO 45".
std::string Naming(const Recovery& r, const PendingCall& call) {
  return std::string(r.words) +
         (r.by_request_id ? " ID REQ " + call.request_id : " CODIGO REMITO " + call.waybill_code);
}

bool SameTransaction(const PendingCall& a, const PendingCall& b) {
  return a.operation == b.operation && a.key == b.key && a.action == b.action &&
         a.fingerprint == b.fingerprint;
}

// Asks AFIP for the waybill of `call` with consultarRemito, on a connection
// of its own (never one an earlier exchange left open), within the
// exchange time-out. Its request and answer go to files of their own in
// the input folder, so the lost call's stay for inspection. Nothing of the
// answer is reported: JudgeQueryAnswer reads it.
ResponsePairs AskAfip(RunContext& run, const RecExchange& rec, const std::string& cuit,
                      const Recovery& r, const PendingCall& call) {
  RequestLines body;
  if (r.by_request_id) {
    body.Element(9, "idReq", call.request_id);
  } else {
    body.Element(9, "codRemito", call.waybill_code);
  }
  OperationState op = rec.state();
  op.soap_action = std::string(kRecNamespace) + "consultarRemito";
  const std::string request = RecRequest("consultarRemito", op, cuit, body.text());
  const Settings& s = run.s;
  const bool keep_files = KeepsExchangeFiles(s);
  const std::string request_file = RecoveryRequestFile(s, cuit);
  const std::string response_file = RecoveryResponseFile(s, cuit);
  if (keep_files && !run.env->WriteFile(request_file, request, 0600)) return {};
  const std::string response = PostRecRequest(run, request, op.soap_action, /*repeatable=*/false)
                                   .value_or(kFailedExchangeText);
  if (keep_files) WriteWhole(run.env, response_file, response);
  bool well_formed = false;
  ResponsePairs pairs = ReadRecAnswer(run, response, "TODOS", &well_formed);
  if (!well_formed) pairs.clear();
  return pairs;
}

// A lost answer that did not take effect (kNotDone) or whose fate AFIP did
// not confirm (kUnknown): `undetermined` in a box unless silent or empty,
// then the line that says which, in a box and the error file.
void ReportLostCall(RunContext& run, Fate fate, const Recovery& r, const PendingCall& call,
                    const std::string& undetermined) {
  if (!run.s.params.silent && !undetermined.empty()) run.report.Inform(undetermined, run.s.version);
  ReportAnswerProblem(run, fate == Fate::kNotDone
                               ? "OPERACION NO REALIZADA: " + Naming(r, call) +
                                     ". SE PERDIO LA RESPUESTA Y AFIP INFORMA QUE NO SE REALIZO; "
                                     "PUEDE REPETIRSE"
                               : "RESULTADO DESCONOCIDO: " + Naming(r, call) +
                                     ". SE PERDIO LA RESPUESTA Y AFIP NO CONFIRMO SI SE REALIZO; "
                                     "EJECUTE EL MISMO COMANDO OTRA VEZ");
}

// A file at the name of the call's record, result or error file that is
// not the user's own: nothing is sent (another user may have put it there
// to make this run act blind, or to rewrite its outcome).
void RefuseForeignFile(RunContext& run, const std::string& file) {
  run.report.Warn("ARCHIVO NO CONFIABLE: " + file +
                      "\r\nNO PERTENECE A ESTE USUARIO O OTROS USUARIOS PUEDEN MODIFICARLO"
                      "\r\nNO SE ENVIA LA OPERACION",
                  run.s.version);
  run.report.ErrorLine("ARCHIVO NO CONFIABLE: " + file + ". NO SE ENVIO LA OPERACION");
  run.refused_foreign_record = true;
}

// The record could not be written (error `number`): nothing is sent, as a
// run killed after sending could not tell the next one.
void ReportUnsavedRecord(RunContext& run, const std::string& file, int number) {
  run.report.Warn(
      ErrorPrefix(number) + "\r\nAL ESCRIBIR ARCHIVO " + file + "\r\nNO SE ENVIA LA OPERACION",
      run.s.version);
  run.report.ErrorLine(ErrorPrefix(number) + " AL ESCRIBIR " + file + ". NO SE ENVIO LA OPERACION");
}

// The record's outcome is known: removed once written (SettlePendingCalls).
void Settle(RunContext& run, const std::string& file) {
  if (std::find(run.settled_calls.begin(), run.settled_calls.end(), file) ==
      run.settled_calls.end()) {
    run.settled_calls.push_back(file);
  }
}

// The clock as the record keeps it: "YYYY-MM-DD hh:mm:ss".
std::string RecordTime(Env* env) {
  const DateTime now = env->Now();
  return IsoDate(FormatYmd(now)) + " " + FormatHms(now);
}

}  // namespace

const Recovery kRecoverGeneration = {"GENERARREMITORETURN", "GENERAR REMITO", true, true,
                                     Generated};
const Recovery kRecoverEmission = {"EMITIRREMITORETURN", "EMITIR REMITO", false, true, Emitted};
const Recovery kRecoverAuthorization = {"AUTORIZARREMITORETURN", "AUTORIZAR REMITO", false, false,
                                        Authorized};
const Recovery kRecoverDenial = {"AUTORIZARREMITORETURN", "DENEGAR REMITO", false, false, Denied};
const Recovery kRecoverReception = {"REGISTRARRECEPCIONRETURN", "RECEPCION REMITO", false, false,
                                    Received};
const Recovery kRecoverCancellation = {"ANULARREMITORETURN", "ANULAR REMITO", false, false,
                                       Cancelled};
const Recovery kRecoverTripChange = {"MODIFICARVIAJERETURN", "MODIFICAR VIAJE", false, false,
                                     TripChanged};
const Recovery kRecoverContingency = {"INFORMARCONTINGENCIARETURN", "INFORMAR CONTINGENCIA", false,
                                      false, ContingencyReported};

SentCall WaybillCall(const std::string& operation, const std::string& code,
                     const std::string& action, const std::string& body,
                     std::vector<std::string> details) {
  SentCall sent;
  sent.call.operation = operation;
  sent.call.key = code;
  sent.call.waybill_code = code;
  sent.call.action = action;
  sent.call.fingerprint = Fingerprint(body);
  sent.details = std::move(details);
  return sent;
}

SentCall GenerationCall(const std::string& operation, const std::string& key,
                        const std::string& body) {
  SentCall sent;
  sent.call.operation = operation;
  sent.call.key = key;
  sent.call.fingerprint = Fingerprint(body);
  return sent;
}

Fate JudgeQueryAnswer(const ResponsePairs& query, const std::string& cuit, const SentCall& sent) {
  const Recovery* r = RecoveryOf(sent);
  if (r == nullptr || query.empty() || FindExact(query, "FAULTCODE") != std::string::npos) {
    return Fate::kUnknown;
  }
  size_t errors = FindExact(query, "ARRAYERRORESFORMATO");
  if (errors == std::string::npos) errors = FindExact(query, "ARRAYERRORES");
  if (errors != std::string::npos) {
    const std::vector<CodeDescription> codes = CodesAfter(query, errors + 1);
    const bool nothing_found =
        !codes.empty() && std::all_of(codes.begin(), codes.end(), [](const CodeDescription& c) {
          return c.code == kNothingFound;
        });
    return nothing_found ? Fate::kNotDone : Fate::kUnknown;
  }
  const size_t answer = FindExact(query, "CONSULTARREMITORETURN");
  if (answer == std::string::npos) return Fate::kUnknown;
  const ResponsePairs waybill(query.begin() + static_cast<long>(answer) + 1, query.end());
  if (Value(waybill, "CODREMITO").empty()) return Fate::kUnknown;
  return r->done(waybill, cuit, sent) ? Fate::kTookEffect : Fate::kNotDone;
}

ResponsePairs RecoveredAnswer(const ResponsePairs& query, const SentCall& sent) {
  const Recovery* r = RecoveryOf(sent);
  if (r == nullptr) return {};
  ResponsePairs pairs = {{r->answer_pair, ""}};
  const size_t answer = FindExact(query, "CONSULTARREMITORETURN");
  if (r->waybill_answer && answer != std::string::npos) {
    pairs.insert(pairs.end(), query.begin() + static_cast<long>(answer) + 1, query.end());
  } else {
    pairs.push_back({"CODREMITO", LookupByName(query, "CODREMITO")});
  }
  pairs.push_back({"RESULTADO", "A"});
  return pairs;
}

std::string EarlierRequestId(RunContext& run, const SentCall& sent) {
  PendingCall earlier;
  const std::string file =
      PendingCallFile(run.s, run.s.issuer_cuit, run.s.params.server_type, sent.call);
  if (!LoadPendingCall(run.env, file, &earlier) || !SameTransaction(earlier, sent.call)) return "";
  return earlier.request_id;
}

GuardedOutcome SendGuarded(RunContext& run, RecExchange& rec, const SentCall& sent,
                           const std::string& body, const std::string& undetermined) {
  const Recovery* r = RecoveryOf(sent);
  if (r == nullptr) {
    if (!rec.Send(body)) return {};
    return {GuardedOutcome::kAnswered, {}};
  }
  const std::string& cuit = rec.cuit();
  const std::string file = PendingCallFile(run.s, cuit, run.s.params.server_type, sent.call);
  PendingCall earlier;
  bool foreign = false;
  // A record this run settled itself (an earlier call of the same run) is
  // no earlier run's: its outcome is known.
  const bool settled_here = std::find(run.settled_calls.begin(), run.settled_calls.end(), file) !=
                            run.settled_calls.end();
  const bool has_earlier = LoadPendingCall(run.env, file, &earlier, &foreign) &&
                           SameTransaction(earlier, sent.call) && !settled_here;
  if (foreign) {
    RefuseForeignFile(run, file);
    return {};
  }
  // The result or error file made by someone else since the clean-up.
  if (const std::string planted = run.report.PlantedLineFile(); !planted.empty()) {
    RefuseForeignFile(run, planted);
    return {};
  }
  // Whatever this run tells from here on is the outcome of a call that
  // changes a waybill.
  run.report.MakeLinesDurable();
  if (has_earlier) {
    // An earlier run sent this and its outcome was never written.
    const ResponsePairs query = AskAfip(run, rec, cuit, *r, earlier);
    switch (JudgeQueryAnswer(query, cuit, sent)) {
      case Fate::kTookEffect:
        Settle(run, file);
        return {GuardedOutcome::kRecovered, RecoveredAnswer(query, sent)};
      case Fate::kUnknown:
        ReportLostCall(run, Fate::kUnknown, *r, earlier, "");
        return {};
      case Fate::kNotDone:
        break;
    }
  }
  PendingCall record = sent.call;
  record.time = RecordTime(run.env);
  int error_number = 0;
  if (!SavePendingCall(run.env, file, record, &error_number)) {
    ReportUnsavedRecord(run, file, error_number);
    return {};
  }
  // The earlier run's call may still have been carried out after the
  // query: a refusal of this one is then read as what AFIP holds.
  if (has_earlier) rec.HoldRefusal();
  if (!rec.Send(body)) {
    if (rec.refused()) {
      const ResponsePairs query = AskAfip(run, rec, cuit, *r, record);
      if (JudgeQueryAnswer(query, cuit, sent) == Fate::kTookEffect) {
        Settle(run, file);
        return {GuardedOutcome::kRecovered, RecoveredAnswer(query, sent)};
      }
      rec.ReportRefusal();
    }
    // Not sent, or refused by AFIP with its errors: nothing was done.
    Settle(run, file);
    return {};
  }
  if (!rec.answer_lost()) {
    Settle(run, file);
    return {GuardedOutcome::kAnswered, {}};
  }
  const ResponsePairs query = AskAfip(run, rec, cuit, *r, record);
  const Fate fate = JudgeQueryAnswer(query, cuit, sent);
  if (fate == Fate::kTookEffect) {
    Settle(run, file);
    return {GuardedOutcome::kRecovered, RecoveredAnswer(query, sent)};
  }
  ReportLostCall(run, fate, *r, record, undetermined);
  return {};
}

void SettlePendingCalls(RunContext& run) {
  if (run.report.Unrecorded()) return;
  for (const std::string& file : run.settled_calls) DropPendingCall(run.env, file);
  run.settled_calls.clear();
}

}  // namespace vexorec
