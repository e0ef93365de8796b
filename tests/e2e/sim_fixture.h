// SPDX-License-Identifier: Apache-2.0
// The shared fixture of the end-to-end tests that talk to afip-sim: a
// simulator of its own per test, parties (a CUIT with its certificate and
// its input and output folders) issued on demand, and one call of vexorec
// per Run with a fixed clock, reading back the files the run left.
#ifndef VEXOREC_TESTS_E2E_SIM_FIXTURE_H_
#define VEXOREC_TESTS_E2E_SIM_FIXTURE_H_

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "afip_sim.h"
#include "harness.h"

namespace e2e {

// CUITs with a valid check digit.
constexpr char kIssuer[] = "20123456786";
constexpr char kHolder[] = "30712345671";
constexpr char kReceiver[] = "30500000003";
constexpr char kCarrier[] = "20111111112";

// The issuer's stored access ticket in testing mode, relative to its folder.
constexpr char kTicketFile[] = "out/vexorec_20123456786_test.tkt";

// The file the receivers lookup (kLookup) writes and the line the
// simulator's answer gives.
constexpr char kLookupFile[] = "out/vexorec_receptores_30500000003.csv";
constexpr char kLookupLine[] = "30500000003,RESULTADO,S\r\n";

// The simulator's fixed clock and the client's, the same instant, on
// Argentina's clock.
constexpr char kSimNow[] = "2026-03-02 10:00:00";

// One party: the folder under the test folder that holds its cert.pfx,
// in/ and out/, and its CUIT.
struct Party {
  std::string folder;
  std::string cuit;
};

// The positions of one run's parameter list that tests vary.
struct Call {
  std::string mode = "0";  // position 1: "1" production
  std::string command = "";
  std::string arg9 = "", arg10 = "", arg11 = "";
  std::string silent = "S";
  std::string source = "";    // position 12
  std::string database = "";  // position 13
  std::string arg14 = "";
  std::string in = "in";
  std::string password = "clave";
};

// The receivers lookup: one cheap REC call behind the ticket check.
inline const Call kLookup{.command = "H", .arg9 = kReceiver};

class SimTest : public ::testing::Test {
 protected:
  // Starts the simulator with its clock at kSimNow and the extra arguments.
  explicit SimTest(const std::vector<std::string>& sim_args = {});

  // Makes the party's folders and issues its certificate (password "clave").
  void AddParty(const Party& party);

  // Runs vexorec in the party's folder. The party's box log is emptied
  // first, so Boxes() gives the boxes of this run only. `on_start` as in
  // RunProgram.
  Outcome Run(const Party& party, const Call& call,
              const std::function<void(int pid)>& on_start = nullptr);

  // What the last run left in the party's output folder ("" when absent).
  std::string Result(const Party& party) const;
  std::string Errors(const Party& party) const;
  // The boxes of the last run, each as "KIND: text" with its answer after
  // " -> " for a question (texts in UTF-8, as the box log holds them).
  std::vector<std::string> Boxes(const Party& party) const;
  // A file of the party's folder, by relative name.
  std::string Read(const Party& party, const std::string& name) const;
  std::string PathOf(const Party& party, const std::string& name) const;

  // The text of the first <name> element of the party's ticket file.
  std::string TicketValue(const Party& party, const std::string& name) const;
  // The REC request vexorec sends for `operation`: the frame around `body`,
  // with the party's current token and sign.
  std::string Request(const Party& party, const std::string& operation,
                      const std::string& body) const;

  // Runs `afip-sim clock --now` (fails the test when refused).
  void SetSimClock(const std::string& now);

  AfipSim& sim() { return *sim_; }

  Folder dir;
  // VEXOREC_NOW of the next runs, on Argentina's clock as the simulator's
  // is told (RunProgram gives vexorec the same instant on its own zone's
  // clock).
  std::string now = std::string(kSimNow) + ".000";
  // Further environment of the next runs (VEXOREC_ANSWERS, VEXOREC_CUIT,
  // TZ...).
  std::map<std::string, std::string> env;
  // A command the next runs go through (it runs the arguments that follow
  // it, such as unshare): empty for vexorec itself.
  std::vector<std::string> wrapper;

  Party issuer{"issuer", kIssuer};
  Party holder{"holder", kHolder};
  Party receiver{"receiver", kReceiver};

 private:
  std::unique_ptr<AfipSim> sim_;
};

// Field `n` (0-based) of a comma-separated line.
std::string Field(const std::string& line, int n);

// Each line of `lines` followed by CR LF.
std::string CrLf(const std::vector<std::string>& lines);

}  // namespace e2e

#endif  // VEXOREC_TESTS_E2E_SIM_FIXTURE_H_
