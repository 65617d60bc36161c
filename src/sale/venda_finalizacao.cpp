// Sale finish 4 of 4, the records: what TVenda (sale/venda.h) writes for a finished or undone sale.
// The finalisation of the sale facade: the movement and service record of a sale, its receivables, commission
// rows and loyalty credit, the SAT record of a CF-e, and the undoing of a sale. Nothing here commits.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/config_ini.h"
#include "base/value_helpers.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "payments/diferenca.h"
#include "payments/pix.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "sale/pontuacao.h"
#include "sale/venda.h"
#include "sale/venda_sat.h"
#include "sale/venda_util.h"

namespace {

// Every type without a note of its own, dNaoFiscal included, ends as tnVB.
TTipoNota TipoNotaDe(TTipoEmissaoDocumento tipo) {
  switch (tipo) {
    case NFe: return tnNFe;
    case NFCe: return tnNFCe;
    case CFe: return tnCFe;
    case CF: return tnCF;
    case dNaoFiscal: break;
  }
  return tnVB;
}

// Effective at once for a non-fiscal sale and a CF-e; the emission makes the other documents effective.
const char* StMovDe(TTipoEmissaoDocumento tipo) { return tipo == dNaoFiscal || tipo == CFe ? "E" : "M"; }

void Sucesso(TReturnBoolean& result) {
  result.HasError = false;
  result.Value = true;
  result.Mensage.clear();
}

void Falha(TReturnBoolean& result, const std::string& mensagem) {
  result.HasError = true;
  result.Value = false;
  result.Mensage = mensagem;
}

}  // namespace

// ---- Finalisation ----

TVenda::TConfigFinalizacao TVenda::LerConfigFinalizacao() {
  TConfigFinalizacao c;
  // The answers are read by position, so the indexes 0 to 4 below must follow the order of this
  // list. Each entry passes along a starting value, which for four of them comes from the fresh
  // struct or is used as it stands there.
  const std::vector<Variant> lidas =
      GetConfigs({{"NFCe", "natOp", Variant(c.Movimentacao.IdNatOp)},
                  {"NFCe", "cfop", Variant(c.Movimentacao.Cfop)},
                  {"InfoGeral", "TipoComissao", Variant(int32_t{0})},
                  {"CartaoFidelidade", "Ativado", Variant(c.Fidelidade)},
                  {"InfoGeral", "GerarObsAuto", Variant(c.GerarObsAuto)}},
                 fConector);
  c.Movimentacao.IdNatOp = lidas[0].AsInteger();
  c.Movimentacao.Cfop = lidas[1].AsString();
  // The stored mode is compared as text with the number of the enum value, so renumbering
  // TTipoComissao would change which stored settings match.
  c.ComissaoParcelaUnica = lidas[2].AsString() == std::to_string(static_cast<int>(TTipoComissao::ParcelaUnica));
  c.Fidelidade = lidas[3].AsBoolean();
  c.GerarObsAuto = lidas[4].AsBoolean();
  return c;
}

