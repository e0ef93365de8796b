// SPDX-License-Identifier: Apache-2.0
#include "cert/cert_tool.h"

#include <cstdint>
#include <map>

#include <openssl/crypto.h>

#include "base/read_limits.h"
#include "base/utf8.h"
#include "cert/advice.h"
#include "cert/cuit.h"
#include "cert/inspect.h"
#include "cert/iteration_count.h"
#include "cert/login_check.h"
#include "cert/material.h"
#include "versions.h"
#include "wsaa/openssl_util.h"

namespace vexorec {

namespace {

constexpr const char* kUsageEs =
    "uso:\n"
    "  vexorec-cert request --cuit CUIT --org EMPRESA --alias ALIAS [--out-dir CARPETA]\n"
    "  vexorec-cert pfx --key ALIAS.key --cert ALIAS.crt --out certif.pfx [--force]\n"
    "  vexorec-cert show ARCHIVO [--key ALIAS.key]\n"
    "  vexorec-cert check --mode 0|1 ARCHIVO [--key ALIAS.key] [--out-dir CARPETA]\n"
    "  vexorec-cert --version\n"
    "opciones de todos: --lang es|en, --password-file ARCHIVO (si no, se pregunta en el "
    "terminal)\n"
    "salida: 0 bien, 1 el certificado tiene un problema, 2 uso incorrecto, 3 archivo ilegible "
    "o contraseña incorrecta, 4 WSAA no respondió\n";
// Must list the same commands, options and exit codes as the Spanish text above, since Usage
// prints just one of the two.
constexpr const char* kUsageEn =
    "usage:\n"
    "  vexorec-cert request --cuit CUIT --org COMPANY --alias ALIAS [--out-dir FOLDER]\n"
    "  vexorec-cert pfx --key ALIAS.key --cert ALIAS.crt --out certif.pfx [--force]\n"
    "  vexorec-cert show FILE [--key ALIAS.key]\n"
    "  vexorec-cert check --mode 0|1 FILE [--key ALIAS.key] [--out-dir FOLDER]\n"
    "  vexorec-cert --version\n"
    "options of all: --lang es|en, --password-file FILE (else asked on the terminal)\n"
    "exit: 0 fine, 1 the certificate has a problem, 2 wrong usage, 3 unreadable file or wrong "
    "password, 4 WSAA did not answer\n";

// Input files are read whole; none of the tool's files comes near this.
constexpr int64_t kMaxInputBytes = 4 * 1024 * 1024;
// The longest value of a subject entry a certificate takes, in characters.
constexpr long kMaxNameChars = 64;

// The command line: the subcommand, its file arguments and its options.
struct Command {
  // The first argument that is neither an option nor the value of one.
  std::string name;
  // The remaining plain arguments in their order; show and check insist on exactly one.
  std::vector<std::string> files;
  // Keyed without the leading "--". A repeated option keeps its last value, and a flag such as
  // --force is stored as "yes", so a test for empty tells whether it was given.
  std::map<std::string, std::string> options;

  // An option left out and one given an empty value look the same to the caller. That is why the
  // subcommands test for empty to find a missing option. The lookup uses find, as operator[] would
  // insert an entry and cannot be used on a const map.
  std::string Option(const std::string& key) const {
    auto it = options.find(key);
    return it == options.end() ? "" : it->second;
  }
};

// Holds the state of one run of the tool. cmd_ is filled by Run and never cleared, so an object is
// meant for a single Run: a second would still see the files and options of the first.
class Tool {
 public:
  // Nothing passed here is owned: env, prompt and both streams must outlive the object. prompt may
  // be null, which stands for having no terminal to ask on.
  Tool(Env* env, std::ostream& out, std::ostream& err, SecretPrompt* prompt)
      : env_(env), out_(out), err_(err), prompt_(prompt) {}

  int Run(const std::vector<std::string>& args);

 private:
  // The result points at one of the two arguments, so two T() results cannot be added with +; one
  // side has to be made a std::string first, as NameProblem does.
  const char* T(const char* es, const char* en) const { return Say(lang_, es, en); }
  int Usage(const std::string& problem);
  int Version();
  int FileProblem(const std::string& es, const std::string& en);
  int Damaged(const std::string& path);
  bool ReadInput(const std::string& path, std::string* content);
  int TooMuchWork(const std::string& path, uint64_t iterations);
  int NameProblem(const char* what_es, const char* what_en, const std::string& value);
  int Password(const char* prompt_es, const char* prompt_en, bool confirm, std::string* out);
  int ReadKey(const std::string& path, std::string* password, EvpPkeyPtr* key);
  // Refuses a password vexorec could never receive: its parameter list
  // drops every blank and splits at every comma. 0 when it can be passed.
  int RefuseUnpassable(const std::string& password);
  void PrintDiagnosis(const std::string& id);
  int OpenPkcs12(const std::string& file, const std::string& content, std::string* password,
                 Pkcs12Contents* contents);
  int InspectFile(const std::string& file, const std::string& content, FileKind kind,
                  Inspection* in);
  void PrintSubject(const Inspection& in);
  void PrintCertificateFacts(const Inspection& in);

  int Request();
  int Pfx();
  int Show();
  int Check();

