/*
 * Lists the stock movements of one direction, entry or exit as TipoListaMovimentacao says, and
 * starts the fiscal document actions on the current row. The constructor builds the filter bar and
 * the buttons, FormCreate fills them and then arms the filter, and FormShow runs the first query.
 * From then on a changed filter goes through Filtro into FDQMestre, or waits in fFiltroPendente
 * while the record form is open, until FormActivate applies it. The search dialog uses the same
 * filter as the list. The button handlers test the row's tpNota or state first and then hand the
 * work to the emission, event and movement routines.
 */
#include "movements/forms/lst_movimentacao_nfe.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/forms/control_helpers.h"
#include "base/forms/date_edit_ex.h"
#include "base/forms/mdi.h"
#include "base/text_routines.h"
#include "database/data_module.h"
#include "database/forms/campos_lista.h"
#include "database/forms/lst_auxiliar.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "entities/forms/frm_nfvc.h"
#include "entities/instante_saida.h"
#include "emission/builder/emissao_nfe_blo.h"
#include "emission/forms/frm_eventos_nfe.h"
#include "movements/acoes_lista.h"
#include "movements/parcelas_movimentacao.h"
#include "movements/salvar_movimentacao.h"
#include "movements/forms/fmd_movimentacao_nfe.h"
#include "platform/rtl/calendar_month.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/ui/data_grid.h"

using namespace movimentacao_nfe;

namespace {

// The position in cbTipo at which Add opens TfrmNfvc instead of the record form. It is a bare
// index, so it has to move along when the order of ItensTipo changes.
constexpr int kIndiceNFVC = 8;

// The columns of the list and of its search, with their captions.
const std::vector<std::pair<const char*, const char*>> kColunas = {
    {"idMovimentacao", "ID"},          {"chaveNFe", "Chave NF-e"},      {"tpNota", "Tipo"},
    {"modoMov", "Modo"},               {"stMov", "Situação"},           {"dtMovimentacao", "Movimentação"},
    {"dtEmissao", "Emissão"},          {"numNF", "Num. NF\\COO"},       {"nomePessoa", "Nome"},
    {"cpfCnpj", "CPF\\CNPJ"},          {"totalBruto", "Total Bruto"},   {"valDesconto", "Descontos"},
    {"valAcrecimo", "Acréscimo"},      {"totalLiquido", "Total Líquido"}, {"cidade", "Cidade"},
    {"uf", "UF"},                      {"bairro", "Bairro"},            {"logradouro", "Logradouro"},
    {"numero", "Num. End."},           {"complemento", "Cmpl."},        {"numFabricacao", "ECF"}};

QComboBox* NovoCombo(QWidget* pai, const char* nome) {
  auto* cb = new QComboBox(pai);
  cb->setObjectName(nome);
  return cb;
}

// Appends to what the combo already holds; nothing is cleared, so it is meant to run once per
// combo.
void Preencher(QComboBox& cb, const std::vector<std::string>& itens) {
  for (const std::string& item : itens) cb.addItem(QString::fromStdString(item));
}

std::string Codigo(const QComboBox& cb) { return ExtrairCodigo(cb.currentText().toStdString()); }

}  // namespace

