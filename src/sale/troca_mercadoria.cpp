/*
 * Runs an exchange in memory first and writes it to the database only at the end. A sale fills
 * fDevolvidos, the product picker fills fNovos, and edits to either list go through
 * AtualizarTotais, so the credit, new-goods and balance figures match the rows. GerarCredito and
 * DevolucaoDinheiro then take the same steps: confirm, copy the new goods into fVenda, add to the
 * returned quantities, write the money side and create the stock entry with GeraEntrada. They
 * share one connection, so where each commit or rollback falls decides what is saved together.
 */
#include "sale/troca_mercadoria.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "base/dialogs.h"
#include "base/value_helpers.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "entities/grade_blo.h"
#include "entities/instante_saida.h"
#include "entities/venda_dto.h"
#include "payments/diferenca.h"
#include "payments/livro_caixa.h"
#include "platform/db/query.h"
#include "platform/db/query_dataset.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "sale/escolha.h"
#include "sale/lancamento_produto.h"
#include "sale/venda.h"

namespace {

constexpr const char* kQuebra = "\r\n";
constexpr const char* kSemItens = "A venda não tem itens ou já foi realizada a troca.";

// The sales of the window: entries of goods out ("S") that took effect, newest first.
const char* const kVendasSql =
    "SELECT m.idMovimentacao AS ID, m.dtMovimentacao AS `Dt. Venda`, m.tpNota AS Tipo, m.idPessoa AS `ID Cliente`,\n"
    "       p.razaoSocial AS Nome, m.totalLiquido AS Valor, c.uf AS UF, c.cidade AS Cidade, p.bairro AS Bairro,\n"
    "       p.logradouro AS Logradouro, p.numero AS Numero, p.cep AS CEP, p.cpfCnpj AS `CPF/CNPJ`,\n"
    "       v.comissao AS Comissao, pv.razaoSocial AS Vendedor\n"
    "  FROM movimentacao m\n"
    "  LEFT JOIN pessoas p ON p.idPessoa = m.idPessoa\n"
    "  LEFT JOIN cidades c ON c.codCidade = p.codCidade\n"
    "  LEFT JOIN vendas v ON v.idVenda = m.idVenda\n"
    "  LEFT JOIN pessoas pv ON pv.idPessoa = v.idVendedor\n"
    " WHERE m.modoMov = 'S' AND m.stMov = 'E'\n"
    "   AND m.dtMovimentacao BETWEEN :inicio AND :fim\n"
    "   AND (m.idMovimentacao LIKE \"%%\" OR p.razaoSocial LIKE \"%%\" OR p.cpfCnpj LIKE \"%%\")\n"
    " ORDER BY m.dtMovimentacao DESC, m.idMovimentacao DESC";

// A typed id: any movement of the window.
const char* const kMovimentoSql =
    "SELECT m.idMovimentacao, m.idPessoa, p.razaoSocial, m.dtMovimentacao, m.totalLiquido\n"
    "  FROM movimentacao m\n"
    "  LEFT JOIN pessoas p ON p.idPessoa = m.idPessoa\n"
    " WHERE m.idMovimentacao = :idMovimentacao\n"
    "   AND m.dtMovimentacao BETWEEN :inicio AND :fim";

// The join to itens_grade repeats a sold item once per variant row, so i.qtde and qtdeDevolvida
// are the item's figures on each repeat while qtdeGrade belongs to the row. An item without
// variants comes once, with a null qtdeGrade.
const char* const kItensSql =
    "SELECT i.idMovimentacaoItem, i.idItem, i.idProduto, p.nome, p.un, p.tipoProd, i.qtde,\n"
    "       COALESCE(i.qtdeDevolvida, 0) AS qtdeDevolvida, i.valUn, i.idEstoque, COALESCE(i.cancelado, 'N') AS "
    "cancelado,\n"
    "       g.tipo AS tipoGrupo, ig.idGrade, ig.qtde AS qtdeGrade, gr.nome AS grade\n"
    "  FROM itens i\n"
    "  LEFT JOIN produtos p ON p.idProduto = i.idProduto\n"
    "  LEFT JOIN grupo_produtos g ON g.idgrupoProduto = p.idgrupoProduto\n"
    "  LEFT JOIN itens_grade ig ON ig.idMovimentacaoItem = i.idMovimentacaoItem\n"
    "  LEFT JOIN grade gr ON gr.idGrade = ig.idGrade\n"
    " WHERE i.idMovimentacao = :idMovimentacao\n"
    " ORDER BY i.idItem, ig.idItensGrade";

// With :bloquear at 0 the stock test is off. With 1, a product without a produtos_estoque row is
// left out too, because NULL > 0 is not true.
const char* const kProdutosSql =
    "SELECT p.idProduto AS ID, p.nome AS Nome, p.un AS Unid, p.valVenda AS `Val. Venda`, pe.estoque AS Estoque,\n"
    "       g.descricao AS Grupo, p.valAquisicao AS `Val. Aquisicao`, p.tpManufatura, p.tipoProd\n"
    "  FROM produtos p\n"
    "  LEFT JOIN produtos_estoque pe ON pe.idProduto = p.idProduto\n"
    "  LEFT JOIN grupo_produtos g ON g.idgrupoProduto = p.idgrupoProduto\n"
    " WHERE p.status = 'A' AND (:bloquear = 0 OR pe.estoque > 0)\n"
    "   AND (p.idProduto LIKE \"%%\" OR p.nome LIKE \"%%\")\n"
    " ORDER BY p.idProduto";

// Each LIKE "%%" matches any non-null value, so the OR chain lets a person through as soon as one
// of the columns is filled.
const char* const kClientesSql =
    "SELECT p.idPessoa AS ID, p.razaoSocial AS RazaoSocial, p.nomeFantasia AS NomeFantasia, p.cpfCnpj AS `CPF/CNPJ`,\n"
    "       c.cidade AS Cidade, c.uf AS UF, p.bairro AS Bairro, p.logradouro AS Logradouro, p.numero AS `Número`,\n"
    "       p.complemento AS Complemento, p.tel AS Telefone, p.cel AS Celular\n"
    "  FROM pessoas p\n"
    "  LEFT JOIN cidades c ON c.codCidade = p.codCidade\n"
    " WHERE p.tpCliente = 'S'\n"
    "   AND (p.idPessoa LIKE \"%%\" OR p.razaoSocial LIKE \"%%\" OR p.nomeFantasia LIKE \"%%\" OR p.cpfCnpj LIKE "
    "\"%%\"\n"
    "        OR c.cidade LIKE \"%%\" OR c.uf LIKE \"%%\" OR p.bairro LIKE \"%%\" OR p.logradouro LIKE \"%%\"\n"
    "        OR p.numero LIKE \"%%\" OR p.complemento LIKE \"%%\" OR p.tel LIKE \"%%\" OR p.cel LIKE \"%%\")\n"
    " ORDER BY p.razaoSocial";

// Money as message text, with two fixed decimals.
std::string Fixo(Currency valor) { return THelperFloat::ToStringF(valor, TFloatFormat::ffFixed, 2); }

// The left joins and unset settings can give null; this helper and the two below turn it into zero
// or empty text, so callers need no test of their own.
Currency Moeda(const Variant& v) { return v.IsNull() ? Currency() : v.AsCurrency(); }

std::string Texto(const Variant& v) { return v.IsNull() ? std::string() : v.AsString(); }

int64_t Inteiro64(const Variant& v) { return v.IsNull() ? 0 : v.AsInt64(); }

// Giving the shared queries back never undoes the entry's outcome.
void Restaurar(const std::function<void()>& restaurar) {
  // GeraEntrada also calls this while handling an error, where a second exception from the restore
  // would replace the message it is about to raise.
  try {
    restaurar();
  } catch (...) {
  }
}

}  // namespace

