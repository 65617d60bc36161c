#include "sale/estoque.h"

#include <algorithm>
#include <charconv>

#include "base/dialogs.h"
#include "base/value_helpers.h"
#include "database/connection_factory.h"
#include "database/sql_helpers.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"

namespace {

std::unique_ptr<TEstoque>& Instancia() {
  static std::unique_ptr<TEstoque> instancia;
  return instancia;
}

// A text that reads as a whole number of 64 bits, zero or more.
std::optional<int64_t> ChaveNumerica(const std::string& texto) {
  int64_t valor = 0;
  const char* fim = texto.data() + texto.size();
  const auto [p, erro] = std::from_chars(texto.data(), fim, valor);
  if (texto.empty() || erro != std::errc() || p != fim || valor < 0) return std::nullopt;
  return valor;
}

// The columns both look-ups share, under the captions the list shows and the copy reads.
const char* const kColunasComuns =
    "SELECT p.idProduto AS `Id. Produto`, g.Tipo, g.tpFracionado, p.codBarras AS `Cod. Barras`, p.nome AS Nome,\n"
    "       p.un AS `Unid.`, pe.estoque AS Estoque, ";

const char* const kStockLocationSql =
    "SELECT idEstoque AS ID, descricao AS Estoque FROM estoque\n"
    " WHERE status = 'A' AND (idEstoque LIKE \"%%\" OR descricao LIKE \"%%\")\n"
    " ORDER BY idEstoque";

// Products named by their keys are read through the primary key: left to itself, the optimiser may start from
// the one product group a shop has and read every product of it.
const char* const kDeProdutosPorChave = "  FROM produtos p FORCE INDEX (PRIMARY)\n";

// The products a number names, by main barcode, extra barcode and key, each found once from a row of one, and
// each read in a row of its own: its main barcode's product first, else its extra barcode's, else its key's,
// with how many of the others named in that row are another product. Every product named comes as a row whatever
// its state and group, so the caller tells one answer (every row the same product, naming no other) before it
// checks that product's conditions on the row. Subqueries picking the one product cost the server twice these
// joins.
const char* const kOutrosProdutos =
    "     , COALESCE(ob.idProduto <> p.idProduto, 0) + COALESCE(opb.idProduto <> p.idProduto, 0)\n"
    "       + COALESCE(ok.idProduto <> p.idProduto, 0) AS Outros\n";
const char* const kDeProdutosNomeados =
    "  FROM (SELECT 1) um\n"
    "  LEFT JOIN produtos ob ON ob.codBarras = :codBusca\n"
    "  LEFT JOIN produtos_barras opb ON opb.codBarras = :codBusca\n"
    "  LEFT JOIN produtos ok ON ok.idProduto = :idBusca\n"
    " INNER JOIN produtos p ON p.idProduto = COALESCE(ob.idProduto, opb.idProduto, ok.idProduto)\n";

// The same read from the main barcode's index: another product with that barcode comes as another row, so only
// the key and the extra barcodes are joined. It costs the server less than the statement above, and finds
// nothing when the number is only a key or an extra barcode.
const char* const kOutrosPorBarras = "     , (ok.idProduto IS NOT NULL) + (opb.idProduto IS NOT NULL) AS Outros\n";
const char* const kDePorBarras =
    "  FROM produtos p\n"
    "  LEFT JOIN produtos ok ON ok.idProduto = :idBusca AND ok.idProduto <> p.idProduto\n"
    "  LEFT JOIN produtos_barras opb ON opb.codBarras = :codBusca AND opb.idProduto <> p.idProduto\n";

// Numbers this long are read first as a main barcode (GTIN-8 and up); shorter ones are mostly keys and scale codes.
constexpr size_t kDigitosDeBarras = 8;

std::string DeProdutos(bool porBarras, bool provavel, bool porChave) {
  if (porBarras) return std::string(kOutrosPorBarras) + kDePorBarras;
  if (provavel) return std::string(kOutrosProdutos) + kDeProdutosNomeados;
  return porChave ? kDeProdutosPorChave : "  FROM produtos p\n";
}

std::unique_ptr<TPrecoDto> Faixa(Currency valor) {
  auto preco = std::make_unique<TPrecoDto>();
  preco->SetValor(valor);
  preco->QtdeMinima = 0;
  return preco;
}

void Copiar(const TLinhaEscolha& l, TProdutoDto& p) {
  auto texto = [&](const char* nome) { return l.Valor(nome).AsString(); };
  auto valor = [&](const char* nome) { return l.Valor(nome).AsCurrency(); };
  p.ID = l.Valor("Id. Produto").AsInt64();
  p.idgrupoProduto = l.Valor("Id. Grupo").AsInteger();
  p.nome = texto("Nome");
  p.ncm = texto("NCM");
  p.Origem = texto("Origem");
  p.cstICMS = texto("CST ICMS");
  p.cstIPI = texto("CST IPI");
  p.cstPIS = texto("CST PIS");
  p.cstCOFINS = texto("CST COFINS");
  p.Estoque = valor("Estoque");
  p.IAT = texto("Arred/Trunc");
  p.pesoLiquido = valor("Peso Líquido");
  p.pesoBruto = valor("Peso Bruto");
  p.PercentAgrICMSST = valor("% Agr. ICMS ST");
  p.PercentICMS = valor("% ICMS");
  p.PercentICMSST = valor("% ICMS ST");
  p.PercentPIS = valor("% PIS");
  p.PercentRedICMS = valor("% Red. ICMS");
  p.PercentRedICMSST = valor("% Red. ICMS ST");
  p.PercentCOFINS = valor("% COFINS");
  p.referencia = texto("Referência");
  p.Tipo = texto("Tipo");
  p.Comissao = valor("Comissão");
  p.Fracionado = texto("tpFracionado");
  p.Manufatura = texto("Manufatura");
  p.TipoProd = l.Valor("Tipo Prod.").AsInteger();
  p.un = texto("Unid.");
  p.valorAquisicao = valor("valAquisicao");
  p.valorCompra = valor("valCompra");
  p.ValorCusto = valor("custo");
  p.CodigoANP = texto("Cod. ANP");
  p.pGLP = valor("% GLP");
  p.pGNn = valor("% GNn");
  p.pGNi = valor("% GNi");
  p.CODIF = texto("Cod. CODIF");
  p.controleNumSerie = texto("Controle Num. Série") == "S";
  p.controleLote = texto("Controle Lote") == "S";
  p.cargaBalanca = texto("cargaBalanca");
  if (l.Tem("% IPI")) p.PercentIPI = valor("% IPI");
  p.ListaPrecos.Add(Faixa(valor("Preço")));
}

}  // namespace

