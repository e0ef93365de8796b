// SPDX-License-Identifier: Apache-2.0
// The run control of the real binary: usage and version, the clean-up and
// pre-checks, the output folder's lock and the runtime error log.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "harness.h"

namespace {

using e2e::Exists;
using e2e::Lines;
using e2e::ReadFile;
using e2e::WriteFile;

class RunControlTest : public ::testing::Test {
 protected:
  RunControlTest() {
    env = {{"VEXOREC_UI", "headless"},
           {"VEXOREC_BOXES", dir / "boxes.jsonl"},
           {"XDG_RUNTIME_DIR", dir.path()},
           {"VEXOREC_CUIT", "20123456789"},
           {"VEXOREC_NOW", "2022-05-11 12:41:00.000"},
           // The error log shows the local clock: on Argentina's it reads
           // as the fixed time above.
           {"TZ", e2e::kArgentinaZone}};
  }

  e2e::Outcome Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {VEXOREC_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return e2e::RunProgram(argv, dir.path(), env);
  }

  std::vector<std::string> Boxes() { return Lines(ReadFile(dir / "boxes.jsonl")); }

  // "VEXOREC x.y.z dd/mm/yyyy" and "YYYYMMDD-hh:mm:ss" as the binary states them.
  void VersionFacts(std::string* banner, std::string* stamp) {
    Run({"/V"});
    std::string box = Boxes().back();
    size_t start = box.find("\"caption\":\"VERSION ") + 19;
    size_t mid = box.find("  COMPILACION ", start);
    *banner = box.substr(start, mid - start);
    *stamp = box.substr(mid + 14, 17);
    std::remove((dir / "boxes.jsonl").c_str());
  }

  e2e::Folder dir;
  std::map<std::string, std::string> env;
};

TEST_F(RunControlTest, UsageBoxLeavesTheOutputsUntouched) {
  std::string banner, stamp;
  VersionFacts(&banner, &stamp);
  WriteFile(dir / "vexocae.csv", "old result\r\n");
  WriteFile(dir / "vexoerro.txt", "old error\r\n");
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"  "}}) {
    auto outcome = Run(args);
    EXPECT_EQ(outcome.exit_code, 0);
  }
  std::string expected =
      "{\"kind\":\"MSGBOX\",\"caption\":\"VEXOREC  VERSION " + banner + "  COMPILACION " + stamp +
      "\",\"text\":\"\\r\\nSINTAXIS DE USO:\\r\\nvexorec [modo uso],[reservado],[archivo "
      "certificado],[modo silencioso],\\r\\n[path archivos de entrada],[path archivos de "
      "salida],[transaccion],[tipo comprobante,punto de venta,n\xC3\xBAmero]\\r\\n\\r\\nModo de "
      "uso: 0=prueba  1=producci\xC3\xB3n  DEFAULT=0\\r\\nArchivo Certificado: "
      "DEFAULT=certif.pfx\\r\\nModo silencioso: S=si  N=no  DEFAULT=S\\r\\nPath archivos de "
      "entrada: DEFAULT=carpeta corriente\\r\\nPath archivos de salida: DEFAULT=carpeta "
      "corriente\\r\\nVERSION " +
      banner + "\\r\\nCOMPILACION " + stamp + "\\r\\n\",\"answer\":\"ok\"}";
  EXPECT_EQ(Boxes(), (std::vector<std::string>{expected, expected}));
  EXPECT_EQ(ReadFile(dir / "vexocae.csv"), "old result\r\n");
  EXPECT_EQ(ReadFile(dir / "vexoerro.txt"), "old error\r\n");
}

TEST_F(RunControlTest, VersionBox) {
  std::string banner, stamp;
  VersionFacts(&banner, &stamp);
  EXPECT_EQ(banner.rfind("VEXOREC ", 0), 0u);
  Run({"v"});
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "{\"kind\":\"MSGBOX\",\"caption\":\"VERSION " + banner + "  COMPILACION " +
                         stamp + "\",\"text\":\"\\r\\nVERSION " + banner + "\\r\\nCOMPILACION " +
                         stamp + "\\r\\n\",\"answer\":\"ok\"}"});
}

