// SPDX-License-Identifier: Apache-2.0
#include "wsaa/shared_ticket.h"

#include <cstdlib>

#include "base/digest.h"
#include "wsaa/private_ticket_file.h"

namespace vexorec {

namespace {

// Keeps one ticket answer per certificate and mode in a text file: a fixed first line, a line with
// the refusal instant, then the answer unchanged. The place is worked out first, and its file name
// goes to both load and save. Those return false on an empty name, so a user without a private
// folder just has no store.
constexpr const char* kMagic = "vexorec-ticket 1\n";
constexpr const char* kRefusedAt = "refused-at ";

}  // namespace

SharedTicketPlace SharedTicketPlaceFor(Env* env, const std::string& certificate_file,
                                       const std::string& server_type) {
  std::string certificate;
  if (!env->ReadFile(certificate_file, &certificate, kCertificateFileLimit)) return {};
  // Hashing the content lets a moved or renamed copy of the certificate find the same store.
  const std::string digest = Sha256Hex(certificate);
  const std::string folder = env->PrivateFolder();
  if (digest.empty() || folder.empty()) return {};
  const std::string file =
      folder + "ticket_" + digest + (server_type == "P" ? "_prod.tkt" : "_test.tkt");
  return {file, file + ".lock"};
}

bool LoadSharedTicket(Env* env, const std::string& file, SharedTicket* out) {
  *out = SharedTicket{};
  std::string data;
  if (file.empty() || !ReadPrivateTicketFile(env, file, &data)) return false;
  const std::string magic = kMagic, refused = kRefusedAt;
  const size_t line_end = data.find('\n', magic.size());
  // The first compare must come first: its match proves that data reaches magic.size(), past which
  // the last compare would throw out_of_range.
  if (data.compare(0, magic.size(), magic) != 0 || line_end == std::string::npos ||
      data.compare(magic.size(), refused.size(), refused) != 0) {
    return false;
  }
  out->refused_at_ms = std::strtoll(data.c_str() + magic.size() + refused.size(), nullptr, 10);
  out->answer = data.substr(line_end + 1);
  return true;
}

bool SaveSharedTicket(Env* env, const std::string& file, const SharedTicket& ticket) {
  if (file.empty()) return false;
  return WritePrivateTicketFile(env, file,
                                std::string(kMagic) + kRefusedAt +
                                    std::to_string(ticket.refused_at_ms) + "\n" + ticket.answer);
}

}  // namespace vexorec
