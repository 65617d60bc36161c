/*
 * Splits a note total into a down payment and instalments, and replaces a movement's accounts with
 * the result. A generation is expected to pass VerificarParcelas first, then GerarContas deletes
 * the ids it is given, computes the shares and posts them through one TLancamento that is reused
 * for both kinds of posting. The id lists come from ContasDaMovimentacao, and ContasBaixadas tells
 * which of them are settled.
 */
#include "movements/parcelas_movimentacao.h"

#include "base/text_routines.h"
#include "base/value_helpers.h"
#include "database/program_state.h"
#include "payments/lancamento.h"
#include "platform/db/query.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

namespace movimentacao_nfe {

namespace {

Currency Centavos(Currency valor) { return Currency::Parse(valor.ToFixed(2)); }

std::string TipoConta(const std::string& modo) { return modo == "E" ? "D" : "C"; }

}  // namespace

TValoresParcelas ValoresParcelas(Currency total, int parcelas, bool entrada) {
  TValoresParcelas v;
  // A negative count is taken as 0, here and in the assign below, which would otherwise cast it to
  // a huge size.
  const int contas = std::max(parcelas, 0) + (entrada ? 1 : 0);
  if (contas == 0) return v;
  const Currency parte = Centavos(total / Currency(contas));
  if (entrada) v.Entrada = parte;
  v.Parcelas.assign(static_cast<size_t>(std::max(parcelas, 0)), parte);
  const Currency resto = total - parte * Currency(contas);
  // The down payment takes the remainder only when it is the sole account.
  if (!v.Parcelas.empty()) v.Parcelas.back() += resto;
  else v.Entrada += resto;
  return v;
}

TRecusaParcelas VerificarParcelas(Currency total, const TPedidoParcelas& pedido, const std::string& modo) {
  if (total > kLimiteParcelamento) return {"Valor da Nota não pode Ultrapassar os R$999999,99", ""};
  const int contas = pedido.Parcelas + (pedido.Entrada ? 1 : 0);
  // Freight "1" or "2" lets a request through that has neither down payment nor instalments;
  // GerarContas then only deletes the given accounts.
  if (contas == 0 && pedido.Frete != "1" && pedido.Frete != "2")
    return {modo == "S" ? "Deve existir pelo menos a entrada, uma parcela ou frete FOB."
                        : "Deve existir pelo menos a entrada, uma parcela.",
            ""};
  if (pedido.FormaPagamento.empty()) return {"Selecione uma forma de pagamento.", "cbFormaPagamento"};
  return {};
}

void AbrirContas(db::TQueryDataSet& contas, int64_t id, const std::string& modo) {
  contas.Close();
  // COALESCE matters here: NOT LIKE on a NULL historico is not true, so accounts without a history
  // would vanish from the list.
  contas.SetSQLText(
      "SELECT idConta, dtLancamento, dtVencimento, parcela, qtdeParcelas, valor, dtBaixa, valBaixa, historico\n"
      "FROM contas\n"
      "WHERE tpOrigem = 'MOV'\n"
      "  AND COALESCE(historico, '') NOT LIKE '%RST:%'\n"
      "  AND idOrigem = :idOrigem\n"
      "  AND tipo = :tipo\n"
      "ORDER BY idConta");
  contas.ParamByName("idOrigem") = Variant(id);
  contas.ParamByName("tipo") = Variant(TipoConta(modo));
  contas.Open();
}

std::string ContasBaixadas(db::TConnection& conn, const std::vector<int64_t>& ids) {
  std::vector<std::string> linhas{"Não foi Possível Cancelar essas Contas pois já foram Baixadas"};
  for (int64_t id : ids) {
    // The LEFT JOIN keeps a settled account in the list even when its party has no row.
    db::TQuery q(conn,
                 "SELECT c.idConta, p.razaoSocial FROM contas c LEFT JOIN pessoas p ON p.idPessoa = c.idPessoa\n"
                 "WHERE c.idConta = :idConta AND c.status = 'P'");
    q.ParamByName("idConta") = Variant(id);
    q.Open();
    if (!q.Eof())
      linhas.push_back("Cód. Conta: " + std::to_string(id) + " - Cliente: " + q.FieldByName("razaoSocial").AsString());
  }
  // The first line is the heading, so a size above 1 means at least one settled account was found.
  return linhas.size() > 1 ? Juntar('\r', linhas) : std::string();
}

std::vector<int64_t> ContasDaMovimentacao(db::TConnection& conn, int64_t id) {
  db::TQuery q(conn, "SELECT idConta FROM contas WHERE tpOrigem = 'MOV' AND idOrigem = :idOrigem ORDER BY idConta");
  q.ParamByName("idOrigem") = Variant(id);
  q.Open();
  std::vector<int64_t> ids;
  for (; !q.Eof(); q.Next()) ids.push_back(q.Field(0).AsInt64());
  return ids;
}

void ApagarContas(db::TConnection& conn, const std::vector<int64_t>& ids) {
  for (int64_t id : ids) {
    db::TQuery apaga(conn, "DELETE FROM contas WHERE idConta = :idConta");
    apaga.ParamByName("idConta") = Variant(id);
    apaga.ExecSQL();
  }
}

void GerarContas(db::TConnection& conn, const TMovimentoParcelas& mov, const std::vector<int64_t>& ids,
                 const TPedidoParcelas& pedido, const std::string& modo) {
  int32_t diaVencimento = 0;
  {
    db::TQuery q(conn, "SELECT diaVencimento FROM pessoas WHERE idPessoa = :idPessoa");
    q.ParamByName("idPessoa") = Variant(mov.IdPessoa);
    q.Open();
    if (!q.Eof()) diaVencimento = q.FieldByName("diaVencimento").AsInteger();
  }
  // The ids are deleted whatever their status, so settled accounts have to be ruled out by the
  // caller beforehand.
  ApagarContas(conn, ids);
  const TValoresParcelas valores = ValoresParcelas(mov.Total, pedido.Parcelas, pedido.Entrada);
  TLancamento l;
  l.Origem = toMovimentacao;
  l.IdOperador = THelperString::ToIntegerDef(IdOperador);
  l.IdOrigem = mov.IdMovimentacao;
  l.CodTipoPgLanc = pedido.FormaPagamento;
  l.CodTipoPg = pedido.FormaPagamento;
  l.IdPessoa = mov.IdPessoa;
  if (modo == "E") {
    l.Tipo = tcDebito;
  } else {
    l.Tipo = tcCredito;
    // Only receivables get the party's due day; it stays 0 when the party is not found.
    l.DiaVencimento = diaVencimento;
  }
  l.Historico = "NFe: " + mov.NumNF;
  l.QtdeParcelas = pedido.Parcelas;
  // Entrada is 0 when none was requested, so this block is skipped. The down payment goes in as
  // instalment 0.
  if (valores.Entrada > Currency(0)) {
    l.Valor = valores.Entrada;
    l.Parcela = 0;
    l.DtVencimento = 0;
    l.Lancar(scAberto, l.Tipo == tcCredito);
  }
  // The emptiness test must come first, because front() on an empty vector is undefined.
  if (valores.Parcelas.empty() || valores.Parcelas.front() <= Currency(0)) return;
  // All instalments are posted with the first share; a last one that differs is corrected by the
  // UPDATE below.
  l.Valor = valores.Parcelas.front();
  l.LimparContador();
  l.LancarParcelas(Date(), pedido.Intervalo, true);
  // The last instalment carries what the equal shares left over.
  if (valores.Parcelas.back() != valores.Parcelas.front() && l.QtdeContasCriadas() > 0) {
    std::vector<std::string> criadas;
    Separar(',', l.IdContasCriaDAS(), criadas);
    db::TQuery q(conn, "UPDATE contas SET valor = :valor WHERE idConta = :idConta");
    q.ParamByName("valor") = Variant(valores.Parcelas.back());
    // Relies on the created ids being listed in posting order, so that the last id belongs to the
    // last instalment. For 100.00 in three, that row goes from 33.33 to 33.34.
    q.ParamByName("idConta") = Variant(static_cast<int64_t>(std::stoll(criadas.back())));
    q.ExecSQL();
  }
}

}  // namespace movimentacao_nfe
