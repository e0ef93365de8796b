#include "base/load_restrictions.h"

namespace vexorec {

bool RestrictLibrarySearch() { return true; }

}  // namespace vexorec
