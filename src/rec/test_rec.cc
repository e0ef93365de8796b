// SPDX-License-Identifier: Apache-2.0
#include "rec/test_rec.h"

#include "core/output_files.h"

namespace vexorec {

// Reads through the real environment, not a test's TestEnv, since the recordings lie outside its
// temporary folder. The result of the read is not checked, and `body` starts out empty.
std::string RecordedAnswer(const std::string& afip_dir, const std::string& name) {
  std::string body;
  DefaultEnv()->ReadFile(afip_dir + "/recorded/" + name, &body);
  return body;
}

// `inner` goes in as it is, so it must already be escaped XML. For "consultarRemito" the return
// element reads back as CONSULTARREMITORETURN, a name ReadRecAnswer keeps. The header's fecha and
// the prefixed wrapper are there to be filtered out, as in a real answer.
std::string RecAnswer(const std::string& operation, const std::string& inner) {
  return "<?xml version='1.0' encoding='UTF-8'?><S:Envelope "
         "xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Header><info "
         "xmlns=\"https://ar.gob.afip.wsremcarne/RemCarneService/\"><ambiente>Testing</ambiente>"
         "<fecha>2022-05-11 12:41:00</fecha></info></S:Header><S:Body><ns2:" +
         operation + "Response xmlns:ns2=\"http://ar.gob.afip.wsremcarne/RemCarneService/\"><" +
         operation + "Return>" + inner + "</" + operation + "Return></ns2:" + operation +
         "Response></S:Body></S:Envelope>";
}

// `out_folder` must end with a slash and exist. The stored token is "TOKEN-TEST" followed by 1000
// letters T, 1010 characters in all, so a test should not compare it with the short text alone.
void StoreTestTicket(Env* env, const std::string& out_folder, const std::string& cuit) {
  // A stored loginCms answer as the ticket request leaves it: entities
  // decoded, one tag boundary per line, long enough to count as a ticket.
  std::string token(1000, 'T');
  // Both modes get a ticket so that a test may choose either server type without a login. The
  // source name differs between them, and `cuit` appears both in the destination and in the file
  // name.
  for (const char* mode : {"_test.tkt", "_prod.tkt"}) {
    const std::string wsaa = std::string(mode) == "_test.tkt" ? "wsaahomo" : "wsaa";
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">\r\n"
        "<soapenv:Body>\r\n<loginCmsResponse>\r\n<loginCmsReturn>"
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<loginTicketResponse version=\"1.0\">\r\n<header>\r\n"
        "<source>CN=" +
        wsaa +
        ", O=AFIP, C=AR, SERIALNUMBER=CUIT 33693450239</source>\r\n"
        "<destination>SERIALNUMBER=CUIT " +
        cuit +
        ", CN=test</destination>\r\n<uniqueId>1</uniqueId>\r\n"
        "<generationTime>2022-05-11T08:00:00.000-03:00</generationTime>\r\n"
        "<expirationTime>2099-12-31T20:00:00.000-03:00</expirationTime>\r\n</header>\r\n"
        "<credentials>\r\n<token>TOKEN-TEST" +
        token +
        "</token>\r\n<sign>SIGN-TEST</sign>\r\n</credentials>\r\n</loginTicketResponse>\r\n"
        "</loginCmsReturn>\r\n</loginCmsResponse>\r\n</soapenv:Body>\r\n</soapenv:Envelope>";
    WriteWhole(env, out_folder + "vexorec_" + cuit + mode, text, 0600);
  }
}

RecTest::RecTest() : run(&env) {
  Settings& s = run.s;
  s.paths.input_folder = dir.path() + "/in/";
  s.paths.output_folder = dir.path() + "/out/";
  // The folders must exist before StoreTestTicket writes into the output folder at the end of this
  // constructor.
  env.MakeDirs(s.paths.input_folder);
  env.MakeDirs(s.paths.output_folder);
  s.files.result = s.paths.output_folder + "vexocae.csv";
  s.files.error = s.paths.output_folder + "vexoerro.txt";
  s.version = "VEXOREC TEST";
  s.params.silent = false;
  s.issuer_cuit = kCuit;
  s.endpoints = EndpointsFor(&env, "H");
  // Uses the same CUIT as issuer_cuit above; with another one the session would look for a
  // different ticket file and try to log in.
  StoreTestTicket(&env, s.paths.output_folder, kCuit);
}

void RecTest::AnswerWith(const std::string& body) {
  // `body` is captured by copy because the handler runs long after this call has returned. A
  // second call replaces the answer for later requests.
  env.http = [body](const HttpRequest&) {
    HttpResponse r;
    r.answered = true;
    r.status = 200;
    r.body = body;
    return r;
  };
}

std::string RecTest::Read(const std::string& path) {
  std::string content;
  env.ReadFile(path, &content);
  return content;
}

std::vector<std::string> RecTest::ErrorLines() {
  std::vector<std::string> lines;
  std::string text = Read(run.s.files.error);
  size_t start = 0;
  // For "A\r\nB\r\n" the breaks are found at 1 and 4, which gives "A" and "B". Text after the last
  // CR LF is not listed, so an unterminated line does not show up.
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::string RecTest::LastPosted() const {
  return env.http_requests.empty() ? "" : env.http_requests.back().body;
}

std::string RecTest::LastSoapAction() const {
  if (env.http_requests.empty()) return "";
  // The header name is matched with its exact case, and the first match wins.
  for (const auto& [name, value] : env.http_requests.back().headers) {
    if (name == "SOAPAction") return value;
  }
  return "";
}

}  // namespace vexorec
