#pragma once
// What every management report shares outside its window: the report statement grown from its base with bound
// filter values, the company header and page header bands, the striped rows, the columns filled from a dataset
// and the Brazilian number and date texts.
#include <functional>
#include <string>
#include <vector>

#include "base/empresa.h"
#include "base/text_routines.h"
#include "platform/db/query_dataset.h"
#include "platform/report/report.h"

namespace relatorios {

// The report statement: the base, then condition and grouping lines; every value travels as a parameter.
class TComandoRelatorio {
 public:
  explicit TComandoRelatorio(std::string base) : fSQL(std::move(base)) {}
  // Appends "AND <condicao>" (or "WHERE" when the statement has no WHERE yet); the condition names its
  // parameter as ":nome".
  void Condicao(const std::string& condicao, const std::string& nome, const Variant& valor);
  void Condicao(const std::string& condicao);
  // A further value of a condition (a period's second date).
  void Parametro(const std::string& nome, const Variant& valor) { fParametros.emplace_back(nome, valor); }
  // m.dtMovimentacao (or the column given) between the two dates.
  void Periodo(const std::string& coluna, TDateTime inicio, TDateTime fim);
  // A line as it stands (GROUP BY, ORDER BY).
  void Linha(const std::string& linha);
  const std::string& SQL() const { return fSQL; }
  const TParametrosSQL& Parametros() const { return fParametros; }
  // Sets the dataset's statement and parameters and opens it.
  void Abrir(db::TQueryDataSet& ds) const;

 private:
  std::string fSQL;
  TParametrosSQL fParametros;
  bool fWhere = false;
};

// The first item of a list filter ("Todos", "Todas", "TODOS", "- Todos") adds no condition.
bool ItemTodos(const std::string& item);

// dd/MM/yyyy and hh:nn:ss, whatever the machine's locale.
std::string DataBR(TDateTime data);
std::string HoraBR(TDateTime hora);
// "1.234,56" (decimais places, decimal comma); "R$1.234,56" with moeda.
std::string NumeroBR(double valor, int decimais = 2);
std::string MoedaBR(double valor, int decimais = 2);

// The company lines of the header: the legal name; the street, with "; " and the number when there is one;
// the district; the city, " - " and the UF; the phone, with " / " and the e-mail when there is one.
std::vector<std::string> LinhasEmpresa(const TEmpresa& empresa);
// "Imagens/logo.bmp" of the program folder; an empty picture when it is missing or unreadable.
report::TBitmap LogoEmpresa();

// Light grey of the striped rows.
constexpr report::TColor kCinzaZebrado = 0xEEEEEE;

// The controls of the page header that the reports fill.
struct TCabecalho {
  report::TLabel* Titulo = nullptr;
  report::TLabel* Filtro = nullptr;
};
// The company band (first page only: logo and company lines) and the page band on every page (title, date,
// time, "Página N de M" and the filter line), made from the company record and the clock now.
TCabecalho MontarCabecalho(report::TReport& relatorio, const TEmpresa& empresa, const std::string& titulo);

// The band alternates white and light grey, starting white, over the whole layout.
void Zebrar(report::TBand& banda);

// A column of a data band: the dataset field, its place and how it is written.
enum class TFormato { Texto, Data, Numero, Moeda, Moeda3, Quantidade };
struct TColuna {
  std::string Titulo;
  std::string Campo;
  int Left = 0;
  int Width = 0;
  TFormato Formato = TFormato::Texto;
  report::TAlignment Alinhamento = report::TAlignment::Left;
};
// The field's current value as written in the report.
std::string TextoDoCampo(db::TQueryDataSet& ds, const std::string& campo, TFormato formato);
// A band of column titles, bold.
void TitulosColunas(report::TBand& banda, const std::vector<TColuna>& colunas);
// Labels for the columns, filled from the dataset's current row before the band prints.
void ColunasDeDados(report::TBand& banda, db::TQueryDataSet& ds, const std::vector<TColuna>& colunas);
// A bold caption of that size on the band.
report::TLabel& Rotulo(report::TBand& banda, const std::string& nome, const std::string& caption, int left, int top,
                       int width, double tamanhoFonte = 8);
// A bold caption with the field's text after it, in a band of one record's fields.
struct TCampoRotulado {
  std::string Rotulo;
  std::string Campo;
  int Left = 0;
  int Top = 0;
  int Width = 0;  // caption and text
  TFormato Formato = TFormato::Texto;
  int LarguraRotulo = 100;
};
// Labels for the captions and fields, the fields filled from the dataset's current row before the band prints.
void CamposRotulados(report::TBand& banda, db::TQueryDataSet& ds, const std::vector<TCampoRotulado>& campos,
                     double tamanhoFonte = 8);
// The records of the dataset, from its first row; the row follows the record being laid out.
report::TDataRecordEvent RegistrosDe(db::TQueryDataSet& ds);
// The sum of a field over every row of the dataset.
double Soma(db::TQueryDataSet& ds, const std::string& campo);

}  // namespace relatorios

namespace relatorios {

// The usual body of a listing: the column titles on every page ("Header1"), then one striped band per row of
// the dataset ("MasterData2"), the rows laid out from the dataset's first. The data band is returned.
report::TBand& Listagem(report::TReport& relatorio, db::TQueryDataSet& ds, const std::vector<TColuna>& colunas,
                        const std::string& nomeTitulos = "Header1");
// The fixed-pitch face of texts that line up by their blanks (DejaVu Sans Mono).
report::TFont FonteFixa(double tamanho);
// A memo of that name and width holding the lines in that font, at that top of the band; the band grows to hold
// it and breaks between its lines over the pages.
report::TMemo& MemoFixo(report::TBand& banda, const std::string& nome, int top, int width,
                        const std::vector<std::string>& linhas, const report::TFont& fonte);
// A closing band with a bold caption and a value at the right ("Total Geral:"); given the column it totals, the
// value takes that column's place, so that an export puts it under the values it sums.
report::TBand& Totalizador(report::TReport& relatorio, const std::string& nome, report::TBandType tipo,
                           const std::string& rotulo, std::function<std::string()> valor,
                           const TColuna* coluna = nullptr);
// The same controls on a band made elsewhere (a group's footer), for a report of that printable width.
report::TBand& Totalizador(report::TBand& banda, int largura, const std::string& rotulo,
                           std::function<std::string()> valor, const TColuna* coluna = nullptr);

}  // namespace relatorios