// LimparVenda comes last to set the date and totals to their starting state; the sale lists and
// limits use the settings read before it, which are not read again during the exchange.
TTrocaMercadoria::TTrocaMercadoria(db::TConnection& conector, TVenda& venda, db::TQueryDataSet& movimentacao,
                                   db::TQueryDataSet& itens, TDonoJanela* dono)
    : fConector(conector), fVenda(venda), fMovimentacao(movimentacao), fItens(itens), fDono(dono) {
  fQtdeDias = GetConfig("Troca", "QtdeDias", 0, fConector).AsInteger();
  fBloquearEstoqueNegativo = GetConfig("InfoGeral", "BloquearEstoqueNegativo", true, fConector).AsBoolean();
  fCodContasCaixaVenda = Texto(GetConfig("InfoGeral", "codContasCaixaVenda", "", fConector));
  fLimiteDespesa = Moeda(GetConfig("Troca", "LimiteDespesa", 0, fConector));
  LimparVenda();
}

// A positive balance means the returned goods are worth more than the new ones. Returns of 80
// against new goods of 50 give +30, the store's debt; 50 against 80 give -30, the customer's.
int32_t TTrocaMercadoria::CorAPagar() const {
  if (fVTotal > Currency()) return kCorLojaDeve;
  if (fVTotal < Currency()) return kCorClientePaga;
  return 0;
}

// The new goods in fNovos are kept, so choosing another sale does not lose them. With 50 of new
// goods listed, the totals after this call are credit 0 and balance -50.
void TTrocaMercadoria::LimparVenda() {
  fIdVenda = 0;
  fCliente.clear();
  fData = Hoje();
  fIdCliente = 0;
  fVVenda = Currency();
  fDevolvidos.clear();
  AtualizarTotais();
}

// Fills the header only; CarregarItensVenda must follow to load the rows and totals. A sale
// without a person gets the text "[0] ", which is not empty and so still counts as a chosen sale
// in AdicionarItem.
void TTrocaMercadoria::PreencherVenda(int64_t id, int32_t idPessoa, const std::string& nome, TDateTime data,
                                      Currency valor) {
  fIdVenda = id;
  fIdCliente = idPessoa;
  fCliente = "[" + std::to_string(idPessoa) + "] " + nome;
  fData = data;
  fVVenda = valor;
}

