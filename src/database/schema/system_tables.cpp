/*
 * Describes the access-control and housekeeping tables as in-memory definitions: each routine
 * starts a TTabela with NovaTabela, adds its columns in order and hands it to the caller. The
 * routines share no state. acesso_operadores is the centre: the menu, session and sector tables
 * point to it through AddChaveOperador, so their rows follow the operator. acesso_tentativas and
 * config_form also carry an operator, but without that constraint, and their rows outlive it.
 * sql_sync is filled by database triggers, such as the stock one on produtos_estoque.
 */
#include "database/schema/extra_builders.h"
#include "database/schema/table_definitions.h"

namespace {

// Removing an operator removes what hangs on the operator.
void AddChaveOperador(TTabela& t, const std::string& nome) {
  // Both actions cascade, so a changed idOperador is carried into the child rows too. The child
  // column must keep the integer type and sign of the one in acesso_operadores, or MySQL refuses
  // the constraint.
  AddChaveEstrangeira(t, nome, "idOperador", "acesso_operadores", "idOperador", Cascade, Cascade);
}

}  // namespace

std::unique_ptr<TTabela> DefinirTabelaAcessoOperadores() {
  auto t = NovaTabela("acesso_operadores", 1);
  // Numbered by the database. Four tables of this file refer to it, so a change of its type has to
  // be made in them as well.
  t->AddCampo("idOperador", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("nomeExibicao", tpString, 30, 0, "", false, Nulo, false);
  t->AddCampo("login", tpString, 30, 0, "", false, Nulo, false);
  t->AddCampo("senha", tpString, 250, 0, "", false, Nulo, false);
  t->AddCampo("dataExpiracao", tpString, 10, 0, "", false, Nulo, false);
  t->AddCampo("userExpired", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("userDaySun", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("email", tpString, 150, 0, "", false, Nulo, false);
  t->AddCampo("operadorMaster", tpInteger, 0, 0, "", false, Nulo, false);
  t->AddCampo("tipo", tpString, 1, 0, "", false, Nulo, false);
  t->AddCampo("idGrupoOperadores", tpInteger, 0, 0, "", true, Nulo, false);
  t->AddCampo("keyUsers", tpString, 250, 0, "", false, Nulo, false);
  t->AddCampo("status", tpInteger, 0, 0, "", true, Nulo, false);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaAcessoMenus() {
  auto t = NovaTabela("acesso_menu", 1);
  t->AddCampo("idOperador", tpInteger, 0, 0, "", true, NaoNulo, true);
  t->AddCampo("modulo", tpString, 50, 0, "", false, Nulo, true);
  t->AddCampo("menu", tpString, 50, 0, "", false, Nulo, true);
  t->AddCampo("keyForm", tpString, 250, 0, "", false, Nulo, false);
  AddChaveOperador(*t, "fk_menus_operadores1");
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaAcessoMenuEx() {
  auto t = NovaTabela("acesso_menuex", 1);
  t->AddCampo("idOperador", tpInteger, 0, 0, "", true, NaoNulo, true);
  t->AddCampo("modulo", tpString, 50, 0, "", false, Nulo, true);
  t->AddCampo("menu", tpString, 50, 0, "", false, Nulo, true);
  // The form's name joins the key, so one operator can hold several rows for the same modulo and
  // menu, one per form; acesso_menu has just one for that pair.
  t->AddCampo("nomeForm", tpString, 50, 0, "", false, Nulo, true);
  t->AddCampo("keyForm", tpString, 250, 0, "", false, Nulo, false);
  AddChaveOperador(*t, "fk_menusex_operadores1");
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaAcessoLogados() {
  auto t = NovaTabela("acesso_logados", 1);
  t->AddCampo("idLogin", tpString, 38, 0, "", false, NaoNulo, true);
  // Part of the key next to idLogin, which lets one operator have several sessions recorded at
  // once.
  t->AddCampo("idOperador", tpInteger, 0, 0, "", true, NaoNulo, true);
  t->AddCampo("modulo", tpString, 50, 0, "", false, Nulo, false);
  t->AddCampo("maquina", tpString, 50, 0, "", false, Nulo, false);
  t->AddCampo("data", tpString, 14, 0, "", false, Nulo, false);
  AddChaveOperador(*t, "fk_logins_operadores1");
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaAcessoTentativas() {
  auto t = NovaTabela("acesso_tentativas", 1);
  // "L" a login, "S" the support code; the station; the login typed or the operator.
  t->AddCampo("tipo", tpString, 1, 0, "", false, NaoNulo, true);
  t->AddCampo("maquina", tpString, 50, 0, "", false, NaoNulo, true);
  // Text without a foreign key, because a typed login may match no operator at all.
  t->AddCampo("operador", tpString, 50, 0, "", false, NaoNulo, true);
  // Counts from 0 for each combination of tipo, maquina and operador, so errors at one station do
  // not add to those at another.
  t->AddCampo("erradas", tpInteger, 0, 0, "0", false, NaoNulo, false);
  t->AddCampo("esperaAte", tpDateTime, 0, 0, "", false, Nulo, false);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaLogs() {
  auto t = NovaTabela("logs", 1);
  t->AddCampo("APPLICATIONID", tpString, 250, 0, "", false, NaoNulo, true);
  t->AddCampo("IDUSER", tpInteger, 0, 0, "", true, NaoNulo, true);
  t->AddCampo("MSG", tpString, 250, 0, "", false, Nulo, false);
  t->AddCampo("DATA", tpString, 14, 0, "", false, Nulo, false);
  t->AddCampo("NIVEL", tpInteger, 0, 0, "", false, Nulo, false);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaBlock() {
  auto t = NovaTabela("block", 1);
  // The only column is also the key: a serial is either listed once or absent.
  t->AddCampo("serial", tpString, 50, 0, "", false, NaoNulo, true);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaConfigForm() {
  auto t = NovaTabela("config_form", 4);
  t->AddCampo("idConfigForm", tpInteger, 0, 0, "", true, AutoInc, true);
  t->AddCampo("modulo", tpString, 6, 0, "", false, Nulo, false);
  // Nullable and without a foreign key, so a row can exist for no operator.
  t->AddCampo("idOperador", tpInteger, 0, 0, "", false, Nulo, false);
  t->AddCampo("form", tpString, 100, 0, "", false, Nulo, false);
  t->AddCampo("objeto", tpString, 100, 0, "", false, Nulo, false);
  t->AddCampo("config", tpText, 0, 0, "", false, Nulo, false);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaSqlSync() {
  auto t = NovaTabela("sql_sync", 1);
  // The stock trigger's INSERT leaves this column out and relies on the automatic number.
  t->AddCampo("idSqlSync", tpBigInt, 0, 0, "", false, AutoInc, true);
  t->AddCampo("ordem", tpInteger, 0, 0, "", false, Nulo, false);
  t->AddCampo("tabela", tpString, 64, 0, "", false, Nulo, false);
  t->AddCampo("transacao", tpInteger, 0, 0, "", false, Nulo, false);
  // The stock trigger copies the text setting VERSAO_BD into this integer; if that setting is
  // missing its subquery gives NULL, which the column accepts.
  t->AddCampo("versao", tpInteger, 0, 0, "", false, Nulo, false);
  // Despite the name, it can hold JSON: stock going from 10.000 to 7.500 on product 42 is logged
  // as {"Qtde" : -2.500,"idProduto" : 42}.
  t->AddCampo("sql", tpMediumText, 0, 0, "", false, Nulo, false);
  return t;
}

std::unique_ptr<TTabela> DefinirTabelaSetoresPorOperador() {
  auto t = NovaTabela("setores_por_operador", 1);
  t->AddCampo("idSetorOperador", tpInteger, 0, 0, "", true, AutoInc, true);
  // Outside the key, which is idSetorOperador alone, so an operator may have several sectors.
  t->AddCampo("idOperador", tpInteger, 0, 0, "", true, NaoNulo, false);
  t->AddCampo("descricao", tpString, 50, 0, "", false, Nulo, false);
  // An insert that omits the two release columns stores 0, but both also accept NULL, which a
  // reader has to allow for.
  t->AddCampo("liberaCliente", tpInteger, 0, 0, "0", false, Nulo, false);
  t->AddCampo("liberaDesconto", tpInteger, 0, 0, "0", false, Nulo, false);
  AddChaveOperador(*t, "fk_setoresOperador_operadores");
  return t;
}
