// SPDX-License-Identifier: Apache-2.0
#include "rec/pending_call.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "core/output_files.h"
#include "core/run_files.h"

namespace vexorec {

namespace {

constexpr const char* kHex = "0123456789ABCDEF";

// Letters, digits and '-' stay; any other byte becomes '_' and two hex digits, so "A/1" gives
// "A_2F1". As '_' itself is escaped to "_5F", two different keys never give the same text.
std::string FileKey(std::string_view key) {
  std::string out;
  for (char c : key) {
    const bool plain =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
    if (plain) {
      out += c;
    } else {
      // Where char is signed, a byte such as 0xC3 would be negative and index outside kHex; as
      // unsigned it gives 'C' and '3'.
      const unsigned char u = static_cast<unsigned char>(c);
      out += '_';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

// The record's fields in file order, by their names in the file.
const std::pair<const char*, std::string PendingCall::*> kFields[] = {
    {"operacion", &PendingCall::operation}, {"clave", &PendingCall::key},
    {"idReq", &PendingCall::request_id},    {"codRemito", &PendingCall::waybill_code},
    {"accion", &PendingCall::action},       {"huella", &PendingCall::fingerprint},
    {"hora", &PendingCall::time},
};

}  // namespace

// 64-bit FNV-1a, written as 16 hex digits. The result depends on the bytes alone, so a value saved
// by one run can be compared in a later one; changing the constants or the order of the two steps
// breaks that.
std::string Fingerprint(std::string_view text) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return digits;
}

// The same call gives the same name in a later run, which is how its record is found again. The
// action keeps an authorization and a denial of one waybill in separate files, ending in "_A" and
// "_D".
std::string PendingCallFile(const Settings& s, const std::string& cuit,
                            const std::string& server_type, const PendingCall& call) {
  return PendingCallFileOf(s, FileKey(cuit) + (server_type == "P" ? "_prod_" : "_test_") +
                                  FileKey(call.operation) + "_" + FileKey(call.key) +
                                  (call.action.empty() ? "" : "_" + FileKey(call.action)));
}

// Puts the file's base name straight after the private folder, which must therefore end with a
// separator. An empty result means there is no copy, and callers test for it.
std::string PendingCallCopy(Env* env, const std::string& file) {
  const std::string folder = env->PrivateFolder();
  if (folder.empty()) return "";
  const size_t slash = file.find_last_of("/\\");
  return folder + (slash == std::string::npos ? file : file.substr(slash + 1));
}

bool SavePendingCall(Env* env, const std::string& file, const PendingCall& call,
                     int* error_number) {
  std::string text;
  for (const auto& [name, field] : kFields) {
    // CR and LF in a value would start another field.
    text += std::string(name) + "=" + LineValue(call.*field) + "\r\n";
  }
  const std::string copy = PendingCallCopy(env, file);
  if (env->WriteFile(file, text, 0600, Sync::kDurable)) {
    // The durable main file already holds the record, so a failure of this second write is
    // ignored.
    if (!copy.empty()) env->WriteFile(copy, text, 0600);
    return true;
  }
  // A full or read-only output disk: the copy alone is the record.
  const int error = env->LastFileError();
  // `error` was taken before this write, so what the caller gets is the main file's error, and
  // only when both writes fail.
  if (!copy.empty() && env->WriteFile(copy, text, 0600, Sync::kDurable)) return true;
  *error_number = error;
  return false;
}

bool LoadPendingCall(Env* env, const std::string& file, PendingCall* call, bool* foreign) {
  std::string text;
  bool planted = false;
  const bool own = env->ReadOwnFile(file, &text, &planted);
  if (foreign) *foreign = planted;
  // A file flagged this way ends the load without trying the copy, and `*call` stays untouched.
  if (planted) return false;
  if (!own) {
    const std::string copy = PendingCallCopy(env, file);
    if (copy.empty() || !env->ReadOwnFile(copy, &text)) return false;
  }
  *call = PendingCall{};
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    // The first '=' splits the line, so a value may contain others.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    for (const auto& [name, field] : kFields) {
      if (line.compare(0, eq, name) == 0 && eq == std::char_traits<char>::length(name)) {
        (*call).*field = line.substr(eq + 1);
      }
    }
  }
  // A record without "operacion" counts as none, though `*call` has been overwritten by then.
  return !call->operation.empty();
}

// Both files must go: LoadPendingCall falls back to the copy, so one left behind would bring the
// dropped call back.
void DropPendingCall(Env* env, const std::string& file) {
  env->DeleteFile(file);
  const std::string copy = PendingCallCopy(env, file);
  if (!copy.empty()) env->DeleteFile(copy);
}

}  // namespace vexorec
