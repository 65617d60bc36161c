#pragma once
// The rules of the product record that need no window: the checks before a product is saved, with the tab and
// editor each failure points at; when the exit ICMS code asks for a CEST; which tax rates the situation codes
// leave editable; and the copy of a stored product.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>
#include <string>

#include "persistence/result_records.h"
#include "platform/db/connection.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace produtos_regras {

// Where a refused check sends the operator.
enum class TAba { Nenhuma, Geral, ImpEntrada, ImpSaida };
enum class TFoco {
  Nenhum, Nome, Grupo, Ncm, Glp, Cest, ValCompra, ValVenda, Unidade, Cfop,
  IcmsEntrada, PisEntrada, CofinsEntrada, IcmsSaida, PisSaida, CofinsSaida
};

struct TFalhaProduto {
  int Verificacao;  // 1 to 18, in the order the checks run
  std::string Mensagem;
  TAba Aba;
  TFoco Foco;
};

// The columns of the row the checks read, as the combos have written them.
struct TProdutoVerificado {
  std::string Nome, CodBarras, Grupo, Tipo, Ncm, Cest, Un, CodCfop;
  std::string CstICMSEnt, CstPISEnt, CstCOFINSEnt, CstICMS, CstPIS, CstCOFINS;
  Currency Glp, Gnn, Gni, ValCompra, ValVenda, ValAquisicao;
};

struct TAmbienteProduto {
  int CRT = 3;
  bool ObrigadoSPEDA = true;
  bool NFCeAtivado = false;
  bool SatEmUso = false;
};

// Rows of `cest`: all of them, and those that apply to an NCM (the NCM itself or its first 7 down to 2 digits).
struct TContagemCest {
  int64_t Total = 0;
  int64_t Aplicaveis = 0;
};
// One query, the NCM bound; a database error is raised.
TContagemCest ContarCest(db::TConnection& conexao, const std::string& ncm);
// The NCM and its prefixes of 7 down to 2 characters, as the CEST picker and the count compare them.
std::vector<std::string> PrefixosNcm(const std::string& ncm);

struct TConsultasProduto {
  // The main code is used by another product or by any additional code.
  std::function<bool(const std::string& codigo)> CodigoBarrasExiste;
  std::function<TContagemCest(const std::string& ncm)> ContarCest;
};

// A service group ("S") skips the goods' checks; the fuel kinds ("C", "G") show the gas percentages.
bool Servico(const std::string& tipo);
bool Combustivel(const std::string& tipo);
// Nothing informed (0) or exactly 100.
bool SomaCombustivelValida(Currency glp, Currency gnn, Currency gni);
// The situation code without its origin under the normal regime (CRT 3), the CSOSN otherwise, needs a CEST.
bool ExigeCest(const std::string& cstICMS, int crt);
// The stored ICMS code: origin digit + situation code under CRT 3, the CSOSN alone otherwise.
std::string ComporCstIcms(const std::string& origem, const std::string& codigo, int crt);
// The combo's code in a stored ICMS code: its last two characters under CRT 3, the whole value otherwise.
std::string CodigoIcmsDoCampo(const std::string& cstICMS, int crt);

// The first check that fails, in the fixed order, or nothing.
std::optional<TFalhaProduto> VerificarProduto(const TProdutoVerificado& p, const TAmbienteProduto& ambiente,
                                              const TConsultasProduto& consultas);

// The read-only state of the rate editors of both tax tabs, as the situation codes chosen leave it. Fields are
// named by their columns; a field the state has not seen is editable.
class TAliquotasProduto {
 public:
  // An ICMS code of the entry ('E') or exit ('S') tab; an empty code changes nothing.
  void IcmsAlterado(char lado, const std::string& codigo);
  // An empty code changes nothing.
  void IpiAlterado(char lado, const std::string& codigo);
  // On the exit tab an empty code locks the rate and turns the revenue-nature button off; on the entry tab it
  // changes nothing.
  void PisAlterado(char lado, const std::string& codigo);
  void CofinsAlterado(char lado, const std::string& codigo);

  bool SomenteLeitura(const std::string& campo) const;
  bool NaturezaPisHabilitada() const { return fNatPis; }
  bool NaturezaCofinsHabilitada() const { return fNatCofins; }
  // "% ICMS SN" for CSOSN 101, 201 and 900, "% ICMS" otherwise.
  const std::string& RotuloIcms(char lado) const { return lado == 'E' ? fRotuloEnt : fRotuloSai; }
  // The rates that saving and the price calculation set to 0: the read-only ones among the exit ICMS, PIS,
  // COFINS and IPI rates and the entry IPI rate.
  std::vector<std::string> AliquotasZeradas() const;

 private:
  void PisCofins(char lado, const std::string& codigo, const char* campo, bool& natureza);
  std::map<std::string, bool> fSomenteLeitura;
  bool fNatPis = false;
  bool fNatCofins = false;
  std::string fRotuloEnt = "% ICMS";
  std::string fRotuloSai = "% ICMS";
};

// True for a typed character that a bar-code editor keeps: letters, digits, blanks, the double quote, control
// keys and characters above 191; the punctuation of the form's filter is dropped.
bool TeclaCodigoBarras(char32_t c);

// The stored product copied as a new row: a new key, no bar code, both dates today, the columns the DTO does
// not carry at their defaults. Value is the new key; nothing is committed.
TReturnInt64 DuplicarProduto(db::TConnection& conexao, int64_t idProduto, TDateTime hoje);

}  // namespace produtos_regras
