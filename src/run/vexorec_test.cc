// SPDX-License-Identifier: Apache-2.0
#include "run/vexorec.h"

#include <gtest/gtest.h>

#include <new>

#include "base/test_env.h"
#include "core/params.h"
#include "rec/test_rec.h"
#include "run/folder_lock.h"
#include "wsaa/cert_files.h"
#include "wsaa/certificate_cuit.h"
#include "wsaa/test_pki.h"

namespace vexorec {
namespace {

// The files a run deletes before it starts, from the result file on. The clean-up tests fill the
// folder with them and rely on vexocae.csv and vexoerro.txt going before pedido.xml, and
// respuesta.xml after it.
const char* const kOutputs[] = {"vexocae.csv",    "vexoerro.txt",   "pedido.xml",
                                "respuesta.xml",  "xmlrequest.xml", "xmlrequestfirmado.xml",
                                "xmlresponse.xml"};

// Drives whole runs through RunVexorec and judges them by exit status, boxes and files left. Files
// are named relative to the current folder.
class MainTest : public ::testing::Test {
 protected:
  // Gives the issuer's CUIT so that runs with a dummy certificate get past that check; the tests
  // about the CUIT itself erase the variable.
  MainTest() { env.vars["VEXOREC_CUIT"] = "20123456789"; }

  // Creates the folder part first: "out/pedido.xml" makes "out".
  void Put(const std::string& name, const std::string& content = "x") {
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) env.MakeDirs(name.substr(0, slash));
    env.WriteFile(name, content, 0644);
  }
  // A missing file and an empty one both read as "", so a test that must tell them apart asks
  // FileExists.
  std::string Read(const std::string& name) {
    std::string content;
    env.ReadFile(name, &content);
    return content;
  }
  // Passes the whole comma-separated list as one command-line argument.
  int Main(const std::string& list) { return RunVexorec(&env, {list}); }

  TempDir dir;
  TestEnv env;
};

TEST_F(MainTest, SecondRunIsRefused) {
  // Makes the environment refuse the lock, as if another run held the folder.
  env.lock_free = false;
  Put("vexocae.csv", "old result");
  EXPECT_EQ(Main("0,,c.pfx,S,,,,T"), kExitNotRun);
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0].kind, BoxKind::kStop);
  EXPECT_EQ(env.boxes[0].caption, "");
  EXPECT_EQ(env.boxes[0].text, "Program is already running!");
  // The old result survives because the lock is asked for before the clean-up.
  EXPECT_EQ(Read("vexocae.csv"), "old result");
}

// The lock is the output folder's: a run whose folder another holds waits
// for it (here not at all) and is refused, leaving that folder's files
// alone; a run in another folder goes ahead. Usage and version need none.
TEST_F(MainTest, RunsLockTheirOutputFolder) {
  // Zero seconds of waiting, so that the refused run returns at once instead of after the default
  // 30.
  env.vars["VEXOREC_LOCK_WAIT"] = "0";
  Put("cert.pfx");
  Put("busy/vexocae.csv", "old result");
  Put("free/vexocae.csv", "old result");
  std::unique_ptr<FileLock> other_run;
  // Held by this test until other_run is reset, standing for a run in progress in "busy".
  ASSERT_EQ(env.LockShared("busy/vexorec.lock", 0, &other_run), LockState::kTaken);
  // Z selects no operation, so a run that gets the lock only cleans the folder and ends with
  // kExitDone. That makes the lock the one thing that differs between these runs.
  EXPECT_EQ(Main("0,,cert.pfx,S,,busy,,Z"), kExitNotRun);
  EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{"Program is already running!"});
  EXPECT_EQ(Read("busy/vexocae.csv"), "old result");
  EXPECT_EQ(Main("0,,cert.pfx,S,,free,,Z"), kExitDone);
  EXPECT_FALSE(env.FileExists("free/vexocae.csv"));
  EXPECT_EQ(Main("/v"), kExitDone);
  // Releases the lock; the same list that was refused above now goes through and deletes the old
  // result.
  other_run.reset();
  EXPECT_EQ(Main("0,,cert.pfx,S,,busy,,Z"), kExitDone);
  EXPECT_FALSE(env.FileExists("busy/vexocae.csv"));
}

