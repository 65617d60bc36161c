#pragma once
// The NFVC entry form: a consumer sale note numbered in its AIDF, entered item by item by product code and
// quantity (or through the manual entry) and saved as an exit movement of the older movement layer.
#include <QDialog>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <cstdint>
#include <memory>
#include <string>

#include "entities/aidfs_blo.h"
#include "entities/movimentacao_blo.h"

class QLabel;
class QPushButton;
class TComboBoxEx2;
class TDateEditEx;
class TDBGridEx;
class TEditEx;

namespace db {
class TConnection;
}

// Draws the rows whose hidden "Cancelado" column is true struck through.
class TDelegateItemCancelado : public QStyledItemDelegate {
  Q_OBJECT

 public:
  TDelegateItemCancelado(int colunaCancelado, QObject* parent) : QStyledItemDelegate(parent), fColuna(colunaCancelado) {}
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  int fColuna;
};

class TfrmNfvc : public QDialog {
  Q_OBJECT

 public:
  // Columns of the item table.
  enum TColunaItem { ciItem, ciId, ciNome, ciQtde, ciValorUn, ciTotal, ciIndex, ciCancelado, ciColunas };

  explicit TfrmNfvc(QWidget* parent = nullptr);
  ~TfrmNfvc() override;

  db::TConnection* Conector() const { return fConector; }
  void SetConector(db::TConnection* conector) { fConector = conector; }
  // Prepares the form for a first note on the connection set before.
  void Execute();

  // The note being entered; only between Execute and the closing of the form.
  TMovimentacaoBlo* Movimentacao() const { return bloMvimentcao.get(); }
  int64_t Numero() const { return fNumero; }

  TComboBoxEx2* cbCancelado;
  TComboBoxEx2* cbNatOp;
  TComboBoxEx2* cbAifd;
  TEditEx* edtNumero;
  TDateEditEx* dtpEmissao;
  TComboBoxEx2* cbCfop;
  TEditEx* edtLancamento;
  TDBGridEx* DBGridEx1;
  QStandardItemModel* cdsItens;
  QLabel* labelTotal;
  QPushButton* BtnOk;
  QPushButton* btnLimpar;
  QPushButton* btnSair;

  void cbNatOpChange();
  void cbAifdChange();
  void edtNumeroChange();
  void edtLancamentoKeyDown();
  void BtnOkClick();
  void btnLimparClick();
  void btnSairClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void done(int resultado) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void NovaNfvc();
  void AdicionarPorCodigo(const std::string& texto);
  // Raises EParamError for a unit value or quantity not above 0; a refusal of the movement is shown.
  void IncluirItem(std::unique_ptr<TItemMovimentacaoDto> item);
  void CancelarItem();
  void AdicionarManual();
  void ProporNumero(int64_t numero);
  void MostrarTotal();
  int Aviso(const std::string& texto, int flags);

  db::TConnection* fConector = nullptr;
  int64_t fNumero = 0;
  std::unique_ptr<TMovimentacaoBlo> bloMvimentcao;
  std::unique_ptr<TAidfsTexto> fAidfs;
};
