#pragma once
// The one picker of rows: the caller's query, in which the quoted marker "%%" stands for the operator's search,
// shown in a grid that narrows as the operator types; OK leaves the chosen row current in zrqAuxiliar.
#include <QColor>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/query_dataset.h"

class QKeyEvent;
class QPushButton;
class TCheckBoxEx;
class TEditEx;
namespace ui {
class TDataGrid;
}

// The last search of an operator on a window: lives on the owner window, under the stored-query name.
class TConsulta : public QObject {
  Q_OBJECT

 public:
  TConsulta(QObject* owner, const std::string& nome);

  const std::string& Texto() const { return fTexto; }
  void SetTexto(const std::string& v) { fTexto = v; }
  // The sort: a field name, with ":D" after it when descending.
  const std::string& Campo() const { return fCampo; }
  void SetCampo(const std::string& v) { fCampo = v; }
  int Posicao() const { return fPosicao; }
  void SetPosicao(int v) { fPosicao = v; }

 private:
  std::string fTexto;
  std::string fCampo;
  int fPosicao = 0;
};

// The pause after the last typed key (1500 ms) that starts the search; tests install one they fire themselves.
class ITimerConsulta {
 public:
  virtual ~ITimerConsulta() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool Active() const = 0;
  // What runs when the pause has passed; the dialog sets it.
  std::function<void()> OnTimer;
};

class TlstAuxiliar : public QDialog {
  Q_OBJECT

 public:
  // On the data module's connection.
  explicit TlstAuxiliar(QWidget* owner, bool maximizado = false);
  // On any connection (not owned).
  TlstAuxiliar(QWidget* owner, bool maximizado, db::TConnection& conexao);
  ~TlstAuxiliar() override;

  // The caller sets its query text here and, after OK, reads the chosen row from it.
  db::TQueryDataSet& zrqAuxiliar() { return *fQuery; }
  ui::TDataGrid* grdAuxiliar() const { return fGrid; }
  TEditEx* edtConsulta() const { return fEdtConsulta; }
  TCheckBoxEx* cbConsulta() const { return fCbConsulta; }
  QPushButton* BtnOk() const { return fBtnOk; }
  QPushButton* BtnCancel() const { return fBtnCancel; }
  ITimerConsulta& Timer1() { return *fTimer; }
  void SetTimer1(std::unique_ptr<ITimerConsulta> timer);

  void SetOcultarCampo(const std::string& campo);
  // A further :name parameter of the query, bound on every run.
  void SetParametro(const std::string& nome, const Variant& valor);
  // No row until a search of at least two characters exists.
  void SetEmBranco();
  // Puts the text into the search box and loads at once (at most 10 rows); with fixo, typing no longer changes
  // the search.
  void SetFiltro(const std::string& texto, bool fixo);
  // Runs the query with the current search, at most 10 rows unless the query has its own LIMIT.
  void Open();
  // The product look-up of the windows ("Lista auxiliar de Produtos"): the active products that also meet condicao
  // (SQL; empty for none), searched over id, type, bar code, name, unit and reference, then the extra columns
  // (SQL select items over produtos p; empty for none); blank until a search where InfoGeral/OtimizarListaProdutos.
  void ListarProdutos(const std::string& condicao = "", const std::string& extras = "");
  // The caller's query as a load runs it: its markers become the search parameter (marcadores counts them),
  // and a quick load takes at most 10 rows unless the query has its own LIMIT.
  static std::string ConsultaDaCarga(const std::string& sql, bool rapido, int& marcadores);
  // The name under which the search is bound, as a LIKE pattern.
  static const char* ParametroBusca();

  // Row styles a caller attaches to the grid: red text where "Estoque" is at most 0; the colours of
  // "corLetra" and "corRealce" for rows with a classification.
  void ListaEstoqueZero(int recNo, QColor& texto, QColor& fundo);
  void ListaClassificacao(int recNo, QColor& texto, QColor& fundo);

  // Owner's name + "_" + operator + "_" + the caption at creation; empty without an owner.
  const std::string& NomeConsulta() const { return sNomeConsulta; }
  // The trimmed search of the last load.
  const std::string& Filtro() const { return sFiltro; }

  void done(int r) override;

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Criar(QWidget* owner, bool maximizado);
  void Carregar(bool rapido);
  void Filtrar(bool rapido);
  // The first row with a shown value equal to the search (case and accents aside) becomes current: typing a
  // city's whole name picks it over the longer names that contain it.
  void IrParaIgual();
  // Each shown column as wide as its field's width asks (capped), so that long names tell apart.
  void AjustarColunas();
  void TomarModelo();
  bool ConsultaArmazenada();
  void AplicarOrdem(const std::string& campo);

  void FormShow();
  bool FormKeyDown(QKeyEvent* e);
  bool FormCloseQuery(int r) const;
  void FormClose();
  void cbConsultaClick();
  void Timer1Timer();
  void zrqAuxiliarAfterOpen();
  bool grdAuxiliarDBTableView1KeyPress(QKeyEvent* e);
  bool grdAuxiliarDBTableView1KeyDown(QKeyEvent* e);
  void grdAuxiliarDBTableView1DblClick();
  void grdAuxiliarDBTableView1ColumnHeaderClick(int column);

  db::TConnection& fConexao;
  std::unique_ptr<db::TQueryDataSet> fQuery;
  ui::TDataGrid* fGrid = nullptr;
  TEditEx* fEdtConsulta = nullptr;
  TCheckBoxEx* fCbConsulta = nullptr;
  QPushButton* fBtnOk = nullptr;
  QPushButton* fBtnCancel = nullptr;
  std::unique_ptr<ITimerConsulta> fTimer;
  QPointer<TConsulta> fConsulta;
  QPointer<QWidget> fOwner;

  std::string fSQL;
  bool fModeloTomado = false;
  std::vector<std::string> fOcultar;
  std::vector<std::pair<std::string, Variant>> fParametros;
  std::vector<int> fTamanhoCampo;
  bool fFixo = false;
  bool bEmBranco = false;
  std::string sFiltro;
  std::string sNomeConsulta;
};