TEstoque::TEstoque() { throw Exception("Para obter uma Venda invoque o método GetIntance"); }

TEstoque::TEstoque(TPrivado) {
  try {
    fPromocao = std::make_unique<TPromocao>();
  } catch (...) {
    ReraiseWithPrefix("TEstoque.PrivateCreate: ");
  }
}

TEstoque::~TEstoque() = default;

void TEstoque::Ler(db::TConnection& Conector) {
  const uint64_t geracao = GeracaoConfig();
  const std::vector<Variant> v = GetConfigs("InfoGeral",
                                            {{"ModoVenda", Variant(0)},
                                             {"idEstoquePadraoVenda", Variant("")},
                                             {"OtimizarListaProdutos", Variant(false)},
                                             {"BloquearEstoqueNegativo", Variant(true)}},
                                            Conector);
  fConfig.ModoVenda = static_cast<TModoPreco>(THelperString::ToIntegerDef(v[0].AsString()));
  fConfig.IdEstoquePadraoVenda = THelperString::ToIntegerDef(v[1].AsString());
  fConfig.OtimizarListaProdutos = v[2].AsBoolean();
  fConfig.BloquearEstoqueNegativo = v[3].AsBoolean();
  ModoVenda = fConfig.ModoVenda;
  fPromocao->GetPromocao(Conector);
  fLocalUnico.reset();
  fLidaEm = &Conector;
  fGeracaoLida = geracao;
}

bool TEstoque::Desatualizada(const db::TConnection& Conector) const {
  return fLidaEm != &Conector || fGeracaoLida != GeracaoConfig();
}

void TEstoque::Reiniciar(TDonoJanela* AOwner, db::TConnection& Conector) {
  fConector = &Conector;
  this->AOwner = AOwner;
  ModoVenda = fConfig.ModoVenda;
  IdTabelaEstoque = -1;
  IdTabelaPreco = -1;
  IdOperacao = -1;
  Manufatura = tmTodos;
  ExibirFracionados = true;
  ExibirRestaurante = true;
  MensagemProduto = true;
  Arredondar = false;
  ItemDeVenda = false;
}

