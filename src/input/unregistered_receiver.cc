// SPDX-License-Identifier: Apache-2.0
#include "input/unregistered_receiver.h"

#include "base/text.h"
#include "input/input_record.h"

namespace vexorec {

namespace {

// Empty, or a number that is zero ("0", "00000000000").
bool EmptyOrZero(const std::string& text) {
  // Blank text trims to nothing and counts as zero; "0.0" does not, because of its point.
  const std::string value = TrimText(text);
  return value.find_first_not_of('0') == std::string::npos;
}

}  // namespace

bool IsAcceptedHeaderSize(size_t fields) {
  return fields == kHeaderFields || fields == kHeaderFieldsWithReceiver;
}

bool NamesUnregisteredReceiver(const InputRecord& header) {
  // The size test comes first: it guarantees that index 6 and index 17 (position 18, counted from
  // 1) exist.
  return header.size() == kHeaderFieldsWithReceiver && EmptyOrZero(header[6]) &&
         !IsEmptyText(header[kReceiverDocument - 1]);
}

}  // namespace vexorec
