// SPDX-License-Identifier: Apache-2.0
// POSIX terminals take UTF-8: nothing to change.
#include "console.h"

namespace afipsim {

void ShowUtf8OnConsole() {}

}  // namespace afipsim
