/*
 * Builds a tabbed dialog for changing a whole product group at once and runs its two kinds of
 * write. The rows on the general and tax pages pass a description and an assignment to Aplicar,
 * which checks them, asks the operator and writes one column. The price page instead gathers its
 * ticked percentages into one options record, which btnCalcularClick hands to RecalcularPrecos.
 * Both paths select products by the same two pieces of state: IdGrupo, and the supplier code kept
 * inside the text of edtNome. The settings and the group's averages are loaded on the first show,
 * after an opener has had the chance to set IdGrupo.
 */
#include "registry/forms/frm_gerencial_produtos.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/edit_ex.h"
#include "base/text_routines.h"
#include "base/value_helpers.h"
#include "database/data_module.h"
#include "database/forms/form_support.h"
#include "database/forms/lst_auxiliar.h"
#include "database/sql_helpers.h"
#include "platform/rtl/text.h"
#include "registry/forms/painel_impostos.h"
#include "entities/unidades_medida.h"

using ajuste_produtos::TForma;

namespace {

// Each row holds the check box's object name, the edit's object name and the UTF-8 caption. The
// row number is also the index into Marcas, Valores, the averages and the recalculation's Valores,
// so moving a row here alone would put a percentage under the wrong caption.
const char* const kMarcas[11][3] = {
    {"cbDescontoCompra", "edtDescontoCompra", "- Desc. Compra"}, {"cbFrete", "edtFrete", "+ Frete"},
    {"cbSeguro", "edtSeguro", "+ Seguro"},
    {"cbOutrasDespesas", "edtOutrasDespesas", "+ Outras Despesas"},
    {"cbIPI", "edtIPI", "+ IPI"},
    {"cbAgregacao", "edtAgregacao", "+ Agregação"},
    {"cbImpostosCompra", "edtImpostosCompra", "+ Imposto Compra"},
    {"cbCustoEmpresa", "edtCustoEmpresa", "+ Custo Empresa"},
    {"cbMargemLucro", "edtMargemLucro", "+ Margem de Lucro"},
    {"cbComissao", "edtComissao", "+ Comissão"},
    {"cbImpostosVenda", "edtImpostosVenda", "+ Impostos Venda*"}};

// The hourglass while it lives.
struct TAmpulheta {
  // Qt keeps override cursors on a stack, so each set needs exactly one restore; doing it in the
  // destructor covers early returns and exceptions too.
  TAmpulheta() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TAmpulheta() { QApplication::restoreOverrideCursor(); }
  // A copy would restore a cursor it never set and upset the stack.
  TAmpulheta(const TAmpulheta&) = delete;
  TAmpulheta& operator=(const TAmpulheta&) = delete;
};

}  // namespace

