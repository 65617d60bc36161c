#pragma once
// The header and registry records every accounting-export file opens with: CAB (the program, the company's
// code, the period), PAR (the period's participants), GRP (product groups), UND (units), NOP (operation
// natures) and PRO with its OUM line (the period's products).
#include <string>
#include <vector>

#include "accounting/base_fortes.h"

namespace fortes {

class TIivDto;

class TCAB : public TRegistroFortes {
 public:
  explicit TCAB(db::TConnection& conexao) : TRegistroFortes(conexao, "CAB") {}
  std::string NomeSistemaOrigem;
  std::string CodigoFortes;
  TDateTime DataInicio = 0, DataFim = 0;
  std::string Comentario;

 protected:
  void Executar() override;
};

class TPAR : public TRegistroFortes {
 public:
  explicit TPAR(db::TConnection& conexao) : TRegistroFortes(conexao, "PAR") {}
  TDateTime DtInicio = 0, DtFim = 0;
  // False also lists the customers of the period's service documents.
  bool VLMR = true;
  bool QDNX = false;

 protected:
  void Executar() override;

 private:
  // The persons of the period, each key above 0 once.
  std::vector<int64_t> Chaves();
};

class TGRP : public TRegistroFortes {
 public:
  explicit TGRP(db::TConnection& conexao) : TRegistroFortes(conexao, "GRP") {}
  // The group type code of a fiscal item type: "7" for any value outside the table.
  static std::string CodigoTipo(const std::string& subTipo);

 protected:
  void Executar() override;
};

class TUND : public TRegistroFortes {
 public:
  explicit TUND(db::TConnection& conexao) : TRegistroFortes(conexao, "UND") {}
  TDateTime DtInicio = 0, DtFim = 0;  // accepted; every unit of the registry is listed

 protected:
  void Executar() override;
};

class TNOP : public TRegistroFortes {
 public:
  explicit TNOP(db::TConnection& conexao) : TRegistroFortes(conexao, "NOP") {}

 protected:
  void Executar() override;
};

enum TTipoPRO { tpSped, tpInventario };

class TPRO : public TRegistroFortes {
 public:
  explicit TPRO(db::TConnection& conexao) : TRegistroFortes(conexao, "PRO") {}
  TDateTime DtInicio = 0, DtFim = 0;
  TTipoPRO Tipo = tpSped;
  // True also lists the products of the period's service documents.
  bool VLMR = true;
  // The inventory's items for tpInventario (not owned).
  void SetListaIIV(const std::vector<const TIivDto*>* lista) { fListaIIV = lista; }
  // The products written by the last Gerar, joined by ", ".
  const std::string& IDs() const { return fIDs; }
  bool CestExiste(const std::string& ncm);

  // Kind and accounting code of a unit (PRO fields 5 to 7): the upper-cased unit when it is one of the table,
  // else "UN".
  struct TUnidadeFortes {
    std::string Unidade;
    int Tipo;
    int Codigo;
  };
  static TUnidadeFortes UnidadeFortes(const std::string& un);

 protected:
  void Executar() override;
  std::string LinhaDeExcecao(const std::string& mensagem) const override;

 private:
  const std::vector<const TIivDto*>* fListaIIV = nullptr;
  std::string fIDs;
  std::string fIdAtual;  // the product of the row being written, for the exception's line
};

}  // namespace fortes
