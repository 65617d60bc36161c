/*
 * Collects the filters of a movement report and prints it from blocks of movements, with optional
 * product, payment and summary parts. Lookup choices are kept as "[code] name" text in read-only
 * edits, and the codes are extracted again when printing. Two check boxes enable their dependent
 * fields and reset them on every click. BtnPrintClick gathers all filters into one structure,
 * which then drives the block reader, the summary query and the layout options. The block reader
 * is held in a member and is replaced at each print.
 */
#include "reports/forms/rpt_movimentacao_analitico.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/date_edit_ex.h"
#include "base/text_routines.h"
#include "database/data_module.h"
#include "database/forms/lst_auxiliar.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/text.h"
#include "platform/ui/qt_text.h"

using ui::Q;

namespace {

constexpr const char* kTodos = "[0] TODOS";

// The UNION adds a row with code 0 so that the user can return to all groups. ORDER BY applies to
// the combined result, which places that row before the positive identifiers.
const char* const kSQLBuscaGrupos =
    "SELECT idGrupoProduto AS ID, tipo AS Tipo, descricao AS `Descrição` FROM grupo_produtos\n"
    "WHERE idGrupoProduto LIKE \"%%\" OR tipo LIKE \"%%\" OR descricao LIKE \"%%\"\n"
    "UNION SELECT 0, '', 'TODOS'\n"
    "ORDER BY ID";

const char* const kSQLBuscaPessoas =
    "SELECT c.idPessoa AS ID, c.Tipo, c.razaoSocial AS `Razão Social`, c.cpfCnpj AS `CPF / CNPJ`,\n"
    "       c.rgIe AS `RG / IE`, ps.codPais AS `Cod. País`, ps.pais AS `País`, i.UF, i.Cidade,\n"
    "       i.codCidade AS `Cod. Cidade`, c.Bairro, c.Logradouro, c.Numero AS `Número`, c.Complemento, c.cep,\n"
    "       c.tel AS Telefone, c.email AS `e-mail`\n"
    "FROM pessoas AS c\n"
    "LEFT JOIN cidades AS i ON i.codCidade = c.codCidade\n"
    "LEFT JOIN paises AS ps ON ps.codPais = c.codPais\n"
    "WHERE (c.tpCliente = 'S' OR c.tpFornecedor = 'S')\n"
    "  AND (c.idPessoa LIKE \"%%\" OR c.razaoSocial LIKE \"%%\" OR c.cpfCnpj LIKE \"%%\" OR c.rgIe LIKE \"%%\"\n"
    "       OR ps.codPais LIKE \"%%\" OR ps.pais LIKE \"%%\" OR i.UF LIKE \"%%\" OR i.Cidade LIKE \"%%\"\n"
    "       OR i.codCidade LIKE \"%%\" OR c.Bairro LIKE \"%%\" OR c.Logradouro LIKE \"%%\" OR c.Numero LIKE \"%%\"\n"
    "       OR c.Complemento LIKE \"%%\" OR c.cep LIKE \"%%\" OR c.tel LIKE \"%%\")\n"
    "UNION SELECT 0, '', 'TODOS', '', '', '', '', '', '', '', '', '', '', '', '', '', ''\n"
    "ORDER BY ID";

std::string SQLBuscaProdutos(bool grupo) {
  return std::string(
             "SELECT p.idProduto AS ID, g.tipo, p.codBarras AS `Cod. Barras`, p.nome AS Nome, p.un AS `Unid.`,\n"
             "       p.valVenda AS `Val. Venda`, pe.estoque AS Estoque, p.referencia AS `Referência`,\n"
             "       g.descricao AS grupo, p.cstICMS, p.valAquisicao AS vAquisicao, p.pICMS, p.custo AS Custo\n"
             "FROM produtos AS p\n"
             "LEFT JOIN grupo_produtos AS g ON g.idgrupoProduto = p.idgrupoProduto\n"
             "JOIN produtos_estoque AS pe ON pe.idProduto = p.idProduto\n"
             "WHERE p.status = 'A'") +
         (grupo ? " AND p.idgrupoProduto = :idGrupoProduto" : "") +
         "\n  AND (p.idProduto LIKE \"%%\" OR g.tipo LIKE \"%%\" OR p.codBarras LIKE \"%%\" OR p.nome LIKE \"%%\"\n"
         "       OR p.un LIKE \"%%\" OR p.valVenda LIKE \"%%\" OR p.referencia LIKE \"%%\" OR g.descricao LIKE \"%%\"\n"
         "       OR p.cstICMS LIKE \"%%\" OR p.valAquisicao LIKE \"%%\" OR p.custo LIKE \"%%\")\n"
         "UNION SELECT 0, '', '', 'TODOS', '', 0, 0, '', '', '', 0, 0, 0\n"
         "ORDER BY ID";
}

// The code of an edit that shows "[code] name"; "0" is all.
std::string CodigoDe(const QLineEdit* edit) { return ExtrairCodigo(edit->text().toStdString()); }

// The first entry means no filter, and an index of -1 means no selection; both give an empty code.
// "[E] Entrada" gives E. The lookup edits differ: there, all is the code 0.
std::string CodigoDaLista(const QComboBox* cb) {
  return cb->currentIndex() <= 0 ? std::string() : ExtrairCodigo(cb->currentText().toStdString());
}

// "Hoje" and "Agora" beside a date-time editor.
QHBoxLayout* ComAtalhos(QWidget* pai, TDateEditEx* editor) {
  // The layout has no parent yet; the caller takes it over by adding it to another layout.
  auto* caixa = new QHBoxLayout;
  caixa->addWidget(editor);
  auto* hoje = new QToolButton(pai);
  hoje->setText("Hoje");
  auto* agora = new QToolButton(pai);
  agora->setText("Agora");
  // Date() carries no time, so this sets midnight at the start of today, while the other button
  // also sets the current time. The editor is the context object, so the connection ends with it.
  QObject::connect(hoje, &QToolButton::clicked, editor, [editor] { editor->SetDate(Date()); });
  QObject::connect(agora, &QToolButton::clicked, editor, [editor] { editor->SetDate(Now()); });
  caixa->addWidget(hoje);
  caixa->addWidget(agora);
  return caixa;
}

}  // namespace