TEstoque& TEstoque::GetInstance(TDonoJanela* AOwner, db::TConnection& Conector) {
  return GetInstanceDaVenda(AOwner, Conector, true);
}

TEstoque& TEstoque::GetInstanceDaVenda(TDonoJanela* AOwner, db::TConnection& Conector, bool novaVenda) {
  try {
    if (!Instancia()) Instancia().reset(new TEstoque(TPrivado{}));
    TEstoque& e = *Instancia();
    if (novaVenda || e.Desatualizada(Conector)) e.Ler(Conector);
    e.Reiniciar(AOwner, Conector);
    return e;
  } catch (...) {
    ReraiseWithPrefix("TEstoque.GetInstance: ");
  }
}

const TConfigEstoque& TEstoque::ConfigDaVenda(db::TConnection& Conector, bool novaVenda) {
  try {
    if (!Instancia()) Instancia().reset(new TEstoque(TPrivado{}));
    TEstoque& e = *Instancia();
    if (novaVenda || e.Desatualizada(Conector)) e.Ler(Conector);
    return e.fConfig;
  } catch (...) {
    ReraiseWithPrefix("TEstoque.GetInstance: ");
  }
}

TEstoque& TEstoque::GetInstance(TDonoJanela* AOwner) {
  return GetInstance(AOwner, TConnectionFactory::GetInstance());
}

void TEstoque::DeleteInstance() {
  try {
    Instancia().reset();
  } catch (...) {
  }
}

db::TConnection& TEstoque::Conector() const {
  if (!fConector) throw EPropertyError("TEstoque: sem conexão.");
  return *fConector;
}

std::optional<int32_t> TEstoque::EscolherEstoque() {
  if (IdTabelaEstoque != -1) return IdTabelaEstoque;
  if (fConfig.IdEstoquePadraoVenda > 0) return fConfig.IdEstoquePadraoVenda;
  if (fLocalUnico) return *fLocalUnico;

  TPedidoEscolha pedido;
  pedido.Tipo = TTipoEscolha::teTabelaEstoque;
  pedido.Dono = AOwner;
  pedido.Conector = &Conector();
  pedido.Titulo = "Tabela de Estoque";
  pedido.SQL = kStockLocationSql;
  std::unique_ptr<IEscolha> picker = Escolhedor().Criar(pedido);
  const std::vector<TLinhaEscolha> linhas = picker->Abrir();
  if (linhas.size() == 1) {
    fLocalUnico = linhas.front().Valor("ID").AsInteger();
    return *fLocalUnico;
  }
  const std::optional<TLinhaEscolha> escolhida = picker->Escolher();
  if (!escolhida) return std::nullopt;
  IdTabelaEstoque = escolhida->Valor("ID").AsInteger();
  return IdTabelaEstoque;
}

std::vector<int64_t> TEstoque::ChavesDaBusca(const std::string& texto) const {
  const std::optional<int64_t> chave = ChaveNumerica(texto);
  if (!chave) return {};
  // The products a number names, found before the wide query: as a derived table joined to it, the three
  // sources cost the server several times the query itself.
  std::vector<int64_t> chaves;
  db::TQuery q(Conector(),
               "SELECT k.idProduto FROM produtos k WHERE k.idProduto = :idBusca\n"
               "UNION ALL SELECT b.idProduto FROM produtos b WHERE b.codBarras = :codBusca\n"
               "UNION ALL SELECT pb.idProduto FROM produtos_barras pb WHERE pb.codBarras = :codBusca");
  q.ParamByName("idBusca") = *chave;
  q.ParamByName("codBusca") = texto;
  q.Open();
  for (; !q.Eof(); q.Next()) chaves.push_back(q.Field(0).AsInt64());
  std::sort(chaves.begin(), chaves.end());
  chaves.erase(std::unique(chaves.begin(), chaves.end()), chaves.end());
  // A number that names nothing still looks for its key, which then finds no row.
  if (chaves.empty()) chaves.push_back(*chave);
  return chaves;
}

