#pragma once
// Block C: the goods notes of the period (NF-e and NFC-e) as C100 with the items of received NF-e (C170, C171)
// and the analytic records of effective notes (C190, C191); the consumer notes, fiscal printers and CF-e steps
// follow the company's profile. LstC190 keeps each written note's analytic totals for block E, Apuracao the
// balance sums of their items.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "sped/apuracao_icms.h"
#include "sped/blocos.h"
#include "sped/c190.h"
#include "sped/origem_csts.h"
#include "sped/registros_c.h"
#include "sped/verificacao_tributos.h"

namespace efd {

class TBlocoC : public TBlocoMoldura {
 public:
  explicit TBlocoC(db::TConnection* conector) : TBlocoMoldura(conector, "C") {}

  std::string Perffil;
  TDateTime DataInicio = 0, DataFim = 0;
  bool GravarDadosECF = true;
  bool GravarDadosLMC = true;
  TOrigemCSTs OrigemCSTs = cstProdutos;
  const TListaC190& LstC190() const { return fLstC190; }
  // The balance sums over the items of the goods notes (C100) written, for block E.
  const TApuracaoIcms& Apuracao() const { return fApuracao; }
  // An authorised NFC-e of the shop without an item that stands, as C100 met it (by date and key).
  struct TNfceSemItens {
    int64_t id = 0;
    std::string numNF, serie;
  };
  const std::vector<TNfceSemItens>& NfceSemItens() const { return fNfceSemItens; }

  void GerarC100();
  // Consumer notes in daily runs (profile "B"): the runs, their cancelled notes, groups and item summaries.
  void GerarC300();
  void GerarC310();
  void GerarC320();
  void GerarC321();
  // Consumer notes one by one (profile "A"), each with its items and groups.
  void GerarC350();
  void GerarC370(int64_t idMovimentacao);
  void GerarC390(int64_t idMovimentacao);
  // The fiscal printers with their reductions; nothing unless GravarDadosECF.
  void GerarC400();
  void GerarC405(const std::string& numFabricacao);
  void GerarC410() { Add("|C410|0,00|0,00|"); }
  void GerarC420(int64_t idReducao, const std::string& numFabricacao, TDateTime dia);
  void GerarC425(const std::string& codTotalizador, const std::string& numFabricacao, TDateTime dia);
  void GerarC460(const std::string& numFabricacao, TDateTime dia);
  void GerarC470(int64_t idMovimentacao);
  void GerarC490(const std::string& numFabricacao, TDateTime dia);
  // CF-e one by one (profile "A").
  void GerarC800();
  void GerarC850();
  // CF-e in daily summaries per SAT device (profile "B").
  void GerarC860();
  void GerarC890();

 protected:
  void GerarRegistros() override;

 private:
  // One analytic group of a note: situation code, CFOP and rate.
  struct TGrupo {
    std::string cst, cfop;
    Currency pICMS, valOperacao, valBcIcms, valIcms, valBcIcmsSt, valIcmsSt, valRedBcIcms, valIpi, fcp, fcpSt,
        fcpRet;
  };
  // One item of a note as its row reads: what C170 writes and what its group adds up.
  struct TItem {
    int64_t idMovimentacaoItem = 0, idItem = 0, idProduto = 0;
    bool semCadastro = false, semCfop = false, cancelado = false;
    std::string cstICMS, codCfop, cstPIS, cstCOFINS, cstIPI, nome, un, estoque, anp;
    Currency qtde, subTotal, valDesconto, bcICMS, pICMS, vICMS, bcICMSST, pICMSST, vICMSST, bcPIS, pPIS, vPIS,
        bcCOFINS, pCOFINS, vCOFINS, bcIPI, pIPI, vIPI, valAcrecimo, valFrete, valSeguro, valOutrasDespesas, pRedICMS,
        vFCP, vFCPST, vFCPSTRet, pFCPUFDest, pICMSUFDest;
    Variant idTanque;
  };

  // The column of the items' ICMS situation code by OrigemCSTs: "p.cstICMS" or "i.cstICMS".
  std::string ColunaCst() const { return OrigemCSTs == cstProdutos ? "p.cstICMS" : "i.cstICMS"; }
  // A registered product as the items' records read it.
  struct TProduto {
    std::string nome, un, cstICMS, cstPIS, cstCOFINS;
  };
  using TProdutos = std::unordered_map<int64_t, TProduto>;
  // The rows of a block's notes and of their items, by positions found when the statements open.
  class TLeituraNotas;
  class TLeituraItens;
  // A note's own columns.
  struct TNota;
  // The analytic groups of an effective note over its items; a correction notice for each of their items whose
  // ICMS, PIS or COFINS code is blank.
  static std::vector<TGrupo> Grupos(int64_t idMovimentacao, const std::vector<TItem>& itens,
                                    TVerificacaoTributos& verificacao);
  // The note's totals over its groups; `gravar` writes C190/C191 and keeps the totals in LstC190.
  TC190 GerarC190(const std::vector<TGrupo>& grupos, const TNota& n, bool gravar);
  // The fields the guide allows only for some codes stay empty for the others.
  void GerarC191(const std::string& cst, Currency fcp, Currency fcpSt, Currency fcpRet);
  // The share of a sale to another state's consumer, over the items that stand; the note's C101 when it has one.
  void Partilha(const TNota& n, const std::vector<TItem>& itens, TC190& totais);
  void GerarC101(const TC190& totais);
  // The items of a received model-55 note in their numbers' order (sorts them).
  void GerarC170(const TNota& n, std::vector<TItem>& itens);
  void GerarC171(const TItem& item);

  TListaC190 fLstC190;
  TApuracaoIcms fApuracao;
  std::vector<TNfceSemItens> fNfceSemItens;
  std::vector<std::unique_ptr<TC300>> fLstC300;
  // The cancelled notes of each run, by the run's place in fLstC300.
  std::vector<std::pair<size_t, int32_t>> fCanceladas;
  std::vector<std::unique_ptr<TC800>> fLstC800;
  std::vector<std::unique_ptr<TC860>> fLstC860;
};

}  // namespace efd