// Sets up widgets and connections only. The combos stay empty and the filter stays off until
// FormCreate, so nothing here may depend on a selection.
TlstMovimentacaoNFe::TlstMovimentacaoNFe() {
  cxGrid1DBTableView1->SetDataSet(&DM1->zqMovimentacao);
  // The record form's class is also what FichaAberta looks for among the open windows.
  Ficha = FormClass<TfmdMovimentacaoNFe>();
  OnLocalizarClick = [this] { BtnLocalizarClick(); };

  auto* filtros = new QHBoxLayout();
  dtpInicio = new TDateEditEx(this);
  dtpInicio->setObjectName("dtpInicio");
  dtpFim = new TDateEditEx(this);
  dtpFim->setObjectName("dtpFim");
  cbTipo = NovoCombo(this, "cbTipo");
  cbSituacao = NovoCombo(this, "cbSituacao");
  cbNatop = NovoCombo(this, "cbNatop");
  filtros->addWidget(new QLabel("Período", this));
  filtros->addWidget(dtpInicio);
  filtros->addWidget(new QLabel("a", this));
  filtros->addWidget(dtpFim);
  filtros->addWidget(new QLabel("Tipo", this));
  filtros->addWidget(cbTipo);
  filtros->addWidget(new QLabel("Situação", this));
  filtros->addWidget(cbSituacao);
  filtros->addWidget(new QLabel("Nat. Operação", this));
  filtros->addWidget(cbNatop, 1);
  // The cast relies on the base list window having a vertical box as its layout. Position 0 puts
  // the filters above everything the base placed there.
  static_cast<QVBoxLayout*>(layout())->insertLayout(0, filtros);

  cxGrid1DBTableView1->SetRowStyle([this](int recNo, QColor& texto, QColor& fundo) { Colorir(recNo, texto, fundo); });

  BtnPrint->setText("DANFE");
  auto* acoes = new QHBoxLayout();
  btnNFe = NovoBotao("btnNFe", "Gerar NFe");
  BitBtn2 = NovoBotao("BitBtn2", "Cancelar NFe");
  BitBtn4 = NovoBotao("BitBtn4", "Carta Correção");
  btnImpCCE = NovoBotao("btnImpCCE", "CCE");
  btnSituacaoServico = NovoBotao("btnSituacaoServico", "Situação Serviço");
  BitBtn3 = NovoBotao("BitBtn3", "Copiar Chave");
  btnConverterEmNFe = NovoBotao("btnConverterEmNFe", "Conv. em NFe");
  cxbDuplicarNFe = NovoBotao("cxbDuplicarNFe", "Duplicar NFe");
  btnImportarTxt = NovoBotao("btnImportarTxt", "Importar txt");
  btnRomaneio = NovoBotao("btnRomaneio", "Romaneio");
  for (QPushButton* b : {btnNFe, BitBtn2, BitBtn4, btnImpCCE, btnSituacaoServico, BitBtn3, btnConverterEmNFe,
                         cxbDuplicarNFe, btnImportarTxt, btnRomaneio})
    acoes->addWidget(b);
  acoes->addStretch(1);
  static_cast<QVBoxLayout*>(layout())->addLayout(acoes);
  Ligar(btnNFe, [this] { btnNFeClick(); });
  Ligar(BitBtn2, [this] { BitBtn2Click(); });
  Ligar(BitBtn4, [this] { BitBtn4Click(); });
  Ligar(btnImpCCE, [this] { btnImpCCEClick(); });
  Ligar(btnSituacaoServico, [this] { btnSituacaoServicoClick(); });
  Ligar(BitBtn3, [this] { BitBtn3Click(); });
  Ligar(btnConverterEmNFe, [this] { btnConverterEmNFeClick(); });
  Ligar(cxbDuplicarNFe, [this] { cxbDuplicarNFeClick(); });
  Ligar(btnImportarTxt, [this] { btnImportarTxtClick(); });
  Ligar(btnRomaneio, [this] { btnRomaneioClick(); });
}