TEST_F(RunControlTest, CleanUpThenCertificateCheck) {
  const char* outputs[] = {"vexocae.csv",    "vexoerro.txt",   "pedido.xml",
                           "respuesta.xml",  "xmlrequest.xml", "xmlrequestfirmado.xml",
                           "xmlresponse.xml"};
  e2e::MakeDir(dir / "out");
  e2e::MakeDir(dir / "in");
  for (const char* name : outputs) WriteFile(dir / (std::string("out/") + name), "old");
  // "cert.pfx" is missing: the outputs go first, then the check fails.
  auto outcome = Run({"0,,cert.pfx,S,in,out,,T"});
  EXPECT_EQ(outcome.exit_code, 0);
  for (const char* name : outputs) {
    if (std::string(name) != "vexoerro.txt") {
      EXPECT_FALSE(Exists(dir / (std::string("out/") + name))) << name;
    }
  }
  EXPECT_EQ(ReadFile(dir / "out/vexoerro.txt"), "FALTA ARCHIVO CERTIFICADO\r\n");
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("\"kind\":\"MSGEXCLAMATION\""), std::string::npos);
  EXPECT_NE(Boxes()[0].find("\"text\":\"FALTA ARCHIVO CERTIFICADO\\r\\ncert.pfx\""),
            std::string::npos);

  // With the certificate there, a command no operation knows leaves no
  // result and the error line that names it.
  WriteFile(dir / "cert.pfx", "x");
  WriteFile(dir / "out/vexocae.csv", "old");
  EXPECT_EQ(Run({"0,,cert.pfx,S,in,out,,Z"}).exit_code, 0);
  EXPECT_FALSE(Exists(dir / "out/vexocae.csv"));
  EXPECT_EQ(ReadFile(dir / "out/vexoerro.txt").rfind("COMANDO DESCONOCIDO EN POSICION 8: \"Z\"", 0),
            0u);
}

