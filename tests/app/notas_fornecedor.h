#pragma once
// Suppliers' notes for the program's walk, made and signed at test time. Plain texts only: the NF-e model's
// headers stay out of the files that include Qt.
#include <string>

namespace programatest {

inline constexpr const char* kCnpjEmpresa = "11222333000181";
inline constexpr const char* kCnpjFornecedor = "44556677000186";

struct TNotaFornecedor {
  std::string chave;
  std::string autorizada;  // nfeProc: the signed note with SEFAZ's protocol
  std::string digest;      // the signature's DigestValue, as SEFAZ's protocol carries it
};

// The authority of the notes' certificates written into that trust folder, as an installation holds the
// ICP-Brasil ones.
void InstalarAutoridade(const std::string& pastaConfiaveis);

// An authorised note of the supplier to the company, number nNF, issued two days ago, one item.
TNotaFornecedor NotaDeFornecedor(int nNF);

// Drops the NF-e emitters the program made, as its end does not: the next test starts without them.
void DescartarEmissores();

}  // namespace programatest