// Fills the filters in a fixed order: dates, items and selections first, then the change signals,
// and fFiltroAtivo last. Connecting earlier would let each setCurrentIndex call the handler.
void TlstMovimentacaoNFe::FormCreate() {
  TlstBase::FormCreate();
  const std::string modo = TipoListaMovimentacao;
  BtnPrint->setVisible(true);
  setWindowTitle(modo == "E" ? "Lista de ENTRADA no estoque" : "Lista de SAIDA do estoque");
  btnConverterEmNFe->setVisible(modo == "S");
  // The import and the packing list are handlers plugged in from elsewhere. The buttons are
  // enabled by whether a handler exists at this moment, so one registered later does not enable
  // them in a window already open.
  btnImportarTxt->setEnabled(static_cast<bool>(ImportarTxtNFe()));
  btnRomaneio->setEnabled(static_cast<bool>(ImprimirRomaneio()));
  dtpInicio->SetDate(IncMonth(Date(), -1));
  // Up to the day a new exit falls on: after 23:00 that is tomorrow.
  dtpFim->SetDate(modo == "S" ? DateOf(InstanteSaidaEstoque()) : Date());

  db::TConnection& conn = DM1->FDConnection;
  Preencher(*cbTipo, ItensTipo(modo));
  // The stored number is the index of cbTipo, whatever the key's name suggests, and FormClose
  // writes it under the same key. The key does not tell entry from exit, so an index may come from
  // the other list's items: a saved 9 in a combo of 9 items (0 to 8) falls back to 0.
  const int indice = GetConfig("lstMovimentacao", "cbNatop_index", Variant(int32_t{0}), conn).AsInteger();
  cbTipo->setCurrentIndex(indice >= 0 && indice < cbTipo->count() ? indice : 0);
  Preencher(*cbSituacao, ItensSituacao());
  // The list opens on the first real situation, not on all of them: Filtro takes index 0 as no
  // restriction and 1 upwards as a code.
  cbSituacao->setCurrentIndex(1);
  Preencher(*cbNatop, ListaCodigoDescricao(conn, "SELECT idNatOp, descricao FROM nat_op WHERE tipo = :tipo ORDER BY descricao",
                                           "idNatOp", "descricao", "Todos", false, {{"tipo", Variant(modo)}}));
  cbNatop->setCurrentIndex(0);

  // Only now: the set-up itself runs no filter.
  for (QComboBox* cb : {cbTipo, cbSituacao, cbNatop})
    form_support::Ligar(cb, &QComboBox::currentIndexChanged, this, [this] { cbTipoChange(); });
  for (TDateEditEx* d : {dtpInicio, dtpFim}) {
    form_support::Ligar(d, &TDateEditEx::Change, this, [this] { cbTipoChange(); });
    d->SetActiveChangeValue(true);
  }
  // Until this is set cbTipoChange returns at once; FormShow makes the first call that gets
  // through.
  fFiltroAtivo = true;
}

// Applies the filter before the base shows the window. The captions can only be given to an open
// dataset, hence the test for Active after the query.
void TlstMovimentacaoNFe::FormShow() {
  cbTipoChange();
  if (FDQMestre && FDQMestre->Active()) {
    RotularCampos(*FDQMestre, kColunas);
    cxGrid1DBTableView1->SetDataSet(FDQMestre);  // the columns as labelled
  }
  TlstBase::FormShow();
}

// The type travels as its position in the combo, while situation and nature of operation travel as
// the code cut from the chosen text. Index 0 of those two leaves the field at its default, which
// stands for no restriction.
TFiltroLista TlstMovimentacaoNFe::Filtro() const {
  TFiltroLista f;
  f.Modo = TipoListaMovimentacao;
  f.Inicio = dtpInicio->Date();
  f.Fim = dtpFim->Date();
  f.IndiceTipo = cbTipo->currentIndex();
  if (cbSituacao->currentIndex() > 0) f.Situacao = Codigo(*cbSituacao);
  if (cbNatop->currentIndex() > 0) f.NatOp = Codigo(*cbNatop);
  return f;
}

bool TlstMovimentacaoNFe::FichaAberta() const { return MDI && MDI->FindForm(Ficha); }

// With the record form open the query is left alone and the change is only remembered, so the rows
// do not change under the form. The filter is read again when applied, so several changes made
// meanwhile end in one query with the last values.
void TlstMovimentacaoNFe::cbTipoChange() {
  if (!fFiltroAtivo || !FDQMestre) return;
  fFiltroPendente = FichaAberta();
  if (!fFiltroPendente) AplicarFiltro(*FDQMestre, Filtro());
}

// A pending filter takes precedence and returns early, because applying it makes a separate
// refresh needless. A dataset in edit state is not refreshed, which leaves the unposted values in
// place.
void TlstMovimentacaoNFe::FormActivate() {
  TlstBase::FormActivate();
  if (!FDQMestre || FichaAberta()) return;
  if (fFiltroPendente) {
    cbTipoChange();
    return;
  }
  // What the record form or another window changed shows when the list comes back.
  if (FDQMestre->Active() && !FDQMestre->Editing()) FDQMestre->Refresh();
}