// Prepares the payment lines, claims the sale and then takes one of three ways: a partial payment
// posts its accounts and ends, a CF-e only stores and claims the sale, and the other documents go
// straight through Finalizar. The records of a CF-e are written by a later call of Finalizar, once
// the device's data is in fSatDto.
TReturnBoolean TVenda::PreFinalizar(TTipoEmissaoDocumento TipoEmissao) {
  TReturnBoolean result;
  result.Clear();
  TVendaDto& v = VendaPronta();
  // Read afresh for every finishing and forgotten when it ends, so another window's change counts next time.
  fConfigLida = LerConfigFinalizacao();
  // A local guard whose destructor empties fConfigLida on every way out, exceptions included. A
  // Finalizar called after this method has ended therefore reads its own settings.
  struct TEsquecer {
    std::optional<TConfigFinalizacao>& lida;
    ~TEsquecer() { lida.reset(); }
  } esquecer{fConfigLida};
  switch (fTipoVenda) {
    case TModoVenda::VendaBalcao:
      // Both totals are rebuilt from zero out of the payment lines, so a repeated finishing does
      // not count a line twice. Exchange credit counts as down payment.
      v.VEntrada = 0;
      v.VParcela = 0;
      if (fLstFormaPgto)
        for (const TFormaPgtoDto* f : *fLstFormaPgto) {
          if (f->Tipo == TTipoFormaPgto::Entrada || f->Tipo == TTipoFormaPgto::Credito) v.VEntrada += f->Valor;
          if (f->Tipo == TTipoFormaPgto::Parcela) v.VParcela += f->Valor;
        }
      // The flag can only be lowered here: with a total of 100, lines of 60 stay a partial
      // payment, while lines of 100 turn it into a full finishing.
      if (fPagamentoParcial) fPagamentoParcial = SomarFormasPgto() < v.GetTotal(true, true, true);
      break;
    case TModoVenda::Pedidos:
      // A missing plan or a payment type that is not registered arrives as EParamError and becomes
      // the message of the result, before anything is written.
      try {
        GerarLstFormaPgto();
      } catch (const EParamError& e) {
        result.Mensage = e.what();
        return result;
      }
      RatearJuros(v.VJuros);
      break;
    case TModoVenda::Mobile: break;
  }

  // A stored sale is claimed before anything is written, so that a second station is refused instead of
  // cancelling what this one finished.
  if (fTipoVenda == TModoVenda::VendaBalcao && !fPagamentoParcial) {
    result = fVendaBlo->Reservar(NomeEstacao(), fMovimentacaoBlo->Registro().IdMovimentacao);
    if (result.HasError) return result;
    result.Clear();
  }

  // A partial payment posts its accounts under the sale itself and writes no movement, status or
  // commission. When the sale is finished in full, VincularPgtoAntecipado moves the accounts
  // listed in LstPgtoParcial to the final origin.
  if (fPagamentoParcial) {
    const TReturnInt64 contas = LancarContas(toVenda, v.IdVenda);
    if (contas.HasError) {
      result.Mensage = contas.Mensage;
      return result;
    }
    Sucesso(result);
    return result;
  }

  // A CF-e sale stays open until its records are written; Finalizar then sets svFinalizada and
  // takes date and time again.
  v.Status = TipoEmissao == CFe ? svAberta : svFinalizada;
  const TDateTime agora = Now();
  v.DtVenda = DateOf(agora);
  v.HrVenda = TimeOf(agora);
  // The commission must be known before RatearComissao spreads it. With bTaxaServico on it is not
  // calculated here, and the value already in the sale is used.
  if (!bTaxaServico) CalcularComissao();
  if (fTipoComissao == TTipoComissao::Normal || fTipoComissao == TTipoComissao::ParcelaUnica) RatearComissao();
  if (TipoEmissao != CF && fConfigLida->GerarObsAuto) GerarOBS();

  if (TipoEmissao == CFe) {
    fSatDto->Clear();
    try {
      // The construction is all that is used of this object, which is gone at the end of the
      // block. An EParamError from it rolls back the transaction and leaves the sale open.
      TVendaSAT sat(&fConector, *fSatDto, &v, fLstFormaPgto, fVTroco);
    } catch (const EParamError& e) {
      fConector.Rollback();
      v.Status = svAberta;
      result.Mensage = e.what();
      return result;
    }
    // The sale is stored, claimed by this station, before its CF-e is asked for: the device's session is kept
    // with it and must outlive the program.
    const bool nova = fVendaBlo->NewVenda || v.IdVenda <= 0;
    fVendaBlo->Gravar(result);
    if (result.HasError) {
      v.Status = svAberta;
      return result;
    }
    fVendaBlo->NewVenda = false;
    // A sale stored just now is claimed after its save, when its row exists. The flag remembers
    // that the row is there for the CF-e alone, so that DesfazerGravacaoCFe may delete it.
    if (nova) {
      fVendaGravadaParaCFe = true;
      result = fVendaBlo->Reservar(NomeEstacao(), 0);
      if (result.HasError) return result;
    }
  } else {
    result = Finalizar(TipoEmissao);
    if (result.HasError) {
      v.Status = svAberta;
      return result;
    }
    fVendaBlo->NewVenda = false;
  }
  Sucesso(result);
  return result;
}

// Runs the step that copies the sale into a record. A refusal can come as EParamError or as an
// error in the result that the callback itself fills in; both end in a rollback and false.
bool TVenda::TomarVenda(const std::function<void()>& setVenda, TReturnBoolean& result) {
  try {
    setVenda();
  } catch (const EParamError& e) {
    Falha(result, e.what());
  }
  if (!result.HasError) return true;
  fConector.Rollback();
  return false;
}

