#pragma once
// Block C: the goods notes of the period (NF-e and NFC-e) as C100 with the items of received NF-e (C170, C171)
// and the analytic records of effective notes (C190, C191); the consumer notes, fiscal printers and CF-e steps
// follow the company's profile. LstC190 keeps each written note's analytic totals for block E.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fiscal/files/blocos.h"
#include "fiscal/files/c190.h"
#include "fiscal/files/origem_csts.h"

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

  void GerarC100();
  // The records of the consumer notes, fiscal printers and CF-e: their writers come with those records.
  void GerarC300() {}
  void GerarC350() {}
  void GerarC400() {}
  void GerarC800() {}
  void GerarC860() {}

 protected:
  void GerarRegistros() override;

 private:
  // One analytic group of a note: situation code, CFOP and rate.
  struct TGrupo {
    std::string cst, cfop;
    Currency pICMS, valOperacao, valBcIcms, valIcms, valBcIcmsSt, valIcmsSt, valRedBcIcms, valIpi, fcp;
  };
  // One item of a received model-55 note, as C170 writes it.
  struct TItem {
    int64_t idItem = 0, idProduto = 0;
    bool semCadastro = false, semCfop = false;
    std::string cstICMS, codCfop, cstPIS, cstCOFINS, cstIPI, nome, un, estoque, idNatOp;
    Currency qtde, subTotal, valDesconto, bcICMS, pICMS, vICMS, bcICMSST, pICMSST, vICMSST, bcPIS, pPIS, vPIS,
        bcCOFINS, pCOFINS, vCOFINS, bcIPI, pIPI, vIPI;
    Variant idTanque;
  };

  // The groups of every effective note of the period, read in one pass.
  void LerGrupos();
  // The items of every received model-55 note of the period, read in one pass.
  void LerItens();
  // The note's totals over its groups; `gravar` writes C190/C191 and keeps the totals in LstC190.
  TC190 GerarC190(int64_t idMovimentacao, const std::string& uf, bool gravar);
  void GerarC191(Currency fcp, Currency fcpSt, Currency fcpRet);
  void GerarC170(int64_t idMovimentacao);
  void GerarC171(const TItem& item);

  TListaC190 fLstC190;
  std::map<int64_t, std::vector<TGrupo>> fGrupos;
  std::map<int64_t, std::vector<TItem>> fItens;
};

}  // namespace efd
