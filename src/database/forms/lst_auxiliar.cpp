/*
 * Shows the caller's query in a grid and lets the operator narrow it by typing until a row is
 * chosen. Unless the search is locked, printable keys pressed in the dialog's controls go to the
 * search box and restart a pause; when it ends, the query is rebuilt, bound and reopened. The
 * caller's text is set aside on the first load, so it must be in place before that. An object on
 * the owner window carries text, sort and position to the next picker, and a stored flag decides
 * whether they are used. Closing passes one gate, which refuses while a search is pending.
 */
#include "database/forms/lst_auxiliar.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/forms/choice_controls_ex.h"
#include "base/forms/control_helpers.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/edit_ex.h"
#include "base/text_routines.h"
#include "base/value_helpers.h"
#include "database/connection_factory.h"
#include "database/forms/form_support.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/recent_texts.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"
#include "platform/ui/data_grid.h"

namespace {

// Group of the per-window flag that ConsultaArmazenada reads and cbConsultaClick writes. With
// another text here, flags already saved would no longer be found.
constexpr const char* kGrupoConsultas = "Concultas";
// ConsultaDaCarga hands this name to the marker replacement and Filtrar binds the value under it,
// so both must use the same constant.
constexpr const char* kParametro = "filtroAuxiliar";
// What a blank picker searches for: no row holds these control characters.
constexpr const char* kSentinela = "\x1F\x1E\x1F";

// The timer of normal use. A QTimer repeats until stopped, so Timer1Timer has to stop it after the
// search or the same search would run every 1.5 seconds.
class TTimerQt : public ITimerConsulta {
 public:
  TTimerQt() {
    fTimer.setInterval(1500);
    QObject::connect(&fTimer, &QTimer::timeout, [this] {
      if (OnTimer) OnTimer();
    });
  }
  void Start() override { fTimer.start(); }
  void Stop() override { fTimer.stop(); }
  bool Active() const override { return fTimer.isActive(); }

