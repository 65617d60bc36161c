#include "base/value_helpers.h"
#include "database/schema/extra_builders.h"
#include "database/schema/table_definitions.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "persistence/blo.h"
#include "platform/rtl/utf8_text.h"

namespace {

// Bumping the body of getId means raising this marker.
const char* const kVersaoGetId = "10";
// getIdBloco as a procedure, for SQL callers that want the first key and the step in variables.
const char* const kProcedimentoReserva = "getIdReservar";

std::string DobrarBarras(const std::string& valor) {
  std::string out;
  for (char c : valor) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

struct TSemente {
  const char* grupo;
  const char* chave;
  std::string valor;
};

// The opening of a key function: its signature, this server's class and the table's counter in `_id`.
TLinhasSQL InicioFuncaoChave(const std::string& nome, const std::string& contador,
                              const std::string& maisParametros = "", const std::string& retorno = "bigint(20)") {
  return {
      "CREATE FUNCTION `:schema`.`" + nome + "`(_tabela varchar(100)" + maisParametros + ") RETURNS " + retorno +
          " DETERMINISTIC",
      "BEGIN",
      "  declare _idServ tinyint;",
      "  declare _qtdeServ tinyint;",
      "  declare _id bigint;",
      // Both settings in one read, each null when its row is missing (a value of null counts as 1).
      "  select max(if(chave = \"IDSERV\", coalesce(valor, 1), null)), max(if(chave = \"QTDESERV\", coalesce(valor, 1), null))",
      "    into _idServ, _qtdeServ from configuracoes where grupo = \"MYSQL\" and chave in (\"IDSERV\", \"QTDESERV\");",
      contador,
  };
}

}  // namespace

std::unique_ptr<TExtras> CriarExtrasConfiguracao(const std::string& grupo, const std::string& chave,
                                                 const std::string& valor) {
  std::string g = QuotedSQL(UpperCaseUtf8(grupo)), k = QuotedSQL(UpperCaseUtf8(chave));
  auto e = NovoExtra("CONFIGURACAO " + UpperCaseUtf8(grupo) + "/" + UpperCaseUtf8(chave), oePorUltimo,
                     {"SELECT COUNT(*) AS qtde", "FROM :schema.configuracoes", "WHERE", "  grupo     = " + g,
                      "  AND chave = " + k},
                     "qtde", "0");
  e->AddSQLExecucao().insert(
      e->SQLExecucao().end(),
      {"INSERT INTO :schema.configuracoes", "  VALUES (" + g + ", " + k + ", " + QuotedSQL(DobrarBarras(valor)) + ")"});
  return e;
}

int LerVersaoPrincipal(const db::TConnection& conexao) {
  db::TConnectionParams p = conexao.Params();
  p.database = "information_schema";
  db::TConnection separada(p);
  db::TQuery q(separada, "SELECT SUBSTRING(VERSION(), 1, 1) AS majorVersion");
  q.Open();
  return static_cast<int>(q.FieldByName("majorVersion").AsInt64());
}

std::unique_ptr<TExtras> CriarExtrasGetId(const db::TConnection& conexao) {
  return CriarExtrasGetId(LerVersaoPrincipal(conexao));
}

std::unique_ptr<TExtras> CriarExtrasGetId(int majorVersion) {
  auto e = NovoExtra("CRIANDO FUNCAO getId", oeDepoisDasFK,
                     {"SELECT COALESCE(COUNT(*), 0) AS qtde", "FROM `information_schema`.`ROUTINES`",
                      "WHERE ROUTINE_SCHEMA = ':schema'", "  AND SPECIFIC_NAME = 'getId'"},
                     "qtde", "0");
  // The name in the information schema's own character set: compared in the database's, the server could not
  // look the one table up and listed every table of the schema's folder on each draw.
  const std::string contador =
      "  set _id = " + blo_sql::ContadorProprio("convert(_tabela using utf8)", majorVersion) + ";";
  // The next key is the first one of this server's class at or above both the last drawn key + 1 and the
  // table's own counter, so rows inserted by the auto-increment are never handed out again. The table's counter
  // row stays locked until the drawing transaction ends: the program draws in auto-commit on a session of its
  // own, so stations wait on one another only while a row moves, and only for the same table.
  TLinhasSQL& getId = e->AddSQLExecucao() = InicioFuncaoChave("getId", contador);
  // The first key of the class at or above the base goes to last_insert_id; the counter moves past the keys taken.
  // One statement locks the row exclusively at once, creating it on the table's first draw: a shared lock taken
  // first would deadlock two drawers upgrading it, and every statement more is held under the lock.
  auto sacar = [](TLinhasSQL& corpo, const std::string& condicao, const std::string& alemDaPrimeira,
                  const std::string& semChave = "    return null;",
                  const std::string& resultado = "  RETURN last_insert_id();") {
    auto proximo = [&alemDaPrimeira](const std::string& base) {
      return "last_insert_id(" + base + " + if(_idServ is null or coalesce(_qtdeServ, 0) = 0, 0, mod(mod(_idServ - " +
             base + ", _qtdeServ) + abs(_qtdeServ), abs(_qtdeServ))))" + alemDaPrimeira + " + 1";
    };
    corpo.insert(corpo.end(), {
        "  if " + condicao + " then",
        semChave,
        "  end if;",
        "  insert into " + std::string(kTabelaContadoresGetId) + " (tabela, proximo)",
        "    values (_tabela, " + proximo("greatest(0, _id)") + ")",
        "    on duplicate key update proximo = " + proximo("greatest(proximo, _id)") + ";",
        resultado,
        "END",
    });
  };
  sacar(getId, "_id is null", "");
  // A block of _qtde keys in one draw, for writers of many rows: the first key is the one getId would give,
  // the others follow it at getId's step, and the counter moves past the last, so no other draw meets them.
  const std::string passo = "if(_idServ is null or coalesce(_qtdeServ, 0) = 0, 1, abs(_qtdeServ))";
  TLinhasSQL& passoFuncao = e->AddSQLExecucao() = InicioFuncaoChave(kFuncaoPassoChave, "", "");
  passoFuncao.front() = "CREATE FUNCTION `:schema`.`" + std::string(kFuncaoPassoChave) +
                        "`() RETURNS bigint(20) DETERMINISTIC";
  passoFuncao.insert(passoFuncao.end(), {"  RETURN " + passo + ";", "END"});
  TLinhasSQL& bloco = e->AddSQLExecucao() = InicioFuncaoChave(kFuncaoChaveBloco, contador, ", _qtde int");
  sacar(bloco, "_id is null or _qtde is null or _qtde < 1", " + (_qtde - 1) * " + passo);
  // The program's block draws: one routine per draw, the step from the same read of the settings as the keys it
  // spaces, so a station's session loads one routine for its blocks.
  TLinhasSQL& comPasso = e->AddSQLExecucao() =
      InicioFuncaoChave(kFuncaoChaveComPasso, "  set _id = _contador;", ", _qtde int, _contador bigint", "varchar(41)");
  sacar(comPasso, "_id is null or _qtde is null or _qtde < 1", " + (_qtde - 1) * " + passo, "    return null;",
        "  RETURN concat(last_insert_id(), ',', " + passo + ");");
  // getIdBloco as a procedure: the first key and the step in its OUT parameters (null first key as above).
  TLinhasSQL& reserva = e->AddSQLExecucao() = InicioFuncaoChave(kProcedimentoReserva, contador, ", _qtde int");
  reserva.front() = "CREATE PROCEDURE `:schema`.`" + std::string(kProcedimentoReserva) +
                    "`(_tabela varchar(100), _qtde int, OUT _primeira bigint, OUT _passo bigint)";
  reserva.insert(reserva.begin() + 5, "  set _primeira = null;");
  sacar(reserva, "_id is null or _qtde is null or _qtde < 1",
        " + (_qtde - 1) * " + passo, "    leave sacar;",
        "  set _primeira = last_insert_id();\n  set _passo = " + passo + ";");
  reserva[1] = "sacar: BEGIN";
  // The keys of the rows the stock triggers write: the table's counter stepped into the class, reserving
  // nothing. A trigger that named getId would hold the table's counter row for the whole transaction that
  // fires it, and two stations would deadlock between that lock and the stock rows' locks.
  TLinhasSQL& gatilho = e->AddSQLExecucao() = InicioFuncaoChave(kFuncaoChaveGatilho, contador);
  gatilho.insert(gatilho.end(), {
      "  while mod((_id - _idServ), _qtdeServ) <> 0 do",
      "    set _id = _id + 1;",
      "  end while;",
      "  RETURN _id;",
      "END",
  });
  // One counter row per table in a transactional table, locked row by row (a table lock would serialise every
  // station's draws of every table). A database of an earlier body keeps its counters in a MyISAM table: it is
  // converted in place, each counter with its value.
  e->AddSQLExecucao() = {
      "CREATE TABLE IF NOT EXISTS `:schema`.`" + std::string(kTabelaContadoresGetId) + "` (",
      "  tabela VARCHAR(100) NOT NULL PRIMARY KEY,",
      "  proximo BIGINT NOT NULL",
      ") ENGINE=InnoDB DEFAULT CHARSET=utf8",
  };
  e->AddSQLExecucao("ALTER TABLE `:schema`.`" + std::string(kTabelaContadoresGetId) + "` ENGINE=InnoDB");
  e->AddSQLExecucao() = {"UPDATE :schema.configuracoes SET valor = '" + std::string(kVersaoGetId) + "'",
                         "WHERE grupo = 'MYSQL' AND chave = 'VERSAO_GETID'"};
  return e;
}

std::unique_ptr<TTabela> DefinirTabelaConfiguracoes(const db::TConnection* conexao, const std::string& pastaExecutavel) {
  auto t = NovaTabela("configuracoes", 2);
  t->AddCampo("grupo", tpString, 50, 0, "", false, NaoNulo, true);
  t->AddCampo("chave", tpString, 50, 0, "", false, NaoNulo, true);
  t->AddCampo("valor", tpString, 500, 0, "", false, NaoNulo, false);

  auto marcador = NovoExtra("VERIFICANDO VERSAO DA FUNCAO getId", oeDepoisDasFK,
                            {"SELECT COUNT(*) AS qtde", "FROM :schema.configuracoes",
                             "WHERE grupo = 'MYSQL' AND chave = 'VERSAO_GETID'"},
                            "qtde", "0");
  marcador->AddSQLExecucao("INSERT INTO :schema.configuracoes VALUES ('MYSQL', 'VERSAO_GETID', '0')");
  t->AddExtras(std::move(marcador));

  auto apagar = NovoExtra("APAGANDO FUNCAO getId", oeDepoisDasFK,
                          {"SELECT IF(valor <> '" + std::string(kVersaoGetId) + "', 1, 0) AS apagar_getid",
                           "FROM :schema.configuracoes", "WHERE grupo = 'MYSQL' AND chave = 'VERSAO_GETID'"},
                          "apagar_getid", "1");
  apagar->AddSQLExecucao("DROP FUNCTION IF EXISTS `:schema`.`getId`");
  apagar->AddSQLExecucao("DROP FUNCTION IF EXISTS `:schema`.`" + std::string(kFuncaoChaveGatilho) + "`");
  apagar->AddSQLExecucao("DROP FUNCTION IF EXISTS `:schema`.`" + std::string(kFuncaoChaveBloco) + "`");
  apagar->AddSQLExecucao("DROP FUNCTION IF EXISTS `:schema`.`" + std::string(kFuncaoPassoChave) + "`");
  apagar->AddSQLExecucao("DROP FUNCTION IF EXISTS `:schema`.`" + std::string(kFuncaoChaveComContador) + "`");
  apagar->AddSQLExecucao("DROP FUNCTION IF EXISTS `:schema`.`" + std::string(kFuncaoChaveComPasso) + "`");
  apagar->AddSQLExecucao("DROP PROCEDURE IF EXISTS `:schema`.`" + std::string(kProcedimentoReserva) + "`");
  t->AddExtras(std::move(apagar));

  if (conexao) t->AddExtras(CriarExtrasGetId(*conexao));

  const TSemente sementes[] = {
      {"INFOGERAL", "TelaInicial", "0"},
      {"INFOGERAL", "MostrarPrecoCusto", "1"},
      {"INFOGERAL", "TipoDesconto", "0"},
      {"INFOGERAL", "ModoVenda", "0"},
      {"INFOGERAL", "IdEstoquePadraoVenda", "1"},
      {"INFOGERAL", "CodContasCaixaVenda", "1.01"},
      {"INFOGERAL", "IdPrecoPadraoVenda", "0"},
      {"INFOGERAL", "CodContaCaixaFrete", "2.19.04"},
      {"INFOGERAL", "IdCaixa", "2"},
      {"INFOGERAL", "CodContaCaixaComissaoTerceiros", "3.05"},
      {"INFOGERAL", "CodContasCaixaRt", "3.05"},
      {"INFOGERAL", "CodContaCaixaEstorno", "2.24"},
      {"INFOGERAL", "IdCaixaSuprimentoSangria", "1"},
      {"INFOGERAL", "CodContasCaixaSuprimento", "4.06"},
      {"INFOGERAL", "CodContasCaixaSangria", "4.05"},
      {"INFOGERAL", "CodContasCaixaBatEntrada", "5.01"},
      {"INFOGERAL", "CodContasCaixaBatSaida", "5.02"},
      {"INFOGERAL", "TipoBalanca", ""},
      {"INFOGERAL", "TipoComissao", "0"},
      {"INFOGERAL", "CodContasCaixaTaxaCartao", "2.25"},
      {"VENDAS", "ClienteVendaBalcaoPadrao", "[0] CLIENTE VENDA BALCÃO"},
      {"VENDAS", "HabilitarDadosVeiculo", "FALSE"},
      {"VENDAS", "GerarEntrega", "FALSE"},
      {"VENDAS", "GerarCarnePromissoria", "FALSE"},
      {"VENDAS", "BloquearFinalizacao", "FALSE"},
      {"SAT", "Sat_EquipamentoSAT", "1"},
      {"SAT", "Sat_DiretorioXML", pastaExecutavel},
      // The Linux forms of the Windows values: the integrator's folders beside the program, the MF-e library
      // by the name the program loads it with from its folder.
      {"SAT", "Sat_IntegradorInput", pastaExecutavel + "Integrador/Input/"},
      {"SAT", "Sat_IntegradorOutput", pastaExecutavel + "Integrador/Output/"},
      {"SAT", "Sat_ArqLog", pastaExecutavel + "Log/"},
      {"SAT", "Sat_NomeDll", "mfe.so"},
      {"SAT", "TransmitirVFPePosteriormente", "FALSE"},
      {"NFe", "EmissorNFe", "0"},
  };
  for (const TSemente& s : sementes) t->AddExtras(CriarExtrasConfiguracao(s.grupo, s.chave, s.valor));
  return t;
}