  // Used without a null check for all access to files and environment variables.
  Env* env_;
  // Takes results, diagnoses and file problems; err_ gets only what Usage prints.
  std::ostream& out_;
  std::ostream& err_;
  SecretPrompt* prompt_;
  // Spanish holds unless "--lang en" is among the arguments.
  Language lang_ = Language::kSpanish;
  Command cmd_;
};

// Options that take no value.
bool IsFlagOption(const std::string& name) { return name == "force"; }

// Options that take a value; anything else starting with "--" is refused.
bool IsValueOption(const std::string& name) {
  static const char* const kNames[] = {"cuit", "org", "alias", "out-dir", "key",
                                       "cert", "out", "mode",  "lang",    "password-file"};
  for (const char* n : kNames) {
    if (name == n) return true;
  }
  return false;
}

// Makes a prefix to which a file name can be appended: "out" gives "out/", "out/" stays as it is,
// and an empty folder stays empty, so that the name is relative to the current folder and not to
// the root.
std::string Folder(const std::string& dir) {
  if (dir.empty()) return "";
  return dir.back() == '/' ? dir : dir + "/";
}

// The alias becomes a file name as well as a subject value. With no '/' among the characters and
// no '.' in front, it cannot name another folder or a hidden file: "caja-1.test" passes, "../caja"
// and ".caja" do not. The ranges are spelled out, so the answer does not depend on the locale.
bool IsAliasText(const std::string& alias) {
  if (alias.empty()) return false;
  for (char c : alias) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return alias[0] != '.';
}

}  // namespace

// Goes through the arguments twice, first for the language and then for everything else. The
// second pass stops at the first mistake, and also at --help or --version, so what follows those
// is not examined.
int Tool::Run(const std::vector<std::string>& args) {
  // Done ahead of the real parsing so that a mistake found early is already reported in English:
  // in "--foo --lang en" the unknown option comes before the language is given.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--lang" && i + 1 < args.size() && args[i + 1] == "en") {
      lang_ = Language::kEnglish;
    }
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) == 0) {
      std::string name = a.substr(2);
      // Tested before the unknown options so that the user learns why it is refused. Only the
      // exact names and the "password=" form match, so --password-file gets through to the list of
      // value options.
      if (name == "password" || name.rfind("password=", 0) == 0 || name == "pass") {
        return Usage(
            T("la contraseña no se acepta en la línea de comandos (otros usuarios la "
              "verían): use --password-file o escríbala cuando se pida",
              "a password is not accepted on the command line (other users would see "
              "it): use --password-file or type it when asked"));
      }
      if (name == "help") return Usage("");
      if (name == "version") return Version();
      if (IsFlagOption(name)) {
        cmd_.options[name] = "yes";
        continue;
      }
      if (!IsValueOption(name)) return Usage(T("opción desconocida: ", "unknown option: ") + a);
      // An option that takes a value cannot be the last argument. Without this test the line below
      // would read past the end of args.
      if (i + 1 >= args.size()) return Usage(a + T(" necesita un valor", " needs a value"));
      // Moves i on as well, so the value is not parsed again as a file or command. It is taken as
      // it stands, even when it begins with "--".
      cmd_.options[name] = args[++i];
    } else if (cmd_.name.empty()) {
      cmd_.name = a;
    } else {
      cmd_.files.push_back(a);
    }
  }
  // Checked after the loop, when the option is known in full. The first pass reacts only to "en",
  // so another value such as "fr" is caught here and reported in Spanish.
  const std::string lang = cmd_.Option("lang");
  if (!lang.empty() && lang != "es" && lang != "en") {
    return Usage(T("--lang admite es o en", "--lang takes es or en"));
  }
  if (cmd_.name == "request") return Request();
  if (cmd_.name == "pfx") return Pfx();
  if (cmd_.name == "show") return Show();
  if (cmd_.name == "check") return Check();
  // No command at all and "help" both print the full usage text, with the same exit code as a
  // mistake in usage.
  if (cmd_.name.empty() || cmd_.name == "help") return Usage("");
  return Usage(T("comando desconocido: ", "unknown command: ") + cmd_.name);
}

// The tool's version, the OpenSSL it runs on and the Debian sources of the
// libraries built in: what a security advisory is checked against.
int Tool::Version() {
  out_ << "vexorec-cert " VEXOREC_TOOL_VERSION "\n" << OpenSSL_version(OPENSSL_VERSION) << "\n";
  std::string sources;
  // A source macro that is empty is skipped, so the line names only what was set at build time;
  // with both empty it is not printed at all. The macros must be string literals, as the version
  // is joined to its text by the preprocessor's rules for adjacent literals.
  for (const char* source : {VEXOREC_OPENSSL_SOURCE, VEXOREC_CURL_SOURCE}) {
    if (*source == '\0') continue;
    sources += (sources.empty() ? "" : ", ") + std::string(source);
  }
  if (!sources.empty()) {
    out_ << T("fuentes de Debian incluidas: ", "Debian sources built in: ") << sources << "\n";
  }
  return 0;
}

// An empty problem prints the whole usage text; any other is printed as one line that points to
// the help. Returns the exit code, so that callers can report and leave in a single statement.
int Tool::Usage(const std::string& problem) {
  if (problem.empty()) {
    err_ << T(kUsageEs, kUsageEn);
  } else {
    err_ << "vexorec-cert: " << problem
         << T(" (vexorec-cert help: uso)\n", " (vexorec-cert help: usage)\n");
  }
  return kCertExitUsage;
}

