#include "database/schema/table_definitions.h"

#include <vector>

#include "base/value_helpers.h"
#include "database/schema/extra_builders.h"
#include "database/schema_driver.h"
#include "platform/rtl/utf8_text.h"

// Stock is moved only here: a movement moves its items while its status is "E", and every later change of an
// item or of a grade quantity of an effective movement moves the difference at once. The working values are
// locals of each body, so nested triggers never see each other's.

namespace {

using TLinhas = TLinhasSQL;

// Changing a body of this file means raising this marker.
const char* const kVersaoGatilhosEstoque = "3";
const char* const kChaveVersaoGatilhos = "VERSAO_GATILHOS_ESTOQUE";

// 1 while the database's marker is missing or another one.
TLinhas ConsultaMarcador() { return ConsultaVersao(QuotedSQL(kChaveVersaoGatilhos), QuotedSQL(kVersaoGatilhosEstoque)); }

void Juntar(TLinhas& destino, const TLinhas& origem) { destino.insert(destino.end(), origem.begin(), origem.end()); }

// Every body does nothing while the connection's @exec_trigger holds a value.
TLinhas Guardado(const TLinhas& corpo) {
  TLinhas l = {"  IF (@exec_trigger IS NULL) THEN", "  BEGIN"};
  Juntar(l, corpo);
  Juntar(l, {"  END;", "  END IF;"});
  return l;
}

std::unique_ptr<TSQL> Corpos(TLinhas insert, TLinhas update, TLinhas del) {
  auto s = std::make_unique<TSQL>();
  s->Insert = std::move(insert);
  s->Update = std::move(update);
  s->Delete = std::move(del);
  return s;
}

const TLinhas kDeclaracoesConfiguracao = {
    "    DECLARE _CalcProducao VARCHAR(500);",
    "    DECLARE _modo VARCHAR(500);",
    "    DECLARE _sinal INT;",
};

// A body reads what it needs in one statement from the row that fired it, found by its primary key: the server
// opens and locks the tables of each statement of a body anew, and a derived one-row table to start from would be
// built anew at every row. The row is there while the body runs (after an insert or update, before a delete), so
// the read always gives its one row.
TLinhas LerDaLinha(const std::string& colunas, const std::string& destinos, const std::string& origem,
                   const std::string& chave, const TLinhas& juntar) {
  TLinhas l = {"    SELECT " + colunas, "      INTO " + destinos, "      FROM " + origem};
  Juntar(l, juntar);
  l.push_back("     WHERE " + chave + ";");
  return l;
}

// The two settings as columns of such a read. "S": compositions explode on exits when MODULO_PRODUCAO is "N", on
// entries otherwise.
const char* const kColunasConfiguracao =
    "COALESCE(kc.`valor`, \"N\"), IF(COALESCE(km.`valor`, \"N\") = \"N\", \"S\", \"E\")";
const char* const kDestinosConfiguracao = "_CalcProducao, _modo";
const TLinhas kJuntarConfiguracao = {
    "      LEFT JOIN `configuracoes` kc ON kc.`grupo` = \"ESTOQUE\" AND kc.`chave` = \"CALCULAR_PRODUCAO_PROPRIA\"",
    "      LEFT JOIN `configuracoes` km ON km.`grupo` = \"ESTOQUE\" AND km.`chave` = \"MODULO_PRODUCAO\"",
};

TLinhas LerConfiguracao(const std::string& mov) {
  return LerDaLinha(kColunasConfiguracao, kDestinosConfiguracao, "`movimentacao` mv",
                    "mv.`idMovimentacao` = " + mov + ".`idMovimentacao`", kJuntarConfiguracao);
}

// A line's settings decide nothing for a third party's product (FiltroProduto lets it through and it never
// explodes), the products most lines sell: the settings are read in a statement of their own, and only when one
// of the lines' products is another's.
TLinhas LerConfiguracaoSeProducao(const std::vector<std::string>& tpManufaturas, const std::string& origem,
                                  const std::string& chave) {
  std::string producao;
  for (const std::string& t : tpManufaturas) producao += (producao.empty() ? "NOT (" : " OR NOT (") + t + " <=> \"T\")";
  TLinhas l = {"    IF (" + producao + ") THEN"};
  Juntar(l, LerDaLinha(kColunasConfiguracao, kDestinosConfiguracao, origem, chave, kJuntarConfiguracao));
  l.push_back("    END IF;");
  return l;
}

std::string Sinal(const std::string& modoMov) { return "IF(" + modoMov + " = \"E\", 1, -1)"; }

// A line moves stock when it is not cancelled and its CFOP is empty or registered with estoque 0.
std::string ItemConta(const std::string& cancelado, const std::string& codCfop, const std::string& estoqueCfop) {
  return cancelado + " = \"N\" AND (" + codCfop + " IS NULL OR " + codCfop + " = \"\" OR " + estoqueCfop + " = 0)";
}

// Own-production products move stock of their own only when CALCULAR_PRODUCAO_PROPRIA is "S".
std::string FiltroProduto(const std::string& tpManufatura) {
  return "(_CalcProducao = \"S\" OR " + tpManufatura + " = \"T\")";
}

std::string Somar(const std::string& nivel, const std::string& parcela) {
  return "SET " + nivel + ".`estoque` = COALESCE(" + nivel + ".`estoque`, 0) + " + parcela;
}

const char* const kGruposComponentes =
    "    JOIN `produtos` pc ON pc.`idProduto` = co.`idComponente`\n"
    "    JOIN `grupo_produtos` g ON g.`idgrupoProduto` = pc.`idgrupoProduto`";

std::string Componentes(const std::string& produto) {
  return "    JOIN `composicao` co ON co.`idComposto` = " + produto + "\n" + kGruposComponentes;
}

const char* const kInserirComponentes =
    "    INSERT INTO `itens_composicao` (`idItemComposicao`, `idMovimentacao`, `idMovimentacaoItem`, `idEstoque`, "
    "`idProduto`, `qtde`)";
const char* const kComponenteExplode = "g.`tipo` IS NOT NULL AND g.`tipo` <> \"S\"";

// ---- whole movement (T1, T2) ----

// One of the four levels, with the signed sum of the movement's counting items in _sinal's direction.
std::string NivelMovimento(const std::string& mov, bool grade, bool local) {
  const std::string tabela = grade ? (local ? "estoque_multiplo_grade" : "estoque_grade")
                                   : (local ? "estoque_multiplo" : "produtos_estoque");
  const std::string n = "n";
  std::string soma = grade ? "SUM(COALESCE(ig.`qtde`, 0))" : "SUM(COALESCE(i.`qtde`, 0))";
  std::string origem = grade ? "FROM `itens_grade` ig JOIN `itens` i ON i.`idMovimentacaoItem` = ig.`idMovimentacaoItem`"
                             : "FROM `itens` i";
  std::string filtro = "i.`idMovimentacao` = " + mov + " AND i.`idProduto` = n.`idProduto`";
  if (grade) filtro += " AND ig.`idGrade` = n.`idGrade`";
  if (local) filtro += " AND i.`idEstoque` = n.`idEstoque`";
  std::string onde = "n.`idProduto` IN (SELECT `idProduto` FROM `itens` WHERE `idMovimentacao` = " + mov + ")";
  if (local) onde += " AND n.`idEstoque` IN (SELECT `idEstoque` FROM `itens` WHERE `idMovimentacao` = " + mov + ")";
  return "    UPDATE `" + tabela + "` n\n       " +
         Somar(n, "_sinal * COALESCE((SELECT " + soma + "\n         " + origem +
                      "\n         JOIN `produtos` p ON p.`idProduto` = i.`idProduto`"
                      "\n         LEFT JOIN `cfops` c ON c.`codCfop` = i.`codCfop`"
                      "\n        WHERE " + filtro + "\n          AND " +
                      ItemConta("i.`cancelado`", "i.`codCfop`", "c.`estoque`") + " AND " +
                      FiltroProduto("p.`tpManufatura`") + "), 0)") +
         "\n     WHERE " + onde + ";";
}

TLinhas NiveisMovimento(const std::string& mov) {
  return {NivelMovimento(mov, false, false), NivelMovimento(mov, false, true), NivelMovimento(mov, true, false),
          NivelMovimento(mov, true, true)};
}

// Takes the movement out with the mode it had, giving its components back.
TLinhas RetirarMovimento(const std::string& mov, const std::string& modoMov) {
  TLinhas l = {"    SET _sinal = -" + Sinal(modoMov) + ";"};
  Juntar(l, NiveisMovimento(mov));
  l.push_back("    DELETE FROM `itens_composicao` WHERE `idMovimentacao` = " + mov + ";");
  return l;
}

// Puts the movement in, exploding the counting lines of own-production products as an inserted item would.
TLinhas ColocarMovimento(const std::string& mov, const std::string& modoMov) {
  TLinhas l = {"    SET _sinal = " + Sinal(modoMov) + ";"};
  Juntar(l, NiveisMovimento(mov));
  Juntar(l, {kInserirComponentes,
             "    SELECT " + std::string(kFuncaoChaveGatilho) + "(\"itens_composicao\"), i.`idMovimentacao`, i.`idMovimentacaoItem`, i.`idEstoque`, "
             "co.`idComponente`, COALESCE(i.`qtde`, 0) * co.`qtde`",
             "      FROM `itens` i",
             "      JOIN `produtos` p ON p.`idProduto` = i.`idProduto`",
             "      LEFT JOIN `cfops` c ON c.`codCfop` = i.`codCfop`",
             Componentes("i.`idProduto`"),
             "     WHERE i.`idMovimentacao` = " + mov + " AND " + kComponenteExplode,
             "       AND " + ItemConta("i.`cancelado`", "i.`codCfop`", "c.`estoque`") +
                 " AND p.`tpManufatura` = \"P\"",
             "       AND (" + modoMov + " = _modo OR p.`producaoMista` = \"S\");"});
  return l;
}

// ---- one item (T3, T4, T5) ----

TLinhas DeclaracoesItem(const std::string& s) {
  return {"    DECLARE _stMov" + s + ", _modoMov" + s + ", _tpManufatura" + s + ", _producaoMista" + s +
              " VARCHAR(500);",
          "    DECLARE _estoque" + s + " INT;"};
}

// The movement, the product and the CFOP of each row in one statement, then the settings where they decide.
TLinhas LeiturasItens(std::initializer_list<std::pair<std::string, std::string>> linhas) {
  std::string colunas, destinos;
  TLinhas juntar;
  std::vector<std::string> tpManufaturas;
  for (const auto& [r, s] : linhas) {
    const std::string m = "m" + s, p = "p" + s, c = "c" + s;
    colunas += (colunas.empty() ? "" : ", ") + m + ".`stMov`, " + m + ".`modoMov`, " + p + ".`tpManufatura`, " + p +
               ".`producaoMista`, " + c + ".`estoque`";
    destinos += (destinos.empty() ? "" : ", ") + std::string("_stMov") + s + ", _modoMov" + s + ", _tpManufatura" + s +
                ", _producaoMista" + s + ", _estoque" + s;
    tpManufaturas.push_back("_tpManufatura" + s);
    Juntar(juntar, {"      LEFT JOIN `movimentacao` " + m + " ON " + m + ".`idMovimentacao` = " + r + ".`idMovimentacao`",
                    "      LEFT JOIN `produtos` " + p + " ON " + p + ".`idProduto` = " + r + ".`idProduto`",
                    "      LEFT JOIN `cfops` " + c + " ON " + c + ".`codCfop` = " + r + ".`codCfop`"});
  }
  // The item's row as it is now: the inserted or updated one, the one about to be deleted.
  const std::string chave = "i.`idMovimentacaoItem` = " + (linhas.end() - 1)->first + ".`idMovimentacaoItem`";
  TLinhas l = LerDaLinha(colunas, destinos, "`itens` i", chave, juntar);
  Juntar(l, LerConfiguracaoSeProducao(tpManufaturas, "`itens` i", chave));
  return l;
}

std::string ItemContaLinha(const std::string& r, const std::string& s) {
  return "_stMov" + s + " = \"E\" AND " + ItemConta(r + ".`cancelado`", r + ".`codCfop`", "_estoque" + s);
}

// The line's quantity on the product levels, and its grade quantities on the grade levels, in _sinal's direction.
// One statement per level: a multi-table update of two levels costs the server more than the two.
TLinhas NiveisItem(const std::string& r, bool grades) {
  const std::string qtde = "_sinal * COALESCE(" + r + ".`qtde`, 0)";
  TLinhas l = {
      "        UPDATE `produtos_estoque` n " + Somar("n", qtde) + " WHERE n.`idProduto` = " + r + ".`idProduto`;",
      // The location compared as an expression: the product's index finds its few rows, and the server no longer
      // weighs the location's index, or both intersected, at every line.
      "        UPDATE `estoque_multiplo` n " + Somar("n", qtde) + " WHERE n.`idProduto` = " + r +
          ".`idProduto` AND n.`idEstoque` + 0 = " + r + ".`idEstoque`;",
  };
  if (!grades) return l;
  const std::string idGrades = "(SELECT `idGrade` FROM `itens_grade` WHERE `idMovimentacaoItem` = " + r +
                               ".`idMovimentacaoItem`)";
  auto somaGrade = [&](const char* nivel) {
    return "_sinal * COALESCE((SELECT SUM(COALESCE(ig.`qtde`, 0)) FROM `itens_grade` ig WHERE ig.`idMovimentacaoItem` = " +
           r + ".`idMovimentacaoItem` AND ig.`idGrade` = " + nivel + ".`idGrade`), 0)";
  };
  Juntar(l, {
      "        UPDATE `estoque_grade` n " + Somar("n", somaGrade("n")) + " WHERE n.`idProduto` = " + r +
          ".`idProduto` AND n.`idGrade` IN " + idGrades + ";",
      "        UPDATE `estoque_multiplo_grade` n " + Somar("n", somaGrade("n")) + " WHERE n.`idProduto` = " + r +
          ".`idProduto` AND n.`idEstoque` = " + r + ".`idEstoque` AND n.`idGrade` IN " + idGrades + ";",
  });
  return l;
}

// Opens the block of a counting line and moves its quantities when the product filter lets them through.
TLinhas MoverItem(const std::string& r, const std::string& s, const char* direcao, bool grades) {
  TLinhas l = {"    IF (" + ItemContaLinha(r, s) + ") THEN",
               "      IF " + FiltroProduto("_tpManufatura" + s) + " THEN",
               "        SET _sinal = " + std::string(direcao) + Sinal("_modoMov" + s) + ";"};
  Juntar(l, NiveisItem(r, grades));
  l.push_back("      END IF;");
  return l;
}

TLinhas RetirarItem(const std::string& r, const std::string& s) {
  TLinhas l = MoverItem(r, s, "-", true);
  Juntar(l, {"      DELETE FROM `itens_composicao` WHERE `idMovimentacaoItem` = " + r + ".`idMovimentacaoItem`;",
             "    END IF;"});
  return l;
}

TLinhas ColocarItem(const std::string& r, const std::string& s, bool grades) {
  TLinhas l = MoverItem(r, s, "", grades);
  Juntar(l, {"      IF ((_modoMov" + s + " = _modo OR _producaoMista" + s + " = \"S\") AND _tpManufatura" + s +
                 " = \"P\") THEN",
             "    " + std::string(kInserirComponentes),
             "        SELECT " + std::string(kFuncaoChaveGatilho) + "(\"itens_composicao\"), " + r + ".`idMovimentacao`, " + r +
                 ".`idMovimentacaoItem`, " + r + ".`idEstoque`, co.`idComponente`, COALESCE(" + r +
                 ".`qtde`, 0) * co.`qtde`",
             "          FROM `composicao` co",
             kGruposComponentes,
             "         WHERE co.`idComposto` = " + r + ".`idProduto` AND " + kComponenteExplode + ";",
             "      END IF;",
             "    END IF;"});
  return l;
}

TLinhas CorpoItem(std::initializer_list<std::pair<std::string, std::string>> linhas, bool retirar, bool colocar) {
  TLinhas l = kDeclaracoesConfiguracao;
  for (const auto& [r, s] : linhas) Juntar(l, DeclaracoesItem(s));
  Juntar(l, LeiturasItens(linhas));
  // With both, the first row is taken out and the second put in.
  auto it = linhas.begin();
  if (retirar) {
    Juntar(l, RetirarItem(it->first, it->second));
    ++it;
  }
  // An inserted item has no grade rows yet (their foreign key needs it): they move through their own trigger.
  if (colocar) Juntar(l, ColocarItem(it->first, it->second, retirar));
  return Guardado(l);
}

// ---- grade quantities (T6, T7, T8) ----

TLinhas CorpoGrade(const std::string& item, const TLinhas& ajustes) {
  TLinhas l = {"    DECLARE _CalcProducao, _modo, _stMov, _modoMov, _cancelado, _codCfop, _tpManufatura VARCHAR(500);",
               "    DECLARE _idEstoque BIGINT;", "    DECLARE _estoque, _sinal INT;"};
  // From the grade row's item, which its foreign key keeps there.
  const std::string chave = "i.`idMovimentacaoItem` = " + item + ".`idMovimentacaoItem`";
  Juntar(l, LerDaLinha("m.`stMov`, m.`modoMov`, i.`cancelado`, i.`codCfop`, p.`tpManufatura`, i.`idEstoque`, "
                       "c.`estoque`",
                       "_stMov, _modoMov, _cancelado, _codCfop, _tpManufatura, _idEstoque, _estoque", "`itens` i",
                       chave,
                       {"      LEFT JOIN `movimentacao` m ON m.`idMovimentacao` = i.`idMovimentacao`",
                        "      LEFT JOIN `produtos` p ON p.`idProduto` = i.`idProduto`",
                        "      LEFT JOIN `cfops` c ON c.`codCfop` = i.`codCfop`"}));
  Juntar(l, LerConfiguracaoSeProducao({"_tpManufatura"}, "`itens` i", chave));
  Juntar(l, {"    IF (_stMov = \"E\" AND " + ItemConta("_cancelado", "_codCfop", "_estoque") + " AND " +
                 FiltroProduto("_tpManufatura") + ") THEN",
             "      SET _sinal = " + Sinal("_modoMov") + ";"});
  Juntar(l, ajustes);
  l.push_back("    END IF;");
  return Guardado(l);
}

TLinhas AjusteGrade(const std::string& sinal, const std::string& r) {
  const std::string parcela = sinal + " * COALESCE(" + r + ".`qtde`, 0)";
  return {"      UPDATE `estoque_grade` n " + Somar("n", parcela) + " WHERE n.`idGrade` = " + r + ".`idGrade`;",
          "      UPDATE `estoque_multiplo_grade` n " + Somar("n", parcela) + " WHERE n.`idGrade` = " + r +
              ".`idGrade` AND n.`idEstoque` = _idEstoque;"};
}

// ---- component consumption (T9, T10, T11): always an outflow of the component's total ----

std::string TotalComponente(const char* sinal, const std::string& r) {
  return "    UPDATE `produtos_estoque` n " + Somar("n", std::string(sinal) + " COALESCE(" + r + ".`qtde`, 0)") +
         " WHERE n.`idProduto` = " + r + ".`idProduto`;";
}

}  // namespace

