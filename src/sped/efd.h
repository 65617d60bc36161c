#pragma once
// The SPED EFD ICMS/IPI file of one period: blocks 0, B, C, D, E, G, H, K, 1 and 9 built in that order on the one
// connection and written to the file as they are made (block 9 from counts), then either the file put in place
// or, when any writer recorded a problem in the data, only the error file.
#include <memory>
#include <string>

#include "sped/base_efd.h"
#include "sped/bloco0.h"
#include "sped/bloco1.h"
#include "sped/bloco9.h"
#include "sped/bloco_c.h"
#include "sped/bloco_e.h"
#include "sped/bloco_h.h"
#include "sped/bloco_k.h"
#include "sped/blocos.h"
#include "sped/origem_csts.h"

namespace efd {

class TEFD : public TBaseEFD {
 public:
  // Raises "Informe um conector." without a connection.
  explicit TEFD(db::TConnection* conector);
  ~TEFD() override;

  TDateTime DataInicio = 0, DataFim = 0;
  bool GravarDadosECF = true;
  bool GravarDadosLMC = true;
  TOrigemCSTs OrigemCSTs = cstProdutos;
  bool GerarInventario = false;
  TDateTime DataInventario = 0;

  // Builds and saves: arquivo when the EFD file was written, "" when only the error file was. Any failure
  // raises "TEFD.Salvar" + CR + its cause, with nothing saved.
  std::string Salvar(const std::string& arquivo);
  bool GeradoSemErros() const { return fSemErros; }
  const std::string& ArquivoErros() const { return fArqErros; }
  // The problems of the last Salvar, as its error file holds them (correction notices among them).
  const TLinhas& Erros() const { return fErros; }
  // The lines of the EFD file the last Salvar wrote (0 when it wrote only the error file).
  int64_t LinhasGravadas() const { return fLinhasGravadas; }

  // The name of the error file of an EFD file: "_Erros" before the extension.
  static std::string NomeArquivoErros(const std::string& arquivo);

  // The writers, for the tests of each block.
  TBloco0& Bloco0() { return *FBloco0; }
  TBlocoC& BlocoC() { return *FBlocoC; }
  TBlocoH& BlocoH() { return *FBlocoH; }
  TBlocoK& BlocoK() { return *FBlocoK; }
  TBloco1& Bloco1() { return *FBloco1; }
  TBloco9& Bloco9() { return *FBloco9; }

 private:
  void Gerar(const std::string& arquivo);
  // Refuses a period and company the file cannot be made of, before anything is written.
  void Verificar(const std::string& arquivo) const;

  db::TConnection* fConector;
  std::unique_ptr<TBloco0> FBloco0;
  std::unique_ptr<TBlocoB> FBlocoB;
  std::unique_ptr<TBlocoC> FBlocoC;
  std::unique_ptr<TBlocoD> FBlocoD;
  std::unique_ptr<TBlocoE> FBlocoE;
  std::unique_ptr<TBlocoG> FBlocoG;
  std::unique_ptr<TBlocoH> FBlocoH;
  std::unique_ptr<TBlocoK> FBlocoK;
  std::unique_ptr<TBloco1> FBloco1;
  std::unique_ptr<TBloco9> FBloco9;
  bool fSemErros = true;
  std::string fArqErros;
  int64_t fLinhasGravadas = 0;
  TLinhas fErros;
};

}  // namespace efd