// Writes the movement and makes it the origin of what follows: accounts, exchange debit and
// outside commissions are posted under fOrigem and fIdOrigem.
bool TVenda::GravarMovimentacao(TTipoEmissaoDocumento TipoEmissao, const TMovimentacaoBlo::TConfigVenda& config,
                                TReturnBoolean& result) {
  TVendaDto& v = GetDados();
  TMovimentacaoBlo& blo = *fMovimentacaoBlo;
  if (!TomarVenda([&] { blo.SetVenda(&v, TipoNotaDe(TipoEmissao), config, result); }, result)) return false;
  TMovimentacao& m = blo.Registro();
  blo.SetModo(mmSaida);
  blo.SetFinNfe(1);
  m.StMov = StMovDe(TipoEmissao);
  // The serial number, document number and key come from fSatDto, so it must hold the device's
  // answer before a CF-e is finished.
  if (TipoEmissao == CFe) {
    m.NumFabricacao = std::to_string(fSatDto->NumSerie);
    m.NumNf = fSatDto->NumCFe;
    m.ChaveNfe = fSatDto->Chave;
  }
  m.Troco = fVTroco;
  // A movement finalised before is rewritten under its key (its accounts went in DesfazerTentativa).
  if (m.IdMovimentacao > 0)
    blo.Substituir(result);
  else
    blo.Gravar(result);
  if (result.HasError) return false;
  // The key is dependable only after the write, so the Pix charges are linked here and not
  // earlier.
  fIdMov = m.IdMovimentacao;
  VincularCobrancasPix(fConector, CobrancasPix, fIdMov);
  fOrigem = toMovimentacao;
  fIdOrigem = fIdMov;
  return true;
}

bool TVenda::GravarServico(TTipoEmissaoDocumento TipoEmissao, TReturnBoolean& result) {
  TServicoBlo& blo = *fServicoBlo;
  if (!TomarVenda([&] { blo.SetVenda(&GetDados(), result); }, result)) return false;
  // Read before the write, since it decides between rewriting the record and inserting a new one.
  const int32_t anterior = blo.Registro()->IdServico;
  if (TipoEmissao != CFe && anterior > 0) CancelarContasOrigem(toServico, false, anterior);
  // A service record finalised before is rewritten under its key, as the movement is.
  if (anterior > 0)
    blo.Substituir(result);
  else
    blo.Gravar(result);
  if (result.HasError) return false;
  fIdServ = blo.Registro()->IdServico;
  // A movement takes precedence as origin. The service record becomes the origin only when the
  // sale has no movement, which is why GravarMovimentacao must run first.
  if (fIdMov == 0) {
    fOrigem = toServico;
    fIdOrigem = fIdServ;
  }
  return true;
}