// The exit status says when the files in the output folder are not this
// run's whole outcome.
TEST_F(MainTest, ExitStatusSaysWhetherTheOutcomeIsRecorded) {
  Put("out/vexocae.csv", "old result");
  // A folder that cannot be locked (here below a file): nothing is touched,
  // nothing sent.
  Put("plain", "not a folder");
  // "plain" is a file, so no lock file can be created below it. The run ends with kExitNotCleared,
  // which tells the caller that nothing was sent.
  EXPECT_EQ(Main("0,,cert.pfx,S,,plain/out,,T"), kExitNotCleared);
  EXPECT_EQ(env.BoxTexts(), std::vector<std::string>{"ERROR    3 PATH NOT FOUND\r\nAL BLOQUEAR "
                                                     "ARCHIVO plain/out/vexorec.lock"});
  EXPECT_EQ(Read("plain"), "not a folder");
  // An error line that cannot be written.
  env.boxes.clear();
  // Only the error file refuses lines. The missing certificate is then an outcome that cannot be
  // recorded, which turns kExitDone into kExitUnrecorded.
  env.unappendable["out/vexoerro.txt"] = 19;
  EXPECT_EQ(Main("0,,cert.pfx,S,,out,,T"), kExitUnrecorded);
  // The failure itself is told first, and then that its line could not be written.
  EXPECT_EQ(env.BoxTexts(),
            (std::vector<std::string>{
                "FALTA ARCHIVO CERTIFICADO\r\ncert.pfx",
                "ERROR   19 ATTEMPT TO WRITE ON WRITE-PROTECTED MEDIA\r\nAL ESCRIBIR ARCHIVO "
                "out/vexoerro.txt"}));
  // The old result was deleted before the certificate check, so it cannot be taken for this run's.
  EXPECT_FALSE(env.FileExists("out/vexocae.csv"));
  EXPECT_FALSE(env.FileExists("out/vexoerro.txt"));
}

TEST(FolderLockTest, WaitComesFromTheEnvironment) {
  // Only plain digits from 0 to 3600 count. A sign, a space, a unit or a larger number falls back
  // to 30 seconds, while leading zeros are harmless: "0010" is 10.
  struct Case {
    const char* value;
    int seconds;
  } cases[] = {{"", 30},     {"0", 0},   {"5", 5},   {"0010", 10}, {"3600", 3600},
               {"3601", 30}, {"-1", 30}, {"5s", 30}, {" 5", 30},   {"99999", 30}};
  for (const auto& c : cases) EXPECT_EQ(LockWaitSeconds(c.value), c.seconds) << c.value;
}

TEST_F(MainTest, UsageLeavesPreviousOutputsAlone) {
  Put("vexocae.csv", "old result");
  Put("vexoerro.txt", "old error");
  // No arguments at all leads to the usage box.
  EXPECT_EQ(RunVexorec(&env, {}), 0);
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0].caption,
            "VEXOREC  VERSION " + VersionBanner() + "  COMPILACION " + BuildStamp());
  // The 39 characters are the length of the expected head, line ends included.
  EXPECT_EQ(env.boxes[0].text.substr(0, 39), "\r\nSINTAXIS DE USO:\r\nvexorec [modo uso],");
  EXPECT_NE(env.boxes[0].text.find("n\xFAmero]\r\n\r\nModo de uso: 0=prueba  1=producci\xF3n"),
            std::string::npos);
  // Usage ends the run in StartUp, before the output folder is locked or cleaned.
  EXPECT_EQ(Read("vexocae.csv"), "old result");
  EXPECT_EQ(Read("vexoerro.txt"), "old error");
}