TfrmGerencialProdutos::TfrmGerencialProdutos(QWidget* parent) : QDialog(parent) {
  setObjectName("frmGerencialProdutos");
  setWindowTitle("Ajuste por Grupo de Produtos");
  auto* principal = new QVBoxLayout(this);
  auto* topo = new QFormLayout();
  principal->addLayout(topo);
  cbbGrupo = ajuste_paginas::NovaLista(this, "cbbGrupo");
  // The combo is filled before its Change handler is connected below, so filling it neither sets
  // IdGrupo nor loads averages.
  painel_impostos::Preencher(
      *cbbGrupo, ListaCodigoDescricao(DM1->FDConnection,
                                      "SELECT idgrupoProduto, descricao FROM grupo_produtos ORDER BY descricao",
                                      "idgrupoProduto", "descricao"));
  topo->addRow("Grupo:", cbbGrupo);
  auto* fornecedor = new QHBoxLayout();
  // This text is the only place the supplier choice is kept: the code in brackets is extracted
  // again at each write. The field is read-only so that typing cannot break that form.
  edtNome = new QLineEdit("[0] TODOS", this);
  edtNome->setObjectName("edtNome");
  edtNome->setReadOnly(true);
  btnClentes = new QPushButton("...", this);
  btnClentes->setObjectName("btnClentes");
  btnClentes->setFixedWidth(30);
  fornecedor->addWidget(edtNome, 1);
  fornecedor->addWidget(btnClentes);
  topo->addRow("Fornecedor:", fornecedor);

  pgPaginas = new QTabWidget(this);
  pgPaginas->setObjectName("pgPaginas");
  principal->addWidget(pgPaginas, 1);
  auto aplicar = [this](const std::string& d, const ajuste_produtos::TAtribuicao& a) { Aplicar(d, a); };
  auto pagina = [this](const char* nome) {
    auto* w = new QWidget();
    w->setObjectName(nome);
    return w;
  };
  // The page widget is created without a parent and addTab hands it to the tab widget, while the
  // row object itself belongs to the unique_ptr.
  Geral = std::make_unique<ajuste_paginas::TLinhasAjuste>(pagina("tsGeral"), aplicar, true);
  pgPaginas->addTab(Geral->Pagina, "Geral");
  pgPaginas->addTab(PaginaPreco(), QString::fromUtf8("Cálculo do preço de venda"));
  Entrada = std::make_unique<ajuste_paginas::TLinhasAjuste>(pagina("tsEntrada"), aplicar, true);
  pgPaginas->addTab(Entrada->Pagina, "Impostos de entrada");
  Saida = std::make_unique<ajuste_paginas::TLinhasAjuste>(pagina("tsSaida"), aplicar, true);
  pgPaginas->addTab(Saida->Pagina, QString::fromUtf8("Impostos de saída"));

  // The phrases passed to the rows, such as "o valor de compra.", are worded to finish the
  // sentence that Aplicar's question begins.
  ajuste_paginas::TLinhasAjuste& g = *Geral;
  edtValorCompra = g.Numero("btnValorCompra", "% Valor Compra", "edtValorCompra", 2, "valCompra",
                            "o valor de compra.", TForma::Aumento);
  edtValorVenda = g.Numero("btnValorVenda", "% Valor Venda", "edtValorVenda", 2, "valVenda", "o valor de venda.",
                           TForma::Aumento);
  cbIAT = g.Lista("btnIAT", "I.A.T.", "cbIAT", {"[A] Arredondamento", "[T] Truncamento"}, "IAT", "o IAT.");
  cbProducao = g.Lista("btnProducao", QString::fromUtf8("Produção"), "cbProducao",
                       {"[P] Própria", "[T] Terceiros"}, "tpManufatura", "o indicador de produção.");
  edtEstoqueMin = g.Numero("btnEstoqueMin", "Estoq. Min", "edtEstoqueMin", 4, "EstoqueMin", "o estoque mínimo.");
  cbUnidade = g.Lista("btnUnidade", "Unidade", "cbUnidade", ItensUnidadesMedida(), "un", "a unidade.");
  edtNcm = g.Texto("btnNcm", "NCM", "edtNcm", "BitBtn1", "ncm", "o código do NCM.", [](QLineEdit& e) {
    if (std::optional<std::string> ncm = painel_impostos::BuscarNcm(&e)) e.setText(QString::fromStdString(*ncm));
  });
  // The CEST search needs an NCM to search under, so the lambda reads edtNcm at the moment of the
  // click. With none typed it tells the operator and moves the focus to the NCM row's button,
  // found by the name given when that row was created.
  edtCest = g.Texto("btnCest", "CEST", "edtCest", "BitBtn4", "cest", "o código do CEST.", [this](QLineEdit& e) {
    const std::string ncm = Trim(edtNcm->text().toStdString());
    if (ncm.empty()) {
      Mensagem("Selecione o NCM referência para o CEST.", Titulo(), MB_ICONINFORMATION);
      Geral->Botoes().at("btnNcm")->setFocus();
      return;
    }
    if (std::optional<std::string> cest = painel_impostos::BuscarCest(&e, ncm))
      e.setText(QString::fromStdString(*cest));
  });
  ajuste_paginas::TOpcoesImpostos o;
  Impostos = ajuste_paginas::MontarImpostos(*Entrada, *Saida, o);

  btnSair = new QPushButton("Sair", this);
  btnSair->setObjectName("btnSair");
  auto* rodape = new QHBoxLayout();
  rodape->addStretch(1);
  rodape->addWidget(btnSair);
  principal->addLayout(rodape);
  connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
  form_support::Ligar(btnClentes, &QPushButton::clicked, this, [this] { btnClentesClick(); });
  form_support::Ligar(cbbGrupo, &TComboBoxEx2::Change, this, [this] {
    // Once showEvent has locked the combo to the opener's group, a change must no longer replace
    // IdGrupo.
    if (!cbbGrupo->isEnabled()) return;
    // IdGrupo has to be updated first, because CarregarMedias reads it.
    IdGrupo = combo_ex2::Codigo(*cbbGrupo);
    CarregarMedias();
  });
}

