#pragma once
// TfchMovimentacaoNFe ("Ficha do item"): the record form of one item of a movement, on the current row of zqItens
// that the movement's window appended or put into edit. The product comes from the stock look-up (a kit on an
// exit becomes one saved row per component); prices, CFOP, CSTs and rates follow the product and the CFOP's
// rule; each tax edit is editable as its situation code allows; OK gives default taxes to an item without any,
// checks the item and the stock, numbers and saves it with its grade distribution. The item's kind shows the
// vehicle, medicine and batch, fuel and import groups.
#include <memory>

#include "database/forms/fch_base.h"
#include "entities/grade_dto.h"
#include "entities/produto_dto.h"
#include "movements/item_movimentacao.h"
#include "persistence/obj_lst_dto.h"
#include "platform/db/mem_table.h"
#include "platform/ui/field_data_link.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableView;
class TComboBoxEx2;
class TDBButtonEditEx;
class TDBDateEditEx;
class TDBEditEx;
class TDBMemoEx;

class TfchMovimentacaoNFe : public TfchBase {
  Q_OBJECT

 public:
  TfchMovimentacaoNFe();
  ~TfchMovimentacaoNFe() override;

  TDBEditEx* DBEdit1;  // idProduto
  TDBButtonEditEx* dbeNome;
  TDBEditEx* DBEdit11;  // un
  TDBEditEx* dbEdtQtde;
  TDBEditEx* dbEdtValorUn;
  TDBEditEx* DBEdit5;  // subTotal
  TDBEditEx* DBEdit6;  // valDesconto
  TDBEditEx* DBEdit12;
  TDBEditEx* DBEdit7;
  TDBEditEx* DBEdit8;
  TDBEditEx* DBEdit9;
  TDBEditEx* DBEdit10;
  // The quantity times the unit weights, read-only.
  QLineEdit* edtPesoBrutoTotal;
  QLineEdit* edtPesoLiquidoTotal;
  TComboBoxEx2* cbEstoquePadraoEntrada;
  TComboBoxEx2* cbCFOP;
  QLineEdit* edtBuscaRapida;
  QTabWidget* pgcItem;
  QWidget* tabFCP;
  TComboBoxEx2* cbOrigem;
  TComboBoxEx2* cbCST_ICMS;
  TComboBoxEx2* cbCST_PIS;
  TComboBoxEx2* cbCST_COFINS;
  TComboBoxEx2* cbCST_IPI;
  TDBMemoEx* dbmInfAdicionais;
  QWidget* tabVeiculos;
  TComboBoxEx2* cbTipoOperacao;
  TComboBoxEx2* cbTipoVeiculo;
  TComboBoxEx2* cbEspecieVeiculo;
  TComboBoxEx2* cbCombustivel;
  TComboBoxEx2* cbTipoPintura;
  TComboBoxEx2* cbCodCorDENATRAN;
  QWidget* tabMedicamentos;
  QWidget* tabLote;
  TDBEditEx* dbeNumeroLote;
  TDBEditEx* dbeQtdeLote;
  TDBDateEditEx* dbeDataFabricacao;
  TDBDateEditEx* dbeDataValidade;
  QWidget* tabCombustiveis;
  QLabel* lblTanque;
  TComboBoxEx2* cbTanque;
  TDBEditEx* dbeCodigoANP;
  TDBEditEx* dbePGLP;
  TDBEditEx* dbePGNn;
  TDBEditEx* dbePGNi;
  QWidget* tabImportacao;
  TDBEditEx* pICMSUFDest;
  TDBEditEx* vIOF;
  // The grade distribution: hidden unless the product has variants.
  QGroupBox* lgGrade;
  QTableView* vgGrade;
  QLineEdit* edtQtdeTotal;
  QLineEdit* edtQtdeDistribuida;
  // One row per variant shown, and its table under the grid (Id, Nome, Qtde, Index of the list).
  TObjLstDto<TItensGradeDto> listaItensGrade;
  db::TMemTable fdmGrade;
  // Set while the grid is loaded, when rows of 0 are posted.
  bool bPermitirQtdeGradeZero = false;
  // The tax edits, by their index of CamposTributo.
  TDBEditEx* Tributo(int indice) const;

  // The product of the last choice.
  std::unique_ptr<TProdutoDto> Produto;

  void FormCreate() override;
  void FormShow() override;
  // Also brings back the window that was in front before this one (the document), not the next one created.
  void FormClose() override;
  // Enter and Esc typed in the grade grid's cells are the grid's.
  bool FormKeyDown(QKeyEvent& key, QWidget* focado) override;
  void BtnOkClick() override;
  // The product look-up with the quick search's text, or with none from the name's button.
  void EscolherProduto(movimentacao_nfe::TOrigemEscolha origem);
  bool CalcularImpostos();
  // Leaving the quantity: false, after one error box with the focus back in the field, when it is not above 0.
  bool QuantidadeAceita();
  void cbCST_ICMSChange();
  void cbCST_PISChange();
  void cbCST_COFINSChange();
  void cbCST_IPIChange();
  void cbCFOPChange();
  void dbEdtQtdeExit();
  void DBEdit5Exit();
  void DBEdit6Exit();
  bool ValidarItem();
  void ConfigurarCombustivel();
  void ConfigurarImportacao(const std::string& cfop);
  void CarregarGrade();
  TReturnBoolean GravarGrade();
  // Whether a tab of the tab set shows.
  bool TabVisivel(QWidget* tab) const;

 private:
  void MontarCamposGerais();
  void MontarAbasImpostos();
  void MontarAbaInfAdicionais();
  void MontarAbaVeiculos();
  void MontarAbaMedicamentos();
  void MontarAbaLote();
  // The fuel fields whose leaving recomputes the item.
  std::vector<TDBEditEx*> MontarAbaCombustiveis();
  // Adds the import fields whose leaving recomputes the item.
  void MontarAbaImportacao(std::vector<TDBEditEx*>& recalculam);
  void MontarGrade();
  // The product look-ups and what leaving each value field recomputes, after every tab is built.
  void LigarEventos(std::vector<TDBEditEx*> recalculam);
  void Editabilidade(int codigo, int primeiro, int ultimo);
  void SelecionarCSTs();
  void AplicarPadroes(const movimentacao_nfe::TImpostosPadrao& padrao);
  void MostrarTab(QWidget* tab, bool visivel);
  // The vehicle, medicine and batch tabs by the item's kind (the batch also for a batch-controlled product).
  void TabsDoTipo();
  void EsvaziarGrade();
  void fdmGradeBeforePost();
  void fdmGradeAfterPost();
  // The distributed total, bold maroon while it differs from the item's quantity.
  void MostrarDistribuida();
  std::string ModoMov();
  db::TQueryDataSet& Itens();
  void MostrarPesosTotais();
  std::vector<TDBEditEx*> fTributos;
  ui::TFieldDataLink fPesos;
};
