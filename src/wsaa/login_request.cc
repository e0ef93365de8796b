// SPDX-License-Identifier: Apache-2.0
#include "wsaa/login_request.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "base/dos_error.h"
#include "core/output_files.h"
#include "core/own_files.h"
#include "core/params.h"
#include "wsaa/cert_files.h"
#include "wsaa/cms_signer.h"
#include "wsaa/key_file.h"
#include "wsaa/wsaa_call.h"

namespace vexorec {

namespace {

constexpr const char* kRequestFile = "pedido_ticket.xml";
constexpr const char* kSignedFile = "firmado.tmp";
constexpr const char* kCommandDump = "comando.bat";
// Held around the use of the two work files (see RequestTicket), in the
// user's private folder.
constexpr const char* kWorkLock = "pedido_ticket.lock";
constexpr int kSecretMode = 0600;
// The variable of the `openssl` program's environment that carries the
// certificate password.
constexpr char kPasswordVariable[] = "VEXOREC_KEY_PASSWORD";

constexpr const char* kDeleteAdvice =
    "\r\nPOR FAVOR BORRE MANUALMENTE LOS ARCHIVOS .CRT, .KEY y .TKT Y LUEGO REINTENTE LA "
    "OPERACI\xD3N";

std::string RightAligned(int number, int width) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%*d", width, number);
  return buf;
}

std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// True when the PKCS#12 file was changed after the certificate file was
// made; a missing file counts as older than any other.
bool Pkcs12IsNewer(Env* env, const std::string& pkcs12, const std::string& crt) {
  DateTime p12_time, crt_time;
  if (!env->ModTime(pkcs12, &p12_time)) return false;
  if (!env->ModTime(crt, &crt_time)) return true;
  return Digits17(p12_time) > Digits17(crt_time);
}

// Signs `tra` with the `openssl smime` program, which reads it on its
// standard input and writes the signed message on its standard output into
// *der: no file of the folder, which others may share, is opened by name
// on the way (the request and signed files stay the run's own record). The
// password reaches the program in its environment (-passin env:), which
// only the user can read, never on its command line. The dump in
// "comando.bat" shows the same command as one to run by hand on the record
// files, with "****" for the password.
bool SignWithCommand(RunContext& run, const CertFiles& files, const std::string& tra,
                     std::string* der) {
  Settings& s = run.s;
  std::vector<std::string> argv = {"openssl", "smime",   "-sign",    "-signer", files.crt,
                                   "-inkey",  files.key, "-outform", "DER",     "-nodetach"};
  std::string command = "openssl smime -sign -signer " + files.crt + " -inkey " + files.key +
                        " -outform DER -nodetach";
  EnvironmentAdditions secrets;
  if (!s.params.certificate_password.empty()) {
    argv.insert(argv.end(), {"-passin", std::string("env:") + kPasswordVariable});
    secrets.emplace_back(kPasswordVariable, s.params.certificate_password);
    command += " -passin pass:****";
  }
  command += " < " + std::string(kRequestFile) + " > " + kSignedFile;
  if (s.debug) AppendLine(run.env, kCommandDump, command);
  ProcessResult result = run.env->RunProcess(argv, tra, secrets);
  if (!secrets.empty()) OPENSSL_cleanse(secrets[0].second.data(), secrets[0].second.size());
  if (result.exit_code == 0) {
    *der = std::move(result.out);
    return true;
  }
  std::string text = "ERROR OPENSSL.EXE AL SOLICITAR TICKET DE ACCESO \r\n" +
                     RightAligned(result.exit_code, 5) + " " + ErrorText(result.exit_code) + "\r\n";
  if (result.exit_code == -1) text += "FALTA OPENSSL.EXE O NO ESTA EN EL PATH\r\n";
  if (result.exit_code == 2) {
    s.login_failure = WrongPasswordLine(s);
    text +=
        "ERROR DE CONTRASE\xD1"
        "A EN CERTIFICADO DIGITAL\r\n";
  }
  run.report.Warn(text + result.out + "\r\n" + result.err, s.version);
  return false;
}

// SignCms with the certificate and key files as Env::ReadOwnFile reads
// them: what is judged the user's own is what signs (kCertificateUnreadable
// or kKeyUnreadable when the file is missing or not the user's own).
SignResult SignOwnFiles(Env* env, const std::string& content, const CertFiles& files,
                        const std::string& password, std::string* der) {
  der->clear();
  std::string crt, key;
  if (!env->ReadOwnFile(files.crt, &crt, nullptr, kCertificateFileLimit)) {
    return SignResult::kCertificateUnreadable;
  }
  if (!env->ReadOwnFile(files.key, &key, nullptr, kCertificateFileLimit)) {
    return SignResult::kKeyUnreadable;
  }
  SignResult result = SignCmsPem(content, crt, key, password, der);
  OPENSSL_cleanse(key.data(), key.size());
  return result;
}

}  // namespace

std::string TicketTimeText(const DateTime& t, int utc_offset_minutes, int hours) {
  const int64_t at = InstantMs(t, utc_offset_minutes) + hours * 3600000LL;
  return FormatXsDateTime(AtOffset(at, kArgentinaUtcOffsetMinutes), kArgentinaUtcOffsetMinutes);
}

std::string BuildTra(const Settings& s, const std::string& generation_time,
                     const std::string& expiration_time) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
         "<loginTicketRequest version=\"1.0\">\r\n"
         "  <header>\r\n"
         "    <destination>" +
         s.endpoints.destination_dn + "</destination>\r\n" + "    <uniqueId>" +
         s.endpoints.unique_id + "</uniqueId>\r\n" + "    <generationTime>" + generation_time +
         "</generationTime>\r\n" + "    <expirationTime>" + expiration_time +
         "</expirationTime>\r\n" +
         "  </header>\r\n"
         "  <service>" +
         s.endpoints.service + "</service>\r\n" + "</loginTicketRequest>\r\n";
}