std::unique_ptr<TSQL> GatilhosMovimentacao() {
  const std::string modoMudou = "NOT (OLD.`modoMov` <=> NEW.`modoMov`)";
  // A change of mode while effective is a full reversal with the old mode and a full application with the new.
  TLinhas update = kDeclaracoesConfiguracao;
  Juntar(update, LerConfiguracao("NEW"));
  update.push_back("    IF (OLD.`stMov` = \"E\" AND (NEW.`stMov` <> \"E\" OR (NEW.`stMov` = \"E\" AND " + modoMudou +
                   "))) THEN");
  Juntar(update, RetirarMovimento("NEW.`idMovimentacao`", "OLD.`modoMov`"));
  update.push_back("    END IF;");
  update.push_back("    IF (NEW.`stMov` = \"E\" AND (OLD.`stMov` <> \"E\" OR (OLD.`stMov` = \"E\" AND " + modoMudou +
                   "))) THEN");
  Juntar(update, ColocarMovimento("NEW.`idMovimentacao`", "NEW.`modoMov`"));
  update.push_back("    END IF;");

  TLinhas del = kDeclaracoesConfiguracao;
  Juntar(del, LerConfiguracao("OLD"));
  del.push_back("    IF (OLD.`stMov` = \"E\") THEN");
  Juntar(del, RetirarMovimento("OLD.`idMovimentacao`", "OLD.`modoMov`"));
  del.push_back("    END IF;");
  return Corpos({}, Guardado(update), Guardado(del));
}

