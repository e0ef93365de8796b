// SPDX-License-Identifier: Apache-2.0
// The event and observation boxes that the receiver-side operations
// (authorization, reception) show before their outcome.
#ifndef VEXOREC_REC_EVENTS_H_
#define VEXOREC_REC_EVENTS_H_

#include "core/settings.h"
#include "soap/xml_pairs.h"

namespace vexorec {

// Unless silent: when a pair whose name begins with DESCRIPCION exists, the
// box "EVENTO : " + first CODIGO* value + "\r\n" + that description; then,
// after the first ARRAYOBSERVACIONES pair, one box "OBSERVACION : code\r\n
// description" per CODIGO pair directly followed by a DESCRIPCION pair, to
// the end of the list. Nothing is written to any file.
void ShowEventAndObservations(RunContext& run, const ResponsePairs& pairs);

// Appends to the run's observations file (vexoobse.txt) one line
// "code - description" for the answer's event (the CODIGO and DESCRIPCION
// pairs right after an EVENTO pair) and one for each observation (the
// CODIGO pairs directly followed by a DESCRIPCION pair inside the list that
// follows an ARRAYOBSERVACIONES pair), in answer order. An answer without
// them writes nothing, so the file exists only when AFIP said something.
void WriteEventsAndObservations(RunContext& run, const ResponsePairs& pairs);

}  // namespace vexorec

#endif  // VEXOREC_REC_EVENTS_H_
