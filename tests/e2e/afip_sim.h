// SPDX-License-Identifier: Apache-2.0
// A running afip-sim for end-to-end tests: started on a free loopback port
// with its own state folder, stopped when the object goes away.
#ifndef VEXOREC_TESTS_E2E_AFIP_SIM_H_
#define VEXOREC_TESTS_E2E_AFIP_SIM_H_

#include <map>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

class AfipSim {
 public:
  // Starts `afip-sim serve` with the extra arguments and waits until it
  // has printed READY. The simulator speaks AFIP's TLS (`--tls-profile
  // afip`) unless the arguments name a profile or VEXOREC_E2E_TLS_PROFILE
  // names another.
  explicit AfipSim(const std::vector<std::string>& extra_args = {});
  ~AfipSim();

  bool ok() const { return pid_ > 0 && !wsaa_url_.empty(); }
  const std::string& wsaa_url() const { return wsaa_url_; }
  const std::string& rec_url() const { return rec_url_; }
  const std::string& ca_file() const { return ca_file_; }
  const std::string& state() const { return state_.path(); }

  // Issues a PKCS#12 certificate for `cuit` (valid from 2026-01-01) into
  // `out`, protected by `password`.
  bool IssueCert(const std::string& cuit, const std::string& alias, const std::string& out,
                 const std::string& password, const std::string& represents = "");

  // Runs `afip-sim fault ...` against this simulator.
  bool Fault(const std::vector<std::string>& args);

  // The simulator's counters (`afip-sim counters`: connections,
  // full_handshakes, resumed_handshakes, dhe_, rsa_, ecdhe_ and
  // tls13_handshakes, soap_requests); empty when they
  // cannot be read. The reading call itself is one more connection with a
  // full handshake, counted in the figures of the next reading.
  std::map<std::string, long> Counters();

  // The environment that points vexorec at this simulator.
  std::map<std::string, std::string> ClientEnv() const;

 private:
  Folder state_;
  int pid_ = -1;
  std::string wsaa_url_;
  std::string rec_url_;
  std::string ca_file_;
};

}  // namespace e2e

#endif  // VEXOREC_TESTS_E2E_AFIP_SIM_H_
