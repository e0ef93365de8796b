// SPDX-License-Identifier: Apache-2.0
#include "base/load_restrictions.h"

namespace vexorec {

bool RestrictLibrarySearch() { return true; }

}  // namespace vexorec
