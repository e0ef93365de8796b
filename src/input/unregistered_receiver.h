// SPDX-License-Identifier: Apache-2.0
// The header fields of a receiver outside AFIP's meat registry (one that
// has no CUIT category there): after the 17 positions every header has, a
// header may carry seven more, the receiver's document and name and the
// free address the load goes to instead of a registered domicile code.
// Both readers and the generation take the positions from here.
#ifndef VEXOREC_INPUT_UNREGISTERED_RECEIVER_H_
#define VEXOREC_INPUT_UNREGISTERED_RECEIVER_H_

#include <cstddef>

#include "core/settings.h"

namespace vexorec {

// Header positions (1-based) of the receiver outside the registry, in the
// order of the record and of AFIP's request.
enum UnregisteredReceiverField : int {
  kReceiverDocument = 18,     // documentoReceptor: the document's number (DNI, CUIT...)
  kReceiverName = 19,         // denomReceptor
  kDestinationStreet = 20,    // domDestinoCalle
  kDestinationNumber = 21,    // domDestinoNumero
  kDestinationPostCode = 22,  // domDestinoCp
  kDestinationLocality = 23,  // domDestinoLoc
  kDestinationProvince = 24,  // domDestinoIdPcia: a code of consultarProvincias
};

// Number of texts of a header record that carries the seven fields.
constexpr size_t kHeaderFieldsWithReceiver = 24;

// True for the sizes of an accepted header record: 17, or 24 with the
// receiver outside the registry. A record of any other size is refused as
// today, so that a file whose columns slipped is never sent.
bool IsAcceptedHeaderSize(size_t fields);

// True when `header` names a receiver outside the registry: it carries
// the seven fields, its receiver CUIT (position 7) is empty or zero, and
// the receiver's document (position 18) is not empty. A header whose
// receiver has a CUIT is a waybill to a registered receiver, whatever the
// seven fields hold (an ERP may export them empty or filled for everyone).
bool NamesUnregisteredReceiver(const InputRecord& header);

}  // namespace vexorec

#endif  // VEXOREC_INPUT_UNREGISTERED_RECEIVER_H_
