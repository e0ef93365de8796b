// SPDX-License-Identifier: Apache-2.0
// What every Env shares: the defaults of a write in parts and of a read
// back of the user's own file, and the current instant.
#include "base/env.h"

namespace vexorec {

bool Env::WriteFileParts(const std::string& path, std::initializer_list<std::string_view> parts,
                         int mode, Sync sync) {
  size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string data;
  data.reserve(size);
  for (std::string_view part : parts) data.append(part);
  return WriteFile(path, data, mode, sync);
}

bool Env::AppendOwnFile(const std::string& path, const std::string& data, int mode, Sync sync,
                        bool /*first*/, bool* foreign) {
  *foreign = false;
  return AppendFile(path, data, mode, sync);
}

int64_t CurrentInstantMs(Env* env) {
  const DateTime now = env->Now();
  return InstantMs(now, env->UtcOffsetMinutes(now));
}

bool Env::ReadOwnFileBounded(const std::string& path, std::string* out, size_t max_bytes,
                             bool* planted) {
  if (planted) *planted = false;
  return ReadFileBounded(path, out, max_bytes);
}

}  // namespace vexorec
