#pragma once
// TfrmFortes ("Exportação para o Fortes - Leiaute 120"): the MDI window that exports a period's movements to the
// accounting system Fortes with the choices it remembers, lists the correction notices of a failed run (a click
// opens the screen that fixes the record) and hands the files of a good run to the delivery; its inventory page
// lists the products with stock on a date and writes the inventory file.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "platform/db/connection.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class TDateEditEx;
class TEntregaArquivos;
class TModeloInventario;

namespace fortes {
class TFortes;
}

class TfrmFortes : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool VLMR READ VLMR WRITE SetVLMR)
  Q_PROPERTY(bool QDNX READ QDNX WRITE SetQDNX)
  Q_PROPERTY(bool BWTK READ BWTK WRITE SetBWTK)

 public:
  // On the program's connection.
  explicit TfrmFortes(QWidget* parent = nullptr);
  TfrmFortes(db::TConnection& conexao, QWidget* parent = nullptr);
  ~TfrmFortes() override;

  // Edition switches, set before Execute: VLMR hides the ISS and CTC options, QDNX the CTC option, BWTK shows
  // the LMC option.
  bool VLMR() const { return fVLMR; }
  void SetVLMR(bool v) { fVLMR = v; }
  bool QDNX() const { return fQDNX; }
  void SetQDNX(bool v) { fQDNX = v; }
  bool BWTK() const { return fBWTK; }
  void SetBWTK(bool v) { fBWTK = v; }

  // Fills both pages from the remembered choices and the company's regime.
  Q_INVOKABLE void Execute();

  QTabWidget* pgcFortes = nullptr;
  TDateEditEx* dtpInicio = nullptr;
  TDateEditEx* dtpFim = nullptr;
  QLineEdit* edtCodigo = nullptr;
  QLineEdit* edtEstabelecimento = nullptr;
  QComboBox* cbCSTs = nullptr;
  QLineEdit* edtLocal = nullptr;
  QPushButton* btnLocal = nullptr;
  QCheckBox* cbEntradasNF = nullptr;
  QCheckBox* cbSaidasNF = nullptr;
  QCheckBox* cbEntradaISS = nullptr;
  QCheckBox* cbSaidaISS = nullptr;
  QCheckBox* cbCTCs = nullptr;
  QCheckBox* cbLMC = nullptr;
  QCheckBox* cbSaidasCF = nullptr;
  QGroupBox* gbDetalhamento = nullptr;
  QCheckBox* cbProducao = nullptr;
  QProgressBar* pbRegistros = nullptr;
  QProgressBar* pbItens = nullptr;
  QPushButton* BtnOK = nullptr;
  QPushButton* BtnSair = nullptr;
  QPlainTextEdit* RichEdit1 = nullptr;

  TDateEditEx* dtpFimIIV = nullptr;
  QLineEdit* edtCodigoIIV = nullptr;
  QLineEdit* edtLocalIIV = nullptr;
  QPushButton* btnLocalIIV = nullptr;
  QGroupBox* rgMotivoIIV = nullptr;
  QButtonGroup* grupoMotivoIIV = nullptr;
  QGroupBox* gbCST = nullptr;
  QListWidget* clbCST = nullptr;
  QLabel* lbCst = nullptr;
  QCheckBox* cbPrecoCusto = nullptr;
  QCheckBox* cbUtilizarCSTCadastro = nullptr;
  QCheckBox* cbSomenteAtivos = nullptr;
  QPushButton* btnFiltrar = nullptr;
  QTableView* grdInventario = nullptr;
  QPushButton* btnApagarLinha = nullptr;
  QLabel* lbTotal = nullptr;
  QPushButton* btnIIV = nullptr;
  TModeloInventario* cdsInventario = nullptr;

  // Called on the export and the delivery before the delivery runs (the tests point the listings and trusted
  // roots there).
  std::function<void(TEntregaArquivos&, fortes::TFortes&)> PrepararEntrega;

  // The export; a failure of the assembler or of the mail raises after the cursor and the button are restored.
  void BtnOkClick();
  void edtLocalPropertiesButtonClick();
  void edtLocalIIVPropertiesButtonClick();
  void cbSaidasNFPropertiesEditValueChanged();
  // The log line of that number (0 the first) to the correction screens; past the last, nothing.
  void RichEdit1Click(int linha);
  // The log line under a point of the log's viewport, -1 below the last one.
  int LinhaDoLog(const QPoint& ponto) const;
  void btnFiltrarClick();
  void btnIIVClick();
  // Ctrl+Shift+F7: scales every listed quantity, for an operator granted the adjustment's right.
  void AjustarInventario();
  // True while the page fills the grid itself (and from Execute until the first filter).
  bool Preenchendo() const { return fPreenchendo; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  class TLog;
  class TBarra;
  void Montar();
  QWidget* MontarExportacao();
  QWidget* MontarInventario();
  void PrepararInventario();
  void AtualizarTotal();
  // The refusals of the export, in order; false at the first.
  bool Validar();
  void SalvarEscolhas();
  void Exportar();
  std::string MotivoIIV() const;

  db::TConnection& fConexao;
  bool fVLMR = false;
  bool fQDNX = false;
  bool fBWTK = false;
  bool fPreenchendo = true;
  std::unique_ptr<TLog> fLog;
  std::unique_ptr<TBarra> fBarraRegistros, fBarraItens;
};