// The request borrows the form and the connection as pointers and lives just for this call.
// Callers must test both an empty result and Vazia() before reading a column.
std::optional<TLinhaEscolha> TTrocaMercadoria::Escolher(const std::string& titulo, const char* sql,
                                                        std::vector<std::pair<std::string, Variant>> parametros,
                                                        bool realcarEstoque) {
  TPedidoEscolha pedido;
  pedido.Dono = fDono;
  pedido.Conector = &fConector;
  pedido.Titulo = titulo;
  pedido.SQL = sql;
  pedido.Parametros = std::move(parametros);
  pedido.RealcarEstoqueZero = realcarEstoque;
  return Escolhedor().Criar(pedido)->Escolher();
}

TDateTime TTrocaMercadoria::UltimoDia() const { return DateOf(InstanteSaidaEstoque()); }

// The columns are read by the aliases of kVendasSql, so renaming one there means changing it here
// as well.
bool TTrocaMercadoria::PesquisarVenda() {
  const std::optional<TLinhaEscolha> linha =
      Escolher("Lista auxiliar de Vendas", kVendasSql,
               {{"inicio", Variant::Date(Hoje() - fQtdeDias)}, {"fim", Variant::Date(UltimoDia())}});
  if (!linha || linha->Vazia()) return false;
  // Clearing waits until a row is chosen, so cancelling the list keeps the sale that was loaded
  // before.
  LimparVenda();
  const Variant& data = linha->Valor("Dt. Venda");
  PreencherVenda(Inteiro64(linha->Valor("ID")), static_cast<int32_t>(Inteiro64(linha->Valor("ID Cliente"))),
                 Texto(linha->Valor("Nome")), data.IsNull() ? Hoje() : data.AsDateTime(), Moeda(linha->Valor("Valor")));
  return CarregarItensVenda(fIdVenda);
}

// Unlike PesquisarVenda, this clears before searching, so an unknown id or one outside the window
// leaves no sale chosen and returns false without a message. With fQtdeDias at 30 the window
// starts 30 days before today; with 0 it starts today.
bool TTrocaMercadoria::CarregarVenda(int64_t idMovimentacao) {
  LimparVenda();
  db::TQuery q(fConector, kMovimentoSql);
  q.ParamByName("idMovimentacao") = idMovimentacao;
  q.ParamByName("inicio") = Variant::Date(Hoje() - fQtdeDias);
  q.ParamByName("fim") = Variant::Date(UltimoDia());
  q.Open();
  if (q.Eof()) return false;
  PreencherVenda(idMovimentacao, static_cast<int32_t>(Inteiro64(q.FieldByName("idPessoa"))),
                 Texto(q.FieldByName("razaoSocial")), q.FieldByName("dtMovimentacao").AsDateTime(),
                 Moeda(q.FieldByName("totalLiquido")));
  return CarregarItensVenda(idMovimentacao);
}

// Expects the sale's header to be filled already. When no row can be returned it shows the message
// and clears that header too, so a chosen sale has at least one returnable row.
bool TTrocaMercadoria::CarregarItensVenda(int64_t idMovimentacao) {
  fDevolvidos.clear();
  db::TQuery q(fConector, kItensSql);
  q.ParamByName("idMovimentacao") = idMovimentacao;
  for (q.Open(); !q.Eof(); q.Next()) {
    const Currency qtde = Moeda(q.FieldByName("qtde"));
    const Currency devolvida = Moeda(q.FieldByName("qtdeDevolvida"));
    // Skips items already returned in full, cancelled items and products whose group type is "C".
    // A null cancelado reads as 'N' from the query, so it counts as not cancelled.
    if (!(devolvida < qtde) || Texto(q.FieldByName("cancelado")) != "N" || Texto(q.FieldByName("tipoGrupo")) == "C")
      continue;
    TItemTroca item;
    item.ID = Inteiro64(q.FieldByName("idProduto"));
    item.IdMovimentacaoItem = Inteiro64(q.FieldByName("idMovimentacaoItem"));
    item.IdItem = static_cast<int32_t>(Inteiro64(q.FieldByName("idItem")));
    item.Descricao = Texto(q.FieldByName("nome"));
    // The rest of the whole sold item, the same on each of its variant rows. Sold 5 with 1
    // returned earlier leaves 4.
    item.QtdeItem = qtde - devolvida;
    const Variant& grade = q.FieldByName("qtdeGrade");
    // A variant row is capped by its own quantity as well. With a rest of 4 and variant rows of 3
    // and 2, the rows start at 3 and 2; their sum of 5 passes the rest, which MarcarItem corrects
    // when the second one is marked.
    item.Qtde = item.QtdeTotal = grade.IsNull() ? item.QtdeItem : std::min(item.QtdeItem, Moeda(grade));
    item.UN = Texto(q.FieldByName("un"));
    item.ValUn = Moeda(q.FieldByName("valUn"));
    item.SubTotal = item.Qtde * item.ValUn;
    item.IdGrade = Inteiro64(q.FieldByName("idGrade"));
    item.Grade = Texto(q.FieldByName("grade"));
    item.TipoProd = static_cast<int32_t>(Inteiro64(q.FieldByName("tipoProd")));
    item.IdEstoque = static_cast<int32_t>(Inteiro64(q.FieldByName("idEstoque")));
    fDevolvidos.push_back(std::move(item));
  }
  if (fDevolvidos.empty()) {
    Mensagem(kSemItens, kCaption, MB_ICONINFORMATION);
    LimparVenda();
    return false;
  }
  AtualizarTotais();
  return true;
}