std::string TEstoque::Condicoes(const TBusca& busca, bool subTipo) const {
  std::string sql;
  const bool numero = busca.provavel || !busca.chaves.empty();
  // A number's one-product statements leave every condition to Aceita: only the number names their rows.
  if (busca.porBarras) return " WHERE p.codBarras = :codBusca\n";
  if (busca.provavel) return "";
  if (numero) {
    // The key, the main barcode or an extra barcode (ChavesDaBusca): the primary key's values.
    sql += " WHERE p.idProduto IN (";
    for (size_t i = 0; i < busca.chaves.size(); ++i) sql += (i ? ", :chave" : ":chave") + std::to_string(i);
    sql += ")\n   AND p.status = 'A'\n";
  } else {
    sql += " WHERE p.status = 'A'\n";
  }
  if (subTipo) sql += "   AND g.SubTipo IN ('00', '04', '09', '99')\n";
  if (!ExibirRestaurante) sql += "   AND COALESCE(g.tpRestaurante, '') <> 'S'\n";
  if (!ExibirFracionados) sql += "   AND COALESCE(g.tpFracionado, '') <> 'S'\n";
  if (Manufatura != tmTodos) sql += "   AND p.tpManufatura = :manufatura\n";
  if (!busca.texto.empty() && !numero) sql += "   AND p.nome LIKE :nomeBusca\n";
  return sql;
}

bool TEstoque::Aceita(const TLinhaEscolha& linha, bool subTipo) const {
  // As the server compares them: without letter case; a product without a group has none of its columns.
  auto igual = [&](const char* coluna, std::string_view valor) {
    return SameText(linha.Valor(coluna).AsString(), valor);
  };
  if (!igual("status", "A")) return false;
  if (subTipo && !igual("SubTipo", "00") && !igual("SubTipo", "04") && !igual("SubTipo", "09") &&
      !igual("SubTipo", "99"))
    return false;
  if (!ExibirRestaurante && igual("tpRestaurante", "S")) return false;
  if (!ExibirFracionados && igual("tpFracionado", "S")) return false;
  return Manufatura == tmTodos || igual("Manufatura", kCodigosManufatura[Manufatura]);
}

