#pragma once
// TfmdMovimentacaoNFe: the document window of one movement over the current row of zqMovimentacao (appended or
// put into edit by the list), its items in zqItens and its referenced documents in zqNotasReferenciadas. The
// header fills from its combos and look-ups and from a supplier's access key; every write runs the whole-document
// check first; the totals follow the items. The nature of operation gives every item its CFOP and tax rule,
// the tab "Parcelamento" generates the movement's accounts, and "Salvar" checks the items, updates product
// prices for an issued entry, cancels the accounts of a cancelled movement, posts and commits. The item form is
// TfchMovimentacaoNFe, or the class set in FichaItem.
#include <QTabWidget>
#include <memory>
#include <optional>

#include "base/forms/mdi.h"
#include "database/forms/fmd_mestre_detalhe.h"
#include "movements/validar_movimentacao.h"

class QGroupBox;
class QLabel;
class QSplitter;
class QToolButton;
class QVBoxLayout;
class TComboBoxEx2;
class TDBButtonEditEx;
class TDBDateEditEx;
class TDBEditEx;
class TDBMemoEx;
class QRadioButton;
class QComboBox;
class TSpinEditEx;

class TfmdMovimentacaoNFe : public TfmdMestreDetalhe {
  Q_OBJECT

 public:
  TfmdMovimentacaoNFe();

  // The item form every new window opens on an appended or edited item; TfchMovimentacaoNFe when not set.
  static TFormClass FichaItem;

  TDBEditEx* dbeChaveNFe;
  TComboBoxEx2* cbNatOp;
  TComboBoxEx2* cbDocProprio;
  TComboBoxEx2* cbSituacao;
  TComboBoxEx2* cbFinalidade;
  QPushButton* btnAIDF;
  TDBEditEx* dbeEspecie;
  TDBEditEx* dbeSerie;
  TDBEditEx* dbeAidf;
  TDBEditEx* dbeNumNF;
  TDBDateEditEx* dbeDtEmissao;
  TDBDateEditEx* dbeDtMovimentacao;
  QLabel* lblDtMovimentacao;
  TDBEditEx* dbeHrMovimentacao;
  TDBEditEx* dbeMotivoCancelamento;
  TDBEditEx* dbeIest;
  TComboBoxEx2* cbFrete;

  QGroupBox* grpPessoa;
  QToolButton* btnRecolherPessoa;
  TDBButtonEditEx* dbeNome;
  TDBEditEx* dbeCpfCnpj;
  TDBEditEx* dbeRgIe;
  TDBEditEx* dbeTelefone;
  TDBEditEx* dbeEmail;
  TDBEditEx* dbeCEP;
  TDBEditEx* dbeLogradouro;
  TDBEditEx* dbeNumero;
  TDBEditEx* dbeComplemento;
  TDBEditEx* dbeBairro;
  TDBEditEx* dbeCidade;
  TDBButtonEditEx* dbeUF;
  TDBEditEx* dbePais;
  TDBEditEx* dbeSuframa;

  QGroupBox* grpTransportador;
  QToolButton* btnRecolherTransp;
  TDBButtonEditEx* dbeTransportador;
  TDBEditEx* dbeCpfCnpjTransp;
  TDBEditEx* dbeRgIeTransp;
  TDBEditEx* dbeEnderecoTransp;
  TDBEditEx* dbeCidadeTransp;
  TDBEditEx* dbeUfTransp;
  TDBEditEx* dbePlaca;
  TDBEditEx* dbeUfVeiculo;
  TDBEditEx* dbeRNTC;
  TDBEditEx* dbeQtdeVolumes;
  TDBEditEx* dbeEspecieVolumes;
  TDBEditEx* dbeMarcaVolumes;
  TDBEditEx* dbeNumeracaoVolumes;
  TDBEditEx* dbePesoB;
  TDBEditEx* dbePesoL;