// Recomputes from the rows instead of adjusting the old figures, so it can be called after any
// change. Unmarked returned rows count for nothing, while new items always count.
void TTrocaMercadoria::AtualizarTotais() {
  fVCredito = Currency();
  for (const TItemTroca& i : fDevolvidos)
    if (i.Checked) fVCredito += i.SubTotal;
  fVNovos = Currency();
  for (const TItemNovoTroca& i : fNovos) fVNovos += i.SubTotal;
  fVTotal = fVCredito - fVNovos;
}

// Sums the other marked rows of the same idMovimentacaoItem and takes them from the item's rest.
// With a rest of 4, row limits of 3 and 2 and the first row marked with 3, the second may return
// min(2, 4 - 3) = 1. The floor of zero keeps a used-up item from giving a negative quantity. The
// caller must pass a valid index.
Currency TTrocaMercadoria::Disponivel(size_t linha) const {
  const TItemTroca& item = fDevolvidos[linha];
  Currency outros;
  for (size_t i = 0; i < fDevolvidos.size(); ++i)
    if (i != linha && fDevolvidos[i].Checked && fDevolvidos[i].IdMovimentacaoItem == item.IdMovimentacaoItem)
      outros += fDevolvidos[i].Qtde;
  return std::max(Currency(), std::min(item.QtdeTotal, item.QtdeItem - outros));
}

// Marking may lower the row's quantity to what is left, with its subtotal, before it enters the
// credit. Unmarking leaves the quantity as it is and frees it for the item's other rows.
void TTrocaMercadoria::MarcarItem(size_t linha, bool marcado) {
  if (linha >= fDevolvidos.size()) return;
  TItemTroca& item = fDevolvidos[linha];
  if (marcado) {
    const Currency livre = Disponivel(linha);
    if (livre <= Currency()) {
      Mensagem("Toda a quantidade vendida desse item já foi marcada para troca.", kCaption, MB_ICONINFORMATION);
      return;
    }
    if (item.Qtde > livre) {
      item.Qtde = livre;
      item.SubTotal = livre * item.ValUn;
    }
  }
  item.Checked = marcado;
  AtualizarTotais();
}

void TTrocaMercadoria::SetQtdeDevolvida(size_t linha, Currency qtde) {
  if (linha >= fDevolvidos.size()) return;
  TItemTroca& item = fDevolvidos[linha];
  // An unmarked row takes nothing from its item yet, so only its own limit applies; the shared
  // rest is checked when it is marked.
  const Currency limite = item.Checked ? Disponivel(linha) : item.QtdeTotal;
  // With a limit of 3, asking for 5 gives 1, not 3. With a limit of 0.5 it gives 0.5, since 1
  // would already be too much.
  if (qtde > limite) qtde = std::min(Currency(1), limite);
  item.Qtde = qtde;
  item.SubTotal = qtde * item.ValUn;
  AtualizarTotais();
}

// No stock is checked here; the variant check runs when the row is added.
void TTrocaMercadoria::SetQtdeNovo(size_t linha, Currency qtde) {
  if (linha >= fNovos.size()) return;
  TItemNovoTroca& item = fNovos[linha];
  if (qtde > Currency(999999)) {
    Mensagem("Não é permitido quantidades acima de 999999", kCaption, MB_ICONINFORMATION);
    qtde = Currency(1);
  }
  item.Qtde = qtde;
  item.SubTotal = qtde * item.ValUn;
  AtualizarTotais();
}

// idGrade and grade are written only on success, so a cancelled picker leaves the caller's values
// untouched.
bool TTrocaMercadoria::SelecionarGrade(int64_t idProduto, int64_t& idGrade, std::string& grade) {
  if (idProduto <= 0) {
    Mensagem("Informe a ID do produto", kCaption, MB_ICONINFORMATION);
    return false;
  }
  const std::optional<TLinhaEscolha> linha =
      Escolher("Lista auxiliar Grades", kGradesSql, {{"idProduto", Variant(idProduto)}});
  if (!linha || linha->Vazia()) return false;
  idGrade = Inteiro64(linha->Valor("ID"));
  grade = Texto(linha->Valor("Nome"));
  return true;
}

// The same variant can stand on several new rows, since AdicionarItem adds a row each time instead
// of raising a quantity; this adds them together.
Currency TTrocaMercadoria::QtdeGradeListada(int64_t idGrade) const {
  Currency soma;
  for (const TItemNovoTroca& i : fNovos)
    if (i.IdGrade == idGrade) soma += i.Qtde;
  return soma;
}