 private:
  QTimer fTimer;
};

// Tries the conversion itself, so a value passes when AsFloat accepts it. Only EConvertError means
// "no"; another exception goes on to the caller.
bool EhNumero(const Variant& v) {
  try {
    v.AsFloat();
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

// A stored colour is 0x00BBGGRR; negative values name system colours, which have no meaning here.
QColor CorArmazenada(const Variant& v) {
  const auto c = static_cast<int64_t>(v.AsFloat());
  if (c < 0) return {};
  // The lowest byte is red: 16711680 is 0xFF0000, which gives red 0, green 0, blue 255.
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

}  // namespace

// The object name is the key: Criar of a later picker finds this object among the owner's direct
// children by it.
TConsulta::TConsulta(QObject* owner, const std::string& nome) : QObject(owner) {
  setObjectName(QString::fromStdString(nome));
}

TlstAuxiliar::TlstAuxiliar(QWidget* owner, bool maximizado)
    : TlstAuxiliar(owner, maximizado, TConnectionFactory::GetInstance()) {}

// The connection is kept by reference, so it must outlive the dialog.
TlstAuxiliar::TlstAuxiliar(QWidget* owner, bool maximizado, db::TConnection& conexao)
    : QDialog(owner), fConexao(conexao), fQuery(std::make_unique<db::TQueryDataSet>(conexao, "zrqAuxiliar")) {
  Criar(owner, maximizado);
}

TlstAuxiliar::~TlstAuxiliar() {
  // The members go before the child widgets, which QWidget's destructor deletes. The grid is
  // detached here because it would otherwise still point at fQuery after that was destroyed.
  fTimer->Stop();
  fGrid->SetDataSet(nullptr);
}

void TlstAuxiliar::Criar(QWidget* owner, bool maximizado) {
  setObjectName(QStringLiteral("lstAuxiliar"));
  setWindowTitle(QStringLiteral("Lista Auxiliar"));
  resize(768, 426);
  if (maximizado) setWindowState(windowState() | Qt::WindowMaximized);

  fGrid = new ui::TDataGrid(this);
  fGrid->setObjectName(QStringLiteral("grdAuxiliar"));
  // Header clicks sort through this dialog, alternating ascending and descending.
  fGrid->setSortingEnabled(false);
  fGrid->horizontalHeader()->setSectionsClickable(true);
  fGrid->horizontalHeader()->setSortIndicatorShown(true);
  QPalette palette = fGrid->palette();
  palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::ToolTipBase));
  fGrid->setPalette(palette);
  fGrid->SetDataSet(fQuery.get());

  fEdtConsulta = new TEditEx(this);
  fEdtConsulta->setObjectName(QStringLiteral("edtConsulta"));
  fEdtConsulta->SetCharCase(TEditCharCase::ecUpperCase);

  fCbConsulta = new TCheckBoxEx(this);
  fCbConsulta->setObjectName(QStringLiteral("cbConsulta"));
  fCbConsulta->setText(QStringLiteral("Armazenar Consulta"));
  fBtnOk = new QPushButton(QStringLiteral("Ok e Sair"), this);
  fBtnOk->setObjectName(QStringLiteral("BtnOk"));
  fBtnCancel = new QPushButton(QStringLiteral("Cancelar"), this);
  fBtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  fBtnCancel->setToolTip(QStringLiteral("Cancelar e Sair"));
  // Without this, Enter could press a button by Qt's default-button rule; FormKeyDown must decide
  // whether Enter searches or accepts.
  for (QPushButton* b : {fBtnOk, fBtnCancel}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }

  auto* barra = new QHBoxLayout;
  barra->addWidget(fCbConsulta);
  barra->addStretch();
  barra->addWidget(fBtnOk);
  barra->addWidget(fBtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(fGrid, 1);
  layout->addWidget(fEdtConsulta);
  layout->addLayout(barra);

  connect(fBtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(fBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The caption is the caller's, given after the list is built.
  const auto legenda = [this] { return windowTitle().toStdString(); };
  form_support::Ligar(
      fCbConsulta, &QCheckBox::clicked, this, [this] { cbConsultaClick(); }, legenda);
  connect(fGrid, &QAbstractItemView::doubleClicked, this, [this] { grdAuxiliarDBTableView1DblClick(); });
  form_support::Ligar(
      fGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
      [this](int column) { grdAuxiliarDBTableView1ColumnHeaderClick(column); }, legenda);
  // The grid's keys feed the search box; the operator may also click into it to clear or mend the search,
  // which waits for the same pause.
  connect(fEdtConsulta, &QLineEdit::textEdited, this, [this] {
    fTimer->Stop();
    fTimer->Start();
  });
  // Key preview: the dialog sees the keys of its controls first.
  for (QWidget* w : {static_cast<QWidget*>(fGrid), static_cast<QWidget*>(fEdtConsulta), static_cast<QWidget*>(fCbConsulta),
                     static_cast<QWidget*>(fBtnOk), static_cast<QWidget*>(fBtnCancel)})
    w->installEventFilter(this);

  fQuery->AfterOpen = [this](db::TQueryDataSet&) { zrqAuxiliarAfterOpen(); };
  SetTimer1(std::make_unique<TTimerQt>());

  fOwner = owner;
  // The name is built once, while the caption is still "Lista Auxiliar": owner frmVenda and
  // operator 7 give "frmVenda_7_Lista_Auxiliar". A caption set later does not change it. Without
  // an owner nothing is remembered between pickers.
  if (owner) {
    std::string legenda = windowTitle().toStdString();
    for (char& c : legenda)
      if (c == ' ') c = '_';
    sNomeConsulta = owner->objectName().toStdString() + "_" +
                    std::to_string(THelperString::ToIntegerDef(IdOperador)) + "_" + RemoverAcentos(legenda);
    fConsulta = owner->findChild<TConsulta*>(QString::fromStdString(sNomeConsulta), Qt::FindDirectChildrenOnly);
  }
}

// Replacing the timer drops a pause that was running. The callback is set on the new one here, so
// an installed timer needs no wiring of its own.
void TlstAuxiliar::SetTimer1(std::unique_ptr<ITimerConsulta> timer) {
  if (fTimer) fTimer->Stop();
  fTimer = std::move(timer);
  fTimer->OnTimer = [this] { form_support::Protegido([this] { Timer1Timer(); }, windowTitle().toStdString()); };
}

// Takes effect at the next open, when zrqAuxiliarAfterOpen goes through the list.
void TlstAuxiliar::SetOcultarCampo(const std::string& campo) { fOcultar.push_back(campo); }

// A repeated name overwrites its earlier value, so each name is bound once per run. The comparison
// is exact, including letter case.
void TlstAuxiliar::SetParametro(const std::string& nome, const Variant& valor) {
  for (auto& [n, v] : fParametros)
    if (n == nome) {
      v = valor;
      return;
    }
  fParametros.emplace_back(nome, valor);
}

void TlstAuxiliar::SetEmBranco() { bEmBranco = true; }

// Only sets the caption and the query text; the caller still has to load. It must run before the
// first load, since TomarModelo keeps the first text it sees.
void TlstAuxiliar::ListarProdutos(const std::string& condicao, const std::string& extras) {
  static const std::vector<std::pair<const char*, const char*>> kColunas = {
      {"p.idProduto", "Id. Produto"}, {"g.tipo", "Tipo"}, {"p.codBarras", "Cod. Barras"},
      {"p.nome", "Nome"},             {"p.un", "Unid."},  {"p.referencia", "Referência"}};
  setWindowTitle("Lista auxiliar de Produtos");
  if (GetConfig("InfoGeral", "OtimizarListaProdutos", Variant(false), fConexao).AsBoolean()) SetEmBranco();
  // condicao is joined with a bare AND, so a condition with OR needs its own parentheses. The same
  // column list feeds both the select and the search condition, which keeps what is shown and what
  // is searched in step.
  fQuery->SetSQLText("SELECT\n" + ColunasBusca(kColunas) + (extras.empty() ? "" : ",\n  " + extras) +
                     "\nFROM produtos AS p\nLEFT JOIN grupo_produtos AS g ON g.idgrupoProduto = p.idgrupoProduto\n"
                     "WHERE p.status = 'A'" + (condicao.empty() ? "" : " AND " + condicao) + "\n  AND " +
                     CondicaoBuscaColunas(kColunas) + "ORDER BY p.idProduto");
}

// setText does not emit textEdited, so no pause starts and the load below is the only one.
void TlstAuxiliar::SetFiltro(const std::string& texto, bool fixo) {
  fEdtConsulta->setText(QString::fromStdString(texto));
  fFixo = fixo;
  fEdtConsulta->setReadOnly(fixo);
  Carregar(true);
}

void TlstAuxiliar::Open() {
  TomarModelo();
  Filtrar(true);
}

// Filtrar overwrites the query's text with the prepared one, where the markers are already
// replaced and a LIMIT may be added. Taking the text again would make that the model, hence the
// flag; a text the caller sets after the first load is ignored.
void TlstAuxiliar::TomarModelo() {
  if (fModeloTomado) return;
  fSQL = fQuery->SQLText();
  fModeloTomado = true;
}

bool TlstAuxiliar::ConsultaArmazenada() {
  return GetConfig(kGrupoConsultas, sNomeConsulta, Variant(false), fConexao).AsBoolean();
}

// Stored text and sort come back only when the owner already holds the object and the flag is on.
// When there is an owner but no object, an empty one is created for this picker to fill.
void TlstAuxiliar::Carregar(bool rapido) {
  TomarModelo();
  bool restaurar = false;
  if (fConsulta) {
    if (ConsultaArmazenada()) {
      fCbConsulta->setChecked(true);
      fEdtConsulta->setText(QString::fromStdString(fConsulta->Texto()));
      restaurar = true;
    }
  } else if (fOwner) {
    fConsulta = new TConsulta(fOwner, sNomeConsulta);
  }
  Filtrar(rapido);
  // Comes after the load because AplicarOrdem looks the field up among the grid's columns.
  if (restaurar && !fConsulta->Campo().empty()) AplicarOrdem(fConsulta->Campo());
}

void TlstAuxiliar::Filtrar(bool rapido) {
  TBusyCursor cursor;
  sFiltro = Trim(fEdtConsulta->text().toStdString());
  const size_t tamanho = Utf8Length(sFiltro);
  std::string texto;
  // With bEmBranco a search of one letter counts as none: a full load binds kSentinela, a quick
  // one leaves the text empty and binds "%%". Without bEmBranco one letter is enough to search.
  if ((bEmBranco && tamanho > 1) || (!bEmBranco && tamanho > 0))
    texto = PadraoBuscaLike(sFiltro);
  else if (bEmBranco && !rapido)
    texto = kSentinela;

  int marcadores = 0;
  const std::string sql = ConsultaDaCarga(fSQL, rapido, marcadores);
  fQuery->Close();
  fQuery->SetSQLText(sql);
  // A query without markers has no search parameter to bind; typing then reruns it without
  // narrowing it.
  if (marcadores > 0) fQuery->ParamByName(kParametro) = "%" + texto + "%";
  for (const auto& [nome, valor] : fParametros) fQuery->ParamByName(nome) = valor;
  fQuery->Open();
  IrParaIgual();
  AjustarColunas();
  // Quick loads are not remembered, so a text preset through SetFiltro does not by itself replace
  // the operator's last search.
  if (!rapido && fConsulta) fConsulta->SetTexto(sFiltro);
}

// Searching "SAO PAULO" stops at the row showing "São Paulo", as both sides are trimmed, stripped
// of accents and uppercased. Hidden fields are skipped, and with no equal value the current row is
// left alone.
void TlstAuxiliar::IrParaIgual() {
  if (sFiltro.empty() || !fQuery->Active()) return;
  const auto semAcento = [](std::string_view texto) { return UpperCaseUtf8(RemoverAcentos(Trim(std::string(texto)))); };
  const std::string busca = semAcento(sFiltro);
  for (int n = 1; n <= fQuery->RecordCount(); ++n)
    for (const auto& f : fQuery->Fields()) {
      if (!f->Visible) continue;
      const Variant& v = fQuery->RowValue(n, f->Index());
      if (!v.IsNull() && semAcento(v.AsString()) == busca) {
        fQuery->SetRecNo(n);
        return;
      }
    }
}

void TlstAuxiliar::AjustarColunas() {
  QHeaderView* cabecalho = fGrid->horizontalHeader();
  for (int c = 0; c < cabecalho->count(); ++c)
    if (!cabecalho->isSectionHidden(c)) cabecalho->resizeSection(c, cabecalho->sectionSizeHint(c));
}

std::string TlstAuxiliar::ConsultaDaCarga(const std::string& sql, bool rapido, int& marcadores) {
  // Each item added at the counter runs the same long query: worked out once per text.
  struct TCarga {
    std::string sql;
    int marcadores = 0;
  };
  // Quick and full loads are kept apart because the same text can give different SQL: only the
  // quick one may gain LIMIT 10. Being per thread, the lists need no lock.
  thread_local TTextosRecentes<TCarga, 8> recentes[2];
  TTextosRecentes<TCarga, 8>& feitas = recentes[rapido ? 1 : 0];
  if (const TCarga* feita = feitas.Find(sql)) {
    // The count is kept along with the text, since Filtrar binds the search only when it is above
    // zero.
    marcadores = feita->marcadores;
    return feita->sql;
  }
  std::string carga = TrocarMarcadoresBusca(sql, kParametro, marcadores);
  constexpr std::string_view kLimit = "LIMIT";
  const auto semCaixa = [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; };
  // kLimit is already upper case, so only the query's letters are folded: a query ending in "limit
  // 50" keeps its 50 and one without a limit gets 10.
  if (rapido && std::search(carga.begin(), carga.end(), kLimit.begin(), kLimit.end(), semCaixa) == carga.end())
    carga += "\nLIMIT 10";
  return feitas.Put(sql, TCarga{std::move(carga), marcadores}).sql;
}

const char* TlstAuxiliar::ParametroBusca() { return kParametro; }

// Widths noted by FormShow are put back by field index, then capped: a width of 255 becomes 70,
// while 199 stays.
void TlstAuxiliar::zrqAuxiliarAfterOpen() {
  for (auto& f : fQuery->Fields()) {
    for (const std::string& oculto : fOcultar)
      if (SameText(oculto, f->FieldName())) f->Visible = false;
    if (f->Index() < static_cast<int>(fTamanhoCampo.size())) f->DisplayWidth = fTamanhoCampo[f->Index()];
    if (f->DisplayWidth >= 200) f->DisplayWidth = 70;
  }
}

// "nome:D" sorts by nome descending and "nome" ascending. A field the grid has no column for is
// ignored, so a remembered sort does no harm once its column is gone.
void TlstAuxiliar::AplicarOrdem(const std::string& campo) {
  std::string nome = campo;
  Qt::SortOrder ordem = Qt::AscendingOrder;
  if (nome.size() > 2 && nome.compare(nome.size() - 2, 2, ":D") == 0) {
    nome.resize(nome.size() - 2);
    ordem = Qt::DescendingOrder;
  }
  if (fGrid->Model().ColumnOfField(nome) >= 0) fGrid->SortBy(nome, ordem);
}

void TlstAuxiliar::grdAuxiliarDBTableView1ColumnHeaderClick(int column) {
  const int campo = fGrid->Model().FieldOfColumn(column);
  if (campo < 0) return;
  const std::string nome = fQuery->Field(campo).FieldName();
  // Clicks on one header go "nome", "nome:D", "nome"; another column starts ascending.
  const bool crescente = SameText(fGrid->SortField(), nome) && fGrid->SortOrder() == Qt::AscendingOrder;
  const std::string ordem = crescente ? nome + ":D" : nome;
  AplicarOrdem(ordem);
  if (fConsulta) fConsulta->SetCampo(ordem);
}

void TlstAuxiliar::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous show events come from the window system, such as after minimising, and must not
  // reload the list.
  if (!e->spontaneous()) form_support::Protegido([this] { FormShow(); }, windowTitle().toStdString());
}

void TlstAuxiliar::FormShow() {
  // The widths are read before Carregar, which closes and reopens the query. If the caller left it
  // closed, the list stays empty and the fields keep their own widths.
  fTamanhoCampo.clear();
  if (fQuery->Active())
    for (auto& f : fQuery->Fields()) fTamanhoCampo.push_back(f->DisplayWidth);
  Carregar(false);
  THelperControl::SetFocusSafe(fGrid);
  try {
    // The position is a record number, so it means something only after the stored search and sort
    // are back.
    if (fConsulta && ConsultaArmazenada()) fQuery->SetRecNo(fConsulta->Posicao());
  } catch (const std::exception&) {
    // a row that is no longer there leaves the first one current
  }
}

void TlstAuxiliar::Timer1Timer() {
  Filtrar(false);
  fTimer->Stop();
}

void TlstAuxiliar::cbConsultaClick() {
  // clicked is not emitted by setChecked, so ticking the box in Carregar does not write the flag
  // back.
  if (fOwner) SetConfig(kGrupoConsultas, sNomeConsulta, Variant(fCbConsulta->isChecked()), fConexao, true);
}

bool TlstAuxiliar::FormKeyDown(QKeyEvent* e) {
  // A focused memo keeps Enter and Escape for itself.
  if (qobject_cast<TDBMemoEx*>(QApplication::focusWidget())) return false;
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      form_support::Protegido(
          [this] {
            // When the text differs from the last search run, the rows shown are out of date:
            // Enter searches at once, and a further Enter accepts.
            if (Trim(fEdtConsulta->text().toStdString()) != sFiltro)
              Timer1Timer();
            else
              fBtnOk->click();
          },
          windowTitle().toStdString());
      return true;
    case Qt::Key_Escape: fBtnCancel->click(); return true;
    default: return false;
  }
}

bool TlstAuxiliar::grdAuxiliarDBTableView1KeyDown(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_End: {
      const int linhas = fGrid->model()->rowCount();
      // Without a current cell the column is -1, so the first column is used.
      if (linhas > 0) fGrid->setCurrentIndex(fGrid->model()->index(linhas - 1, std::max(fGrid->currentIndex().column(), 0)));
      return true;
    }
    case Qt::Key_Left:
      fGrid->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
      return true;
    case Qt::Key_Right:
      fGrid->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      return true;
    default: return false;
  }
}

bool TlstAuxiliar::grdAuxiliarDBTableView1KeyPress(QKeyEvent* e) {
  const QString texto = e->text();
  const bool apagar = e->key() == Qt::Key_Backspace;
  // Backspace is tested by key because its text is not printable. Other keys without printable
  // text, such as the arrows, are left to the control.
  if (!apagar && (texto.isEmpty() || !texto.at(0).isPrint())) return false;
  if (fFixo) return true;  // the search is locked; the key is not a grid search either
  fTimer->Stop();
  QString busca = fEdtConsulta->text();
  if (apagar)
    busca.chop(1);
  else
    busca += texto.toUpper();
  fEdtConsulta->setText(busca);
  // Started by hand because setText emits no textEdited.
  fTimer->Start();
  return true;
}

// Connected without Ligar, unlike the header click, so it reports its own exceptions.
void TlstAuxiliar::grdAuxiliarDBTableView1DblClick() {
  try {
    fBtnOk->click();
  } catch (const std::exception& e) {
    Mensagem(std::string("TlstAuxiliar.DBGrid1DblClick\r") + e.what(), windowTitle().toStdString(), MB_ICONERROR);
  }
}

bool TlstAuxiliar::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* tecla = static_cast<QKeyEvent*>(e);
    if (FormKeyDown(tecla)) return true;
    // The order matters: Enter and Escape first, then the grid's own keys, then the search. The
    // search box is left out of the last step because it edits its own text. Space on a button is
    // typed into the search and does not press the button.
    if (watched == fGrid && grdAuxiliarDBTableView1KeyDown(tecla)) return true;
    // Whatever control has the focus while the list comes up, a typed key belongs to the search.
    if (watched != fEdtConsulta && grdAuxiliarDBTableView1KeyPress(tecla)) return true;
  }
  return QDialog::eventFilter(watched, e);
}