void TlstMovimentacaoNFe::FormClose() {
  try {
    SetConfig("lstMovimentacao", "cbNatop_index", Variant(static_cast<int32_t>(cbTipo->currentIndex())),
              DM1->FDConnection, true);
  } catch (const std::exception&) {
    // The window closes all the same.
  }
  TlstBase::FormClose();
}

// The permission is tested before either path. With the combo on kIndiceNFVC the modal window does
// the whole job and the list is refreshed however it was closed; otherwise the base opens the
// record form, outside the try, so its exceptions get no prefix here.
void TlstMovimentacaoNFe::BtnAddClick() {
  try {
    if (!Liberado(BtnAdd, "Não é possivel inserir registros")) return;
    if (cbTipo->currentIndex() == kIndiceNFVC) {
      TfrmNfvc nfvc(this);
      nfvc.SetConector(&FDQMestre->Connection());
      nfvc.Execute();
      nfvc.exec();
      FDQMestre->Refresh();
      return;
    }
  } catch (...) {
    ReraiseWithPrefix("TlstBase.BtnAddClick\r");
  }
  TlstBase::BtnAddClick();
}

// Runs the refusals from cheapest to dearest: row type and state, then settled accounts, then the
// permission. Only after them does sttApagar start the delete.
void TlstMovimentacaoNFe::BtnDeleteClick() {
  if (!FDQMestre || !FDQMestre->Active() || FDQMestre->IsEmpty()) {
    ApagarRegistro();
    return;
  }
  db::TQueryDataSet& m = *FDQMestre;
  // A fiscal receipt, or a document that went to the authority, stays.
  if (m.FieldByName("tpNota").AsString() == "CF") return;
  // A row with a key can go only while stMov is "M": key filled and "E" is refused without a
  // message, key filled and "M" continues, and so does a row with no key.
  if (!m.FieldByName("chaveNFe").AsString().empty() && m.FieldByName("stMov").AsString() != "M") return;
  const int64_t id = m.FieldByName("idMovimentacao").AsLargeInt();
  db::TConnection& conn = m.Connection();
  // The accounts go with the movement, unless one was settled: its payment stays with its movement.
  const std::vector<int64_t> contas = ContasDaMovimentacao(conn, id);
  // The text drops its own first line, up to the first '\r', in favour of the sentence here.
  // Without any '\r', find gives npos, npos + 1 wraps to 0 and the whole text is shown.
  if (const std::string baixadas = ContasBaixadas(conn, contas); !baixadas.empty()) {
    Mensagem("A movimentação não pode ser apagada: ela tem contas baixadas.\r" +
                 baixadas.substr(baixadas.find('\r') + 1),
             windowTitle().toStdString(), MB_ICONWARNING);
    return;
  }
  // The references go with the movement (cascade): their keys are read first.
  const std::vector<std::string> chaves = ChavesReferenciadas(conn, id);
  try {
    if (!Liberado(BtnDelete, "Não é possivel Apagar registros")) return;
    // Accounts and movement in one transaction: a delete that fails or is refused gives the accounts back.
    std::string ponto;
    // The accounts are deleted from the dataset's own event, after any handler already there, so
    // they are touched only once the delete really begins. If it is called off earlier, ponto
    // stays empty and there is nothing to roll back.
    const db::TQueryDataSet::TEvent antes = m.BeforeDelete;
    m.BeforeDelete = [&](db::TQueryDataSet& ds) {
      if (antes) antes(ds);
      ponto = conn.Savepoint();
      ApagarContas(conn, contas);
    };
    bool apagado = false;
    sttApagar(m, apagado);
    m.BeforeDelete = antes;
    // Going back to the savepoint undoes just the accounts; the commit after it then closes the
    // transaction in both cases. The referenced keys are released only when the movement is really
    // gone.
    if (!apagado && !ponto.empty()) conn.RollbackToSavepoint(ponto);
    conn.Commit();
    if (apagado) LiberarChaves(conn, chaves);
  } catch (...) {
    ReraiseWithPrefix("TlstBase.BtnDeleteClick\r");
  }
}