std::string TEstoque::SqlSaida(const TBusca& busca) const {
  // The one-product statement's row is only copied into the product, never listed: it leaves out the columns
  // only the list shows (barcode, brand, group name, stock location), and with them two joins the server would
  // plan at every item. Its conditions are checked on the row (Aceita): conditions on the joined group cost the
  // server more than its columns.
  const bool listada = !busca.provavel;
  const char* const preco = Arredondar ? "ROUND(p.valVenda, 2)" : "p.valVenda";
  std::string sql = "SELECT p.idProduto AS `Id. Produto`, g.Tipo, g.tpFracionado, ";
  if (listada) sql += "p.codBarras AS `Cod. Barras`, ";
  sql += "p.nome AS Nome,\n       p.un AS `Unid.`, pe.estoque AS Estoque, ";
  sql += preco;
  if (!listada && ItemDeVenda) {
    // What NovoItem and the counter's checks read.
    sql +=
        " AS `Preço`, g.idgrupoProduto AS `Id. Grupo`, g.comissaoVenda AS `Comissão`,\n"
        "       p.cstICMS AS `CST ICMS`, p.pICMS AS `% ICMS`, p.tpManufatura AS Manufatura,\n"
        "       p.tipoProd AS `Tipo Prod.`, p.pesoLiquido AS `Peso Líquido`, p.pesoBruto AS `Peso Bruto`,\n"
        "       p.valAquisicao, p.custo, p.cargaBalanca";
  } else {
    sql += listada ? " AS `Preço`, m.descricao AS Marca,\n       g.idgrupoProduto AS `Id. Grupo`, g.descricao AS Grupo,"
                   : " AS `Preço`,\n       g.idgrupoProduto AS `Id. Grupo`,";
    sql += " p.referencia AS `Referência`,\n       p.pesoLiquido AS `Peso Líquido`, p.pesoBruto AS `Peso Bruto`,";
    if (listada) sql += " e.descricao AS `Est. Origem`,";
    sql +=
        "\n       g.comissaoVenda AS `Comissão`, p.ncm AS NCM, p.origem AS Origem, p.cstICMS AS `CST ICMS`,\n"
        "       p.pRedICMS AS `% Red. ICMS`, p.pICMS AS `% ICMS`, p.pAgrICMSST AS `% Agr. ICMS ST`,\n"
        "       p.pRedICMSST AS `% Red. ICMS ST`, p.pICMSST AS `% ICMS ST`, p.cstIPI AS `CST IPI`, p.pIPI AS `% IPI`,\n"
        "       p.cstPIS AS `CST PIS`, p.pPIS AS `% PIS`, p.tpManufatura AS Manufatura, p.tipoProd AS `Tipo Prod.`,\n"
        "       p.cstCOFINS AS `CST COFINS`, p.pCOFINS AS `% COFINS`,";
    if (listada) sql += " e.idEstoque,";
    sql +=
        " p.iat AS `Arred/Trunc`,\n"
        "       p.valAquisicao, p.valCompra, p.custo, p.comb_cProdANP AS `Cod. ANP`, p.comb_pGLP AS `% GLP`,\n"
        "       p.comb_pGNn AS `% GNn`, p.comb_pGNi AS `% GNi`, p.comb_CODIF AS `Cod. CODIF`,\n"
        "       p.controleNumSerie AS `Controle Num. Série`, p.controleLote AS `Controle Lote`, p.cargaBalanca";
  }
  if (!listada) sql += ", p.status, g.SubTipo, g.tpRestaurante";
  sql += "\n";
  sql += DeProdutos(busca.porBarras, busca.provavel, !busca.chaves.empty());
  sql += "  LEFT JOIN grupo_produtos g ON g.idgrupoProduto = p.idgrupoProduto\n";
  if (listada) sql += "  LEFT JOIN marcas m ON m.idMarca = p.idMarca\n";
  if (gEstoquePorLocal) {
    sql += " INNER JOIN estoque_multiplo pe ON pe.idProduto = p.idProduto AND pe.idEstoque = :idEstoque\n";
    if (listada) sql += "  LEFT JOIN estoque e ON e.idEstoque = pe.idEstoque\n";
  } else {
    sql += "  LEFT JOIN produtos_estoque pe ON pe.idProduto = p.idProduto\n";
    if (listada) sql += "  LEFT JOIN estoque e ON e.idEstoque = :idEstoque\n";
  }
  sql += Condicoes(busca, true);
  // The list's own search looks in these columns ("%%" is where its text goes); a row never listed needs none.
  if (listada)
    sql +=
        "   AND (p.idProduto LIKE \"%%\" OR p.nome LIKE \"%%\" OR p.codBarras LIKE \"%%\"\n"
        "        OR p.referencia LIKE \"%%\" OR g.descricao LIKE \"%%\")\n";
  return sql;
}

