// SPDX-License-Identifier: Apache-2.0
// Generation of a waybill from the waybill input record: the request's
// variant, the testing overrides and the body lines.
#ifndef VEXOREC_REC_GENERATE_H_
#define VEXOREC_REC_GENERATE_H_

#include <string>
#include <vector>

#include "base/datetime.h"
#include "core/settings.h"

namespace vexorec {

// "generarRemitoImporte" when the numeric value of header position 17 is
// above 0, else "generarRemito"; for a header that names a receiver
// outside AFIP's registry (input/unregistered_receiver.h),
// "generarRemitoRecNoCategImporte" and "generarRemitoRecNoCateg".
std::string GenerateOperation(const InputRecord& header);

// Testing servers: position 15 becomes YYMMDD, the seconds since midnight
// (rounded, 5 digits) and position 2 (4 digits), and position 12 becomes
// today as YYYYMMDD. The record is filled up to 17 positions first.
void ApplyTestingOverrides(InputRecord& header, const DateTime& now);

// The body lines of the generation request: idReq, the waybill with its
// parties (a receiver outside the registry by document, name and address),
// the trip block, the goods (numbered from 1) and, with an amount,
// importeCot. Values are trimmed only where the request requires it.
std::string GenerateBody(const InputRecord& header, const std::vector<InputRecord>& items);

}  // namespace vexorec

#endif  // VEXOREC_REC_GENERATE_H_
