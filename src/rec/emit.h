// SPDX-License-Identifier: Apache-2.0
// Emission of a waybill generated earlier.
#ifndef VEXOREC_REC_EMIT_H_
#define VEXOREC_REC_EMIT_H_

#include <string>
#include <vector>

#include "core/settings.h"

namespace vexorec {

// The body lines of the emission request: the waybill code and, when a
// header record was read, the trip block of the first one (its trip date as
// read).
std::string EmitBody(const std::string& waybill_code, const std::vector<InputRecord>& headers);

}  // namespace vexorec

#endif  // VEXOREC_REC_EMIT_H_
