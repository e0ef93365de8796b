// What every Env shares: the default of a write in parts.
#include "base/env.h"

namespace vexorec {

bool Env::WriteFileParts(const std::string& path, std::initializer_list<std::string_view> parts,
                         int mode) {
  size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string data;
  data.reserve(size);
  for (std::string_view part : parts) data.append(part);
  return WriteFile(path, data, mode);
}

}  // namespace vexorec
