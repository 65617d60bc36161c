#pragma once
// The frame of the blocks after block 0, and the blocks that write only their frame: B, D and G carry no data in
// this system.
#include <string>

#include "sped/base_efd.h"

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

  // The step's progress detail, for the blocks that show them.
  void Passo(const std::string& registro) const {
    if (fDetalhes) Detalhe(registro);
  }

 private:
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

}  // namespace efd
