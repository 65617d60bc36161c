/*
 * Reverses and cancels rows of contas and answers two credit questions about a person.
 * CancelarContasOrigem gathers the accounts of one origin, sends the unsettled ones to
 * CancelarConta and, unless it should only warn, passes the settled ones through one reused
 * TEstorno. Both routes write on the connection of the shared contas dataset, and no commit is
 * issued here, so what a run has changed stays pending for the caller. A refusal is shown to the
 * operator and comes back as false, while a database error comes back as an exception with a
 * prefix.
 */
#include "payments/estorno.h"

#include <vector>

#include "base/dialogs.h"
#include "base/text_routines.h"
#include "database/data_module.h"
#include "database/sql_helpers.h"
#include "payments/contas_compartilhadas.h"
#include "payments/lancamento.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace {

// "RST:" and the id, where a digit right after the id belongs to another account's marker.
constexpr const char* kVinculadas = "historico REGEXP CONCAT('RST:', :id, '([^0-9]|$)')";

// CancelarConta puts this before a database error and CancelarContasOrigem looks for it at the
// start of a message, so an error that passes through both carries it once.
const char* const kPrefixoCancelar = "Erro ao Cancelar Conta\r";

// Settled accounts whose historico names idConta in the marker. For id 12, "RST:12" at the end of
// the text or "RST:12 x" matches, while "RST:123" does not.
std::vector<int64_t> ContasVinculadasBaixadas(db::TConnection& conector, int64_t idConta) {
  db::TQuery q(conector, std::string("SELECT idConta FROM contas WHERE status = 'P' AND ") + kVinculadas +
                             " ORDER BY idConta");
  q.ParamByName("id") = idConta;
  std::vector<int64_t> ids;
  for (q.Open(); !q.Eof(); q.Next()) ids.push_back(q.FieldByName("idConta").AsInt64());
  return ids;
}

// An account that does not exist gives an empty text, which Estornar then reports as not settled,
// because it compares with "P".
std::string StatusDaConta(db::TConnection& conector, int64_t idConta) {
  db::TQuery q(conector, "SELECT status FROM contas WHERE idConta = :id");
  q.ParamByName("id") = idConta;
  q.Open();
  return q.Eof() ? std::string() : q.FieldByName("status").AsString();
}

// The whole trimmed text must be a number: "12" gives 12, while "12a" stops after two characters
// and leaves 0. An empty text makes stol throw, which also ends as 0.
int32_t OperadorLogado() {
  int32_t id = 0;
  const std::string texto = Trim(IdOperador);
  try {
    size_t usados = 0;
    const long valor = std::stol(texto, &usados);
    if (usados == texto.size()) id = static_cast<int32_t>(valor);
  } catch (...) {
  }
  return id;
}

}  // namespace

// Runs its refusals before touching the shared dataset: linked settled accounts first, then the
// status read fresh from the table. The result turns true only after both the update and the
// delete went through.
bool TEstorno::Estornar(bool Cancelar) {
  bool resultado = false;
  try {
    TUsoContas uso;
    db::TQueryDataSet& ds = uso.Dataset();
    db::TConnection& conector = ds.Connection();
    const std::vector<int64_t> vinculadas = ContasVinculadasBaixadas(conector, IdConta);
    if (!vinculadas.empty()) {
      std::string texto = "A conta N°:" + std::to_string(IdConta) +
                          " não pode ser estornada por que as contas a baixo estão vinculadas a ela e já foram "
                          "baixadas.";
      for (int64_t id : vinculadas) texto += Concat("\r", std::to_string(id));
      Mensagem(texto, "Estorno", MB_ICONWARNING);
    } else if (StatusDaConta(conector, IdConta) != "P") {
      Mensagem("Esta conta NÃO esta baixada por tanto não pode ser estornada.", "Financeiro", MB_ICONINFORMATION);
    } else {
      bool posicionada = false;
      // A closed dataset is opened on this account alone. One already open for another user keeps
      // its filter and is only searched, so an account outside its rows counts as not found.
      if (uso.EstavaFechado()) {
        uso.Filtrar("c.idConta = :idConta");
        ds.ParamByName("idConta") = IdConta;
        uso.Abrir();
        posicionada = ds.RecordCount() == 1;
      } else {
        posicionada = ds.Locate("idConta", {Variant(IdConta)});
      }
      if (!posicionada) {
        Mensagem("Conta não encontrada", "Financeiro", MB_ICONINFORMATION);
      } else {
        ds.Edit();
        ds.FieldByName("caixaExtorno") = Variant(IdOperador);
        ds.FieldByName("motivoExtorno") = Variant(Motivo);
        ds.FieldByName("dtExtorno") = Variant::DateTime(DtEstorno);
        ds.FieldByName("status") = Variant(CodigoStatusConta(Cancelar ? scCancelado : scAberto));
        // A cancelled account carries its date, as CancelarConta writes it.
        if (Cancelar) ds.FieldByName("dtCancelamento") = Variant::DateTime(DtEstorno);
        // The settlement is wiped from the row: amounts go back to 0 and the settlement date to
        // null, or the reopened account would still carry a payment.
        ds.FieldByName("valMulta") = Variant(Currency(0));
        ds.FieldByName("valJuros") = Variant(Currency(0));
        ds.FieldByName("dtBaixa").Clear();
        ds.FieldByName("valBaixa") = Variant(Currency(0));
        ds.FieldByName("dtUltimaAlteracao") = Variant::DateTime(Now());
        ds.Post();
        // Uses the same marker condition as the check at the top. Linked accounts with status 'P'
        // have already caused a refusal, so the rows deleted here are unsettled ones.
        db::TQuery apagar(conector, std::string("DELETE FROM contas WHERE ") + kVinculadas);
        apagar.ParamByName("id") = IdConta;
        apagar.ExecSQL();
        resultado = true;
      }
    }
  } catch (...) {
    ReraiseWithPrefix("TContas.Estornar\r");
  }
  return resultado;
}

