#pragma once
// The inventory file of a date: the company header, the product groups, units, operation natures and the
// products of the items, one IIV line per item and the "TRA" trailer, saved as CodigoFortes + "_" + the date
// "ddmmyyyy" + ".fs"; when a registry writer recorded a problem, only the error file "fortes.txt" in the log
// folder.
#include <memory>
#include <string>
#include <vector>

#include "accounting/base_fortes.h"
#include "accounting/registros_cadastro.h"

namespace fortes {

class TIivDto;

// The inventory lines: each item's own lines, in list order.
class TIIV : public TRegistroFortes {
 public:
  explicit TIIV(db::TConnection& conexao) : TRegistroFortes(conexao, "IIV") {}
  // The items (not owned; they must outlive Gerar).
  void SetListaIIV(const std::vector<const TIivDto*>* lista) { fLista = lista; }

 protected:
  void Executar() override;

 private:
  const std::vector<const TIivDto*>* fLista = nullptr;
};

class TEstoqueFortes {
 public:
  explicit TEstoqueFortes(db::TConnection& conexao);
  ~TEstoqueFortes();
  TEstoqueFortes(const TEstoqueFortes&) = delete;
  TEstoqueFortes& operator=(const TEstoqueFortes&) = delete;

  std::string NomeSistemaOrigem;
  std::string CodigoFortes;
  std::string Estabelecimento;  // kept for the caller; the file does not use it
  TDateTime DataFim = 0;        // the inventory date, also the file name's
  TDateTime DataInicio = 0;     // written into the header
  std::string Comentario;
  bool PrecoCusto = false;  // kept for the caller; the file does not use it

  // The items (not owned; they must outlive Salvar).
  void SetListaIIV(const std::vector<const TIivDto*>* lista) { fLista = lista; }
  // pasta ends with its separator; saida receives the file's full name when it was written, otherwise it stays
  // as it came. An exception of a writer or of the write closes the progress window and reaches the caller.
  void Salvar(const std::string& pasta, std::string& saida);

  // The errors of the last Salvar.
  const TLinhas& Erros() const { return fErros; }

 private:
  std::unique_ptr<TCAB> fCAB;
  std::unique_ptr<TGRP> fGRP;
  std::unique_ptr<TUND> fUND;
  std::unique_ptr<TNOP> fNOP;
  std::unique_ptr<TPRO> fPRO;
  std::unique_ptr<TIIV> fIIV;
  const std::vector<const TIivDto*>* fLista = nullptr;
  TLinhas fErros;
};

}  // namespace fortes
