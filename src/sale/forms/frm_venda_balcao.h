#pragma once
// The counter-sale screen "Venda Balcão": one sale in a TVenda facade from its first item to its end, worked
// from the keyboard through one code field (codes, labels and command letters), the quantity field, function
// keys and a button grid, with the item list and its totals.
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "payments/forma_pgto.h"
#include "platform/rtl/currency.h"
#include "sale/cancelamento_venda_balcao.h"
#include "sale/forms/painel_venda.h"
#include "sale/finalizar_venda_balcao.h"
#include "sale/lancamento_produto.h"
#include "sale/tipos_venda.h"

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTimer;
class QVBoxLayout;
class TBalancaDAZo;
class TConfigSATBlo;
class TEditEx;
class TItemVendaDto;
class TVenda;

namespace form_support {
class TKeyPreview;
}

// The item list's rows of cancelled items are drawn struck through.
class TItemCanceladoDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

class TfrmVendaBalcao : public QWidget, public IJanelaLancamento, public IJanelaFinalizacao {
  Q_OBJECT
  Q_PROPERTY(int TipoComissao READ TipoComissaoInt WRITE SetTipoComissaoInt)
  Q_PROPERTY(bool AutoFechar MEMBER AutoFechar)
  Q_PROPERTY(int IdQmc MEMBER IdQmc)
  Q_PROPERTY(bool Delivery MEMBER Delivery)
  Q_PROPERTY(int IdEntregador MEMBER IdEntregador)
  Q_PROPERTY(bool TaxaServico MEMBER TaxaServico)

 public:
  // The item list's columns.
  enum TColunaItem { ciItem, ciNome, ciQtde, ciValorUn, ciVAcrescimo, ciVDesconto, ciTotal, ciIndex, ciCancelado };

  explicit TfrmVendaBalcao(QWidget* parent = nullptr);
  ~TfrmVendaBalcao() override;

  // The sale; the window frees it when it closes. Venda raises EPropertyError "Selecione uma venda." without one.
  TVenda* GetVenda() const { return fVenda.get(); }
  TVenda& Venda() override;
  void SetVenda(std::unique_ptr<TVenda> venda);
  // The item entry working on this window.
  TLancamentoProduto& Lancamento() { return *fLancamento; }
  // The finish working on this window.
  TFinalizarVendaBalcao& Finalizacao() { return *fFinalizar; }

  TTipoComissao TipoComissao = TTipoComissao::Normal;
  bool AutoFechar = false;
  int IdQmc = 0;
  bool Delivery = false;
  int IdEntregador = 0;
  Currency ValorTaxa;
  Currency PercentTaxa;
  bool TaxaServico = false;
  // When set, their shortcuts become F8 and F11 as the window closes.
  QPointer<QAction> MenuProcesso, MenuContas;
  QPointer<QMenuBar> MainMenu;

  TTipoEmissaoDocumento TipoEmissao() const override { return fTipoEmissao; }
  std::string Caption() const override;
  bool MFE() const { return bMFE; }
  bool VendaAberta() const { return bVendaAberta; }

  // Checks the item (unit value and quantity above 0, else EParamError) and adds it to the sale and the list;
  // the facade's refusal is shown and adds no row.
  void AdicionarItem(std::unique_ptr<TItemVendaDto> item);
  void AtualizarTotais() override;
  // Starts the sale at its first item.
  void IniciarVenda() override;
  void LimparProduto();
  // Resets the window for a new sale; with the flag the facade's sale is cleared too.
  void LimparTela(bool limparVenda);
  // The key of the price-table menu's entry (checked) marked as default; padrao when it is no number, 0 without
  // one.
  int32_t TabelaPrecoPadrao(int32_t padrao) override;
  // The item list's rows that the grid shows at once: its height in whole rows of 35 pixels.
  int LinhasVisiveis() const;
  void BloquearCamposCliente(bool cliente, bool veiculo);
  void AtualizarAviso();

  // Item entry from the code field and through the manual entry.
  void LancaProduto(const std::string& texto);
  bool LancaProdutoManual();