std::unique_ptr<TSQL> GatilhosItens() {
  return Corpos(CorpoItem({{"NEW", ""}}, false, true), CorpoItem({{"OLD", "OLD"}, {"NEW", "NEW"}}, true, true),
                CorpoItem({{"OLD", ""}}, true, false));
}

std::unique_ptr<TSQL> GatilhosItensGrade() {
  TLinhas troca = AjusteGrade("-_sinal", "OLD");
  Juntar(troca, AjusteGrade("_sinal", "NEW"));
  return Corpos(CorpoGrade("NEW", AjusteGrade("_sinal", "NEW")), CorpoGrade("NEW", troca),
                CorpoGrade("OLD", AjusteGrade("-_sinal", "OLD")));
}

std::unique_ptr<TSQL> GatilhosItensComposicao() {
  return Corpos(Guardado({TotalComponente("-", "NEW")}),
                Guardado({TotalComponente("+", "OLD"), TotalComponente("-", "NEW")}),
                Guardado({TotalComponente("+", "OLD")}));
}

std::unique_ptr<TSQL> GatilhosProdutosEstoque() {
  // The difference keeps the column's three decimals: {"Qtde" : -2.500,"idProduto" : 42}.
  return Corpos({},
                Guardado({"    INSERT INTO `sql_sync` (`ordem`, `tabela`, `transacao`, `versao`, `sql`)",
                          "    VALUES (7, \"produtos_estoque\", 3,",
                          "      (SELECT `valor` FROM `configuracoes` WHERE `grupo` = \"MYSQL\" AND `chave` = "
                          "\"VERSAO_BD\"),",
                          R"(      CONCAT('{"Qtde" : ', NEW.`estoque` - OLD.`estoque`, ',"idProduto" : ', )"
                          "OLD.`idProduto`, '}'));"}),
                {});
}