// Takes both languages as finished strings because most messages have a path or a number built in,
// and picks one by lang_. Returns the exit code for files, like Usage does for its own.
int Tool::FileProblem(const std::string& es, const std::string& en) {
  out_ << "vexorec-cert: " << (lang_ == Language::kEnglish ? en : es) << "\n";
  return kCertExitFile;
}

int Tool::Damaged(const std::string& path) {
  return FileProblem(path + " está dañado", path + " is damaged");
}

// Reads an input file whole, refusing one larger than any file of the tool.
bool Tool::ReadInput(const std::string& path, std::string* content) {
  // The size is looked at first so that the message can tell it. A file of exactly 4194304 bytes
  // is still read, one byte more is refused. The messages spell out 4 MiB, so a change of
  // kMaxInputBytes has to reach them too.
  if (const int64_t size = env_->FileSize(path); size > kMaxInputBytes) {
    FileProblem(
        path + " tiene " + std::to_string(size) +
            " bytes: vexorec-cert no lee archivos de más de 4 MiB",
        path + " has " + std::to_string(size) + " bytes: vexorec-cert reads no file over 4 MiB");
    return false;
  }
  // The read keeps the bound too, for a file that grows after the look.
  if (env_->ReadFile(path, content, static_cast<size_t>(kMaxInputBytes))) return true;
  // Asked straight after the failed read, to tell a file that went over the bound from one that
  // could not be read at all.
  if (env_->LastFileError() == kDosFileTooLarge) {
    FileProblem(path + ": vexorec-cert no lee archivos de más de 4 MiB",
                path + ": vexorec-cert reads no file over 4 MiB");
    return false;
  }
  FileProblem("no se puede leer " + path, "cannot read " + path);
  return false;
}

// Refuses a file whose password would be derived with more iterations than
// the tool spends (the work grows with the count and is done before the
// password is known to be right).
int Tool::TooMuchWork(const std::string& path, uint64_t iterations) {
  // The limit itself is still allowed. Callers run this before the step that derives the key from
  // the password, since a check after it would come when the time is already spent.
  if (iterations <= kMaxIterations) return kCertExitOk;
  const std::string count = std::to_string(iterations);
  const std::string limit = std::to_string(kMaxIterations);
  return FileProblem(path + " pide " + count +
                         " iteraciones para su contraseña: vexorec-cert no abre archivos que "
                         "pidan más de " +
                         limit + " (tardaría demasiado)",
                     path + " asks for " + count +
                         " iterations for its password: vexorec-cert opens no file that asks "
                         "for more than " +
                         limit + " (it would take too long)");
}

// A subject value a certificate cannot take: not UTF-8, or too long.
int Tool::NameProblem(const char* what_es, const char* what_en, const std::string& value) {
  // Counts characters and not bytes, because the limit is in characters: "Ñandú" has 5 of them in
  // 7 bytes. A negative count means the text is not valid UTF-8, and has to be ruled out before
  // the length is compared.
  const long chars = Utf8Length(value);
  if (chars < 0) {
    return Usage(T(what_es, what_en) +
                 std::string(T(" no es texto UTF-8 válido", " is not valid UTF-8 text")));
  }
  // A value of 64 characters passes and one of 65 does not. The messages below write the 64 by
  // hand, so they must change together with kMaxNameChars.
  if (chars > kMaxNameChars) {
    return Usage(T(what_es, what_en) + std::string(T(" tiene ", " has ")) + std::to_string(chars) +
                 T(" caracteres; un certificado admite 64 como máximo",
                   " characters; a certificate takes 64 at most"));
  }
  return kCertExitOk;
}

// The password from --password-file (its first line) or the terminal.
int Tool::Password(const char* prompt_es, const char* prompt_en, bool confirm, std::string* out) {
  const std::string file = cmd_.Option("password-file");
  if (!file.empty()) {
    std::string text;
    // The line end is left out of the password, in both its LF and CRLF forms: "abc\r\nxyz" gives
    // "abc". A file without a line end is taken whole, since substr accepts npos as its length.
    if (!ReadInput(file, &text)) return kCertExitFile;
    *out = text.substr(0, text.find_first_of("\r\n"));
    return kCertExitOk;
  }
  std::string again;
  // A null prompt and a failed read are handled alike. With no terminal the only other way in is
  // the file, which is what the message names.
  if (!prompt_ || !prompt_->Read(T(prompt_es, prompt_en), out)) {
    return Usage(T("no hay terminal para pedir la contraseña: use --password-file",
                   "no terminal to ask for the password: use --password-file"));
  }
  // prompt_ needs no second test for null, as the condition above has already returned in that
  // case. A failed second read counts as a mismatch.
  if (confirm && (!prompt_->Read(T("Repita la contraseña: ", "Repeat the password: "), &again) ||
                  again != *out)) {
    return Usage(T("las contraseñas no coinciden", "the passwords differ"));
  }
  return kCertExitOk;
}

