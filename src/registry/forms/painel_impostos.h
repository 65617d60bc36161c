#pragma once
// The tax-rule controls that the group, CFOP and NCM record forms share: one side of a rule (origin, ICMS,
// PIS, COFINS, IPI and their rates) on a page, shown from and written into a TImpostosDto, with the rate locks
// that the situation codes give; and the save of a registry row together with its rules, undone as a whole
// when any part fails.
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "persistence/result_records.h"
#include "platform/db/query_dataset.h"
#include "platform/rtl/currency.h"

class QFormLayout;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;
class TButtonEditEx;
class TComboBoxEx2;
class TEditNumericEx;
class TImpostosBlo;
class TImpostosDto;

namespace painel_impostos {

// What a side shows besides the origin, the ICMS block, PIS, COFINS and IPI.
struct TOpcoesLado {
  // Appended to the object names ("Entrada", "Saida").
  std::string Sufixo;
  QString RotuloOrigem = "Origem";
  QString RotuloAgregacao = QString::fromUtf8("% Agregação ST");
  // The two reversal-contribution lists, the two reversal-credit lists.
  bool Contribuicao = false;
  bool Credito = false;
  // The fiscal-code and revenue-nature numbers of PIS and COFINS, each with its "..." button.
  bool NaturezaReceita = false;
  QString RotuloNaturezaPIS = QString::fromUtf8("Cód. Fiscal/Nat Receita PIS");
  QString RotuloNaturezaCOFINS = QString::fromUtf8("Cód. Fiscal/Nat Receita COFINS");
  // The receipt CFOP (read-only, with its look-up button).
  bool CfopCupom = false;
  // Decimals the rate edits show.
  int Decimais = 2;
};

// The four reversal lists a form holds once; both rules of a form take them from the same combos.
struct TReversoes {
  TComboBoxEx2* ContribuicaoPIS = nullptr;
  TComboBoxEx2* ContribuicaoCOFINS = nullptr;
  TComboBoxEx2* CreditoPIS = nullptr;
  TComboBoxEx2* CreditoCOFINS = nullptr;
};

class TLadoImpostos {
 public:
  // The controls, laid out in a form layout on the page.
  TLadoImpostos(QWidget* pagina, const TOpcoesLado& opcoes);

  QWidget* Pagina;
  QFormLayout* Layout;
  TComboBoxEx2 *cbOrigem, *cbCstIcms, *cbCstPis, *cbCstCofins, *cbCstIpi;
  QLabel* lblPICMS;
  TEditNumericEx *edtPRedICMS, *edtPICMS, *edtPAgrICMSST, *edtPRedICMSST, *edtPICMSST;
  TEditNumericEx *edtPPIS, *edtPCOFINS, *edtPIPI;
  TComboBoxEx2 *cbNatContribuicaoPIS = nullptr, *cbNatContribuicaoCOFINS = nullptr;
  TComboBoxEx2 *cbNatCreditoPIS = nullptr, *cbNatCreditoCOFINS = nullptr;
  TEditNumericEx *edtIdNatReceitaPIS = nullptr, *edtNatReceitaPIS = nullptr;
  TEditNumericEx *edtIdNatReceitaCOFINS = nullptr, *edtNatReceitaCOFINS = nullptr;
  QPushButton *btnPIS = nullptr, *btnCOFINS = nullptr;
  TButtonEditEx* edtCfopCupom = nullptr;

  // The eight rates: reduction, ICMS, ST reduction, ST added value, ICMS ST, IPI, PIS, COFINS.
  std::vector<TEditNumericEx*> Aliquotas() const;
  // The reversal lists of this side (the others empty).
  TReversoes Reversoes() const;

  // Origin and ICMS (the regime's codes), and the PIS, COFINS and IPI lists of the operation ('E' or 'S').
  void PreencherOrigemIcms();
  void PreencherPisCofinsIpi(char operacao);
  // "% ICMS SN" for 101, 201 and 900; each ICMS rate editable when CSTValido admits the code for its field and
  // the operation. Nothing while the list shows no item.
  void TravarIcms(char operacao);
  // The IPI rate by field 19.
  void TravarIpi(char operacao);
  // The PIS or COFINS rate by field 22 or 26 and its revenue-nature button by field 24 or 28; with nothing
  // chosen the rate is locked and the button disabled only when semItemTrava holds, else nothing changes.
  void TravarPis(bool semItemTrava);
  void TravarCofins(bool semItemTrava);
  void ZerarBloqueadas();

  bool IcmsEscolhido() const;
  bool OrigemEscolhida() const;

  // The rule's codes selected (none when a code is not in its list), its rates and numbers shown with the
  // side's decimals; under CRT 3 the ICMS list looks for the two digits after the origin.
  void Mostrar(const TImpostosDto& regra, int crt);
  // The side's controls into the rule: codes ("-1" when unchosen), rates, and the revenue natures and the
  // receipt CFOP when the side has them. The origin only when one is chosen; cstICMS as ICMS of Codigos.
  void Gravar(TImpostosDto& regra, int crt) const;
  // No item chosen, every rate and number 0, the receipt CFOP empty.
  void Limpar();

