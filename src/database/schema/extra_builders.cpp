/*
 * Builds table, extra, index and foreign-key descriptions in memory; no SQL runs here. NovoExtra
 * is the base of the guarded extras: a probe query, the result column to read and the value it
 * must equal. ExtraContagem and ExtraColuna supply ready probes, while the widening, key and
 * trigger builders also add the statements. Unless an extra is meant to run each time, its
 * statements must change what its probe reads, or the change would be repeated at the next schema
 * run.
 */
#include "database/schema/extra_builders.h"

#include "platform/rtl/utf8_text.h"

std::unique_ptr<TTabela> NovaTabela(const std::string& nome, int32_t versao) {
  auto t = std::make_unique<TTabela>(versao);
  t->Nome = nome;
  return t;
}

// The result carries a condition but no statement yet; the caller adds these through
// AddSQLExecucao. `campo` has to be the exact name or alias of a column that `consulta` returns,
// and `igualdade` is given as text even for numbers.
std::unique_ptr<TExtras> NovoExtra(const std::string& nome, TOrdemExecucao fase, TLinhasSQL consulta,
                                   const std::string& campo, const std::string& igualdade) {
  auto e = std::make_unique<TExtras>(true);
  e->Nome = nome;
  e->OrdemExecucao = fase;
  e->SQLConsulta = std::move(consulta);
  e->CampoRetConsulta = campo;
  e->Igualdade = igualdade;
  return e;
}

std::unique_ptr<TExtras> ExtraSempre(const std::string& nome, TOrdemExecucao fase) {
  // MySQL names the column of an unaliased SELECT 1 after its text, so the field "1" reads the
  // value 1 and the condition holds on each run.
  return NovoExtra(nome, fase, {"SELECT 1"}, "1", "1");
}

std::unique_ptr<TExtras> ExtraContagem(const std::string& nome, const std::string& tabela, const std::string& igualdade,
                                       TOrdemExecucao fase) {
  // The count must match exactly: with "0" the extra serves an empty table only, and one remaining
  // row stops it. The table has to exist by the chosen phase.
  return NovoExtra(nome, fase, {"SELECT COUNT(*) AS qtde", "FROM :schema.`" + tabela + "`"}, "qtde", igualdade);
}

TLinhasSQL ConsultaColuna(const std::string& tabela, const std::string& coluna, const std::string& atributo) {
  // The attribute is selected under its own name, so ExtraColuna can pass the same word as the
  // result field. Here ':schema' stands in quotes because the database name is compared as text,
  // not used as an identifier.
  return {"SELECT C.`" + atributo + "`", "FROM information_schema.`COLUMNS` C", "WHERE C.TABLE_SCHEMA = ':schema'",
          "  AND C.TABLE_NAME = '" + tabela + "'", "  AND C.COLUMN_NAME = '" + coluna + "'"};
}

std::unique_ptr<TExtras> ExtraColuna(const std::string& tabela, const std::string& coluna, const std::string& atributo,
                                     const std::string& igualdade, TOrdemExecucao fase) {
  return NovoExtra("VERIFICANDO " + UpperCaseUtf8(tabela + "." + coluna), fase,
                   ConsultaColuna(tabela, coluna, atributo), atributo, igualdade);
}

std::unique_ptr<TExtras> ExtraAlargarTexto(const std::string& tabela, const std::string& coluna, int larguraAntiga,
                                           int larguraNova, bool naoNulo) {
  auto e = ExtraColuna(tabela, coluna, "CHARACTER_MAXIMUM_LENGTH", std::to_string(larguraAntiga));
  // MODIFY replaces the whole column definition in MySQL, so character set and nullability are
  // spelled out again; `naoNulo` must match the column or its NOT NULL would be lost.
  e->AddSQLExecucao().insert(e->SQLExecucao().end(),
                             {"ALTER TABLE :schema.`" + tabela + "`",
                              "MODIFY COLUMN `" + coluna + "` VARCHAR(" + std::to_string(larguraNova) +
                                  ") CHARACTER SET utf8 COLLATE utf8_general_ci " +
                                  (naoNulo ? "NOT NULL" : "DEFAULT NULL")});
  return e;
}