// A variant without a stock row counts as zero stock. With stock 3 and 2 already listed, one more
// passes because 3 covers 1 + 2; with 3 listed it is refused because 1 + 3 is 4. This check reads
// stock but reserves nothing.
bool TTrocaMercadoria::ValidarEstoqueGrade(int64_t idGrade, Currency quantidade, Currency extra) {
  db::TQuery q(fConector, "SELECT estoque FROM estoque_grade WHERE idGrade = :idGrade");
  q.ParamByName("idGrade") = idGrade;
  q.Open();
  const Currency estoque = q.Eof() ? Currency() : Moeda(q.Field(0));
  const Currency listada = QtdeGradeListada(idGrade);
  if (estoque < quantidade || estoque < quantidade + listada || estoque < listada + extra) {
    Mensagem("Só existem " + THelperFloat::ToStringF(estoque, TFloatFormat::ffFixed, 3) +
                 " unidades disponíveis dessa grade.",
             kCaption, MB_ICONINFORMATION);
    return false;
  }
  return true;
}

// Needs a chosen sale first, judged by the customer text. The row joins fNovos only after the last
// check, so leaving the product or variant picker changes nothing.
TAdicaoTroca TTrocaMercadoria::AdicionarItem() {
  if (fCliente.empty()) {
    Mensagem("Selecione um cliente", kCaption, MB_ICONINFORMATION);
    return TAdicaoTroca::SemCliente;
  }
  const std::optional<TLinhaEscolha> linha = Escolher("Lista Auxiliar de Produtos", kProdutosSql,
                                                      {{"bloquear", Variant(fBloquearEstoqueNegativo ? 1 : 0)}}, true);
  if (!linha || linha->Vazia()) return TAdicaoTroca::NaoAdicionado;
  TItemNovoTroca item;
  item.ID = Inteiro64(linha->Valor("ID"));
  item.Descricao = Texto(linha->Valor("Nome"));
  item.UN = Texto(linha->Valor("Unid"));
  item.Qtde = Currency(1);
  item.ValUn = item.SubTotal = Moeda(linha->Valor("Val. Venda"));
  item.TipoProd = static_cast<int32_t>(Inteiro64(linha->Valor("tipoProd")));
  // Stock is kept per variant for this product type, so the row needs a variant before its stock
  // can be checked.
  if (item.TipoProd == kTipoProdGrade) {
    if (!SelecionarGrade(item.ID, item.IdGrade, item.Grade)) {
      Mensagem("Selecione uma grade válida para esse produto.", kCaption, MB_ICONINFORMATION);
      return TAdicaoTroca::NaoAdicionado;
    }
    // The row being added asks for one unit of the variant.
    if (!ValidarEstoqueGrade(item.IdGrade, Currency(1), Currency())) return TAdicaoTroca::NaoAdicionado;
  }
  fNovos.push_back(std::move(item));
  AtualizarTotais();
  return TAdicaoTroca::Adicionado;
}

// An empty list gets a message, while a row number out of range in a filled list is ignored
// silently. The question comes after both tests, so it is asked only for a row that exists.
bool TTrocaMercadoria::RemoverItem(size_t linha) {
  if (fNovos.empty()) {
    Mensagem("Não existe nenhum produto para ser excluído.", kCaption, MB_ICONINFORMATION);
    return false;
  }
  if (linha >= fNovos.size()) return false;
  if (Mensagem("Deseja remover o produto?", kCaption, MB_YESNO + MB_ICONQUESTION) != IDYES) return false;
  fNovos.erase(fNovos.begin() + static_cast<std::ptrdiff_t>(linha));
  AtualizarTotais();
  return true;
}

bool TTrocaMercadoria::Confirmar() {
  const char* pergunta = fNovos.empty()
                             ? "Não foram adicionados itens para troca. Deseja realizar a troca de mercadoria ainda?"
                             : "Deseja realizar a troca de mercadoria?";
  return Mensagem(pergunta, kCaption, MB_YESNO + MB_ICONQUESTION) == IDYES;
}

// Changes only the customer's id; the text shown by Cliente() stays that of the sale. A chosen row
// with a null or zero id counts as no customer.
bool TTrocaMercadoria::SelecionarCliente() {
  const std::optional<TLinhaEscolha> linha = Escolher("Lista auxiliar de Clientes", kClientesSql, {});
  if (!linha || linha->Vazia()) return false;
  fIdCliente = static_cast<int32_t>(Inteiro64(linha->Valor("ID")));
  return fIdCliente != 0;
}

// The credit is posted to a person's ledger, so GerarCredito cannot go on with id 0. The cash
// refund does not call this, as it writes nothing to that ledger.
bool TTrocaMercadoria::GarantirCliente() {
  if (fIdCliente != 0) return true;
  if (Mensagem(std::string("Não é possível gerar crédito, pois a venda não tem pessoa cadastrada.") + kQuebra +
                   "Deseja selecionar um cliente para gerar crédito?",
               kCaption, MB_YESNO + MB_ICONQUESTION) != IDYES)
    return false;
  return SelecionarCliente();
}