// A run whose output folder another run holds (here this test, as any
// process of a user who may write the folder may) waits for it up to
// VEXOREC_LOCK_WAIT seconds, then is refused with exit status 1 and leaves
// the folder's files alone.
TEST_F(RunControlTest, SecondConcurrentRunIsRefused) {
  WriteFile(dir / "vexocae.csv", "old result\r\n");
  int fd = open((dir / "vexorec.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fchmod(fd, 0600), 0);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &whole), 0);
  env["VEXOREC_LOCK_WAIT"] = "0";
  auto outcome = Run({"0,,cert.pfx,S,,,,T"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(Boxes(),
            std::vector<std::string>{"{\"kind\":\"STOP\",\"caption\":\"\",\"text\":"
                                     "\"Program is already running!\",\"answer\":\"ok\"}"});
  EXPECT_EQ(ReadFile(dir / "vexocae.csv"), "old result\r\n");
  close(fd);
  // Once the first run has ended the next one goes ahead.
  EXPECT_EQ(Run({"0,,cert.pfx,S,,,,T"}).exit_code, 0);
  EXPECT_FALSE(Exists(dir / "vexocae.csv"));
}

class ErrorLogTest : public RunControlTest {
 protected:
  // The log up to the end of the newest entry's labelled lines.
  std::string Head(const std::string& log) { return log.substr(0, log.find("</p>") + 4); }

  // The call stack of the newest entry starts at the routine that raised the
  // error, and lists neither the handler's own routines nor the runtime's
  // frames that delivered the error to it.
  void ExpectStackFromRaiser(const std::string& log, const std::string& called_from) {
    const std::string head = Head(log);
    const size_t next = log.find("<HR>", head.size());
    const std::string stack = log.substr(head.size(), next - head.size());
    EXPECT_EQ(stack.rfind(called_from + "RaiseSelfTestError (", 0), 0u) << stack;
    for (const char* frame :
         {"CallStack", "Report", "OnTerminate", "OnFatalSignal", "???", "std::terminate",
          "__cxxabiv1", "__cxa", "__restore_rt", "raise", "gsignal", "pthread_kill", "__pthread"}) {
      EXPECT_EQ(stack.find(called_from + frame), std::string::npos) << frame << "\n" << stack;
    }
  }

  std::string Entry(const std::string& labels_version, const std::string& message,
                    bool spanish = false) {
    char exe[PATH_MAX];
    realpath(VEXOREC_BINARY, exe);
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    std::string user = std::getenv("USER") ? std::getenv("USER") : "root";
    if (spanish) {
      return std::string("<HR>\r\n<p class=\"updated\">Aplicaci\xF3n: ") + exe + "<br>\r\n" +
             labels_version + "Fecha: 11/05/2022  Hora: 12:41:00<br>\r\n" +
             "Versi\xF3n Compilador: OOHG Ver. 2019.02.27<br>\r\nAlias en uso:<br>\r\n" +
             "Nombre de Equipo: " + host + "<br>\r\nNombre de Usuario: " + user +
             "<br>\r\nError: " + message + "<br>\r\n</p>";
    }
    return std::string("<HR>\r\n<p class=\"updated\">Application: ") + exe + "<br>\r\n" +
           labels_version + "Date: 11/05/2022  Time: 12:41:00<br>\r\n" +
           "Version: OOHG Ver. 2019.02.27<br>\r\nAlias in use:<br>\r\n" + "Computer Name: " + host +
           "<br>\r\nUser Name: " + user + "<br>\r\nError: " + message + "<br>\r\n</p>";
  }

  std::string Header(const char* title) {
    return std::string("<HTML><HEAD><TITLE>") + title +
           "</TITLE></HEAD>\r\n<style> body{ font-family: sans-serif;background-color: "
           "#ffffff;font-size: 75%;color: #000000;}h1{font-family: sans-serif;font-size: "
           "150%;color: #0000cc;font-weight: bold;background-color: "
           "#f0f0f0;}.updated{font-family: sans-serif;color: #cc0000;font-size: "
           "110%;}.normaltext{font-family: sans-serif;font-size: 100%;color: "
           "#000000;font-weight: normal;text-transform: none;text-decoration: "
           "none;}</style><BODY>\r\n<H1 Align=Center>" +
           title + "</H1><br>\r\n";
  }
};

TEST_F(ErrorLogTest, EntriesAreWrittenNewestFirst) {
  std::string banner, stamp;
  VersionFacts(&banner, &stamp);
  const std::string message = "Error BASE/1132  Bound error <array> & index: array access";
  env["VEXOREC_SELFTEST"] = "late:throw";
  auto first = Run({"0,,cert.pfx,S,,,,T"});
  EXPECT_EQ(first.exit_code, 1);
  std::string log1 = ReadFile(dir / "ErrorLog.htm");
  EXPECT_EQ(Head(log1),
            Header("ooHG Errors Log") + Entry("Version: " + banner + "<br>\r\n", message));
  // The call stack follows, from the failing routine down to the entry point.
  std::string stack = log1.substr(Head(log1).size());
  ExpectStackFromRaiser(log1, "Called from ");
  EXPECT_NE(stack.find("Called from RunVexorec ("), std::string::npos) << stack;
  auto box = Boxes().back();
  EXPECT_NE(box.find("\"kind\":\"STOP\",\"caption\":\"Program Error " + banner + "\""),
            std::string::npos);
  EXPECT_NE(box.find("\"text\":\"OOHG Ver. 2019.02.27\\r\\n" + message +
                     "\\r\\nCalled from RaiseSelfTestError ("),
            std::string::npos)
      << box;

  // A second error goes between the header and the first entry; an error
  // before the banner exists has no banner line and a bare caption.
  env["VEXOREC_SELFTEST"] = "early:throw";
  EXPECT_EQ(Run({"0,,cert.pfx,S,,,,T"}).exit_code, 1);
  std::string log2 = ReadFile(dir / "ErrorLog.htm");
  EXPECT_EQ(Head(log2), Header("ooHG Errors Log") + Entry("", message));
  ExpectStackFromRaiser(log2, "Called from ");
  EXPECT_EQ(log2.substr(log2.size() - log1.size() + Header("ooHG Errors Log").size()),
            log1.substr(Header("ooHG Errors Log").size()));
  EXPECT_NE(Boxes().back().find("\"caption\":\"Program Error\""), std::string::npos);
}

TEST_F(ErrorLogTest, SpanishLabelsAndFatalSignals) {
  std::string banner, stamp;
  VersionFacts(&banner, &stamp);
  env["VEXOREC_SELFTEST"] = "late:spanish-throw";
  EXPECT_EQ(Run({"0,,cert.pfx,S,,,,T"}).exit_code, 1);
  std::string log = ReadFile(dir / "ErrorLog.htm");
  EXPECT_EQ(Head(log),
            Header("Registro de Errores de ooHG") +
                Entry("Version: " + banner + "<br>\r\n",
                      "Error BASE/1132  Bound error <array> & index: array access", true));
  ExpectStackFromRaiser(log, "Llamada desde ");
  EXPECT_NE(Boxes().back().find("\"caption\":\"Error de Programa " + banner + "\""),
            std::string::npos);

  env["VEXOREC_SELFTEST"] = "late:segv";
  EXPECT_EQ(Run({"0,,cert.pfx,S,,,,T"}).exit_code, 1);
  log = ReadFile(dir / "ErrorLog.htm");
  // The existing Spanish header stays; the new entry is in English.
  EXPECT_EQ(log.rfind(Header("Registro de Errores de ooHG") + "<HR>\r\n<p class=\"updated\">"
                                                              "Application: ",
                      0),
            0u);
  EXPECT_NE(log.find("Error: Error SIGNAL/11  Segmentation fault<br>"), std::string::npos);
  ExpectStackFromRaiser(log, "Called from ");
}

// The call stack alone, which the Windows build must name from its own
// symbols as well: an exception and a hardware fault, each from the routine
// that raised it down to the run's entry.
TEST_F(ErrorLogTest, CallStackNamesTheRoutinesFromTheRaiser) {
  for (const char* fault : {"late:throw", "late:segv"}) {
    std::remove((dir / "ErrorLog.htm").c_str());
    env["VEXOREC_SELFTEST"] = fault;
    EXPECT_EQ(Run({"0,,cert.pfx,S,,,,T"}).exit_code, 1) << fault;
    const std::string log = ReadFile(dir / "ErrorLog.htm");
    ExpectStackFromRaiser(log, "Called from ");
    EXPECT_NE(log.find("Called from RunVexorec ("), std::string::npos) << fault << "\n" << log;
  }
}

TEST_F(ErrorLogTest, SettledDivisionByZeroLeavesNoTrace) {
  env["VEXOREC_SELFTEST"] = "late:divzero";
  EXPECT_EQ(Run({"0,,cert.pfx,S,,,,T"}).exit_code, 0);
  EXPECT_FALSE(Exists(dir / "ErrorLog.htm"));
}

}  // namespace