std::string SignerFailureText(SignResult result, const std::string& crt_file,
                              const std::string& key_file) {
  const int code = static_cast<int>(result);
  std::string text;
  switch (code) {
    case 2:
      text = "SIGNFILE: Error al abrir crt " + crt_file;
      break;
    case 3:
      text = "SIGNFILE: Error al abrir clave privada " + key_file;
      break;
    case 4:
      text = "SIGNFILE: Error al crear clave privada " + key_file;
      break;
    case 5:
      text = "SIGNFILE: Clave privada no se corresponde con el certificado";
      break;
    case 6:
      text = "SIGNFILE: Error al abrir archivo a firmar";
      break;
    case 7:
    case 8:
    case 9:
    case 11:
      text = "SIGNFILE: Error en archivo CMS " + RightAligned(code, 3);
      break;
    case 10:
      text = "SIGNFILE: Error creando archivo de salida";
      break;
    default:
      text = "SIGNFILE: Otros errores...:" + RightAligned(code, 3);
      break;
  }
  return text + kDeleteAdvice;
}

std::unique_ptr<FileLock> LockTicketWork(RunContext& run) {
  const std::string folder = run.env->PrivateFolder();
  if (folder.empty()) {
    run.report.Warn(NoPrivateFolderText(), run.s.version);
    return nullptr;
  }
  std::unique_ptr<FileLock> lock;
  if (!TakeOwnLock(run, folder + kWorkLock, &lock)) return nullptr;
  return lock;
}

bool RequestTicket(RunContext& run, const std::string& ticket_file, const std::string& cuit) {
  std::unique_ptr<FileLock> work_lock = LockTicketWork(run);
  if (!work_lock) return false;
  std::string answer;
  if (!RequestTicketAnswer(run, cuit, &answer)) return false;
  // A lost ticket costs WSAA's ten-minute refusal of a new login.
  WriteWhole(run.env, ticket_file, answer, kSecretMode, Sync::kDurable);
  return true;
}

bool RequestTicketAnswer(RunContext& run, const std::string& cuit, std::string* answer) {
  Settings& s = run.s;
  const CertFiles files = CertFileNames(s, cuit);
  const DateTime generation_now = run.env->Now();
  const std::string generation_time =
      TicketTimeText(generation_now, run.env->UtcOffsetMinutes(generation_now), -1);
  const DateTime expiration_now = run.env->Now();
  const std::string expiration_time =
      TicketTimeText(expiration_now, run.env->UtcOffsetMinutes(expiration_now), 1);

  // Derived files another user could have written are not used: the run
  // cuts its own from the certificate file in their place.
  const bool foreign_crt = ReportForeignFile(run, files.crt);
  const bool foreign_key = ReportForeignFile(run, files.key);
  if (foreign_crt || foreign_key || !run.env->FileExists(files.crt) ||
      !run.env->FileExists(files.key)) {
    if (!PrepareCertificateFiles(run, cuit)) return false;
  }
  if (Pkcs12IsNewer(run.env, s.params.certificate, files.crt)) {
    if (!PrepareCertificateFiles(run, cuit)) return false;
  }

  // Both ways sign the request text in memory (the `openssl` program
  // through its standard input and output) and send exactly those bytes;
  // the two work files are then only their record, never read back. The
  // caller holds the folder's work-file lock from before the request is
  // written until the answer is stored, so runs sharing the folder do not
  // overwrite each other's record. Both are 0600: a signed request can be
  // replayed to WSAA until it expires.
  const std::string tra = BuildTra(s, generation_time, expiration_time);
  if (!run.env->WriteFile(kRequestFile, tra, kSecretMode)) {
    run.report.Inform("NO SE PUDO CREAR PEDIDO_TICKET.XML", s.version);
    return false;
  }
  std::string signed_der;
  if (Upper(run.env->GetEnv("SOLICITARTKT")) == "OPENSSL") {
    if (!SignWithCommand(run, files, tra, &signed_der)) return false;
    run.env->WriteFile(kSignedFile, signed_der, kSecretMode);
  } else {
    SignResult result =
        SignOwnFiles(run.env, tra, files, s.params.certificate_password, &signed_der);
    if (result == SignResult::kSigned &&
        !run.env->WriteFile(kSignedFile, signed_der, kSecretMode)) {
      result = SignResult::kOutputUnwritable;
    }
    if (result != SignResult::kSigned) {
      // The key file is kept encrypted under the certificate password.
      if (result == SignResult::kNoPrivateKey) s.login_failure = WrongPasswordLine(s);
      run.report.Warn(SignerFailureText(result, files.crt, files.key), s.version);
      return false;
    }
  }
  // A key file an earlier version left unencrypted has just signed; from now
  // on it lies on disk under the certificate password.
  EncryptClearKeyFile(run.env, files.key, s.params.certificate_password);

  std::optional<std::string> wsaa_answer = CallWsaa(run, Base64(signed_der));
  // An answer that reads exactly "ERROR" is refused like a failed exchange
  // (whose box CallWsaa has shown), as it always has been.
  if (!wsaa_answer || *wsaa_answer == "ERROR") return false;
  *answer = std::move(*wsaa_answer);
  if (!s.debug) {
    run.env->DeleteFile(kSignedFile);
    run.env->DeleteFile(kRequestFile);
  }
  return true;
}

}  // namespace vexorec
