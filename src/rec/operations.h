// SPDX-License-Identifier: Apache-2.0
// The REC operations that a run dispatches to, one per command. Each takes
// the issuer's CUIT, the server type ("H" testing, "P" production), the debug
// flag and its own positions of the parameter list, leaves its outcome in the
// run's files, and returns its result record.
#ifndef VEXOREC_REC_OPERATIONS_H_
#define VEXOREC_REC_OPERATIONS_H_

#include <string>
#include <vector>

#include "core/settings.h"

namespace vexorec {

// What an operation returns. The dispatcher ignores it; tests read it.
// `evaluated` is false when the operation stopped before evaluating an
// answer (the record {false}); otherwise `values` holds the operation's
// record, position 1 first (for most operations a success flag "T"/"F"),
// and is empty for the queries, the cancellation and undetermined answers.
struct ResultRecord {
  bool evaluated = false;
  std::vector<std::string> values;
};

ResultRecord GenerateWaybill(RunContext& run, const std::string& cuit,
                             const std::string& server_type, bool debug);
ResultRecord EmitWaybill(RunContext& run, const std::string& cuit, const std::string& server_type,
                         bool debug, const std::string& waybill_code,
                         const std::vector<InputRecord>& headers);
// `action` is "A" (authorize) or "D" (deny).
ResultRecord AuthorizeWaybill(RunContext& run, const std::string& cuit,
                              const std::string& server_type, bool debug, const std::string& action,
                              const std::string& waybill_code);
ResultRecord RegisterReception(RunContext& run, const std::string& cuit,
                               const std::string& server_type, bool debug,
                               const std::string& reception_state, const std::string& waybill_code,
                               const std::string& receiver_category);
ResultRecord CancelWaybill(RunContext& run, const std::string& cuit, const std::string& server_type,
                           bool debug, const std::string& waybill_code);
// By `waybill_code`; when it is empty, by `request_id` (the idReq the
// waybill was generated with), which must be a number.
ResultRecord QueryWaybill(RunContext& run, const std::string& cuit, const std::string& server_type,
                          bool debug, const std::string& waybill_code,
                          const std::string& request_id = "");
ResultRecord QueryLastEmitted(RunContext& run, const std::string& cuit,
                              const std::string& server_type, bool debug,
                              const std::string& unused_type, const std::string& point_of_emission);
ResultRecord ListIssuerWaybills(RunContext& run, const std::string& cuit,
                                const std::string& server_type, bool debug,
                                const std::string& point_of_emission, const std::string& blank,
                                const std::string& first_date, const std::string& last_date);
// The trip fields come from the first header record (none: empty fields).
ResultRecord ModifyTrip(RunContext& run, const std::string& cuit, const std::string& server_type,
                        bool debug, const std::string& waybill_code,
                        const std::vector<InputRecord>& headers);
// `contingency_type` must be a number; the observation comes from the file
// vexocont.txt of the input folder.
ResultRecord ReportContingency(RunContext& run, const std::string& cuit,
                               const std::string& server_type, bool debug,
                               const std::string& waybill_code,
                               const std::string& contingency_type);
// Reception state ACE, ACP, NAC or PEN (empty: PEN); dates YYYYMMDD, both
// or none; an optional issuer CUIT filter.
ResultRecord ListReceiverWaybills(RunContext& run, const std::string& cuit,
                                  const std::string& server_type, bool debug,
                                  const std::string& reception_state, const std::string& first_date,
                                  const std::string& last_date, const std::string& issuer_cuit);
// Role TIT or DEP (empty: TIT), authorization state PE, AU or RE (empty: PE),
// dates "YYYYMMDD-YYYYMMDD" or empty, an optional issuer CUIT filter.
ResultRecord ListAuthorizerWaybills(RunContext& run, const std::string& cuit,
                                    const std::string& server_type, bool debug,
                                    const std::string& role, const std::string& authorization_state,
                                    const std::string& dates, const std::string& issuer_cuit);
ResultRecord DumpReferenceTables(RunContext& run, const std::string& cuit,
                                 const std::string& server_type, bool debug);
ResultRecord QueryMeatTypes(RunContext& run, const std::string& meat_group, const std::string& cuit,
                            const std::string& server_type, bool debug);
ResultRecord QueryDomiciles(RunContext& run, const std::string& domicile_cuit,
                            const std::string& cuit, const std::string& server_type, bool debug);
ResultRecord QueryReceivers(RunContext& run, const std::string& receiver_cuit,
                            const std::string& cuit, const std::string& server_type, bool debug);

}  // namespace vexorec

#endif  // VEXOREC_REC_OPERATIONS_H_
