// Run files and dispatch: the second half of MAIN.
#include "input/csv_reader.h"
#include "input/sql_reader.h"
#include "rec/operations.h"
#include "rec/session.h"
#include "run/output_files.h"
#include "run/params.h"
#include "run/vexorec.h"
#include "wsaa/cert_files.h"
#include "wsaa/certificate_cuit.h"

namespace vexorec {

namespace {

// A folder longer than one character gets a final separator.
std::string CompleteFolder(const std::string& folder) {
  if (folder.size() > 1 && folder.back() != '/') return folder + "/";
  return folder;
}

void NameRunFiles(Settings& s) {
  s.CFILECABECERA.clear();
  s.CFILEITEM.clear();
  s.CFILEDATABASE.clear();
  if (s.CTIPOCONEX == "CSV") {
    s.CFILECABECERA = s.CPATHIN + "vexocabe.csv";
    s.CFILEITEM = s.CPATHIN + "vexoitem.csv";
  } else {
    s.CFILEDATABASE = s.CPATHIN + Trim(Position(s, 13));
  }
  s.CFILEINI = s.CPATHIN + "vexorec.ini";
  s.CFILESALIDA = s.CPATHOUT + "vexocae.csv";
  s.CFILEERROR = s.CPATHOUT + "vexoerro.txt";
  s.CFILEXMLENVIADO = s.CPATHOUT + "pedido.xml";
  s.CFILEXMLRECIBIDO = s.CPATHOUT + "respuesta.xml";
  s.CFILEXMLREQUEST = s.CPATHOUT + "xmlrequest.xml";
  s.CFILEXMLREQUESTFIRMADO = s.CPATHOUT + "xmlrequestfirmado.xml";
  s.CFILEXMLRESPONSE = s.CPATHOUT + "xmlresponse.xml";
}

bool DeletePreviousOutputs(RunContext& run) {
  const Settings& s = run.s;
  for (const std::string* file :
       {&s.CFILESALIDA, &s.CFILEERROR, &s.CFILEXMLENVIADO, &s.CFILEXMLRECIBIDO, &s.CFILEXMLREQUEST,
        &s.CFILEXMLREQUESTFIRMADO, &s.CFILEXMLRESPONSE}) {
    if (!BORRA(run, *file)) return false;
  }
  return true;
}

// Warning box "<what>\r\n<path>" and the error line "<what>".
bool Missing(RunContext& run, const std::string& what, const std::string& path) {
  run.ui.MSGEXCLAMATION(what + "\r\n" + path, run.s.CVERSION);
  WriteErrorLine(run, what);
  return false;
}

bool PreChecks(RunContext& run) {
  Settings& s = run.s;
  if (!run.env->FileExists(s.CCERTIFICADO)) {
    return Missing(run, "FALTA ARCHIVO CERTIFICADO", s.CCERTIFICADO);
  }
  if (s.CTIPOCONEX != "CSV") return true;
  if ((s.LGENERAR || s.LMODIFICARVIAJE) && !run.env->FileExists(s.CFILECABECERA)) {
    return Missing(run, "FALTA ARCHIVO CABECERA", s.CFILECABECERA);
  }
  if (s.LGENERAR && !run.env->FileExists(s.CFILEITEM)) {
    return Missing(run, "FALTA ARCHIVO ITEMS", s.CFILEITEM);
  }
  return true;
}

// The issuer's CUIT: VEXOREC_CUIT, else the one in the certificate subject.
bool SetIssuerCuit(RunContext& run) {
  Settings& s = run.s;
  s.CCUITPROPIO = Trim(run.env->GetEnv("VEXOREC_CUIT"));
  bool password_refused = false;
  if (s.CCUITPROPIO.empty()) {
    s.CCUITPROPIO =
        CuitFromCertificate(run.env, s.CCERTIFICADO, s.CCERTIFICADOPASSWORD, &password_refused);
  }
  if (!s.CCUITPROPIO.empty()) return true;
  if (password_refused) {
    // A wrong password is told as preparing the certificate tells it, with
    // the ticket failure that follows from it.
    run.ui.MSGEXCLAMATION(WrongPasswordWarning(), s.CVERSION);
    ReportTicketFailure(run);
    return false;
  }
  run.ui.MSGEXCLAMATION(
      "NO SE PUEDE DETERMINAR EL CUIT DEL EMISOR\r\nDEFINA VEXOREC_CUIT O USE UN CERTIFICADO "
      "CON serialNumber=CUIT nnnnnnnnnnn",
      s.CVERSION);
  WriteErrorLine(run, "NO SE PUEDE DETERMINAR EL CUIT DEL EMISOR");
  return false;
}

void Dispatch(RunContext& run, Operation operation) {
  Settings& s = run.s;
  const std::string& cuit = s.CCUITPROPIO;
  const std::string& server = s.CTIPOSERVIDOR;
  const bool debug = s.LDEBUG;
  auto pos = [&](int n) { return Position(s, n); };
  switch (operation) {
    case Operation::kGenerate:
      if (s.CTIPOCONEX == "CSV" ? LEODATOSENTRADACSV(run)
                                : LEODATOSENTRADAMYSQL(run, s.CTIPOCONEX)) {
        GENERARREMITO(run, cuit, server, debug);
      }
      break;
    case Operation::kAuthorize:
      AUTORIZARREMITO(run, cuit, server, debug, "A", pos(9));
      break;
    case Operation::kDeny:
      AUTORIZARREMITO(run, cuit, server, debug, "D", pos(9));
      break;
    case Operation::kReceive:
      ACEPTARREMITO(run, cuit, server, debug, pos(10), pos(9), pos(11));
      break;
    case Operation::kCancel:
      ANULARREMITO(run, cuit, server, debug, pos(9));
      break;
    case Operation::kEmit:
      if (s.CTIPOCONEX == "CSV" && run.env->FileExists(s.CFILECABECERA)) LEODATOSENTRADACSV(run);
      EMITIRREMITO(run, cuit, server, debug, pos(9), s.ACABENT);
      break;
    case Operation::kTables:
      CONSULTARTABLAS(run, cuit, server, debug);
      break;
    case Operation::kMeatTypes:
      CONSULTARCARNE(run, pos(9), cuit, server, debug);
      break;
    case Operation::kDomiciles:
      CONSULTARDOMI(run, pos(9), cuit, server, debug);
      break;
    case Operation::kLastEmitted:
      CONSULTARULTIMO(run, cuit, server, debug, pos(10), pos(11));
      break;
    case Operation::kQuery:
      CONSULTARREMITO(run, cuit, server, debug, pos(9));
      break;
    case Operation::kReceivers:
      CONSULTARRECEPTORES(run, pos(9), cuit, server, debug);
      break;
    case Operation::kListing:
      LISTADOEMISOR(run, cuit, server, debug, pos(9), " ", pos(10), pos(11));
      break;
    case Operation::kNone:
      break;
  }
}

}  // namespace

void RunFilesAndDispatch(RunContext& run) {
  Settings& s = run.s;
  s.CPATHIN = CompleteFolder(s.CPATHIN);
  s.CPATHOUT = CompleteFolder(s.CPATHOUT);
  s.CPATHTICKET = VERPATH(s.CCERTIFICADO);
  if (s.LDEBUG) {
    run.ui.MSGBOX("Path csv entrada: " + s.CPATHIN + "\r\nPath csv salida : " + s.CPATHOUT +
                      "\r\nPath ticket     : " + s.CPATHTICKET,
                  "");
  }
  s.CWSNEGURL.clear();
  s.CWSAAURL.clear();
  s.CSERVICIOWEB.clear();
  s.CIDUNICO.clear();
  s.CDESTINATIONDN.clear();
  s.CSOURCE.clear();
  s.ACABENT.clear();
  s.ACABITE.clear();
  NameRunFiles(s);
  if (!DeletePreviousOutputs(run)) return;
  if (!PreChecks(run)) return;
  Operation operation = ChooseOperation(s);
  if (operation == Operation::kNone) return;
  if (!SetIssuerCuit(run)) return;
  Dispatch(run, operation);
}

Operation ChooseOperation(const Settings& s) {
  const std::pair<bool, Operation> table[] = {{s.LGENERAR, Operation::kGenerate},
                                              {s.LAUTORIZAR, Operation::kAuthorize},
                                              {s.LDENEGAR, Operation::kDeny},
                                              {s.LACEPTAR, Operation::kReceive},
                                              {s.LANULAR, Operation::kCancel},
                                              {s.LEMITIR, Operation::kEmit},
                                              {s.LCONSULTARTABLAS, Operation::kTables},
                                              {s.LCONSULTARCARNE, Operation::kMeatTypes},
                                              {s.LCONSULTARDOMICILIO, Operation::kDomiciles},
                                              {s.LCONSULTARULTIMO, Operation::kLastEmitted},
                                              {s.LCONSULTARREMITO, Operation::kQuery},
                                              {s.LCONSULTARRECEPTORES, Operation::kReceivers},
                                              {s.LLISTADO1, Operation::kListing}};
  for (const auto& [flag, operation] : table) {
    if (flag) return operation;
  }
  return Operation::kNone;
}

}  // namespace vexorec
