/*
 * Lets the operator identify the POS machine and card behind a payment, working on the list
 * LerMaquinetasPOS reads. TfrmPGPos is a small wizard: Preparar fills the pages and picks the
 * first step, and Confirmar moves from machine to brand and, when VFPe is set, to the
 * authorisation code and NSU. TfrmSelecionaMaquinaPOS covers just the machine; its Execute must
 * run before it is shown. Both inherit TMaquinetaEscolhida, whose fields hold the chosen machine
 * after acceptance. Grid rows and fMaquinas share one order, so a row number is also the index
 * into the list.
 */
#include "payments/forms/frm_pg_pos.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/value_helpers.h"
#include "database/data_module.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "payments/forms/dialogo_cartao.h"

std::vector<TMaquinetaPOS> LerMaquinetasPOS() {
  if (!DM1) throw std::runtime_error("Módulo de dados não iniciado.");
  auto& q = DM1->zqMaquinetaPOS;
  // The query is shared: leave it as it was found.
  const bool aberta = q.Active();
  // An open query may hold old rows, so it is refreshed to pick up machines registered since; a
  // closed one reads them on opening.
  if (aberta)
    q.Refresh();
  else
    q.Open();
  std::vector<TMaquinetaPOS> lista;
  // First is needed because another user of the shared query may have left its cursor on some
  // other row.
  for (q.First(); !q.Eof(); q.Next()) {
    TMaquinetaPOS m;
    m.IdMaquinetaPOS = q.FieldByName("idMaquinetaPOS").AsInteger();
    m.Descricao = q.FieldByName("descricao").AsString();
    m.Adquirente = q.FieldByName("adquirente").AsString();
    m.Serial = q.FieldByName("serial").AsString();
    m.CodigoEstabelecimento = q.FieldByName("codigoEstabelecimento").AsString();
    m.ChaveRequisicao = q.FieldByName("ChaveRequisicao").AsString();
    m.TpMaquineta = q.FieldByName("tpMaquineta").AsInteger();
    m.IdFinanceira = q.FieldByName("idFinanceira").AsInteger();
    lista.push_back(std::move(m));
  }
  if (!aberta) q.Close();
  return lista;
}

namespace {

QTableWidget* Grade(const QStringList& colunas, QWidget* pai) {
  auto* g = new QTableWidget(0, static_cast<int>(colunas.size()), pai);
  g->setObjectName("grdMaquinas");
  g->setHorizontalHeaderLabels(colunas);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->verticalHeader()->hide();
  return g;
}

// The table takes ownership of the new item. The row must already exist, so callers set the row
// count first.
void Celula(QTableWidget* g, int linha, int coluna, const std::string& texto) {
  g->setItem(linha, coluna, new QTableWidgetItem(QString::fromStdString(texto)));
}

}  // namespace

TfrmPGPos::TfrmPGPos(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("frmPGPos");
  setWindowTitle(QString::fromUtf8("Tipo de Operação"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  pnlCartoes = new QStackedWidget(this);
  lstBandeira = new QListWidget;
  lstBandeira->setObjectName("lstBandeira");
  pnlCartoes->addWidget(lstBandeira);
  auto* cNSU = new QWidget;
  auto* nsu = new QFormLayout(cNSU);
  edtCodigoAutorizacao = new QLineEdit(cNSU);
  edtCodigoAutorizacao->setObjectName("edtCodigoAutorizacao");
  edtCodigoPagamento = new QLineEdit(cNSU);
  edtCodigoPagamento->setObjectName("edtCodigoPagamento");
  for (auto* e : {edtCodigoAutorizacao, edtCodigoPagamento})
    connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
      const int pos = e->cursorPosition();
      e->setText(t.toUpper());
      e->setCursorPosition(pos);
    });
  nsu->addRow(QString::fromUtf8("Código Autorização"), edtCodigoAutorizacao);
  nsu->addRow("NSU", edtCodigoPagamento);
  pnlCartoes->addWidget(cNSU);
  grdMaquinas = Grade({QString::fromUtf8("Descrição")}, this);
  grdMaquinas->horizontalHeader()->setStretchLastSection(true);
  pnlCartoes->addWidget(grdMaquinas);
  layout->addWidget(pnlCartoes);
  AdicionarBotoes(this, layout, btnOk, btnCancelar);
  connect(btnOk, &QPushButton::clicked, this, &TfrmPGPos::Confirmar);
  connect(btnCancelar, &QPushButton::clicked, this, &TfrmPGPos::Cancelar);
  setFixedSize(360, 300);
}

int TfrmPGPos::Execute() {
  Preparar();
  return exec();
}