// Searches under the list's current filter, so that a row found there is one Locate can reach in
// FDQMestre.
void TlstMovimentacaoNFe::BtnLocalizarClick() {
  const std::string colunas = ColunasBusca(kColunas);
  const TCondicao c = CondicaoLista(Filtro(), "");
  TlstAuxiliar dialogo(this);
  dialogo.setWindowTitle("Busca");
  // The search condition runs straight into ORDER BY, so the text from CondicaoBuscaColunas has to
  // end in white space.
  dialogo.zrqAuxiliar().SetSQLText("SELECT\n" + colunas + "\nFROM movimentacao\nWHERE " + c.Texto + "\n  AND " +
                                   CondicaoBuscaColunas(kColunas) + "ORDER BY idMovimentacao");
  for (const auto& [nome, valor] : c.Parametros) dialogo.SetParametro(nome, valor);
  if (dialogo.exec() != QDialog::Accepted) return;
  // Field 0 has to be idMovimentacao, which is why that entry must stay first in kColunas.
  FDQMestre->Locate("idMovimentacao", {dialogo.zrqAuxiliar().Field(0).Value()});
  THelperControl::SetFocusSafe(cxGrid1DBTableView1);
}

// Called for each painted row, so it reads the value by row number instead of moving the current
// record. Row numbers count from 1 to RecordCount. Only the first letter of stMov decides the text
// colour; other letters keep the grid's own, and the background is set even without data.
void TlstMovimentacaoNFe::Colorir(int recNo, QColor& texto, QColor& fundo) {
  fundo = QColor(255, 255, 225);
  if (!FDQMestre || !FDQMestre->Active()) return;
  const int campo = FDQMestre->FieldIndex("stMov");
  if (campo < 0 || recNo < 1 || recNo > FDQMestre->RecordCount()) return;
  const std::string situacao = FDQMestre->RowValue(recNo, campo).AsString();
  if (situacao.empty()) return;
  switch (situacao[0]) {
    case 'C':
    case 'R': texto = QColor(Qt::red); break;
    case 'D': texto = QColor(Qt::blue); break;
    case 'E': texto = QColor(Qt::darkGreen); break;
    default: break;
  }
}

namespace {

// The row's field as text; empty without a row.
std::string Campo(db::TQueryDataSet* ds, const char* campo) {
  if (!ds || !ds->Active() || ds->IsEmpty()) return "";
  return ds->FieldByName(campo).AsString();
}

// Without a row the type is empty and matches none of the names passed, so this test also serves
// the handlers as their check that FDQMestre exists, is open and has a row.
bool DoTipo(db::TQueryDataSet* ds, std::initializer_list<const char*> tipos) {
  const std::string tipo = Campo(ds, "tpNota");
  for (const char* t : tipos)
    if (tipo == t) return true;
  return false;
}

}  // namespace

void TlstMovimentacaoNFe::btnNFeClick() {
  if (!DoTipo(FDQMestre, {"NFe", "NFCe"})) return;
  nfe::TEmissaoNFeBlo emissao(*FDQMestre, DM1->zqItens);
  emissao.Titulo = windowTitle().toStdString();
  emissao.EmitirNFe(false);
}