// Receives keys the dialog gets directly or that a child has ignored.
void TlstAuxiliar::keyPressEvent(QKeyEvent* e) {
  if (!FormKeyDown(e) && !grdAuxiliarDBTableView1KeyPress(e)) QDialog::keyPressEvent(e);
}

// A pending search blocks cancelling as well as OK. Accepting also needs at least one row, so the
// caller finds a current row after OK.
bool TlstAuxiliar::FormCloseQuery(int r) const {
  if (fTimer->Active()) return false;  // a search is pending
  if (r != QDialog::Rejected && (!fQuery->Active() || fQuery->IsEmpty())) return false;
  return true;
}

void TlstAuxiliar::FormClose() {
  if (!fConsulta) return;
  fConsulta->SetPosicao(fQuery->Active() ? fQuery->RecNo() : 0);
  if (!fCbConsulta->isChecked()) delete fConsulta.data();  // the next picker starts afresh
}

// QDialog's accept and reject both end here, so this covers the buttons and the window's close
// box. The check precedes FormClose, which may delete the remembered search.
void TlstAuxiliar::done(int r) {
  if (!FormCloseQuery(r)) return;
  FormClose();
  QDialog::done(r);
}

// Stocks of 0 and -3 turn red, 0.5 does not. A null, empty or non-numeric value leaves the colour
// as it was.
void TlstAuxiliar::ListaEstoqueZero(int recNo, QColor& texto, QColor& /*fundo*/) {
  if (fGrid->Model().ColumnOfField("Estoque") < 0) return;
  const Variant& v = fQuery->RowValue(recNo, fQuery->FieldIndex("Estoque"));
  if (v.IsNull() || v.AsString().empty() || !EhNumero(v)) return;
  if (v.AsFloat() <= 0) texto = QColor(Qt::red);
}

void TlstAuxiliar::ListaClassificacao(int recNo, QColor& texto, QColor& fundo) {
  const Variant& id = fQuery->RowValue(recNo, fQuery->FieldByName("idClassificacao").Index());
  const Variant& letra = fQuery->RowValue(recNo, fQuery->FieldByName("corLetra").Index());
  const Variant& realce = fQuery->RowValue(recNo, fQuery->FieldByName("corRealce").Index());
  // Text and background are judged apart at the end: a corRealce that is present but not a number
  // still lets the text be coloured.
  if (id.IsNull() || letra.IsNull() || realce.IsNull() || !EhNumero(id) || !EhNumero(letra)) return;
  texto = CorArmazenada(letra);
  if (EhNumero(realce)) fundo = CorArmazenada(realce);
}