// The update selects by id and does not look at the status. A settled account sent here would
// become 'C' with its settlement data still in place, which is why CancelarContasOrigem routes
// those to TEstorno.
void CancelarConta(const std::string& Motivo, int64_t IdConta) {
  // Going on without an operator would leave the document cancelled and its accounts open.
  if (Trim(IdOperador).empty()) throw Exception("Não Existe nenhum Operador Cadastrado!");
  try {
    db::TQuery q(ContasCompartilhadas().Connection(),
                 "UPDATE contas SET status = 'C', dtUltimaAlteracao = NOW(), dtCancelamento = NOW(), "
                 "motivoCancelamento = :motivo WHERE idConta = :id");
    q.ParamByName("motivo") = Esquerda(Motivo, 50);
    q.ParamByName("id") = IdConta;
    q.ExecSQL();
  } catch (...) {
    ReraiseWithPrefix(kPrefixoCancelar);
  }
}

namespace financeiro {

// Unsettled accounts are cancelled in both modes; SomenteAvisar only decides what happens to the
// settled ones.
bool CancelarContasOrigem(TTipoOrigem Origem, bool SomenteAvisar, int64_t IdOrigem) {
  try {
    db::TConnection& conector = ContasCompartilhadas().Connection();
    TEstorno estorno;
    estorno.CodContasCaixa = GetConfig("InfoGeral", "codContaCaixaEstorno", Variant(""), conector).AsString();
    estorno.IdOperador = OperadorLogado();
    estorno.DtEstorno = Now();
    estorno.Motivo = "Estorno da Conta.";

    struct TConta {
      int64_t id;
      std::string status;
      int32_t idCaixa;
      std::string nome;
    };
    // The rows are copied out first, so the query is gone before the updates and deletes below run
    // on the same connection.
    std::vector<TConta> contas;
    {
      db::TQuery q(conector,
                   "SELECT c.idConta, c.status, c.idCaixa, p.razaoSocial FROM contas c "
                   "LEFT JOIN pessoas p ON p.idPessoa = c.idPessoa "
                   "WHERE c.tpOrigem = :origem AND c.idOrigem = :idOrigem ORDER BY c.idConta");
      q.ParamByName("origem") = CodigoTipoOrigem(Origem);
      q.ParamByName("idOrigem") = IdOrigem;
      for (q.Open(); !q.Eof(); q.Next())
        contas.push_back({q.FieldByName("idConta").AsInt64(), q.FieldByName("status").AsString(),
                          q.FieldByName("idCaixa").AsInteger(), q.FieldByName("razaoSocial").AsString()});
    }

    // The heading takes the first place, so a size above 1 later means that at least one settled
    // account was listed.
    std::vector<std::string> relatorio{"Não foi Possível Cancelar essas Contas pois já foram Baixadas"};
    for (const TConta& conta : contas) {
      if (conta.status != "P") {
        CancelarConta("", conta.id);
      } else if (SomenteAvisar) {
        relatorio.push_back("Cód. Conta: " + std::to_string(conta.id) + " - Cliente: " + conta.nome);
      } else {
        estorno.IdCaixa = conta.idCaixa;
        estorno.IdConta = conta.id;
        // The first refusal ends the run. Accounts handled before it keep their changes in the
        // pending transaction, as nothing is undone here.
        if (!estorno.Estornar(true)) return false;
      }
    }
    // By now the unsettled accounts of the origin are already cancelled, so false does not mean
    // that nothing changed.
    if (relatorio.size() > 1) {
      DialogProvider().MensagemSimples(Juntar('\r', relatorio));
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    // CancelarConta's own errors already carry the prefix.
    if (std::string(e.what()).rfind(kPrefixoCancelar, 0) == 0) throw;
    ReraiseWithPrefix(kPrefixoCancelar);
  }
}

}  // namespace financeiro

// An account due today is not overdue yet, as the comparison is strict. The sum without grouping
// yields one row even when no account matches, so no end-of-data test is needed.
bool TotalVencido(int32_t IdPessoa) {
  db::TQuery q(TConnectionFactory::GetInstance(),
               "SELECT COALESCE(SUM(valor), 0) AS total FROM contas "
               "WHERE idPessoa = :idPessoa AND status = 'A' AND tipo = 'C' AND dtVencimento < :hoje");
  q.ParamByName("idPessoa") = IdPessoa;
  q.ParamByName("hoje") = Variant::Date(Date());
  q.Open();
  return q.FieldByName("total").AsCurrency() > Currency(0);
}

// With a limit of 1000.00 and 300.00 open the answer is 700.00; with 1200.00 open it is -200.00,
// so callers must expect a negative amount.
Currency ConsultarLimiteCredito(int32_t IdPessoa) {
  // Only receivables are the person's debt: what the company owes the person uses no credit.
  db::TQuery q(TConnectionFactory::GetInstance(),
               "SELECT p.limiteCredito, (SELECT COALESCE(SUM(c.valor), 0) FROM contas c "
               "WHERE c.idPessoa = p.idPessoa AND c.status = 'A' AND c.tipo = 'C') AS usado "
               "FROM pessoas p WHERE p.idPessoa = :idPessoa");
  q.ParamByName("idPessoa") = IdPessoa;
  q.Open();
  const Currency limite = q.Eof() ? Currency(0) : q.FieldByName("limiteCredito").AsCurrency();
  // Leaving here also covers a person who was not found, so the field below is read only when
  // there is a row.
  if (limite == Currency(0)) return Currency::Parse("999999999.00");
  return limite - q.FieldByName("usado").AsCurrency();
}