TEST_F(MainTest, VersionBox) {
  EXPECT_EQ(Main("/v"), 0);
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0].caption, "VERSION " + VersionBanner() + "  COMPILACION " + BuildStamp());
  EXPECT_EQ(env.boxes[0].text,
            "\r\nVERSION " + VersionBanner() + "\r\nCOMPILACION " + BuildStamp() + "\r\n");
  // 8 characters of date, a dash and 8 of time.
  EXPECT_EQ(BuildStamp().size(), 17u);
  EXPECT_EQ(VersionBanner().rfind("VEXOREC ", 0), 0u);
}

TEST_F(MainTest, DebugModeShowsItsBoxesAndNoEndsTheRun) {
  // Lower case on purpose: the value is compared in upper case.
  env.vars["DEBUG"] = "si";
  // In order: major, minor, build, platform and service pack.
  env.host = {6, 1, 7601, 2, "SP1"};
  Put("out/vexocae.csv");
  EXPECT_EQ(Main("0,,c.pfx,N,in,out,secret,T,123"), 0);
  // The host version, the debug notice and the question, in that order.
  ASSERT_EQ(env.boxes.size(), 3u);
  EXPECT_EQ(env.boxes[0].text,
            "MAYOR:          6\r\nMENOR:          1\r\nBUILD:       7601\r\n"
            "PLATAFORMA:          2\r\nSERVICE PACK: SP1");
  EXPECT_EQ(env.boxes[1].text, "MODO DEBUG");
  EXPECT_EQ(env.boxes[2].kind, BoxKind::kAsk);
  EXPECT_EQ(env.boxes[2].caption,
            "DEBUG... \xBF"
            "CONTINUA?");
  // Position 2 has no line, the password "secret" shows as ****, and positions 10 and 11, missing
  // from the list, show as empty values.
  EXPECT_EQ(env.boxes[2].text,
            "MODO                : 0\r\nCERTIFICADO         : c.pfx\r\n"
            "MODO SILENCIOSO     : N\r\nPATH ENTRADA        : in\r\n"
            "PATH SALIDA         : out\r\nPASSWORD CERTIF.    : ****\r\n"
            "COMANDO             : T\r\nCONS.NRO. COMP./CUIT: 123\r\n"
            "CONSULTA TIPO COMP. : \r\nCONSULTA P.V. COMP. : \r\n");
  // Answered No: nothing else happens.
  EXPECT_TRUE(env.FileExists("out/vexocae.csv"));
}

TEST_F(MainTest, DebugFlagAndVersionCheckVariables) {
  // `boxes` counts the start-up boxes alone. A run that gets past start-up shows one more, for the
  // missing certificate, so the "SIX" case expects 0 + 1.
  struct Case {
    const char* debug;
    const char* noversioncheck;
    long major;
    size_t boxes;
    bool reaches_checks;
  } cases[] = {
      {"SIX", "", 6, 0, true},  // Not debug.
      {"", "", 2, 1, false},    // Host too old.
      {"", "si", 2, 0, true},   // Check skipped.
      {"", "SIEMPRE", 2, 0, true}, {"", "S", 2, 1, false},
      {"", "YES", 2, 1, false},    {"", "", 3, 0, true},  // Linux minimum.
  };
  for (const auto& c : cases) {
    TestEnv e;
    e.vars["DEBUG"] = c.debug;
    e.vars["NOVERSIONCHECK"] = c.noversioncheck;
    e.host.major = c.major;
    RunVexorec(&e, {"0,,missing.pfx,S,,,,T"});
    // A case refused for its host shows only the warning; the others add the certificate box.
    size_t expected = c.boxes + (c.reaches_checks ? 1 : 0);
    ASSERT_EQ(e.boxes.size(), expected) << c.debug << "/" << c.noversioncheck << "/" << c.major;
    if (!c.reaches_checks) {
      const std::string head =
          "VERSION DE SISTEMA OPERATIVO NO SOPORTADA\r\nVERSION DETECTADA:\r\n";
      EXPECT_EQ(e.boxes[0].text.substr(0, head.size()), head);
      // Start-up ends before the run names its files, so the refusal is told in the box alone.
      EXPECT_FALSE(e.FileExists("vexoerro.txt"));
    } else {
      EXPECT_EQ(e.boxes.back().text, "FALTA ARCHIVO CERTIFICADO\r\nmissing.pfx");
      // The cases share one folder, and a file left here would break the check that a refused host
      // writes none.
      e.DeleteFile("vexoerro.txt");
    }
  }
}

