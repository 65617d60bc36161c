/*
 * Turns values into pipe-separated record lines and writes them out as one Windows-1252 file.
 * TLinha appends each field to a single buffer, a "|" first and then the value, so a field left
 * out still holds its place. The static GetStr functions mostly borrow the same code through a
 * TLinha with an empty record code. TRegistroFortes::Gerar runs a writer's Executar and turns its
 * failure into an error line, while GravarLinhas takes finished lines and raises when the write
 * fails.
 */
#include "accounting/base_fortes.h"

#include <charconv>

#include "base/dialogs.h"
#include "base/text_routines.h"
#include "dfe/date_encoding.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace fortes {

// The whole trimmed text must be consumed: "12a" stops at "a" and gives padrao, as do an empty
// text and a number too large for int64_t.
int64_t InteiroOu(const std::string& texto, int64_t padrao) {
  const std::string t = Trim(texto);
  int64_t valor = 0;
  const char* fim = t.data() + t.size();
  const auto r = std::from_chars(t.data(), fim, valor);
  return (!t.empty() && r.ec == std::errc() && r.ptr == fim) ? valor : padrao;
}

// The condition goes into the SQL twice, so it must stand alone on alias m. Keys inside the span
// can belong to notes outside the period, so the span narrows a search but does not replace the
// period condition. With no note in the period both columns are NULL.
std::string FaixaItensDoPeriodo(const std::string& periodo) {
  return "SELECT MIN(i.idMovimentacaoItem) AS primeiro, MAX(i.idMovimentacaoItem) AS ultimo FROM itens i\n"
         "   WHERE i.idMovimentacao BETWEEN (SELECT MIN(m.idMovimentacao) FROM movimentacao m WHERE " + periodo +
         ")\n     AND (SELECT MAX(m.idMovimentacao) FROM movimentacao m WHERE " + periodo + ")";
}

namespace {

// A text RemoverCaracteresEspeciais leaves as it is: plain ASCII with no blank at either end and none of the
// characters it removes. Most fields are such codes and names, and the removal is most of the export's time.
bool SemCaracteresEspeciais(const std::string& valor) {
  if (valor.empty()) return true;
  if (valor.front() == ' ' || valor.back() == ' ') return false;
  for (const char ch : valor) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E) return false;
    switch (c) {
      case '.': case ',': case '-': case '/': case '\\': case '(': case ')': case '{': case '}': case '[': case ']':
        return false;
      default: break;
    }
  }
  // A "|" also gets this far; Texto blanks it afterwards.
  return true;
}

}  // namespace

TLinha& TLinha::Texto(const std::string& valor, bool informar) {
  fTexto += '|';
  if (!informar) return *this;
  std::string limpo;
  // Both branches are lvalues, so a plain value is appended without a copy; limpo must outlive the
  // reference.
  const std::string& texto = SemCaracteresEspeciais(valor) ? valor : (limpo = RemoverCaracteresEspeciais(valor));
  // The scan starts after the field's own "|", which would otherwise be blanked too.
  const size_t inicio = fTexto.size();
  fTexto.append(texto);
  // A break or separator inside a value would split the record line.
  for (size_t i = inicio; i < fTexto.size(); ++i)
    if (fTexto[i] == '|' || fTexto[i] == '\r' || fTexto[i] == '\n' || fTexto[i] == '\t') fTexto[i] = ' ';
  return *this;
}

