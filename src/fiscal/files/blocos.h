#pragma once
// The block writers after block 0. B, D and G carry no data in this system and write only their frame; C, E, H,
// K and 1 hold their settings and, for now, write their frame too.
#include <string>

#include "fiscal/files/base_efd.h"
#include "fiscal/files/c190.h"
#include "fiscal/files/origem_csts.h"

namespace efd {

// X001 with indicator "1", X990 with the block's count, and the indicator "0" once records sit between them.
class TBlocoMoldura : public TBlocoEFD {
 public:
  // detalhes: the block shows its steps in the progress window's detail line.
  TBlocoMoldura(db::TConnection* conector, std::string bloco, bool detalhes = true)
      : TBlocoEFD(conector), fBloco(std::move(bloco)), fDetalhes(detalhes) {}
  const TBaseEFD& GetStrings() override;

 protected:
  // The block's records between its opening and closing lines.
  virtual void GerarRegistros() {}
  void Gerar001() { Add("|" + fBloco + "001|" + IndicadorInicial() + "|"); }
  void Gerar990() { Encerrar(fBloco + "990"); }
  void Ajustar001() { AjustarAbertura(0, 2); }
  // The indicator the opening line starts with.
  virtual std::string IndicadorInicial() const { return "1"; }

 private:
  void Passo(const std::string& registro) const {
    if (fDetalhes) Detalhe(registro);
  }

  std::string fBloco;
  bool fDetalhes;
};

class TBlocoB : public TBlocoMoldura {
 public:
  explicit TBlocoB(db::TConnection* conector) : TBlocoMoldura(conector, "B", false) {}
};

class TBlocoD : public TBlocoMoldura {
 public:
  explicit TBlocoD(db::TConnection* conector) : TBlocoMoldura(conector, "D", false) {}
};

class TBlocoG : public TBlocoMoldura {
 public:
  explicit TBlocoG(db::TConnection* conector) : TBlocoMoldura(conector, "G", false) {}
};

class TBlocoC : public TBlocoMoldura {
 public:
  explicit TBlocoC(db::TConnection* conector) : TBlocoMoldura(conector, "C") {}
  std::string Perffil;
  TDateTime DataInicio = 0, DataFim = 0;
  bool GravarDadosECF = true;
  bool GravarDadosLMC = true;
  TOrigemCSTs OrigemCSTs = cstProdutos;
  const TListaC190& LstC190() const { return fLstC190; }

 protected:
  TListaC190 fLstC190;
};

class TBlocoE : public TBlocoMoldura {
 public:
  explicit TBlocoE(db::TConnection* conector) : TBlocoMoldura(conector, "E") {}
  TDateTime DataInicio = 0, DataFim = 0;
  // Block C's list, not owned.
  const TListaC190* LstC190 = nullptr;
};

class TBlocoH : public TBlocoMoldura {
 public:
  explicit TBlocoH(db::TConnection* conector) : TBlocoMoldura(conector, "H") {}
  // The inventory date; zero writes no inventory.
  TDateTime DataFim = 0;

 protected:
  std::string IndicadorInicial() const override { return DataFim > 0 ? "0" : "1"; }
};

class TBlocoK : public TBlocoMoldura {
 public:
  explicit TBlocoK(db::TConnection* conector) : TBlocoMoldura(conector, "K", false) {}
  TDateTime DataInicio = 0, DataFim = 0;
  // Block 0's product ids, "12, 15, 40".
  std::string IDs;
};

class TBloco1 : public TBlocoMoldura {
 public:
  explicit TBloco1(db::TConnection* conector) : TBlocoMoldura(conector, "1") {}
  TDateTime DataInicio = 0, DataFim = 0;
  bool GravarDadosLMC = true;
};

}  // namespace efd
