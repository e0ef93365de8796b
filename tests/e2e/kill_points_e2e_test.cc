// SPDX-License-Identifier: Apache-2.0
// A run of a call that changes a waybill killed dead at each of its steps
// (every change to the file system, every lock and both ends of every
// network exchange: VEXOREC_KILL_AT_STEP, base/kill_point.h; on Linux also
// at each call of the file and network system calls, by strace), through the
// real vexorec against afip-sim, then run again as the ERP runs a command
// that ended abnormally. Whatever the step, AFIP holds the operation once
// and the last run's files and exit status tell exactly that.
//
// A normal run kills at a spread of the steps and at each of the last ones
// of the run; VEXOREC_E2E_ALL_KILL_POINTS=1 kills at every step.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "sim_fixture.h"

namespace e2e {
namespace {

// The status of a run KillPoint ended (SIGKILL; TerminateProcess under Wine).
constexpr int kKilled = 137;
constexpr char kStrace[] = "/usr/bin/strace";

bool AllPoints() {
  const char* all = std::getenv("VEXOREC_E2E_ALL_KILL_POINTS");
  return all != nullptr && *all != '\0' && std::string(all) != "0";
}

// The ERP's header line: point of emission `point`, the holder of the goods
// `holder` (another CUIT: the waybill waits for its authorization; the
// issuer: it is emitted at once), the request id `id_req`, the plate
// `plate`.
std::string HeaderLine(int point, int id_req, const std::string& holder,
                       const std::string& plate = "AB123CD") {
  return "1," + std::to_string(point) + "," + holder + ",,MI,1," + kReceiver + ",0,1," + kCarrier +
         ",,20260301,120," + plate + "," + std::to_string(id_req) + ",ENV,0\r\n";
}

class KillPointTest : public SimTest {
 protected:
  explicit KillPointTest(const std::vector<std::string>& sim_args = {}) : SimTest(sim_args) {}

  void SetUp() override {
    AddParty(issuer);
    AddParty(holder);
  }

  // The next run's clock, one second after the last one's: testing mode's
  // request ids carry the time, so a generation run again later is sent
  // with a new one unless the run keeps the first.
  void Tick() {
    char text[32];
    std::snprintf(text, sizeof text, "2026-03-02 10:%02d:%02d.000", second_ / 60 % 60,
                  second_ % 60);
    now = text;
    ++second_;
  }

  // A new waybill of the issuer (holder of the goods `holder`); its code,
  // which afip-sim gives in sequence.
  std::string NewWaybill(const std::string& holder_cuit, const std::string& mode = "0") {
    Tick();
    WriteFile(PathOf(issuer, "in/vexocabe.csv"), HeaderLine(9, 500 + second_, holder_cuit));
    WriteFile(PathOf(issuer, "in/vexoitem.csv"), "1.1,, 1500.50 ,\r\n");
    Run(issuer, {.mode = mode, .command = "G"});
    const std::string code = Field(Result(issuer), 0);
    EXPECT_EQ(code, std::to_string(++waybills_)) << Errors(issuer);
    return code;
  }

  // The waybill `code` as the issuer's query shows it: the result line,
  // and AFIP's answer in the response file.
  std::string Query(const std::string& code, std::string* answer = nullptr,
                    const std::string& mode = "0") {
    Run(issuer, {.mode = mode, .command = "C", .arg9 = code});
    if (answer) *answer = Read(issuer, "in/respuestarec_20123456786.xml");
    return Result(issuer);
  }

  // One command of the table: what it needs first (run before each kill),
  // and how the last run's line and AFIP's state are checked against each
  // other.
  struct Case {
    const char* name;
    Party* party;
    std::function<Call()> prepare;
    std::function<void(const std::string& line)> check;
  };

  // Whether a record of a call is left in the party's output folder or the
  // private folder.
  bool RecordLeft(const Party& party) {
    for (const std::string& folder : {PathOf(party, "out"), dir / "vexorec"}) {
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().filename().string().rfind("vexopend_", 0) == 0) return true;
      }
    }
    return false;
  }