TEST_F(MainTest, MissingCertificateIsReportedAfterTheCleanUp) {
  // Every output exists beforehand, with "x" as content.
  for (const char* name : kOutputs) Put(std::string("out/") + name);
  EXPECT_EQ(Main("0,,cert.pfx,S,in,out,,T"), 0);
  for (const char* name : kOutputs) {
    // The error file is skipped because the run writes it anew. The exact comparison below shows
    // that the old "x" went first, since lines are appended.
    if (std::string(name) != "vexoerro.txt") {
      EXPECT_FALSE(env.FileExists(std::string("out/") + name));
    }
  }
  EXPECT_EQ(Read("out/vexoerro.txt"), "FALTA ARCHIVO CERTIFICADO\r\n");
  ASSERT_EQ(env.boxes.size(), 1u);  // Shown although the run is silent.
  EXPECT_EQ(env.boxes[0].kind, BoxKind::kWarn);
  EXPECT_EQ(env.boxes[0].text, "FALTA ARCHIVO CERTIFICADO\r\ncert.pfx");
  EXPECT_EQ(env.boxes[0].caption, VersionBanner());
}

TEST_F(MainTest, CertificateIsLookedForInTheCurrentFolder) {
  // The certificate is put in the input folder only, and the run must still report it missing.
  Put("in/cert.pfx");
  env.MakeDirs("out");
  Main("0,,cert.pfx,S,in,out,,T");
  EXPECT_EQ(Read("out/vexoerro.txt"), "FALTA ARCHIVO CERTIFICADO\r\n");
}

TEST_F(MainTest, CleanUpStopsAtTheFirstFileThatStays) {
  Put("cert.pfx");
  for (const char* name : kOutputs) Put(std::string("out/") + name);
  // The third file of the clean-up order cannot be deleted, so two are gone and the rest stay.
  env.undeletable["out/pedido.xml"] = 32;
  EXPECT_EQ(Main("0,,cert.pfx,S,,out,,T"), kExitNotCleared);
  EXPECT_FALSE(env.FileExists("out/vexocae.csv"));
  EXPECT_TRUE(env.FileExists("out/respuesta.xml"));  // Never reached.
  // No trace of the old "x": the error file was already deleted when the failure was appended to
  // it.
  EXPECT_EQ(Read("out/vexoerro.txt"), "ERROR   32 SHARING VIOLATION AL BORRAR out/pedido.xml\r\n");
  EXPECT_EQ(
      env.BoxTexts(),
      std::vector<std::string>{"ERROR   32 SHARING VIOLATION\r\nAL BORRAR ARCHIVO out/pedido.xml"});
}

TEST_F(MainTest, UndeletableResultFileReportsIntoThePreviousErrorFile) {
  Put("cert.pfx");
  Put("vexocae.csv");
  Put("vexoerro.txt", "old\r\n");
  // The result file is the first to be deleted, so this failure comes while the previous error
  // file is still there and its line is added after "old".
  env.undeletable["vexocae.csv"] = 5;
  EXPECT_EQ(Main("0,,cert.pfx,S,,,,T"), kExitNotCleared);
  EXPECT_EQ(Read("vexoerro.txt"), "old\r\nERROR    5 ACCESS DENIED AL BORRAR vexocae.csv\r\n");
}