// Only called where a password goes into a new file, by Request and Pfx. Show and Check open files
// that already exist and take their password as it is. For example "ab,cd" would reach vexorec as
// two parameters.
int Tool::RefuseUnpassable(const std::string& password) {
  if (password.find_first_of(" ,") == std::string::npos) return 0;
  return Usage(
      T("la contraseña no puede tener blancos ni comas: vexorec la recibe en la "
        "posición 7 de su lista de parámetros, que quita los blancos y se separa en "
        "las comas",
        "the password cannot hold blanks or commas: vexorec receives it in position "
        "7 of its parameter list, which drops blanks and is split at commas"));
}

// Reads a PEM key, asking for its password when it is encrypted; the
// password is kept in *password for the PKCS#12 file.
int Tool::ReadKey(const std::string& path, std::string* password, EvpPkeyPtr* key) {
  std::string pem;
  if (!ReadInput(path, &pem)) return kCertExitFile;
  const FileKind kind = JudgeFile(path, pem);
  if (kind == FileKind::kDamaged) return Damaged(path);
  if (kind != FileKind::kPrivateKey) {
    return FileProblem(path + " no es una clave privada PEM", path + " is not a PEM private key");
  }
  if (int rc = TooMuchWork(path, KeyIterations(pem))) return rc;
  if (KeyNeedsPassword(pem)) {
    if (int rc = Password("Contraseña de la clave: ", "Password of the key: ", false, password)) {
      return rc;
    }
  }
  *key = ReadPrivateKey(pem, *password);
  // A null key after the right kind of file was found is reported as a wrong password, with the
  // exit code for files and not the one for certificate problems.
  if (!*key) {
    PrintDiagnosis("wrong-password");
    return kCertExitFile;
  }
  // A key can decrypt and parse and still hold numbers that do not fit together, so it is checked
  // before a caller signs with it or stores it.
  if (!KeyIsSound(key->get())) return Damaged(path);
  return kCertExitOk;
}

// Prints nothing for "ok", whose message depends on the command and is written by Show and Check.
// The name in brackets is a.id and not id, so an id that AdviceFor does not know appears as
// "other".
void Tool::PrintDiagnosis(const std::string& id) {
  if (id == "ok") return;
  const Advice& a = AdviceFor(id);
  out_ << T("Diagnóstico [", "Diagnosis [") << a.id << "]: " << T(a.problem_es, a.problem_en)
       << "\n";
  out_ << T("Qué significa: ", "What it means: ") << T(a.meaning_es, a.meaning_en) << "\n";
  out_ << T("Qué hacer: ", "What to do: ") << T(a.fix_es, a.fix_en) << "\n";
}

// All values are checked before the password is asked, and nothing is written until the key and
// the request both exist in memory.
int Tool::Request() {
  const std::string cuit = cmd_.Option("cuit");
  AfipSubject subject{cuit, cmd_.Option("org"), cmd_.Option("alias")};
  if (cuit.empty() || subject.organization.empty() || subject.alias.empty()) {
    return Usage(
        T("request necesita --cuit, --org y --alias", "request needs --cuit, --org and --alias"));
  }
  if (!IsValidCuit(cuit)) {
    return Usage(T("la CUIT ", "the CUIT ") + cuit +
                 T(" no es válida (11 dígitos con su dígito verificador)",
                   " is not valid (11 digits with their check digit)"));
  }
  // Comes before the length check and has no limit of its own: an alias of 65 letters passes here
  // and is refused by NameProblem below.
  if (!IsAliasText(subject.alias)) {
    return Usage(T("el alias admite letras, dígitos, '-', '_' y '.'",
                   "the alias takes letters, digits, '-', '_' and '.'"));
  }
  if (int rc = NameProblem("el nombre de la empresa (--org)", "the company name (--org)",
                           subject.organization)) {
    return rc;
  }
  if (int rc = NameProblem("el alias", "the alias", subject.alias)) return rc;
  const std::string dir = Folder(cmd_.Option("out-dir"));
  const std::string key_file = dir + subject.alias + ".key";
  const std::string request_file = dir + subject.alias + ".csr";
  // Replacing the key would make a certificate already issued for it useless, because the private
  // half cannot be recovered from the certificate. There is no --force for this; the user has to
  // delete the file.
  if (env_->FileExists(key_file)) {
    return FileProblem(key_file +
                           " ya existe y no se reemplaza: su certificado podría estar "
                           "emitido. Bórrelo o elija otro alias u otra carpeta",
                       key_file +
                           " exists and is not replaced: its certificate may have been "
                           "issued. Delete it or choose another alias or folder");
  }
  std::string password;
  if (int rc = Password("Contraseña para la clave: ", "Password for the key: ", true, &password)) {
    return rc;
  }
  if (password.empty()) {
    return Usage(
        T("la clave no se guarda sin contraseña", "the key is not kept without a password"));
  }
  // Checked now although vexorec receives the password only later: Pfx reuses the password of the
  // key for the .pfx, so a blank or comma would otherwise surface after the certificate has been
  // issued.
  if (int rc = RefuseUnpassable(password)) return rc;
  std::string key_pem, request_pem;
  if (!MakeKeyAndRequest(subject, password, &key_pem, &request_pem)) {
    return FileProblem("no se pudo generar la clave", "the key could not be made");
  }
  // The result is not looked at: if the folder could not be made, the write below fails and
  // reports it.
  if (!dir.empty()) env_->MakeDirs(dir);
  // Mode 0600 keeps the private key readable by its owner only, while the request holds just
  // public data and gets 0644. The request is not written when the key could not be.
  if (!env_->WriteFile(key_file, key_pem, 0600) ||
      !env_->WriteFile(request_file, request_pem, 0644)) {
    return FileProblem("no se puede escribir en " + (dir.empty() ? "." : dir),
                       "cannot write into " + (dir.empty() ? "." : dir));
  }
  out_ << T("Clave privada: ", "Private key: ") << key_file
       << T(" (RSA 2048, cifrada con su contraseña, legible solo por usted)",
            " (RSA 2048, encrypted with your password, readable by you only)")
       << "\n";
  out_ << T("Pedido de certificado: ", "Certificate request: ") << request_file << "\n";
  // The subject is read back from the request just made, so what is shown is what the file holds
  // and not what was typed. If it cannot be read, the line is left out.
  if (X509ReqPtr made = ReadRequest(request_pem)) {
    out_ << T("Sujeto: ", "Subject: ") << NameText(X509_REQ_get_subject_name(made.get())) << "\n";
  }
  out_ << T("Siguiente paso: suba ", "Next step: upload ") << request_file
       << T(" en la página de certificados de AFIP (o afip-sim sign-csr), descargue el "
            "certificado, asócielo a wsremcarne y únalo con vexorec-cert pfx",
            " on AFIP's certificate page (or afip-sim sign-csr), download the certificate, "
            "grant it wsremcarne and join them with vexorec-cert pfx")
       << "\n";
  return kCertExitOk;
}

