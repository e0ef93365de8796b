// SPDX-License-Identifier: Apache-2.0
#include "rec/waybill_request.h"

#include "core/output_files.h"
#include "rec/response_reader.h"

namespace vexorec {

// Writes the trip block from header positions read through Field. Field returns a reference,
// either into the record, which must outlive it, or to one static empty string when n is below 1
// or past the end, so a short record gives empty values instead of a read out of bounds.
const std::string& Field(const InputRecord& record, int n) {
  static const std::string kEmpty;
  return n >= 1 && static_cast<size_t>(n) <= record.size() ? record[n - 1] : kEmpty;
}

void AppendTripBlock(RequestLines& lines, const InputRecord& header) {
  lines.Line(12, "<viaje>");
  lines.Element(15, "cuitTransportista", Field(header, 10));
  lines.ElementUnlessEmpty(15, "cuitConductor", Field(header, 11));
  lines.Element(15, "fechaInicioViaje", IsoDate(Field(header, 12)));
  lines.Element(15, "distanciaKm", Field(header, 13));
  lines.Line(15, "<vehiculo>");
  lines.Element(18, "dominioVehiculo", TrimText(Field(header, 14)));
  lines.Line(15, "</vehiculo>");
  lines.Line(12, "</viaje>");
}

}  // namespace vexorec