TEST_F(MainTest, InputFileChecks) {
  struct Case {
    const char* list;
    std::vector<const char*> present;
    const char* error;  // "" for no error file.
  } cases[] = {
      {"0,,cert.pfx,S,in,,,M", {}, "FALTA ARCHIVO CABECERA\r\n"},
      // A header file too small to hold a record: refused, with its line.
      {"0,,cert.pfx,S,in,,,M,123", {"in/vexocabe.csv"}, "ARCHIVO in/vexocabe.csv CON TAMA\xD1O"},
      // The positions are checked before the input is read.
      {"0,,cert.pfx,S,in,,,M",
       {"in/vexocabe.csv"},
       "POSICION 9 INVALIDA. CODIGO DE REMITO: UN NUMERO DE HASTA 19 CIFRAS\r\n"},
      {"0,,cert.pfx,S,in,,,G", {}, "FALTA ARCHIVO CABECERA\r\n"},
      {"0,,cert.pfx,S,in,,,G", {"in/vexocabe.csv"}, "FALTA ARCHIVO ITEMS\r\n"},
      // SQL source: no CSV check; the database reader runs (no server here).
      {"0,,cert.pfx,S,in,,,G,,,,Q,db", {}, "NO SE PUEDE CONECTAR AL SERVIDOR SQL"},
      // Commands that need no input file; their own position checks speak.
      {"0,,cert.pfx,S,,,,I,123", {}, "POSICION 10 INVALIDA. TIPO DE CONTINGENCIA: UN NUMERO\r\n"},
      {"0,,cert.pfx,S,,,,L2,XYZ", {}, "POSICION 9 INVALIDA."},
      {"0,,cert.pfx,S,,,,L3,,PEN", {}, "POSICION 10 INVALIDA."},
      // A command no operation knows: its line names it and the known ones.
      {"0,,cert.pfx,S,,,,Z",
       {},
       "COMANDO DESCONOCIDO EN POSICION 8: \"Z\". COMANDOS: G A D R X E T N O U C H L1 M I L2 "
       "L3 S V P W\r\n"},
      {"0,,cert.pfx,S,,,,EMITIR", {}, "COMANDO DESCONOCIDO EN POSICION 8: \"EMITIR\"."},
      {"0,,cert.pfx,S,,,,L4", {}, "COMANDO DESCONOCIDO EN POSICION 8: \"L4\"."},
  };
  for (const auto& c : cases) {
    TempDir d;
    TestEnv e;
    e.vars["VEXOREC_CUIT"] = "20123456789";
    e.WriteFile("cert.pfx", "x", 0644);
    e.WriteFile("vexocae.csv", "old", 0644);
    e.MakeDirs("in");
    for (const char* p : c.present) e.WriteFile(p, "x", 0644);
    RunVexorec(&e, {c.list});
    std::string error;
    e.ReadFile("vexoerro.txt", &error);
    EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << c.list;
    EXPECT_EQ(error.empty(), !*c.error) << c.list;
    EXPECT_FALSE(e.FileExists("vexocae.csv")) << c.list;
    if (*c.error && error.find("FALTA") == 0) {
      ASSERT_EQ(e.boxes.size(), 1u) << c.list;
      EXPECT_EQ(e.boxes[0].text.substr(0, e.boxes[0].text.find('\r')) + "\r\n", c.error);
    }
  }
}

TEST_F(MainTest, FoldersWithAndWithoutFinalSeparatorNameTheSameFiles) {
  Put("cert.pfx");
  for (const char* out : {"out", "out/"}) {
    // Put back on each pass, as the run before deleted it.
    Put("out/vexocae.csv");
    Main(std::string("0,,cert.pfx,S,,") + out + ",,T");
    EXPECT_FALSE(env.FileExists("out/vexocae.csv")) << out;
    // The name that joining folder and file without a separator would give.
    EXPECT_FALSE(env.FileExists("outvexocae.csv")) << out;
  }
}