std::unique_ptr<TExtras> ExtraChaveSubstituta(const std::string& tabela, const std::string& colunaAntiga,
                                              const TLinhasSQL& soltarChaves, const std::string& novaChave,
                                              const std::string& tipo) {
  auto e = ExtraColuna(tabela, colunaAntiga, "COLUMN_KEY", "PRI", oeAntesDasTabelas);
  // The foreign keys go first, as a statement of their own, because MySQL refuses to drop an index
  // that a foreign key still needs.
  e->AddSQLExecucao() = soltarChaves;
  // One ALTER does all three steps: MySQL accepts an AUTO_INCREMENT column only if it is a key,
  // and a table has one primary key. Existing rows are numbered by the server. Afterwards the old
  // column no longer reads PRI.
  e->AddSQLExecucao() = {"ALTER TABLE `:schema`.`" + tabela + "`",
                         "  ADD COLUMN `" + novaChave + "` " + tipo + " NOT NULL AUTO_INCREMENT FIRST,",
                         "  DROP PRIMARY KEY,", "  ADD PRIMARY KEY (`" + novaChave + "`)"};
  return e;
}

std::string CriacaoGatilhoEstoque(const std::string& gatilho, const std::string& momento, const std::string& tabela) {
  return "CREATE DEFINER = CURRENT_USER TRIGGER :schema.`" + gatilho + "` " + momento + " ON :schema.`" + tabela + "`";
}

// Uses the Insert body alone and the same name suffix as AddInstaladoresGatilhos. If one table had
// both, the first installed would make the other's probe read 1 and keep it out.
std::unique_ptr<TExtras> InstaladorGatilhoSemente(const std::string& tabela, const TSQL& corpos) {
  std::string gatilho = tabela + "_after_insert_tr";
  return InstaladorGatilho(gatilho, "CREATE TRIGGER :schema.`" + gatilho + "` AFTER INSERT ON :schema.`" + tabela + "`",
                           corpos.Insert);
}

std::unique_ptr<TExtras> InstaladorGatilho(const std::string& gatilho, const std::string& criacao,
                                           const TLinhasSQL& corpo) {
  // The probe looks at the name, not the body. A changed body therefore reaches a database only
  // after its old trigger has been dropped.
  auto e = NovoExtra("CRIANDO GATILHO " + gatilho, oeDepoisDasFK,
                     {"SELECT COALESCE(COUNT(*), 0) AS qtde", "FROM `information_schema`.`TRIGGERS`", "WHERE",
                      "  TRIGGER_SCHEMA = ':schema'", "  AND TRIGGER_NAME = '" + gatilho + "'"},
                     "qtde", "0");
  TLinhasSQL& sql = e->AddSQLExecucao();
  // The trigger is a single statement whose body sits between BEGIN and END, so each statement
  // inside must bring its own semicolon.
  sql = {criacao, "FOR EACH ROW", "BEGIN"};
  sql.insert(sql.end(), corpo.begin(), corpo.end());
  sql.push_back("END;");
  return e;
}

void AddInstaladoresGatilhos(TTabela& tabela, const TSQL& corpos) {
  const struct {
    const TLinhasSQL& corpo;
    const char* sufixo;
    const char* momento;
  } eventos[] = {{corpos.Insert, "_after_insert_tr", "AFTER INSERT"},
                 {corpos.Update, "_after_update_tr", "AFTER UPDATE"},
                 {corpos.Delete, "_before_delete_tr", "BEFORE DELETE"}};
  for (const auto& ev : eventos) {
    // An event without a body gets no installer. For a table `x` with only an Insert body, the
    // result is just x_after_insert_tr.
    if (ev.corpo.empty()) continue;
    std::string gatilho = tabela.Nome + ev.sufixo;
    tabela.AddExtras(InstaladorGatilho(gatilho, CriacaoGatilhoEstoque(gatilho, ev.momento, tabela.Nome), ev.corpo));
  }
}