TrptMovimentacaoAnalitico::TrptMovimentacaoAnalitico(QWidget* parent)
    : TrptFiltrado("Movimentação Analítica", relatorios::kSQLMovimentacaoAnalitico, parent),
      fResumo(std::make_unique<db::TQueryDataSet>(DM1->FDConnection, "zrqResumo")),
      fSQLItens(relatorios::kSQLItensAnalitico),
      fSQLContas(relatorios::kSQLContasAnalitico),
      fSQLRetorno(relatorios::kSQLResumoAnalitico) {
  dpInicio = new TDateEditEx(PanelForm, true);
  dpInicio->setObjectName("dpInicio");
  dpFim = new TDateEditEx(PanelForm, true);
  dpFim->setObjectName("dpFim");
  dpInicio->SetDate(InicioDoMes());
  // FimDoMes is midnight at the start of the last day. Adding 23:59:59 keeps the movements made
  // during that day inside the period.
  dpFim->SetDate(FimDoMes() + EncodeTime(23, 59, 59));
  auto* periodo = new QHBoxLayout;
  periodo->addLayout(ComAtalhos(PanelForm, dpInicio));
  periodo->addWidget(Rotulo("a", dpFim));
  periodo->addLayout(ComAtalhos(PanelForm, dpFim));
  lgFiltros->addWidget(Rotulo("Período de", dpInicio), 0, 0);
  lgFiltros->addLayout(periodo, 0, 1);
  cbOperacao = NovaLista(1, "cbOperacao", "Operação", {"TODOS", "[E] Entrada", "[S] Saída"});
  cbOperacao->setCurrentIndex(0);
  // A movement whose especie is null or empty is listed under its tpNota instead, and GROUP BY
  // leaves one entry for each resulting value.
  cbEspecie = NovaLista(
      2, "cbEspecie", "Especie",
      ListaCodigoDescricao(DM1->FDConnection,
                           "SELECT COALESCE(IF(especie = \"\", NULL, especie), tpNota) AS TipoMov FROM movimentacao "
                           "GROUP BY TipoMov ORDER BY TipoMov",
                           "TipoMov", "", "Todas"));
  cbEspecie->setCurrentIndex(0);
  cbNatOp = NovaLista(3, "cbNatOp", "Natureza de Operação",
                      ListaCodigoDescricao(DM1->FDConnection, "SELECT * FROM nat_op ORDER BY descricao", "idNatOp",
                                           "descricao", "Todas"));
  cbNatOp->setCurrentIndex(0);
  edtPessoa = NovaEscolha(4, "edtPessoa", "Destinatário", kTodos, btnPessoa);
  edtGrupoProdutos = NovaEscolha(5, "edtGrupoProdutos", "Grupo de Produtos", kTodos, btnGrupoProdutos);
  cbDetalhamento = new QCheckBox(QString::fromUtf8("Analítico / Produtos"), PanelForm);
  cbDetalhamento->setObjectName("cbDetalhamento");
  // This row is built by hand instead of with NovaEscolha, because the check box takes the place
  // of the label in the first column.
  edtProdutos = new QLineEdit(kTodos, PanelForm);
  edtProdutos->setObjectName("edtProdutos");
  edtProdutos->setReadOnly(true);
  btnProdutos = new QToolButton(PanelForm);
  btnProdutos->setText("...");
  auto* produtos = new QHBoxLayout;
  produtos->addWidget(edtProdutos);
  produtos->addWidget(btnProdutos);
  lgFiltros->addWidget(cbDetalhamento, 6, 0);
  lgFiltros->addLayout(produtos, 6, 1);
  cbFormaPgto = new QCheckBox(QString::fromUtf8("Forma Pgto."), PanelForm);
  cbFormaPgto->setObjectName("cbFormaPgto");
  // Also built by hand, since its first column holds a check box.
  cbTipoPg = new TComboBoxEx2(PanelForm);
  cbTipoPg->setObjectName("cbTipoPg");
  cbTipoPg->SetAutoDrop(false);
  for (const std::string& item : ListaCodigoDescricao(DM1->FDConnection, "SELECT * FROM tipo_pg ORDER BY codTipoPg",
                                                      "codTipoPg", "descricao", "Todas"))
    cbTipoPg->addItem(Q(item));
  lgFiltros->addWidget(cbFormaPgto, 7, 0);
  lgFiltros->addWidget(cbTipoPg, 7, 1);
  // The check box that turns each of these on is its label.
  edtProdutos->setAccessibleName(cbDetalhamento->text());
  cbTipoPg->setAccessibleName(cbFormaPgto->text());
  cbResumo = new QCheckBox("Resumo", PanelForm);
  cbResumo->setObjectName("cbResumo");
  lgFiltros->addWidget(cbResumo, 8, 0);
  form_support::Ligar(btnPessoa, &QToolButton::clicked, this, [this] { edtPessoaPropertiesButtonClick(); });
  form_support::Ligar(btnGrupoProdutos, &QToolButton::clicked, this,
                      [this] { edtGrupoProdutosPropertiesButtonClick(); });
  form_support::Ligar(btnProdutos, &QToolButton::clicked, this, [this] { edtProdutosPropertiesButtonClick(); });
  // The clicked signal fires for user clicks but not for setChecked, so code that changes either
  // box must call the handler itself.
  connect(cbDetalhamento, &QCheckBox::clicked, this, [this] { cbDetalhamentoClick(); });
  connect(cbFormaPgto, &QCheckBox::clicked, this, [this] { cbFormaPgtoClick(); });
  // Both boxes start unchecked; these calls disable the dependent fields to match.
  cbDetalhamentoClick();
  cbFormaPgtoClick();
  FixarTamanho();
}

