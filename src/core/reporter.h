// SPDX-License-Identifier: Apache-2.0
// The one way a run tells anything: its message boxes and yes/no questions,
// and the lines of its result file (vexocae.csv) and error file
// (vexoerro.txt). The run hands its reporter down in the RunContext; no
// routine below the run shows a box or writes those two files by itself.
// Boxes go to the Env's box backend and the VEXOREC_BOXES log
// (core/messages.h); whether a box is left out in silent mode is the
// caller's decision, never the reporter's.
//
// This class keeps no lines: it is what vexorec-cert's login check reports
// through, which has neither file. The run's own reporter
// (run/run_reporter.h) writes them.
#ifndef VEXOREC_CORE_REPORTER_H_
#define VEXOREC_CORE_REPORTER_H_

#include <string>

#include "base/env.h"
#include "core/messages.h"

namespace vexorec {

class Reporter {
 public:
  explicit Reporter(Env* env);
  virtual ~Reporter() = default;
  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;

  // OK box without icon.
  void Inform(const std::string& text, const std::string& caption = "");
  // OK box with the warning icon.
  void Warn(const std::string& text, const std::string& caption = "");
  // Yes/No question; true when Yes was chosen.
  bool Ask(const std::string& text, const std::string& caption = "");
  // OK box with the stop icon.
  void Stop(const std::string& text, const std::string& caption = "");
  // The system's default beep; shows nothing.
  void Beep();

  // Appends `text` and CR LF to the result file (ResultLines).
  bool ResultLine(const std::string& text) { return ResultLines(text + "\r\n"); }
  // Appends whole lines, each ended by CR LF, to the result file: all of
  // them reach the disk or none. False when they were not written (the
  // reporter has said why) or the run has no result file.
  virtual bool ResultLines(const std::string& lines);
  // Appends `text` as one line of the error file: CR and LF in it become
  // blanks (LineValue), so one call is always one line.
  virtual void ErrorLine(const std::string& text);
  // True once a result or error line could not be written: the run's
  // outcome is not recorded whole, which its exit status tells.
  virtual bool Unrecorded() const;
  // True once the run has written (or tried to write) a result or error
  // line.
  virtual bool WroteLines() const { return false; }
  // From now on every result and error line is written durably
  // (Sync::kDurable): a call that changes a waybill is on its way, and
  // its outcome must survive a power cut. Lines before stay as they are.
  virtual void MakeLinesDurable() {}
  // From now on the result and error files are this run's own (it has
  // just removed the earlier ones): each is created by the run's first
  // line in it and written only while the name still gives that file
  // (Env::AppendOwnFile). A line meeting anything else at the name is not
  // written: a warning box "ARCHIVO NO CONFIABLE: " + file says so, and
  // the run's outcome counts as not recorded (Unrecorded).
  virtual void ClaimLineFiles() {}
  // The result or error file that exists although this run has written no
  // line to it since ClaimLineFiles (someone else put it there); "" when
  // there is none.
  virtual std::string PlantedLineFile() { return ""; }

 private:
  Messages messages_;
};

}  // namespace vexorec

#endif  // VEXOREC_CORE_REPORTER_H_