// Checks run from the final to the negotiable: already cancelled, past the configured limit, then
// past 24 hours with a question. With the default limit of 120, 20 hours goes straight to the
// dialog, 30 asks first and 121 is refused.
void TlstMovimentacaoNFe::BitBtn2Click() {
  if (!DoTipo(FDQMestre, {"NFe", "NFCe"})) return;
  db::TQueryDataSet& m = *FDQMestre;
  const std::string titulo = windowTitle().toStdString();
  if (m.FieldByName("stMov").AsString() == "C") {
    Mensagem("A NFe/NFCe já foi cancelada.", titulo, MB_ICONINFORMATION);
    return;
  }
  // Date and time sit in two fields. A TDateTime holds days in its whole part and the time in its
  // fraction, so adding the two parts gives the instant: 14:30 adds about 0.604 to the day.
  const TDateTime emissao =
      DateOf(m.FieldByName("dtEmissao").AsDateTime()) + TimeOf(m.FieldByName("hrEmissao").AsDateTime());
  const int64_t horas = movimentacao_nfe::HorasDesde(emissao);
  const int64_t limite =
      GetConfig("InfoGeral", "PrasoCancelamento", Variant(int32_t{120}), m.Connection()).AsInteger();
  if (horas > limite) {
    Mensagem("Uma NFe/NFCe só pode ser cancelada em até " + std::to_string(limite) + " horas apos sua emissão.",
             titulo, MB_ICONINFORMATION);
    return;
  }
  if (horas > 24 &&
      Mensagem("Uma NFe/NFCe só pode ser cancelada até 24 horas depois da emissão,\r"
               "após isso o cancelamento é passível de multa de acordo com o estado do emissor.\r"
               "Deseja efetuar o cancelamento?",
               titulo, MB_YESNO + MB_ICONQUESTION) != IDYES)
    return;
  // Taken before the dialog, so the release below uses the movement chosen here even if the
  // current row changes meanwhile.
  const int64_t id = m.FieldByName("idMovimentacao").AsLargeInt();
  int resposta = QDialog::Rejected;
  {
    TfrmCancelaNFe cancela(this);
    resposta = cancela.exec();
  }
  // The referenced notes are freed only after an accepted cancellation; leaving the dialog any
  // other way keeps them tied to this movement.
  if (resposta == QDialog::Accepted) movimentacao_nfe::LiberarNotasReferenciadas(m.Connection(), id);
}

// Unlike the cancellation, the correction letter is offered for "NFe" alone, not for "NFCe".
void TlstMovimentacaoNFe::BitBtn4Click() {
  if (!DoTipo(FDQMestre, {"NFe"})) return;
  TfrmCartaCorrecao carta(this);
  carta.exec();
}

void TlstMovimentacaoNFe::btnImpCCEClick() {
  if (!DoTipo(FDQMestre, {"NFe", "NFCe"})) return;
  db::TQueryDataSet& m = *FDQMestre;
  // A number of 0 means no letter was registered. Otherwise the number in the row selects the
  // letter to print.
  if (m.FieldByName("numCCe").AsInteger() == 0) {
    Mensagem("NFe não tem carta de correção.", windowTitle().toStdString(), MB_ICONERROR);
    return;
  }
  ImprimirCartaCorrecao(m.Connection(), m.FieldByName("tpNota").AsString(), m.FieldByName("chaveNFe").AsString(),
                        m.FieldByName("numCCe").AsString());
}

void TlstMovimentacaoNFe::BtnPrintClick() {
  if (!DoTipo(FDQMestre, {"NFe", "NFCe"})) return;
  ImprimirDanfe(FDQMestre->Connection(), Campo(FDQMestre, "tpNota"), Campo(FDQMestre, "chaveNFe"));
}

// Needs no row: the type is then passed empty, and without a dataset the data module's connection
// serves. An answer with neither error nor a true value shows no message.
void TlstMovimentacaoNFe::btnSituacaoServicoClick() {
  db::TConnection& conn = FDQMestre ? FDQMestre->Connection() : DM1->FDConnection;
  const TReturnBoolean r = SituacaoServico(conn, Campo(FDQMestre, "tpNota"));
  const std::string titulo = windowTitle().toStdString();
  if (r.HasError) Mensagem(r.Mensage, titulo, MB_ICONERROR);
  else if (r.Value) Mensagem("Serviço em Operação", titulo, MB_ICONINFORMATION);
}

// Without a row this puts an empty text on the clipboard, replacing what was there.
void TlstMovimentacaoNFe::BitBtn3Click() {
  QGuiApplication::clipboard()->setText(QString::fromStdString(Campo(FDQMestre, "chaveNFe")));
}