TfrmGerencialProdutos::~TfrmGerencialProdutos() = default;

std::string TfrmGerencialProdutos::Titulo() const { return windowTitle().toStdString(); }

// Creates the controls of the price page and returns it without a parent; the constructor's addTab
// gives it one. Marcas, Valores, cbAcao and the other pointers of this page are unset until it has
// run.
QWidget* TfrmGerencialProdutos::PaginaPreco() {
  auto* w = new QWidget();
  w->setObjectName("tsPreco");
  auto* lay = new QVBoxLayout(w);
  auto* corpo = new QHBoxLayout();
  lay->addLayout(corpo, 1);
  auto* grade = new QGridLayout();
  corpo->addLayout(grade, 1);
  for (size_t i = 0; i < Marcas.size(); ++i) {
    Marcas[i] = new QCheckBox(QString::fromUtf8(kMarcas[i][2]), w);
    Marcas[i]->setObjectName(kMarcas[i][0]);
    Valores[i] = new TEditNumericEx(w);
    Valores[i]->setObjectName(kMarcas[i][1]);
    Valores[i]->setAlignment(Qt::AlignRight);
    Valores[i]->setEnabled(false);
    grade->addWidget(Marcas[i], static_cast<int>(i), 0);
    grade->addWidget(Valores[i], static_cast<int>(i), 1);
    TEditNumericEx* v = Valores[i];
    QCheckBox* m = Marcas[i];
    // A percentage can be edited only while its box is both enabled and ticked. The toggled signal
    // does not report a change of the enabled state, which is why ObterMudou repeats the test.
    connect(m, &QCheckBox::toggled, v, [v, m] { v->setEnabled(m->isEnabled() && m->isChecked()); });
  }
  auto* direita = new QVBoxLayout();
  corpo->addLayout(direita, 1);
  auto* acao = new QFormLayout();
  cbAcao = ajuste_paginas::NovaLista(w, "cbAcao");
  // The bracketed code becomes the Acao of the recalculation: "[1] Substituir" gives 1.
  painel_impostos::Preencher(*cbAcao, {"[0] Somar", "[1] Substituir"});
  acao->addRow(QString::fromUtf8("Ação"), cbAcao);
  direita->addLayout(acao);
  cbObterImpCompra = new QCheckBox("Obter impostos de compra apartir do cadastro", w);
  cbObterImpCompra->setObjectName("cbObterImpCompra");
  cbObterImpVenda = new QCheckBox("Obter impostos de venda apartir do cadastro", w);
  cbObterImpVenda->setObjectName("cbObterImpVenda");
  direita->addWidget(cbObterImpCompra);
  direita->addWidget(cbObterImpVenda);
  auto* nota = new QLabel(
      QString::fromUtf8("* O imposto de venda é calculado de forma inversa sobre o valor de venda.\n"
                        "Os percentuais exibidos inicialmente são a média aritmética dos produtos do grupo.\n"
                        "Os percentuais marcados substituem ou somam-se aos do cadastro de produtos e alteram o "
                        "valor de venda."),
      w);
  nota->setWordWrap(true);
  direita->addWidget(nota);
  btnCalcular = new QPushButton("Calcular", w);
  btnCalcular->setObjectName("btnCalcular");
  direita->addWidget(btnCalcular);
  direita->addStretch(1);
  pbProgresso = new QProgressBar(w);
  pbProgresso->setObjectName("pbProgresso");
  pbProgresso->setValue(0);
  lay->addWidget(pbProgresso);
  connect(cbObterImpCompra, &QCheckBox::toggled, this, [this] { ObterMudou(); });
  connect(cbObterImpVenda, &QCheckBox::toggled, this, [this] { ObterMudou(); });
  form_support::Ligar(btnCalcular, &QPushButton::clicked, this, [this] { btnCalcularClick(); });
  return w;
}