  // Kills a run of `c` at step `n` (prepared afresh) and runs the same
  // command again, as the ERP does after an abnormal end; checks what the
  // last run tells. False when the run ended before step `n`: its own
  // outcome is then checked instead.
  bool KillAndRunAgain(const Case& c, long n) {
    SCOPED_TRACE("killed at step " + std::to_string(n) +
                 (system_call_.empty() ? "" : " of " + system_call_));
    const Call call = c.prepare();
    Tick();
    if (system_call_.empty()) {
      env["VEXOREC_KILL_AT_STEP"] = std::to_string(n);
    } else {
      wrapper = {kStrace,
                 "-f",
                 "-qq",
                 "-o",
                 "/dev/null",
                 "-e",
                 "inject=" + system_call_ + ":signal=KILL:when=" + std::to_string(n)};
      // A sanitizer build's leak check cannot run under a tracer.
      env["ASAN_OPTIONS"] = "detect_leaks=0";
      // What the preparing runs left, so that a line found after the kill
      // is the killed run's.
      std::remove(PathOf(*c.party, "out/vexocae.csv").c_str());
      std::remove(PathOf(*c.party, "out/vexoerro.txt").c_str());
    }
    const Outcome killed = Run(*c.party, call);
    env.erase("VEXOREC_KILL_AT_STEP");
    env.erase("ASAN_OPTIONS");
    wrapper.clear();
    if (killed.exit_code != kKilled) {
      EXPECT_EQ(killed.exit_code, 0) << killed.err;
      c.check(Result(*c.party));
      return false;
    }
    if (!system_call_.empty() && !RecordLeft(*c.party) && !Result(*c.party).empty()) {
      // Killed after its last step, its record removed (a sanitizer
      // build's own calls at the process's exit): the run had ended and
      // its files tell its outcome.
      c.check(Result(*c.party));
      return true;
    }
    Tick();  // later
    const Outcome again = Run(*c.party, call);
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(Errors(*c.party), "");
    c.check(Result(*c.party));
    return true;
  }

  // Kills `c` at a spread of its steps (every kStride-th from `offset`, or
  // every one in the full mode) and at each of the last kTail steps of the
  // run: where its outcome is written and its record removed.
  void KillEverywhere(const Case& c, long offset) {
    SCOPED_TRACE(c.name);
    const long stride = AllPoints() ? 1 : kStride;
    std::set<long> done;
    long n = 1 + offset % stride;
    for (; KillAndRunAgain(c, n); n += stride) {
      if (HasFatalFailure()) return;
      done.insert(n);
    }
    // The run ends before step n: its last step is found, then the tail.
    long last = std::max(0L, n - stride);
    while (last + 1 < n && KillAndRunAgain(c, last + 1)) {
      if (HasFatalFailure()) return;
      done.insert(++last);
    }
    for (long m = std::max(1L, last - kTail + 1); m <= last; ++m) {
      if (done.count(m) == 0) KillAndRunAgain(c, m);
      if (HasFatalFailure()) return;
    }
    EXPECT_GT(last, 0) << "the run was never killed";
  }

  static constexpr long kStride = 3;
  static constexpr long kTail = 8;

  // The generation case in mode `mode` ("0" testing, "1" production): each
  // point generates a new waybill, the line names it, and no other was
  // made (the next code is still free).
  Case Generation(const std::string& mode) {
    return {mode == "1" ? "generate (production)" : "generate (testing)", &issuer,
            [this, mode] {
              WriteFile(PathOf(issuer, "in/vexocabe.csv"), HeaderLine(4, 900 + second_, kHolder));
              WriteFile(PathOf(issuer, "in/vexoitem.csv"), "1.1,, 1500.50 ,\r\n");
              return Call{.mode = mode, .command = "G"};
            },
            [this, mode](const std::string& line) {
              ASSERT_EQ(Field(line, 0), std::to_string(++waybills_)) << line << Errors(issuer);
              EXPECT_EQ(Field(line, 6), "PAT") << line;
              EXPECT_EQ(Field(line, 7), "A") << line;
              Query(std::to_string(waybills_ + 1), nullptr, mode);
              EXPECT_EQ(Errors(issuer).rfind("4010 - ", 0), 0u)
                  << "a second waybill: " << Result(issuer);
            }};
  }