std::string TEstoque::SqlEntrada(const TBusca& busca) const {
  std::string sql = kColunasComuns;
  sql +=
      "p.valCompra AS `Preço`, 0 AS `Comissao Tabela`, m.descricao AS Marca,\n"
      "       g.idgrupoProduto AS `Id. Grupo`, g.descricao AS Grupo, p.referencia AS `Referência`,\n"
      "       p.pesoLiquido AS `Peso Líquido`, p.pesoBruto AS `Peso Bruto`, e.descricao AS `Est. Origem`,\n"
      "       g.comissaoVenda AS `Comissão`, p.ncm AS NCM, p.origemEnt AS Origem, p.cstICMSEnt AS `CST ICMS`,\n"
      "       p.pRedICMSEnt AS `% Red. ICMS`, p.pICMSEnt AS `% ICMS`, p.pAgrICMSSTEnt AS `% Agr. ICMS ST`,\n"
      "       p.pRedICMSSTEnt AS `% Red. ICMS ST`, p.pICMSSTEnt AS `% ICMS ST`, p.cstIPIEnt AS `CST IPI`,\n"
      "       p.pIPIEnt AS `% IPI`, p.cstPISEnt AS `CST PIS`, p.pPISEnt AS `% PIS`, p.tpManufatura AS Manufatura,\n"
      "       p.tipoProd AS `Tipo Prod.`, p.cstCOFINSEnt AS `CST COFINS`, p.pCOFINSEnt AS `% COFINS`, e.idEstoque,\n"
      "       p.iat AS `Arred/Trunc`, p.valAquisicao, p.valCompra, p.custo, p.comb_cProdANP AS `Cod. ANP`,\n"
      "       p.comb_pGLP AS `% GLP`, p.comb_pGNn AS `% GNn`, p.comb_pGNi AS `% GNi`, p.comb_CODIF AS `Cod. CODIF`,\n"
      "       p.controleNumSerie AS `Controle Num. Série`, p.controleLote AS `Controle Lote`, p.cargaBalanca";
  sql += busca.provavel ? ", p.status, g.tpRestaurante\n" : "\n";
  sql += DeProdutos(busca.porBarras, busca.provavel, !busca.chaves.empty());
  sql +=
      "  LEFT JOIN grupo_produtos g ON g.idgrupoProduto = p.idgrupoProduto\n"
      "  LEFT JOIN marcas m ON m.idMarca = p.idMarca\n"
      "  LEFT JOIN ncm n ON n.codNcm = p.ncm\n";
  sql += gEstoquePorLocal
             ? " INNER JOIN estoque_multiplo pe ON pe.idProduto = p.idProduto AND pe.idEstoque = :idEstoque\n"
               "  LEFT JOIN estoque e ON e.idEstoque = pe.idEstoque\n"
             : "  LEFT JOIN produtos_estoque pe ON pe.idProduto = p.idProduto\n"
               "  LEFT JOIN estoque e ON e.idEstoque = :idEstoque\n";
  sql += Condicoes(busca, false);
  if (!busca.provavel)
    sql +=
        "   AND (p.idProduto LIKE \"%%\" OR g.tipo LIKE \"%%\" OR p.nome LIKE \"%%\" OR g.descricao LIKE \"%%\"\n"
        "        OR m.descricao LIKE \"%%\" OR p.codBarras LIKE \"%%\" OR p.referencia LIKE \"%%\" OR p.un LIKE "
        "\"%%\"\n"
        "        OR p.valVenda LIKE \"%%\" OR pe.estoque LIKE \"%%\" OR p.cstICMS LIKE \"%%\" OR p.cstIPIEnt LIKE "
        "\"%%\"\n"
        "        OR p.pRedICMS LIKE \"%%\" OR p.pICMS LIKE \"%%\" OR p.pAgrICMSST LIKE \"%%\" OR p.pRedICMSST LIKE "
        "\"%%\"\n"
        "        OR p.pICMSST LIKE \"%%\" OR p.cstPIS LIKE \"%%\" OR p.pPIS LIKE \"%%\" OR p.cstCOFINS LIKE \"%%\"\n"
        "        OR p.pCOFINS LIKE \"%%\" OR p.pIPIEnt LIKE \"%%\" OR p.comb_cProdANP LIKE \"%%\"\n"
        "        OR p.comb_CODIF LIKE \"%%\")\n";
  return sql;
}

std::vector<std::pair<std::string, Variant>> TEstoque::Parametros(const TBusca& busca, int32_t estoque) const {
  std::vector<std::pair<std::string, Variant>> p;
  p.emplace_back("idEstoque", Variant(estoque));
  if (Manufatura != tmTodos && !busca.provavel) p.emplace_back("manufatura", Variant(kCodigosManufatura[Manufatura]));
  if (busca.texto.empty()) return p;
  if (busca.provavel) {
    p.emplace_back("idBusca", Variant(busca.chaves.front()));
    p.emplace_back("codBusca", Variant(busca.texto));
  } else if (!busca.chaves.empty()) {
    for (size_t i = 0; i < busca.chaves.size(); ++i)
      p.emplace_back("chave" + std::to_string(i), Variant(busca.chaves[i]));
  } else {
    p.emplace_back("nomeBusca", Variant("%" + EscaparLike(busca.texto) + "%"));
  }
  return p;
}

TPedidoEscolha TEstoque::Pedido(const std::string& sql, const TBusca& busca, int32_t estoque) const {
  TPedidoEscolha pedido;
  pedido.Dono = AOwner;
  pedido.Conector = &Conector();
  pedido.Titulo = "Lista auxiliar de produtos";
  // One product's rows are never listed: their order decides nothing.
  pedido.SQL = busca.provavel ? sql : sql + " ORDER BY p.idProduto";
  pedido.Parametros = Parametros(busca, estoque);
  // The one-product statement of a sale names no stock location unless its stock is kept per location.
  if (pedido.SQL.find(":idEstoque") == std::string::npos)
    std::erase_if(pedido.Parametros, [](const auto& p) { return p.first == "idEstoque"; });
  pedido.EmBranco = fConfig.OtimizarListaProdutos;
  pedido.RealcarEstoqueZero = true;
  pedido.Ocultos = {"valAquisicao", "valCompra", "custo", "tpFracionado", "idEstoque", "cargaBalanca"};
  if (busca.provavel) pedido.Ocultos.insert(pedido.Ocultos.end(), {"Outros", "status", "SubTipo", "tpRestaurante"});
  return pedido;
}

