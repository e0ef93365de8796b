// SPDX-License-Identifier: Apache-2.0
#include "cert/advice.h"

#include <iterator>

namespace vexorec {

namespace {

// Turns a WSAA fault code or a diagnosis id into Spanish and English text for the user.
// DiagnosisOfFault strips the namespace prefix from a code and looks the rest up in kFaults to get
// an id; AdviceFor looks an id up in kAdvice and returns a reference into that table. Both scan in
// order, compare exact text and fall back to "other", so an unknown string still gets an answer.
// The "other" row must stay last in kAdvice, because AdviceFor returns it by position. Renaming an
// id here means renaming it in kFaults and wherever a diagnosis is compared.
const Advice kAdvice[] = {
    {"expired", "el certificado está vencido", "the certificate has expired",
     "WSAA (ns1:cms.cert.expired) no acepta un certificado cuya fecha de fin de validez ya pasó; "
     "ningún comando de vexorec puede operar con él",
     "WSAA (ns1:cms.cert.expired) refuses a certificate past its end of validity; no vexorec "
     "command can work with it",
     "genere un pedido nuevo (vexorec-cert request), súbalo en la página de certificados de AFIP, "
     "descargue el certificado, asócielo al servicio wsremcarne y arme el .pfx con vexorec-cert "
     "pfx",
     "make a new request (vexorec-cert request), upload it on AFIP's certificate page, download "
     "the certificate, grant it the service wsremcarne and build the .pfx with vexorec-cert pfx"},
    {"not-yet-valid", "el certificado todavía no es válido", "the certificate is not valid yet",
     "WSAA (ns1:cms.cert.invalid) ve un certificado cuya validez empieza después de su hora "
     "actual: recién emitido con otra hora, o el reloj del equipo o de WSAA adelantado o atrasado",
     "WSAA (ns1:cms.cert.invalid) sees a certificate whose validity starts after its current "
     "time: just issued with another clock, or a clock running ahead or behind",
     "espere a la fecha de inicio de validez (vexorec-cert show la muestra) o sincronice el reloj "
     "del equipo con time.afip.gov.ar",
     "wait for the start of validity (vexorec-cert show prints it) or synchronise the computer's "
     "clock with time.afip.gov.ar"},
    {"untrusted-issuer", "el certificado no fue emitido por una autoridad que WSAA acepte",
     "the certificate was not issued by an authority WSAA trusts",
     "WSAA (ns1:cms.cert.untrusted) solo acepta certificados de su propia autoridad: los de "
     "homologación sirven solo en modo 0, los de producción solo en modo 1, y los de otra "
     "autoridad en ninguno",
     "WSAA (ns1:cms.cert.untrusted) accepts only certificates of its own authority: "
     "homologation certificates work in mode 0 only, production ones in mode 1 only, others in "
     "neither",
     "use el modo que corresponde al certificado (vexorec-cert show lo dice) o pida el "
     "certificado en el entorno de AFIP del modo que quiere usar",
     "use the mode the certificate belongs to (vexorec-cert show says which) or get a "
     "certificate from AFIP's environment of the mode you want"},
    {"not-authorized", "el certificado no está autorizado para el servicio wsremcarne",
     "the certificate is not authorized for the service wsremcarne",
     "WSAA (ns1:coe.notAuthorized, \"Computador no autorizado a acceder al servicio\") reconoce "
     "el certificado pero su alias no tiene relación con wsremcarne",
     "WSAA (ns1:coe.notAuthorized, \"Computador no autorizado a acceder al servicio\") knows the "
     "certificate but its alias has no relation with wsremcarne",
     "en AFIP, con clave fiscal, entre en el Administrador de Relaciones y agregue la relación "
     "del alias (computador fiscal) con el servicio wsremcarne; para operar por otra CUIT, esa "
     "CUIT debe delegarle el servicio",
     "at AFIP, with the fiscal key, open the relations administrator and add the relation of "
     "the alias (fiscal computer) with the service wsremcarne; to act for another CUIT, that "
     "CUIT must delegate the service to it"},
    {"clock-skew", "la hora del equipo no coincide con la de WSAA",
     "the computer's clock does not agree with WSAA's",
     "WSAA rechaza el pedido de ticket cuyas horas de generación o vencimiento quedan en el "
     "futuro, vencidas o a más de 24 horas de la suya (ns1:xml.generationTime.invalid, "
     "ns1:xml.expirationTime.*)",
     "WSAA refuses a ticket request whose generation or expiration time lies in the future, "
     "is past, or is more than 24 hours from its own (ns1:xml.generationTime.invalid, "
     "ns1:xml.expirationTime.*)",
     "ajuste fecha, hora y zona horaria del equipo y sincronícelo con time.afip.gov.ar",
     "set the computer's date, time and time zone and synchronise it with time.afip.gov.ar"},
    {"ticket-already-issued", "WSAA ya entregó un ticket vigente a este certificado",
     "WSAA already gave this certificate a ticket that is still valid",
     "WSAA (ns1:coe.alreadyAuthenticated, \"El CEE ya posee un TA valido\") no entrega otro "
     "ticket para el mismo servicio mientras el anterior vale: el certificado funciona, pero otro "
     "programa o equipo pidió un ticket hace minutos",
     "WSAA (ns1:coe.alreadyAuthenticated, \"El CEE ya posee un TA valido\") gives no second "
     "ticket for the same service while the first is valid: the certificate works, but another "
     "program or computer asked for a ticket minutes ago",
     "use el ticket guardado (vexorec lo reutiliza desde su carpeta de salida) o espere unos 15 "
     "minutos y repita",
     "use the stored ticket (vexorec reuses it from its output folder) or wait about 15 minutes "
     "and try again"},
    {"key-mismatch", "la clave privada no corresponde al certificado",
     "the private key does not belong to the certificate",
     "el certificado fue emitido para otra clave: con esta no se puede firmar el pedido de "
     "ticket",
     "the certificate was issued for another key: the ticket request cannot be signed with "
     "this one",
     "use la clave con la que generó el pedido (.key de vexorec-cert request) o pida un "
     "certificado nuevo para esta clave",
     "use the key the request was made with (the .key of vexorec-cert request) or get a new "
     "certificate for this key"},
    {"wrong-password", "la contraseña no abre el archivo", "the password does not open the file",
     "el .pfx o la clave están cifrados con otra contraseña",
     "the .pfx or the key is encrypted with another password",
     "dé la contraseña con la que se creó el archivo (--password-file o el terminal)",
     "give the password the file was made with (--password-file or the terminal)"},
    {"unreachable", "no hubo respuesta de WSAA", "WSAA gave no answer",
     "no se pudo conectar con el servidor de autenticación, o su respuesta no se pudo leer",
     "the authentication server could not be reached, or its answer could not be read",
     "revise la conexión a internet, el proxy y VEXOREC_WSAA_URL / VEXOREC_CA_FILE, y repita",
     "check the internet connection, the proxy and VEXOREC_WSAA_URL / VEXOREC_CA_FILE, and try "
     "again"},
    {"tls-negotiation", "no se pudo acordar una conexión segura con WSAA",
     "no secure connection could be agreed with WSAA",
     "el servidor solo ofrece una configuración de seguridad antigua o débil que vexorec no "
     "acepta (por ejemplo una clave Diffie-Hellman de 1024 bits o menos, o TLS anterior a 1.2), "
     "o un proxy o antivirus altera la conexión",
     "the server offers only an old or weak security configuration that vexorec does not "
     "accept (for example a Diffie-Hellman key of 1024 bits or less, or TLS older than 1.2), "
     "or a proxy or antivirus tampers with the connection",
     "compruebe que VEXOREC_WSAA_URL apunta al servidor de AFIP y que ningún proxy o antivirus "
     "intercepta las conexiones seguras; vexorec no baja su nivel de seguridad",
     "check that VEXOREC_WSAA_URL points at AFIP's server and that no proxy or antivirus "
     "intercepts secure connections; vexorec does not lower its security level"},
    {"tls-untrusted", "el certificado del servidor WSAA no es de confianza",
     "WSAA's server certificate is not trusted",
     "el servidor presentó un certificado de una autoridad que este equipo no reconoce: un proxy "
     "o antivirus que intercepta las conexiones seguras, o falta la autoridad del servidor en el "
     "almacén del sistema (o en VEXOREC_CA_FILE)",
     "the server presented a certificate of an authority this computer does not know: a proxy "
     "or antivirus intercepting secure connections, or the server's authority is missing from "
     "the system's store (or from VEXOREC_CA_FILE)",
     "conéctese sin el proxy que intercepta, o agregue la autoridad correcta al almacén del "
     "sistema o a VEXOREC_CA_FILE; nunca desactive la verificación",
     "connect without the intercepting proxy, or add the right authority to the system's store "
     "or to VEXOREC_CA_FILE; never switch verification off"},
    {"tls-wrong-name", "el certificado del servidor WSAA es de otro nombre",
     "WSAA's server certificate is for another name",
     "el servidor presentó un certificado emitido para otro nombre: la dirección configurada no "
     "es la de AFIP, o un proxy intercepta la conexión",
     "the server presented a certificate issued for another name: the configured address is not "
     "AFIP's, or a proxy intercepts the connection",
     "revise VEXOREC_WSAA_URL (o déjela sin definir para usar la de AFIP) y el proxy",
     "check VEXOREC_WSAA_URL (or leave it unset to use AFIP's) and the proxy"},
    {"tls-dates", "el certificado del servidor WSAA está fuera de fecha",
     "WSAA's server certificate is out of date",
     "según el reloj de este equipo el certificado del servidor está vencido o todavía no es "
     "válido: casi siempre es el reloj del equipo",
     "by this computer's clock the server's certificate has expired or is not valid yet: "
     "almost always the computer's clock",
     "corrija la fecha, la hora y la zona horaria del equipo (sincronícelo con time.afip.gov.ar)",
     "correct the computer's date, time and time zone (synchronise it with time.afip.gov.ar)"},
    {"signature-invalid", "WSAA no pudo verificar la firma", "WSAA could not verify the signature",
     "el certificado o la clave están dañados (ns1:cms.sign.invalid, ns1:cms.cert.notFound, "
     "ns1:cms.bad)",
     "the certificate or the key is damaged (ns1:cms.sign.invalid, ns1:cms.cert.notFound, "
     "ns1:cms.bad)",
     "arme el .pfx de nuevo con vexorec-cert pfx desde la clave y el certificado originales",
     "build the .pfx again with vexorec-cert pfx from the original key and certificate"},
    {"wrong-mode", "el pedido fue a un WSAA de otro entorno",
     "the request went to a WSAA of the other environment",
     "WSAA (ns1:xml.destination.invalid) recibió un pedido dirigido al otro entorno: el modo no "
     "coincide con el servidor (VEXOREC_WSAA_URL)",
     "WSAA (ns1:xml.destination.invalid) got a request addressed to the other environment: the "
     "mode does not match the server (VEXOREC_WSAA_URL)",
     "use --mode 0 con homologación y --mode 1 con producción",
     "use --mode 0 with homologation and --mode 1 with production"},
    {"no-cuit", "el sujeto del certificado no tiene CUIT",
     "the certificate's subject holds no CUIT",
     "AFIP emite certificados con serialNumber=CUIT nnnnnnnnnnn; sin él vexorec no sabe por qué "
     "CUIT opera",
     "AFIP issues certificates with serialNumber=CUIT nnnnnnnnnnn; without it vexorec does not "
     "know which CUIT it acts for",
     "use un certificado emitido por AFIP o fije la CUIT con VEXOREC_CUIT",
     "use a certificate issued by AFIP or set the CUIT with VEXOREC_CUIT"},
    {"other-issuer", "el certificado no fue emitido por AFIP ni por el afip-sim en uso",
     "the certificate was issued neither by AFIP nor by the afip-sim in use",
     "WSAA solo acepta certificados de su propia autoridad (la de afip-sim es el ca.pem de su "
     "carpeta de estado); este lo rechazará como no emitido por una autoridad de confianza",
     "WSAA accepts only certificates of its own authority (afip-sim's is the ca.pem of its "
     "state folder); it will refuse this one as not issued by a trusted authority",
     "pida el certificado en la página de certificados de AFIP con un pedido de vexorec-cert "
     "request",
     "get the certificate from AFIP's certificate page with a request of vexorec-cert request"},
    {"bad-request", "el pedido de certificado no tiene el sujeto que AFIP pide",
     "the certificate request does not have the subject AFIP asks for",
     "AFIP acepta solo C=AR, O=<empresa>, CN=<alias>, serialNumber=CUIT <11 dígitos>",
     "AFIP accepts only C=AR, O=<company>, CN=<alias>, serialNumber=CUIT <11 digits>",
     "genere el pedido con vexorec-cert request", "make the request with vexorec-cert request"},
    {"wsaa-unavailable", "WSAA no está disponible", "WSAA is not available",
     "el servidor de autenticación respondió con una falla propia (ns1:wsn.unavailable u otra)",
     "the authentication server answered with a fault of its own (ns1:wsn.unavailable or other)",
     "repita más tarde; si sigue, consulte el estado de los servicios de AFIP",
     "try again later; if it persists, check the status of AFIP's services"},
    {"stopped", "la comprobación se detuvo antes de consultar a WSAA",
     "the check stopped before asking WSAA",
     "el programa no pudo preparar o firmar el pedido de ticket; el detalle dice por qué",
     "the program could not prepare or sign the ticket request; the detail says why",
     "corrija lo que dice el detalle (archivo, carpeta, certificado sin clave) y repita",
     "fix what the detail says (file, folder, certificate without key) and try again"},
    {"other", "WSAA rechazó el pedido", "WSAA refused the request",
     "la falla de WSAA mostrada arriba no es una de las conocidas",
     "the WSAA fault shown above is not one of the known ones",
     "consulte el texto de la falla con su soporte técnico",
     "take the fault's text to your technical support"},
};

// One row of the map from a WSAA fault code to an advice id. Both members point at string literals
// in kFaults, so a row owns nothing and its pointers stay valid for the whole run. Several rows
// may carry the same id, but a code belongs in one row only: the scan stops at the first match and
// a second row for it would have no effect.
struct FaultDiagnosis {
  // The text that follows the first colon of the code as sent: "ns1:coe.notAuthorized" is stored
  // as "coe.notAuthorized". A row written with the prefix would not match that code, because the
  // lookup has removed the prefix before it compares.
  const char* faultcode;  // without its namespace prefix
  // Has to be spelled exactly like the id that opens a kAdvice row. A misspelled id still
  // compiles, but AdviceFor would not find it and would answer with the "other" text, telling the
  // user that a fault listed here is not a known one.
  const char* id;
};

// Whole codes are compared, not their beginnings, so each member of a family needs its own row:
// "cms.bad" does not cover "cms.bad.base64", and "xml.expirationTime.expired" and
// "xml.expirationTime.invalid" are listed separately. Codes with the same remedy share an id, as
// the three time codes do with "clock-skew". Some advice ids have no row because no code listed
// here leads to them; "key-mismatch" and "wrong-password", for example, come from the tool's own
// look at the key and the file. The order of the rows does not matter as long as no code is
// repeated.
const FaultDiagnosis kFaults[] = {
    {"cms.cert.expired", "expired"},
    {"cms.cert.invalid", "not-yet-valid"},
    {"cms.cert.untrusted", "untrusted-issuer"},
    {"coe.notAuthorized", "not-authorized"},
    {"xml.generationTime.invalid", "clock-skew"},
    {"xml.expirationTime.expired", "clock-skew"},
    {"xml.expirationTime.invalid", "clock-skew"},
    {"coe.alreadyAuthenticated", "ticket-already-issued"},
    {"cms.sign.invalid", "signature-invalid"},
    {"cms.cert.notFound", "signature-invalid"},
    {"cms.bad", "signature-invalid"},
    {"cms.bad.base64", "signature-invalid"},
    {"xml.destination.invalid", "wrong-mode"},
    {"wsn.unavailable", "wsaa-unavailable"},
};

}  // namespace

// Scans the rows from the top: "expired" matches the first row at once, while "no-such-id" passes
// all of them and gets the last. The id in the result can therefore differ from the one asked for,
// so a caller that prints an id should print the one in the returned row to keep it in step with
// the text. "ok" has no row and would give "other"; a caller has to handle success before it asks.
// The reference is to a constant table that lives as long as the program, so it may be kept and
// must not be freed.
const Advice& AdviceFor(const std::string& id) {
  for (const Advice& a : kAdvice) {
    // The left side is a std::string, so this compares characters and not addresses. The match is
    // of the whole text and minds case: "Expired" or "expired " would go on to the fallback.
    if (id == a.id) return a;
  }
  // The index follows the size of the table: with 21 rows it is 20, the "other" row. New rows can
  // go anywhere above that one without a change here, but a row appended below it would become the
  // answer for every unknown id.
  return kAdvice[std::size(kAdvice) - 1];
}

// For "ns1:xml.expirationTime.expired" the colon is at index 3, the text from index 4 on is
// "xml.expirationTime.expired", and its row gives "clock-skew". A code without a colon is looked
// up as it stands, and an empty code matches no row and gives "other". The result always names a
// row of kAdvice as long as the ids of kFaults are spelled like those there, so it can go straight
// to AdviceFor.
std::string DiagnosisOfFault(const std::string& faultcode) {
  // Only the first colon counts, and what stands before it is not compared with "ns1". In XML such
  // a prefix is a label that each document binds to a namespace as it likes, so the lookup must
  // not depend on its spelling.
  size_t colon = faultcode.find(':');
  // The colon is at most the last character, so colon + 1 is at most the length, which substr
  // accepts. A code that ends in its colon, such as "ns1:", thus gives an empty string and later
  // "other", not an exception.
  std::string bare = colon == std::string::npos ? faultcode : faultcode.substr(colon + 1);
  for (const FaultDiagnosis& f : kFaults) {
    // The literal is copied into the returned std::string, so the caller holds its own text and
    // not a pointer into the table.
    if (bare == f.faultcode) return f.id;
  }
  // "other" is an ordinary id with a row of its own, so callers need no special case for a fault
  // that is not listed. The user is then sent to the fault's own text, which the caller has to
  // print itself, since the code and its message are not part of the advice.
  return "other";
}

}  // namespace vexorec