// Taking a tax from the product records excludes typing it, so the matching box and edit are
// disabled. The tick itself is kept: with cbImpostosCompra ticked, ticking cbObterImpCompra locks
// both controls, and clearing it makes the edit usable again without another click.
void TfrmGerencialProdutos::ObterMudou() {
  using namespace ajuste_produtos;
  const std::pair<QCheckBox*, int> pares[] = {{cbObterImpCompra, ipImpCompra}, {cbObterImpVenda, ipImpVenda}};
  for (const auto& [obter, i] : pares) {
    Marcas[i]->setEnabled(!obter->isChecked());
    Valores[i]->setEnabled(Marcas[i]->isEnabled() && Marcas[i]->isChecked());
  }
}

void TfrmGerencialProdutos::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Qt sends a show event each time the dialog appears; loading again would overwrite what the
  // operator has entered.
  if (fMostrado) return;
  fMostrado = true;
  form_support::Protegido([this] {
    // A group set by the opener is selected and fixed; an empty IdGrupo leaves the choice to the
    // operator.
    if (!IdGrupo.empty()) {
      painel_impostos::Selecionar(*cbbGrupo, IdGrupo);
      cbbGrupo->setEnabled(false);
    }
    db::TConnection& conexao = DM1->FDConnection;
    // Without a stored setting the action defaults to 0, "[0] Somar".
    cbAcao->SetIndexByCode(Variant(GetConfig("GerencialProdutos", "Acao", Variant(int32_t{0}), conexao).AsString()),
                           -1);
    CarregarMedias();
    cbObterImpCompra->setChecked(GetConfig("InfoGeral", "ObterImpCompra", Variant(false), conexao).AsBoolean());
    cbObterImpVenda->setChecked(GetConfig("InfoGeral", "ObterImpVenda", Variant(false), conexao).AsBoolean());
    // setChecked emits toggled only when the state really changes, so with both settings false
    // nothing would have run ObterMudou yet.
    ObterMudou();
  });
}

// Writes the averages of the current IdGrupo into the edits, ticked or not, with two decimals.
// Percentages typed before a change of group are therefore replaced.
void TfrmGerencialProdutos::CarregarMedias() {
  const ajuste_produtos::TPercentuaisPreco medias = ajuste_produtos::MediasGrupo(DM1->FDConnection, IdGrupo);
  for (size_t i = 0; i < medias.size(); ++i)
    Valores[i]->setText(QString::fromStdString(painel_impostos::TextoAliquota(medias[i], 2)));
}