// Writes movement and service record first, because everything after them hangs on the origin they
// set. It returns at the first failure and leaves earlier writes in the open transaction for the
// caller to settle, except where TomarVenda has already rolled back.
TReturnBoolean TVenda::Finalizar(TTipoEmissaoDocumento TipoEmissao) {
  TReturnBoolean result;
  result.Clear();
  TVendaDto& v = VendaPronta();
  // Called from PreFinalizar, the settings are already there; called on its own, as for a CF-e,
  // they are read now.
  const TConfigFinalizacao config = fConfigLida ? *fConfigLida : LerConfigFinalizacao();
  if (TipoEmissao == CFe) {
    fVendaBlo->NewVenda = false;
    v.Status = svFinalizada;
    const TDateTime agora = Now();
    v.DtVenda = DateOf(agora);
    v.HrVenda = TimeOf(agora);
  }
  // The remains of an earlier attempt go before anything is written again. The order matters: the
  // exchange debit is found through the old fOrigem and fIdOrigem, which GravarMovimentacao and
  // GravarServico overwrite.
  if (fMovimentacaoBlo->Registro().IdMovimentacao > 0 || fIdServ > 0) DesfazerTentativa();
  const bool movimentacao = CriarMovimentacao();
  const bool servico = CriarServico();
  if (movimentacao && !GravarMovimentacao(TipoEmissao, config.Movimentacao, result)) return result;
  if (servico && !GravarServico(TipoEmissao, result)) return result;
  if (!movimentacao && !servico) {
    Falha(result, "Nenhuma movimentação ou serviço criado.");
    return result;
  }

  // The accounts paid in advance join the new origin first; then the payment lines of this
  // finishing are posted under the same origin.
  VincularPgtoAntecipado(fOrigem, fIdOrigem);
  const TReturnInt64 contas = LancarContas(fOrigem, fIdOrigem);
  if (contas.HasError) {
    Falha(result, contas.Mensage);
    return result;
  }
  result = DebitarCreditoTroca();
  if (result.HasError) return result;
  if (v.GetComissao3() > 0) {
    result = LancarComissaoTerceiros(fOrigem, fIdOrigem);
    if (result.HasError) return result;
  }
  if (v.VRT > 0) {
    result = LancarComissaoRT(fOrigem, fIdOrigem);
    if (result.HasError) return result;
  }
  // contas.Value is the id of the last account posted, and the commission rows are tied to it.
  // Normal and ParcelaUnica write no rows, as their commission travels on the accounts themselves
  // through LancarLinha.
  switch (fTipoComissao) {
    case TTipoComissao::Mesa: result = GravarComissaoMesa(contas.Value, fIdsComissao); break;
    case TTipoComissao::Item: result = GravarComissaoItem(contas.Value, fIdsComissao); break;
    case TTipoComissao::Compartilhada: result = GravarComissaoCompartilhada(contas.Value, fIdsComissao); break;
    case TTipoComissao::Normal:
    case TTipoComissao::ParcelaUnica: break;
  }
  if (result.HasError && fTipoComissao != TTipoComissao::Normal && fTipoComissao != TTipoComissao::ParcelaUnica)
    return result;

  // Points need an identified client and are reckoned on the sale's total. The id of the row is
  // kept so that ApagarComissoesPontuacao can take the credit back.
  if (config.Fidelidade && v.Cliente && v.Cliente->Idpessoa() > 0) {
    TPontuacaoBlo pontuacao(fConector);
    const TReturnBoolean credito = pontuacao.AddCredito(v.IdVenda, v.Cliente->Idpessoa(), v.GetTotal(true, true, true));
    if (credito.HasError) {
      Falha(result, credito.Mensage);
      return result;
    }
    fIdPontuacao = pontuacao.IdGravado();
  }
  if (fTipoVenda == TModoVenda::VendaBalcao) fVendaBlo->Concluir(NomeEstacao());
  Sucesso(result);
  return result;
}

TReturnBoolean TVenda::Gravar() {
  CalcularComissao();
  TReturnBoolean result;
  result.Clear();
  result.Mensage = "Módulo não suportado.";
  return result;
}

// Undoes by what exists. A stored sale has its records and their accounts cancelled, and a counter
// sale goes back to the open list; a sale without a key loses its accounts, commission rows,
// points and exchange debit.
void TVenda::CancelarVenda() {
  TVendaDto& v = VendaPronta();
  // A sale stored only for its CF-e is no open sale of the list: it goes as it came.
  if (fVendaGravadaParaCFe) DesfazerGravacaoCFe();
  // DesfazerGravacaoCFe sets IdVenda to 0, so a sale stored just for its CF-e does not enter this
  // branch and is treated as one that never had a row.
  if (v.IdVenda > 0) {
    TMovimentacao& m = fMovimentacaoBlo->Registro();
    if (m.IdMovimentacao > 0) {
      fMovimentacaoBlo->Cancelar();
      CancelarContasOrigem(toMovimentacao, false, m.IdMovimentacao);
    }
    const int32_t servico = fServicoBlo->Registro()->IdServico;
    if (servico > 0) {
      fServicoBlo->Cancelar();
      CancelarContasOrigem(toServico, false, servico);
    }
    // What this station finished and undid is an open sale of the list again, for any station.
    if (fTipoVenda == TModoVenda::VendaBalcao) fVendaBlo->Reabrir(NomeEstacao());
  } else if (fIdMov > 0 || fIdServ > 0) {
    // The movement and service record stay as written; what keeps the sale's money and points in force goes.
    if (fIdOrigem > 0) CancelarContasOrigem(fOrigem, false, fIdOrigem);
    ApagarComissoesPontuacao();
    ApagarDebitoTroca();
  }
  // Comes last, since both branches still read the sale and its ids.
  Clear();
}

// This text is also the key by which the debit is found again: DebitarCreditoTroca writes it and
// ApagarDebitoTroca deletes by it. The wording and the origin must be the same at both moments, or
// the delete matches nothing.
std::string TVenda::HistoricoDebitoTroca() const {
  return "Crédito de troca usado: " + CodigoTipoOrigem(fOrigem) + " " + std::to_string(fIdOrigem);
}

