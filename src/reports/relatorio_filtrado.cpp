/*
 * Holds the shared machinery of the reports: a statement that grows by conditions and bound
 * values, the page header, and bands that fill themselves from a dataset. TComandoRelatorio opens
 * the dataset, RegistrosDe moves it to the row of each record during layout, and the BeforePrint
 * handlers then copy that row into the labels. The column, field and stripe helpers chain the
 * handler they find on a band, so they can be combined. Handlers hold the dataset by reference, so
 * it must live until the layout is done.
 */
#include "reports/relatorio_filtrado.h"

#include <filesystem>

#include "dfe/date_encoding.h"
#include "dfe/text_number.h"
#include "platform/report/measure.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/text.h"

namespace relatorios {

void TComandoRelatorio::Condicao(const std::string& condicao, const std::string& nome, const Variant& valor) {
  // The condition text carries ":nome" and the list carries the bare name; the two must match, or
  // Abrir has no placeholder to bind the value to.
  Condicao(condicao);
  fParametros.emplace_back(nome, valor);
}

void TComandoRelatorio::Condicao(const std::string& condicao) {
  // The base is searched only until a WHERE is known; after that fWhere stays true and the text is
  // not scanned again. The search runs on an upper-case copy, so a base with a lower-case "where"
  // is recognised too.
  if (!fWhere) {
    // A base that already filters gets its conditions after its own.
    std::string maiusculo = UpperCase(fSQL);
    fWhere = maiusculo.find("WHERE") != std::string::npos;
  }
  // On a base without WHERE, conditions a and b give "WHERE a" and then "AND b". The text goes at
  // the very end, so conditions must be added before a GROUP BY or ORDER BY line.
  fSQL += (fWhere ? "\n  AND " : "\nWHERE ") + condicao;
  fWhere = true;
}

void TComandoRelatorio::Periodo(const std::string& coluna, TDateTime inicio, TDateTime fim) {
  // BETWEEN includes both ends. The parameter names are fixed, so a statement can hold one period,
  // and no other condition may use "inicio" or "fim".
  Condicao(coluna + " BETWEEN :inicio AND :fim", "inicio", Variant::Date(inicio));
  Parametro("fim", Variant::Date(fim));
}

void TComandoRelatorio::Linha(const std::string& linha) { fSQL += "\n" + linha; }

void TComandoRelatorio::Abrir(db::TQueryDataSet& ds) const {
  // The order matters: the old result is closed before its statement is replaced, and the values
  // are bound after the text that names them. The command itself does not change, so it can be
  // opened again.
  ds.Close();
  ds.SetSQLText(fSQL);
  for (const auto& [nome, valor] : fParametros) ds.ParamByName(nome) = valor;
  ds.Open();
}

bool ItemTodos(const std::string& item) {
  const std::string t = Trim(item);
  return t.empty() || t == "Todos" || t == "Todas" || t == "TODOS" || t == "- Todos";
}

std::string DataBR(TDateTime data) { return FormatarDataBR(data, "DD/MM/YYYY"); }
std::string HoraBR(TDateTime hora) { return FormatarDataHoraBR(hora, "hh:nn:ss"); }

std::string NumeroBR(double valor, int decimais) { return FormatarFloatBR(valor, MascaraDecimais(decimais, true)); }
std::string MoedaBR(double valor, int decimais) { return "R$" + NumeroBR(valor, decimais); }

std::vector<std::string> LinhasEmpresa(const TEmpresa& e) {
  // Gives five lines whatever is filled in, so an empty district leaves a blank line. With "Rua A"
  // and number "10" the second line is "Rua A; 10".
  return {e.RazaoSocial, e.Numero.empty() ? e.Logradouro : e.Logradouro + "; " + e.Numero, e.Bairro,
          e.Cidade + " - " + e.UF, e.Email.empty() ? e.Tel : e.Tel + " / " + e.Email};
}

report::TBitmap LogoEmpresa() {
  report::TBitmap logo;
  const std::string arquivo = ApplicationFolder() + "Imagens/logo.bmp";
  std::error_code erro;
  // The error_code overload reports a failed lookup as false instead of throwing, so an
  // unreachable folder also gives the empty picture.
  if (!std::filesystem::is_regular_file(arquivo, erro)) return logo;
  try {
    logo.LoadFromFile(arquivo);
  } catch (const std::exception&) {
    // An unreadable logo prints no picture, as a missing one.
    logo.Clear();
  }
  return logo;
}

TCabecalho MontarCabecalho(report::TReport& relatorio, const TEmpresa& empresa, const std::string& titulo) {
  using namespace report;
  // The width is read once here and places all the controls, so the page orientation must be set
  // before this call.
  const int largura = relatorio.Page.PrintableWidthPixels();
  TBand& empresaBanda = relatorio.AddBand("PageHeaderBand1", TBandType::Header, 100);
  TImage& logo = empresaBanda.Add<TImage>("qriLogo", 0, 0, 180, 100);
  logo.Picture = LogoEmpresa();
  logo.Stretch = true;
  logo.Proportional = true;
  logo.Center = true;
  // The memo leaves 190 pixels free on both sides, which centres it on the page beside the 180
  // pixel logo: at a width of 700 it runs from 190 to 510.
  TMemo& dados = empresaBanda.Add<TMemo>("qrmEmpresa", 190, 4, largura - 380, 92);
  dados.Lines = LinhasEmpresa(empresa);
  dados.Alignment = TAlignment::Center;
  dados.WordWrap = false;
  dados.Font.Size = 9;
  // The company prints once, above the first page's header.
  empresaBanda.BeforePrint = [&relatorio](TBand&, bool& imprimir) { imprimir = relatorio.PageNumber() == 1; };

  TBand& pagina = relatorio.AddBand("ChildBand2", TBandType::Header, 58);
  TCabecalho c;
  c.Titulo = &pagina.Add<TLabel>("QRLTitulo", 0, 2, largura - 170, 26);
  c.Titulo->Caption = titulo;
  c.Titulo->Font.Size = 16;
  c.Titulo->Font.Bold = true;
  // The clock is read once, so date and time belong to the same instant: that of building the
  // report, not of printing each page.
  const TDateTime agora = Now();
  TLabel& data = pagina.Add<TLabel>("QRSysData1", largura - 160, 2, 160, 16);
  data.Caption = DataBR(agora) + " " + HoraBR(agora);
  data.Alignment = TAlignment::Right;
  data.Font.Size = 8;
  TSystemInfo& numero = pagina.Add<TSystemInfo>("QRSysData2", largura - 160, 18, 110, 16);
  numero.Info = TSystemInfo::PageNumber;
  numero.Caption = "Página ";
  numero.Alignment = TAlignment::Right;
  numero.Font.Size = 8;
  // The page number is right-aligned and ends at largura - 50; this control starts at largura -
  // 48, so the two read as one text, "Página 1 de 3".
  TSystemInfo& total = pagina.Add<TSystemInfo>("QRLNoPaginas", largura - 48, 18, 48, 16);
  total.Info = TSystemInfo::LastPageNumber;
  total.Caption = "de ";
  total.Font.Size = 8;
  c.Filtro = &pagina.Add<TLabel>("QRLabelFiltro", 0, 32, largura, 24);
  c.Filtro->Font.Size = 8;
  c.Filtro->WordWrap = true;
  TShape& linha = pagina.Add<TShape>("linhaCabecalho", 0, 54, largura, 4);
  linha.Shape = TShape::HorizontalLine;
  return c;
}

void Zebrar(report::TBand& banda) {
  // The flag is shared because the handler is stored in a std::function, whose copies must all
  // flip the same value.
  auto zebrado = std::make_shared<bool>(false);
  banda.Transparent = false;
  banda.BeforePrint = [zebrado, anterior = banda.BeforePrint](report::TBand& b, bool& imprimir) {
    // The earlier handler runs first since it may cancel the band. A cancelled row does not flip
    // the flag, so the stripes alternate over printed rows: white, skipped, grey.
    if (anterior) anterior(b, imprimir);
    if (!imprimir) return;
    b.Color = *zebrado ? kCinzaZebrado : report::clWhite;
    *zebrado = !*zebrado;
  };
}

std::string TextoDoCampo(db::TQueryDataSet& ds, const std::string& campo, TFormato formato) {
  db::TDataField& f = ds.FieldByName(campo);
  // A null prints as blank, which keeps it apart from a real zero such as "R$0,00".
  if (f.IsNull()) return "";
  switch (formato) {
    case TFormato::Texto: return f.AsString();
    case TFormato::Data: return DataBR(f.AsDateTime());
    case TFormato::Numero: return NumeroBR(f.AsFloat(), 2);
    case TFormato::Moeda: return MoedaBR(f.AsFloat(), 2);
    case TFormato::Moeda3: return MoedaBR(f.AsFloat(), 3);
    case TFormato::Quantidade: return NumeroBR(f.AsFloat(), 3);
  }
  return f.AsString();
}

void TitulosColunas(report::TBand& banda, const std::vector<TColuna>& colunas) {
  for (const TColuna& c : colunas) {
    // The "tit_" prefix keeps the title's name apart from the data label, which ColunasDeDados
    // names by the bare field.
    report::TLabel& l = banda.Add<report::TLabel>("tit_" + c.Campo, c.Left, 2, c.Width, banda.Height - 2);
    l.Caption = c.Titulo;
    l.Alignment = c.Alinhamento;
    l.Font.Bold = true;
    l.Font.Size = 8;
  }
}

void ColunasDeDados(report::TBand& banda, db::TQueryDataSet& ds, const std::vector<TColuna>& colunas) {
  std::vector<report::TLabel*> rotulos;
  for (const TColuna& c : colunas) {
    report::TLabel& l = banda.Add<report::TLabel>(c.Campo, c.Left, 1, c.Width, banda.Height - 1);
    l.Alignment = c.Alinhamento;
    l.Font.Size = 8;
    rotulos.push_back(&l);
  }
  // Columns and label pointers are copied into the handler because the caller's list may be gone
  // by printing time. The captions are filled before the earlier handler runs, so that one can
  // still change a caption or cancel the band.
  banda.BeforePrint = [&ds, colunas, rotulos, anterior = banda.BeforePrint](report::TBand& b, bool& imprimir) {
    for (size_t i = 0; i < colunas.size(); ++i)
      rotulos[i]->Caption = TextoDoCampo(ds, colunas[i].Campo, colunas[i].Formato);
    if (anterior) anterior(b, imprimir);
  };
}

report::TLabel& Rotulo(report::TBand& banda, const std::string& nome, const std::string& caption, int left, int top,
                       int width, double tamanhoFonte) {
  report::TLabel& l = banda.Add<report::TLabel>(nome, left, top, width, 16);
  l.Caption = caption;
  l.Font.Bold = true;
  l.Font.Size = tamanhoFonte;
  return l;
}

void CamposRotulados(report::TBand& banda, db::TQueryDataSet& ds, const std::vector<TCampoRotulado>& campos,
                     double tamanhoFonte) {
  std::vector<report::TLabel*> textos;
  for (const TCampoRotulado& c : campos) {
    Rotulo(banda, "lbl_" + c.Campo, c.Rotulo, c.Left, c.Top, c.LarguraRotulo, tamanhoFonte);
    // Width covers the caption, a gap of 2 and the text. With Left 10, Width 300 and LarguraRotulo
    // 100 the text starts at 112 and is 198 wide, ending at 310.
    report::TLabel& texto =
        banda.Add<report::TLabel>(c.Campo, c.Left + c.LarguraRotulo + 2, c.Top, c.Width - c.LarguraRotulo - 2, 16);
    texto.Font.Size = tamanhoFonte;
    textos.push_back(&texto);
  }
  banda.BeforePrint = [&ds, campos, textos, anterior = banda.BeforePrint](report::TBand& b, bool& imprimir) {
    for (size_t i = 0; i < campos.size(); ++i)
      textos[i]->Caption = TextoDoCampo(ds, campos[i].Campo, campos[i].Formato);
    if (anterior) anterior(b, imprimir);
  };
}

report::TDataRecordEvent RegistrosDe(db::TQueryDataSet& ds) {
  return [&ds](int registro, bool& fim) {
    // Records count from 1: with 3 rows, 1 to 3 move the dataset and 4 ends the data. A closed or
    // empty dataset ends at record 1, before any row is selected.
    fim = !ds.Active() || registro > ds.RecordCount();
    if (!fim) ds.SetRecNo(registro);
  };
}

double Soma(db::TQueryDataSet& ds, const std::string& campo) {
  double total = 0;
  if (!ds.Active()) return total;
  const int i = ds.FieldIndex(campo);
  // Rows are read by number instead of moving the dataset with SetRecNo, as the layout depends on
  // the current row. Nulls add nothing, and a closed dataset sums to 0.
  for (int r = 1; r <= ds.RecordCount(); ++r) {
    const Variant& v = ds.RowValue(r, i);
    if (!v.IsNull()) total += v.AsFloat();
  }
  return total;
}

}  // namespace relatorios

