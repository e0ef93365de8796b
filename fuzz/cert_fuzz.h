// SPDX-License-Identifier: Apache-2.0
// What the vexorec-cert fuzz targets share: a working folder holding a
// password file and a matching certificate and key, and a run of the tool
// that must end with one of its exit codes.
#ifndef VEXOREC_FUZZ_CERT_FUZZ_H_
#define VEXOREC_FUZZ_CERT_FUZZ_H_

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "base/test_env.h"
#include "cert/cert_tool.h"
#include "wsaa/test_pki.h"

namespace vexorec {

// The password every fuzzed file is opened with ("clave.txt").
inline const char* const kCertFuzzPassword = "clave";

// The tool accepts files asking for up to kMaxIterations, seconds of work
// each: the fuzzer keeps to inputs that ask for less.
inline constexpr uint64_t kCertFuzzIterations = 100000;

// The working folder, made once: clave.txt, mine.crt and mine.key (the
// unencrypted key of mine.crt).
inline void PrepareCertFuzzFolder() {
  static TempDir dir;  // the working folder, removed at exit
  static bool prepared = [] {
    TestEnv env;
    const TestPki& pki = SharedTestPki();
    env.WriteFile("clave.txt", std::string(kCertFuzzPassword) + "\n", 0600);
    env.WriteFile("mine.crt", pki.certificate_pem, 0644);
    env.WriteFile("mine.key", pki.key_pem, 0600);
    return true;
  }();
  (void)prepared;
}

// Writes `bytes` as `name` and runs the tool once for each argument list;
// aborts when a run ends with a code the tool does not have. WSAA cannot be
// reached, and no terminal answers.
inline void RunCertToolOn(const std::string& name, const std::string& bytes,
                          const std::vector<std::vector<std::string>>& runs) {
  PrepareCertFuzzFolder();
  TestEnv env;
  env.http = [](const HttpRequest&) {
    HttpResponse r;
    r.unreachable = true;
    r.error = "Could not connect";
    return r;
  };
  env.WriteFile(name, bytes, 0600);
  for (const std::vector<std::string>& args : runs) {
    std::ostringstream out, err;
    const int code = RunCertTool(&env, args, out, err, nullptr);
    if (code < kCertExitOk || code > kCertExitNoAnswer) std::abort();
  }
}

}  // namespace vexorec

#endif  // VEXOREC_FUZZ_CERT_FUZZ_H_
