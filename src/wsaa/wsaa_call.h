// SPDX-License-Identifier: Apache-2.0
// The loginCms call of AFIP's authentication service WSAA.
#ifndef VEXOREC_WSAA_WSAA_CALL_H_
#define VEXOREC_WSAA_WSAA_CALL_H_

#include <optional>
#include <string>

#include "core/settings.h"

namespace vexorec {

// Target namespace of the loginCms element.
inline constexpr const char* kWsaaNamespace = "http://wsaa.view.sua.dvadac.desein.afip.gov";

// The SOAP envelope that carries the base64 text of the signed request,
// one line per item, each ended by CR LF.
std::string LoginCmsEnvelope(const std::string& cms_base64);

// Posts the envelope to wsaa_url and returns WSAA's answer (whatever the
// HTTP status) with its entities decoded and every "><" broken by CR LF, so
// that the escaped ticket inside it becomes ordinary markup. Nothing, after
// its box, when the exchange failed or the answer was empty.
std::optional<std::string> CallWsaa(RunContext& run, const std::string& cms_base64);

}  // namespace vexorec

#endif  // VEXOREC_WSAA_WSAA_CALL_H_