TEST_F(MainTest, IssuerCuitComesFromTheEnvironmentOrTheCertificate) {
  Put("cert.pfx", "not a pkcs12 file");
  env.vars.erase("VEXOREC_CUIT");
  Main("0,,cert.pfx,S,,,,T");
  EXPECT_EQ(Read("vexoerro.txt"), "NO SE PUEDE DETERMINAR EL CUIT DEL EMISOR\r\n");
  ASSERT_EQ(env.boxes.size(), 1u);
  // A command that calls no operation needs no CUIT.
  env.DeleteFile("vexoerro.txt");
  Main("0,,cert.pfx,S,,,,Z");
  EXPECT_EQ(Read("vexoerro.txt").rfind("COMANDO DESCONOCIDO", 0), 0u);
}

// Memory that cannot be had (here at the first read of the certificate
// file) ends the run with a box and its error line and the status that
// says the operation's outcome is unknown, not in the runtime-error log.
TEST_F(MainTest, OutOfMemoryIsReportedAsAnError) {
  Put("cert.pfx");
  env.before_read = [](const std::string& path) {
    if (path == "cert.pfx") throw std::bad_alloc();
  };
  EXPECT_EQ(Main("0,,cert.pfx,S,,,,H,30500000003"), kExitUnrecorded);
  EXPECT_EQ(Read("vexoerro.txt"), "MEMORIA INSUFICIENTE PARA COMPLETAR LA OPERACION\r\n");
  ASSERT_EQ(env.boxes.size(), 1u);
  EXPECT_EQ(env.boxes[0].kind, BoxKind::kWarn);
  EXPECT_EQ(env.boxes[0].text, "MEMORIA INSUFICIENTE PARA COMPLETAR LA OPERACION");
  EXPECT_FALSE(env.FileExists("ErrorLog.htm"));
}

TEST_F(MainTest, CertificateRefusingThePasswordIsToldAsSuch) {
  // The CUIT would come from the certificate, which the password cannot
  // open: the run says the password is wrong, not that the CUIT is missing.
  Put("cert.pfx", MakePkcs12(SharedTestPki(), "clave"));
  env.vars.erase("VEXOREC_CUIT");
  Main("0,,cert.pfx,S,,,otra,T");
  // The second line tells "fix the password" from "try later".
  EXPECT_EQ(Read("vexoerro.txt"),
            "PROBLEMAS CON EL TICKET DE ACCESO\r\nCONTRASE\xD1"
            "A INCORRECTA PARA EL CERTIFICADO cert.pfx (POSICION 7)\r\n");
  ASSERT_EQ(env.boxes.size(), 2u);
  EXPECT_EQ(env.boxes[0].text, WrongPasswordWarning());
  EXPECT_NE(env.boxes[0].text.find("NO COINCIDE CONTRASE\xD1"
                                   "A DEL CERTIFICADO"),
            std::string::npos);
  EXPECT_EQ(env.boxes[1].text, "PROBLEMAS CON EL TICKET DE ACCESO...\r\nNO SE PUEDE CONTINUAR...");
}

