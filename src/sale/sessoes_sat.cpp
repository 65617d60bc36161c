/*
 * Keeps a journal, in sat_sessoes, of the sessions this workstation opens with the SAT/MFe, so
 * that an operation cut short can be settled later. RegistrarAntesDeEnviar adds a row per session,
 * Vincular completes a sale's row with the document it produced, and Apagar removes a row.
 * Conferir walks the remaining rows, asks the device what became of the open ones, brings the
 * database into line and returns messages for the user. DaVenda and DoCancelamento find the
 * session of one sale or one cancellation.
 */
#include "sale/sessoes_sat.h"

#include "database/program_state.h"
#include "database/sat_service.h"
#include "entities/contas_origem.h"
#include "entities/movimentacao_blo.h"
#include "platform/db/query.h"
#include "platform/rtl/datetime.h"
#include "sale/venda_blo.h"
#include "sat/sat_dto.h"

// Finds the movement by the document key, then cancels it and the accounts that came from it. It
// issues no commit of its own; Conferir commits after calling it.
void CancelarMovimentacaoDoDocumento(db::TConnection& conexao, const std::string& chave, const std::string& motivo) {
  TMovimentacaoBlo movimentacao(&conexao);
  TReturnInt64 cancelada;
  movimentacao.Cancelar(chave, 0, cancelada);
  // Value is the movement's key, needed by both steps below; without one there is no row to work
  // on.
  if (cancelada.HasError || cancelada.Value <= 0) return;
  if (!motivo.empty()) {
    // The reason SEFAZ took stays with the movement, as an NF-e's does.
    db::TQuery q(conexao, "UPDATE movimentacao SET motivoCancelamento = :motivo WHERE idMovimentacao = :id");
    q.ParamByName("motivo") = Variant(motivo);
    q.ParamByName("id") = Variant(cancelada.Value);
    q.ExecSQL();
  }
  CancelarContasOrigem(toMovimentacao, false, cancelada.Value);
}

// The station name is taken once and marks every row written and read, so one workstation never
// settles another's sessions.
TSessoesSAT::TSessoesSAT(db::TConnection& conexao) : fConexao(conexao), fEstacao(NomeEstacao()) {}

void TSessoesSAT::RegistrarAntesDeEnviar(ISat& servico, char operacao, int64_t idVenda, const std::string& chave) {
  db::TConnection* conexao = &fConexao;
  // The callback takes copies of its arguments because it runs after this method may have
  // returned. The connection is held by pointer and must outlive it.
  servico.AntesDeEnviar([conexao, estacao = fEstacao, operacao, idVenda, chave](int sessao) {
    db::TQuery q(*conexao,
                 "INSERT INTO sat_sessoes (estacao, sessao, operacao, idVenda, chave, dtRegistro)\n"
                 "VALUES (:estacao, :sessao, :operacao, :idVenda, :chave, :dtRegistro)");
    q.ParamByName("estacao") = Variant(estacao);
    q.ParamByName("sessao") = Variant(static_cast<int32_t>(sessao));
    q.ParamByName("operacao") = Variant(std::string(1, operacao));
    q.ParamByName("idVenda") = idVenda > 0 ? Variant(idVenda) : Variant();
    q.ParamByName("chave") = chave.empty() ? Variant() : Variant(chave);
    q.ParamByName("dtRegistro") = Variant::DateTime(Now());
    q.ExecSQL();
    // Committed at once so the row survives a later rollback or the program ending mid-operation.
    // It also commits anything else pending on this connection.
    conexao->Commit();
  });
}

// condicao is pasted into the SQL as it is, so it must be fixed text starting with " AND"; the
// variable part goes through valor. An empty parametro binds nothing and lists all the station's
// rows.
std::vector<TSessaoSAT> TSessoesSAT::Ler(const std::string& condicao, const std::string& parametro,
                                         const std::string& valor) {
  db::TQuery q(fConexao,
               "SELECT idSatSessao, sessao, operacao, COALESCE(idVenda, 0) AS idVenda, COALESCE(chave, '') AS chave,\n"
               "  COALESCE(numCFe, 0) AS numCFe, COALESCE(numSerie, 0) AS numSerie, dtRegistro\n"
               "FROM sat_sessoes\n"
               "WHERE estacao = :estacao" +
                   condicao + "\nORDER BY idSatSessao");
  q.ParamByName("estacao") = Variant(fEstacao);
  if (!parametro.empty()) q.ParamByName(parametro) = Variant(valor);
  std::vector<TSessaoSAT> r;
  for (q.Open(); !q.Eof(); q.Next()) {
    TSessaoSAT s;
    s.Id = q.FieldByName("idSatSessao").AsInt64();
    s.Sessao = q.FieldByName("sessao").AsInteger();
    const std::string operacao = q.FieldByName("operacao").AsString();
    s.Operacao = operacao.empty() ? 'V' : operacao[0];
    s.IdVenda = q.FieldByName("idVenda").AsInt64();
    s.Chave = q.FieldByName("chave").AsString();
    s.NumCFe = q.FieldByName("numCFe").AsInteger();
    s.NumSerie = q.FieldByName("numSerie").AsInt64();
    if (!q.FieldByName("dtRegistro").IsNull()) s.Registro = q.FieldByName("dtRegistro").AsDateTime();
    r.push_back(s);
  }
  return r;
}

