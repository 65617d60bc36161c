#pragma once
// The manual item entry "Adição manual": the product from the look-up, two of quantity, unit price and
// subtotal with the third computed, an item discount or surcharge, the weight from the scale for products
// sold by the kilogram, and the stock checks before OK.
#include <QDialog>
#include <memory>
#include <string>

#include "devices/forms/scale_display.h"
#include "devices/scales/scale_service.h"
#include "entities/produto_dto.h"
#include "platform/rtl/currency.h"
#include "sale/tipos_venda.h"

class QKeyEvent;
class QLabel;
class QPushButton;
class QRadioButton;
class TEditEx;
class TVendaBlo;

namespace db {
class TConnection;
}

enum TCalcularCampo { ccSubtotal, ccQuantidade, ccValorUnit };

class TfrmEntradaManual : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmEntradaManual(QWidget* owner = nullptr);
  ~TfrmEntradaManual() override;

  void SetConector(db::TConnection& conector) { fConector = &conector; }
  // On the program's one connection.
  void SetConector();
  void SetTabelaPreco(const std::string& valor) { fTabPreco = valor; }
  TTipoEmissaoDocumento TipoEmissao() const { return fTipoEmissao; }
  void SetTipoEmissao(TTipoEmissaoDocumento valor) { fTipoEmissao = valor; }
  bool AlterarValor() const { return fAlterarValor; }
  void SetAlterarValor(bool valor) { fAlterarValor = valor; }
  TVendaBlo* Venda() const { return fVenda; }
  void SetVenda(TVendaBlo* venda) { fVenda = venda; }

  // After OK: the product with the entered Quantidade and the tier in use, both the dialog's.
  TProdutoDto* Produto() const { return fProduto.get(); }
  TPrecoDto* Preco() const { return fPreco; }
  Currency ValorAcrecimo() const { return fValorAcrecimo; }
  Currency ValorDesconto() const { return fValorDesconto; }
  Currency ValorSubtotalAtual() const { return ValorSubtotal; }
  Currency ValorTotalAtual() const { return ValorTotal; }

  TEditEx *edtCodProd, *edtNomeProd, *edtUnidade, *edtValUn, *EdtQuantidade, *edtSubtotal, *edtpAcrescimo,
      *edtvAcrescimo, *edtpDesconto, *edtvDesconto, *edtTotal;
  QPushButton *btnProduto, *BtnOk, *BtnCancel;
  QRadioButton *rbValoUnitario, *rbQuantidade, *rbSubtotal;
  QLabel* lblBalanca;

  void btnProdutoClick();
  void BtnOkClick();
  void Calcular();
  void AjustarCampos();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void LigarBalanca(bool ligar);
  void DefinirCampo(TCalcularCampo campo);
  void Editavel(TEditEx* campo, bool editavel);
  void AcrescimoDesconto(TEditEx* campo);
  bool Recusar(const std::string& texto, QWidget* foco);
  bool Combustivel() const;
  db::TConnection& Conector() const;

  db::TConnection* fConector = nullptr;
  TVendaBlo* fVenda = nullptr;
  TPrecoDto* fPreco = nullptr;
  TCalcularCampo fCalcularCampo = ccSubtotal;
  std::string fTabPreco;
  std::unique_ptr<TProdutoDto> fProduto;
  Currency ValorSubtotal;
  Currency fValorAcrecimo;
  Currency fValorDesconto;
  Currency ValorTotal;
  TModoPreco modoPreco = mvVarejo;
  bool fAlterarValor = false;
  TTipoEmissaoDocumento fTipoEmissao = dNaoFiscal;
  TBalancaDAZo* BalancaDAZo = nullptr;
  // The quantity field and the label as the scale updates them while linked.
  std::unique_ptr<TBalancaEditQt> fBalancaEdit;
  std::unique_ptr<TBalancaLabelQt> fBalancaLabel;
  bool fBalancaLigada = false;
};