// Returns pointers to the items just added, so that a failed exchange can take out exactly those
// and leave the goods the sale already had. The first item the sale refuses raises its message.
std::vector<TItemVendaDto*> TTrocaMercadoria::AdicionarItensVenda() {
  fVenda.SetCliente(fIdCliente);
  std::vector<TItemVendaDto*> adicionados;
  for (const TItemNovoTroca& novo : fNovos) {
    auto item = std::make_unique<TItemVendaDto>();
    item->IdProduto = novo.ID;
    item->Nome = novo.Descricao + (novo.TipoProd == kTipoProdGrade ? novo.Grade : std::string());
    item->Un = novo.UN;
    item->Qtde = novo.Qtde;
    item->ValUn = novo.ValUn;
    if (novo.TipoProd == kTipoProdGrade) {
      item->IdGrade = novo.IdGrade;
      item->Grade = novo.Grade;
    }
    // AddItem takes over the unique_ptr, so the raw pointer is taken before the move. It is stored
    // after the error check, which keeps refused items out of the list.
    TItemVendaDto* dto = item.get();
    const TReturnInteger r = fVenda.AddItem(std::move(item));
    if (r.HasError) throw Exception(r.Mensage);
    adicionados.push_back(dto);
  }
  return adicionados;
}

// Without new goods the sale has nothing to pay with this value, so its credit fields stay as they
// were. An idPessoa of 0 marks the value as the kept part of a cash refund, which
// DevolverCreditoDinheiro relies on.
void TTrocaMercadoria::EntregarCredito(Currency valor, int32_t idPessoa) {
  if (fNovos.empty()) return;
  TVendaDto& dados = fVenda.GetDados();
  dados.CreditoTroca = valor;
  dados.IdPessoaCreditoTroca = idPessoa;
}

// The pointers must still be owned by the sale, so call this once, before anything else removes
// those items.
void TTrocaMercadoria::RetirarItensVenda(const std::vector<TItemVendaDto*>& adicionados) {
  for (TItemVendaDto* item : adicionados) fVenda.DeletarItem(item);
}

int32_t TTrocaMercadoria::Operador() const { return THelperString::ToIntegerDef(IdOperador); }

std::string TTrocaMercadoria::Historico() const { return "Troca de Mercadoria da Venda " + std::to_string(fIdVenda); }

// Adds to the stored quantity, so earlier partial returns stay counted. Two marked variant rows of
// one item, with 3 and 1, update the same itens row twice and add 4 in total. Nothing is committed
// here; the caller's next commit or rollback decides.
void TTrocaMercadoria::BaixarItensDevolvidos() {
  db::TQuery q(fConector,
               "UPDATE itens SET qtdeDevolvida = COALESCE(qtdeDevolvida, 0) + :qtde, dataTroca = :data,\n"
               "       idUsuarioTroca = :usuario\n"
               " WHERE idMovimentacao = :idMovimentacao AND idItem = :idItem");
  for (const TItemTroca& item : fDevolvidos) {
    if (!item.Checked) continue;
    q.ParamByName("qtde") = item.Qtde;
    q.ParamByName("data") = Variant::Date(Hoje());
    q.ParamByName("usuario") = Operador();
    q.ParamByName("idMovimentacao") = fIdVenda;
    q.ParamByName("idItem") = item.IdItem;
    q.ExecSQL();
  }
}

// The commit and the rollback also cover the returned quantities that BaixarItensDevolvidos wrote
// just before on the same connection. The cash-book insert is skipped when the ledger insert
// failed, so erro carries the first failure.
bool TTrocaMercadoria::GravarCredito(std::string& erro) {
  TReturnBoolean r = TDiferencaBlo(fConector).Lancar(fIdCliente, "C", fVCredito, Historico());
  if (!r.HasError) r = LancarCaixa("C", fVCredito, "Crédito valor: R$" + Fixo(fVCredito));
  if (r.HasError) {
    fConector.Rollback();
    erro = r.Mensage;
    return false;
  }
  fConector.Commit();
  return true;
}

namespace {

// A cash-book row of an exchange: now, the sale's cash account, the operator, payment type "1".
TReturnBoolean LancarCaixaTroca(db::TConnection& conector, const std::string& codContas, const std::string& tipo,
                                Currency valor, const std::string& historico) {
  TLivroCaixaDto caixa;
  caixa.DtLancamento->SetValue(Now());
  caixa.DtCadastro->SetValue(Now());
  caixa.Tipo->SetValue(tipo);
  caixa.Valor->SetValue(valor);
  caixa.Historico->SetValue(historico);
  caixa.CodContasCaixa->SetValue(codContas);
  caixa.Caixa->SetValue(THelperString::ToIntegerDef(IdOperador));
  caixa.CodTipoPg->SetValue("1");
  caixa.Leitura->SetValue(Currency());
  // livro works through a pointer to caixa, so caixa is declared first and outlives it.
  TLivroCaixaBlo livro(conector);
  livro.SetDto(&caixa);
  return livro.Insert();
}

}  // namespace

TReturnBoolean TTrocaMercadoria::LancarCaixa(const std::string& tipo, Currency valor, const std::string& historico) {
  return LancarCaixaTroca(fConector, fCodContasCaixaVenda, tipo, valor, historico);
}

