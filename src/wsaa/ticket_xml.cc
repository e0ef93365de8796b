// SPDX-License-Identifier: Apache-2.0
#include "wsaa/ticket_xml.h"

#include <array>
#include <string_view>

#include "core/params.h"

namespace vexorec {

namespace {

// Turns the XML of a stored WSAA answer into name and value pairs, dumps them, and passes on those
// whose upper-cased names the filter accepts.
bool KeptForTicket(const std::string& name) {
  static constexpr std::array<std::string_view, 7> kNames = {
      "FAULTCODE", "FAULTSTRING", "GENERATIONTIME", "EXPIRATIONTIME", "DESTINATION",
      "TOKEN",     "SIGN"};
  for (std::string_view kept : kNames) {
    if (name == kept) return true;
  }
  return false;
}

}  // namespace

ResponsePairs ReadTicketXml(RunContext& run, const std::string& xml, const std::string& kind) {
  ResponsePairs all = WalkXml(xml);
  // Comes before the filter, so the dump shows the whole document whatever the kind.
  DumpPairs(run, all);
  ResponsePairs kept;
  if (Upper(kind) != "TA") return kept;
  for (auto& pair : all) {
    if (KeptForTicket(pair.first)) kept.push_back(std::move(pair));
  }
  return kept;
}

}  // namespace vexorec
