#pragma once
// TfchAdicaoItemNfe ("Adição dos itens da NF-e"): the issue wizard's item form, borderless and modal, on the row of
// zqItens that the wizard appended or put into edit. It shares the movement item rules (product choice, CFOP
// rule, computation, default taxes, checks, stock check) reduced to an outgoing item: the product always from the
// exit look-up at its price tier, the exit lists of PIS, COFINS and IPI, a kit split into its components, only
// the situation codes of the taxes (the taxes they leave out are cleared), and the item's total. Header panels
// switch the cards; "ADICIONAR" saves, commits and offers another item.
#include <QDialog>
#include <memory>

#include "entities/produto_dto.h"
#include "platform/db/dataset.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class TComboBoxEx2;
class TDBDateEditEx;
class TDBEditEx;

namespace db {
class TQueryDataSet;
}

class TfchAdicaoItemNfe : public QDialog {
  Q_OBJECT

 public:
  explicit TfchAdicaoItemNfe(QWidget* parent = nullptr);
  ~TfchAdicaoItemNfe() override;

  db::TDataSetState State = db::TDataSetState::dsInactive;
  bool ContinuarFicha = true;
  bool AutoCommit = true;
  // The product of the last choice.
  std::unique_ptr<TProdutoDto> Produto;

  // Header panels with their underlines, and the cards they show.
  QLabel* pnlProdutos;
  QLabel* pnlImpostos;
  QLabel* pnlCombustivel;
  QLabel* pnlMedicamento;
  QFrame* sublinhadoProdutos;
  QFrame* sublinhadoImpostos;
  QFrame* sublinhadoCombustivel;
  QFrame* sublinhadoMedicamento;
  QStackedWidget* CardPanel1;
  QWidget* crdProdutos;
  QWidget* crdImpostos;
  QWidget* crdCombustivel;
  QWidget* crdMedicamento;

  TDBEditEx* dbeNome;
  QPushButton* btnAddProduto;
  TDBEditEx* dbeUn;
  TDBEditEx* dbEdtQtde;
  TDBEditEx* dbeValUn;
  TDBEditEx* dbeSubTotal;
  TDBEditEx* dbeDesconto;
  TDBEditEx* dbeFrete;
  TDBEditEx* dbeOutrDesp;
  QLineEdit* edtTotal;
  TComboBoxEx2* cbEstoquePadraoEntrada;
  TComboBoxEx2* cbCFOP;
  TComboBoxEx2* cbOrigem;
  TComboBoxEx2* cbCST_ICMS;
  TComboBoxEx2* cbCST_PIS;
  TComboBoxEx2* cbCST_COFINS;
  TComboBoxEx2* cbCST_IPI;
  TComboBoxEx2* cbTanque;
  TDBEditEx* comb_cProdANP;
  TDBEditEx* comb_pGLP;
  TDBEditEx* comb_pGNn;
  TDBEditEx* comb_pGNi;
  TDBEditEx* med_nLote;
  TDBEditEx* med_qLote;
  TDBDateEditEx* med_dFab;
  TDBDateEditEx* med_dVal;
  TDBEditEx* med_vPMC;
  QPushButton* btnAdd;
  QPushButton* btnCancelar;

  void FormCreate();
  void btnAddClick();
  void btnAddProdutoClick();
  void btnCancelarClick();
  void cbCFOPPropertiesChange();
  void dbEdtQtdeExit();
  void dbeDescontoExit();
  void dbeSubTotalExit();
  // The header panel's card, and the headers recoloured.
  void pnlProdutosClick(QLabel* painel);
  bool CalcularImpostos();
  bool ValidarItem();
  bool SemImpostos();
  bool VerificarEstoque();

  void done(int r) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void MontarCabecalhos(QVBoxLayout& principal);
  void MontarCartaoProdutos();
  void MontarCartaoImpostos();
  void MontarCartaoCombustivel();
  void MontarCartaoMedicamento();
  // "ADICIONAR" and "CANCELAR" under the cards.
  void MontarBotoes(QVBoxLayout& principal);
  // The buttons and the fields whose leaving recomputes the item, under the window's caption.
  void LigarEventos();
  void SelecionarCSTs();
  void ConfigurarCombustivel();
  void SelecionarCartao(QWidget* cartao);
  void DestacarCabecalho(QLabel* ativo);
  std::string Tipo();
  db::TQueryDataSet& Itens();
};
