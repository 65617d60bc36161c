/*
 * Holds one product's inventory position and writes it as a single IIV line. A caller fills the
 * fields and calls GetRegistros, where the regime given at construction and the presence of a
 * Motivo decide which optional fields carry a value.
 */
#include "accounting/dto_iiv.h"

namespace fortes {

TIivDto::TIivDto(bool empresaEhSimples) : EmpresaEhSimples(empresaEhSimples) { Clear(); }

// The two CSOSN codes return to -1, not 0, matching their initial values. The regime flag is kept.
void TIivDto::Clear() {
  Estabelecimento.clear();
  Data = 0;
  Produto = 0;
  Quantidade = ValorUnitario = Currency();
  Unidade.clear();
  Motivo.clear();
  Csta.clear();
  Cstb.clear();
  BaseCalculoIcms = AliquotaIcms = ValorIcms = ValorImpostoRenda = Currency();
  CodSitTribCSOSN = -1;
  CSOSN = -1;
  BaseCalculoIcmsST = ValorIcmsST = ValorFCP = Currency();
}

std::unique_ptr<TLinhas> TIivDto::GetRegistros() const {
  // An empty Motivo holds back Csta and Cstb even when they are filled.
  const bool comMotivo = !Motivo.empty();
  auto linhas = std::make_unique<TLinhas>();
  linhas->push_back("IIV" + GetStrTexto(Estabelecimento) + GetStrData("yyyymmdd", true, Data) +
                    GetStrInteiro(true, Produto) + GetStrValor(2, true, Quantidade) + GetStrTexto(Unidade) +
                    GetStrValor(2, true, ValorUnitario) + GetStrTexto(Motivo) + GetStrTexto(Csta, comMotivo) +
                    GetStrTexto(Cstb, comMotivo) + GetStrValor(2, true, BaseCalculoIcms) +
                    GetStrValor(2, true, AliquotaIcms) + GetStrValor(2, true, ValorIcms) +
                    GetStrValor(2, true, ValorImpostoRenda) + GetStrInteiro(EmpresaEhSimples, CodSitTribCSOSN) +
                    GetStrInteiro(EmpresaEhSimples, CSOSN) + GetStrValor(2, true, BaseCalculoIcmsST) +
                    GetStrValor(2, true, ValorIcmsST) + GetStrValor(2, true, ValorFCP));
  return linhas;
}

}  // namespace fortes