// Checks the output name, then the key, then the certificate, then that the two belong together,
// and writes only at the end. The certificate can come from any issuer: neither the issuer nor the
// dates are looked at here.
int Tool::Pfx() {
  const std::string key_file = cmd_.Option("key");
  const std::string cert_file = cmd_.Option("cert");
  const std::string out_file = cmd_.Option("out");
  if (key_file.empty() || cert_file.empty() || out_file.empty()) {
    return Usage(T("pfx necesita --key, --cert y --out", "pfx needs --key, --cert and --out"));
  }
  if (cmd_.Option("force").empty() && env_->FileExists(out_file)) {
    return FileProblem(out_file +
                           " ya existe y no se reemplaza: bórrelo, elija otro nombre o dé "
                           "--force para reemplazarlo",
                       out_file +
                           " exists and is not replaced: delete it, choose another name "
                           "or give --force to replace it");
  }
  std::string password, cert_text;
  EvpPkeyPtr key;
  if (int rc = ReadKey(key_file, &password, &key)) return rc;
  if (!ReadInput(cert_file, &cert_text)) return kCertExitFile;
  const FileKind cert_kind = JudgeFile(cert_file, cert_text);
  if (cert_kind == FileKind::kDamaged) return Damaged(cert_file);
  // Any other kind of file leaves cert null, and so does a certificate that cannot be parsed; both
  // end in the same message below.
  X509Ptr cert = cert_kind == FileKind::kCertificate ? ReadCertificate(cert_text) : nullptr;
  if (!cert) {
    return FileProblem(cert_file + " no es un certificado", cert_file + " is not a certificate");
  }
  const std::string subject = NameText(X509_get_subject_name(cert.get()));
  // A certificate holds the public half of one key, so a file joined with another key could not
  // log in. Found here, it is reported with both file names and before any password for the .pfx
  // is asked.
  if (!KeyMatches(cert.get(), key.get())) {
    out_ << T("El certificado ", "The certificate ") << cert_file << " (" << subject << ")"
         << T(" no fue emitido para la clave ", " was not issued for the key ") << key_file << "\n";
    PrintDiagnosis("key-mismatch");
    return kCertExitProblem;
  }
  // Empty at this point means that the key was not encrypted, so the .pfx needs a password of its
  // own. An encrypted key passes its password on, and the user is asked once. With --password-file
  // the same first line serves both.
  if (password.empty()) {
    if (int rc =
            Password("Contraseña para el .pfx: ", "Password for the .pfx: ", true, &password)) {
      return rc;
    }
  }
  if (password.empty()) {
    return Usage(
        T("el .pfx no se guarda sin contraseña", "the .pfx is not kept without a password"));
  }
  if (int rc = RefuseUnpassable(password)) return rc;
  std::string der = JoinPkcs12(key.get(), cert.get(), password,
                               NameEntry(X509_get_subject_name(cert.get()), "CN"));
  // The test for empty comes first, so a failed join never reaches WriteFile and a file that
  // --force allows to be replaced stays as it was.
  if (der.empty() || !env_->WriteFile(out_file, der, 0600)) {
    return FileProblem("no se puede escribir " + out_file, "cannot write " + out_file);
  }
  out_ << T("Archivo PKCS#12: ", "PKCS#12 file: ") << out_file << " (" << subject << ")\n";
  out_ << T("Contraseña: la de la clave; es la posición 7 de la línea de parámetros de vexorec",
            "Password: the key's; it is position 7 of vexorec's parameter list")
       << "\n";
  out_ << T("Siguiente paso: vexorec-cert check --mode 0 ",
            "Next step: vexorec-cert check --mode 0 ")
       << out_file << "\n";
  return kCertExitOk;
}

