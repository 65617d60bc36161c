#pragma once
// The codes a movement stores as text, and their enumerations. Look-ups compare exactly, letter case
// included; a code in no table gives -1.
#include <string>
#include <string_view>

// Direction of the stock movement (column modoMov).
enum TModoMov : int { mmSem, mmEntrada, mmSaida };

// Document kind (column tpNota).
enum TTipoNota : int {
  tnSem,
  tnAjuste,
  tnAvaria,
  tnCF,
  tnCMP,
  tnCNF,
  tnNF1,
  tnNFe,
  tnNFVC,
  tnSUC,
  tnTrans,
  tnVB,
  tnProducao,
  tnNFCe,
  tnCFe
};

// Type of a product group (grupo_produtos.tipo), copied into items.
enum TTipoGrupo : int { tgProduto, tgServico, tgVeiculo, tgMedicamento, tgCombustivel, tgGas, tgDiarias };

// A code that is in no table.
inline constexpr int kSemCodigo = -1;

inline constexpr const char* kModoMov[] = {"-", "E", "S"};
// Status codes by index: Montando, Aprovada, Emitida, Cancelada, Rasurada, Denegada.
inline constexpr const char* kStMov[] = {"M", "A", "E", "C", "R", "D"};
inline constexpr const char* kTipoNota[] = {"-",   "AJU", "AVA", "CF", "CMP", "CNF", "NF1",  "NFe",
                                            "NVC", "SUC", "TRA", "VB", "PRO", "NFCe", "CFe"};
inline constexpr const char* kTipoGrupo[] = {"P", "S", "V", "M", "C", "G", "D"};

// The position of the code in the table, or kSemCodigo.
template <size_t N>
int PosicaoDoCodigo(const char* const (&tabela)[N], std::string_view codigo) {
  for (size_t i = 0; i < N; ++i)
    if (codigo == tabela[i]) return static_cast<int>(i);
  return kSemCodigo;
}

// The code of a position; empty outside the table.
template <size_t N>
std::string CodigoDaPosicao(const char* const (&tabela)[N], int indice) {
  return indice >= 0 && static_cast<size_t>(indice) < N ? tabela[indice] : "";
}

inline int StrToModoMov(std::string_view codigo) { return PosicaoDoCodigo(kModoMov, codigo); }
inline int StrToTipoNota(std::string_view codigo) { return PosicaoDoCodigo(kTipoNota, codigo); }
inline std::string ModoMovToStr(TModoMov valor) { return CodigoDaPosicao(kModoMov, valor); }
inline std::string TipoNotaToStr(TTipoNota valor) { return CodigoDaPosicao(kTipoNota, valor); }