// Adds up the lines paid with exchange credit and debits the sum from the person who holds it.
// Without such a person or such lines there is nothing to do, and that is a success. The origin
// must be set before, as it is part of the text.
TReturnBoolean TVenda::DebitarCreditoTroca() {
  TReturnBoolean result;
  Sucesso(result);
  const TVendaDto& v = GetDados();
  Currency usado;
  if (fLstFormaPgto)
    for (const TFormaPgtoDto* f : *fLstFormaPgto)
      if (f->Tipo == TTipoFormaPgto::Credito) usado += f->Valor;
  if (v.IdPessoaCreditoTroca <= 0 || usado <= 0) return result;
  return TDiferencaBlo(fConector).Lancar(v.IdPessoaCreditoTroca, "D", usado, HistoricoDebitoTroca());
}

void TVenda::ApagarDebitoTroca() {
  if (GetDados().IdPessoaCreditoTroca <= 0 || fIdOrigem <= 0) return;
  const TReturnBoolean r = TDiferencaBlo(fConector).DeleteByHistorico(HistoricoDebitoTroca());
  // A failed delete is raised as an exception, not returned, so the callers cannot pass over it.
  if (r.HasError) throw Exception(r.Mensage);
}

// Deletes exactly the rows whose ids the finishing remembered, then forgets them, so a second call
// finds nothing to delete.
void TVenda::ApagarComissoesPontuacao() {
  for (const int64_t id : fIdsComissao) {
    db::TQuery q(fConector, "DELETE FROM comissoes WHERE idComissao = :idComissao");
    q.ParamByName("idComissao") = Variant(id);
    q.ExecSQL();
  }
  fIdsComissao.clear();
  if (fIdPontuacao > 0) {
    db::TQuery q(fConector, "DELETE FROM pontuacao_fidelidade WHERE idPontuacao = :idPontuacao");
    q.ParamByName("idPontuacao") = Variant(fIdPontuacao);
    q.ExecSQL();
  }
  fIdPontuacao = 0;
}

// Clears what an earlier attempt posted, so that Finalizar can post it anew. The movement and
// service record are not deleted, because they are rewritten under their keys.
void TVenda::DesfazerTentativa() {
  const TVendaDto& v = VendaPronta();
  auto apagarContas = [&](TTipoOrigem origem, int64_t id) {
    if (id <= 0) return;
    std::string sql = "DELETE FROM contas WHERE tpOrigem = :tpOrigem AND idOrigem = :idOrigem";
    // Accounts paid in advance were moved to this same origin by VincularPgtoAntecipado and would
    // match the delete, though their money was really received. Each one is shut out by its id:
    // two of them add "AND idConta <> :antecipado0 AND idConta <> :antecipado1".
    for (int i = 0; i < v.LstPgtoParcial.Count(); ++i) sql += " AND idConta <> :antecipado" + std::to_string(i);
    db::TQuery q(fConector, sql);
    q.ParamByName("tpOrigem") = Variant(CodigoTipoOrigem(origem));
    q.ParamByName("idOrigem") = Variant(id);
    for (int i = 0; i < v.LstPgtoParcial.Count(); ++i)
      q.ParamByName("antecipado" + std::to_string(i)) = Variant(v.LstPgtoParcial[i]->IdConta);
    q.ExecSQL();
  };
  apagarContas(toMovimentacao, fMovimentacaoBlo->Registro().IdMovimentacao);
  apagarContas(toServico, fIdServ);
  ApagarComissoesPontuacao();
  ApagarDebitoTroca();
}

void TVenda::DesfazerGravacaoCFe() {
  TVendaDto& v = VendaPronta();
  // A sale that was not stored for its CF-e keeps its row and only gives up this station's claim.
  if (!fVendaGravadaParaCFe || v.IdVenda <= 0) {
    fVendaBlo->Liberar(NomeEstacao());
    return;
  }
  // The items go before the sale they refer to.
  for (const char* sql : {"DELETE FROM itens_vendas WHERE idVenda = :idVenda", "DELETE FROM vendas WHERE idVenda = :idVenda"}) {
    db::TQuery q(fConector, sql);
    q.ParamByName("idVenda") = Variant(v.IdVenda);
    q.ExecSQL();
  }
  // With the keys back at 0 and NewVenda set, the sale in memory counts as never stored, and the
  // next save treats it as new.
  v.IdVenda = 0;
  for (TItemVendaDto* item : v.Itens) item->IdVenda = 0;
  fVendaBlo->NewVenda = true;
  fVendaGravadaParaCFe = false;
}

