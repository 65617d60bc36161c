/*
 * Turns what is typed at the counter into items of the sale. LancaProduto splits the entry, looks
 * up the product and works out its quantity, then either leaves it waiting in fProduto for the
 * quantity field or passes it to Adicionar. QuantidadeAlterada and QuantidadeEnter work on that
 * waiting product. Adicionar checks stock, expands kits and adds the items; LancaProdutoManual
 * does its own checks on a product from the entry dialog. Both end in AdicionarItem, which puts
 * the item into the sale before the window gets its row.
 */
#include "sale/lancamento_produto.h"

#include <algorithm>
#include <cctype>

#include "base/config_ini.h"
#include "base/dialogs.h"
#include "base/validation.h"
#include "base/value_helpers.h"
#include "database/sql_helpers.h"
#include "devices/scales/scale_service.h"
#include "entities/calculo.h"
#include "entities/pessoa_dto.h"
#include "platform/db/query.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"
#include "sale/estoque.h"
#include "sale/venda.h"

// The outer join keeps grades that have no stock row; their Estoque comes out null.
const char* const kGradesSql =
    "SELECT g.idGrade AS ID, g.nome AS Nome, eg.estoque AS Estoque\n"
    "  FROM grade g\n"
    "  LEFT JOIN estoque_grade eg ON eg.idGrade = g.idGrade AND eg.idProduto = g.idProduto\n"
    " WHERE g.idProduto = :idProduto\n"
    "   AND (g.idGrade LIKE \"%%\" OR g.nome LIKE \"%%\")\n"
    " ORDER BY g.nome";