  // The commands, each acting only through its enabled button.
  void btnFinalizarClick();
  void btnCancItemClick();
  void btnCancVendaClick();
  void btnClientesClick();
  void btnProdutosClick();
  void btnVendasClick();
  void btnTabPrecoClick();
  void btnADMClick();
  void btnTEFClick();
  void btnGravarClick();
  void btnSairClick();
  void btnCidadeClick();
  void Troca();

  // Header.
  QLabel* imgLogo;
  TEditEx *edtNome, *edtCpfCnpj, *edtCidade, *edtUF, *EdtBairro, *edtLogradouro, *edtNumero, *edtVale,
      *edtObservacao, *edtPlaca, *edtKm;
  QPushButton* btnCidade;
  // Layout.
  QLabel* imgFundo;
  TPanel *pnlCodigo, *pnlQtde, *pnlValorUn, *pnlTotalItem, *pnlProduto, *pnlAvisos, *pnlItens, *pnlSubtotal,
      *pnlTaxas, *pnlPgtoAntecipado, *pnlTotal;
  QLabel *lbTituloTaxas, *lbProduto, *lblAviso, *lbValorUn, *lbTotalItem, *lbSubtotal, *lbTaxas, *lbPgtoAntecipado,
      *LabelTotal;
  TEditEx *edtLancamento, *edtQtde;
  QPushButton *btnFinalizar, *btnCancItem, *btnCancVenda, *btnClientes, *btnProdutos, *btnVendas, *btnTabPreco,
      *btnADM, *btnTEF, *btnGravar, *btnMedicamentos, *btnSair;
  QTableView* dbcgItens;
  QStandardItemModel* cdsItens;
  QMenu *pFuncoesADM, *pTef, *pTabelaPreco;
  QAction *ReimprimirVenda1, *LeituraX1, *ReducaoZ1, *SeparadorADM, *ReimprimirSuprimentoSangria1;

  // Stored sales, holding, the look-ups, the TEF menu, the SEFAZ check and full screen.
  // The stored sale of that key (above 0) on the screen; "AbrirVenda." + the text of any error.
  void AbrirVenda(bool exibirTaxas, bool pagamentoParcial, int64_t idVenda);
  // The facade's sale on the screen: a row for each live item (surcharge and discount only with the flag), the
  // header, observation and voucher fields, the totals, the sale in progress with its fields unlocked.
  void MostrarVenda(bool valoresItem = true);
  // Full screen for a caller that set MainMenu: the header 105 high, EntrarTelaCheia, the background again.
  void TelaCheia();
  // The main window without its menu and border, maximised at 0,0, and this window over the whole screen.
  void EntrarTelaCheia();
  // The main window's menu back from MainMenu and its border; this window minimised.
  void SairTelaCheia();
  bool EmTelaCheia() const { return bTelaCheia; }
  // The TEF menu's entries.
  void ReimprimirTransacao1Click();
  void ResgatePremio1Click();
  void CancelarTransacao1Click();
  // The one-shot SEFAZ status check, started 500 ms after the first show; its tick stops it.
  QTimer* TimerSefaz;
  void TimerSefazTimer();