 private:
  void TravarPisCofins(TComboBoxEx2* cst, TEditNumericEx* aliquota, QPushButton* botao, int campoAliquota,
                       int campoNatureza, bool semItemTrava);
  int fDecimais;
};

// The fixed items of a coded list; nothing selected and no change handler run.
void Preencher(TComboBoxEx2& cb, const std::vector<std::string>& itens);
// The item of the code selected, or none.
void Selecionar(TComboBoxEx2& cb, const std::string& codigo);
// The chosen code, or "-1" when nothing is chosen.
std::string CodigoOuNada(const TComboBoxEx2& cb);
// cstICMS as stored: origin and CST under CRT 3, the CSOSN alone otherwise.
std::string CstIcmsGravado(const std::string& origem, const std::string& cst, int crt);
// The code the ICMS list shows for a stored cstICMS: characters 2 and 3 under CRT 3.
std::string CstIcmsMostrado(const std::string& cstICMS, int crt);
// A revenue-nature text as a number: 0 when empty or not a number.
int64_t NumeroNatureza(const std::string& texto);
// A rate as text with that many decimals and the program's decimal separator.
std::string TextoAliquota(Currency valor, int decimais);
// Editable with its own colour, or read-only with the read-only colour; the value stays.
void Travar(TEditNumericEx& edit, bool travado);

void MostrarReversoes(const TReversoes& r, const TImpostosDto& regra);
void GravarReversoes(const TReversoes& r, TImpostosDto& regra);

// The revenue-nature look-up of a PIS or COFINS code: true when a row was confirmed, the fiscal code and the
// nature's number then shown in the two edits.
bool BuscarNaturezaReceita(QWidget* dono, const std::string& cst, TEditNumericEx& idNatureza,
                           TEditNumericEx& natureza);

// The look-ups the registry forms share; each gives the confirmed row's first column, or nothing.
// NCM with its six columns; the CEST of an NCM or of its first 7 down to 2 digits; the exit CFOP (beginning
// with "5", and of the NFC-e nature when NFC-e is active).
std::optional<std::string> BuscarNcm(QWidget* dono);
std::optional<std::string> BuscarCest(QWidget* dono, const std::string& ncm);
std::optional<std::string> BuscarCfopSaida(QWidget* dono);

// The save of a registry row with its rules on the row's connection: a savepoint first; postarRegras posts
// the rules (false after it showed why), then the row is posted (sttSalvar). On any failure the connection
// goes back to the savepoint, so only this save's rows are undone, desfeito runs (the form's rules made ready
// for the next save) and false is returned; a raised error is raised again after that. Nothing is committed.
bool SalvarComRegras(db::TQueryDataSet& mestre, const std::function<bool()>& postarRegras,
                     const std::function<void()>& desfeito);
// True for a rule that a post would insert.
bool RegraNova(const TImpostosDto& regra);
// After a save that was undone, the rule ready for the next one: a row that save inserted is inserted again, a
// stored row is read again as the database holds it.
void RestaurarRegra(TImpostosBlo& blo, std::unique_ptr<TImpostosDto>& regra, bool eraNova);

// The entry ("E") and exit ("S") rules of a group or an NCM on their two sides, saved with the row: a side whose
// ICMS code is unchosen writes no rule, and after a failed read no rule is held and none is touched.
class TParRegras {
 public:
  TParRegras(TLadoImpostos& entrada, TLadoImpostos& saida, TReversoes reversoes);
  std::unique_ptr<TImpostosDto> Entrada;
  std::unique_ptr<TImpostosDto> Saida;

  // The first "E" and "S" rows read (a missing one a new rule), shown on their sides. A failed read shows its
  // message (error icon) and holds none: false.
  bool Carregar(TReturnObjLstDto<TImpostosDto>& lidos, const std::string& titulo);
  // An ICMS code without its origin: the message, the side's page in front and its origin focused; false.
  bool ConferirOrigens(QTabWidget& abas, const std::string& titulo) const;
  // The chosen sides' rules (their key set by chave, the form's four reversal lists written into both) posted,
  // then the row, as SalvarComRegras; a failed post shows its message (error icon).
  bool Salvar(db::TQueryDataSet& mestre, const std::function<void(TImpostosDto&)>& chave, const std::string& titulo);
  // New rules for a further row.
  void Novas();

 private:
  bool Postar(db::TConnection& conexao, TLadoImpostos& lado, TImpostosDto& regra, const char* operacao,
              const std::function<void(TImpostosDto&)>& chave, const std::string& titulo);
  TLadoImpostos& fEntrada;
  TLadoImpostos& fSaida;
  TReversoes fReversoes;
};

}  // namespace painel_impostos
