/*
 * Prints one goods movement with its items. The note type picks a class, and the class decides
 * title, orientation, header fields and item columns. The constructor reads that type from the
 * master dataset, so the dataset must already be open on the movement; afterwards the master feeds
 * the header band and the items feed a sub-detail under it. Both datasets are held by reference
 * and read during layout, so they must outlive the report.
 */
#include "reports/romaneio.h"

#include "entities/constantes.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"
#include "reports/relatorio_filtrado.h"

namespace relatorios {

// Has no WHERE of its own, so a first condition added through TComandoRelatorio opens one.
const char* const kSQLRomaneio =
    "SELECT m.idMovimentacao, m.stMov, m.tpNota, m.modoMov, m.dtEmissao, m.dtMovimentacao, m.numNF, m.especie,\n"
    "       CONCAT(LPAD(m.idPessoa, 5, '0'), ' - ', m.nomePessoa) AS Fornecedor,\n"
    "       CONCAT(m.cidade, '-', m.uf) AS Cidade, m.chaveNFe, m.bcICMS, m.valFrete, m.totalLiquido\n"
    "FROM movimentacao AS m";

// The inner join leaves out an item whose product is not in produtos, and the printed item count
// then leaves it out too. pLucro and valVenda come from the product, so they show its present
// values and not those of the movement.
const char* const kSQLItensRomaneio =
    "SELECT i.idMovimentacao, i.idItem, CONCAT(LPAD(i.idProduto, 8, '0'), ' - ', p.nome) AS Produto, p.un,\n"
    "       i.qtde, i.vICMS, i.valDesconto, i.valUn, i.subTotal, p.pLucro, p.valVenda, i.infAdicionais\n"
    "FROM itens AS i\n"
    "JOIN produtos AS p ON p.idProduto = i.idProduto\n"
    "WHERE i.idMovimentacao = :idMovimentacao\n"
    "ORDER BY i.idItem";

// The tests are joined by OR, so one matching column is enough. City and UF are compared
// separately although the result shows them joined as "cidade-uf".
const char* const kSQLBuscaRomaneio =
    "SELECT m.idMovimentacao AS ID, IF(m.modoMov = 'E', 'Entrada', 'Saída') AS Modo, m.tpNota AS Nota,\n"
    "       m.dtEmissao AS `Dt. Emissão`, m.numNF AS `Numero NF`, m.nomePessoa AS Fornecedor,\n"
    "       CONCAT(m.cidade, '-', m.uf) AS Cidade, m.chaveNFe AS Chave\n"
    "FROM movimentacao AS m\n"
    "WHERE m.idMovimentacao LIKE \"%%\" OR m.dtEmissao LIKE \"%%\" OR m.tpNota LIKE \"%%\" OR m.numNF LIKE \"%%\"\n"
    "   OR m.nomePessoa LIKE \"%%\" OR m.cidade LIKE \"%%\" OR m.uf LIKE \"%%\" OR m.chaveNFe LIKE \"%%\"";

TClasseRomaneio ClasseRomaneio(const std::string& tpNota) {
  // Adjustment, damage and transfer have their own layouts; every other note type takes the fiscal
  // one.
  switch (StrToTipoNota(tpNota)) {
    case tnAjuste: return TClasseRomaneio::Ajuste;
    case tnAvaria: return TClasseRomaneio::Avaria;
    case tnTrans: return TClasseRomaneio::Transferencia;
    default: return TClasseRomaneio::Fiscal;
  }
}

// Only an exact "E" is an entry; anything else, even an empty mode, reads as an exit.
std::string ModoRomaneio(const std::string& modo) { return modo == "E" ? "ENTRADA" : "SAÍDA"; }

std::string TituloRomaneio(TClasseRomaneio classe, const std::string& modo, const std::string& status) {
  // The UTF-8 version is needed for the accented letter: "Saída" has to become "SAÍDA".
  const std::string direcao = UpperCaseUtf8(modo);
  switch (classe) {
    case TClasseRomaneio::Ajuste: return direcao + " de AJUSTE";
    case TClasseRomaneio::Avaria: return "AVARIA";
    case TClasseRomaneio::Transferencia: return direcao + " de TRANSFERENCIA";
    case TClasseRomaneio::Fiscal: break;
  }
  // Only the fiscal title shows the status: mode "Entrada" with status "X" gives "ROMANEIO de
  // ENTRADA X". The damage title carries neither direction nor status.
  return "ROMANEIO de " + direcao + " " + status;
}

std::string RotuloContraparte(const std::string& modo) {
  // Expects the word, in any case, as ModoRomaneio returns it; the bare code "E" would give
  // "Destinatário:".
  return UpperCaseUtf8(modo) == "ENTRADA" ? "Fornecedor:" : "Destinatário:";
}

namespace {

using report::TAlignment;

// A caption and the field's text beside it.
void Par(report::TBand& banda, const std::string& rotulo, const std::string& campo,
         TFormato formato, int left, int top, int largura, std::vector<std::pair<report::TLabel*, std::string>>& dados,
         std::vector<TFormato>& formatos) {
  report::TLabel& r = banda.Add<report::TLabel>("lbl_" + campo, left, top, 110, 16);
  r.Caption = rotulo;
  r.Font.Bold = true;
  r.Font.Size = 8;
  report::TLabel& v = banda.Add<report::TLabel>(campo, left + 112, top, largura - 112, 16);
  v.Font.Size = 8;
  // The two lists run in parallel: entry i of formatos belongs to entry i of dados, so they must
  // always grow together.
  dados.emplace_back(&v, campo);
  formatos.push_back(formato);
}

}  // namespace

TRelatorioRomaneio::TRelatorioRomaneio(db::TQueryDataSet& mestre, db::TQueryDataSet& itens, const TEmpresa& empresa,
                                       const std::string& modo, const std::string& status)
    : fReport(std::make_unique<report::TReport>()) {
  report::TReport& r = *fReport;
  r.Name = "QuickRep";
  // Read at construction, so the layout is fixed for this movement; another note type needs a new
  // report object.
  const TClasseRomaneio classe = ClasseRomaneio(mestre.FieldByName("tpNota").AsString());
  const bool fiscal = classe == TClasseRomaneio::Fiscal;
  const bool avaria = classe == TClasseRomaneio::Avaria;
  // Set before the width is read here and in MontarCabecalho, since all positions to the right are
  // derived from it.
  r.Page.SetOrientation(fiscal ? report::TOrientation::Landscape : report::TOrientation::Portrait);
  const int largura = r.Page.PrintableWidthPixels();
  MontarCabecalho(r, empresa, TituloRomaneio(classe, modo, status));

  // The movement's header: one record.
  report::TBand& cabecalho = r.AddBand("DetailBand1", report::TBandType::Detail, fiscal ? 60 : 40);
  std::vector<std::pair<report::TLabel*, std::string>> dados;
  std::vector<TFormato> formatos;
  // Half the page; the narrower pairs take a quarter. At a width of 1000 a quarter is 250, which
  // leaves 138 for the text after the 112 of its caption.
  const int coluna = largura / 2;
  report::TLabel& contraparte = cabecalho.Add<report::TLabel>("qrlFornecedor", 0, 2, 110, 16);
  contraparte.Caption = RotuloContraparte(modo);
  contraparte.Font.Bold = true;
  contraparte.Font.Size = 8;
  report::TLabel& pessoa = cabecalho.Add<report::TLabel>("Fornecedor", 112, 2, coluna - 112, 16);
  pessoa.Font.Size = 8;
  // This pair is built by hand under its own caption name, but joins the lists so that the handler
  // below fills it like the others.
  dados.emplace_back(&pessoa, "Fornecedor");
  formatos.push_back(TFormato::Texto);
  Par(cabecalho, "Dt. Emissão:", "dtEmissao", TFormato::Data, 0, 20, coluna / 2, dados, formatos);
  Par(cabecalho, "Dt. Movimentação:", "dtMovimentacao", TFormato::Data, coluna / 2, 20, coluna / 2, dados,
      formatos);
  // The third row ends at 38 + 16 = 54, which is why the fiscal band is 60 high; the other classes
  // stop at 36 and fit in 40.
  if (fiscal) {
    Par(cabecalho, "Chave de Acesso:", "chaveNFe", TFormato::Texto, coluna, 2, coluna, dados, formatos);
    Par(cabecalho, "Número:", "numNF", TFormato::Texto, coluna, 20, coluna / 2, dados, formatos);
    Par(cabecalho, "Especie:", "especie", TFormato::Texto, coluna + coluna / 2, 20, coluna / 2, dados,
        formatos);
    Par(cabecalho, "Base Cal.:", "bcICMS", TFormato::Moeda, 0, 38, coluna / 2, dados, formatos);
    Par(cabecalho, "Frete:", "valFrete", TFormato::Moeda, coluna / 2, 38, coluna / 2, dados, formatos);
  }
  // The lists are copied because they are locals of the constructor, while the labels they point
  // to live in the report's bands.
  cabecalho.BeforePrint = [&mestre, dados, formatos](report::TBand&, bool&) {
    for (size_t i = 0; i < dados.size(); ++i) dados[i].first->Caption = TextoDoCampo(mestre, dados[i].second, formatos[i]);
  };
  r.OnDataRecord = RegistrosDe(mestre);

  // The items under it.
  std::vector<TColuna> colunas;
  if (fiscal) {
    // Positions are fixed pixels, not shares of the page: these columns end at 1010 and need the
    // landscape page, the shorter set below ends at 710.
    colunas = {{"Produto", "Produto", 0, 380},
               {"Unid.", "un", 384, 46},
               {"Qtde.", "qtde", 430, 80, TFormato::Quantidade, TAlignment::Right},
               {"Val. ICMS", "vICMS", 510, 80, TFormato::Moeda, TAlignment::Right},
               {"Val. Desc.", "valDesconto", 590, 80, TFormato::Moeda, TAlignment::Right},
               {"Val. UN", "valUn", 670, 90, TFormato::Moeda3, TAlignment::Right},
               {"Sub. Total", "subTotal", 760, 90, TFormato::Moeda, TAlignment::Right},
               {"Lucro %", "pLucro", 850, 70, TFormato::Numero, TAlignment::Right},
               {"Preço Atual", "valVenda", 920, 90, TFormato::Moeda3, TAlignment::Right}};
  } else {
    colunas = {{"Produto", "Produto", 0, 380},
               {"Unid.", "un", 384, 46},
               {"Qtde.", "qtde", 430, 80, TFormato::Quantidade, TAlignment::Right},
               {"Val. UN", "valUn", 510, 100, TFormato::Moeda3, TAlignment::Right},
               {"Sub. Total", "subTotal", 610, 100, TFormato::Moeda, TAlignment::Right}};
  }
  report::TSubDetail& sub = r.AddSubDetail("QRSubDetail1");
  // Nothing here reloads the items when the master row changes, so both datasets must hold the
  // same single movement.
  sub.OnDataRecord = RegistrosDe(itens);
  TitulosColunas(sub.AddBand("ChildBand1", report::TBandType::ColumnHeader, 18), colunas);
  // A damage item takes two rows of 18, the second for its reason.
  report::TBand& item = sub.AddBand("QRSubDetail1", report::TBandType::Detail, avaria ? 36 : 18);
  ColunasDeDados(item, itens, colunas);
  if (avaria) {
    report::TLabel& motivo = item.Add<report::TLabel>("lblMotivo", 0, 18, 60, 16);
    motivo.Caption = "Motivo:";
    motivo.Font.Bold = true;
    motivo.Font.Size = 8;
    report::TLabel& texto = item.Add<report::TLabel>("infAdicionais", 62, 18, largura - 62, 16);
    texto.Font.Size = 8;
    // Replaces the handler that ColunasDeDados set, so it must call it; without that call the
    // item's columns would stay empty.
    item.BeforePrint = [&itens, &texto, anterior = item.BeforePrint](report::TBand& b, bool& imprimir) {
      texto.Caption = TextoDoCampo(itens, "infAdicionais", TFormato::Texto);
      if (anterior) anterior(b, imprimir);
    };
  }
  // Colours the whole band, so an item and its reason share one shade.
  Zebrar(item);

  report::TBand& resumo = r.AddBand("SummaryBand1", report::TBandType::Summary, 24);
  report::TLabel& total = resumo.Add<report::TLabel>("lblTotal", 0, 4, 50, 16);
  total.Caption = "Total:";
  total.Font.Bold = true;
  report::TLabel& qtde = resumo.Add<report::TLabel>("qrlQtdeTotal", 52, 4, 80, 16);
  report::TLabel& valor = resumo.Add<report::TLabel>("lblValorTotal", largura - 300, 4, 100, 16);
  valor.Caption = "Valor Total:";
  valor.Font.Bold = true;
  report::TLabel& liquido = resumo.Add<report::TLabel>("totalLiquido", largura - 200, 4, 200, 16);
  liquido.Alignment = TAlignment::Right;
  // The count is the number of item lines, not the sum of quantities: two items of 5 and 3 print
  // "2". The value is the movement's own totalLiquido, not a sum of the subtotals, and First puts
  // the master back on its record before it is read.
  resumo.BeforePrint = [&mestre, &itens, &qtde, &liquido](report::TBand&, bool&) {
    qtde.Caption = std::to_string(itens.Active() ? itens.RecordCount() : 0);
    mestre.First();
    liquido.Caption = TextoDoCampo(mestre, "totalLiquido", TFormato::Moeda);
  };
}

}  // namespace relatorios
