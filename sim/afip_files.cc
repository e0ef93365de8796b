// SPDX-License-Identifier: Apache-2.0
#include "afip_files.h"

#include "state.h"

namespace afipsim {

bool LoadAfipFiles(const std::string& dir, AfipFiles* out, std::string* error) {
  struct Slot {
    const char* name;
    std::string AfipFiles::*member;
  };
  // Read in this order, and the first failure ends the call: if RemCarneService.wsdl is missing,
  // login_wsdl is already filled and rec_schema is untouched.
  static const Slot kSlots[] = {{"LoginCms.wsdl", &AfipFiles::login_wsdl},
                                {"RemCarneService.wsdl", &AfipFiles::rec_wsdl},
                                {"RemCarneService.xsd", &AfipFiles::rec_schema}};
  for (const Slot& s : kSlots) {
    std::string& text = out->*s.member;
    if (dir.empty()) {
      text = std::string(EmbeddedAfipFile(s.name));
    } else if (!ReadFile(dir + "/" + s.name, &text)) {
      // Emptying the text sends a failed read down the same path as an empty file: both are
      // refused below.
      text.clear();
    }
    if (text.empty()) {
      *error = "cannot read " + (dir.empty() ? std::string("the built-in ") : dir + "/") + s.name;
      return false;
    }
  }
  return true;
}

}  // namespace afipsim
