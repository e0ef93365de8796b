// SPDX-License-Identifier: Apache-2.0
// The service's reference tables and its error texts. The tables that AFIP's
// service answers are its values in its order, as recorded from its answers
// (the order is its own, mostly by description); the provinces are ours.
#ifndef AFIPSIM_TABLES_H_
#define AFIPSIM_TABLES_H_

#include <string>
#include <vector>

namespace afipsim {

struct CodeText {
  std::string code;
  std::string text;
};

const std::vector<CodeText>& TiposComprobante();
const std::vector<CodeText>& TiposEstado();
const std::vector<CodeText>& CategoriasEmisor();
const std::vector<CodeText>& CategoriasReceptor();
const std::vector<CodeText>& TiposContingencia();
const std::vector<CodeText>& GruposCarne();
const std::vector<CodeText>& Provincias();
// Meat types of a meat group; null for an unknown group.
const std::vector<CodeText>* TiposCarne(const std::string& grupo);

// Whether the table holds the code.
bool HasCode(const std::vector<CodeText>& table, const std::string& code);
// Whether code is a meat type of any meat group ("1.1", "99.99").
bool IsTipoCarne(const std::string& code);

// Service error codes the simulator answers.
enum ErrorCode {
  kOperacionNoPermitida = 170,
  kTipoComprobanteInvalido = 1001,
  kFaltaPuntoEmision = 1002,
  kFaltaTitular = 1003,
  kFaltaReceptor = 1004,
  kReceptorInvalido = 1005,
  kCategoriaEmisorInvalida = 1006,
  kCategoriaReceptorInvalida = 1007,
  kTipoCarneInvalido = 1008,
  kTipoContingenciaInvalido = 1009,
  kNoEsEmisor = 2101,
  kNoEsAutorizador = 2201,
  kNoEsReceptor = 2301,
  kFaltaViaje = 3001,
  kSinInformacion = 4010,
  kErrorInterno = 4030,
};

// The description of a service error code ("Error" + code when unknown).
std::string ErrorText(int code);

}  // namespace afipsim

#endif  // AFIPSIM_TABLES_H_
