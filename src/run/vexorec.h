// The entry routine of a run.
#ifndef VEXOREC_RUN_VEXOREC_H_
#define VEXOREC_RUN_VEXOREC_H_

#include <string>
#include <vector>

#include "base/env.h"
#include "core/settings.h"

namespace vexorec {

// Runs one transaction for the command-line arguments (only the first 14
// are read). Returns the process exit status: 1 when another run of the same
// executable is active, else 0 whatever the outcome (the caller learns that
// from the result and error files).
int RunVexorec(Env* env, const std::vector<std::string>& args);

// The version banner and the build stamp (YYYYMMDD-hh:mm:ss).
std::string VersionBanner();
std::string BuildStamp();

// The start-up half of a run: instance guard aside, everything up to the
// settings derived from the parameter list. False when the run ends here
// (host too old, debug answer No, usage, version).
bool StartUp(RunContext& run, const std::vector<std::string>& args);

// The operation a run dispatches to: the first command flag that is set,
// in the order generate, authorize, deny, receive, cancel, emit, tables, meat
// types, domiciles, last emitted, query, receivers, issuer listing, trip
// change, contingency, receiver listing, authorizer listing.
enum class Operation {
  kNone,
  kGenerate,
  kAuthorize,
  kDeny,
  kReceive,
  kCancel,
  kEmit,
  kTables,
  kMeatTypes,
  kDomiciles,
  kLastEmitted,
  kQuery,
  kReceivers,
  kListing,
  kModifyTrip,
  kContingency,
  kReceiverListing,
  kAuthorizerListing
};
Operation ChooseOperation(const Settings& s);

// The second half: folders, file names, clean-up of the previous outputs,
// pre-checks and the dispatch to one operation.
void RunFilesAndDispatch(RunContext& run);

}  // namespace vexorec

#endif  // VEXOREC_RUN_VEXOREC_H_
