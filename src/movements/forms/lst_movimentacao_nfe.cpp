#include "movements/forms/lst_movimentacao_nfe.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/forms/control_helpers.h"
#include "base/forms/date_edit_ex.h"
#include "base/text_routines.h"
#include "database/data_module.h"
#include "database/forms/lst_auxiliar.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "entities/forms/frm_nfvc.h"
#include "movements/forms/fmd_movimentacao_nfe.h"
#include "payments/forms/campos_lista.h"
#include "platform/rtl/calendar_month.h"
#include "platform/rtl/exception.h"
#include "platform/ui/data_grid.h"

using namespace movimentacao_nfe;

namespace {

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

void Preencher(QComboBox& cb, const std::vector<std::string>& itens) {
  for (const std::string& item : itens) cb.addItem(QString::fromStdString(item));
}

std::string Codigo(const QComboBox& cb) { return ExtrairCodigo(cb.currentText().toStdString()); }

}  // namespace

TlstMovimentacaoNFe::TlstMovimentacaoNFe() {
  cxGrid1DBTableView1->SetDataSet(&DM1->zqMovimentacao);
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
  static_cast<QVBoxLayout*>(layout())->insertLayout(0, filtros);

  cxGrid1DBTableView1->SetRowStyle([this](int recNo, QColor& texto, QColor& fundo) { Colorir(recNo, texto, fundo); });
}

void TlstMovimentacaoNFe::FormCreate() {
  TlstBase::FormCreate();
  const std::string modo = TipoListaMovimentacao;
  BtnPrint->setVisible(true);
  setWindowTitle(modo == "E" ? "Lista de ENTRADA no estoque" : "Lista de SAIDA do estoque");
  dtpInicio->SetDate(IncMonth(Date(), -1));
  dtpFim->SetDate(Date());

  db::TConnection& conn = DM1->FDConnection;
  Preencher(*cbTipo, ItensTipo(modo));
  const int indice = GetConfig("lstMovimentacao", "cbNatop_index", Variant(int32_t{0}), conn).AsInteger();
  cbTipo->setCurrentIndex(indice >= 0 && indice < cbTipo->count() ? indice : 0);
  Preencher(*cbSituacao, ItensSituacao());
  cbSituacao->setCurrentIndex(1);
  Preencher(*cbNatop, ListaCodigoDescricao(conn, "SELECT idNatOp, descricao FROM nat_op WHERE tipo = :tipo ORDER BY descricao",
                                           "idNatOp", "descricao", "Todos", false, {{"tipo", Variant(modo)}}));
  cbNatop->setCurrentIndex(0);

  // Only now: the set-up itself runs no filter.
  for (QComboBox* cb : {cbTipo, cbSituacao, cbNatop})
    connect(cb, &QComboBox::currentIndexChanged, this, [this] { form_support::Protegido([this] { cbTipoChange(); }); });
  for (TDateEditEx* d : {dtpInicio, dtpFim}) {
    connect(d, &TDateEditEx::Change, this, [this] { form_support::Protegido([this] { cbTipoChange(); }); });
    d->SetActiveChangeValue(true);
  }
  fFiltroAtivo = true;
}

void TlstMovimentacaoNFe::FormShow() {
  cbTipoChange();
  if (FDQMestre && FDQMestre->Active()) {
    RotularCampos(*FDQMestre, kColunas);
    cxGrid1DBTableView1->SetDataSet(FDQMestre);  // the columns as labelled
  }
  TlstBase::FormShow();
}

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

void TlstMovimentacaoNFe::cbTipoChange() {
  if (!fFiltroAtivo || !FDQMestre) return;
  AplicarFiltro(*FDQMestre, Filtro());
}

void TlstMovimentacaoNFe::FormActivate() {
  TlstBase::FormActivate();
  // What the record form or another window changed shows when the list comes back.
  if (FDQMestre && FDQMestre->Active() && !FDQMestre->Editing()) FDQMestre->Refresh();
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

void TlstMovimentacaoNFe::BtnDeleteClick() {
  if (!FDQMestre || !FDQMestre->Active() || FDQMestre->IsEmpty()) {
    ApagarRegistro();
    return;
  }
  db::TQueryDataSet& m = *FDQMestre;
  // A fiscal receipt, or a document that went to the authority, stays.
  if (m.FieldByName("tpNota").AsString() == "CF") return;
  if (!m.FieldByName("chaveNFe").AsString().empty() && m.FieldByName("stMov").AsString() != "M") return;
  const int64_t id = m.FieldByName("idMovimentacao").AsLargeInt();
  // The references go with the movement (cascade): their keys are read first.
  const std::vector<std::string> chaves = ChavesReferenciadas(m.Connection(), id);
  if (ApagarRegistro()) LiberarChaves(m.Connection(), chaves);
}

void TlstMovimentacaoNFe::BtnLocalizarClick() {
  const std::string colunas = ColunasBusca(kColunas);
  const TCondicao c = CondicaoLista(Filtro(), "");
  TlstAuxiliar dialogo(this);
  dialogo.setWindowTitle("Busca");
  dialogo.zrqAuxiliar().SetSQLText("SELECT\n" + colunas + "\nFROM movimentacao\nWHERE " + c.Texto + "\n  AND " +
                                   CondicaoBuscaColunas(kColunas) + "ORDER BY idMovimentacao");
  for (const auto& [nome, valor] : c.Parametros) dialogo.SetParametro(nome, valor);
  if (dialogo.exec() != QDialog::Accepted) return;
  FDQMestre->Locate("idMovimentacao", {dialogo.zrqAuxiliar().Field(0).Value()});
  THelperControl::SetFocusSafe(cxGrid1DBTableView1);
}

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
