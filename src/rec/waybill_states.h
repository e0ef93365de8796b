// SPDX-License-Identifier: Apache-2.0
// The lines of a waybill's history of states.
#ifndef VEXOREC_REC_WAYBILL_STATES_H_
#define VEXOREC_REC_WAYBILL_STATES_H_

#include <cstddef>
#include <string>

#include "soap/xml_pairs.h"

namespace vexorec {

// The pairs of a consultarEstadosRemito answer: those of every REC answer
// (IsRecElementName) and the states' FECHA, which no other answer gives
// (the header's fecha comes before the answer and is never read).
ResponsePairs HistoryPairs(const std::string& response);

// One line per state of the ARRAYESTADOS list of a consultarEstadosRemito
// answer, in the answer's order: the state, its date, the CUIT and the
// name of the user who changed it (ESTADO, FECHA, CUITUSUARIO,
// DESCUSUARIO), each through FieldValue, joined with "," and ended by CR
// LF; a missing field is empty. Pairs after the list's states end it. ""
// for no list or an empty one. `count` receives the number of lines.
std::string StateLines(const ResponsePairs& pairs, size_t* count);

}  // namespace vexorec

#endif  // VEXOREC_REC_WAYBILL_STATES_H_