  // The header above, the items and the tabs below.
  QSplitter* divisor;
  QTabWidget* pgcAbas;
  QWidget* tabValores;
  QRadioButton* rbSomaICMSSTSim;
  QRadioButton* rbSomaICMSSTNao;
  QWidget* tabInfAdicionais;
  QWidget* tabParcelamento;
  TSpinEditEx* edtQtdeParcelas;
  QComboBox* cbEntrada;
  TComboBoxEx2* cbFormaPagamento;
  TSpinEditEx* edtIntervalo;
  QPushButton* btnGerarPercelas;
  // Kept hidden and empty.
  QComboBox* cbContasCaixa;
  QComboBox* cbContasCaixaTaxa;
  ui::TDataGrid* grdContas;
  // The movement's accounts, editable by idConta.
  std::unique_ptr<db::TQueryDataSet> zqContas;
  QWidget* tabCartaCorrecao;
  QWidget* tabNotasReferenciadas;
  QPushButton* btnNFRefAdd;
  QPushButton* btnNFRefEdit;
  QPushButton* btnNFRefDelete;
  ui::TDataGrid* grdNotasReferenciadas;
  QWidget* tabImportacao;
  TDBEditEx* dbeNDI;
  TComboBoxEx2* cbUFDesemb;
  TComboBoxEx2* cbViaTransp;
  TComboBoxEx2* cbIntermedio;
  QWidget* tabExportacao;
  TComboBoxEx2* cbUFSaidaPais;
  // "Calc. Prec. Venda" opens the price maintenance (by the operator's right); "Etiquetas" stays hidden.
  QPushButton* btnCalcPreco;
  QPushButton* btnEtiquetas;

  void FormCreate() override;
  void FormShow() override;
  void FormActivate() override;
  void FormClose() override;
  void BtnAddClick() override;
  void BtnDeleteClick() override;
  void DBGridExDblClick() override;
  // "Salvar": the whole-document check, the item checks, prices and accounts, then post, commit and close.
  void BtnOkClick() override;
  // "Busca" over the movement's items; the chosen one becomes current.
  void BtnLocalizarClick();

  // The whole-document check on the combos' current choices; on failure the named control gets the focus.
  bool ValidarMovimentacao();
  void RecalcularTotais();
  void dbeChaveNFeExit();
  void btnAIDFClick();
  // The party look-up; with a whole number in the name field the row of that id is taken without the dialog.
  void PesquisarPessoa(bool peloBotao);
  void PesquisarTransportador(bool peloBotao);
  void PesquisarCidade();
  void btnNFRefAddClick();
  void btnNFRefEditClick();
  void btnNFRefDeleteClick();
  void cbDocProprioChange();
  void cbSituacaoChange();
  void cbFretePropertiesChange();
  // The nature chosen (or the party's state changed): every item's CFOP and taxes, then the header totals.
  void cbNatopChange();
  // The nature's flags into the header; nothing with no nature chosen.
  void CarregarNaturezaOperacao();
  // Leaving the nature: the complementary information and, for an unnumbered note, its AIDF.
  void cbNatopExit();
  // "Gerar Parcelas": the down payment and instalments posted in place of the accounts listed.
  void btnGerarPercelasClick();
  // The tab's accounts of the movement read again.
  void AbrirContas();
  // The import tab for a foreign party on an entry nature, the export tab on an exit one.
  void AplicarAbasExterior();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void MontarCabecalho();
  void MontarPessoaETransportador();
  // The header, the items and the tabs under the vertical divider.
  void MontarDivisor(QVBoxLayout& principal);
  // A tab of pgcAbas, its fields in a scrolling page unless told otherwise.
  QWidget* NovaAba(const char* nome, const char* titulo, bool rolar = true);
  void MontarAbaValores();
  void MontarAbaInfAdicionais();
  void MontarAbaParcelamento();
  void MontarAbaCartaCorrecao();
  void MontarAbaNotasReferenciadas();
  void MontarAbaImportacao();
  void MontarAbaExportacao();
  void MontarBotoesPreco();
  // The documents' key filters and the header's buttons and look-ups.
  void LigarEventos();
  TDBEditEx* Campo(QWidget* pai, QFormLayout* lay, const char* rotulo, const char* nome, const char* campo,
                   bool somenteLeitura = false);
  void SelecionarAIDFPadrao();
  void AplicarAidf(const std::string& especie, const std::string& id, const std::string& aidf,
                   const std::string& serie);
  void HabilitarSituacaoDocProprio();
  void RecolherPessoa(bool recolher);
  void RecolherTransportador(bool recolher);
  std::string Modo() const;
  db::TQueryDataSet& Mov();
  std::optional<int64_t> NaturezaEscolhida() const;
  // The operator placed the divider; resizing keeps it there.
  bool fDivisorMovido = false;
  // The nature's index when the combo got the focus.
  int fIndiceNatOpEntrada = -1;
};