TLinha& TLinha::Valor(int casas, bool informar, Currency valor) {
  fTexto += '|';
  if (!informar) return *this;
  const int64_t raw = valor.Raw();
  // Most amounts of a line are zeros of two decimals.
  if (raw == 0 && casas == 2) {
    fTexto.append("0.00");
    return *this;
  }
  if (casas < 0) casas = 0;
  // Adding 1 before negating keeps the smallest int64_t from overflowing.
  uint64_t magnitude = raw < 0 ? static_cast<uint64_t>(-(raw + 1)) + 1 : static_cast<uint64_t>(raw);
  if (casas <= 4) {
    uint64_t divisor = 1;
    for (int i = casas; i < 4; ++i) divisor *= 10;
    // Halves away from zero: the magnitude rounds up on a tie.
    magnitude = (magnitude + divisor / 2) / divisor;
  } else {
    for (int i = 4; i < casas; ++i) magnitude *= 10;
  }
  // Tested after rounding, so -0.0049 at two decimals gives "0.00" without a sign.
  const bool negativo = raw < 0 && magnitude != 0;
  // The digits from the last, at least one before the point.
  char digitos[72];
  char* inicio = digitos + sizeof digitos;
  // With two decimals, 0.05 is magnitude 5: it writes "5", "0", the point, then the "0" that n <=
  // casas still demands. With casas 0 no point is written. The bound leaves room for a digit and a
  // point in each pass.
  for (int n = 0; (magnitude > 0 || n <= casas) && inicio > digitos + 1;) {
    *--inicio = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    if (++n == casas) *--inicio = '.';
  }
  if (negativo) fTexto += '-';
  fTexto.append(inicio, digitos + sizeof digitos);
  return *this;
}

TLinha& TLinha::Inteiro(bool informar, int64_t valor) {
  fTexto += '|';
  if (!informar) return *this;
  char digitos[24];
  const auto r = std::to_chars(digitos, digitos + sizeof digitos, valor);
  fTexto.append(digitos, r.ptr);
  return *this;
}

TLinha& TLinha::Logico(bool valor, bool informar) {
  fTexto += '|';
  if (informar) fTexto += valor ? 'S' : 'N';
  return *this;
}

std::string TBaseEFD::GetStrTexto(const std::string& valor, bool informar) {
  return TLinha("").Texto(valor, informar).Tirar();
}

std::string TBaseEFD::GetStrValor(int casas, bool informar, Currency valor) {
  return TLinha("").Valor(casas, informar, valor).Tirar();
}

std::string TBaseEFD::GetStrInteiro(bool informar, int64_t valor) { return TLinha("").Inteiro(informar, valor).Tirar(); }

std::string TBaseEFD::GetStrData(const std::string& formato, bool informar, TDateTime valor) {
  return informar ? Concat("|", FormatarDataHoraBR(valor, formato)) : "|";
}

std::string TBaseEFD::GetStrLogico(bool valor, bool informar) { return TLinha("").Logico(valor, informar).Tirar(); }

std::string TBaseEFD::GetStrZeros(int largura, bool informar, int64_t valor) {
  if (!informar) return "|";
  return Concat("|", CompletarEsquerda(std::to_string(valor), "0", largura));
}

TRegistroFortes::TRegistroFortes(db::TConnection& conexao, std::string registro)
    : fConexao(conexao), fRegistro(std::move(registro)) {}

// Nothing is rethrown, so the caller learns of a failure from GetStrErros. Lines already passed to
// an fSaida are not taken back by Limpar.
void TRegistroFortes::Gerar() {
  Limpar();
  try {
    Executar();
  } catch (const std::exception& e) {
    Erros.push_back(LinhaDeExcecao(e.what()));
  }
}

void TRegistroFortes::IniciarBarra(uint64_t maximo) {
  if (!ProgressItens) return;
  ProgressItens->SetMaximo(static_cast<int>(maximo));
  ProgressItens->SetPosicao(0);
}

// Messages are processed even when no bar is assigned.
void TRegistroFortes::Passo() {
  if (ProgressItens) ProgressItens->Avancar();
  ProcessarMensagens();
}

void GravarLinhas(const std::string& arquivo, const TLinhas& linhas) {
  std::string texto;
  for (const std::string& l : linhas) texto.append(l).append("\r\n");
  // A character Windows-1252 lacks is replaced instead of stopping the export.
  const AnsiString bytes = Utf8ToWin1252(texto, TUnmappable::Replace);
  try {
    ::GravarArquivo(arquivo, bytes, false);  // the company's books: the owner's alone
  } catch (const std::exception&) {
    throw Exception("Não foi possível gravar o arquivo " + arquivo + ".");
  }
}

}  // namespace fortes