// Forgets the finishing in memory without touching the database. The next Finalizar then inserts
// new records and sees no earlier attempt to undo. Any undoing must come before this, since it
// works from the ids dropped here.
void TVenda::EsquecerFinalizacao() {
  fMovimentacaoBlo->Clear();
  fServicoBlo->Clear();
  fIdMov = 0;
  fIdServ = 0;
  fOrigem = toSem;
  fIdOrigem = 0;
  fIdsComissao.clear();
  fIdPontuacao = 0;
}

// ---- Payment lines from the plan ----

void TVenda::GerarLstFormaPgto() {
  TVendaDto& v = VendaPronta();
  if (!v.PlanoVenda) throw EParamError("Informe o plano de vendas");
  const TPlanoVendasDto& plano = *v.PlanoVenda;
  std::unique_ptr<TListaFormaPgto> tipos = TFormaPgtoBlo(fConector).GetListaFormaPgto();
  // Hands out a clone, because the registered types belong to a list that ends with this method. A
  // code that is not registered stops the whole list.
  auto copia = [&](const std::string& codigo) {
    const TFormaPgtoDto* tipo = tipos->Find(codigo);
    if (!tipo)
      throw EParamError("O tipo de pagamento \"" + codigo + "\" do plano de vendas não está cadastrado.");
    return tipo->Clone();
  };
  auto lista = std::make_unique<TListaFormaPgto>(true);
  if (v.VEntrada > 0 || v.Frete > 0) {
    std::unique_ptr<TFormaPgtoDto> f = copia(plano.CodTipoPgEnt);
    f->Tipo = TTipoFormaPgto::Entrada;
    // Freight is collected with the down payment. A line that holds freight alone takes no
    // commission: with no down payment and a freight of 30, the line is 30 and RatearComissao is
    // false.
    f->Valor = v.VEntrada + v.Frete;
    f->RatearComissao = v.VEntrada > 0;
    lista->Add(std::move(f));
  }
  if (v.VParcela > 0) {
    std::unique_ptr<TFormaPgtoDto> f = copia(plano.CodTipoPgPar);
    f->Tipo = TTipoFormaPgto::Parcela;
    // This is the amount of one instalment, not the financed total; LancarLinha posts it unchanged
    // for each instalment of an order.
    f->Valor = v.VParcela;
    f->QtdeParcelas = static_cast<int32_t>(v.QtdeParcelas);
    f->SetVencimento(Date());
    lista->Add(std::move(f));
  }
  // fLstPropria owns the list and fLstFormaPgto only points to it, so the two are always set
  // together.
  fLstPropria = std::move(lista);
  fLstFormaPgto = fLstPropria.get();
}

// ---- Receivables ----