// Opens a PKCS#12 file, asking for its password when the empty one does
// not open it; the password used is left in *password.
int Tool::OpenPkcs12(const std::string& file, const std::string& content, std::string* password,
                     Pkcs12Contents* contents) {
  if (int rc = TooMuchWork(file, Pkcs12Iterations(content, "", kMaxIterations))) return rc;
  Pkcs12Status status = ParsePkcs12(content, "", contents);
  // A damaged file can fail in the same way as a wrong password. Telling them apart here spares
  // the user from being asked for a password that could not work.
  bool damaged = status == Pkcs12Status::kNotPkcs12 ||
                 (status == Pkcs12Status::kBadPassword && Pkcs12LooksDamaged(content, ""));
  if (status == Pkcs12Status::kBadPassword && !damaged) {
    if (int rc = Password("Contraseña del .pfx: ", "Password of the .pfx: ", false, password)) {
      return rc;
    }
    // Counted again because a PKCS#12 file may carry further iteration counts inside its encrypted
    // part, which can be seen only with the password.
    if (int rc = TooMuchWork(file, Pkcs12Iterations(content, *password, kMaxIterations))) {
      return rc;
    }
    status = ParsePkcs12(content, *password, contents);
    damaged = status == Pkcs12Status::kBadPassword && Pkcs12LooksDamaged(content, *password);
  }
  if (damaged) return Damaged(file);
  // A file that opens but holds no certificate is also turned away here, with the same diagnosis.
  if (status == Pkcs12Status::kBadPassword || !contents->certificate) {
    PrintDiagnosis("wrong-password");
    return kCertExitFile;
  }
  return kCertExitOk;
}

// Judges a .pfx, or a certificate with the key of --key when given.
int Tool::InspectFile(const std::string& file, const std::string& content, FileKind kind,
                      Inspection* in) {
  X509Ptr cert;
  EvpPkeyPtr key;
  std::string password;
  if (kind == FileKind::kPkcs12) {
    // Lives only in this branch, so the certificate and key are moved out of it to last until the
    // inspection below.
    Pkcs12Contents contents;
    if (int rc = OpenPkcs12(file, content, &password, &contents)) return rc;
    cert = std::move(contents.certificate);
    key = std::move(contents.key);
    out_ << T("Archivo: ", "File: ") << file
         << T(" (PKCS#12 con clave y certificado)", " (PKCS#12 with key and certificate)") << "\n";
  } else {
    cert = ReadCertificate(content);
    if (!cert) return Damaged(file);
    // --key is optional for a certificate: without it key stays null, and the report says that
    // there is no key to compare. For a .pfx the option is not looked at, as the file brings its
    // own key.
    if (!cmd_.Option("key").empty()) {
      if (int rc = ReadKey(cmd_.Option("key"), &password, &key)) return rc;
    }
    out_ << T("Archivo: ", "File: ") << file << T(" (certificado)", " (certificate)") << "\n";
  }
  std::string simulator_cas;
  // The CA file only adds to the report on the issuer. One that is too large or cannot be read is
  // passed over without a message, and the inspection goes on.
  if (const std::string ca_file = env_->GetEnv("VEXOREC_CA_FILE");
      !ca_file.empty() && env_->FileSize(ca_file) <= kMaxInputBytes) {
    env_->ReadFile(ca_file, &simulator_cas, static_cast<size_t>(kMaxInputBytes));
  }
  *in = InspectCertificate(cert.get(), key.get(), simulator_cas);
  return kCertExitOk;
}

// Also used for requests, so it prints only what a request and a certificate have in common. A
// missing CUIT ends it early, since there is no check digit to judge.
void Tool::PrintSubject(const Inspection& in) {
  out_ << T("Sujeto: ", "Subject: ") << in.subject << "\n";
  if (in.cuit.empty()) {
    out_ << T("CUIT: ninguna\n", "CUIT: none\n");
    return;
  }
  out_ << "CUIT: " << in.cuit
       << (in.cuit_valid ? T(" (dígito verificador correcto)", " (check digit right)")
                         : T(" (dígito verificador INCORRECTO)", " (check digit WRONG)"))
       << "\n";
}

