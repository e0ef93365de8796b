#include "wsaa/private_ticket_file.h"

namespace vexorec {

bool ReadPrivateTicketFile(Env* env, const std::string& path, std::string* data) {
  return env->ReadOwnFile(path, data);
}

bool WritePrivateTicketFile(Env* env, const std::string& path, const std::string& data) {
  return env->WriteFile(path, data, 0600);
}

}  // namespace vexorec