void TVenda::LancarLinha(TLancamento& l, const TFormaPgtoDto& f, bool baixar, bool parcela) {
  const TVendaDto& v = GetDados();
  const bool pedidos = fTipoVenda == TModoVenda::Pedidos;
  // The same TLancamento serves all payment lines of the sale. Whatever depends on the line is set
  // again here, or the value of the line before would carry over.
  l.ValTaxa = 0;
  l.CodTipoPgLanc = f.CodTipoPgLanc;
  l.CodTipoPg = f.CodTipoPg;
  l.DiaVencimento = v.Cliente ? v.Cliente->Diavencimento : 0;
  l.TipoIntegracao = f.TipoIntegracao;
  l.NumeroControle = f.NumeroControle;
  l.CNPJRedeAdquirente = f.CNPJRedeAdquirente;
  l.IdMaquineta = f.IdMaquineta;
  l.IdBandeira = f.IdBandeira;
  l.NumeroAutorizacaoRede = f.NumeroAutorizacaoRede;
  l.BinCartao = f.BinCartao;
  l.DonoCartao = f.DonoCartao;
  l.DataExpiracao = f.DataExpiracao;
  l.InstituicaoFinanceira = f.InstituicaoFinanceira;
  l.UltimosQuatroDigitos = f.UltimosQuatroDigitos;
  l.IdFila = f.IdPagamento;
  const TTipoNFCe codigo = f.fTipoNFCe;
  using N = TTipoNFCe;

  if (!parcela) {
    l.Valor = f.Valor;
    l.ValorComissao = f.Comissao;
    l.ValorComissaoGerente = f.ComissaoGerente;
    l.DtVencimento = Date();
    l.QtdeParcelas = 0;
    const bool credito = f.Tipo == TTipoFormaPgto::Credito;
    // The payment code decides how the line is posted: settled at once, open, or as a term of 30
    // days for a credit card. Codes not named here post nothing.
    switch (codigo) {
      case N::Dinheiro:
      case N::PagamentoInstantaneo:
      case N::TransferenciaBancaria:
      case N::SemPagamento:
      case N::Outros:
        // Money in hand is posted as paid. The exception is a down payment while automatic
        // settling is off, which stays open.
        if (baixar || f.Tipo != TTipoFormaPgto::Entrada)
          l.Lancar(scPago, credito);
        else
          l.Lancar(scAberto, false);
        break;
      case N::Cheque:
      case N::BoletoBancario:
      case N::DepositoBancario: l.Lancar(scAberto, false); break;
      case N::CartaoCredito:
        l.DiaVencimento = 0;
        l.QtdeParcelas = 1;
        if (pedidos && baixar)
          l.Lancar(scPago, false);
        else
          l.LancarParcelas(Date(), 30, true);
        break;
      case N::CartaoDebito:
      case N::CreditoLoja:
      case N::ValeAlimentacao:
      case N::ValeRefeicao:
      case N::ValePresente:
      case N::ValeCombustivel:
      case N::ProgramadeFidelidade:
        l.DiaVencimento = 0;
        l.QtdeParcelas = 1;
        l.Lancar(pedidos && baixar ? scPago : scAberto, false);
        break;
      default: break;
    }
    return;
  }

  // Code 0 and the ordinals without a published code (14 among them) post nothing.
  const size_t ordinal = static_cast<size_t>(codigo);
  const auto& nomes = TEnumNames<TTipoNFCe>::Names;
  if (ordinal == 0 || ordinal >= nomes.size() || nomes[ordinal].starts_with("null_")) return;
  // A line without a number of instalments counts as one, which also keeps the divisions below
  // from a zero.
  const int32_t qtde = std::max(f.QtdeParcelas, int32_t{1});
  const Currency n(qtde);
  l.QtdeParcelas = qtde;
  // At the counter the line holds the whole financed amount: each instalment to the cent, the last one takes
  // what the rounding left, so that the accounts add up to the line.
  const bool balcao = fTipoVenda == TModoVenda::VendaBalcao;
  // At the counter, 100 in 3 instalments gives 33.33 twice and 33.34 for the last. In the other
  // modes the line already holds one instalment, so a line of 100 in 3 posts 100 three times.
  const Currency parcelaValor = balcao ? Arredondar(f.Valor / n, 2) : f.Valor;
  const Currency ultima = balcao ? f.Valor - parcelaValor * Currency(qtde - 1) : f.Valor;
  l.Valor = parcelaValor;
  const bool unica = fTipoComissao == TTipoComissao::ParcelaUnica;
  // In ParcelaUnica the whole commission is handed on undivided. In the other modes it is divided:
  // 12 over 3 instalments is 4 on each.
  l.ValorComissao = unica ? f.Comissao : f.Comissao / n;
  l.ValorComissaoGerente = unica ? f.ComissaoGerente : f.ComissaoGerente / n;
  l.DiaVencimento = v.Cliente ? v.Cliente->Diavencimento : 0;
  l.DtVencimento = f.Vencimento();
  if (balcao) {
    if (codigo == N::CartaoCredito)
      l.LancarParcelas(Date(), 30, true);
    else
      l.LancarParcelas(f.Vencimento(), 30, false);
  } else {
    std::vector<int> intervalos;
    if (v.PlanoVenda && v.PlanoVenda->IdPlanoVenda > 0)
      for (const int32_t i : v.PlanoVenda->GetIntervalo()) intervalos.push_back(i);
    // A mobile line without a plan steps a month per instalment.
    if (intervalos.empty()) intervalos.assign(static_cast<size_t>(qtde), 30);
    l.LancarParcelas(Date(), intervalos, true);
  }
  // The instalments were all posted with the same value, so the last account is corrected
  // afterwards. This relies on l.IdConta holding the id of the last account posted.
  if (ultima != parcelaValor && l.IdConta > 0) {
    db::TQuery q(fConector, "UPDATE contas SET valor = :valor WHERE idConta = :idConta");
    q.ParamByName("valor") = Variant(ultima);
    q.ParamByName("idConta") = Variant(l.IdConta);
    q.ExecSQL();
  }
}

