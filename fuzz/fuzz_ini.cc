// SPDX-License-Identifier: Apache-2.0
// A profile file of any content: the INI reader must end normally and give
// at most the longest value the profile API keeps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "input/ini_file.h"

using namespace vexorec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IniFile ini(std::string(reinterpret_cast<const char*>(data), size));
  for (const char* key : {"IP", "PUERTO", "USUARIO", "PASSWORD"}) {
    std::string value = ini.GetOr("CONEXION", key, "default");
    if (value.size() > IniFile::kMaxValue) std::abort();
  }
  ini.Get("conexion", "ip");
  ini.Get("", "");
  return 0;
}
