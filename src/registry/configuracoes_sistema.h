#pragma once
// What the settings window does that needs no display: the checks before a save, the exchange folders, the
// external emitter's configuration file, the version clean-up and the two stock recalculations.
#include <functional>
#include <string>

#include "persistence/result_records.h"
#include "platform/db/connection.h"

namespace configuracoes_sistema {

// The outcome of the checks; Campo names the company column (or "WhatsApp") whose editor takes the focus.
struct TValidacao {
  TReturnBoolean Resultado;
  std::string Campo;
};

// The values the checks read: a company column by name, the SPED switch and the support number as typed.
struct TDadosValidacao {
  std::function<std::string(const std::string& coluna)> Empresa;
  bool ObrigadoSped = false;
  std::string WhatsApp;
};

// The five checks in their order, then the company row's required columns ("O campo " + label + " está vazio!"),
// so a save that would fail on the row stores nothing.
TValidacao ValidarConfiguracoes(const TDadosValidacao& dados);

// The exchange folders and subfolder format read from the external emitter's configuration file.
struct TConfigUniNfe {
  std::string Aguardando, Enviadas, Arquivadas, Enviar, Retorno, Recusadas, FormatoPasta;
};
// "diretorioSalvarComo" as a date format: A yyyy, M mm, D dd, without regard to case, lower-cased.
std::string FormatoPastaUniNfe(const std::string& diretorio);
// The file's folders; Mensage holds the refusal (another company's file, not a configuration file, an element
// missing) and nothing is to change then. The file is read without DTD, entities or network.
TReturn<TConfigUniNfe> LerConfigUniNfe(const std::string& arquivo, const std::string& cnpjEmpresa);

// The folder the first settings propose for a company column left empty: "NFe/Enviadas/" and "NFe/Retorno/"
// under the program folder for "enviadas" and "retorno", "" for any other column.
std::string PastaProposta(const std::string& coluna);
// The folder as the company row stores it: a relative one is taken under the program folder, and it ends with
// "/"; an empty text stays empty.
std::string PastaNoPrograma(const std::string& pasta);
// Makes the folder and its parents; Mensage holds the refusal ("Não foi possível criar a pasta " + the folder
// + ": " + the reason).
TReturnBoolean CriarPasta(const std::string& pasta);

// Empties every version marker of configuracoes (committed), so that the next start checks the schema anew.
void LimpezaDeVersao(db::TConnection& conexao);
// Recomputes produtos_estoque, or estoque_multiplo per stock, from the movements, sales and compositions;
// committed. Raises "Erro ao executar Recalculo" + CR + the database's text.
void RecalcularEstoque(db::TConnection& conexao);
void RecalcularEstoqueMultiplo(db::TConnection& conexao);

// The closing time of the last cash register ("hh:mm") held between 18:00 and 23:00; a text without digits
// comes back as it is.
std::string HorarioFechamentoLimitado(const std::string& horario);

}  // namespace configuracoes_sistema