std::vector<TLinhaEscolha> TEstoque::Provaveis(const std::string& sql, const TBusca& busca, int32_t estoque) {
  return Escolhedor().Criar(Pedido(sql, busca, estoque))->Abrir();
}

std::unique_ptr<TProdutoDto> TEstoque::Procurar(const std::string& texto, int32_t estoque, bool saida) {
  auto sql = [&](const TBusca& busca) { return saida ? SqlSaida(busca) : SqlEntrada(busca); };
  // Most numbers name one product: read in one statement, checked there to be the only one. Any other answer
  // (none, several, or one the filters leave out) is looked for in full. A long number is read first through the
  // main barcode's index; when that finds no product, through the key's statement, which also finds the key and
  // the extra barcodes.
  if (const std::optional<int64_t> chave = ChaveNumerica(texto)) {
    for (const bool porBarras : {texto.size() >= kDigitosDeBarras, false}) {
      const TBusca provavel{texto, {*chave}, true, porBarras};
      std::vector<TLinhaEscolha> linhas = Provaveis(sql(provavel), provavel, estoque);
      const auto recusada = [&](const TLinhaEscolha& l) { return !Aceita(l, saida); };
      // The main barcode's rows are the products of that barcode, the others named only counted: one its
      // conditions leave out is not found. The key's statement reads every product named in a row of its own,
      // whatever its conditions: one answer first, then its conditions.
      if (porBarras) std::erase_if(linhas, recusada);
      const int64_t primeiro = linhas.empty() ? 0 : linhas.front().Valor("Id. Produto").AsInt64();
      const bool umProduto = !linhas.empty() && std::all_of(linhas.begin(), linhas.end(), [&](const TLinhaEscolha& l) {
        return l.Valor("Id. Produto").AsInt64() == primeiro && l.Valor("Outros").AsInt64() == 0;
      });
      if (!porBarras) std::erase_if(linhas, recusada);
      if (umProduto && !linhas.empty()) {
        auto produto = std::make_unique<TProdutoDto>(Conector());
        Copiar(linhas.front(), *produto);
        return produto;
      }
      if (!linhas.empty() || !porBarras) break;
    }
  }
  const TBusca busca{texto, ChavesDaBusca(texto), false};
  return ListaProdutos(sql(busca), busca, estoque);
}

std::unique_ptr<TProdutoDto> TEstoque::ListaProdutos(const std::string& sql, const TBusca& busca, int32_t estoque) {
  auto produto = std::make_unique<TProdutoDto>(Conector());
  std::unique_ptr<IEscolha> lista = Escolhedor().Criar(Pedido(sql, busca, estoque));

  std::optional<TLinhaEscolha> linha;
  if (!busca.texto.empty()) {
    std::vector<TLinhaEscolha> linhas = lista->Abrir();
    if (linhas.empty()) {
      if (MensagemProduto) Mensagem("ID ou código de barras inexistente!", "Aviso", MB_ICONERROR);
      return produto;
    }
    if (linhas.size() == 1)
      linha = std::move(linhas.front());
    else
      linha = lista->Escolher();
  } else {
    linha = lista->Escolher();
  }
  if (!linha || linha->Vazia()) return produto;
  Copiar(*linha, *produto);
  return produto;
}

std::unique_ptr<TProdutoDto> TEstoque::GetSaida(const std::string& IdProduto) {
  if (ModoVenda != mvVarejo && ModoVenda != mvAtacado && ModoVenda != mvAtacarejo)
    throw Exception("Defina um modo de operação em Manutenção >> Configurações livres >> Venda >> Modo de venda.");
  const std::string texto = Trim(IdProduto);
  const std::optional<int32_t> estoque = EscolherEstoque();
  if (!estoque) return std::make_unique<TProdutoDto>(Conector());
  std::unique_ptr<TProdutoDto> produto = Procurar(texto, *estoque, true);
  if (produto->ID == 0) return produto;
  produto->IdEstoque = *estoque;
  if (ModoVenda != mvAtacarejo && fPromocao->VerificarPromocao(produto->ID)) {
    produto->ListaPrecos.Clear();
    produto->ListaPrecos.Add(Faixa(fPromocao->ValorVenda));
    produto->promocional = "S";
  }
  return produto;
}

