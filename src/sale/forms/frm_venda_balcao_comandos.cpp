// The counter-sale window's stored sales, holding, customer and city look-ups, TEF menu, SEFAZ status check,
// full screen.
#include <QLabel>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTimer>
#include <exception>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/forms/edit_ex.h"
#include "base/forms/mdi.h"
#include "database/data_module.h"
#include "database/program_state.h"
#include "entities/pessoa_dto.h"
#include "entities/venda_dto.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/exception.h"
#include "sale/consultas_venda_balcao.h"
#include "sale/forms/escolhedor_qt.h"
#include "sale/forms/frm_venda_balcao.h"
#include "sale/venda.h"

namespace {

QString Q(const std::string& texto) { return QString::fromStdString(texto); }

// The TEF menu's operations fail without a word to the operator.
template <class F>
void SemErro(F&& acao) {
  try {
    acao();
  } catch (const std::exception&) {
  }
}

// The main window under which the registry opens its children.
QWidget& JanelaPrincipal() {
  // Throws when there is no parent form, so callers can use the returned reference without a null
  // test.
  QWidget* pai = MDI ? MDI->FormPai() : nullptr;
  if (!pai) throw EPropertyError("Janela principal não definida.");
  return *pai->window();
}

// A QMainWindow hands over its menu widget; another kind of window is searched for a menu bar
// among its direct children only, so one nested deeper is not taken. Null when there is none.
QWidget* MenuDa(QWidget& janela) {
  if (auto* principal = qobject_cast<QMainWindow*>(&janela)) return principal->menuWidget();
  return janela.findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

void TfrmVendaBalcao::btnVendasClick() {
  emit Comando("Vendas", {});
  TPedidoEscolha pedido = ListaVendas(TConnectionFactory::GetInstance());
  pedido.Dono = Dono();
  const std::optional<TLinhaEscolha> escolhida = Escolhedor().Criar(pedido)->Escolher();
  // A cancelled list or an empty row leaves the sale on screen untouched, because AbrirVenda is
  // what clears it.
  if (!escolhida || escolhida->Vazia()) return;
  AbrirVenda(false, false, escolhida->Valor("idVenda").AsInt64());
}

// The screen is cleared before the stored sale is loaded, and MostrarVenda comes last because it
// fills the grid and fields from the loaded data. With an id of 0 or less nothing is selected, and
// what the sale holds after the clearing is shown.
void TfrmVendaBalcao::AbrirVenda(bool exibirTaxas, bool pagamentoParcial, int64_t idVenda) {
  try {
    LimparTela(idVenda > 0);
    if (idVenda > 0) Venda().SelectVenda(idVenda);
    Venda().SetPagamentoParcial(pagamentoParcial);
    pnlSubtotal->setVisible(exibirTaxas);
    pnlTaxas->setVisible(exibirTaxas);
    pnlPgtoAntecipado->setVisible(pagamentoParcial);
    if (Delivery) lbTituloTaxas->setText("TAXA DE ENTREGA");
    LimparTef(false);
    MostrarVenda();
  } catch (const std::exception& e) {
    throw Exception(std::string("AbrirVenda.") + e.what());
  }
}

// Rebuilds the grid from the sale's data and marks the sale as open. Rows and items can have
// different numbers, since cancelled items get no row: with items 0, 1 and 2 and item 1 cancelled,
// item 2 stands in row 1 but is still passed with index 2.
void TfrmVendaBalcao::MostrarVenda(bool valoresItem) {
  const TVendaDto& dados = Venda().GetDados();
  cdsItens->removeRows(0, cdsItens->rowCount());
  for (int32_t i = 0; i < dados.Itens.Count(); ++i) {
    const TItemVendaDto& item = *dados.Itens[i];
    if (item.Cancelado == "S") continue;
    AdicionarLinha(item, i);
    // Only the text of the row just added is blanked; the item keeps its surcharge and discount.
    if (!valoresItem)
      for (int coluna : {ciVAcrescimo, ciVDesconto}) cdsItens->item(cdsItens->rowCount() - 1, coluna)->setText("");
  }
  // Without a customer record the name and address fields keep what they already show.
  if (const TPessoaDto* cliente = dados.Cliente) {
    edtNome->setText(Q(cliente->Razaosocial));
    edtCpfCnpj->setText(Q(cliente->Cpfcnpj));
    edtCidade->setText(Q(cliente->Cidade));
    edtUF->setText(Q(cliente->Uf));
    EdtBairro->setText(Q(cliente->Bairro));
    edtLogradouro->setText(Q(cliente->Logradouro));
    edtNumero->setText(Q(cliente->Numero));
  }
  edtObservacao->setText(Q(dados.Obs));
  edtVale->setText(dados.Vale > 0 ? QString::number(dados.Vale) : QString());
  AtualizarTotais();
  // While bVendaAberta is set, Troca refuses to start an exchange.
  bVendaAberta = true;
  VendaEmAndamento = true;
  BloquearCamposCliente(false, false);
  AtualizarAviso();
  for (TPanel* p : findChildren<TPanel*>()) p->MakeRounded();
}

void TfrmVendaBalcao::btnGravarClick() {
  emit Comando("Gravar", {});
  TVenda& venda = Venda();
  // A sale whose total plus fee is zero has nothing to store, so the operator is not even asked.
  if (venda.GetDados().GetTotal(true, true, true) + ValorTaxa == Currency()) return;
  if (Mensagem("Deseja gravar a venda?", Caption(), MB_ICONQUESTION | MB_YESNO) == IDNO) return;
  try {
    // A reported error ends here with the screen kept, so the operator can go on with the sale.
    // The screen is cleared only after the commit, and an exception on the way rolls back and goes
    // on under this method's name.
    const TReturnBoolean r =
        GravarVendaEspera(venda, edtNome->text().toStdString(), edtCpfCnpj->text().toStdString());
    if (r.HasError) {
      Mensagem(r.Mensage, Caption(), MB_ICONERROR);
      return;
    }
    TConnectionFactory::GetInstance().Commit();
    LimparTela(true);
  } catch (const std::exception& e) {
    TConnectionFactory::GetInstance().Rollback();
    throw Exception(std::string("TfrmVendaBalcao.btnGravarClick: ") + e.what());
  }
}

void TfrmVendaBalcao::btnClientesClick() {
  QString digitada;
  // A leading "E", in either case, marks a typed customer: "e12" gives "12" and empties the entry
  // field. Other text stays in the field and is not used for the search.
  const QString texto = edtLancamento->text().trimmed().toUpper();
  if (texto.startsWith('E')) {
    digitada = texto.mid(1);
    edtLancamento->clear();
  }
  emit Comando("Clientes", digitada);
  const std::optional<int32_t> chave = ChaveClienteDigitada(digitada.toStdString());
  TPedidoEscolha pedido = ListaClientes(TConnectionFactory::GetInstance(), chave);
  pedido.Dono = Dono();
  std::unique_ptr<IEscolha> lista = Escolhedor().Criar(pedido);
  // The rows are fetched before anything is chosen, so a single match is taken without asking. A
  // typed key with no match ends in a message, while an empty list without a key still goes to
  // Escolher.
  const std::vector<TLinhaEscolha> linhas = lista->Abrir();
  std::optional<TLinhaEscolha> linha;
  if (chave && linhas.empty()) {
    Mensagem("O cliente " + digitada.trimmed().toStdString() + " não foi encontrado", pedido.Titulo,
             MB_ICONINFORMATION);
  } else {
    linha = linhas.size() == 1 ? std::optional<TLinhaEscolha>(linhas.front()) : lista->Escolher();
  }
  if (linha && !linha->Vazia()) {
    // The customer is set on the sale first, because the discount is written further down into the
    // sale's customer record.
    Venda().SetCliente(linha->Valor("Id. Cliente").AsInteger());
    edtNome->setText(Q(linha->Valor("Razão Social").AsString()));
    edtCpfCnpj->setText(Q(linha->Valor("CPF / CNPJ").AsString()));
    edtCidade->setText(Q(linha->Valor("cidade").AsString()));
    edtUF->setText(Q(linha->Valor("uf").AsString()));
    EdtBairro->setText(Q(linha->Valor("bairro").AsString()));
    edtLogradouro->setText(Q(linha->Valor("logradouro").AsString()));
    edtNumero->setText(Q(linha->Valor("Número").AsString()));
    fPercentDesconto = linha->Valor("pDesconto").AsCurrency();
    // The finish offers the discount of the sale's customer record, which loads without it.
    Venda().GetDados().Cliente->pDesconto = fPercentDesconto;
    BloquearCamposCliente(true, false);
  }
  edtLancamento->setFocus();
}

void TfrmVendaBalcao::btnCidadeClick() {
  TPedidoEscolha pedido = ListaCidades(TConnectionFactory::GetInstance(), DadosEmpresa.UF);
  pedido.Dono = Dono();
  const std::optional<TLinhaEscolha> linha = Escolhedor().Criar(pedido)->Escolher();
  if (!linha || linha->Vazia()) {
    edtNome->setFocus();
    return;
  }
  TPessoaDto& cliente = *Venda().GetDados().Cliente;
  // The sale's record is written first and the fields are filled from it, so the screen and the
  // sale hold the same city.
  cliente.Codcidade = linha->Valor("Cod. Cidade").AsString();
  cliente.Uf = linha->Valor("UF").AsString();
  cliente.Cidade = linha->Valor("Cidade").AsString();
  edtCidade->setText(Q(cliente.Cidade));
  edtUF->setText(Q(cliente.Uf));
  EdtBairro->setFocus();
}

void TfrmVendaBalcao::ReimprimirTransacao1Click() {
  SemErro([this] { Venda().ReimprimirTEF(); });
}

void TfrmVendaBalcao::ResgatePremio1Click() {
  SemErro([] {
    // Without a TEF service the menu item does nothing.
    if (ServicoTef) ServicoTef->TransacaoResgatePremio(0, "0");
  });
}

void TfrmVendaBalcao::CancelarTransacao1Click() {
  // Declared outside SemErro so that it lives until the method ends, also when the cancellation
  // throws.
  TBusyCursor ampulheta;
  SemErro([this] { Venda().CancelarTEF(); });
}

void TfrmVendaBalcao::TimerSefazTimer() {
  // Stopped before the check because the message box runs its own event loop, in which a running
  // timer could fire again and start a second check.
  TimerSefaz->stop();
  const std::string erro = VerificarStatusSefaz(TConnectionFactory::GetInstance());
  if (!erro.empty()) Mensagem(erro, Caption(), MB_ICONERROR);
}

void TfrmVendaBalcao::TelaCheia() {
  bTelaCheia = true;
  if (auto* cabecalho = findChild<QWidget*>("pnlCabecalho")) cabecalho->setFixedHeight(105);
  EntrarTelaCheia();
  // Without the picture in the resources the background stays as it was.
  const QPixmap figura(":/fundo", "PNG");
  if (!figura.isNull()) imgFundo->setPixmap(figura);
}

void TfrmVendaBalcao::EntrarTelaCheia() {
  try {
    QWidget& principal = JanelaPrincipal();
    if (QWidget* menu = MenuDa(principal)) menu->hide();
    // The order matters: the window leaves any maximized state before it is moved, and changing a
    // window flag hides a Qt window, so the closing showMaximized is also what makes it visible
    // again.
    principal.showNormal();
    principal.setWindowFlag(Qt::FramelessWindowHint, true);
    principal.move(0, 0);
    principal.showMaximized();
  } catch (const std::exception& e) {
    throw Exception(std::string("EntrarTelaCheia.") + e.what());
  }
  // The window over the whole screen, margins included; a refusal of the window system changes nothing.
  SemErro([this] {
    const QScreen* tela = screen();
    if (!tela) return;
    // Inside an MDI area the frame around this form is what has to grow; outside it, the form
    // itself. A screen of 1920 x 1080 gives 1930 x 1130.
    QWidget* quadro = qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
    quadro->resize(tela->geometry().width() + 10, tela->geometry().height() + 50);
  });
}

void TfrmVendaBalcao::SairTelaCheia() {
  try {
    QWidget& principal = JanelaPrincipal();
    if (MainMenu) MainMenu->show();
    principal.setWindowFlag(Qt::FramelessWindowHint, false);
    // Dropping the frameless flag hides the main window, so it has to be shown again. After that
    // this form is minimized, through its MDI frame when it has one.
    principal.show();
    if (auto* quadro = qobject_cast<QMdiSubWindow*>(parentWidget()))
      quadro->showMinimized();
    else
      showMinimized();
  } catch (const std::exception& e) {
    throw Exception(std::string("SairTelaCheia.") + e.what());
  }
}
