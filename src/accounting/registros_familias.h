#pragma once
// The family writers of the accounting export beyond the goods and consumer notes: CF-e (CPE with PCE, CFI,
// FPC), stock on record (ECP), production (IPR with ICS), card operations (OCC), the fuel book (MDC with MDT
// and VDT), service entries (ESI with IES), service exits (DSS with ITS) and transport notes (CTC).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accounting/base_fortes.h"

namespace fortes {

class TCpeDto;

// A family writer over a period, with the establishment number its lines carry.
class TRegistroPeriodo : public TRegistroFortes {
 public:
  using TRegistroFortes::TRegistroFortes;
  TDateTime DtInicio = 0, DtFim = 0;
  std::string Estabelecimento;
};

// The period's SAT receipts (tpNota "CFE", stMov "E", "C" or "R"), one object tree each, held only while its
// lines are made.
class TCPE : public TRegistroPeriodo {
 public:
  explicit TCPE(db::TConnection& conexao);
  ~TCPE() override;
  bool EhSimples = false;  // the company's CRT is not 3
  std::string UFEmpresa;

 protected:
  void Executar() override;

 private:
  // Each fills its part of the receipt; a failure becomes its own error line and ends only that part.
  void PreencherItens(TCpeDto& cpe, bool doProduto);
  void PreencherGrupos(TCpeDto& cpe);
  void PreencherPagamentos(TCpeDto& cpe);
};

// The quantity on record on DtFim of every product of a stocked group; 0 without the production module.
class TECP : public TRegistroFortes {
 public:
  explicit TECP(db::TConnection& conexao) : TRegistroFortes(conexao, "ECP") {}
  TDateTime DtFim = 0;
  std::string Estabelecimento;
  // Keys separated by ", " (the products of the run's PRO); empty: no restriction.
  std::string IDs;

 protected:
  void Executar() override;
};

// The period's own production: one IPR per product made, then its components (ICS).
class TIPR : public TRegistroPeriodo {
 public:
  explicit TIPR(db::TConnection& conexao) : TRegistroPeriodo(conexao, "IPR") {}

 protected:
  void Executar() override;

 private:
  void Componentes(int64_t produzido);
};

// Card receivables of the financial persons, one line per acquirer and month, summed over the period's days.
class TOCC : public TRegistroPeriodo {
 public:
  explicit TOCC(db::TConnection& conexao) : TRegistroPeriodo(conexao, "OCC") {}

 protected:
  void Executar() override;
};

// The daily fuel book: per product-day with sales one MDC, then per tank its MDT and per nozzle a VDT.
class TMDC : public TRegistroPeriodo {
 public:
  explicit TMDC(db::TConnection& conexao) : TRegistroPeriodo(conexao, "MDC") {}

 protected:
  void Executar() override;

 private:
  // Each level's failure becomes its own error line and ends only that tank-day.
  void Tanque(int64_t idTanque, TDateTime dia);
  void Bicos(int64_t idTanque, TDateTime dia);
};

// Service documents taken in (modoServ "E"), cancelled ones left out, each followed by its items (IES).
class TESI : public TRegistroPeriodo {
 public:
  explicit TESI(db::TConnection& conexao) : TRegistroPeriodo(conexao, "ESI") {}

 protected:
  void Executar() override;

 private:
  void Itens(int64_t idServico);
};

// Service documents issued (modoServ "S"), each followed by its items (ITS); a cancelled one ("S" exactly)
// keeps its lines with most values empty.
class TDSS : public TRegistroPeriodo {
 public:
  explicit TDSS(db::TConnection& conexao) : TRegistroPeriodo(conexao, "DSS") {}
  std::string ModoMovimentacao;  // accepted; the direction is always "S"

 protected:
  void Executar() override;

 private:
  void Itens(int64_t idServico, bool cancelado);
};

// The freight transport notes entered in the period (conhecimento_transporte), one CTC line each.
class TCTC : public TRegistroFortes {
 public:
  explicit TCTC(db::TConnection& conexao) : TRegistroFortes(conexao, "CTC") {}
  TDateTime DtInicio = 0, DataFim = 0;
  std::string Estabelecimento;

 protected:
  void Executar() override;
};

// A column of the current row as text and as a fixed-point value.
std::string Texto(const db::TQuery& q, const char* campo);
Currency Valor(const db::TQuery& q, const char* campo);
// A date column as a "yyyymmdd" field; empty when the date is missing.
std::string CampoData(const db::TQuery& q, const char* campo);

}  // namespace fortes
