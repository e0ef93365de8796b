// SPDX-License-Identifier: Apache-2.0
#include "rec/exchange.h"

#include "core/output_files.h"
#include "rec/events.h"
#include "rec/response_reader.h"
#include "soap/transport.h"

namespace vexorec {

std::string XmlEscape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void RequestLines::Line(int indent, std::string_view markup) {
  text_.append(static_cast<size_t>(indent), ' ');
  text_ += markup;
  text_ += "\r\n";
}

void RequestLines::Element(int indent, std::string_view name, std::string_view value) {
  std::string line;
  line.reserve(name.size() * 2 + value.size() + 5);
  line += '<';
  line += name;
  line += '>';
  line += XmlEscape(value);
  line += "</";
  line += name;
  line += '>';
  Line(indent, line);
}

void RequestLines::ElementUnlessEmpty(int indent, std::string_view name, std::string_view value) {
  if (!IsEmptyText(value)) Element(indent, name, value);
}

std::string RecRequest(std::string_view operation, const OperationState& op, std::string_view cuit,
                       std::string_view body) {
  const std::string op_name(operation);
  RequestLines lines;
  lines.Line(0, std::string("<soapenv:Envelope xmlns:soapenv=\"") + kSoapEnvelopeNamespace +
                    "\" xmlns:rem=\"" + kRecNamespace + "\">");
  lines.Line(3, "<soapenv:Header/>");
  lines.Line(3, "<soapenv:Body>");
  lines.Line(6, "<rem:" + op_name + "Request>");
  lines.Line(9, "<authRequest>");
  lines.Element(12, "token", op.token);
  lines.Element(12, "sign", op.sign);
  lines.Element(12, "cuitRepresentada", cuit);
  lines.Line(9, "</authRequest>");
  std::string text = lines.text();
  text += body;
  RequestLines tail;
  tail.Line(6, "</rem:" + op_name + "Request>");
  tail.Line(3, "</soapenv:Body>");
  tail.Line(0, "</soapenv:Envelope>");
  return text + tail.text();
}

namespace {

// The error line of a request file that could not be written (nothing was
// sent): why, when the input folder is missing.
void ReportUnwrittenRequest(RunContext& run, const std::string& request_file) {
  const std::string& folder = run.s.paths.input_folder;
  std::string line = "NO SE PUDO CREAR " + request_file + ". NO SE ENVIO NADA A LA AFIP";
  if (!folder.empty() && run.env->FileSize(folder) < 0) {
    line += ": NO EXISTE LA CARPETA DE ENTRADA " + folder;
  }
  run.report.ErrorLine(line);
}

}  // namespace

std::string EmptyBodyRequest() {
  RequestLines lines;
  lines.Line(0, std::string("<soapenv:Envelope xmlns:soapenv=\"") + kSoapEnvelopeNamespace + "\">");
  lines.Line(3, "<soapenv:Header/>");
  lines.Line(3, "<soapenv:Body/>");
  lines.Line(0, "</soapenv:Envelope>");
  return lines.text();
}

bool IsReadOnly(std::string_view operation) {
  return operation.starts_with("consultar") || operation == "dummy";
}

bool IsCutAnswer(std::string_view response, const ResponsePairs& pairs) {
  const size_t first = response.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && response[first] == '<' &&
         FindExact(pairs, "RESULTADO") == std::string::npos;
}

RecExchange::RecExchange(RunContext& run, std::string operation)
    : run_(run),
      cuit_(run.s.issuer_cuit),
      operation_(std::move(operation)),
      request_file_(StandardRequestFile(run.s, cuit_)),
      response_file_(StandardResponseFile(run.s, cuit_)) {}

void RecExchange::SetFiles(std::string request_file, std::string response_file) {
  request_file_ = std::move(request_file);
  response_file_ = std::move(response_file);
}

void RecExchange::ConnectWithoutLogin() {
  op_ = OperationState{};
  op_.soap_action = kRecNamespace + operation_;
  request_.clear();
  response_.clear();
  pairs_.clear();
  answer_lost_ = false;
  refused_ = false;
  login_ = false;
}

bool RecExchange::Connect() {
  ConnectWithoutLogin();
  login_ = true;
  return OpenSession(run_, op_);
}

bool RecExchange::Send(const std::string& body) {
  request_ = login_ ? RecRequest(operation_, op_, cuit_, body) : EmptyBodyRequest();
  const bool keep_files = KeepsExchangeFiles(run_.s);
  // The request carries token and sign: for the user only.
  if (keep_files && !run_.env->WriteFile(request_file_, request_, 0600)) {
    run_.report.Inform("NO SE PUDO CREAR " + request_file_, run_.s.version);
    ReportUnwrittenRequest(run_, request_file_);
    return false;
  }
  bool may_have_arrived = false;
  response_ =
      PostRecRequest(run_, request_, op_.soap_action, IsReadOnly(operation_), &may_have_arrived)
          .value_or(kFailedExchangeText);
  if (keep_files) WriteWhole(run_.env, response_file_, response_);
  bool well_formed = true;
  pairs_ = ReadRecAnswer(run_, response_, "TODOS", &well_formed);
  answer_lost_ = may_have_arrived || (!well_formed && IsCutAnswer(response_, pairs_));
  WriteEventsAndObservations(run_, pairs_);
  const bool service_errors =
      hold_refusal_ ? HoldsRecErrors(pairs_) : ReportRecErrors(run_, pairs_);
  refused_ = hold_refusal_ && service_errors;
  hold_refusal_ = false;
  // A failed exchange has been reported by the transport; an answer that
  // reads exactly as the text standing for one is taken as one. Any answer that
  // did arrive but is not whole XML (cut off, empty, a page of another
  // kind) always leaves an error line, whatever was read from it; but a
  // call that changes something and whose answer was cut before its
  // verdict is recovered instead, and its recovery says what the ERP
  // reads (rec/recovery.h).
  const bool recovered_instead = answer_lost_ && !IsReadOnly(operation_);
  if (!well_formed && response_ != kFailedExchangeText && !recovered_instead) {
    run_.report.ErrorLine("RESPUESTA XML MAL FORMADA... REVISAR " + response_file_);
  }
  return !service_errors;
}

bool RecExchange::Run(const std::string& body) { return Connect() && Send(body); }

void RecExchange::ReportRefusal() {
  if (refused_) ReportRecErrors(run_, pairs_);
  refused_ = false;
}

bool KeepsExchangeFiles(const Settings& s) { return s.params.distinct_xml_names || s.debug; }

void ReportAnswerProblem(RunContext& run, const std::string& text) {
  if (!run.s.params.silent) run.report.Inform(text, run.s.version);
  run.report.ErrorLine(text);
}

}  // namespace vexorec