void TfrmPGPos::Preparar() {
  lstBandeira->clear();
  QStringList bandeiras = {"1-Visa", "2-Mastercard", "3-American Express", "4-Sorocred"};
  auto& conn = DM1->FDConnection;
  // The shorter list has brands 1 to 4 and 99, and needs all three conditions; otherwise 5 to 9
  // are added. The company's state is tested first, so outside CE the two settings are not read.
  const bool reduzida = DadosEmpresa.UF == "CE" && GetConfig("NFe", "VersaoNFe", Variant(1), conn).AsInteger() == 0 &&
                        GetConfig("NFCe", "ativado", Variant(false), conn).AsBoolean();
  if (!reduzida) bandeiras << "5-Diners Club" << "6-Elo" << "7-Hipercard" << "8-Aura" << "9-Cabal";
  bandeiras << "99-Outros";
  lstBandeira->addItems(bandeiras);
  setWindowTitle(QString::fromStdString(TituloOperacao(TipoCD, ValorOperacao)));

  fMaquinas = LerMaquinetasPOS();
  grdMaquinas->setRowCount(static_cast<int>(fMaquinas.size()));
  for (size_t i = 0; i < fMaquinas.size(); ++i) Celula(grdMaquinas, static_cast<int>(i), 0, fMaquinas[i].Descricao);
  if (!fMaquinas.empty()) grdMaquinas->setCurrentCell(0, 0);

  // A single machine is taken without asking: an integrated one ends the dialog, another goes on
  // to the brand. With none or several the machine step is shown, and with none its OK refuses.
  if (fMaquinas.size() == 1) {
    PegarMaquina();
    if (PosIntegrado) {
      // Preparar runs before exec, which would still open the window after a done called here. The
      // timer fires inside exec's event loop, so the dialog closes with Accepted just after it
      // appears.
      QTimer::singleShot(5, this, [this] { done(QDialog::Accepted); });
      MostrarEtapa(eoMaquina);
    } else {
      MostrarEtapa(eoBandeira);
    }
  } else {
    MostrarEtapa(eoMaquina);
  }
}

void TfrmPGPos::MostrarEtapa(TEtapaOperacao etapa) {
  fEtapa = etapa;
  switch (etapa) {
    case eoBandeira:
      pnlCartoes->setCurrentWidget(lstBandeira);
      lstBandeira->setCurrentRow(0);
      lstBandeira->setFocus();
      break;
    case eoNSU:
      // Index 1 is the page with the two edits, the second one added in the constructor; changing
      // the order of the addWidget calls would break this.
      pnlCartoes->setCurrentIndex(1);
      edtCodigoAutorizacao->setFocus();
      break;
    case eoMaquina:
      pnlCartoes->setCurrentWidget(grdMaquinas);
      grdMaquinas->setFocus();
      break;
  }
}

void TMaquinetaEscolhida::Pegar(const TMaquinetaPOS& m) {
  IdMaquineta = m.IdMaquinetaPOS;
  ChaveRequisicao = m.ChaveRequisicao;
  Serial = m.Serial;
  CodigoEstabelecimento = m.CodigoEstabelecimento;
  Adquirente = m.Adquirente;
}

namespace {

// With no current row, reported as -1, the first machine is used. An empty list makes at() throw,
// so callers rule that out beforehand.
const TMaquinetaPOS& LinhaAtual(const std::vector<TMaquinetaPOS>& maquinas, const QTableWidget* grade) {
  const int linha = grade->currentRow();
  return maquinas.at(static_cast<size_t>(linha < 0 ? 0 : linha));
}

}  // namespace

void TfrmPGPos::PegarMaquina() {
  const TMaquinetaPOS& m = LinhaAtual(fMaquinas, grdMaquinas);
  Pegar(m);
  // Pegar does not copy the machine type, so the integrated flag is derived here, where the whole
  // row is at hand.
  PosIntegrado = m.TpMaquineta == 1;
}