std::optional<TSessaoSAT> TSessoesSAT::DaVenda(int64_t idVenda) {
  // Sessions without a sale are stored with a NULL idVenda, so there is nothing to look for.
  if (idVenda <= 0) return std::nullopt;
  const std::vector<TSessaoSAT> r =
      Ler(" AND operacao = 'V' AND idVenda = :idVenda", "idVenda", std::to_string(idVenda));
  if (r.empty()) return std::nullopt;
  // Rows come in key order, so the last one is the latest attempt when a sale was sent more than
  // once.
  return r.back();
}

std::optional<TSessaoSAT> TSessoesSAT::DoCancelamento(const std::string& chave) {
  if (chave.empty()) return std::nullopt;
  const std::vector<TSessaoSAT> r = Ler(" AND operacao = 'C' AND chave = :chave", "chave", chave);
  if (r.empty()) return std::nullopt;
  return r.back();
}

// Filling in chave is what changes the row's state: Conferir then stops asking the device about it
// and only reminds the user to save the sale.
void TSessoesSAT::Vincular(int64_t id, const sat::TSATDto& cfe) {
  db::TQuery q(fConexao,
               "UPDATE sat_sessoes SET chave = :chave, numCFe = :numCFe, numSerie = :numSerie\n"
               "WHERE idSatSessao = :id");
  q.ParamByName("chave") = Variant(cfe.Chave);
  q.ParamByName("numCFe") = Variant(static_cast<int32_t>(cfe.NumCFe));
  q.ParamByName("numSerie") = Variant(cfe.NumSerie);
  q.ParamByName("id") = Variant(id);
  q.ExecSQL();
  fConexao.Commit();
}

// Left uncommitted so the deletion goes into the same commit as the changes the caller makes with
// it.
void TSessoesSAT::Apagar(int64_t id) {
  db::TQuery q(fConexao, "DELETE FROM sat_sessoes WHERE idSatSessao = :id");
  q.ParamByName("id") = Variant(id);
  q.ExecSQL();
}

std::vector<std::string> TSessoesSAT::Conferir(ISat& servico) {
  std::vector<std::string> avisos;
  // Ler returns a finished list, so rows can be deleted and committed inside the loop.
  for (const TSessaoSAT& s : Ler("", "", "")) {
    const std::string sessao = "sessão " + std::to_string(s.Sessao);
    // The article is included because the messages put a "d" before it: "d" + "a venda 12" reads
    // "da venda 12".
    const std::string venda = s.IdVenda > 0 ? "a venda " + std::to_string(s.IdVenda) : "uma venda";
    const std::string naoLida = "O SAT/MFe não respondeu à consulta da " + sessao + ": ";
    if (s.Operacao == 'C') {
      const int r = servico.RecuperarCancelamento(s.Chave, s.Sessao);
      // Negative means no answer. The row stays, so the session can be asked about again; 1 means
      // cancelled and any other value not cancelled, and both of those close the row.
      if (r < 0) {
        avisos.push_back(naoLida + "não se sabe se o CF-e " + s.Chave +
                         " foi cancelado. Cancele-o novamente: a sessão será consultada antes.");
        continue;
      }
      if (r == 1) CancelarMovimentacaoDoDocumento(fConexao, s.Chave);
      Apagar(s.Id);
      fConexao.Commit();
      avisos.push_back(r == 1 ? "O SAT/MFe cancelou o CF-e " + s.Chave + " (" + sessao +
                                    ") antes de o programa ser encerrado: a venda foi cancelada."
                              : "O SAT/MFe não cancelou o CF-e " + s.Chave + " (" + sessao +
                                    "): ele continua válido; cancele-o novamente se for o caso.");
      continue;
    }
    if (s.Chave.empty()) {
      sat::TSATDto cfe;
      if (!servico.RecuperarVenda(cfe, s.Sessao)) {
        // A failed recovery has two meanings: above zero the session could not be read and the row
        // is kept; otherwise no document was issued, so the row goes and the sale is released.
        if (servico.SessaoVendaNaoLida() > 0) {
          avisos.push_back(naoLida + "não se sabe se o CF-e d" + venda +
                           " foi emitido. Finalize a venda novamente: a sessão será consultada antes.");
          continue;
        }
        Apagar(s.Id);
        LiberarVenda(fConexao, s.IdVenda, fEstacao);
        fConexao.Commit();
        avisos.push_back("O SAT/MFe não emitiu o CF-e d" + venda + " (" + sessao +
                         "): ela continua em aberto em Vendas.");
        continue;
      }
      // Stores the key before warning, so the next run takes the last branch for this row instead
      // of asking the device again.
      Vincular(s.Id, cfe);
      avisos.push_back("O SAT/MFe emitiu o CF-e " + std::to_string(cfe.NumCFe) + " d" + venda + " (" + sessao +
                       "), que não chegou a ser gravada: abra-a em Vendas e finalize-a para gravá-la; nenhum novo "
                       "CF-e será emitido.");
      continue;
    }
    // The row is not deleted here, so the reminder returns on each run for as long as it exists.
    avisos.push_back("O CF-e " + std::to_string(s.NumCFe) + " d" + venda +
                     " foi emitido e a venda ainda não foi gravada: abra-a em Vendas e finalize-a para gravá-la.");
  }
  return avisos;
}