std::unique_ptr<TProdutoDto> TEstoque::GetEntrada(const std::string& IdProduto) {
  const std::string texto = Trim(IdProduto);
  const std::optional<int32_t> estoque = EscolherEstoque();
  if (!estoque) return std::make_unique<TProdutoDto>(Conector());
  std::unique_ptr<TProdutoDto> produto = Procurar(texto, *estoque, false);
  if (produto->ID != 0) produto->IdEstoque = *estoque;
  return produto;
}

std::unique_ptr<TListaProdutosDto> TEstoque::GetKit(const TProdutoDto& Produto, TModoMov ModoNFe) {
  auto lista = std::make_unique<TListaProdutosDto>();
  struct TComponente {
    int64_t id;
    Currency qtde;
  };
  std::vector<TComponente> composicao;
  {
    db::TQuery q(Conector(), "SELECT idComponente, qtde FROM composicao WHERE idComposto = :id ORDER BY idComposicao");
    q.ParamByName("id") = Produto.ID;
    q.Open();
    for (; !q.Eof(); q.Next()) composicao.push_back({q.Field(0).AsInt64(), q.Field(1).AsCurrency()});
  }
  if (ModoNFe == mmEntrada || Produto.Manufatura != "K" || composicao.empty()) {
    lista->Add(Produto.Clone());
    return lista;
  }

  Currency kits = Produto.Quantidade;
  while (kits <= Currency(0)) {
    std::string resposta;
    if (!DialogProvider().InputQueryNumero("Lançamento de Kit.", "Informe a Quantidade de Kits: ", resposta))
      return lista;
    kits = THelperString::ToCurrency(resposta);
  }

  const bool bloquear = ConfigDaVenda(Conector(), false).BloquearEstoqueNegativo;
  for (const TComponente& c : composicao) {
    std::unique_ptr<TProdutoDto> componente = GetSaida(std::to_string(c.id));
    // A component that is no longer found cannot be launched: the kit is refused as a whole.
    if (componente->ID == 0) {
      lista->Clear();
      return lista;
    }
    componente->Quantidade = kits * c.qtde;
    if (bloquear) {
      std::string erro;
      if (componente->Manufatura == "P") {
        if (!VerificarEstoqueComposicao(Conector(), std::to_string(componente->ID), componente->Quantidade))
          erro = "A quantidade de composto excede o estoque de materia prima.";
      } else if (componente->Estoque < componente->Quantidade) {
        erro = "Só existem " + THelperFloat::ToStringF(componente->Estoque, TFloatFormat::ffNumber, 3) +
               " unidades disponíveis.";
      }
      if (!erro.empty()) {
        Mensagem(erro, "Lança Kit", MB_ICONERROR);
        lista->Clear();
        return lista;
      }
    }
    lista->Add(std::move(componente));
  }
  return lista;
}

bool VerificarEstoqueComposicao(db::TConnection& conector, const std::string& idComposto, Currency quantidade) {
  db::TQuery q(conector,
               "SELECT COUNT(*) FROM composicao c\n"
               " INNER JOIN produtos_estoque pe ON pe.idProduto = c.idComponente\n"
               " INNER JOIN produtos p ON p.idProduto = c.idComponente\n"
               " INNER JOIN grupo_produtos g ON g.idgrupoProduto = p.idgrupoProduto\n"
               " WHERE c.idComposto = :idComposto\n"
               "   AND COALESCE(g.tipo, '') <> 'S'\n"
               "   AND pe.estoque - c.qtde * :quantidade < 0");
  q.ParamByName("idComposto") = idComposto;
  q.ParamByName("quantidade") = quantidade;
  q.Open();
  return q.Field(0).AsInt64() == 0;
}

bool VerificarEstoqueComposicao(const std::string& idComposto, Currency quantidade) {
  return VerificarEstoqueComposicao(TConnectionFactory::GetInstance(), idComposto, quantidade);
}
