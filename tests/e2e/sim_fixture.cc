// SPDX-License-Identifier: Apache-2.0
#include "sim_fixture.h"

#include <cstdio>
#include <cstdlib>

#include "base/utf8.h"

namespace e2e {

namespace {

// The string value of "key" in one JSON line of the box log.
std::string JsonField(const std::string& line, const std::string& key) {
  // The quotes and the colon belong to the search text, so a key matches only as a whole name,
  // directly followed by a string value. A number, or a space after the colon, reads as absent and
  // gives "".
  std::string marker = "\"" + key + "\":\"";
  size_t at = line.find(marker);
  if (at == std::string::npos) return "";
  std::string value;
  // Stops at the first quote that no backslash precedes: an escaped one is consumed together with
  // its backslash further down and never reaches this test.
  for (size_t i = at + marker.size(); i < line.size() && line[i] != '"'; ++i) {
    // A backslash that ends the line has nothing to escape and is kept as it is.
    if (line[i] != '\\' || i + 1 >= line.size()) {
      value += line[i];
      continue;
    }
    char c = line[++i];
    switch (c) {
      case 'r':
        value += '\r';
        break;
      case 'n':
        value += '\n';
        break;
      case 't':
        value += '\t';
        break;
      case 'u':
        // Here `i` stands on the 'u' and the four hex digits follow it. Adding 4 leaves `i` on the
        // last digit, and the loop's own step moves past it.
        vexorec::AppendUtf8(std::stol(line.substr(i + 1, 4), nullptr, 16), &value);
        i += 4;
        break;
      default:
        // An escaped quote, backslash or slash stands for itself.
        value += c;
    }
  }
  return value;
}

}  // namespace

SimTest::SimTest(const std::vector<std::string>& sim_args) {
  std::vector<std::string> args = {"--now", kSimNow};
  // The suite runs against AFIP's chunked answers; VEXOREC_E2E_TRANSPORT
  // set to content-length runs it against answers with a Content-Length on
  // kept-alive connections, the client's other way of reading a body.
  const char* transport = std::getenv("VEXOREC_E2E_TRANSPORT");
  if (transport != nullptr && std::string(transport) == "content-length") {
    args.push_back("--content-length");
  }
  args.insert(args.end(), sim_args.begin(), sim_args.end());
  sim_ = std::make_unique<AfipSim>(args);
}

void SimTest::AddParty(const Party& party) {
  // A fatal assertion returns from this function only, so the calling test goes on unless it
  // checks for the failure itself.
  ASSERT_TRUE(sim_->ok()) << ReadFile(sim_->state() + "/serve.log");
  MakeDir(dir / (party.folder + "/in"));
  MakeDir(dir / (party.folder + "/out"));
  ASSERT_TRUE(
      sim_->IssueCert(party.cuit, party.folder, dir / (party.folder + "/cert.pfx"), "clave"));
}

Outcome SimTest::Run(const Party& party, const Call& call,
                     const std::function<void(int pid)>& on_start) {
  auto full = sim_->ClientEnv();
  full["VEXOREC_NOW"] = now;
  full["XDG_RUNTIME_DIR"] = dir.path();
  full["VEXOREC_BOXES"] = PathOf(party, "boxes.jsonl");
  // Copied last, so a test's own entry wins over the simulator's settings and the defaults above.
  for (const auto& [k, v] : env) full[k] = v;
  std::remove(PathOf(party, "boxes.jsonl").c_str());
  // Thirteen positions, with empty ones keeping their commas because the meaning goes by place:
  // kLookup gives "0,,cert.pfx,S,in,out,clave,H,30500000003,,,,".
  std::string list = call.mode + ",,cert.pfx," + call.silent + "," + call.in + ",out," +
                     call.password + "," + call.command + "," + call.arg9 + "," + call.arg10 + "," +
                     call.arg11 + "," + call.source + "," + call.database;
  // Without a value the comma is left out too, so the list ends at position 13 instead of carrying
  // an empty fourteenth.
  if (!call.arg14.empty()) list += "," + call.arg14;
  std::vector<std::string> argv = wrapper;
  argv.insert(argv.end(), {VEXOREC_BINARY, list});
  return RunProgram(argv, dir / party.folder, full, 60, on_start);
}

std::string SimTest::PathOf(const Party& party, const std::string& name) const {
  return dir / (party.folder + "/" + name);
}

std::string SimTest::Read(const Party& party, const std::string& name) const {
  return ReadFile(PathOf(party, name));
}

std::string SimTest::Result(const Party& party) const { return Read(party, "out/vexocae.csv"); }

std::string SimTest::Errors(const Party& party) const { return Read(party, "out/vexoerro.txt"); }

std::vector<std::string> SimTest::Boxes(const Party& party) const {
  std::vector<std::string> boxes;
  for (const std::string& line : Lines(Read(party, "boxes.jsonl"))) {
    std::string box = JsonField(line, "kind") + ": " + JsonField(line, "text");
    if (JsonField(line, "kind") == "MSGYESNO") box += " -> " + JsonField(line, "answer");
    boxes.push_back(box);
  }
  return boxes;
}

std::string SimTest::TicketValue(const Party& party, const std::string& name) const {
  std::string ticket = Read(party, "out/vexorec_" + party.cuit + "_test.tkt");
  size_t from = ticket.find("<" + name + ">");
  if (from == std::string::npos) return "";
  // The 2 covers the angle brackets: "<token>" is 5 + 2 characters long.
  from += name.size() + 2;
  return ticket.substr(from, ticket.find("</" + name + ">", from) - from);
}

std::string SimTest::Request(const Party& party, const std::string& operation,
                             const std::string& body) const {
  // Token and sign are read from the ticket file at the time of the call, so call this after the
  // run whose request is compared. `body` brings its own indentation and final CR LF, as the
  // closing tag is appended straight after it.
  return "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:rem=\"http://ar.gob.afip.wsremcarne/RemCarneService/\">\r\n"
         "   <soapenv:Header/>\r\n"
         "   <soapenv:Body>\r\n"
         "      <rem:" +
         operation +
         "Request>\r\n"
         "         <authRequest>\r\n"
         "            <token>" +
         TicketValue(party, "token") +
         "</token>\r\n"
         "            <sign>" +
         TicketValue(party, "sign") +
         "</sign>\r\n"
         "            <cuitRepresentada>" +
         party.cuit +
         "</cuitRepresentada>\r\n"
         "         </authRequest>\r\n" +
         body + "      </rem:" + operation +
         "Request>\r\n"
         "   </soapenv:Body>\r\n"
         "</soapenv:Envelope>\r\n";
}

void SimTest::SetSimClock(const std::string& when) {
#ifdef AFIP_SIM_BINARY
  // A second process reaches the running simulator through its state folder. This moves the
  // simulator's clock alone; a test sets `now` as well to keep the client in step.
  std::vector<std::string> argv = {AFIP_SIM_BINARY, "clock", "--state",
                                   sim_->state(),   "--now", when};
  ASSERT_EQ(RunProgram(argv, sim_->state(), {}).exit_code, 0);
#else
  FAIL() << "no afip-sim in this build (" << when << ")";
#endif
}

std::string Field(const std::string& line, int n) {
  size_t start = 0;
  // Each pass moves `start` just past the next comma. For "30500000003,RESULTADO,S" and n = 2 it
  // goes 0, 12, 22, which leaves "S". Quotes have no special meaning, and the line needs at least
  // `n` commas.
  for (int i = 0; i < n; ++i) start = line.find(',', start) + 1;
  return line.substr(start, line.find_first_of(",\r", start) - start);
}

std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  // The last line gets its CR LF too, and an empty list gives "".
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace e2e
