#pragma once
// The record objects of block C's summaries: the consumer-note daily runs (C300 with C310, C320 and C321), the
// CF-e one by one (C800 with C850) and the SAT daily summaries (C860 with C890). Each gives back its own line and
// those of its children; the block writer owns them and adds their lines in list order.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sped/base_efd.h"

namespace efd {

class TC310 : public TBaseEFD {
 public:
  int32_t NumDocCanc = 0;
  std::string GetRegistro() const { return "|C310|" + GetStrEFD(NumDocCanc); }
};

class TC321 : public TBaseEFD {
 public:
  std::string CodItem, Unid;
  Currency Qtd, VlItem, VlDesc, VlBcIcms, VlIcms, VlPis, VlCofins;
  std::string GetRegistro() const;
};

class TC320 : public TBaseEFD {
 public:
  TC320() { Clear(); }
  void Clear();
  const std::string& CstIcms() const { return fCstIcms; }
  // Padded on the left with "0" to three characters.
  void SetCstIcms(const std::string& valor);
  // The code as the items store it, which the item summaries are matched by.
  std::string CstArmazenado;
  std::string Cfop, CodObs;
  Currency AliqIcms, VlOpr, VlRedBc;
  Currency VlBcIcms() const;
  Currency VlIcms() const;
  Currency GetTotalItens() const;
  std::vector<std::unique_ptr<TC321>> LstC321;
  TLinhas GetRegistros() const;

 private:
  std::string fCstIcms;
};

class TC300 : public TBaseEFD {
 public:
  TC300() { Clear(); }
  void Clear();
  const std::string& CodMod() const { return fCodMod; }
  std::string Ser, Sub, CodCta;
  int32_t NumDocIni = 0, NumDocFin = 0;
  TDateTime DtDoc = 0;
  Currency VlPis, VlCofins;
  // The sum of the item values of the groups.
  Currency VlDoc() const;
  std::vector<std::unique_ptr<TC310>> LstC310;
  std::vector<std::unique_ptr<TC320>> LstC320;
  TLinhas GetRegistros() const;

 private:
  std::string fCodMod;
};

// One analytic group of a CF-e. The setters check the values against the company's regime and record what is
// wrong in the error list of the writer given at creation; set CstIcms first, since the others read it.
class TC850 : public TBaseEFD {
 public:
  TC850(int64_t idMovimentacao, TBaseEFD& erros) : fIdMovimentacao(idMovimentacao), fErros(erros) {}
  int64_t IdMovimentacao() const { return fIdMovimentacao; }
  const std::string& CstIcms() const { return fCstIcms; }
  const std::string& Cfop() const { return fCfop; }
  Currency AliqIcms() const { return fAliqIcms; }
  Currency VlBcIcms() const { return fVlBcIcms; }
  Currency VlIcms() const { return fVlIcms; }
  Currency VlOpr;
  std::string CodObs;
  void SetCstIcms(const std::string& valor);
  void SetCfop(const std::string& valor);
  void SetAliqIcms(Currency valor) { fAliqIcms = Conferir(valor, " que está com percentual do ICMS ZERADO."); }
  void SetVlBcIcms(Currency valor) { fVlBcIcms = Conferir(valor, " que está com base de cálculo do ICMS ZERADO."); }
  void SetVlIcms(Currency valor) { fVlIcms = Conferir(valor, " está com valor do ICMS ZERADO."); }
  std::string GetRegistro() const;

 private:
  // Under the normal regime: zero for the codes without ICMS, an error for a zero value under code 00.
  Currency Conferir(Currency valor, const std::string& problema);

  int64_t fIdMovimentacao;
  TBaseEFD& fErros;
  std::string fCstIcms, fCfop;
  Currency fAliqIcms, fVlBcIcms, fVlIcms;
};

class TC800 : public TBaseEFD {
 public:
  explicit TC800(int64_t idMovimentacao) : fIdMovimentacao(idMovimentacao) { Clear(); }
  void Clear();
  int64_t IdMovimentacao() const { return fIdMovimentacao; }
  const std::string& CodMod() const { return fCodMod; }
  int32_t CodSit = 0, NumCfe = 0, NrSat = 0;
  TDateTime DtDoc = 0;
  Currency VlPis, VlCofins, VlDesc, VlMerc, VlOutDa, VlPisSt, VlCofinsSt;
  std::string CnpjCpf, ChvCfe;
  Currency VlCfe() const;
  Currency VlIcms() const;
  std::vector<std::unique_ptr<TC850>> LstC850;
  // The C800 line and, for an effective CF-e, its groups.
  TLinhas GetRegistros() const;

 private:
  int64_t fIdMovimentacao;
  std::string fCodMod;
};

class TC890 : public TBaseEFD {
 public:
  const std::string& CstIcms() const { return fCstIcms; }
  // Padded on the left with "0" to three characters.
  void SetCstIcms(const std::string& valor);
  std::string Cfop, CodObs;
  Currency AliqIcms, VlOpr, VlBcIcms, VlIcms;
  std::string GetRegistro() const;

 private:
  std::string fCstIcms;
};

class TC860 : public TBaseEFD {
 public:
  TC860() { Clear(); }
  void Clear();
  const std::string& CodMod() const { return fCodMod; }
  int32_t NrSat = 0, DocIni = 0, DocFim = 0;
  TDateTime DtDoc = 0;
  // The serial as stored, which the groups of the day are matched by.
  std::string Serie;
  std::vector<std::unique_ptr<TC890>> LstC890;
  TLinhas GetRegistros() const;

 private:
  std::string fCodMod;
};

// A serial number read as a whole number: its digits, 0 without any.
int32_t NumeroDeSerie(const std::string& serie);

}  // namespace efd
