#pragma once
// The note records of one direction, entries or exits: TNFM lists the goods notes (NF1 and NF-e, never the
// NFC-e) with their item lines PNM and CFOP summaries INM, TNVC the consumer notes (NVC and the NFC-e) with
// their PNC and IVC lines. The children follow each note in effect. Items and summaries of the whole run are
// read once, then handed out note by note.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "accounting/base_fortes.h"
#include "fiscal/files/verificacao_tributos.h"

namespace fortes {

// The situation code after the origin digit: the number of the code's second and third characters (the last
// two digits of a Simples Nacional code); 0 when they are no number.
int ParteCst(const std::string& cstICMS);
// The accounting layout's ICMS situation of a whole code ("060" is 60, "102" is 102).
std::string ConverterCstIcms(int64_t codigo);
// "1" taxed, "2" exempt or not taxed, "3" any other, from the situation code after the origin.
std::string TipoTributacaoIcms(int parteCst);

// The columns the origin and the ICMS, COFINS and PIS codes come from: the product registry (its entry codes when
// `entradas`) or the note's items, by setting fortes/OrigemCSTs ("0" the registry).
struct TColunasCst {
  std::string origem, cstICMS, cstCOFINS, cstPIS;
  static TColunasCst Das(bool doProduto, bool entradas);
  // "x AS origem, y AS cstICMS, …" for a select list.
  std::string Selecao() const;
};
// True when fortes/OrigemCSTs names the product registry.
bool CstsDoProduto(db::TConnection& conexao);
// The origin digit as an integer: an empty one counts as 0, any other text that is no number raises.
int64_t OrigemInteira(const std::string& origem);
// The note's observations: infAdFisco, a blank and infCpl, without their line breaks.
std::string Observacoes(const std::string& infAdFisco, const std::string& infCpl);

// A note writer of one direction over one period.
class TRegistroNotas : public TRegistroFortes {
 public:
  using TRegistroFortes::TRegistroFortes;
  // "E" entries or "S" exits.
  std::string ModoMovimentacao;
  TDateTime DtInicio = 0, DtFim = 0;
  std::string Estabelecimento;

 protected:
  // Binds :inicio, :fim and :modo.
  void Parametros(db::TQuery& q) const;
};

// A cancelled entry of the company's own issue counts as an exit.
class TNFM : public TRegistroNotas {
 public:
  explicit TNFM(db::TConnection& conexao) : TRegistroNotas(conexao, "NFM") {}

 protected:
  void Executar() override;

 private:
  struct TItem {
    int64_t idItem = 0, idProduto = 0;
    std::string modoMov, uf, docProprio, tpNota, un, nome, codCfop, origem, cstICMS, cstCOFINS, cstPIS;
    std::string idNatReceitaPIS, idNatReceitaCOFINS, natComtribuicaoEstPIS, natCreditoEstPIS, natComtribuicaoEstCOFINS,
        natCreditoEstCOFINS;
    bool devolucao = false;
    Currency qtde, subTotal, bcICMS, pICMS, bcICMSST, vICMSST, pICMSST, valFrete, valSeguro, vIPI, valDesconto,
        valOutrasDespesas, bcFCP, pFCP, vFCP, bcFCPST, pFCPST, vFCPST, total;
  };
  struct TGrupo {
    std::string codCfop, origem, cstICMS, cstCOFINS, cstPIS, decreto29560;
    Currency pICMS, bcFCP, pFCP, vFCP, bcFCPST, pFCPST, vFCPST, valOperacao, valor, bcICMS;
  };
  // Reads the items and the summaries of the run's notes.
  void AbrirConsultas(bool doProduto, bool normal);
  void GerarPNM(int64_t idMovimentacao, bool normal);
  // The FCP values follow the note's direction, issuer, state and type.
  void GerarINM(int64_t idMovimentacao, const std::string& docProprio, bool entrada, const std::string& uf,
                const std::string& tpNota, bool normal);

  std::unordered_map<int64_t, std::vector<TItem>> fItens;
  std::unordered_map<int64_t, std::vector<TGrupo>> fGrupos;
  std::unique_ptr<TVerificacaoTributos> fVerificacao;
};

// The notes in their stored direction.
class TNVC : public TRegistroNotas {
 public:
  explicit TNVC(db::TConnection& conexao) : TRegistroNotas(conexao, "NVC") {}

 protected:
  void Executar() override;

 private:
  struct TItem {
    int64_t idItem = 0, idProduto = 0;
    std::string modoMov, un, codCfop, origem, cstICMS, cstCOFINS, cstPIS, idNatReceitaPIS, idNatReceitaCOFINS;
    Currency qtde, subTotal, valDesconto, valFrete, valSeguro, valOutrasDespesas, bcICMS, pICMS, totalLiquido;
  };
  struct TGrupo {
    std::string uf, codCfop, origem, cstICMS, cstCOFINS, cstPIS;
    Currency pICMS, valOperacao, valorICMS, bcICMS, outros;
  };
  void AbrirConsultas(bool doProduto, bool normal);
  void GerarPNC(int64_t idMovimentacao, bool normal);
  void GerarIVC(int64_t idMovimentacao, bool normal);

  std::unordered_map<int64_t, std::vector<TItem>> fItens;
  std::unordered_map<int64_t, std::vector<TGrupo>> fGrupos;
};

}  // namespace fortes