  // Each call that changes a waybill, generation in testing mode first
  // and emission second.
  std::vector<Case> Cases() {
    auto code = std::make_shared<std::string>();
    return {
        Generation("0"),
        {"emit", &issuer,
         [this, code] {
           *code = NewWaybill(kHolder);
           Run(holder, {.command = "A", .arg9 = *code});
           EXPECT_EQ(Result(holder), *code + ",A\r\n") << Errors(holder);
           return Call{.command = "E", .arg9 = *code};
         },
         [this, code](const std::string& line) {
           EXPECT_EQ(Field(line, 0), *code) << line << Errors(issuer);
           EXPECT_EQ(Field(line, 7), "A") << line;
           EXPECT_EQ(Read(issuer, Field(line, 6)).find("PNG"), 1u) << line;
           const std::string queried = Query(*code);
           EXPECT_EQ(Field(queried, 8), "EMI") << queried;
           // The same number and authorization code.
           EXPECT_EQ(Field(queried, 9), Field(line, 2)) << queried;
           EXPECT_EQ(Field(queried, 10), Field(line, 3)) << queried;
         }},
        {"authorize", &holder,
         [this, code] {
           *code = NewWaybill(kHolder);
           return Call{.command = "A", .arg9 = *code};
         },
         [this, code](const std::string& line) {
           EXPECT_EQ(line, *code + ",A\r\n") << Errors(holder);
           EXPECT_NE(Field(Query(*code), 8), "PAT");
         }},
        {"cancel", &issuer,
         [this, code] {
           *code = NewWaybill(kHolder);
           return Call{.command = "X", .arg9 = *code};
         },
         [this, code](const std::string& line) {
           EXPECT_EQ(line, *code + ",A\r\n") << Errors(issuer);
           EXPECT_EQ(Field(Query(*code), 8), "ANU");
         }},
        {"trip change", &issuer,
         [this, code] {
           *code = NewWaybill(kHolder);
           WriteFile(PathOf(issuer, "in/vexocabe.csv"), HeaderLine(9, 1, kHolder, "ZZ999ZZ"));
           return Call{.command = "M", .arg9 = *code};
         },
         [this, code](const std::string& line) {
           EXPECT_EQ(line, *code + ",A\r\n") << Errors(issuer);
           EXPECT_EQ(Field(Query(*code), 6), "ZZ999ZZ");
         }},
        {"contingency", &issuer,
         [this, code] {
           *code = NewWaybill(kIssuer);  // emitted at once
           WriteFile(PathOf(issuer, "in/vexocont.txt"), "Corte de ruta\r\n");
           return Call{.command = "I", .arg9 = *code, .arg10 = "5"};
         },
         [this, code](const std::string& line) {
           EXPECT_EQ(line, *code + ",A\r\n") << Errors(issuer);
           std::string answer;
           Query(*code, &answer);
           // The incident once in the waybill's history.
           size_t count = 0;
           for (size_t at = answer.find("<tipoContingencia>"); at != std::string::npos;
                at = answer.find("<tipoContingencia>", at + 1)) {
             ++count;
           }
           EXPECT_EQ(count, 1u) << answer;
         }},
    };
  }

  int second_ = 0;
  int waybills_ = 0;
  // When set, the n-th step is the n-th call of this system call, stopped
  // by strace's fault injection instead of the Envs' own count.
  std::string system_call_;
};

TEST_F(KillPointTest, EveryStepOfEachCallThatChangesAWaybill) {
  Run(issuer, kLookup);  // each party's ticket, once
  Run(holder, kLookup);
  const std::vector<Case> cases = Cases();
  for (size_t i = 0; i < cases.size(); ++i) {
    KillEverywhere(cases[i], static_cast<long>(i) * 3);
    if (HasFatalFailure()) return;
  }
}

// The same at the level of the system calls, on Linux: each call killed
// at each call of the file and network system calls it makes (strace's
// fault injection). A normal run does so for generation and emission at a
// sample of the calls; the full mode, for every operation at every call.
TEST_F(KillPointTest, EverySystemCallOfEachCallThatChangesAWaybill) {
  if (DrivesWindowsBuild() || !Exists(kStrace) ||
      RunProgram({kStrace, "-f", "-qq", "-o", "/dev/null", "/bin/true"}, dir.path(), {})
              .exit_code != 0) {
    GTEST_SKIP() << "needs the Linux build and a strace that may trace here";
  }
  Run(issuer, kLookup);  // each party's ticket, once
  Run(holder, kLookup);
  std::vector<Case> cases = Cases();
  if (!AllPoints()) cases.resize(2);
  long offset = 0;
  for (const Case& c : cases) {
    for (const char* call :
         {"openat", "write", "fsync", "rename", "unlink", "connect", "sendto", "recvfrom"}) {
      system_call_ = call;
      KillEverywhere(c, offset++);
      if (HasFatalFailure()) return;
    }
  }
}

// Production mode sends the ERP's own request id.
class KillPointProductionTest : public KillPointTest {
 protected:
  KillPointProductionTest() : KillPointTest({"--production"}) {}
};

TEST_F(KillPointProductionTest, EveryStepOfAGeneration) {
  Run(issuer, {.mode = "1", .command = "H", .arg9 = kReceiver});  // the ticket, once
  KillEverywhere(Generation("1"), 3);
}

}  // namespace
}  // namespace e2e
