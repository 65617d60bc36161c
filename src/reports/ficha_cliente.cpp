/*
 * Builds the customer card from two separate sources: the registration row, read from its dataset
 * during printing, and the purchases, turned into text beforehand. Purchases go from
 * ComandoComprasCliente through an opened dataset to ComprasDe, then LinhasCompras, whose lines
 * RelatorioFichaCliente receives ready-made. LinhasCompras and TitulosCompras agree on column
 * widths by hand, so a change in one needs the same change in the other. The alignment also
 * depends on both being printed in the same fixed font.
 */
#include "reports/ficha_cliente.h"

#include "base/text_routines.h"
#include "dfe/text_number.h"

namespace relatorios {

// Ends without a WHERE so that ComandoFichaCliente can add its condition on alias p. dtUltima is
// null for a customer without such exits; it ignores the note type and item filters of
// ComandoComprasCliente, so it can be later than the last purchase listed.
const char* const kSQLFichaCliente =
    "SELECT p.*, c.cidade, c.uf,\n"
    "       (SELECT MAX(m.dtMovimentacao) FROM movimentacao m\n"
    "        WHERE m.modoMov = 'S' AND m.stMov = 'E' AND m.idPessoa = p.idPessoa) AS dtUltima\n"
    "FROM pessoas p\n"
    "JOIN cidades c ON p.codCidade = c.codCidade";

// The LEFT JOIN keeps customers without a matching city, unlike the card's own statement. The
// parentheses round the OR chain keep tpCliente = 'S' binding for every alternative.
const char* const kSQLBuscaClientes =
    "SELECT p.idPessoa AS ID, p.razaoSocial AS RazaoSocial, p.nomeFantasia AS NomeFantasia,\n"
    "       p.cpfCnpj AS `CPF/CNPJ`, c.Cidade, c.UF, p.Bairro, p.Logradouro, p.Numero, p.Complemento,\n"
    "       p.tel AS Telefone, p.cel AS Celular\n"
    "FROM pessoas AS p\n"
    "LEFT JOIN cidades AS c ON c.codCidade = p.codCidade\n"
    "WHERE p.tpCliente = 'S'\n"
    "  AND (p.idPessoa LIKE \"%%\" OR p.razaoSocial LIKE \"%%\" OR p.nomeFantasia LIKE \"%%\" OR p.cpfCnpj LIKE "
    "\"%%\"\n"
    "       OR c.Cidade LIKE \"%%\" OR c.UF LIKE \"%%\" OR p.Bairro LIKE \"%%\" OR p.Logradouro LIKE \"%%\"\n"
    "       OR p.Numero LIKE \"%%\" OR p.Complemento LIKE \"%%\" OR p.tel LIKE \"%%\" OR p.cel LIKE \"%%\")\n"
    "ORDER BY p.razaoSocial";

// The base must expose pessoas under the alias p, as kSQLFichaCliente does.
TComandoRelatorio ComandoFichaCliente(const std::string& base, int idPessoa) {
  TComandoRelatorio c(base);
  c.Condicao("p.idPessoa = :idPessoa", "idPessoa", Variant(idPessoa));
  return c;
}

TComandoRelatorio ComandoComprasCliente(int idPessoa, TDateTime inicio, TDateTime fim) {
  TComandoRelatorio c(
      "SELECT m.idMovimentacao, m.dtMovimentacao, m.idPessoa, m.totalLiquido, m.totalBruto, i.idItem, i.qtde,\n"
      "       i.valUn, i.subTotal, i.valDesconto AS desconto, p.nome\n"
      "FROM movimentacao m\n"
      "JOIN itens i ON m.idMovimentacao = i.idMovimentacao\n"
      "JOIN produtos p ON i.idProduto = p.idProduto\n"
      "LEFT JOIN cfops AS c ON c.codCfop = i.codCfop");
  c.Condicao("m.idPessoa = :idPessoa", "idPessoa", Variant(idPessoa));
  c.Periodo("m.dtMovimentacao", inicio, fim);
  c.Condicao("m.stMov = 'E'");
  c.Condicao("i.cancelado = 'N'");
  // The outer parentheses are needed because AND binds tighter than OR. The LEFT JOIN on cfops
  // keeps items with no CFOP, which the second half then admits; a code missing from cfops fails
  // both halves.
  c.Condicao("(c.estoque = 0 OR IFNULL(i.codCfop, '') = '')");
  c.Condicao("m.modoMov = 'S'");
  c.Condicao("m.tpNota NOT IN ('AJU', 'AVA', 'TRA')");
  // The purchases in the order they were made, the same on every server.
  c.Linha("ORDER BY m.dtMovimentacao, m.idMovimentacao, i.idItem");
  return c;
}

std::string FiltroFichaCliente(TDateTime inicio, TDateTime fim) {
  return "Periodo de:" + DataBR(inicio) + " a " + DataBR(fim) + ":";
}

std::vector<TCompra> ComprasDe(db::TQueryDataSet& compras) {
  std::vector<TCompra> v;
  // A dataset that was not opened counts as no purchases.
  if (!compras.Active()) return v;
  // Record numbers start at 1. The loop moves the dataset's own cursor and does not restore it.
  for (int r = 1; r <= compras.RecordCount(); ++r) {
    compras.SetRecNo(r);
    // Null amounts read as 0, so the totals can be summed without further tests.
    auto numero = [&compras](const char* campo) {
      db::TDataField& f = compras.FieldByName(campo);
      return f.IsNull() ? 0.0 : f.AsFloat();
    };
    // Filled by position, so the order must follow the fields of TCompra.
    v.push_back({compras.FieldByName("idMovimentacao").AsString(), compras.FieldByName("dtMovimentacao").AsDateTime(),
                 compras.FieldByName("nome").AsString(), numero("qtde"), numero("valUn"), numero("subTotal"),
                 numero("desconto")});
  }
  return v;
}

namespace {

const std::string kSeis(6, ' ');

std::string Fixo(double valor, int decimais) { return FormatarFloatBR(valor, MascaraDecimais(decimais, false)); }

// A total line: the caption at the right of 113 columns, then "R$ " and the amount in 10.
std::string Total(const std::string& rotulo, double valor) {
  // An amount of 45.5 becomes "R$ 45,50", eight characters, and gets two blanks in front.
  return CompletarEsquerda(rotulo, " ", 113) + CompletarEsquerda("R$ " + Fixo(valor, 2), " ", 10);
}

}  // namespace

// An empty list still yields the rule and three total lines with zero amounts.
std::vector<std::string> LinhasCompras(const std::vector<TCompra>& compras) {
  std::vector<std::string> linhas;
  double saida = 0, desconto = 0;
  for (const TCompra& c : compras) {
    // The id "42" prints as "0000000042". The name is cut before it is padded, because padding
    // alone would let a long name push the later columns to the right.
    linhas.push_back(CompletarEsquerda(c.IdMovimentacao, "0", 10) + kSeis + DataBR(c.Data) + kSeis +
                     CompletarDireita(Esquerda(c.Produto, 50), " ", 50) + kSeis +
                     CompletarEsquerda(Fixo(c.Qtde, 3), " ", 9) + kSeis + CompletarEsquerda(Fixo(c.ValUn, 3), " ", 9) +
                     kSeis + CompletarEsquerda(Fixo(c.SubTotal, 2), " ", 10));
    saida += c.SubTotal;
    desconto += c.Desconto;
  }
  linhas.push_back(CompletarEsquerda(std::string(24, '_'), " ", 124));
  // The three captions are all 13 characters long, trailing blanks included, so after left padding
  // they start in the same column.
  linhas.push_back(Total("Total:       ", saida));
  linhas.push_back(Total("Desconto:    ", desconto));
  // Subtotals of 100 and 50 with discounts adding up to 5 print 150, 5 and 145.
  linhas.push_back(Total("Total Geral: ", saida - desconto));
  return linhas;
}

std::string TitulosCompras() {
  // With a ten-character date, each numeric title ends where its values end: the quantity at 16 +
  // 16 + 50 + 6 + 9 = 97, the unit value at 112 and the subtotal at 128. The title widths add up
  // to the same 97, 112 and 128.
  return CompletarDireita("ID", " ", 16) + CompletarDireita("Data", " ", 16) + CompletarDireita("Produto", " ", 55) +
         CompletarEsquerda("Quantidade", " ", 10) + CompletarEsquerda("Val. Unid.", " ", 15) +
         CompletarEsquerda("Subtotal", " ", 16);
}

std::unique_ptr<report::TReport> RelatorioFichaCliente(db::TQueryDataSet& cliente, bool detalhamento,
                                                       const std::vector<std::string>& compras,
                                                       const std::string& periodo, const TEmpresa& empresa) {
  auto r = std::make_unique<report::TReport>();
  r->Name = "QuickRep";
  // Must come before the width is read, since the printable width depends on the orientation.
  r->Page.SetOrientation(report::TOrientation::Landscape);
  const int largura = r->Page.PrintableWidthPixels();
  // The header's filter line is hidden; the period is printed above the purchases instead.
  MontarCabecalho(*r, empresa, "Ficha do Cliente").Filtro->Visible = false;

  const int c2 = 360, c3 = 700;
  report::TBand& ficha = r->AddBand("DetailBand1", report::TBandType::Detail, 168);
  CamposRotulados(ficha, cliente,
                  {{"Razão Social:", "razaoSocial", 0, 4, c3 - 10},
                   {"Fantasia:", "nomeFantasia", c3, 4, largura - c3},
                   {"CNPJ/CPF:", "cpfCnpj", 0, 24, c2 - 10},
                   {"RG/IE:", "rgIe", c2, 24, c2 - 10},
                   {"Logradouro:", "logradouro", 0, 44, c3 - 10},
                   {"Nº:", "numero", c3, 44, 200},
                   {"Bairro:", "bairro", 0, 64, c2 - 10},
                   {"Complemento:", "complemento", c2, 64, c2 - 10},
                   {"Cep:", "cep", c3, 64, largura - c3},
                   {"Tel:", "tel", c2, 84, c2 - 10},
                   {"Cel:", "cel", c3, 84, largura - c3},
                   {"Email:", "email", 0, 104, c3 - 10},
                   {"Última Compra:", "dtUltima", 0, 124, c2 - 10, TFormato::Data},
                   {"Lim. Crédito:", "limiteCredito", c2, 124, c2 - 10, TFormato::Moeda}},
                  9);
  // The city is placed by hand because its text joins two fields, while the list above names one
  // field per entry.
  Rotulo(ficha, "lbl_qrlCidade", "Cidade:", 0, 84, 100, 9);
  report::TLabel& cidade = ficha.Add<report::TLabel>("qrlCidade", 102, 84, c2 - 112, 16);
  cidade.Font.Size = 9;
  Rotulo(ficha, "lbl_obs", "Obs.:", 0, 144, 100, 9);
  report::TMemo& observacoes = ficha.Add<report::TMemo>("qrlObservacoes", 102, 144, largura - 102, 16);
  observacoes.Font.Size = 9;
  // The observations sit lowest in the band, so the memo can grow without covering other fields;
  // AutoExpand below lets the band grow with it.
  observacoes.AutoSize = true;
  ficha.AutoExpand = true;
  // DetailBand1BeforePrint: the city with its UF and the observations.
  ficha.BeforePrint = [&cliente, &cidade, &observacoes, campos = ficha.BeforePrint](report::TBand& b, bool& imprimir) {
    // campos is a copy of the handler the band had before this one replaced it. Calling it keeps
    // the work hooked up earlier for the labelled fields.
    campos(b, imprimir);
    cidade.Caption = cliente.FieldByName("cidade").AsString() + " - " + cliente.FieldByName("uf").AsString();
    observacoes.SetText(cliente.FieldByName("obs").AsString());
  };
  // Printing walks this dataset, which the handler above also reads, so it must stay open until
  // the report is done.
  r->OnDataRecord = RegistrosDe(cliente);

  // Without detalhamento, both compras and periodo are ignored.
  if (detalhamento) {
    const report::TFont fonte = FonteFixa(8);
    // A summary band, so the purchases come after the card; this title band is added before the
    // band with the lines to stand above them.
    report::TBand& titulo = r->AddBand("ChildCompras", report::TBandType::Summary, 62);
    titulo.Borders.Top = true;
    report::TLabel& compra = titulo.Add<report::TLabel>("lblCompras", 0, 4, 200, 20);
    compra.Caption = "COMPRAS";
    compra.Font.Bold = true;
    compra.Font.Size = 11;
    report::TLabel& filtro = titulo.Add<report::TLabel>("QRFiltro", 0, 24, largura, 16);
    filtro.Caption = periodo;
    filtro.Font.Size = 9;
    report::TLabel& colunas = titulo.Add<report::TLabel>("lblTitulos", 0, 44, largura, 16);
    colunas.Caption = TitulosCompras();
    // The font is assigned whole before Bold is set, as the assignment would overwrite it.
    colunas.Font = fonte;
    colunas.Font.Bold = true;
    // Uses the same font and left edge as the titles, which the shared column widths need.
    MemoFixo(r->AddBand("DetalCompras", report::TBandType::Summary, 16), "qrmCompras", 0, largura, compras, fonte);
  }
  return r;
}

}  // namespace relatorios