TrptMovimentacaoAnalitico::~TrptMovimentacaoAnalitico() = default;

void TrptMovimentacaoAnalitico::cbDetalhamentoClick() {
  edtProdutos->setText(kTodos);
  edtProdutos->setEnabled(cbDetalhamento->isChecked());
  btnProdutos->setEnabled(cbDetalhamento->isChecked());
}

// Like the product, the payment type goes back to its first entry on each click.
void TrptMovimentacaoAnalitico::cbFormaPgtoClick() {
  cbTipoPg->setCurrentIndex(0);
  cbTipoPg->setEnabled(cbFormaPgto->isChecked());
}

void TrptMovimentacaoAnalitico::edtGrupoProdutosPropertiesButtonClick() {
  TlstAuxiliar busca(this, true, DM1->FDConnection);
  busca.setWindowTitle("Lista auxiliar de Grupos de Produtos");
  busca.zrqAuxiliar().SetSQLText(kSQLBuscaGrupos);
  if (busca.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& q = busca.zrqAuxiliar();
  edtGrupoProdutos->setText(
      Q(Concat("[", q.FieldByName("ID").AsString(), "] ", q.FieldByName("Descrição").AsString())));
  // The chosen product may not belong to the new group, so it is dropped; a cancelled lookup
  // returns earlier and keeps it.
  edtProdutos->setText(kTodos);
}

void TrptMovimentacaoAnalitico::edtPessoaPropertiesButtonClick() {
  TlstAuxiliar busca(this, true, DM1->FDConnection);
  busca.setWindowTitle("Lista auxiliar de Clientes/Fornecedores");
  busca.zrqAuxiliar().SetSQLText(kSQLBuscaPessoas);
  if (busca.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& q = busca.zrqAuxiliar();
  edtPessoa->setText(Q(Concat("[", q.FieldByName("ID").AsString(), "] ", q.FieldByName("Razão Social").AsString())));
}

void TrptMovimentacaoAnalitico::edtProdutosPropertiesButtonClick() {
  TlstAuxiliar busca(this, true, DM1->FDConnection);
  busca.setWindowTitle("Lista auxiliar de Produtos");
  const std::string grupo = CodigoDe(edtGrupoProdutos);
  const bool comGrupo = !grupo.empty() && grupo != "0";
  busca.zrqAuxiliar().SetSQLText(SQLBuscaProdutos(comGrupo));
  // The name must match the placeholder in SQLBuscaProdutos, and the value is set after the text
  // that contains it.
  if (comGrupo) busca.SetParametro("idGrupoProduto", Variant(grupo));
  if (busca.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& q = busca.zrqAuxiliar();
  // Read by column alias, so renaming Nome or ID in the query would break this line.
  edtProdutos->setText(Q(Concat("[", q.FieldByName("ID").AsString(), "] ", q.FieldByName("Nome").AsString())));
}

void TrptMovimentacaoAnalitico::BtnPrintClick() {
  TBusyCursor ampulheta;
  relatorios::TFiltrosMovimentacao f;
  f.Inicio = dpInicio->Date();
  f.Fim = dpFim->Date();
  f.Operacao = CodigoDaLista(cbOperacao);
  f.Especie = CodigoDaLista(cbEspecie);
  f.NatOp = CodigoDaLista(cbNatOp);
  f.Pessoa = CodigoDe(edtPessoa);
  f.Grupo = CodigoDe(edtGrupoProdutos);
  f.Analitico = cbDetalhamento->isChecked();
  // The product counts only together with the detail; otherwise its code stays empty instead of 0.
  f.Produto = f.Analitico ? CodigoDe(edtProdutos) : std::string();
  f.FormaPgto = cbFormaPgto->isChecked();
  // The payment type follows the same rule and depends on its own check box.
  f.TipoPg = f.FormaPgto ? CodigoDaLista(cbTipoPg) : std::string();
  f.Resumo = cbResumo->isChecked();

  // A new reader is built for each print because it receives the filters at construction. As a
  // member it outlives this method, and the layout below works on the same object.
  fBlocos = std::make_unique<relatorios::TMovimentosEmBlocos>(DM1->FDConnection, f, SQLBase(), fSQLItens, fSQLContas);
  // Runs before the empty check, since SemDados also reports an inactive dataset as having no
  // data.
  fBlocos->Registro(1);
  if (SemDados(fBlocos->Mestre())) return;
  // Closed even when no summary is wanted, so the rows of an earlier print do not stay open.
  fResumo->Close();
  if (f.Resumo) relatorios::ComandoResumoAnalitico(fSQLRetorno, f).Abrir(*fResumo);

  relatorios::TOpcoesAnalitico opcoes;
  // True for one real product: code 12 qualifies, while an empty code or 0 for all does not.
  opcoes.ProdutoUnico = f.Analitico && !f.Produto.empty() && f.Produto != "0";
  opcoes.Resumo = f.Resumo;
  if (f.Resumo) opcoes.mResumo = relatorios::TextoResumo(relatorios::LinhasResumo(*fResumo));
  opcoes.LabelNota = relatorios::LabelNota(f.Operacao);
  // The filter line shows the list entries as the user sees them, so it takes the combo texts and
  // not the extracted codes.
  opcoes.Filtro =
      relatorios::FiltroMovimentacao(f.Inicio, f.Fim, cbOperacao->currentText().toStdString(),
                                     cbEspecie->currentText().toStdString(), cbNatOp->currentText().toStdString());
  auto relatorio = relatorios::RelatorioMovimentacaoAnalitico(*fBlocos, opcoes, DadosEmpresa, fTotais);
  Visualizar(*relatorio);
}
