#include "database/schema_driver.h"

#include <cctype>

#include "base/dialogs.h"
#include "platform/db/sql_name.h"
#include "platform/rtl/exception.h"

namespace {

bool Unquoted(TTipo t) {
  return t == tpInteger || t == tpBigInt || t == tpFloat || t == tpDecimal || t == tpBool || t == tpSmallInt;
}

std::string Valor(const TCampo& c, const char* row) {
  std::string ref = std::string(row) + "." + db::QuoteName(c.Nome);
  if (Unquoted(c.Tipo)) return "IF(" + ref + R"( IS NULL, "null", )" + ref + ")";
  return "IF(" + ref + R"( IS NULL, "null", CONCAT('"', REPLACE(REPLACE(REPLACE(REPLACE()" + ref +
         R"(, "\\", "\\\\"), '"', '\\"'), CHAR(13), "\\n"), CHAR(10), ""), '"')))";
}

std::string Membro(const std::string& nome, const std::string& valor) {
  return "'\"" + nome + "\"',\" : \", " + valor;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string ImagemLinhaSync(const TTabela& tabela, TImagemEvento evento) {
  std::vector<std::string> membros;
  auto chaves = [&](const char* row, const char* sufixo) {
    for (size_t i = 0; i < tabela.Campos.size(); ++i) {
      const TCampo& c = *tabela.Campos[i];
      if (i == 0 || c.ChavePrimaria) membros.push_back(Membro(c.Nome + sufixo, Valor(c, row)));
    }
  };
  if (evento == TImagemEvento::Delete) {
    chaves("OLD", "");
  } else {
    for (const auto& c : tabela.Campos) membros.push_back(Membro(c->Nome, Valor(*c, "NEW")));
    if (evento == TImagemEvento::Update) chaves("OLD", "_OLD");
  }
  std::string s = "CONCAT(\"{\", ";
  for (size_t i = 0; i < membros.size(); ++i) s += (i ? ", \",\", " : "") + membros[i];
  return s + ", \"}\")";
}

TLinhasSQL ConsultaVersao(const std::string& chave, const std::string& valor) {
  return {
      "SELECT",
      "  COALESCE((",
      "     SELECT IF(valor <> " + valor + ", 1, 0)",
      "     FROM `:schema`.`configuracoes`",
      "     WHERE grupo = \"MYSQL\"",
      "       AND chave = " + chave + "), 1) verificar_versao",
  };
}

TDB::TDB() = default;
TDB::TDB(TSchemaEnvironment environment) : env_(std::move(environment)) {}

TDB::~TDB() {
  try {
    Disconnect();
  } catch (...) {
  }
}

void TDB::AddTabela(std::unique_ptr<TTabela> Tabela, int32_t OrdemPrioridade, const TSQL* SQLAdicional,
                    const TSincronizacao& eventos) {
  versaoBD_ += Tabela->Versao;
  if (Sincronizar && OrdemPrioridade > 0) Tabela->AddExtras(GerarGatilhosSync(*Tabela, OrdemPrioridade, SQLAdicional, eventos));
  tabelas_.push_back(std::move(Tabela));
}

void TDB::AddExtras(std::unique_ptr<TExtras> extras) { extras_.push_back(std::move(extras)); }

std::unique_ptr<TExtras> TDB::GerarGatilhosSync(const TTabela& Tabela, int32_t OrdemPrioridade,
                                                const TSQL* SQLAdicional, const TSincronizacao& eventos) {
  auto extra = std::make_unique<TExtras>(true);
  extra->Nome = "Triggers da tabela " + Tabela.Nome;
  extra->OrdemExecucao = oeDepoisDasFK;
  extra->CampoRetConsulta = "verificar_versao";
  extra->Igualdade = "1";
  extra->SQLConsulta = ConsultaVersao("'VERSAO_BD_" + Upper(Tabela.Nome) + "'", std::to_string(Tabela.Versao));
  struct Evento {
    TSincronizar tipo;
    const char* sufixo;
    const char* quando;
    const char* transacao;
    TImagemEvento imagem;
    const TLinhasSQL* adicional;
  };
  const Evento lista[] = {
      {tsInsert, "_after_insert_tr", "AFTER INSERT", ",0", TImagemEvento::Insert, SQLAdicional ? &SQLAdicional->Insert : nullptr},
      {tsUpdate, "_after_update_tr", "AFTER UPDATE", ",1", TImagemEvento::Update, SQLAdicional ? &SQLAdicional->Update : nullptr},
      {tsDelete, "_before_delete_tr", "BEFORE DELETE", ",2", TImagemEvento::Delete, SQLAdicional ? &SQLAdicional->Delete : nullptr},
  };
  for (const Evento& ev : lista) {
    std::string gatilho = Tabela.Nome + ev.sufixo;
    gatilhos_.emplace_back(Tabela.Nome, gatilho);
    TLinhasSQL& sql = extra->AddSQLExecucao();
    sql.push_back("CREATE TRIGGER :schema.`" + gatilho + "` " + ev.quando + " ON :schema.`" + Tabela.Nome + "`");
    sql.push_back("FOR EACH ROW");
    sql.push_back("BEGIN");
    if (eventos.count(ev.tipo)) {
      sql.insert(sql.end(), {
          "  IF (@exec_trigger IS NULL) THEN",
          "  BEGIN",
          "    SET @Versao = (SELECT `valor` FROM :schema.`configuracoes` WHERE `grupo` = \"MYSQL\" AND `chave` = \"VERSAO_BD\");",
          "    INSERT INTO :schema.`sql_sync` (",
          "      `ordem`",
          "      ,`tabela`",
          "      ,`transacao`",
          "      ,`versao`",
          "      ,`sql`",
          "    ) VALUES (",
          "      '" + std::to_string(OrdemPrioridade) + "'",
          "      ,'" + Tabela.Nome + "'",
          std::string("      ") + ev.transacao,
          "      ,@Versao",
          "      ," + ImagemLinhaSync(Tabela, ev.imagem),
          "    );",
          "    END;",
          "  END IF;",
      });
    }
    if (ev.adicional) sql.insert(sql.end(), ev.adicional->begin(), ev.adicional->end());
    sql.push_back("END;");
  }
  return extra;
}

void TDB::Connect() {
  if (sgdb_ || TipoBD != bdMySQL) return;
  if (factory_)
    sgdb_ = factory_(*this);
  else
    sgdb_ = std::make_unique<TMysql>(Host, Usuario, Senha, static_cast<unsigned>(Porta), env_);
  sgdb_->SetVersaoBD(versaoBD_);
  sgdb_->SetSincronizar(Sincronizar);
  sgdb_->SetNome(Nome);
}

void TDB::ExtrasDaFase(TOrdemExecucao fase, bool tabelasPrimeiro) {
  auto banco = [&]() {
    for (const auto& e : extras_)
      if (e->OrdemExecucao == fase) sgdb_->ExecutaExtras(*e);
  };
  auto tabelas = [&]() {
    for (const auto& t : tabelas_)
      for (const auto& e : t->Extras)
        if (e->OrdemExecucao == fase) sgdb_->ExecutaExtras(*e);
  };
  if (tabelasPrimeiro) {
    tabelas();
    banco();
  } else {
    banco();
    tabelas();
  }
}

void TDB::CriarDB() {
  try {
    Connect();
    sgdb_->CriarDB(Nome);
    ExtrasDaFase(oeAntesDasTabelas, false);
    sgdb_->RefreshTabelasCampos();
    for (const auto& t : tabelas_) sgdb_->CriarTabela(*t);
    ExtrasDaFase(oeDepoisDasTabelas, false);
    ExtrasDaFase(oeAntesDasFK, true);
    sgdb_->RefreshIndices();
    for (const auto& t : tabelas_)
      for (const auto& i : t->Indices)
        if (i->IndexKind == ikUnique) sgdb_->CriarIndice(*i);
    sgdb_->RefreshFK();
    for (const auto& t : tabelas_)
      for (const auto& fk : t->ChavesEstrangeiras) sgdb_->CriarChaveEstrangeira(*fk);
    sgdb_->RefreshIndices();
    for (const auto& t : tabelas_)
      for (const auto& i : t->Indices)
        if (i->IndexKind == ikIndex) sgdb_->CriarIndice(*i);
    ExtrasDaFase(oeDepoisDasFK, true);
    ExtrasDaFase(oePorUltimo, true);
  } catch (...) {
    ReraiseWithPrefix("TDB.CriarDB:\r");
  }
}

TReturnBoolean TDB::ChecaTriggers(bool aSincronizar) {
  TReturnBoolean result;
  result.Clear();
  auto sucesso = [&] {
    result.HasError = false;
    result.Value = true;
    result.Mensage.clear();
  };
  if (!aSincronizar) {
    sucesso();
    return result;
  }
  Connect();
  TReturnList<std::string> faltando = sgdb_->ChecaTriggers(gatilhos_);
  std::unique_ptr<std::vector<std::string>> tabelas = faltando.Take();
  if (!faltando.HasError) {
    sucesso();
    return result;
  }
  int resposta = Mensagem(
      "Alguns gatilhos obrigatórios para o funcionamento do banco estão faltando.\rPara evitar erros, a execução do "
      "sistema foi interrompida.\r\rVocê permite que o sistema tente reparar esses gatilhos sozinho?\r\rCaso essa "
      "mensagem aparece novamente após a reinicialização do sistema entre em contato com o suporte técnico.",
      "ALERTA!", MB_YESNO + MB_ICONQUESTION);
  if (resposta != IDYES) return result;
  result = sgdb_->ZeraVersaoTabela(*tabelas);
  sgdb_->Commit();
  if (env_.restart) env_.restart();
  if (env_.terminate) env_.terminate();
  if (!result.HasError) {
    gatilhos_.clear();
    sucesso();
  }
  return result;
}

void TDB::Disconnect() {
  if (sgdb_) sgdb_->Finish();
}