// Static because cancelling a sale has no exchange object at hand; the cash account is therefore
// read again from the settings. The result starts as a success, which is what the caller gets when
// nothing is owed.
TReturnBoolean TTrocaMercadoria::DevolverCreditoDinheiro(db::TConnection& conector, const TVendaDto& venda) {
  TReturnBoolean r;
  r.Clear();
  r.HasError = false;
  r.Value = true;
  // A person id above zero means the value is a store credit, so no cash goes back. A refund
  // exchange with 80 returned and 50 of new goods leaves CreditoTroca 50 and person 0, and this
  // posts a debit of 50.
  if (venda.CreditoTroca <= Currency() || venda.IdPessoaCreditoTroca > 0) return r;
  return LancarCaixaTroca(conector, Texto(GetConfig("InfoGeral", "codContasCaixaVenda", "", conector)), "D",
                          venda.CreditoTroca, kHistoricoDevolucaoCredito);
}

// Posts the balance, not the full value of the returned goods: with 80 returned and 50 of new
// goods the debit is 30. The raised error lets DevolucaoDinheiro undo everything in one place.
void TTrocaMercadoria::GravarDespesa() {
  const TReturnBoolean r = LancarCaixa("D", fVTotal, Historico());
  if (r.HasError) throw Exception(r.Mensage);
}

void TTrocaMercadoria::GeraEntrada() {
  // The shared queries are given back to their other users as they were: statement and open state. A row
  // being edited elsewhere is never dropped for the entry.
  if (fMovimentacao.Editing() || fItens.Editing())
    throw Exception(std::string("TfrmTrocaMercadoria.GeraEntrada:") + kQuebra +
                    "Há um movimento em edição em outra janela; conclua-o antes da troca.");
  // Taken before anything is closed or changed, since the code below rewrites one line of this
  // statement.
  const std::vector<std::string> sqlMovimentacao = fMovimentacao.SQL();
  const bool movimentacaoAberta = fMovimentacao.Active(), itensAbertos = fItens.Active();
  // Pending edits are cancelled first, because an error can leave a row half filled. The statement
  // goes back while both queries are closed, and the movement query reopens before the items, as
  // in the entry itself.
  auto restaurar = [&] {
    if (fMovimentacao.Editing()) fMovimentacao.Cancel();
    if (fItens.Editing()) fItens.Cancel();
    fItens.Close();
    fMovimentacao.Close();
    fMovimentacao.SQL() = sqlMovimentacao;
    if (movimentacaoAberta) fMovimentacao.Open();
    if (itensAbertos) fItens.Open();
  };
  try {
    fItens.Close();
    fMovimentacao.Close();
    // The sixth line of the statement is used as the filter slot, and the fifth decides whether it
    // opens the WHERE or extends it. Changing the line layout of the shared statement breaks this,
    // as does dropping its alias m.
    fMovimentacao.SQL()[5] =
        (fMovimentacao.SQL()[4].empty() ? "WHERE " : "AND ") + std::string("m.idMovimentacao = :idMovimentacaoTroca");
    // Id 0 opens the query to append to, without loading existing movements.
    fMovimentacao.ParamByName("idMovimentacaoTroca") = Variant(static_cast<int64_t>(0));
    fMovimentacao.Open();
    const TDateTime agora = Now();
    fMovimentacao.Append();
    fMovimentacao.FieldByName("uuId") = Variant(GetUUID(fConector));
    fMovimentacao.FieldByName("stMov") = Variant("E");
    fMovimentacao.FieldByName("tpNota") = Variant("NF1");
    fMovimentacao.FieldByName("modoMov") = Variant("E");
    fMovimentacao.FieldByName("dtMovimentacao") = Variant::Date(DateOf(agora));
    fMovimentacao.FieldByName("dtEmissao") = Variant::Date(DateOf(agora));
    fMovimentacao.FieldByName("hrMovimentacao") = Variant::Time(TimeOf(agora));
    fMovimentacao.FieldByName("hrEmissao") = Variant::Time(TimeOf(agora));
    fMovimentacao.FieldByName("docProprio") = Variant("S");
    fMovimentacao.FieldByName("infAdFisco") = Variant("Operador [" + IdOperador + "] " + NomeOperador);
    fMovimentacao.Post();

    // Opened after the header is posted. The loop sets no movement id on the item rows, so keep
    // this order.
    fItens.Open();
    TItensGradeBlo grades(fConector);
    Currency total;
    int32_t numero = 0;
    for (const TItemTroca& item : fDevolvidos) {
      if (!item.Checked) continue;
      const Currency subTotal = item.ValUn * item.Qtde;
      fItens.Append();
      fItens.FieldByName("idItem") = Variant(++numero);
      fItens.FieldByName("idProduto") = Variant(item.ID);
      fItens.FieldByName("idEstoque") = Variant(item.IdEstoque);
      fItens.FieldByName("qtde") = Variant(item.Qtde);
      fItens.FieldByName("valUn") = Variant(item.ValUn);
      fItens.FieldByName("subTotal") = Variant(subTotal);
      fItens.Post();
      total += subTotal;
      // The variant row needs the idMovimentacaoItem of the item just posted, so it must come
      // after Post and before the next Append.
      if (item.TipoProd == kTipoProdGrade) {
        TItensGradeDto grade;
        grade.IdMovimentacaoItem->SetValue(fItens.FieldByName("idMovimentacaoItem").AsLargeInt());
        grade.IdGrade->SetValue(item.IdGrade);
        grade.Grade->SetValue(item.Grade);
        // Raw() holds the quantity multiplied by kScale, so the division gives the whole units: a
        // quantity of 3 becomes 3.
        grade.Qtde->SetValue(static_cast<int32_t>(item.Qtde.Raw() / Currency::kScale));
        grades.SetDto(&grade);
        const TReturnBoolean r = grades.Insert();
        // grades outlives the loop while grade ends with this block, so the pointer is cleared
        // before it would dangle, and before the throw as well.
        grades.SetDto(nullptr);
        if (r.HasError) throw Exception(r.Mensage);
      }
    }
    // The totals are known only after the loop, so the header is edited a second time. The commit
    // that follows takes in whatever the caller wrote earlier in the same transaction.
    fMovimentacao.Edit();
    fMovimentacao.FieldByName("totalBruto") = Variant(total);
    fMovimentacao.FieldByName("totalLiquido") = Variant(total);
    fMovimentacao.Post();
    fConector.Commit();
  } catch (const std::exception& e) {
    // The rollback goes before the restore, so the reopened queries do not read the rows that were
    // just undone.
    fConector.Rollback();
    Restaurar(restaurar);
    throw Exception(std::string("TfrmTrocaMercadoria.GeraEntrada:") + kQuebra + e.what());
  }
  Restaurar(restaurar);
}