// Posts the payment lines as receivables and returns the id of the last account, to which the
// commission rows are tied. An exception becomes an error result with its text.
TReturnInt64 TVenda::LancarContas(TTipoOrigem origem, int64_t idOrigem) {
  TReturnInt64 result;
  result.Clear();
  try {
    TVendaDto& v = VendaPronta();
    std::string historico = "Mov: " + std::to_string(fIdMov);
    if (v.Vale > 0) historico += " Vale: " + std::to_string(v.Vale);
    // For an order the plan says whether the down payment is settled at once; in the other modes
    // the station's configuration does.
    const bool baixar = fTipoVenda == TModoVenda::Pedidos
                            ? v.PlanoVenda && v.PlanoVenda->BaixarEntrada == "S"
                            : TConfigIni::GetInstance().BaixaAutomatica();
    TLancamento l = fConfigLida ? TLancamento(fConfigLida->ComissaoParcelaUnica) : TLancamento();
    l.IdOperador = THelperString::ToIntegerDef(IdOperador);
    l.IdVendedor = v.Vendedor ? v.Vendedor->Idpessoa() : 0;
    l.IdGerente = v.Vendedor ? v.Vendedor->Idgerente : 0;
    l.Origem = origem;
    l.Tipo = tcCredito;
    l.IdOrigem = idOrigem;
    l.IdPessoa = v.Cliente ? v.Cliente->Idpessoa() : 0;
    l.Historico = historico;
    l.DtLancamento = Now();
    l.ValDesconto = 0;
    l.ValJuros = 0;
    l.ValMulta = 0;
    if (fLstFormaPgto) {
      // Two passes, so that instalments are posted after all other lines whatever their order in
      // the list. Lines of zero post nothing.
      for (const TFormaPgtoDto* f : *fLstFormaPgto)
        if (f->Valor != 0 && f->Tipo != TTipoFormaPgto::Parcela) LancarLinha(l, *f, baixar, false);
      for (const TFormaPgtoDto* f : *fLstFormaPgto)
        if (f->Valor != 0 && f->Tipo == TTipoFormaPgto::Parcela) LancarLinha(l, *f, baixar, true);
    }
    result.Value = l.IdConta;
    result.HasError = false;
  } catch (const std::exception& e) {
    result.HasError = true;
    result.Mensage = e.what();
  }
  return result;
}

TReturnBoolean TVenda::VincularPgtoAntecipado(TTipoOrigem origem, int64_t idOrigem) {
  TReturnBoolean result;
  result.Clear();
  const TVendaDto& v = VendaPronta();
  // Without advance payments no statement is run, since an empty IN () would not be valid SQL.
  if (!v.LstPgtoParcial.IsEmpty()) {
    const bool cliente = fTipoVenda == TModoVenda::Mobile && v.Cliente && v.Cliente->Idpessoa() > 0;
    std::string marcas;
    // One parameter per account: three accounts give ":id0, :id1, :id2". The loop that fills them
    // must use the same numbering.
    for (int i = 0; i < v.LstPgtoParcial.Count(); ++i) marcas += (i ? ", :id" : ":id") + std::to_string(i);
    db::TQuery q(fConector, std::string("UPDATE contas SET tpOrigem = :tpOrigem, idOrigem = :idOrigem") +
                                (cliente ? ", idPessoa = :idPessoa" : "") + " WHERE idConta IN (" + marcas + ")");
    q.ParamByName("tpOrigem") = Variant(CodigoTipoOrigem(origem));
    q.ParamByName("idOrigem") = Variant(idOrigem);
    if (cliente) q.ParamByName("idPessoa") = Variant(v.Cliente->Idpessoa());
    for (int i = 0; i < v.LstPgtoParcial.Count(); ++i)
      q.ParamByName("id" + std::to_string(i)) = Variant(v.LstPgtoParcial[i]->IdConta);
    q.ExecSQL();
  }
  Sucesso(result);
  return result;
}