void AddRenovacaoGatilhosEstoque(TTabela& tabela, bool sincronizar) {
  const std::string nome = UpperCaseUtf8(tabela.Nome);
  auto e = NovoExtra("RENOVANDO GATILHOS DE ESTOQUE DA TABELA " + nome, oeDepoisDasFK, ConsultaMarcador(),
                     "verificar_versao", "1");
  for (const char* sufixo : {"_after_insert_tr", "_after_update_tr", "_before_delete_tr"})
    e->AddSQLExecucao("DROP TRIGGER IF EXISTS `:schema`.`" + tabela.Nome + sufixo + "`");
  // The generated triggers are written while the table's version differs from the declared one.
  if (sincronizar)
    e->AddSQLExecucao("UPDATE `:schema`.`configuracoes` SET valor = '0' WHERE grupo = 'MYSQL' AND chave = " +
                      QuotedSQL("VERSAO_BD_" + nome));
  tabela.AddExtras(std::move(e));
}

std::unique_ptr<TExtras> ExtraMarcadorGatilhosEstoque() {
  auto e = NovoExtra("SALVANDO VERSAO DOS GATILHOS DE ESTOQUE", oePorUltimo, ConsultaMarcador(), "verificar_versao",
                     "1");
  const std::string valor = QuotedSQL(kVersaoGatilhosEstoque);
  e->AddSQLExecucao("INSERT INTO `:schema`.`configuracoes` (grupo, chave, valor) VALUES ('MYSQL', " +
                    QuotedSQL(kChaveVersaoGatilhos) + ", " + valor + ") ON DUPLICATE KEY UPDATE valor = " + valor);
  return e;
}