void TfrmPGPos::Confirmar() {
  // In that field Enter moves on to the NSU, as keyPressEvent does, so confirming is ignored while
  // it has the focus.
  if (edtCodigoAutorizacao->hasFocus()) return;
  const std::string titulo = windowTitle().toStdString();
  try {
    switch (fEtapa) {
      case eoMaquina:
        if (fMaquinas.empty()) {
          Mensagem("Não há Maquineta POS cadastrada.", titulo, MB_ICONINFORMATION);
          return;
        }
        PegarMaquina();
        if (PosIntegrado)
          done(QDialog::Accepted);
        else
          MostrarEtapa(eoBandeira);
        return;
      case eoBandeira: {
        auto* item = lstBandeira->currentItem();
        if (!item) {
          Mensagem("Selecione a Bandeira", titulo, MB_ICONERROR);
          return;
        }
        // The number before the hyphen is the brand code: "99-Outros" gives 99 and "3-American
        // Express" gives 3. A new list item must keep that form.
        Bandeira = THelperString::ToIntegerDef(item->text().section('-', 0, 0).toStdString());
        // Only an MF-e sale needs the code and NSU; for others the brand is the last step.
        if (VFPe)
          MostrarEtapa(eoNSU);
        else
          done(QDialog::Accepted);
        return;
      }
      case eoNSU:
        if (edtCodigoAutorizacao->text().isEmpty()) {
          Mensagem("Informe o Código de Autorização.", titulo, MB_ICONERROR);
          edtCodigoAutorizacao->setFocus();
          return;
        }
        if (edtCodigoPagamento->text().isEmpty()) {
          Mensagem("Informe o NSU.", titulo, MB_ICONERROR);
          edtCodigoPagamento->setFocus();
          return;
        }
        // Copied once both fields are filled, so a refused step leaves the results as they were.
        CodigoAutorizacao = edtCodigoAutorizacao->text().toStdString();
        NSU = edtCodigoPagamento->text().toStdString();
        done(QDialog::Accepted);
        return;
    }
  } catch (const std::exception&) {
    // An error after done has set Accepted must not look like a confirmed operation to the caller.
    if (result() == QDialog::Accepted) setResult(QDialog::Rejected);
  }
}

void TfrmPGPos::Cancelar() {
  if (Mensagem("Deseja Cancelar a Operação", windowTitle().toStdString(), MB_YESNO + MB_ICONQUESTION) == IDYES)
    done(QDialog::Rejected);
}

// Routes other ways of closing through the question; Cancelar ends with done, which does not come
// back here.
void TfrmPGPos::reject() { Cancelar(); }

void TfrmPGPos::keyPressEvent(QKeyEvent* evento) {
  const auto ok = [this] {
    if (edtCodigoAutorizacao->hasFocus())
      edtCodigoPagamento->setFocus();
    else
      Confirmar();
  };
  // Keys that are neither OK nor cancel keep QDialog's normal handling.
  if (!TeclaOkCancelar(evento, ok, [this] { Cancelar(); })) QDialog::keyPressEvent(evento);
}

TfrmSelecionaMaquinaPOS::TfrmSelecionaMaquinaPOS(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("frmSelecionaMaquinaPOS");
  setWindowTitle("Maquineta POS");
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  grdMaquinas = Grade({"ID", QString::fromUtf8("Descrição"), "Adquirente", "Serial", QString::fromUtf8("Cód. Estabelecimento"),
                       QString::fromUtf8("Chave Requisição"), "Financeira"},
                      this);
  layout->addWidget(grdMaquinas);
  AdicionarBotoes(this, layout, btnOk, btnCancelar);
  // This dialog has no key handling of its own: Enter works through the default button and Esc
  // through QDialog, which closes it without a question.
  btnOk->setDefault(true);
  connect(btnOk, &QPushButton::clicked, this, &TfrmSelecionaMaquinaPOS::Confirmar);
  connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
  setFixedSize(720, 320);
}

void TfrmSelecionaMaquinaPOS::Execute() {
  fMaquinas = LerMaquinetasPOS();
  Qtde = static_cast<int>(fMaquinas.size());
  grdMaquinas->setRowCount(Qtde);
  for (int i = 0; i < Qtde; ++i) {
    const TMaquinetaPOS& m = fMaquinas[static_cast<size_t>(i)];
    Celula(grdMaquinas, i, 0, std::to_string(m.IdMaquinetaPOS));
    Celula(grdMaquinas, i, 1, m.Descricao);
    Celula(grdMaquinas, i, 2, m.Adquirente);
    Celula(grdMaquinas, i, 3, m.Serial);
    Celula(grdMaquinas, i, 4, m.CodigoEstabelecimento);
    Celula(grdMaquinas, i, 5, m.ChaveRequisicao);
    // An id of 0 means no value here and is shown as an empty cell.
    Celula(grdMaquinas, i, 6, m.IdFinanceira ? std::to_string(m.IdFinanceira) : std::string());
  }
  if (Qtde > 0) grdMaquinas->setCurrentCell(0, 0);
  // Lets the caller skip the window: the inherited fields are already filled when Qtde is 1.
  if (Qtde == 1) Pegar(fMaquinas.front());
}

void TfrmSelecionaMaquinaPOS::Confirmar() {
  if (fMaquinas.empty()) {
    Mensagem("Não há Maquineta POS cadastrada.", windowTitle().toStdString(), MB_ICONINFORMATION);
    return;
  }
  // The values are taken before accept, so they are in place when exec returns to the caller.
  Pegar(LinhaAtual(fMaquinas, grdMaquinas));
  accept();
}