// Only a "VB" row is accepted. Type and state change in one post, and the new "NFe" type is what
// lets btnNFeClick emit the row afterwards.
void TlstMovimentacaoNFe::btnConverterEmNFeClick() {
  if (!FDQMestre || !FDQMestre->Active() || FDQMestre->IsEmpty()) return;
  db::TQueryDataSet& m = *FDQMestre;
  const std::string titulo = windowTitle().toStdString();
  if (m.FieldByName("tpNota").AsString() != "VB") {
    Mensagem("O registro não pode ser convertido em NFe", titulo, MB_ICONINFORMATION);
    return;
  }
  if (Mensagem("Deseja converte o registro em NFe?", titulo, MB_YESNO + MB_ICONQUESTION) != IDYES) return;
  m.Edit();
  m.FieldByName("tpNota") = Variant("NFe");
  m.FieldByName("stMov") = Variant("M");
  m.Post();
  m.Connection().Commit();
}

void TlstMovimentacaoNFe::cxbDuplicarNFeClick() {
  if (!FDQMestre || !FDQMestre->Active() || FDQMestre->IsEmpty()) return;
  db::TQueryDataSet& m = *FDQMestre;
  const std::string titulo = windowTitle().toStdString();
  if (m.FieldByName("tpNota").AsString() != "NFe") {
    Mensagem("Nota não é uma NFe.", titulo, MB_ICONINFORMATION);
    return;
  }
  if (Mensagem("Deseja duplicar essa NFe?", titulo, MB_YESNO + MB_ICONQUESTION) != IDYES) return;
  // The second button is the default here, so a hasty Enter makes a plain copy and does not invert
  // the operation.
  const bool inverter =
      Mensagem("Deseja inverter a operação da NFe?", titulo, MB_YESNO + MB_ICONQUESTION + MB_DEFBUTTON2, false) == IDYES;
  db::TConnection& conn = m.Connection();
  try {
    // The copy is committed before the list is touched. An inverted copy leaves the list as it
    // stands; a plain one refreshes it and moves to the last row.
    movimentacao_nfe::DuplicarNFe(conn, m.FieldByName("idMovimentacao").AsLargeInt(), inverter, TipoListaMovimentacao);
    conn.Commit();
    if (!inverter) {
      // The copy is the list's last row.
      cxGrid1DBTableView1->setUpdatesEnabled(false);
      m.Refresh();
      m.Last();
      cxGrid1DBTableView1->setUpdatesEnabled(true);
    }
    Mensagem("NFe duplicada com sucesso.", titulo, MB_ICONINFORMATION);
  } catch (const std::exception& e) {
    // Refresh or Last may have failed with painting switched off, and the grid would stay frozen
    // without this. In that case the copy is already committed and the rollback does not remove
    // it.
    cxGrid1DBTableView1->setUpdatesEnabled(true);
    conn.Rollback();
    Mensagem(e.what(), titulo, MB_ICONERROR);
  }
}

void TlstMovimentacaoNFe::btnImportarTxtClick() {
  const movimentacao_nfe::TImportarTxtNFe& importar = movimentacao_nfe::ImportarTxtNFe();
  if (!importar) return;
  std::string arquivo;
  if (!EscolherArquivo(TTipoDialogoArquivo::Abrir, "Arquivo NFe", "NFe|*.txt", "txt", arquivo)) return;
  db::TConnection& conn = FDQMestre ? FDQMestre->Connection() : DM1->FDConnection;
  // Three outcomes: an error shows its text and commits nothing here, a true value reports,
  // commits and refreshes, and false without an error passes silently.
  const TReturnBoolean r = importar(conn, arquivo);
  const std::string titulo = windowTitle().toStdString();
  if (r.HasError) {
    Mensagem(r.Mensage, titulo, MB_ICONWARNING);
  } else if (r.Value) {
    Mensagem(r.Mensage, titulo, MB_ICONINFORMATION);
    conn.Commit();
    if (FDQMestre && FDQMestre->Active()) FDQMestre->Refresh();
  }
}

void TlstMovimentacaoNFe::btnRomaneioClick() {
  const movimentacao_nfe::TImprimirRomaneio& romaneio = movimentacao_nfe::ImprimirRomaneio();
  // The handler is tested again although FormCreate already disables the button without one, since
  // calling an empty function would throw.
  if (!romaneio || !FDQMestre || !FDQMestre->Active() || FDQMestre->IsEmpty()) return;
  romaneio(FDQMestre->FieldByName("idMovimentacao").AsString(), FDQMestre->FieldByName("modoMov").AsString());
}