// Each refusal returns before anything is written. The first test looks at the combo while the
// write uses IdGrupo; the combo's Change handler keeps IdGrupo equal to the chosen code.
void TfrmGerencialProdutos::Aplicar(const std::string& descricao, const ajuste_produtos::TAtribuicao& atribuicao) {
  if (cbbGrupo->currentIndex() < 0) {
    Mensagem("Selecione o grupo de produtos.", Titulo(), MB_ICONERROR);
    return;
  }
  if (!ajuste_produtos::ValorInformado(atribuicao)) {
    Mensagem("Informe o valor a ser aplicado.", Titulo(), MB_ICONERROR);
    return;
  }
  if (Mensagem("Esta opção irá alterar PERMANENTEMENTE " + descricao + "\r\rDeseja continuar?", Titulo(),
               MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // Set only after the question, so that the operator answers it with the normal cursor.
  TAmpulheta ampulheta;
  ajuste_produtos::AplicarPorGrupo(DM1->FDConnection, {IdGrupo, ExtrairCodigo(edtNome->text().toStdString())},
                                   atribuicao, Date());
}

// Recalculates the sale prices of the selected products, then lists those that could not be
// calculated. The options are built anew on each click, so nothing carries over from an earlier
// run.
void TfrmGerencialProdutos::btnCalcularClick() {
  if (cbbGrupo->currentIndex() < 0) {
    Mensagem("Selecione o grupo de produtos.", Titulo(), MB_ICONERROR);
    return;
  }
  if (cbAcao->currentIndex() < 0) {
    Mensagem("Selecione a ação.", Titulo(), MB_ICONERROR);
    return;
  }
  if (Mensagem("Esta opção irá recalcular o valor de venda de TODOS os produtos do grupo com base nos percentuais "
               "habilitados .\rDeseja continuar?",
               Titulo(), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  ajuste_produtos::TOpcoesRecalculo o;
  o.Acao = static_cast<int>(THelperString::ToIntegerDef(combo_ex2::Codigo(*cbAcao)));
  // Only enabled and ticked entries are passed; the rest keep the default of TOpcoesRecalculo.
  // With just cbFrete ticked at 5, Valores[1] becomes 5 and no other entry is set. A box locked by
  // ObterMudou is skipped even if its tick remains.
  for (size_t i = 0; i < Marcas.size(); ++i)
    if (Marcas[i]->isEnabled() && Marcas[i]->isChecked()) o.Valores[i] = Valores[i]->Value();
  o.ObterImpCompra = cbObterImpCompra->isChecked();
  o.ObterImpVenda = cbObterImpVenda->isChecked();
  ajuste_produtos::TResultadoRecalculo r;
  {
    // The inner block ends the hourglass before the closing messages appear.
    TAmpulheta ampulheta;
    r = ajuste_produtos::RecalcularPrecos(DM1->zqProdutos, {IdGrupo, ExtrairCodigo(edtNome->text().toStdString())},
                                          o, Date(), [this](int posicao, int total) {
                                            // The total is known only inside the callback, so the
                                            // range is set together with the position.
                                            pbProgresso->setRange(0, total);
                                            pbProgresso->setValue(posicao);
                                            ProcessarMensagens();
                                          });
  }
  Mensagem("Concluido!", Titulo(), MB_OK);
  if (r.NaoCalculados.empty()) return;
  std::string lista;
  // Each entry brings its own leading line break, so the first one starts below the colon of the
  // message. A sale tax of 60 with a commission of 40 reaches 100 and puts a product in this list.
  for (const std::string& p : r.NaoCalculados) lista += "\r" + p;
  Mensagem("Os produtos abaixo não tiveram o valor de venda recalculado, pois a soma do imposto de venda e da "
           "comissão chega a 100% ou mais:" + lista,
           Titulo(), MB_ICONWARNING);
}

// Lets the operator pick a supplier, or the added row 0 that stands for all of them. Cancelling
// keeps the previous choice.
void TfrmGerencialProdutos::btnClentesClick() {
  // The result is read by position below: column 0 must stay the ID and column 2 the name shown.
  static const std::vector<std::pair<const char*, const char*>> kColunas = {
      {"p.idPessoa", "ID"},          {"p.tipo", "Tipo"},          {"p.razaoSocial", "Razão Social"},
      {"p.nomeFantasia", "Nome Fantasia"}, {"p.cpfCnpj", "CPF / CNPJ"}, {"p.rgIe", "RG / IE"},
      {"c.uf", "UF"},                {"c.cidade", "Cidade"},      {"p.codCidade", "Cod. Cidade"},
      {"p.bairro", "Bairro"},        {"p.logradouro", "Logradouro"}, {"p.numero", "Número"},
      {"p.complemento", "Complemento"}, {"p.cep", "cep"},          {"p.tel", "Telefone"},
      {"p.email", "e-mail"}};
  std::string todos = "SELECT 0";
  for (size_t i = 1; i < kColunas.size(); ++i) todos += i == 2 ? ", 'Todos'" : ", ''";
  TlstAuxiliar dialogo(this);
  dialogo.zrqAuxiliar().SetSQLText("SELECT * FROM (\nSELECT\n" + ColunasBusca(kColunas) +
                                   ",\n  p.codPais AS codPais\nFROM pessoas p LEFT JOIN cidades c ON c.codCidade = "
                                   "p.codCidade\nWHERE p.tpFornecedor = 'S'\n  AND " +
                                   CondicaoBuscaColunas(kColunas) + "UNION ALL\n" + todos +
                                   ", ''\n) fornecedores\nORDER BY `ID`");
  dialogo.SetOcultarCampo("codPais");
  if (dialogo.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& r = dialogo.zrqAuxiliar();
  edtNome->setText(QString::fromStdString(Concat("[", r.Field(0).AsString(), "] ", r.Field(2).AsString())));
}