void Tool::PrintCertificateFacts(const Inspection& in) {
  // These values stand for Issuer::kOther, whose case below changes nothing.
  const char* issuer = T("otro", "other");
  const char* modes = T("ninguno", "none");
  switch (in.issuer) {
    case Issuer::kAfipTesting:
      issuer = T("AFIP homologación", "AFIP homologation");
      modes = T("modo 0 (homologación)", "mode 0 (homologation)");
      break;
    case Issuer::kAfipProduction:
      issuer = T("AFIP producción", "AFIP production");
      modes = T("modo 1 (producción)", "mode 1 (production)");
      break;
    case Issuer::kAfipSim:
      // Three cases: no CA to compare with, signed by the CA of VEXOREC_CA_FILE, or not signed by
      // it. issuer_checked has to be tested first, as issuer_verified says nothing when no check
      // was made.
      issuer = !in.issuer_checked ? "afip-sim"
               : in.issuer_verified
                   ? T("afip-sim, la CA de VEXOREC_CA_FILE", "afip-sim, the CA of VEXOREC_CA_FILE")
                   : T("afip-sim, pero NO la CA de VEXOREC_CA_FILE",
                       "afip-sim, but NOT the CA of VEXOREC_CA_FILE");
      modes = T("modo 0 con afip-sim (modo 1 con afip-sim --production)",
                "mode 0 with afip-sim (mode 1 with afip-sim --production)");
      break;
    case Issuer::kOther:
      break;
  }
  out_ << T("Emisor: ", "Issuer: ") << issuer << " (" << in.issuer_name << ")\n";
  out_ << T("Válido desde: ", "Valid from: ") << in.not_before << T(" hasta ", " until ")
       << in.not_after << "\n";
  if (in.diagnosis == "expired") {
    // days_left is negative once the certificate has expired, so the sign is turned for the
    // sentence: -12 is shown as 12 days ago.
    out_ << T("Días restantes: vencido hace ", "Days left: expired ") << -in.days_left
         << T(" días", " days ago") << "\n";
  } else if (in.diagnosis == "not-yet-valid") {
    out_ << T("Días restantes: empieza a valer en ", "Days left: starts in ") << in.days_to_start
         << T(" días", " days") << "\n";
  } else {
    out_ << T("Días restantes: ", "Days left: ") << in.days_left << "\n";
  }
  out_ << T("Clave: RSA ", "Key: RSA ") << in.key_bits << " bits\n";
  out_ << T("Clave y certificado: ", "Key and certificate: ")
       << (!in.key_known ? T("sin clave para comparar (dé --key)", "no key to compare (give --key)")
           : in.key_matches ? T("se corresponden", "belong together")
                            : T("NO se corresponden", "do NOT belong together"))
       << "\n";
  // A certificate without a CUIT still counts as usable because Check can take the CUIT from
  // VEXOREC_CUIT. Any other diagnosis makes the line say none, whoever the issuer is.
  const bool usable = in.diagnosis == "ok" || in.diagnosis == "no-cuit";
  out_ << T("Sirve para: ", "Works for: ") << (usable ? modes : T("ninguno", "none")) << "\n";
}

// Works on the file alone and never contacts WSAA. The exit code follows in.diagnosis, so a file
// that was read and shown in full can still end in kCertExitProblem.
int Tool::Show() {
  if (cmd_.files.size() != 1) return Usage(T("show necesita un archivo", "show needs one file"));
  const std::string& file = cmd_.files[0];
  std::string content;
  if (!ReadInput(file, &content)) return kCertExitFile;
  Inspection in;
  const FileKind kind = JudgeFile(file, content);
  if (kind == FileKind::kDamaged) return Damaged(file);
  if (kind == FileKind::kRequest) {
    X509ReqPtr req = ReadRequest(content);
    if (!req) return Damaged(file);
    in = InspectRequest(req.get());
    out_ << T("Archivo: ", "File: ") << file
         << T(" (pedido de certificado)", " (certificate request)") << "\n";
    // A request has no issuer and no dates yet, so PrintCertificateFacts does not apply to it and
    // the key size is printed here.
    PrintSubject(in);
    out_ << T("Clave: RSA ", "Key: RSA ") << in.key_bits << " bits\n";
  } else if (kind == FileKind::kCertificate || kind == FileKind::kPkcs12) {
    if (int rc = InspectFile(file, content, kind, &in)) return rc;
    PrintSubject(in);
    PrintCertificateFacts(in);
  } else if (kind == FileKind::kPrivateKey) {
    // Answered as wrong usage and not as a bad file: the key is fine, but belongs after --key. The
    // message ends with the path so that the option can be copied.
    return Usage(file +
                 T(" es una clave privada: muestre el certificado con --key ",
                   " is a private key: show the certificate with --key ") +
                 file);
  } else {
    return FileProblem(file + " no es un .pfx, un certificado ni un pedido de certificado",
                       file + " is not a .pfx, a certificate nor a certificate request");
  }
  if (in.diagnosis != "ok") {
    PrintDiagnosis(in.diagnosis);
    return kCertExitProblem;
  }
  out_ << T("Diagnóstico [ok]: ", "Diagnosis [ok]: ")
       << (kind == FileKind::kRequest
               ? T("el pedido tiene el sujeto que AFIP pide",
                   "the request has the subject AFIP asks for")
               : T("el certificado puede usarse; si está asociado a wsremcarne lo dice "
                   "vexorec-cert check",
                   "the certificate can be used; whether it is granted wsremcarne is told by "
                   "vexorec-cert check"))
       << "\n";
  return kCertExitOk;
}