 signals:
  // A command about to run, for observers: "Finalizar", "CancelarVenda", "Vendas", "Clientes" (with the typed
  // customer key), "Gravar" or "Reimprimir Venda".
  void Comando(const QString& nome, const QString& argumento);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  int TipoComissaoInt() const { return static_cast<int>(TipoComissao); }
  void SetTipoComissaoInt(int v) { TipoComissao = static_cast<TTipoComissao>(v); }
  void MontarTela();
  void MontarCabecalho(QVBoxLayout& principal);
  void MontarColunaEsquerda(QWidget* corpo, QHBoxLayout* colunas);
  void MontarColunaDireita(QWidget* corpo, QHBoxLayout* colunas);
  void MontarListaItens(QWidget* corpo, QVBoxLayout* lista);
  void MontarMenus();
  // The buttons, and the entry controls that record themselves as the focus's way back.
  void LigarEventos();
  void Criar();
  // Activation: maximised, and the code field takes the focus unless an entry control has it.
  void Ativar();
  bool FormKeyDown(QKeyEvent& key, QWidget* focado);
  // Enter in the code field: the command letters, else the item entry.
  void ExecutarLancamento();
  // The entry's view of the window.
  TDonoJanela* Dono() override;
  std::string TextoCodigo() const override;
  void SetTextoCodigo(const std::string& texto) override;
  std::string TextoQuantidade() const override;
  void SetTextoQuantidade(const std::string& texto) override;
  void SetNomeProduto(const std::string& texto) override;
  void SetValorUn(const std::string& texto) override;
  void SetTotalItem(const std::string& texto) override;
  void SetUnidade(const std::string& un) override;
  void FocarCodigo() override;
  void FocarQuantidade() override;
  void AdicionarLinha(const TItemVendaDto& item, int32_t indice) override;
  std::optional<TEntradaManual> EntradaManual(const TPedidoEntradaManual& pedido) override;
  TBalancaDAZo* Balanca() override { return BalancaDAZo; }
  // The finish's view of the window.
  void SetTipoEmissao(TTipoEmissaoDocumento tipo) override { fTipoEmissao = tipo; }
  TPedidoFechamento Fechamento() const override;
  TCamposConsumidor CamposConsumidor() const override;
  void FocarCampo(TCampoConsumidor campo) override;
  std::unique_ptr<TListaFormaPgto> FecharVenda(const TPedidoFechamento& pedido) override;
  void DespacharStatusDelivery(int tipoDelivery, const std::string& id, TReturnBoolean& result) override;
  void LimparTela() override { LimparTela(true); }
  bool FecharAoFinalizar() const override { return AutoFechar; }
  void Sair() override { btnSairClick(); }

  // The button is enabled (and, where asked, shown): then the command runs.
  bool Liberado(const QPushButton* botao, bool exigeVisivel = false) const;
  void AbrirMenu(QMenu* menu, QPushButton* botao);
  bool TefAtivo() const;
  void LimparTef(bool finalizar);
  bool ClienteRegistrado() const;
  void FocarEntrada();

  std::unique_ptr<TVenda> fVenda;
  std::unique_ptr<TLancamentoProduto> fLancamento;
  std::unique_ptr<TFinalizarVendaBalcao> fFinalizar;
  std::string fUnidade;
  // The width each text of a figure column measured: a figure repeats from row to row (1,000, 0,00), and
  // measuring it goes through the style and the font for every item. Kept from sale to sale when one measure
  // serves a shape of digits, else for one sale.
  std::array<QHash<QString, int>, ciCancelado + 1> fLargurasMedidas;
  // The width each column's title asks for, as the header measures it through the style.
  std::array<int, ciCancelado + 1> fLargurasTitulos{};
  // Whether the grid's font draws every digit as wide, so that 1,00 and 7,35 measure alike and one measure
  // serves every figure of the same shape.
  bool fDigitosIguais = false;
  // Whether the measures above are of the grid's and the header's present font and style.
  bool fMedidasValidas = false;
  // The subtotal, fees, payment in advance and total as their labels show them; nothing while a label shows
  // what the window wrote there itself (its "0,00" of an empty sale).
  std::array<std::optional<Currency>, 4> fTotaisMostrados;
  bool fMudandoQuantidade = false;
  TTipoEmissaoDocumento fTipoEmissao = dNaoFiscal;
  bool bMFE = false;
  bool bVendaAberta = false;
  bool bTelaCheia = false;
  bool fCriada = false;
  Currency fPercentDesconto;
  TConfigSATBlo* Configuracoes = nullptr;
  TBalancaDAZo* BalancaDAZo = nullptr;
  QPointer<QWidget> fEdtFocusControl;
  form_support::TKeyPreview* fTeclas = nullptr;

  // Cancelling and reprinting.
 public:
  // "Can Venda": the sale in progress when it has a stored key or items, else a previous one. Each answers true
  // when it ended with the commit.
  bool CancelarVendaTela();
  bool CancelarVendaAtual(bool perguntar);
  bool CancelarVendaAnterior();
  void MarcarEnvioScanntech(int64_t idVenda);
  // "Reimprimir Venda" of the administrative menu.
  void ReimprimirVenda1Click();

 private:
  TCancelamentoVendaBalcao& Cancelamento();
  // The window as the cancellation sees it: the pick lists, the finish's CF-e binding and the reset.
  std::unique_ptr<IJanelaCancelamento> fJanelaCancelamento;
  std::unique_ptr<TCancelamentoVendaBalcao> fCancelamento;
};
