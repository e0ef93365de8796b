// SPDX-License-Identifier: Apache-2.0
// The REC exchange every REC operation performs, written once: session
// set-up, the request frame around the operation's own lines, the request
// and response files of the input folder, the post, the flattening and the
// error check. An operation is then: Connect, build its body lines with
// RequestLines, Send, and evaluate pairs().
//
//   RecExchange rec(run, "anularRemito");
//   if (!rec.Connect()) return {};                             // {false}
//   RequestLines body;
//   body.Element(9, "codRemito", code);
//   if (!rec.Send(body.text())) return {};                     // {false}
//   if (FindExact(rec.pairs(), "ANULARREMITORETURN") == npos)  // undetermined
//
// Several exchanges in one run (a table dump) use one object per exchange,
// or call Connect and Send again: each Connect starts with fresh state.
#ifndef VEXOREC_REC_EXCHANGE_H_
#define VEXOREC_REC_EXCHANGE_H_

#include <string>
#include <string_view>

#include "core/run_files.h"
#include "core/settings.h"
#include "rec/session.h"
#include "soap/xml_pairs.h"

namespace vexorec {

// The REC namespace; the SOAP action of an operation is this URI followed
// directly by the operation name.
inline constexpr char kRecNamespace[] = "http://ar.gob.afip.wsremcarne/RemCarneService/";
// The SOAP 1.1 envelope namespace of the request frame.
inline constexpr char kSoapEnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";

// `value` with "&", "<" and ">" written as entity references, so that a
// value can never change the shape of a request.
std::string XmlEscape(std::string_view value);

// Request text built line by line: each line is `indent` blanks, the text
// and CR LF.
class RequestLines {
 public:
  // A line of markup written as given ("<remito>").
  void Line(int indent, std::string_view markup);
  // "<name>" + XmlEscape(value) + "</name>".
  void Element(int indent, std::string_view name, std::string_view value);
  // The element only when `value` is not empty (blanks, tabs, CR and LF
  // alone count as empty).
  void ElementUnlessEmpty(int indent, std::string_view name, std::string_view value);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The whole request of `operation`: frame lines F1 to F9 (envelope, header,
// body, "<rem:<operation>Request>", authRequest with token, sign and
// cuitRepresentada), `body` as given, then the closing frame lines F10 to
// F12. No XML declaration; every line ends with CR LF.
std::string RecRequest(std::string_view operation, const OperationState& op, std::string_view cuit,
                       std::string_view body);

// The request of an operation whose message has no parts (the health
// check, dummy): the envelope with an empty header and an empty body, no
// access ticket; every line ends with CR LF.
std::string EmptyBodyRequest();

// What stands for the answer when the exchange failed (the transport has
// reported why): the response file holds it and the answer reader finds no
// pairs in it.
inline constexpr char kFailedExchangeText[] = "ERROR";

// True for the service's operations that only read ("consultar...", and
// the health check "dummy"): their
// request may reach the server twice without harm, so it may travel on a
// kept connection. Every other operation changes the service's state (a
// waybill generated, emitted, cancelled...) and is posted at most once.
bool IsReadOnly(std::string_view operation);

// Whether an answer that is not well-formed XML (`pairs` read from it) is
// the service's answer cut off before its verdict: it begins as XML and
// holds no RESULTADO. A text that is no XML at all (a proxy's page) is an
// answer of another kind; one cut after its RESULTADO still tells AFIP's
// verdict.
bool IsCutAnswer(std::string_view response, const ResponsePairs& pairs);

// Whether a run keeps the request and response files of its exchanges:
// with distinct_xml_names or in debug mode.
bool KeepsExchangeFiles(const Settings& s);

// How an operation reports an answer it cannot use: `text` in a box
// (caption version) unless the run is silent, and as an error line in
// every mode.
void ReportAnswerProblem(RunContext& run, const std::string& text);

class RecExchange {
 public:
  // `operation` is the service operation ("generarRemito"), called for the
  // run's issuer CUIT; the exchange files are the standard ones until
  // SetFiles replaces them.
  RecExchange(RunContext& run, std::string operation);

  // Full paths of the request and response files to use instead of the
  // standard ones (a table or lookup with files of its own).
  void SetFiles(std::string request_file, std::string response_file);

  // Creates fresh per-operation state (empty token and sign, the SOAP
  // action) and sets up the session of the run's mode with OpenSession. False when the set-up
  // failed (it has reported why): nothing was sent or written, and the
  // operation returns {false}.
  bool Connect();

  // Builds the request around `body`, writes the request file (when
  // KeepsExchangeFiles; mode 0600, as it holds token and sign),
  // posts it with PostRecRequest, writes the response file followed by 0x1A,
  // flattens the answer with ReadRecAnswer and checks it with
  // ReportRecErrors; AFIP's event and observations go to the observations
  // file (WriteEventsAndObservations). An answer that arrived but is not
  // well-formed XML (except a lost one of a call that changes something,
  // which is recovered instead) also
  // gives the error line "RESPUESTA XML MAL FORMADA... REVISAR <response
  // file>". False when the request file could not be
  // created (box "NO SE PUDO CREAR <path>" in every mode; nothing sent) or
  // the answer held a fault or service errors (reported): the operation
  // returns {false}. True when pairs() are ready for the evaluation, which
  // may still find no answer element (the undetermined answer: transport
  // failure, empty or non-SOAP body).
  bool Send(const std::string& body);

  // Connect, then Send.
  bool Run(const std::string& body);

  // Instead of Connect, for an operation that carries no access ticket
  // (the health check): fresh per-operation state and the SOAP action, no
  // session. Send then posts EmptyBodyRequest() and ignores its body.
  void ConnectWithoutLogin();

  // After Send: true when the request may have reached AFIP but no whole
  // answer came back (the connection broke or timed out once open, or the
  // answer was cut off before its verdict, IsCutAnswer). What AFIP did is
  // then unknown until a query tells (rec/recovery.h). An empty body, a
  // page of another kind (whole or not) and a refused connection are not
  // lost answers.
  bool answer_lost() const { return answer_lost_; }
  // Makes the next Send keep a refusal (AFIP's errors or a fault in the
  // answer) unreported: Send still returns false, refused() tells, and
  // ReportRefusal reports it as Send would have. A call that an earlier
  // run may already have carried out asks AFIP first (rec/recovery.h).
  void HoldRefusal() { hold_refusal_ = true; }
  bool refused() const { return refused_; }
  void ReportRefusal();
  const ResponsePairs& pairs() const { return pairs_; }
  const std::string& cuit() const { return cuit_; }
  const std::string& request() const { return request_; }
  const std::string& response() const { return response_; }
  const OperationState& state() const { return op_; }
  const std::string& request_file() const { return request_file_; }
  const std::string& response_file() const { return response_file_; }

 private:
  RunContext& run_;
  std::string cuit_;
  std::string operation_;
  OperationState op_;
  std::string request_file_;
  std::string response_file_;
  std::string request_;
  std::string response_;
  ResponsePairs pairs_;
  bool answer_lost_ = false;
  bool login_ = true;
  bool hold_refusal_ = false;
  bool refused_ = false;
};

}  // namespace vexorec

#endif  // VEXOREC_REC_EXCHANGE_H_