// Prepares a LoginCheckRequest, lets CheckLogin do the login and turns its outcome into text and
// an exit code. The file is opened here first, so a wrong password or a damaged file is reported
// before any login is tried.
int Tool::Check() {
  const std::string mode = cmd_.Option("mode");
  if ((mode != "0" && mode != "1") || cmd_.files.size() != 1) {
    return Usage(
        T("check necesita --mode 0|1 y un archivo", "check needs --mode 0|1 and one file"));
  }
  LoginCheckRequest request;
  request.mode = mode == "1" ? 1 : 0;
  request.out_dir = cmd_.Option("out-dir");
  const std::string& file = cmd_.files[0];
  std::string content;
  if (!ReadInput(file, &content)) return kCertExitFile;
  X509Ptr cert;
  const FileKind kind = JudgeFile(file, content);
  if (kind == FileKind::kDamaged) return Damaged(file);
  if (kind == FileKind::kPkcs12) {
    Pkcs12Contents contents;
    if (int rc = OpenPkcs12(file, content, &request.password, &contents)) return rc;
    cert = std::move(contents.certificate);
    // Hands over the path, with the password found by OpenPkcs12. The request carries either this
    // path or the two PEM texts of the other branch, never both.
    request.pkcs12 = file;
  } else if (kind == FileKind::kCertificate) {
    // Show can do without the key, but a login cannot: its request has to be signed with the
    // private key.
    if (cmd_.Option("key").empty()) {
      return Usage(T("un certificado se comprueba con su clave: --key ALIAS.key",
                     "a certificate is checked with its key: --key ALIAS.key"));
    }
    EvpPkeyPtr key;
    if (int rc = ReadKey(cmd_.Option("key"), &request.password, &key)) return rc;
    cert = ReadCertificate(content);
    if (!cert) return Damaged(file);
    request.certificate_pem = CertificatePem(cert.get()) + "\r\n";
    request.key_pem = PrivateKeyPem(key.get()) + "\r\n";
  } else {
    return FileProblem(file + " no es un .pfx ni un certificado",
                       file + " is not a .pfx nor a certificate");
  }
  // Serves only to get the subject and the CUIT. Its diagnosis is not used, so an expired
  // certificate still goes on to CheckLogin, whose answer decides.
  Inspection in = InspectCertificate(cert.get(), nullptr);
  request.cuit = in.cuit;
  // The variable wins over the CUIT in the certificate, and also lets a certificate without one be
  // checked.
  if (const std::string fixed = env_->GetEnv("VEXOREC_CUIT"); !fixed.empty()) request.cuit = fixed;
  out_ << T("Certificado: ", "Certificate: ") << file << " (" << in.subject << ")\n";
  if (request.cuit.empty()) {
    PrintDiagnosis("no-cuit");
    return kCertExitProblem;
  }

  LoginCheckOutcome outcome = CheckLogin(env_, request);
  out_ << "CUIT: " << request.cuit << "\n";
  out_ << T("Modo: ", "Mode: ") << mode
       << (request.mode == 1 ? T(" (producción)", " (production)")
                             : T(" (homologación)", " (homologation)"))
       << ", WSAA " << outcome.wsaa_url << "\n";
  // Kept apart from a new ticket because here WSAA was not asked, so the result rests on an
  // earlier login.
  if (outcome.diagnosis == "ok" && outcome.reused) {
    out_ << T("Resultado: ya hay un ticket de acceso para wsremcarne guardado, válido hasta ",
              "Outcome: an access ticket for wsremcarne is already stored, valid until ")
         << outcome.expiration
         << T(" (no se pide otro a WSAA, que lo rechazaría mientras ese siga vigente)",
              " (no other is asked of WSAA, which would refuse it while that one is valid)")
         << "\n";
  } else if (outcome.diagnosis == "ok") {
    out_ << T("Resultado: WSAA entregó un ticket de acceso para wsremcarne, válido hasta ",
              "Outcome: WSAA gave an access ticket for wsremcarne, valid until ")
         << outcome.expiration << "\n";
  }
  if (outcome.diagnosis == "ok") {
    out_ << T("Ticket guardado: ", "Ticket stored: ") << outcome.ticket_file
         << T(" (vexorec lo reutiliza con esa carpeta de salida, y con cualquier otra por el "
              "almacén de tickets del usuario)",
              " (vexorec reuses it with that output folder, and with any other through the "
              "user's ticket store)")
         << "\n";
    out_ << T("Diagnóstico [ok]: el certificado sirve para wsremcarne en modo ",
              "Diagnosis [ok]: the certificate works for wsremcarne in mode ")
         << mode << "\n";
    return kCertExitOk;
  }
  // Both are empty when the failure did not come as a fault from WSAA, and the line is then left
  // out.
  if (!outcome.faultcode.empty() || !outcome.faultstring.empty()) {
    out_ << T("Falla de WSAA: ", "WSAA fault: ") << outcome.faultcode << " \""
         << outcome.faultstring << "\"\n";
  }
  for (const std::string& detail : outcome.details) {
    std::string line = detail;
    // Puts a detail of several lines on one: "a\r\nb" becomes "a / b". p stays at the replaced
    // spot, and as " / " holds no line end the search moves on and comes to an end.
    for (size_t p = 0; (p = line.find("\r\n", p)) != std::string::npos;) line.replace(p, 2, " / ");
    out_ << T("Detalle: ", "Detail: ") << line << "\n";
  }
  PrintDiagnosis(outcome.diagnosis);
  // The exit code tells scripts where to look: the password, the connection, or the certificate
  // itself. The "tls-" prefix gathers all the TLS diagnoses, so a new one named in that way is
  // covered as well.
  if (outcome.diagnosis == "wrong-password") return kCertExitFile;
  if (outcome.diagnosis == "unreachable" || outcome.diagnosis.rfind("tls-", 0) == 0) {
    return kCertExitNoAnswer;
  }
  return kCertExitProblem;
}

// Builds a new Tool for each call, so no option or language carries over from one call to the
// next. prompt may be null; env may not.
int RunCertTool(Env* env, const std::vector<std::string>& args, std::ostream& out,
                std::ostream& err, SecretPrompt* prompt) {
  Tool tool(env, out, err, prompt);
  return tool.Run(args);
}

}  // namespace vexorec