// The value goes to the customer's ledger in full, even when new goods are listed: 80 returned
// against 50 of new goods gives a credit of 80, and the sale is then offered that 80 to pay with.
bool TTrocaMercadoria::GerarCredito() {
  try {
    if (fVCredito == Currency()) {
      Mensagem("Não foi selecionado nenhum item para troca", kCaption, MB_ICONINFORMATION);
      return false;
    }
    // The customer is asked for only after a Yes, and both answers come before the first change to
    // the sale or the database, so refusing either leaves everything as it was.
    if (!Confirmar() || !GarantirCliente()) return false;
    const std::vector<TItemVendaDto*> adicionados = AdicionarItensVenda();
    BaixarItensDevolvidos();
    std::string erro;
    if (!GravarCredito(erro)) {
      RetirarItensVenda(adicionados);
      Mensagem(erro, kCaption, MB_ICONERROR);
      return false;
    }
    // The customer's credit pays for the new goods at the finish; what it does not cover stays in the ledger.
    EntregarCredito(fVCredito, fIdCliente);
    GeraEntrada();
    Mensagem(std::string("Crédito gerado com sucesso.") + kQuebra + "Finalize a Venda Balcão", kCaption,
             MB_ICONINFORMATION);
    return true;
  } catch (const std::exception& e) {
    throw Exception(std::string("TfrmTrocaMercadoria:") + kQuebra + e.what());
  }
}

// Pays out the balance and leaves the value of the new goods for the sale to use. Returns of 80
// against new goods of 50 give 30 in cash and hand 50 to the sale.
TDevolucaoTroca TTrocaMercadoria::DevolucaoDinheiro() {
  try {
    // A balance under 1 ends here without a message, negative ones included: 80 returned against
    // 79.50 of new goods leaves 0.50, and nothing is done.
    if (fVTotal < Currency(1)) return TDevolucaoTroca::Nada;
    if (!Confirmar()) return TDevolucaoTroca::Nada;
    // A limit of 0 or less turns the check off. A balance equal to the limit passes: with a limit
    // of 30, 30 is paid and 30.01 is refused.
    if (fLimiteDespesa > Currency() && fVTotal > fLimiteDespesa) {
      Mensagem("O valor da despesa não deve exceder o Limite de Despesa: R$" + Fixo(fLimiteDespesa) + ".", kCaption,
               MB_ICONERROR);
      return TDevolucaoTroca::AcimaDoLimite;
    }
    const std::vector<TItemVendaDto*> adicionados = AdicionarItensVenda();
    try {
      // The returned quantities and the refund travel in the entry's commit.
      BaixarItensDevolvidos();
      GravarDespesa();
      GeraEntrada();
      // Only the difference went back in cash: the rest of the returned goods pays for the new ones.
      EntregarCredito(fVNovos, 0);
    } catch (...) {
      // Covers a failure of the quantity update or the cash-book insert, which do not roll back by
      // themselves. The sale lives in memory and no rollback reaches it, so its new items are
      // removed by hand before the error goes on.
      fConector.Rollback();
      RetirarItensVenda(adicionados);
      throw;
    }
    Mensagem(std::string("Despesa conta caixa gerado com sucesso.") + kQuebra + "Finalize a Venda Balcão", kCaption,
             MB_ICONINFORMATION);
    return TDevolucaoTroca::Concluida;
  } catch (const std::exception& e) {
    throw Exception(std::string("TfrmTrocaMercadoria:") + kQuebra + e.what());
  }
}
