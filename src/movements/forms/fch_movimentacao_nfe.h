#pragma once
// TfchMovimentacaoNFe ("Ficha do item"): the record form of one item of a movement, on the current row of zqItens
// that the movement's window appended or put into edit. The product comes from the stock look-up (a kit on an
// exit becomes one saved row per component); prices, CFOP, CSTs and rates follow the product and the CFOP's
// rule; each tax edit is editable as its situation code allows; OK gives default taxes to an item without any,
// checks the item and the stock, numbers and saves it. The vehicle, medicine, batch, fuel and import groups and
// the grade distribution are not on this form yet.
#include <memory>

#include "database/forms/fch_base.h"
#include "entities/produto_dto.h"
#include "movements/item_movimentacao.h"

class QLineEdit;
class QTabWidget;
class TComboBoxEx2;
class TDBButtonEditEx;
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
  TComboBoxEx2* cbEstoquePadraoEntrada;
  TComboBoxEx2* cbCFOP;
  QLineEdit* edtBuscaRapida;
  QTabWidget* pgcItem;
  TComboBoxEx2* cbOrigem;
  TComboBoxEx2* cbCST_ICMS;
  TComboBoxEx2* cbCST_PIS;
  TComboBoxEx2* cbCST_COFINS;
  TComboBoxEx2* cbCST_IPI;
  TDBMemoEx* dbmInfAdicionais;
  // The tax edits, by their index of CamposTributo.
  TDBEditEx* Tributo(int indice) const;

  // The product of the last choice.
  std::unique_ptr<TProdutoDto> Produto;

  void FormCreate() override;
  void FormShow() override;
  void BtnOkClick() override;
  // The product look-up with the quick search's text, or with none from the name's button.
  void EscolherProduto(movimentacao_nfe::TOrigemEscolha origem);
  bool CalcularImpostos();
  void cbCST_ICMSChange();
  void cbCST_PISChange();
  void cbCST_COFINSChange();
  void cbCST_IPIChange();
  void cbCFOPChange();
  void dbEdtQtdeExit();
  void DBEdit5Exit();
  void DBEdit6Exit();
  bool ValidarItem();

 private:
  void Editabilidade(int codigo, int primeiro, int ultimo);
  void SelecionarCSTs();
  void AplicarPadroes(const movimentacao_nfe::TImpostosPadrao& padrao);
  std::string ModoMov();
  db::TQueryDataSet& Itens();
  std::vector<TDBEditEx*> fTributos;
};
