/*
 * Serves fixed code lists and error texts, each held in a constant local to its function, built on
 * the first call and kept until the program ends. Callers get a reference or pointer to that one
 * shared copy, so they neither free it nor change it. Plain lists are vectors and come back in the
 * order written; meat types and error texts sit in maps and are looked up by key. The codes in the
 * GruposCarne list are the keys TiposCarne takes. A key that is not found gives null for meat
 * types and a made-up text for errors.
 */
#include "tables.h"

#include <map>

namespace afipsim {

const std::vector<CodeText>& TiposComprobante() {
  static const std::vector<CodeText> kTable = {{"995", "Remito Electrónico Cárnico"}};
  return kTable;
}

const std::vector<CodeText>& TiposEstado() {
  // Rows stand in alphabetical order by code, which here is also the order of the descriptions. A
  // new state has to be put in its place, since nothing sorts the vector.
  static const std::vector<CodeText> kTable = {
      {"ACE", "Aceptado"},
      {"ACP", "Aceptado Parcialmente"},
      {"ANU", "Anulado"},
      {"BOR", "Borrador"},
      {"CAN", "Cancelado"},
      {"DEN", "Denegado"},
      {"EMI", "Emitido"},
      {"NAC", "No Aceptado"},
      {"PAD", "Pendiente de Autorizar por Depositario"},
      {"PAT", "Pendiente de Autorizar por Titular"},
      {"PEM", "Pendiente de Emitir"},
  };
  return kTable;
}

const std::vector<CodeText>& CategoriasEmisor() {
  static const std::vector<CodeText> kTable = {
      {"1", "Establecimiento faenador"},
      {"2", "Usuario de faena"},
      {"3", "Matarife abastecedor"},
      {"4", "Abastecedor"},
      {"5", "Distribuidor"},
      {"6", "Establecimiento elaborador"},
  };
  return kTable;
}

const std::vector<CodeText>& CategoriasReceptor() {
  // The codes are separate from those of CategoriasEmisor although both run from 1 to 6: "3" is a
  // Distribuidor here and a Matarife abastecedor there. A code must be looked up in the table of
  // its own side.
  static const std::vector<CodeText> kTable = {
      {"1", "Carnicería"},
      {"2", "Supermercado"},
      {"3", "Distribuidor"},
      {"4", "Establecimiento elaborador"},
      {"5", "Restaurante o comedor"},
      {"6", "Establecimiento faenador"},
  };
  return kTable;
}

const std::vector<CodeText>& TiposContingencia() {
  // Codes are text and need not be consecutive: the last row jumps from "5" to "99". A row's
  // position therefore cannot stand in for its code.
  static const std::vector<CodeText> kTable = {
      {"1", "Desperfecto mecánico del vehículo"},
      {"2", "Accidente"},
      {"3", "Falla en la cadena de frío"},
      {"4", "Decomiso"},
      {"5", "Cambio de vehículo"},
      {"99", "Otra"},
  };
  return kTable;
}

const std::vector<CodeText>& GruposCarne() {
  // Rows follow the text order of the codes, so "10" to "13" come between "1" and "2". Sorting
  // them as numbers would change the order callers see.
  static const std::vector<CodeText> kTable = {
      {"1", "Bovina - media res c/hueso"},
      {"10", "Bovina - huesos"},
      {"11", "Bovina - opoterápicos"},
      {"12", "Bovina - otros"},
      {"13", "Porcina"},
      {"2", "Bovina - cuarto delantero c/hueso"},
      {"3", "Bovina - cuarto trasero c/hueso"},
      {"4", "Bovina - media res s/hueso"},
      {"5", "Bovina - cuarto delantero s/hueso"},
      {"6", "Bovina - cuarto trasero s/hueso"},
      {"7", "Bovina - menudencias"},
      {"8", "Bovina - vísceras"},
      {"9", "Bovina - grasas"},
      {"99", "Otros"},
  };
  return kTable;
}

const std::vector<CodeText>& Provincias() {
  // Code "15" is not used, so position and code agree only up to Tucumán: "14" is at index 14, but
  // "16" is at index 15.
  static const std::vector<CodeText> kTable = {
      {"0", "Ciudad Autónoma de Buenos Aires"},
      {"1", "Buenos Aires"},
      {"2", "Catamarca"},
      {"3", "Córdoba"},
      {"4", "Corrientes"},
      {"5", "Entre Ríos"},
      {"6", "Jujuy"},
      {"7", "Mendoza"},
      {"8", "La Rioja"},
      {"9", "Salta"},
      {"10", "San Juan"},
      {"11", "San Luis"},
      {"12", "Santa Fe"},
      {"13", "Santiago del Estero"},
      {"14", "Tucumán"},
      {"16", "Chaco"},
      {"17", "Chubut"},
      {"18", "Formosa"},
      {"19", "Misiones"},
      {"20", "Neuquén"},
      {"21", "La Pampa"},
      {"22", "Río Negro"},
      {"23", "Santa Cruz"},
      {"24", "Tierra del Fuego"},
  };
  return kTable;
}

const std::vector<CodeText>* TiposCarne(const std::string& grupo) {
  // Each group in GruposCarne has an entry here; a group added there needs one too, or it gets
  // null. The map orders only the groups, while the types inside keep their written order, as with
  // "10.8" before "10.7".
  static const std::map<std::string, std::vector<CodeText>> kTables = {
      {"1", {{"1.1", "Media res c/hueso"}, {"1.2", "Media res c/hueso sin garrón"}}},
      {"2", {{"2.1", "Cuarto delantero c/hueso"}, {"2.2", "Pecho con hueso"}}},
      {"3", {{"3.1", "Cuarto trasero c/hueso"}, {"3.2", "Rueda con hueso"}}},
      {"4", {{"4.1", "Media res s/hueso"}}},
      {"5", {{"5.1", "Aguja"}, {"5.2", "Paleta"}, {"5.3", "Pecho"}, {"5.4", "Cogote"}}},
      {"6",
       {{"6.1", "Bife angosto"},
        {"6.2", "Cuadril"},
        {"6.3", "Lomo"},
        {"6.4", "Nalga"},
        {"6.5", "Peceto"}}},
      {"7", {{"7.1", "Corazón"}, {"7.2", "Hígado"}, {"7.3", "Lengua"}, {"7.4", "Riñón"}}},
      {"8", {{"8.1", "Chinchulines"}, {"8.2", "Mondongo"}, {"8.3", "Tripa gorda"}}},
      {"9", {{"9.1", "Grasa de pella"}, {"9.2", "Sebo"}}},
      {"10",
       {{"10.1", "Astas"},
        {"10.2", "Huesos de cabeza"},
        {"10.3", "Huesos de manos "},
        {"10.4", "Huesos de maxilar"},
        {"10.5", "Huesos de patas"},
        {"10.6", "Machos de astas"},
        {"10.8", "Otros huesos"},
        {"10.7", "Pezuñas"}}},
      {"11", {{"11.1", "Glándulas"}, {"11.2", "Bilis"}}},
      {"12", {{"12.1", "Cueros"}, {"12.2", "Sangre"}}},
      {"13", {{"13.1", "Media res porcina"}, {"13.2", "Cortes porcinos"}}},
      {"99", {{"99.1", "Otros productos"}}},
  };
  // The match is on the exact text: "1" finds two types, "01" finds none. The pointer stays valid
  // because the map is never changed after it is built.
  auto it = kTables.find(grupo);
  return it == kTables.end() ? nullptr : &it->second;
}

std::string ErrorText(int code) {
  static const std::map<int, std::string> kTexts = {
      {kOperacionNoPermitida, "Operación no permitida"},
      {kTipoComprobanteInvalido, "El tipo de comprobante informado no es válido"},
      {kFaltaPuntoEmision, "Debe informar el punto de emisión"},
      {kFaltaTitular, "Debe informar el CUIT del titular de la mercadería"},
      {kFaltaReceptor, "Debe informar el CUIT del receptor cuando el tipo de receptor es MI"},
      {kReceptorInvalido, "El CUIT del receptor no es válido"},
      {kNoEsEmisor, "No es el emisor de este remito"},
      {kNoEsAutorizador, "No es un autorizador valido para este remito"},
      {kNoEsReceptor, "No es el receptor de este remito"},
      {kFaltaViaje, "Debe informar los datos del viaje para emitir el remito"},
      {kSinInformacion, "No se encontró información"},
      {kErrorInterno,
       "Error: 219379. Si el problema persiste consulte con el administrador o reintente más "
       "tarde"},
  };
  auto it = kTexts.find(code);
  // A code without a text still gives a usable message: 1006 has no entry above, so it yields
  // "Error 1006".
  return it == kTexts.end() ? "Error " + std::to_string(code) : it->second;
}

}  // namespace afipsim
