// SPDX-License-Identifier: Apache-2.0
#include "cert/cuit.h"

namespace vexorec {

bool IsValidCuit(const std::string& cuit) {
  static const int kWeights[10] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
  if (cuit.size() != 11) return false;
  int sum = 0;
  for (size_t i = 0; i < 11; ++i) {
    if (cuit[i] < '0' || cuit[i] > '9') return false;
    if (i < 10) sum += (cuit[i] - '0') * kWeights[i];
  }
  int check = (11 - sum % 11) % 11;
  return check != 10 && check == cuit[10] - '0';
}

}  // namespace vexorec