namespace relatorios {

report::TBand& Listagem(report::TReport& relatorio, db::TQueryDataSet& ds, const std::vector<TColuna>& colunas,
                        const std::string& nomeTitulos) {
  TitulosColunas(relatorio.AddBand(nomeTitulos, report::TBandType::ColumnHeader, 18), colunas);
  report::TBand& dados = relatorio.AddBand("MasterData2", report::TBandType::Detail, 18);
  ColunasDeDados(dados, ds, colunas);
  Zebrar(dados);
  // This sets the report's single record source, so a second listing on the same report would
  // replace the first one's rows.
  relatorio.OnDataRecord = RegistrosDe(ds);
  return dados;
}

report::TMemo& MemoFixo(report::TBand& banda, const std::string& nome, int top, int width,
                        const std::vector<std::string>& linhas, const report::TFont& fonte) {
  // The memo starts one line high and grows by AutoSize. Word wrap stays off because a wrapped
  // line would break the alignment by blanks.
  report::TMemo& memo = banda.Add<report::TMemo>(nome, 0, top, width, report::LineHeight(fonte));
  memo.Font = fonte;
  memo.WordWrap = false;
  memo.AutoSize = true;
  memo.Lines = linhas;
  banda.AutoExpand = true;
  banda.AllowSplit = true;
  return memo;
}

report::TFont FonteFixa(double tamanho) {
  report::TFont fonte;
  fonte.Name = "DejaVu Sans Mono";
  fonte.Size = tamanho;
  return fonte;
}

report::TBand& Totalizador(report::TReport& relatorio, const std::string& nome, report::TBandType tipo,
                           const std::string& rotulo, std::function<std::string()> valor, const TColuna* coluna) {
  return Totalizador(relatorio.AddBand(nome, tipo, 22), relatorio.Page.PrintableWidthPixels(), rotulo,
                     std::move(valor), coluna);
}

report::TBand& Totalizador(report::TBand& banda, int largura, const std::string& rotulo,
                           std::function<std::string()> valor, const TColuna* coluna) {
  const std::string& nome = banda.Name;
  // Both control names derive from the band's name, so the band must be named before this call.
  report::TLabel& titulo = banda.Add<report::TLabel>("lbl" + nome, largura - 420, 3, 200, 16);
  titulo.Caption = rotulo;
  titulo.Font.Bold = true;
  titulo.Alignment = report::TAlignment::Right;
  report::TLabel& texto = coluna ? banda.Add<report::TLabel>("val" + nome, coluna->Left, 3, coluna->Width, 16)
                                 : banda.Add<report::TLabel>("val" + nome, largura - 210, 3, 210, 16);
  texto.Alignment = report::TAlignment::Right;
  texto.Font.Bold = true;
  // The value is computed when the band prints, so whatever the function refers to must still
  // exist then. This replaces any handler already on the band instead of chaining it.
  banda.BeforePrint = [&texto, valor](report::TBand&, bool&) { texto.Caption = valor(); };
  return banda;
}

}  // namespace relatorios