TEST_F(MainTest, TheCertificateFileIsReadOnceAndItsCuitIsKeptForLaterRuns) {
  const std::string pfx = MakePkcs12(SharedTestPki(), "clave");
  Put("cert.pfx", pfx);
  Put("out/x");
  env.vars.erase("VEXOREC_CUIT");
  StoreTestTicket(&env, "out/", "20123456789");
  env.http = [](const HttpRequest&) {
    HttpResponse response;
    response.answered = true;
    response.status = 200;
    response.body = RecAnswer("consultarUltimoRemitoEmitido", "");
    return response;
  };
  int reads = 0;
  env.before_read = [&](const std::string& path) {
    if (path.find("cert.pfx") != std::string::npos) ++reads;
  };
  // The first run reads the CUIT from the certificate and keeps it. The
  // next ones, with a stored ticket, need the file only for its digest: a
  // password that would not open it goes unnoticed until a login signs.
  std::string first_outcome;
  for (const char* password : {"clave", "clave", "otra"}) {
    SCOPED_TRACE(password);
    reads = 0;
    env.http_requests.clear();
    Main(std::string("0,,cert.pfx,S,,out,") + password + ",U,,,5");
    EXPECT_EQ(reads, 1);
    ASSERT_EQ(env.http_requests.size(), 1u);
    EXPECT_NE(env.http_requests[0].body.find("20123456789"), std::string::npos);
    const std::string outcome = Read("out/vexocae.csv") + "|" + Read("out/vexoerro.txt");
    if (first_outcome.empty()) first_outcome = outcome;
    EXPECT_EQ(outcome, first_outcome);
  }
  EXPECT_EQ(KeptCertificateCuit(&env, pfx), "20123456789");
  // Another certificate file at the same name is read again.
  Put("cert.pfx", MakePkcs12(SharedTestPki(), "otra"));
  env.http_requests.clear();
  Main("0,,cert.pfx,S,,out,clave,U,,,5");
  EXPECT_TRUE(env.http_requests.empty());
  EXPECT_EQ(Read("out/vexoerro.txt"),
            "PROBLEMAS CON EL TICKET DE ACCESO\r\n"
            "CONTRASE\xD1"
            "A INCORRECTA PARA EL CERTIFICADO cert.pfx (POSICION 7)\r\n");
}

// VEXOREC_PASSWORD_FILE gives the password (the file's first line) when
// position 7 gives none; a password in position 7 is used as always; a
// file that cannot be read stops the run with its box and error line.
TEST_F(MainTest, ThePasswordFileGivesThePasswordWhenPosition7IsEmpty) {
  Put("cert.pfx", MakePkcs12(SharedTestPki(), "clave"));
  env.vars.erase("VEXOREC_CUIT");
  env.http = [](const HttpRequest&) { return HttpResponse{}; };
  env.WriteFile("clave.txt", "clave\r\notra\r\n", 0600);
  env.WriteFile("otra.txt", "otra", 0600);
  // WSAA answers nothing here: a password that opens the certificate gets
  // as far as the login.
  const std::string kNoWsaa =
      "PROBLEMAS CON EL TICKET DE ACCESO\r\nERROR INDETERMINADO EN LA CONEXION CON EL SERVIDOR DE "
      "AUTENTICACION DE LA AFIP: https://wsaahomo.afip.gov.ar/ws/services/LoginCms: \r\n";
  const std::string kWrongPassword =
      "PROBLEMAS CON EL TICKET DE ACCESO\r\nCONTRASE\xD1"
      "A INCORRECTA PARA EL CERTIFICADO cert.pfx (POSICION 7)\r\n";
  const struct {
    const char* file;
    const char* position7;
    bool opened;  // the certificate opened: the run went on to WSAA
    std::string error;
  } cases[] = {
      {"clave.txt", "", true, kNoWsaa},
      {"otra.txt", "", false, kWrongPassword},
      {"clave.txt", "otra", false, kWrongPassword},
      {"otra.txt", "clave", true, kNoWsaa},
      {"missing.txt", "", false,
       "NO SE PUEDE LEER EL ARCHIVO DE CONTRASE\xD1"
       "A\r\n"},
  };
  for (const auto& c : cases) {
    env.vars["VEXOREC_PASSWORD_FILE"] = c.file;
    env.boxes.clear();
    env.http_requests.clear();
    Main(std::string("0,,cert.pfx,S,,,") + c.position7 + ",T");
    EXPECT_EQ(Read("vexoerro.txt"), c.error) << c.file << " " << c.position7;
    EXPECT_EQ(!env.http_requests.empty(), c.opened) << c.file << " " << c.position7;
  }
  EXPECT_EQ(env.boxes[0].text,
            "NO SE PUEDE LEER EL ARCHIVO DE CONTRASE\xD1"
            "A\r\nmissing.txt");
}

}  // namespace
}  // namespace vexorec
