// SPDX-License-Identifier: Apache-2.0
#include "run/vexorec.h"

#include <cstdio>
#include <new>

#include "build_info.h"
#include "core/params.h"
#include "run/error_log.h"
#include "run/run_reporter.h"

namespace vexorec {

namespace {

// A number right-aligned in 10 characters.
std::string Str10(long n) {
  // Pads to at least 10 characters and never cuts: 7601 becomes six spaces and "7601". The longest
  // 64-bit long takes 20 characters, so 32 bytes leave room for the terminator.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%10ld", n);
  return buf;
}

std::string HostVersionLines(const HostVersion& v) {
  return "MAYOR: " + Str10(v.major) + "\r\nMENOR: " + Str10(v.minor) +
         "\r\nBUILD: " + Str10(v.build) + "\r\nPLATAFORMA: " + Str10(v.platform) +
         "\r\nSERVICE PACK: " + v.service_pack;
}

// Lowest major version accepted: 3 passes and 2 is refused, unless NOVERSIONCHECK skips the check.
constexpr long kMinimumHostMajor = 3;

constexpr char kOutOfMemoryText[] = "MEMORIA INSUFICIENTE PARA COMPLETAR LA OPERACION";

std::string DebugParameterText(const Settings& s) {
  // Indexed by position minus one, so the entries must stay in step with the loop bound of 11. A
  // null label leaves its position out of the box, as for position 2.
  static const char* const kLabels[] = {"MODO                : ", nullptr,
                                        "CERTIFICADO         : ", "MODO SILENCIOSO     : ",
                                        "PATH ENTRADA        : ", "PATH SALIDA         : ",
                                        "PASSWORD CERTIF.    : ", "COMANDO             : ",
                                        "CONS.NRO. COMP./CUIT: ", "CONSULTA TIPO COMP. : ",
                                        "CONSULTA P.V. COMP. : "};
  std::string text;
  for (int pos = 1; pos <= 11; ++pos) {
    if (!kLabels[pos - 1]) continue;
    std::string value = Position(s, pos);
    // The certificate password is a secret: the box names it without
    // showing it.
    if (pos == 7 && !value.empty()) value = "****";
    text += std::string(kLabels[pos - 1]) + value + "\r\n";
  }
  return text;
}

std::string UsageText() {
  return "\r\nSINTAXIS DE USO:\r\nvexorec [modo uso],[reservado],[archivo certificado],[modo "
         "silencioso],\r\n[path archivos de entrada],[path archivos de "
         "salida],[transaccion],[tipo comprobante,punto de venta,n\xFAmero]\r\n\r\nModo de uso: "
         "0=prueba  1=producci\xF3n  DEFAULT=0\r\nArchivo Certificado: DEFAULT=certif.pfx\r\nModo "
         "silencioso: S=si  N=no  DEFAULT=S\r\nPath archivos de entrada: DEFAULT=carpeta "
         "corriente\r\nPath archivos de salida: DEFAULT=carpeta corriente\r\nVERSION " +
         VersionBanner() + "\r\nCOMPILACION " + BuildStamp() + "\r\n";
}

// Hidden hook for tests of the runtime error log: VEXOREC_SELFTEST makes the
// real binary fail on purpose at a chosen point.
void SelfTest(RunContext& run, const std::string& when) {
  // The value is a point's prefix plus the error to raise: "early:x" does nothing at "late:" and
  // raises "x" at "early:". Unset or empty, the hook does nothing.
  std::string what = run.env->GetEnv("VEXOREC_SELFTEST");
  if (what.empty() || what.rfind(when, 0) != 0) return;
  RaiseSelfTestError(run, what.substr(when.size()));
}

}  // namespace

std::string VersionBanner() {
  // Expects YYYYMMDD and rearranges it by offset to DD/MM/YYYY; a text shorter than six characters
  // would make substr throw.
  const std::string date = VEXOREC_BUILD_DATE;
  return std::string("VEXOREC ") + VEXOREC_VERSION + " " + date.substr(6, 2) + "/" +
         date.substr(4, 2) + "/" + date.substr(0, 4);
}

std::string BuildStamp() { return std::string(VEXOREC_BUILD_DATE) + "-" + VEXOREC_BUILD_TIME; }

bool StartUp(RunContext& run, const std::vector<std::string>& args) {
  Settings& s = run.s;
  // The whole value must be SI in either case: "si" turns debug on, "SIX" does not. NOVERSIONCHECK
  // below is matched by prefix instead, so "SIEMPRE" counts there.
  s.debug = Upper(run.env->GetEnv("DEBUG")) == "SI";
  SelfTest(run, "early:");
  s.version = VersionBanner();
  s.host_version = run.env->GetHostVersion();
  if (s.debug) run.report.Inform(HostVersionLines(s.host_version), s.version);
  if (Upper(run.env->GetEnv("NOVERSIONCHECK")).rfind("SI", 0) != 0 &&
      s.host_version.major < kMinimumHostMajor) {
    run.report.Warn("VERSION DE SISTEMA OPERATIVO NO SOPORTADA\r\nVERSION DETECTADA:\r\n" +
                        HostVersionLines(s.host_version),
                    s.version);
    return false;
  }
  s.default_punto_emision = run.env->GetEnv("vexoptovtarec");
  s.password_file = Trim(run.env->GetEnv("VEXOREC_PASSWORD_FILE"));
  if (s.debug) run.report.Inform("MODO DEBUG", "");

  // The positions must be split before the debug box, the usage and version checks and
  // ApplyParameters, which all work from these settings.
  s.params.joined = JoinArguments(args);
  s.params.positions = SplitParameters(s.params.joined);
  // The question is put only in debug mode and with a non-empty list; otherwise the && chain stops
  // before Ask. The caption literal is split after \xBF because the C that follows is a hex digit
  // and would be taken into the escape.
  if (!s.params.joined.empty() && s.debug &&
      !run.report.Ask(DebugParameterText(s),
                      "DEBUG... \xBF"
                      "CONTINUA?")) {
    return false;
  }
  if (AsksUsage(s)) {
    run.report.Inform(UsageText(),
                      "VEXOREC  VERSION " + s.version + "  COMPILACION " + BuildStamp());
    return false;
  }
  if (AsksVersion(s)) {
    run.report.Inform("\r\nVERSION " + s.version + "\r\nCOMPILACION " + BuildStamp() + "\r\n",
                      "VERSION " + s.version + "  COMPILACION " + BuildStamp());
    return false;
  }
  ApplyParameters(s);
  SelfTest(run, "late:");
  return true;
}

int RunVexorec(Env* env, const std::vector<std::string>& args) {
  ReportedRun run(env);
  // The error log is given a pointer to a local object, so it is cleared again before this
  // function returns.
  SetErrorLogRun(&run);
  // Stays as it is when StartUp returns false: usage, version, a refused host and a debug No all
  // exit with kExitDone.
  int status = kExitDone;
  try {
    if (StartUp(run, args)) status = RunFilesAndDispatch(run);
  } catch (const std::bad_alloc&) {
    // The memory the run needed could not be had: said as an outcome, not
    // left to the runtime-error handler. What was sent before is unknown
    // to the caller, as after a line that could not be written.
    run.report.Warn(kOutOfMemoryText, run.s.version);
    // Keeps nothing if memory ran out before the run named its error file; the box and the status
    // still tell it.
    run.report.ErrorLine(kOutOfMemoryText);
    status = kExitUnrecorded;
  }
  // The TLS sessions of the run's exchanges, for the next run.
  env->SaveTlsSessions();
  SetErrorLogRun(nullptr);
  return status;
}

}  // namespace vexorec
