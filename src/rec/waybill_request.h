// SPDX-License-Identifier: Apache-2.0
// Pieces of the waybill requests shared by generation and emission: the
// positions of an input record and the trip block.
#ifndef VEXOREC_REC_WAYBILL_REQUEST_H_
#define VEXOREC_REC_WAYBILL_REQUEST_H_

#include <string>

#include "core/settings.h"
#include "rec/exchange.h"

namespace vexorec {

// Position `n` (1-based) of a record; "" when the record is shorter (a
// record the reader rejected may be).
const std::string& Field(const InputRecord& record, int n);

// The trip block from header positions 10 to 14: "<viaje>" at 12, carrier's
// CUIT, driver's CUIT (left out when empty), trip start date written
// YYYY-MM-DD, distance, "<vehiculo>" with the number plate (trimmed) at 18,
// closing tags; lines inside at 15.
void AppendTripBlock(RequestLines& lines, const InputRecord& header);

}  // namespace vexorec

#endif  // VEXOREC_REC_WAYBILL_REQUEST_H_
