/*
 * Builds and runs the tax fields of a form: one TLadoImpostos per side, entry or exit, and a
 * TParRegras that ties two sides to their TImpostosDto rules. Carregar reads the rules and shows
 * them, the Travar methods lock the rates the chosen CST does not use, and Salvar writes the
 * controls back and posts both rules together with the form's own record. That save runs inside a
 * savepoint, and on failure the rules in memory are brought back in line with the database so that
 * the operator can try again. The Buscar functions are modal lookups that report a cancel to the
 * caller.
 */
#include "registry/forms/painel_impostos.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <cmath>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/control_helpers.h"
#include "base/forms/edit_ex.h"
#include "base/text_routines.h"
#include "base/value_helpers.h"
#include "database/data_module.h"
#include "database/forms/lst_auxiliar.h"
#include "database/sql_helpers.h"
#include "dfe/format_settings.h"
#include "entities/cst.h"
#include "entities/impostos_blo.h"
#include "entities/impostos_dto.h"
#include "platform/rtl/text.h"
#include "registry/produtos_regras.h"

namespace painel_impostos {

namespace {

TComboBoxEx2* Combo(QWidget* pai, const std::string& nome) {
  auto* cb = new TComboBoxEx2(pai);
  cb->setObjectName(QString::fromStdString(nome));
  return cb;
}

TEditNumericEx* Numero(QWidget* pai, const std::string& nome, bool somenteLeitura = false) {
  auto* e = new TEditNumericEx(pai);
  e->setObjectName(QString::fromStdString(nome));
  e->setAlignment(Qt::AlignRight);
  if (somenteLeitura) e->SetReadOnlyEx(true);
  return e;
}

int CodigoNumerico(const TComboBoxEx2& cb) {
  return static_cast<int>(THelperString::ToIntegerDef(combo_ex2::Codigo(cb)));
}

}  // namespace

// Adding to an empty QComboBox selects its first item, so signals are blocked while the items go
// in and the selection is then removed. The combo ends with nothing chosen and no handler has seen
// an intermediate index.
void Preencher(TComboBoxEx2& cb, const std::vector<std::string>& itens) {
  cb.Clear();
  const QSignalBlocker quieto(cb);
  for (const std::string& item : itens) cb.addItem(QString::fromStdString(item));
  cb.setCurrentIndex(-1);
}

// Blank codes and codes not in the list both end with nothing selected; surrounding spaces are
// ignored.
void Selecionar(TComboBoxEx2& cb, const std::string& codigo) {
  const std::string c = Trim(codigo);
  cb.SetItemIndex(c.empty() ? -1 : IndiceDoCodigo(combo_ex2::Itens(cb), c, -1));
}

// "-1" marks an empty selection, and Gravar stores it as such in the CST fields.
std::string CodigoOuNada(const TComboBoxEx2& cb) {
  return cb.currentIndex() < 0 ? std::string("-1") : combo_ex2::Codigo(cb);
}

// With crt 3 the origin is put in front of the CST, so origin "0" and CST "60" are stored as
// "060". With other values the code is stored alone.
std::string CstIcmsGravado(const std::string& origem, const std::string& cst, int crt) {
  return crt == 3 ? origem + cst : cst;
}

std::string CstIcmsMostrado(const std::string& cstICMS, int crt) {
  // Reverses CstIcmsGravado: with crt 3, "060" loses its first character and "60" is looked up.
  // The min keeps an empty text from making substr throw.
  return crt == 3 ? cstICMS.substr(std::min<size_t>(1, cstICMS.size()), 2) : cstICMS;
}

// Accepts digits only after trimming: "12a", "-1" and a blank text all give 0.
int64_t NumeroNatureza(const std::string& texto) {
  const std::string t = Trim(texto);
  if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return 0;
  return THelperString::ToIntegerDef(t);
}

std::string TextoAliquota(Currency valor, int decimais) {
  // QString::number writes a point whatever the locale; the loop then swaps in the separator in
  // use, so 18 with two decimals becomes "18,00" where that is a comma.
  std::string s = QString::number(valor.ToDouble(), 'f', decimais).toStdString();
  const char sep = CopiarFormatoSistema().DecimalSeparator;
  for (char& c : s)
    if (c == '.') c = sep;
  return s;
}

void Travar(TEditNumericEx& edit, bool travado) { edit.SetReadOnlyEx(travado); }

// Rows appear in the order they are added here. The suffix goes into each object name, so two
// sides on one form can be told apart. Controls switched off in the options are not created, and
// the other methods test those pointers before use.
TLadoImpostos::TLadoImpostos(QWidget* pagina, const TOpcoesLado& o) : Pagina(pagina), fDecimais(o.Decimais) {
  const std::string& s = o.Sufixo;
  Layout = new QFormLayout(pagina);
  cbOrigem = Combo(pagina, "cbOrigem" + s);
  Layout->addRow(o.RotuloOrigem, cbOrigem);
  cbCstIcms = Combo(pagina, "cbCstIcms" + s);
  Layout->addRow("CST ICMS", cbCstIcms);
  edtPRedICMS = Numero(pagina, "edtPRedICMS" + s);
  Layout->addRow(QString::fromUtf8("% Redução"), edtPRedICMS);
  edtPICMS = Numero(pagina, "edtPICMS" + s);
  lblPICMS = new QLabel("% ICMS", pagina);
  lblPICMS->setObjectName(QString::fromStdString("lblPICMS" + s));
  Layout->addRow(lblPICMS, edtPICMS);
  edtPAgrICMSST = Numero(pagina, "edtPAgrICMSST" + s);
  Layout->addRow(o.RotuloAgregacao, edtPAgrICMSST);
  edtPRedICMSST = Numero(pagina, "edtPRedICMSST" + s);
  Layout->addRow(QString::fromUtf8("% Redução ST"), edtPRedICMSST);
  edtPICMSST = Numero(pagina, "edtPICMSST" + s);
  Layout->addRow("% ICMS ST", edtPICMSST);
  if (o.CfopCupom) {
    edtCfopCupom = new TButtonEditEx(pagina);
    edtCfopCupom->setObjectName(QString::fromStdString("edtCfopCupom" + s));
    edtCfopCupom->SetReadOnlyEx(true);
    edtCfopCupom->setToolTip("Pressione F3 para buscar");
    Layout->addRow("CFOP", edtCfopCupom);
  }
  // PIS, then COFINS: list, rate, reversals and the revenue nature.
  auto tributo = [&](const char* nome, TComboBoxEx2*& cst, TEditNumericEx*& aliquota, TComboBoxEx2*& contribuicao,
                     TComboBoxEx2*& credito, TEditNumericEx*& id, TEditNumericEx*& natureza, QPushButton*& botao,
                     const QString& rotuloNatureza) {
    // Object names use both spellings: "Pis" gives cbCstPis but edtPPIS, each followed by the
    // suffix.
    const std::string n = nome;
    cst = Combo(pagina, "cbCst" + n + s);
    Layout->addRow(QString::fromStdString("CST " + UpperCase(n)), cst);
    aliquota = Numero(pagina, "edtP" + UpperCase(n) + s);
    Layout->addRow(QString::fromStdString("% " + UpperCase(n)), aliquota);
    if (o.Contribuicao) {
      contribuicao = Combo(pagina, "cbNatContribuicao" + UpperCase(n) + s);
      Layout->addRow(QString::fromUtf8("Nat. Contribuição Est. ") + QString::fromStdString(UpperCase(n)), contribuicao);
    }
    if (o.NaturezaReceita) {
      auto* linha = new QWidget(pagina);
      auto* h = new QHBoxLayout(linha);
      h->setContentsMargins(0, 0, 0, 0);
      // Both edits are read-only because their values belong together as one nat_receita row;
      // BuscarNaturezaReceita fills the pair.
      id = Numero(linha, "edtIdNatReceita" + UpperCase(n) + s, true);
      natureza = Numero(linha, "edtNatReceita" + UpperCase(n) + s, true);
      botao = new QPushButton("...", linha);
      botao->setObjectName(QString::fromStdString("btn" + UpperCase(n) + s));
      h->addWidget(id);
      h->addWidget(natureza);
      h->addWidget(botao);
      Layout->addRow(rotuloNatureza, linha);
    }
    if (o.Credito) {
      credito = Combo(pagina, "cbNatCredito" + UpperCase(n) + s);
      Layout->addRow(QString::fromUtf8("Nat. Crédito Estorno ") + QString::fromStdString(UpperCase(n)), credito);
    }
  };
  tributo("Pis", cbCstPis, edtPPIS, cbNatContribuicaoPIS, cbNatCreditoPIS, edtIdNatReceitaPIS, edtNatReceitaPIS,
          btnPIS, o.RotuloNaturezaPIS);
  tributo("Cofins", cbCstCofins, edtPCOFINS, cbNatContribuicaoCOFINS, cbNatCreditoCOFINS, edtIdNatReceitaCOFINS,
          edtNatReceitaCOFINS, btnCOFINS, o.RotuloNaturezaCOFINS);
  cbCstIpi = Combo(pagina, "cbCstIpi" + s);
  Layout->addRow("CST IPI", cbCstIpi);
  edtPIPI = Numero(pagina, "edtPIPI" + s);
  Layout->addRow("% IPI", edtPIPI);
  // Runs last because Aliquotas returns pointers that exist only once all the rows above are
  // built.
  for (TEditNumericEx* e : Aliquotas()) e->setText(QString::fromStdString(TextoAliquota(Currency(0), fDecimais)));
}

// The constructor, ZerarBloqueadas and Limpar all go through this list; a new rate has to be added
// here and also in Mostrar and Gravar.
std::vector<TEditNumericEx*> TLadoImpostos::Aliquotas() const {
  return {edtPRedICMS, edtPICMS, edtPRedICMSST, edtPAgrICMSST, edtPICMSST, edtPIPI, edtPPIS, edtPCOFINS};
}

// A combo the side was built without is passed as null, which MostrarReversoes and GravarReversoes
// skip.
TReversoes TLadoImpostos::Reversoes() const {
  return {cbNatContribuicaoPIS, cbNatContribuicaoCOFINS, cbNatCreditoPIS, cbNatCreditoCOFINS};
}

void TLadoImpostos::PreencherOrigemIcms() {
  Preencher(*cbOrigem, TCst::Origem());
  Preencher(*cbCstIcms, TCst::Icms());
}

// 'E' selects the entry lists and any other letter the exit lists. Refilling drops the current
// selections, so this has to run before Mostrar.
void TLadoImpostos::PreencherPisCofinsIpi(char operacao) {
  const bool entrada = operacao == 'E';
  const std::vector<std::string> pisCofins = entrada ? TCst::CstPisCofinsEntrada() : TCst::CstPisCofinsSaida();
  Preencher(*cbCstPis, pisCofins);
  Preencher(*cbCstCofins, pisCofins);
  Preencher(*cbCstIpi, entrada ? TCst::CstIpiEntrada() : TCst::CstIpiSaida());
}

void TLadoImpostos::TravarIcms(char operacao) {
  // With no CST chosen, the locks and the label stay as they were.
  if (cbCstIcms->currentIndex() < 0) return;
  const int cst = CodigoNumerico(*cbCstIcms);
  // The label follows the code: 101, 201 and 900 show "% ICMS SN", while 102 goes back to "%
  // ICMS".
  lblPICMS->setText(cst == 101 || cst == 201 || cst == 900 ? "% ICMS SN" : "% ICMS");
  const std::string op(1, operacao);
  // Pairs each rate with the field number CSTValido knows it by; a rate is locked when the CST
  // does not admit that field for the operation.
  const std::pair<TEditNumericEx*, int> campos[] = {
      {edtPRedICMS, 0}, {edtPICMS, 2}, {edtPRedICMSST, 4}, {edtPAgrICMSST, 5}, {edtPICMSST, 7}};
  for (const auto& [edit, campo] : campos) Travar(*edit, !CSTValido(cst, campo, op, false));
}

void TLadoImpostos::TravarIpi(char operacao) {
  if (cbCstIpi->currentIndex() < 0) return;
  Travar(*edtPIPI, !CSTValido(CodigoNumerico(*cbCstIpi), 19, std::string(1, operacao), false));
}

// Shared by PIS and COFINS, which differ in their controls and field numbers. Without a chosen
// CST, semItemTrava decides between locking the rate and button and leaving both as they are. The
// button is null on sides built without the revenue nature.
void TLadoImpostos::TravarPisCofins(TComboBoxEx2* cst, TEditNumericEx* aliquota, QPushButton* botao,
                                    int campoAliquota, int campoNatureza, bool semItemTrava) {
  if (cst->currentIndex() < 0) {
    if (!semItemTrava) return;
    Travar(*aliquota, true);
    if (botao) botao->setEnabled(false);
    return;
  }
  const int codigo = CodigoNumerico(*cst);
  // The table of these fields is the same for both operations.
  Travar(*aliquota, !CSTValido(codigo, campoAliquota, "S", false));
  if (botao) botao->setEnabled(CSTValido(codigo, campoNatureza, "S", false));
}

void TLadoImpostos::TravarPis(bool semItemTrava) { TravarPisCofins(cbCstPis, edtPPIS, btnPIS, 22, 24, semItemTrava); }

void TLadoImpostos::TravarCofins(bool semItemTrava) {
  TravarPisCofins(cbCstCofins, edtPCOFINS, btnCOFINS, 26, 28, semItemTrava);
}

// Has to run after the Travar methods. Gravar reads the rates whether locked or not, so a value
// left from an earlier CST would otherwise be saved.
void TLadoImpostos::ZerarBloqueadas() {
  for (TEditNumericEx* e : Aliquotas())
    if (e->isReadOnly()) e->setText(QString::fromStdString(TextoAliquota(Currency(0), fDecimais)));
}

bool TLadoImpostos::IcmsEscolhido() const { return cbCstIcms->currentIndex() >= 0; }

bool TLadoImpostos::OrigemEscolhida() const { return cbOrigem->currentIndex() >= 0; }

// Fills the side from one rule, with crt deciding how the stored ICMS code is split. The reversal
// combos are not touched; MostrarReversoes handles those.
void TLadoImpostos::Mostrar(const TImpostosDto& r, int crt) {
  Selecionar(*cbOrigem, r.Origem->Value());
  Selecionar(*cbCstIcms, CstIcmsMostrado(r.CstICMS->Value(), crt));
  Selecionar(*cbCstPis, r.CstPIS->Value());
  Selecionar(*cbCstCofins, r.CstCOFINS->Value());
  Selecionar(*cbCstIpi, r.CstIPI->Value());
  const std::pair<TEditNumericEx*, Currency> taxas[] = {
      {edtPRedICMS, r.PRedICMS->Value()},   {edtPICMS, r.PICMS->Value()}, {edtPAgrICMSST, r.PAgrICMSST->Value()},
      {edtPRedICMSST, r.PRedICMSST->Value()}, {edtPICMSST, r.PICMSST->Value()}, {edtPPIS, r.PPIS->Value()},
      {edtPCOFINS, r.PCOFINS->Value()},     {edtPIPI, r.PIPI->Value()}};
  for (const auto& [edit, valor] : taxas) edit->setText(QString::fromStdString(TextoAliquota(valor, fDecimais)));
  // One test covers four edits, since the constructor creates them together under the same option.
  if (edtIdNatReceitaPIS) {
    edtIdNatReceitaPIS->setText(QString::number(r.IdNatReceitaPIS->Value()));
    edtNatReceitaPIS->setText(QString::number(NumeroNatureza(r.NatReceitaPIS->Value())));
    edtIdNatReceitaCOFINS->setText(QString::number(r.IdNatReceitaCOFINS->Value()));
    edtNatReceitaCOFINS->setText(QString::number(NumeroNatureza(r.NatReceitaCOFINS->Value())));
  }
  if (edtCfopCupom) edtCfopCupom->setText(QString::fromStdString(r.CfopCupom->Value()));
}

// Writes the controls into the rule without validating or posting it; a CST combo with no
// selection goes in as "-1".
void TLadoImpostos::Gravar(TImpostosDto& r, int crt) const {
  const std::string origem = CodigoOuNada(*cbOrigem);
  // An unselected origin keeps the value the rule already had.
  if (OrigemEscolhida()) r.Origem->SetValue(origem);
  // With crt 3 an unselected origin would put "-1" in front of the CST, so ConferirOrigens has to
  // pass before saving.
  r.CstICMS->SetValue(CstIcmsGravado(origem, CodigoOuNada(*cbCstIcms), crt));
  r.PRedICMS->SetValue(edtPRedICMS->Value());
  r.PICMS->SetValue(edtPICMS->Value());
  r.PAgrICMSST->SetValue(edtPAgrICMSST->Value());
  r.PRedICMSST->SetValue(edtPRedICMSST->Value());
  r.PICMSST->SetValue(edtPICMSST->Value());
  r.CstPIS->SetValue(CodigoOuNada(*cbCstPis));
  r.PPIS->SetValue(edtPPIS->Value());
  r.CstCOFINS->SetValue(CodigoOuNada(*cbCstCofins));
  r.PCOFINS->SetValue(edtPCOFINS->Value());
  r.CstIPI->SetValue(CodigoOuNada(*cbCstIpi));
  r.PIPI->SetValue(edtPIPI->Value());
  if (edtIdNatReceitaPIS) {
    // The edit yields a decimal value, which is rounded to the nearest integer for the id and the
    // code.
    auto inteiro = [](const TEditNumericEx& e) { return static_cast<int32_t>(std::llround(e.Value().ToDouble())); };
    r.IdNatReceitaPIS->SetValue(inteiro(*edtIdNatReceitaPIS));
    // Stored as a plain number in text form, so a blank nature that Mostrar displayed as 0 goes
    // back as "0".
    r.NatReceitaPIS->SetValue(std::to_string(inteiro(*edtNatReceitaPIS)));
    r.IdNatReceitaCOFINS->SetValue(inteiro(*edtIdNatReceitaCOFINS));
    r.NatReceitaCOFINS->SetValue(std::to_string(inteiro(*edtNatReceitaCOFINS)));
  }
  if (edtCfopCupom) r.CfopCupom->SetValue(edtCfopCupom->text().toStdString());
}

// Empties the controls only; the rule objects stay as they are, and TParRegras::Novas replaces
// those.
void TLadoImpostos::Limpar() {
  for (TComboBoxEx2* cb : {cbOrigem, cbCstIcms, cbCstPis, cbCstCofins, cbCstIpi, cbNatContribuicaoPIS,
                           cbNatContribuicaoCOFINS, cbNatCreditoPIS, cbNatCreditoCOFINS})
    if (cb) cb->SetItemIndex(-1);
  for (TEditNumericEx* e : Aliquotas()) e->setText(QString::fromStdString(TextoAliquota(Currency(0), fDecimais)));
  for (TEditNumericEx* e : {edtIdNatReceitaPIS, edtNatReceitaPIS, edtIdNatReceitaCOFINS, edtNatReceitaCOFINS})
    if (e) e->setText("0");
  if (edtCfopCupom) edtCfopCupom->clear();
}

// TParRegras::Carregar shows the two sides but not these combos, so they need a call of their own
// with the rule to display.
void MostrarReversoes(const TReversoes& r, const TImpostosDto& regra) {
  const std::pair<TComboBoxEx2*, std::string> listas[] = {
      {r.ContribuicaoPIS, regra.NatComtribuicaoEstPIS->Value()},
      {r.ContribuicaoCOFINS, regra.NatComtribuicaoEstCOFINS->Value()},
      {r.CreditoPIS, regra.NatCreditoEstPIS->Value()},
      {r.CreditoCOFINS, regra.NatCreditoEstCOFINS->Value()}};
  for (const auto& [cb, codigo] : listas)
    if (cb) Selecionar(*cb, codigo);
}

// Postar calls this with the same combos for both sides, so entry and exit rules receive equal
// reversal codes. A null combo leaves its field unchanged.
void GravarReversoes(const TReversoes& r, TImpostosDto& regra) {
  if (r.ContribuicaoPIS) regra.NatComtribuicaoEstPIS->SetValue(CodigoOuNada(*r.ContribuicaoPIS));
  if (r.ContribuicaoCOFINS) regra.NatComtribuicaoEstCOFINS->SetValue(CodigoOuNada(*r.ContribuicaoCOFINS));
  if (r.CreditoPIS) regra.NatCreditoEstPIS->SetValue(CodigoOuNada(*r.CreditoPIS));
  if (r.CreditoCOFINS) regra.NatCreditoEstCOFINS->SetValue(CodigoOuNada(*r.CreditoCOFINS));
}

// Lists the natures of one CST. Both edits change together on acceptance; on cancel they keep
// their values and the result is false.
bool BuscarNaturezaReceita(QWidget* dono, const std::string& cst, TEditNumericEx& idNatureza,
                           TEditNumericEx& natureza) {
  TlstAuxiliar dialogo(dono);
  dialogo.setWindowTitle("Lista auxiliar de Natureza de Receita");
  dialogo.zrqAuxiliar().SetSQLText(
      "SELECT idNatReceita AS `Cód. Fiscal`, natReceita AS `Cód. Natureza da Receita`, descricao AS `Descrição`\n"
      "FROM nat_receita\nWHERE cst = :cst\n  AND " +
      CondicaoBusca({"idNatReceita", "natReceita", "descricao"}) + "ORDER BY idNatReceita");
  dialogo.SetParametro("cst", Variant(cst));
  if (dialogo.exec() != QDialog::Accepted) return false;
  db::TQueryDataSet& r = dialogo.zrqAuxiliar();
  // Fields 0 and 1 follow the order of the SELECT above, so a column added there must come after
  // them.
  idNatureza.setText(QString::number(r.Field(0).AsInteger()));
  natureza.setText(QString::number(NumeroNatureza(r.Field(1).AsString())));
  return true;
}

// Returns the code of the chosen row, or nullopt on cancel, which lets the caller leave its field
// alone.
std::optional<std::string> BuscarNcm(QWidget* dono) {
  TlstAuxiliar dialogo(dono);
  dialogo.setWindowTitle("Lista auxiliar de NCM");
  dialogo.zrqAuxiliar().SetSQLText(
      "SELECT codNcm AS `NCM`, descricao AS `Descrição`, pInternacional AS `% Imp. Internacional`, pNacional AS "
      "`% Imp. Nacional`, pEstadual AS `% Imp. Estadual`, pMunicipal AS `% Imp. Municipal`\nFROM ncm\nWHERE " +
      CondicaoBusca({"codncm", "descricao"}) + "ORDER BY codNcm");
  if (dialogo.exec() != QDialog::Accepted) return std::nullopt;
  return dialogo.zrqAuxiliar().Field(0).AsString();
}

// Looks for CEST rows registered under the NCM itself or under one of its shorter prefixes, rather
// than under the full code alone.
std::optional<std::string> BuscarCest(QWidget* dono, const std::string& ncm) {
  TlstAuxiliar dialogo(dono);
  dialogo.setWindowTitle("Lista auxiliar de CEST");
  dialogo.zrqAuxiliar().SetSQLText(
      "SELECT codCest AS `CEST`, descricao AS `Descrição`\nFROM cest\nWHERE codNcm IN (:n8, :n7, :n6, :n5, :n4, :n3, "
      ":n2)\n  AND " + CondicaoBusca({"codCest", "descricao"}) + "ORDER BY codCest");
  // The statement has seven parameters and all need a value. Missing ones repeat the first prefix:
  // with four prefixes, three repeats are added, and duplicates inside IN do not change the
  // result.
  std::vector<std::string> prefixos = produtos_regras::PrefixosNcm(ncm);
  while (prefixos.size() < 7) prefixos.push_back(prefixos.front());
  const char* nomes[] = {"n8", "n7", "n6", "n5", "n4", "n3", "n2"};
  for (size_t i = 0; i < 7; ++i) dialogo.SetParametro(nomes[i], Variant(prefixos[i]));
  if (dialogo.exec() != QDialog::Accepted) return std::nullopt;
  return dialogo.zrqAuxiliar().Field(0).AsString();
}

std::optional<std::string> BuscarCfopSaida(QWidget* dono) {
  TlstAuxiliar dialogo(dono);
  dialogo.setWindowTitle("Lista auxiliar de CFOPs");
  db::TConnection& conexao = DM1->FDConnection;
  // Restricts the lookup to codes beginning with 5: 5102 is offered, 6102 is not.
  std::string sql = "SELECT codCfop AS `CFOP`, descricao AS `Descrição`\nFROM cfops\nWHERE codCfop LIKE '5%'\n";
  // With NFCe switched on, the list narrows further to the nature of operation configured for it;
  // otherwise the condition and its parameter are both left out.
  if (GetConfig("NFCe", "ativado", Variant(false), conexao).AsBoolean()) {
    sql += "  AND idNatOp = :natOp\n";
    dialogo.SetParametro("natOp", Variant(GetConfig("NFCe", "natOp", Variant(int32_t{0}), conexao).AsInteger()));
  }
  dialogo.zrqAuxiliar().SetSQLText(sql + "  AND " + CondicaoBusca({"codCfop", "descricao"}) + "ORDER BY codCfop");
  if (dialogo.exec() != QDialog::Accepted) return std::nullopt;
  return dialogo.zrqAuxiliar().Field(0).AsString();
}

// Saves the rules and the form's record as one unit within the connection's current transaction.
// Success releases the savepoint and returns true; a false result or an exception undoes both
// parts and calls desfeito. It issues no commit of its own.
bool SalvarComRegras(db::TQueryDataSet& mestre, const std::function<bool()>& postarRegras,
                     const std::function<void()>& desfeito) {
  db::TConnection& conexao = mestre.Connection();
  const std::string ponto = conexao.Savepoint();
  bool salvo = false;
  try {
    // The rules go first, and if they fail sttSalvar is not called.
    salvo = postarRegras() && sttSalvar(mestre);
  } catch (...) {
    // The rollback comes before desfeito, which reads the rules again and must find the database
    // as it was before the attempt.
    conexao.RollbackToSavepoint(ponto);
    conexao.ReleaseSavepoint(ponto);
    desfeito();
    // Passed on to the caller once database and memory agree again.
    throw;
  }
  if (salvo) {
    conexao.ReleaseSavepoint(ponto);
    return true;
  }
  conexao.RollbackToSavepoint(ponto);
  conexao.ReleaseSavepoint(ponto);
  desfeito();
  return false;
}

// Either state means the rule has no stored row to read back, which is how RestaurarRegra uses the
// answer.
bool RegraNova(const TImpostosDto& regra) {
  return regra.State() == TState::New || regra.State() == TState::Insert;
}

// Brings a rule back to its state before a failed save. One that was new is marked for insertion
// again, because its row was rolled back, and keeps the values entered. One that existed is read
// again by its id.
void RestaurarRegra(TImpostosBlo& blo, std::unique_ptr<TImpostosDto>& regra, bool eraNova) {
  if (!regra) return;
  if (eraNova) {
    if (!RegraNova(*regra)) regra->SetState(TState::Insert);
    return;
  }
  TReturnObjLstDto<TImpostosDto> lidos = blo.SelectBy("idImposto", Variant(regra->IdImposto->Value()));
  std::unique_ptr<TObjLstDto<TImpostosDto>> lista = lidos.Take();
  // Replaced only if exactly one row came back; otherwise the object in memory is kept. Extract
  // takes the rule out of the list, so the unique_ptr becomes its owner.
  if (!lidos.HasError && lista && lista->Count() == 1) regra.reset(lista->Extract(lista->Items(0)));
}

// Both sides are held by reference, so they have to outlive this object.
TParRegras::TParRegras(TLadoImpostos& entrada, TLadoImpostos& saida, TReversoes reversoes)
    : fEntrada(entrada), fSaida(saida), fReversoes(reversoes) {}

bool TParRegras::Carregar(TReturnObjLstDto<TImpostosDto>& lidos, const std::string& titulo) {
  // Cleared before anything can fail: after an error both stay null, and Salvar takes that as the
  // sign to leave the rules alone.
  Entrada.reset();
  Saida.reset();
  std::unique_ptr<TObjLstDto<TImpostosDto>> lista = lidos.Take();
  if (lidos.HasError) {
    Mensagem(lidos.Mensage, titulo, MB_ICONERROR);
    return false;
  }
  while (lista && lista->Count() > 0) {
    // Taking out the first item each time shrinks the list, so the loop ends. The first rule of
    // each operation is kept; a second "E" or "S", or another letter, is destroyed at the end of
    // its pass.
    std::unique_ptr<TImpostosDto> regra(lista->Extract(lista->Items(0)));
    if (regra->Operacao->Value() == "E" && !Entrada) Entrada = std::move(regra);
    else if (regra->Operacao->Value() == "S" && !Saida) Saida = std::move(regra);
  }
  // A missing side gets a blank rule, so after a successful load both pointers are set.
  if (!Entrada) Entrada = std::make_unique<TImpostosDto>();
  if (!Saida) Saida = std::make_unique<TImpostosDto>();
  fEntrada.Mostrar(*Entrada, DadosEmpresa.CRT);
  fSaida.Mostrar(*Saida, DadosEmpresa.CRT);
  return true;
}

// Refuses a side that has an ICMS CST but no origin. A side without a CST passes, matching Postar,
// which does not save it. The first side that fails is reported, entry before exit.
bool TParRegras::ConferirOrigens(QTabWidget& abas, const std::string& titulo) const {
  const std::pair<TLadoImpostos*, const char*> lados[] = {{&fEntrada, "Informe a Origem de Entrada do Produto."},
                                                         {&fSaida, "Informe a Origem de Saída do Produto."}};
  for (const auto& [lado, texto] : lados) {
    if (!lado->IcmsEscolhido() || lado->OrigemEscolhida()) continue;
    Mensagem(texto, titulo, MB_ICONINFORMATION);
    // The tab is switched before the focus, as the combo is hidden while another tab is current.
    abas.setCurrentWidget(lado->Pagina);
    THelperControl::SetFocusSafe(lado->cbOrigem);
    return false;
  }
  return true;
}

bool TParRegras::Postar(db::TConnection& conexao, TLadoImpostos& lado, TImpostosDto& regra, const char* operacao,
                        const std::function<void(TImpostosDto&)>& chave, const std::string& titulo) {
  // A side without an ICMS CST writes nothing and counts as success, so the other side and the
  // record can still be saved.
  if (!lado.IcmsEscolhido()) return true;
  // The caller's function puts the owner's key into the rule; Gravar does not set that link.
  chave(regra);
  regra.Operacao->SetValue(operacao);
  lado.Gravar(regra, DadosEmpresa.CRT);
  GravarReversoes(fReversoes, regra);
  TImpostosBlo blo(conexao);
  blo.SetDto(&regra);
  const TReturnBoolean r = blo.Post();
  // The message is shown here, while the false result makes SalvarComRegras roll back.
  if (r.HasError) Mensagem(r.Mensage, titulo, MB_ICONERROR);
  return !r.HasError;
}

bool TParRegras::Salvar(db::TQueryDataSet& mestre, const std::function<void(TImpostosDto&)>& chave,
                        const std::string& titulo) {
  // After a failed read the form holds no rules and touches none.
  const bool comRegras = Entrada && Saida;
  // Noted before posting, because a post can change the rule's state and RestaurarRegra needs to
  // know what it was.
  const bool entradaNova = comRegras && RegraNova(*Entrada);
  const bool saidaNova = comRegras && RegraNova(*Saida);
  return SalvarComRegras(
      mestre,
      [&] {
        db::TConnection& c = mestre.Connection();
        // Without rules this step succeeds at once and only the record is saved. Otherwise entry
        // is posted before exit, and a failed entry stops the exit.
        return !comRegras ||
               (Postar(c, fEntrada, *Entrada, "E", chave, titulo) && Postar(c, fSaida, *Saida, "S", chave, titulo));
      },
      [&] {
        if (!comRegras) return;
        // Uses the same connection as the save, so the rules are read after its rollback to the
        // savepoint.
        TImpostosBlo blo(mestre.Connection());
        RestaurarRegra(blo, Entrada, entradaNova);
        RestaurarRegra(blo, Saida, saidaNova);
      });
}

// Starts a new record with two blank rules and drops the old ones. The controls are not touched;
// Limpar resets them.
void TParRegras::Novas() {
  Entrada = std::make_unique<TImpostosDto>();
  Saida = std::make_unique<TImpostosDto>();
}

}  // namespace painel_impostos
