// SPDX-License-Identifier: Apache-2.0
// Test support for REC operations: a run in a temporary folder with input
// and output folders, a stored access ticket so that the session set-up
// succeeds without the network, and canned HTTP answers.
#ifndef VEXOREC_REC_TEST_REC_H_
#define VEXOREC_REC_TEST_REC_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/test_env.h"
#include "core/settings.h"
#include "run/run_reporter.h"

namespace vexorec {

// The body of one of AFIP's recorded answers (file name under
// afip/recorded/ of the reference data).
std::string RecordedAnswer(const std::string& afip_dir, const std::string& name);

// A REC answer for `operation` holding `inner` inside its return element,
// shaped like AFIP's: S:Envelope, info header, ns2: response wrapper.
std::string RecAnswer(const std::string& operation, const std::string& inner);

// Writes, in the output folder, the ticket files for `cuit` (testing and
// production mode) that the ticket store accepts (token "TOKEN-TEST",
// sign "SIGN-TEST", expiring long after the test clock).
void StoreTestTicket(Env* env, const std::string& out_folder, const std::string& cuit);

class RecTest : public ::testing::Test {
 protected:
  static constexpr const char* kCuit = "20111111112";

  RecTest();

  // Every HTTP post is answered with status 200 and `body`.
  void AnswerWith(const std::string& body);
  // The whole content of a file ("" when missing).
  std::string Read(const std::string& path);
  // The error file's lines without their CR LF.
  std::vector<std::string> ErrorLines();
  // The body of the last request posted ("" when none).
  std::string LastPosted() const;
  // The SOAPAction header of the last request posted ("" when none).
  std::string LastSoapAction() const;

  TempDir dir;
  TestEnv env;
  ReportedRun run;
};

}  // namespace vexorec

#endif  // VEXOREC_REC_TEST_REC_H_