void AddCamposICMS(TTabela& t, const std::string& s) {
  t.AddCampo("cstICMS" + s, tpString, 3, 0, "", false, Nulo, false, "CST ou CSOSN");
  t.AddCampo("pRedICMS" + s, tpDecimal, 5, 2, "0", true, Nulo, false, "percentual de reduçao da base de calculo do ICMS");
  t.AddCampo("pICMS" + s, tpDecimal, 5, 2, "0", true, Nulo, false, "Aliquota do ICMS");
  t.AddCampo("pAgrICMSST" + s, tpDecimal, 5, 2, "0", true, Nulo, false,
             "percentual de adiçao da base de calculo do ICMS ST");
  t.AddCampo("pRedICMSST" + s, tpDecimal, 5, 2, "0", true, Nulo, false,
             "percentual de reduçao da base de calculo do ICMS ST");
  t.AddCampo("pICMSST" + s, tpDecimal, 5, 2, "0", true, Nulo, false, "Aliquota do ICMS ST");
}

void AddCamposPisCofins(TTabela& t) {
  // The std::string loop variable makes "cst" + tributo a string concatenation. The passes give
  // cstPIS, pPIS and so on, then cstCOFINS, pCOFINS.
  for (const std::string tributo : {"PIS", "COFINS"}) {
    t.AddCampo("cst" + tributo, tpString, 2, 0, "", false, Nulo, false);
    t.AddCampo("p" + tributo, tpDecimal, 5, 2, "0", true, Nulo, false, "Aliquota do " + tributo);
    t.AddCampo("idNatReceita" + tributo, tpInteger, 0, 0, "", true, Nulo, false);
    t.AddCampo("natReceita" + tributo, tpString, 6, 0, "", false, Nulo, false,
               "Natureza da Receita do " + tributo + " conforme \"Tabela Auxiliar Natureza da Receita\"");
    t.AddCampo("natComtribuicaoEst" + tributo, tpString, 2, 0, "", false, Nulo, false,
               "Natureza da Contribuição do Estorno " + tributo + ". conforme tabela 4.3.5 do SPED");
    t.AddCampo("natCreditoEst" + tributo, tpString, 3, 0, "", false, Nulo, false,
               "Natureza do Crédito do Estorno " + tributo + ". conforme tabela 4.3.6 do SPED");
  }
}

// The order of `campos` is the column order of the index. The returned reference lets the caller
// adjust the index, for example its IndexKind, after the table has taken ownership.
TIndice& AddIndice(TTabela& tabela, const std::string& nome, const std::vector<std::string>& campos) {
  auto i = std::make_unique<TIndice>();
  i->Nome = nome;
  i->Tabela = tabela.Nome;
  for (const std::string& c : campos) i->AddCampo(c);
  return tabela.AddIndice(std::move(i));
}

TChaveEstrangeira& AddChaveEstrangeira(TTabela& tabela, const std::string& nome, const std::string& campoDetalhe,
                                       const std::string& tabelaMestre, const std::string& campoMestre,
                                       TOption onDelete, TOption onUpdate) {
  auto fk = std::make_unique<TChaveEstrangeira>();
  fk->Nome = nome;
  fk->TabelaMestre = tabelaMestre;
  fk->TabelaDetalhe = tabela.Nome;
  // One column pair is filled in two steps, so this helper makes single-column keys only; the
  // detail side is the table passed in.
  fk->AddPar().CampoMestre = campoMestre;
  fk->Par().CampoDetalhe = campoDetalhe;
  fk->OnDelete = onDelete;
  fk->OnUpdate = onUpdate;
  return tabela.AddChaveEstrangeira(std::move(fk));
}
