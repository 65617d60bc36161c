// First-run settings, reference rows and the NF-e timing minimums of the database definition.
#include <filesystem>
#include <mutex>

#include "database/schema/def_vlmr.h"
#include "database/sql_helpers.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace {

// The reference schema maintained outside the program, on the same server.
const char* const kBaseSistema = "base_sistema";

// Guards emailFornecedor, which SetEmailFornecedor writes and EmailFornecedor reads, so a reader
// cannot see a half-assigned struct.
std::mutex mutexEmail;
TEmailFornecedor emailFornecedor;

}  // namespace

// Has to run before ConfigInicial for the values to reach the database; once the settings are
// seeded, a later call changes only this in-memory copy.
void SetEmailFornecedor(const TEmailFornecedor& email) {
  std::lock_guard lock(mutexEmail);
  emailFornecedor = email;
}

// Returns by value, so the copy is made while the lock is held and the caller needs no lock.
TEmailFornecedor EmailFornecedor() {
  std::lock_guard lock(mutexEmail);
  return emailFornecedor;
}

void TDefVLMR::ConfigInicial(db::TConnection& conexao) {
  // InfoGeral/tpEmissao doubles as the first-run marker: the list below stores 1 in it, so later
  // runs stop here and leave edited settings alone.
  if (!GetConfig("InfoGeral", "tpEmissao", "", conexao).AsString().empty()) return;
  const std::string schemas = ApplicationFolder() + "Schemas/";
  // With an error_code, a missing or unreadable folder gives false instead of an exception, and
  // pastaSchemas is then not set.
  std::error_code ec;
  if (std::filesystem::is_directory(schemas, ec)) SetConfig("NFe", "pastaSchemas", schemas, conexao, false);
  const TEmailFornecedor email = EmailFornecedor();
  const struct {
    const char* grupo;
    const char* chave;
    Variant valor;
  } padroes[] = {
      {"NFe", "ImpSaidaIcms", false},
      {"NFe", "ImpSaidaICmsSt", false},
      {"NFe", "SaidaPis", false},
      {"NFe", "SaidaCofins", false},
      {"NFe", "SaidaIpi", false},
      {"InfoGeral", "RecalcPrecoVenda", false},
      {"InfoGeral", "BloquearEstoqueNegativo", true},
      {"InfoGeral", "ObrigadoSPEDA", true},
      {"InfoGeral", "AlterarPrecoCompra", false},
      {"InfoGeral", "BloquearCpfCnpjRepetido", true},
      {"InfoGeral", "NaoExigirCpfCnpj", true},
      {"InfoGeral", "tpEmissao", int32_t{1}},
      {"Email", "NomeRemetente", email.NomeRemetente},
      {"Email", "EmailRemetente", email.EmailRemetente},
      {"Email", "UsuarioEmail", email.EmailRemetente},
      {"Email", "SenhaEmail", email.SenhaEmail},
      {"Email", "PortaEmail", email.PortaEmail},
      {"Email", "ServidorSMTP", email.ServidorSMTP},
  };
  for (const auto& p : padroes) SetConfig(p.grupo, p.chave, p.valor, conexao, false);
  InserirRegistros(conexao);
  // This commit is reached even when InserirRegistros returns early.
  conexao.Commit();
}

void TDefVLMR::InserirRegistros(db::TConnection& conexao) {
  {
    db::TQuery q(conexao, "SELECT COUNT(*) AS qtde\nFROM information_schema.SCHEMATA\nWHERE SCHEMA_NAME = :nome");
    q.ParamByName("nome") = kBaseSistema;
    q.Open();
    // Without the reference schema the tables are left as they are, with no error.
    if (q.FieldByName("qtde").AsInt64() != 1) return;
  }
  // A schema name cannot be a bound parameter, so it is validated and quoted into the SQL text.
  const std::string destino = Concat("`", ValidarNomeBanco(conexao.Params().database), "`.");
  const struct {
    const char* tabela;
    const char* campos;
  } copias[] = {
      {"cest", "codNcm, codCest, descricao"},
      {"cfops", "codCfop, idNatOp, descricao, estoque"},
      {"cidades", "codCidade, uf, cidade"},
      {"nat_receita", "idNatReceita, cst, natReceita, descricao"},
      {"ncm", "codNcm, descricao, pInternacional, pNacional, pEstadual, pMunicipal"},
      {"paises", "codPais, pais"},
  };
  for (const auto& c : copias) {
    std::string tabela = c.tabela, campos = c.campos;
    // INSERT IGNORE skips rows whose unique key already exists, so local rows are kept; one column
    // list serves both sides, so the names must match in the two schemas.
    ExecSQL(conexao,
            "INSERT IGNORE INTO " + destino + tabela + " (\n  " + campos + ")\nSELECT " + campos + " FROM " +
                kBaseSistema + "." + tabela,
            false);
  }
}

void TDefVLMR::AtualizaTimeOut() {
  const struct {
    const char* chave;
    int32_t minimo;
  } minimos[] = {
      {"AGUARDAREMISSAO", 1500},
      {"TENTATIVAEMISSAO", 4},
      {"INTERVALOEMISSAO", 1500},
      {"TIMEOUT", 30000},
  };
  for (const auto& m : minimos) {
    Variant valor = GetConfig("NFE", m.chave, Variant(), FConexao);
    // A setting that is not stored stays absent.
    if (valor.IsNull()) continue;
    int32_t atual = 0;
    try {
      atual = valor.AsInteger();
    } catch (const EConvertError&) {
      ReraiseWithPrefix(std::string("TDefVLMR.AtualizaTimeOut: NFE/") + m.chave + ": ");
    }
    // Values are only raised: a TIMEOUT of 5000 becomes 30000, while 30000 or 45000 stays.
    if (atual < m.minimo) SetConfig("NFE", m.chave, std::to_string(m.minimo), FConexao, true);
  }
}
