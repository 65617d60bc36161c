#pragma once
// Free-standing text routines used across the program. Texts are UTF-8; lengths and positions count
// characters, not bytes.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/connection.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

// Filling and cutting.
std::string CompletarEsquerda(std::string_view texto, std::string_view preenchimento, int tamanho);
std::string CompletarDireita(std::string_view texto, std::string_view preenchimento, int tamanho);
std::string Esquerda(std::string_view texto, int n);
std::string Direita(std::string_view texto, int n);

// Digits (and the characters of any extra text) in order, blanks trimmed at both ends.
std::string SomenteNumeros(std::string_view texto, const std::vector<std::string>& extras = {});
std::string RemoverCaracteresEspeciais(std::string_view texto, bool removerEspacos = false);
std::string RemoverAcentos(std::string_view texto);
// 1234.5 with 2 decimals gives "123450": the digits only, no sign, no separators.
std::string ValorSemPontuacao(Currency valor, int decimais);
std::string EntreCrases(std::string_view nome);

// Appends the parts between separators to the list (not cleared); the count afterwards, 0 for an empty text.
int Separar(char separador, std::string_view texto, std::vector<std::string>& lista);
std::string Juntar(char separador, const std::vector<std::string>& lista);
std::vector<std::string> ListaParaArray(const std::vector<std::string>& lista);
// The last n folders of a backslash path ("C:\Dados\Xml\2021\", 2 gives "Xml\2021"); all of them for n 0.
std::string FinalDoCaminho(std::string_view caminho, int n);

// Items that carry a code in brackets: "[12]  Dinheiro", "Dinheiro [12] ", "- Todos" for no choice.
// Runs the SQL with the given values bound to its :name markers; an empty description column or
// empty-choice text means none. A failing query raises its database error.
using TParametrosSQL = std::vector<std::pair<std::string, Variant>>;
std::vector<std::string> ListaCodigoDescricao(db::TConnection& conexao, const std::string& sql,
                                              const std::string& campoCodigo,
                                              const std::string& campoDescricao = {},
                                              const std::string& textoVazio = {}, bool descricaoPrimeiro = false,
                                              const TParametrosSQL& parametros = {});
int IndiceDoCodigo(const std::vector<std::string>& lista, std::string_view codigo, int indicePadrao,
                   bool codigoNoFinal = false);
std::string ExtrairCodigo(std::string_view item);
// Mode 0: the text after the code; mode 1: the text before it.
std::string ExtrairDescricao(std::string_view item, int modo = 0);

// Check digits; EConvertError naming the text on a non-digit.
std::string Modulo11(std::string_view digitos, int pesoMaximo, std::string_view substituto);
std::string DigitoEAN13(std::string_view digitos);

// 0 to 999,999,999.99; EParamError outside that range.
std::string ValorPorExtenso(bool comMoeda, Currency valor);
std::string CodificarURL(std::string_view texto);
// Letter case 1 upper, 2 lower, anything else as written; an empty text for other months.
std::string NomeDoMes(int mes, int caixa = 0);

// Parsing against a mask: "d", "m", "y" (date) and "h", "n", "s" (time) mark the positions read.
// Failures are plain Exception with Portuguese texts meant for the operator.
TDateTime TextoParaData(std::string_view mascara, std::string_view texto);
TDateTime TextoParaHora(std::string_view mascara, std::string_view texto);
TDateTime TextoParaDataHora(std::string_view mascara, std::string_view texto);
// Years are completed from today's date (Date(), which tests fix with SetNowSource).

// Whether a tax field (kind 0-28) of a document item applies to a tax situation code.
bool CSTValido(int codigo, int campo, std::string_view operacao, bool documentoProprio);

// Alphabet 0 letters and digits, 1 letters, 2 digits; EParamError for a length below 1 or another alphabet.
std::string GerarTextoAleatorio(int tamanho, int alfabeto);
// Fills the buffer with random bytes; tests replace it. An empty function restores the system generator.
void SetRandomSource(std::function<void(unsigned char*, size_t)> source);

std::string MD5Texto(std::string_view texto);