namespace {

const char* const kSelecioneGrade = "Selecione uma grade válida para esse produto.";
const char* const kLimiteItem = "O valor do item não deve ultrapassar 999.999,00";
const char* const kLimiteItemManual = "O valor do item nao deve ultrapassar 999.999,00";
// Compared with "greater than", so a line of exactly 999.999,00 is still accepted.
const Currency kValorMaximoItem = Currency(999999);

// A number of the entry, written with the decimal comma and no grouping; nothing otherwise.
std::optional<Currency> TentarNumero(const std::string& texto) {
  std::string t = Trim(texto);
  Currency valor;
  // A point is refused rather than interpreted: "1.500" gives nothing, while "1,5" is read as 1.5.
  if (t.find('.') != std::string::npos) return std::nullopt;
  std::replace(t.begin(), t.end(), ',', '.');
  if (!Currency::TryParse(t, valor)) return std::nullopt;
  return valor;
}

// The same number; EConvertError otherwise.
Currency LerNumero(const std::string& texto) {
  if (const std::optional<Currency> valor = TentarNumero(texto)) return *valor;
  throw EConvertError("'" + texto + "' não é um valor válido");
}

// The quantity field's text with its thousands separators; nothing when it cannot be read. Read without an
// exception: the field is empty for most items.
std::optional<Currency> LerQuantidade(const std::string& texto) {
  std::string t = texto;
  // Points are dropped as grouping before the strict reading: "1.234,5" becomes "1234,5" and then
  // 1234.5.
  std::erase(t, '.');
  return TentarNumero(t);
}

// A quantity as the quantity field takes it: the decimal comma, only the decimals needed.
std::string TextoQuantidade(Currency quantidade) {
  std::string texto = quantidade.ToString();
  // The comma is needed for the way back: LerQuantidade drops points, so a "1.5" left in the field
  // would be read as 15.
  std::replace(texto.begin(), texto.end(), '.', ',');
  return texto;
}

bool SoDigitos(const std::string& texto) {
  // The unsigned char matters, as isdigit is undefined for the negative values accented letters
  // can have. An empty text does not count as digits.
  return !texto.empty() && std::all_of(texto.begin(), texto.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The price of the tier for the quantity; 0 without one.
Currency PrecoVenda(const TProdutoDto& produto, Currency quantidade) {
  const TPrecoDto* preco = produto.GetValorVenda(quantidade);
  return preco ? preco->Valor() : Currency();
}

bool Combustivel(const TProdutoDto& produto) { return UpperCase(produto.Tipo) == "C"; }

std::string Numero(Currency valor, int decimais) {
  return THelperFloat::ToStringF(valor, TFloatFormat::ffNumber, decimais);
}

// Price x quantity to cents: truncated for fuel, rounded otherwise.
Currency TotalItem(const TProdutoDto& produto, Currency preco, Currency quantidade) {
  // A price of 5.999 times 10.5 is 62.9895: 62.98 for fuel, 62.99 for other products.
  const double bruto = static_cast<double>(preco.ToLongDouble() * quantidade.ToLongDouble());
  return Currency::FromDouble(Combustivel(produto) ? TCalculo::Truncamento(bruto, -2)
                                                   : TCalculo::Arredondamento(bruto, -2));
}

enum class TForma { Codigo, Quantidade, Valor, QuantidadeTotal, Etiqueta };

// One typed entry split into its texts; the scale label's digits after the product code.
struct TEntrada {
  TForma Forma = TForma::Codigo;
  std::string Codigo;
  std::string Quantidade;
  std::string Valor;
  std::string Total;
  std::string Digitos;
};

// Splits the entry by its signs without checking the numbers, which LancaProduto does later. "45"
// is a code, "3*45" a quantity and a code, "10,00/45" an amount to spend on a code, and
// "2*45/9,00" a quantity, a code and the total of the line.
TEntrada Analisar(const std::string& texto) {
  TEntrada e;
  const size_t estrela = texto.find('*');
  const size_t barra = texto.find('/');
  // Only thirteen digits make a label: a typed "2*1234/100,00" is as long and must stay a line total.
  if (texto.size() == 13 && texto[0] == '2' && SoDigitos(texto)) {
    // The scale type decides where the code ends. "2012340015007" splits into code 01234 and
    // digits 001500 for type 0, and into 0123 and 4001500 for types 1 and 2. The last digit is
    // left out in both cases.
    const int tipo = TConfigIni::GetInstance().TipoBalanca();
    if (tipo == 0) {
      e.Forma = TForma::Etiqueta;
      e.Codigo = texto.substr(1, 5);
      e.Digitos = texto.substr(6, 6);
      return e;
    }
    if (tipo == 1 || tipo == 2) {
      e.Forma = TForma::Etiqueta;
      e.Codigo = texto.substr(1, 4);
      e.Digitos = texto.substr(5, 7);
      return e;
    }
    // A layout the settings do not know: the label is only a barcode.
  }
  if (estrela != std::string::npos && barra != std::string::npos) {
    e.Forma = TForma::QuantidadeTotal;
    e.Quantidade = texto.substr(0, estrela);
    // With the slash before the star there is no code between them, and the unsigned length would
    // wrap around, so the code stays empty.
    e.Codigo = barra > estrela ? texto.substr(estrela + 1, barra - estrela - 1) : std::string();
    e.Total = texto.substr(barra + 1);
  } else if (barra != std::string::npos) {
    // Here the amount stands before the slash and the code after it, the reverse of the form with
    // a star.
    e.Forma = TForma::Valor;
    e.Valor = texto.substr(0, barra);
    e.Codigo = texto.substr(barra + 1);
  } else if (estrela != std::string::npos) {
    e.Forma = TForma::Quantidade;
    e.Quantidade = texto.substr(0, estrela);
    e.Codigo = texto.substr(estrela + 1);
  } else {
    e.Codigo = texto;
  }
  return e;
}

// The item of a product as the sale takes it, still without its unit value and grade.
std::unique_ptr<TItemVendaDto> NovoItem(const TProdutoDto& p) {
  auto item = std::make_unique<TItemVendaDto>();
  item->IdProduto = p.ID;
  item->DtInclusao = Date();
  item->Tipo = p.Tipo;
  item->Nome = p.nome;
  item->Un = p.un;
  item->PICMS = p.PercentICMS;
  item->CstICMS = p.cstICMS;
  item->Qtde = p.Quantidade;
  item->PComissaoGrupoProdutos = p.Comissao;
  item->CustoUn = p.ValorCusto;
  item->VAquisicao = p.valorAquisicao;
  item->IdEstoque = static_cast<int32_t>(p.IdEstoque);
  item->PesoBruto = p.pesoBruto;
  item->PesoLiquido = p.pesoLiquido;
  item->Promocional = p.promocional;
  return item;
}

// The unit value from the price tier for the item's quantity.
void PrecoDaFaixa(const TProdutoDto& p, TItemVendaDto& item) {
  // Without a tier the item's price is left as it is, and AdicionarItem refuses a unit value that
  // is not above zero.
  if (const TPrecoDto* faixa = p.GetValorVenda(p.Quantidade)) {
    item.IdTabelaPreco = faixa->ID;
    item.ValUn = faixa->Valor();
    item.PComissaoTabelaPreco = faixa->PComissao;
  }
}

}  // namespace

TLancamentoProduto::TLancamentoProduto(IJanelaLancamento& janela, db::TConnection& conector)
    : fJanela(janela), fConector(conector) {}

TLancamentoProduto::~TLancamentoProduto() = default;

// Fuel prices are shown with three decimals and other prices with two; the total has two in both
// cases.
TValoresExibidos TLancamentoProduto::ValoresExibidos(const TProdutoDto& produto) {
  const Currency preco = PrecoVenda(produto, produto.Quantidade);
  return {Numero(preco, Combustivel(produto) ? 3 : 2), Numero(TotalItem(produto, preco, produto.Quantidade), 2)};
}

void TLancamentoProduto::MostrarProduto(const TProdutoDto& produto) {
  const TValoresExibidos valores = ValoresExibidos(produto);
  fJanela.SetNomeProduto(produto.nome);
  fJanela.SetValorUn(valores.ValorUn);
  fJanela.SetTotalItem(valores.TotalItem);
  fJanela.SetUnidade(produto.un);
}

// Also drops the waiting product, so a later QuantidadeEnter reports that none is selected.
void TLancamentoProduto::LimparProduto() {
  fProduto.reset();
  fJanela.SetNomeProduto("");
  fJanela.SetValorUn("0,00");
  fJanela.SetTotalItem("0,00");
  fJanela.SetUnidade("");
}

bool TLancamentoProduto::BloquearEstoque() const {
  // Asks with the same "sale is empty" flag as ConfigurarEstoque.
  return TEstoque::ConfigDaVenda(fConector, fJanela.Venda().GetDados().Itens.IsEmpty()).BloquearEstoqueNegativo;
}

TEstoque& TLancamentoProduto::ConfigurarEstoque() {
  // Settings and promotions are read with the sale's first item; the further items reuse them.
  TEstoque& estoque =
      TEstoque::GetInstanceDaVenda(fJanela.Dono(), fConector, fJanela.Venda().GetDados().Itens.IsEmpty());
  const TVendaDto& venda = fJanela.Venda().GetDados();
  // A sale without an id yet leaves the operation id alone.
  if (venda.IdVenda > 0) estoque.IdOperacao = venda.IdVenda;
  // The customer's own price table wins, but only when the customer has an id and a table;
  // otherwise the window supplies the default.
  estoque.IdTabelaPreco = venda.Cliente && venda.Cliente->Idpessoa() > 0 && venda.Cliente->IdTabelaPreco > 0
                              ? venda.Cliente->IdTabelaPreco
                              : fJanela.TabelaPrecoPadrao(-2);
  estoque.ExibirFracionados = true;
  estoque.ExibirRestaurante = true;
  estoque.Arredondar = fJanela.TipoEmissao() == CFe;
  estoque.ItemDeVenda = true;
  return estoque;
}

// Each early return leaves the state set by Clear and the request to choose a valid grade. Only a
// chosen row sets HasError to false, and then Mensage carries the grade's name, which callers
// store in the item.
TReturnInt64 TLancamentoProduto::SelecionarGrade(int64_t idProduto) {
  TReturnInt64 result;
  result.Clear();
  result.Mensage = kSelecioneGrade;
  if (idProduto <= 0) {
    Mensagem("Informe a ID do produto", fJanela.Caption(), MB_ICONINFORMATION);
    return result;
  }
  TPedidoEscolha pedido;
  pedido.Tipo = TTipoEscolha::teListaAuxiliar;
  pedido.Dono = fJanela.Dono();
  pedido.Conector = &fConector;
  pedido.Titulo = "Lista auxiliar Grades";
  pedido.SQL = kGradesSql;
  pedido.Parametros = {{"idProduto", Variant(idProduto)}};
  const std::optional<TLinhaEscolha> linha = Escolhedor().Criar(pedido)->Escolher();
  if (!linha || linha->Vazia()) return result;
  result.Value = linha->Valor("ID").AsInt64();
  result.Mensage = linha->Valor("Nome").AsString();
  result.HasError = false;
  return result;
}

// What the sale already holds of this grade, to be added to the new quantity when stock is
// checked; the stock table alone is not asked about it.
Currency TLancamentoProduto::QtdeGradeNaVenda(int64_t idGrade) const {
  Currency soma;
  for (const TItemVendaDto* item : fJanela.Venda().GetDados().Itens)
    if (item->IdGrade == idGrade) soma += item->Qtde;
  return soma;
}

bool TLancamentoProduto::VerificarEstoqueGrade(int32_t idGrade, Currency quantidade, Currency qtdeNaVenda) {
  // Runs the check against the waiting product, or without one when fProduto is empty.
  return VerificarGrade(fProduto.get(), idGrade, quantidade, qtdeNaVenda);
}

bool TLancamentoProduto::VerificarGrade(const TProdutoDto* mostrado, int64_t idGrade, Currency quantidade,
                                        Currency qtdeNaVenda) {
  db::TQuery q(fConector, "SELECT estoque FROM estoque_grade WHERE idGrade = :idGrade");
  q.ParamByName("idGrade") = idGrade;
  q.Open();
  // A grade without a stock row, or with a null stock, counts as 0.
  const Currency estoque = q.Eof() || q.IsNull(0) ? Currency() : q.Field(0).AsCurrency();
  bool cobre = true;
  // Stock has to cover the new quantity together with what is in the sale: with 10 in stock, 7 in
  // the sale and 4 more wanted, 11 exceeds 10 and the entry is refused. A null product skips this
  // test and leaves only the one on the quantity argument.
  if (mostrado) cobre = estoque >= mostrado->Quantidade && estoque >= mostrado->Quantidade + qtdeNaVenda;
  cobre = cobre && estoque >= quantidade + qtdeNaVenda;
  if (!cobre)
    Mensagem("Só existem " + Numero(estoque, 3) + " unidades disponíveis dessa grade.", fJanela.Caption(),
             MB_ICONINFORMATION);
  return cobre;
}

// Takes ownership of the item. A missing item, or a price or quantity not above zero, throws; a
// refusal by the sale itself is shown to the operator and returns false.
bool TLancamentoProduto::AdicionarItem(std::unique_ptr<TItemVendaDto> item) {
  if (!item) throw EParamError("O items está em branco.");
  const std::string produto = std::to_string(item->IdProduto) + " - " + item->Nome;
  if (item->ValUn <= Currency())
    throw EParamError("O valor unitário do produto " + produto + " deve ser maior que zero.");
  if (item->Qtde <= Currency()) throw EParamError("O quantidade do produto " + produto + " deve ser maior que zero.");
  // Taken before the move empties the smart pointer, and used only once AddItem has reported
  // success.
  TItemVendaDto* adicionado = item.get();
  const TReturnInteger result = fJanela.Venda().AddItem(std::move(item));
  if (result.HasError) {
    Mensagem(result.Mensage, fJanela.Caption(), MB_ICONINFORMATION);
    return false;
  }
  fJanela.AdicionarLinha(*adicionado, result.Value);
  return true;
}

std::unique_ptr<TListaProdutosDto> TLancamentoProduto::ListaDoProduto(const TProdutoDto& produto, TEstoque* estoque) {
  // A kit becomes the list of its parts. Other products give a list with one copy, so callers can
  // loop over both cases and the original product stays theirs.
  if (produto.Manufatura == "K") return (estoque ? *estoque : ConfigurarEstoque()).GetKit(produto, mmSaida);
  auto lista = std::make_unique<TListaProdutosDto>();
  lista->Add(produto.Clone());
  return lista;
}

// The sale starts with the item about to go in, so an entry refused before leaves no empty sale in progress.
void TLancamentoProduto::IniciarSeVazia() {
  if (fJanela.Venda().GetDados().Itens.IsEmpty()) fJanela.IniciarVenda();
}

// Returns false when nothing went in. A kit stopped part of the way keeps the items already added
// and returns true, but only a complete run clears the entry fields and the waiting product. A
// null estoque means the settings are asked for here.
bool TLancamentoProduto::Adicionar(TProdutoDto& produto, TEstoque* estoque, const std::optional<Currency>& total,
                                   bool campoQuantidade) {
  const std::string caption = fJanela.Caption();
  std::optional<TReturnInt64> grade;
  const bool bloquear = estoque ? estoque->Config().BloquearEstoqueNegativo : BloquearEstoque();
  // Nothing is checked for a kit, or when negative stock is allowed. A product with Manufatura "P"
  // is checked through its composition, other products through their own stock and, for TipoProd
  // 7, also through the chosen grade.
  if (produto.Manufatura != "K" && bloquear) {
    if (produto.Manufatura == "P") {
      if (!VerificarEstoqueComposicao(fConector, std::to_string(produto.ID), produto.Quantidade)) {
        Mensagem("A quantidade de composto excede o estoque de materia prima.", caption, MB_ICONERROR);
        return false;
      }
    } else {
      if (produto.TipoProd == 7) {
        // Kept in a variable so that the loop below can reuse the choice instead of asking the
        // operator twice.
        grade = SelecionarGrade(produto.ID);
        if (grade->HasError) {
          Mensagem(grade->Mensage, caption, MB_ICONERROR);
          return false;
        }
        // The quantity argument is 0 because the product passed along already brings its own.
        if (!VerificarGrade(&produto, grade->Value, Currency(), QtdeGradeNaVenda(grade->Value))) return false;
      }
      if (produto.Estoque < produto.Quantidade) {
        Mensagem("Só existem " + Numero(produto.Estoque, 3) + " unidades disponíveis.", caption, MB_ICONERROR);
        return false;
      }
    }
  }

  std::unique_ptr<TListaProdutosDto> lista = ListaDoProduto(produto, estoque);
  if (!lista || lista->IsEmpty()) return false;
  // Only entries confirmed in the quantity field are held to the limit here.
  if (campoQuantidade && PrecoVenda(produto, produto.Quantidade) * produto.Quantidade > kValorMaximoItem) {
    Mensagem(kLimiteItem, caption, MB_ICONINFORMATION);
    return false;
  }
  // An entry from the quantity field is already on screen, as LancaProduto showed it before
  // waiting.
  if (!campoQuantidade) MostrarProduto(produto);

  bool adicionou = false;
  bool completo = true;
  try {
    for (const TProdutoDto* p : *lista) {
      std::unique_ptr<TItemVendaDto> item = NovoItem(*p);
      // A typed line total sets the unit value by division: "2*45/9,00" gives 9,00 / 2 = 4,50. The
      // price tier is not used then, so its table id and commission are not set either.
      if (total)
        item->ValUn = TCalculo::CalcularQtde(*total, p->Quantidade, tcArredondamento, -2, -2);
      else
        PrecoDaFaixa(*p, *item);
      if (p->TipoProd == 7) {
        // The grade chosen for the stock check holds only for the product itself; a kit's part of
        // this type asks for its own.
        const TReturnInt64 g = grade && p->ID == produto.ID ? *grade : SelecionarGrade(p->ID);
        if (g.HasError) {
          Mensagem(g.Mensage, caption, MB_ICONERROR);
          completo = false;
          break;
        }
        item->IdGrade = g.Value;
        item->Grade = g.Mensage;
      }
      IniciarSeVazia();
      if (!AdicionarItem(std::move(item))) {
        completo = false;
        break;
      }
      adicionou = true;
    }
  } catch (...) {
    // Items added before the exception stay in the sale, so the totals have to include them before
    // it goes on.
    if (adicionou) fJanela.AtualizarTotais();
    throw;
  }
  if (adicionou || completo) fJanela.AtualizarTotais();
  if (!completo) return adicionou;
  if (campoQuantidade) {
    fJanela.SetTextoCodigo("");
    fJanela.SetTextoQuantidade("");
    fJanela.FocarCodigo();
  }
  // When QuantidadeEnter is the caller, produto refers to this very object, so it must not be used
  // after the reset.
  fProduto.reset();
  fJanela.SetUnidade("");
  return true;
}

void TLancamentoProduto::LancaProduto(const std::string& texto) {
  const std::string caption = fJanela.Caption();
  TEntrada e = Analisar(texto);
  TEstoque& estoque = ConfigurarEstoque();
  std::unique_ptr<TProdutoDto> produto;
  // A label that finds nothing is tried again as a plain barcode, so the flag is off for its first
  // look-up. It is set back on the normal and on the throwing path, because the stock object is
  // reused by later look-ups.
  estoque.MensagemProduto = e.Forma != TForma::Etiqueta;
  try {
    produto = estoque.GetSaida(e.Codigo);
  } catch (...) {
    estoque.MensagemProduto = true;
    throw;
  }
  estoque.MensagemProduto = true;
  // The test is on the comma itself, so "1,0*45" is refused as well. Forms without a typed
  // quantity pass, their text being empty.
  if (produto && produto->un == "UN" && e.Quantidade.find(',') != std::string::npos) {
    Mensagem("Produtos com a unidade \"UN\" não podem ser vendidos fracionados.", caption, MB_ICONINFORMATION);
    return;
  }
  // A label also fails when its product has cargaBalanca "N". The whole text is then looked up as
  // a code, and resetting the entry makes the switch below treat it as one. The other forms end
  // here.
  if (!produto || produto->ID == 0 || (e.Forma == TForma::Etiqueta && produto->cargaBalanca == "N")) {
    if (e.Forma != TForma::Etiqueta) return;
    e = TEntrada{};
    e.Codigo = texto;
    produto = estoque.GetSaida(e.Codigo);
    if (!produto || produto->ID == 0) return;
  }

  std::optional<Currency> total;
  const bool fracionado = produto->Fracionado == "S";
  switch (e.Forma) {
    case TForma::Codigo: {
      TBalancaDAZo* balanca = fJanela.Balanca();
      // The state is tested again after the reading: a good weight becomes the quantity, a scale
      // now reported as not configured leaves the product's quantity as it is, and another state
      // shows its message and drops the entry.
      if (produto->un == "KG" && balanca && balanca->GetSituacao() != TTipoSituacao::tsNaoConfigurado) {
        balanca->LerPeso();
        switch (balanca->GetSituacao()) {
          case TTipoSituacao::tsOk: produto->Quantidade = balanca->GetPeso(); break;
          case TTipoSituacao::tsNaoConfigurado: break;
          default: Mensagem(balanca->GetMensagem(), caption, MB_ICONERROR); return;
        }
      } else {
        const std::optional<Currency> campo = LerQuantidade(fJanela.TextoQuantidade());
        // An empty, unreadable or zero field counts as one unit.
        produto->Quantidade = campo && *campo > Currency() ? *campo : Currency(1);
      }
      break;
    }
    case TForma::Quantidade:
      // Unlike the quantity field, a typed quantity that cannot be read throws instead of falling
      // back to 1.
      produto->Quantidade = LerNumero(e.Quantidade);
      if (produto->Quantidade <= Currency()) throw EConvertError("Quantidade inválida.");
      break;
    case TForma::Valor: {
      const Currency valor = LerNumero(e.Valor);
      // The quantity is not known yet, so the tier for quantity 0 gives the price. "10,00/45" at a
      // price of 4,00 gives 2,5 units.
      const Currency preco = PrecoVenda(*produto, Currency());
      // A price of 0 would divide by zero: refused as the scale label refuses it.
      if (preco <= Currency()) {
        Mensagem("O valor unitário deve maior que zero.", "Lança Produto.", MB_ICONERROR);
        return;
      }
      produto->Quantidade =
          TCalculo::CalcularQtde(valor, preco, Combustivel(*produto) ? tcTruncamento : tcArredondamento, -3, -2);
      if (produto->Quantidade <= Currency()) throw EConvertError("Valor inválido.");
      break;
    }
    case TForma::QuantidadeTotal:
      produto->Quantidade = LerNumero(e.Quantidade);
      // The total is only kept here; Adicionar turns it into the unit value.
      total = LerNumero(e.Total);
      if (produto->Quantidade <= Currency() || *total <= Currency()) throw EConvertError("Valor inválido.");
      break;
    case TForma::Etiqueta: {
      // Analisar accepted digits only, at most seven of them, so the conversion can neither fail
      // nor overflow.
      const int64_t n = std::stoll(e.Digitos);
      const int tipo = TConfigIni::GetInstance().TipoBalanca();
      if (!fracionado) {
        // For a product not sold in fractions the digits are whole units: 000003 is 3.
        produto->Quantidade = Currency::FromRaw(n * Currency::kScale);
      } else if (tipo == 1) {
        const Currency preco = PrecoVenda(*produto, Currency());
        if (preco <= Currency()) {
          Mensagem("O valor unitário deve maior que zero.", "Lança Produto.", MB_ICONERROR);
          return;
        }
        produto->Quantidade =
            TCalculo::CalcularQtde(Currency::FromRaw(n * (Currency::kScale / 100)), preco, tcArredondamento, -3, -2);
      } else {
        // The other types carry thousandths of the unit: 001500 is 1,5.
        produto->Quantidade = Currency::FromRaw(n * (Currency::kScale / 1000));
      }
      break;
    }
  }

  // A bare code that ValidarGTIN does not accept is not sold at once: the product waits in
  // fProduto with the quantity field focused until QuantidadeEnter. Barcodes and entries with a
  // quantity, an amount or a label go straight to Adicionar.
  if (e.Forma == TForma::Codigo && !ValidarGTIN(e.Codigo, false)) {
    fProduto = std::move(produto);
    MostrarProduto(*fProduto);
    fJanela.SetTextoCodigo(e.Codigo);
    fJanela.SetTextoQuantidade(TextoQuantidade(fProduto->Quantidade));
    fJanela.FocarQuantidade();
    return;
  }
  Adicionar(*produto, &estoque, total, false);
}

// Follows the typing without messages: text that cannot be read counts as 0 and shows "0,00". The
// total uses the price tier of the new quantity, so it can change by more than the quantity alone.
void TLancamentoProduto::QuantidadeAlterada() {
  if (!fProduto) return;
  const std::optional<Currency> quantidade = LerQuantidade(fJanela.TextoQuantidade());
  fProduto->Quantidade = quantidade.value_or(Currency());
  fJanela.SetTotalItem(quantidade ? ValoresExibidos(*fProduto).TotalItem : "0,00");
}

void TLancamentoProduto::QuantidadeEnter() {
  const std::string caption = fJanela.Caption();
  if (!fProduto) {
    Mensagem("Produto não selecionado.", caption, MB_ICONERROR);
    fJanela.FocarCodigo();
    return;
  }
  // Read again from the field, so the result does not depend on QuantidadeAlterada having run.
  // What was a silent 0 there is refused here.
  fProduto->Quantidade = LerQuantidade(fJanela.TextoQuantidade()).value_or(Currency());
  if (fProduto->Quantidade <= Currency()) {
    Mensagem("Informe a quantidade a ser vendida.", caption, MB_ICONERROR);
    fJanela.FocarQuantidade();
    return;
  }
  Adicionar(*fProduto, nullptr, std::nullopt, true);
}

// Adds a product chosen in the entry dialog, with its surcharge and discount. Returns true as soon
// as one item went in, even if a later part of a kit stopped the loop.
bool TLancamentoProduto::LancaProdutoManual() {
  const std::string caption = fJanela.Caption();
  TVenda& venda = fJanela.Venda();
  const TVendaDto& dados = venda.GetDados();
  TPedidoEntradaManual pedido;
  pedido.Conector = &fConector;
  pedido.Venda = &venda.GetVendaBlo();
  // The same choice of price table as in ConfigurarEstoque, so both ways of entry price a product
  // alike.
  pedido.TabelaPreco = std::to_string(dados.Cliente && dados.Cliente->Idpessoa() > 0 && dados.Cliente->IdTabelaPreco > 0
                                          ? dados.Cliente->IdTabelaPreco
                                          : fJanela.TabelaPrecoPadrao(-2));
  pedido.TipoEmissao = fJanela.TipoEmissao();
  pedido.AlterarValor = true;
  std::optional<TEntradaManual> entrada = fJanela.EntradaManual(pedido);
  if (!entrada || !entrada->Produto) return false;

  TProdutoDto& produto = *entrada->Produto;
  const bool kit = produto.Manufatura == "K";
  // A kit's own quantity and price are not required to be above zero; its parts are what get sold,
  // and AdicionarItem tests each one it receives.
  if (!kit) {
    if (produto.Quantidade <= Currency()) {
      Mensagem("Quantidade inválida.", caption, MB_ICONERROR);
      return false;
    }
    if (PrecoVenda(produto, produto.Quantidade) <= Currency()) {
      Mensagem("Valor inválido.", caption, MB_ICONERROR);
      return false;
    }
  }
  std::unique_ptr<TListaProdutosDto> lista = ListaDoProduto(produto, nullptr);
  if (!lista || lista->IsEmpty()) return false;
  if (PrecoVenda(produto, produto.Quantidade) * produto.Quantidade > kValorMaximoItem) {
    Mensagem(kLimiteItemManual, caption, MB_ICONINFORMATION);
    return false;
  }
  MostrarProduto(produto);

  const bool bloquear = BloquearEstoque();
  bool adicionou = false;
  try {
    for (const TProdutoDto* p : *lista) {
      std::unique_ptr<TItemVendaDto> item = NovoItem(*p);
      PrecoDaFaixa(*p, *item);
      if (!kit) {
        // A kit would repeat the same surcharge and discount on each of its parts, so they go only
        // to a single product.
        item->VAcrescimo = entrada->ValorAcrescimo;
        item->VDesconto = entrada->ValorDesconto;
      }
      if (p->TipoProd == 7) {
        const TReturnInt64 g = SelecionarGrade(item->IdProduto);
        if (g.HasError) {
          Mensagem(g.Mensage, caption, MB_ICONERROR);
          break;
        }
        // The product argument is null here because the item's own quantity is the one to test.
        if (bloquear && !VerificarGrade(nullptr, g.Value, item->Qtde, QtdeGradeNaVenda(g.Value))) break;
        item->IdGrade = g.Value;
        item->Grade = g.Mensage;
      }
      IniciarSeVazia();
      if (!AdicionarItem(std::move(item))) break;
      adicionou = true;
    }
  } catch (...) {
    // As in Adicionar, items already in the sale have to show in the totals before the exception
    // goes on.
    if (adicionou) fJanela.AtualizarTotais();
    throw;
  }
  fJanela.AtualizarTotais();
  return adicionou;
}

// Only writes the chosen product's id into the code field; nothing is added until that entry is
// launched.
void TLancamentoProduto::PesquisarProduto() {
  const std::string texto = fJanela.TextoCodigo();
  std::unique_ptr<TProdutoDto> produto = ConfigurarEstoque().GetSaida("");
  if (!produto || produto->ID == 0) return;
  const std::string chave = std::to_string(produto->ID);
  // What was typed before a star, or the whole text without one, is kept as the quantity: "3" or
  // "3*" with product 45 gives "3*45", and an empty field gives "45".
  fJanela.SetTextoCodigo(texto.empty() ? chave : texto.substr(0, texto.find('*')) + "*" + chave);
  fJanela.FocarCodigo();
}
