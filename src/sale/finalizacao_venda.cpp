/*
 * Closes a sale: it turns the amounts typed in the payment fields into payment lines, checks them,
 * charges the cards and PIX, and hands the result to the sale. SetVenda must come first, since it
 * loads the catalogue of payment methods and clears what the previous sale left. Pagar then
 * recomputes the totals, fills the lines, runs the credit and limit checks, charges, and delivers
 * clones of the lines to the sale. Pressing again after a failure is expected, so lines already
 * charged are marked and passed over. In MFe mode the delivered card lines are then reported
 * through the SAT service.
 */
#include "sale/finalizacao_venda.h"

#include <algorithm>
#include <exception>

#include "base/config_ini.h"
#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/file_routines.h"
#include "base/text_routines.h"
#include "base/value_helpers.h"
#include "database/program_state.h"
#include "database/sat_service.h"
#include "database/senha.h"
#include "database/sql_helpers.h"
#include "entities/calculo.h"
#include "entities/pessoa_dto.h"
#include "payments/estorno.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"
#include "sale/venda.h"
#include "sat/sat.h"

namespace {

std::string Moeda(Currency valor) { return "R$ " + THelperFloat::ToStringF(valor, TFloatFormat::ffNumber, 2); }

// Goes through double and rounds to two decimals, so 12.347 becomes 12.35.
Currency Centavos(Currency valor) { return Currency::FromDouble(TCalculo::Arredondamento(valor.ToDouble(), -2)); }

std::string Config(const char* grupo, const char* chave, const std::string& padrao, db::TConnection& c) {
  return GetConfig(grupo, chave, Variant(padrao), c).AsString();
}

bool ConfigSim(const char* grupo, const char* chave, bool padrao, db::TConnection& c) {
  return GetConfig(grupo, chave, Variant(padrao), c).AsBoolean();
}

}  // namespace

TFinalizacaoVenda::TFinalizacaoVenda(db::TConnection& aConector) : fConector(aConector) {}

TFinalizacaoVenda::~TFinalizacaoVenda() = default;

// Methods that go through here raise until SetVenda has run, instead of using a null sale.
TVenda& TFinalizacaoVenda::Venda() const {
  if (!fVenda) throw EPropertyError("Selecione uma venda.");
  return *fVenda;
}

Currency TFinalizacaoVenda::Valor(const std::string& texto) { return THelperString::ToCurrency(texto); }

// Starts from a clean state: the new catalogue carries no amounts or charged marks, and the
// deferred lines, credit line, delivered list and card discount of the previous sale are dropped.
void TFinalizacaoVenda::SetVenda(TVenda& venda) {
  fVenda = &venda;
  TVendaDto& dados = venda.GetDados();
  // A customer without a name receives the ID at the front of the configured default counter
  // customer; the other fields stay as they are.
  if (dados.Cliente && dados.Cliente->Razaosocial.empty()) {
    const std::string padrao = Config("vendas", "clienteVendaBalcaoPadrao", "", fConector);
    dados.Cliente->ForceId(THelperString::ToIntegerDef(ExtrairCodigo(padrao)));
  }
  CreditoDisponivel = dados.CreditoTroca;
  fCatalogo = TFormaPgtoBlo(fConector).GetListaFormaPgto();
  for (auto& p : fPrazo) p.reset();
  fLinhaCredito.reset();
  fEntregue.reset();
  fDescontoTEF = 0;
  fTefAprovado = false;
  // The list still points at the lines just replaced, so it must be rebuilt before anything walks
  // it.
  MontarLista();
}

// Collects raw pointers to lines held by fCatalogo, fPrazo and fLinhaCredito. Call it again after
// replacing or resetting any of these, or the list keeps pointers to freed lines. The order,
// catalogue then deferred then credit, is also the order in which PagarCartoes charges.
void TFinalizacaoVenda::MontarLista() {
  fLstFormaPgto.Clear();
  if (fCatalogo)
    for (TFormaPgtoDto* f : *fCatalogo) fLstFormaPgto.Add(f);
  for (auto& p : fPrazo)
    if (p) fLstFormaPgto.Add(p.get());
  if (fLinhaCredito) fLstFormaPgto.Add(fLinhaCredito.get());
}

// Catalogue entries past kMaxAVista get no at-sight row, and TiposPrazo doesn't offer them either.
int TFinalizacaoVenda::QtdeAVista() const { return fCatalogo ? std::min(fCatalogo->Count(), kMaxAVista) : 0; }

TFormaPgtoDto* TFinalizacaoVenda::LinhaCatalogo(int i) const { return fCatalogo ? (*fCatalogo)[i] : nullptr; }

// The index starts at 0 and the key label at 1; padding to five characters lines up the
// descriptions, as "F1:" gets two spaces and "F10:" one. Needs a loaded catalogue.
std::string TFinalizacaoVenda::RotuloAVista(int i) const {
  return CompletarDireita(Concat("F", std::to_string(i + 1), ":"), " ", 5) + (*fCatalogo)[i]->Descricao;
}

// Pairs a label with the method's index in the catalogue, not its position in this shorter list.
// Pagar uses that index to find the method to clone, so skipping entries here must not renumber
// the rest.
std::vector<std::pair<std::string, int>> TFinalizacaoVenda::TiposPrazo() const {
  std::vector<std::pair<std::string, int>> tipos;
  for (int i = 0; i < QtdeAVista(); ++i) {
    const TFormaPgtoDto& f = *(*fCatalogo)[i];
    const int codigo = static_cast<int>(f.fTipoNFCe);
    // Codes 10 to 13 are the ones TipoTransacaoCartao treats as vouchers; they are not offered for
    // deferred payment.
    if (codigo >= 10 && codigo <= 13) continue;
    tipos.emplace_back("[" + f.CodTipoPg + "] " + f.Descricao, i);
  }
  return tipos;
}

Currency TFinalizacaoVenda::TotalVenda() const { return Venda().GetDados().GetTotal(true, true, true); }

// Rebuilds the stored totals from the fields. With a sale of 100, a surcharge of 5, a fee of 10
// and a discount of 15, the total is 100; payments of 120 give a change of 20, and payments of 80
// give -20, which Pagar reads as a shortfall.
void TFinalizacaoVenda::CalcularTotais(const TCamposFinalizacao& campos) {
  fAcrecimo = Valor(campos.VAcrescimo);
  // The field is read only while the service charge is on and the fee is above zero, so a fee of
  // zero is not brought back from the field.
  if (TaxaServico && ValorTaxa > 0) ValorTaxa = Valor(campos.VTaxa);
  // Discounts granted during card payments are not taken from the typed field, so they are added
  // again on each recalculation.
  fDesconto = Valor(campos.VDesconto) + fDescontoTEF;
  fAVista = 0;
  for (const std::string& v : campos.AVista)
    if (EmUso(v)) fAVista += Valor(v);
  fCredito = Valor(campos.Credito);
  fAPrazo = 0;
  for (const auto& p : campos.Prazo)
    if (EmUso(p.Valor)) fAPrazo += Valor(p.Valor);
  fTotal = TotalVenda() + fAcrecimo + ValorTaxa - fDesconto;
  fTroco = Centavos(fAVista + fCredito + fAPrazo - fTotal);
}

// Works on the totals CalcularTotais stored last, so that must run first. One cent of tolerance:
// for a total of 100.00, payments of 99.99 are enough and 99.98 are not.
bool TFinalizacaoVenda::EnterPaga() const {
  return fAVista + fCredito + fAPrazo >= fTotal - Currency::Parse("0.01");
}

// What the first at-sight row must hold to close the sale, given the other rows; the loop starts
// at 1 to leave that row out. With 100 due and 30 elsewhere it gives 70.
Currency TFinalizacaoVenda::PrimeiroValor(const TCamposFinalizacao& campos) const {
  const Currency devido = TotalVenda() + ValorTaxa + Valor(campos.VAcrescimo) - Valor(campos.VDesconto);
  Currency outros;
  for (size_t i = 1; i < campos.AVista.size(); ++i)
    if (EmUso(campos.AVista[i])) outros += Valor(campos.AVista[i]);
  outros += Valor(campos.Credito);
  for (const auto& p : campos.Prazo)
    if (EmUso(p.Valor)) outros += Valor(p.Valor);
  // Capping the other payments at the amount due keeps the result from going below zero: 130 paid
  // against 100 gives 0, not -30.
  return devido - std::min(outros, devido);
}

// The field the operator edited sets one value and the calculator supplies all four, so percentage
// and amount stay in step. The base is the sale plus the fee, without the surcharge or discount
// typed so far.
TAcrescimoDescontoVenda TFinalizacaoVenda::CalcularAcrescimoDesconto(TCampoAcrescimoDesconto campo,
                                                                    Currency valor) const {
  TCalcAcrescimoDesconto calc;
  const Currency principal = TotalVenda() + ValorTaxa;
  // Without a positive base no setter is called, and the result is what a fresh calculator holds.
  if (principal > 0) {
    calc.SetPrincipal(principal);
    switch (campo) {
      case TCampoAcrescimoDesconto::PAcrescimo: calc.SetPercentualAcrescimo(valor); break;
      case TCampoAcrescimoDesconto::VAcrescimo: calc.SetValorAcrescimo(valor); break;
      case TCampoAcrescimoDesconto::PDesconto: calc.SetPercentualDesconto(valor); break;
      case TCampoAcrescimoDesconto::VDesconto: calc.SetValorDesconto(valor); break;
    }
  }
  return {Centavos(calc.PercentualAcrescimo()), Centavos(calc.ValorAcrescimo()), Centavos(calc.PercentualDesconto()),
          Centavos(calc.ValorDesconto())};
}

bool TFinalizacaoVenda::TEFAtivo() { return TConfigIni::GetInstance().TEF().AtivarTEF() && ServicoTef != nullptr; }

// TEFAtivo also tests the service pointer, so it must stay first in the condition.
bool TFinalizacaoVenda::TemTransacoesTEF() {
  return TEFAtivo() && ServicoTef->GetTransacoesEfetuadas().Count() > 0;
}

// Runs from the start on each press. The checks come before the cards are charged, and the sale
// receives its payments after all lines went through. Each refusal returns early with a result
// telling the caller how to go on, leaving the lines filled so far for the next press to update.
TResultadoPagar TFinalizacaoVenda::Pagar(const TCamposFinalizacao& campos, IJanelasFinalizacao& janelas) {
  TVenda& venda = Venda();
  CalcularTotais(campos);
  // A "no" to the TEF question holds for one press, so the choice starts over here.
  fUsarTEF = true;
  bool parcial = false;
  // Shortfall.
  if (fTroco < 0) {
    if (venda.GetPagamentoParcial()) {
      if (Mensagem("Ainda falta " + Moeda(-fTroco) + "\r\nDeseja realizar um pagamento parcial da conta?", Titulo,
                   MB_ICONQUESTION | MB_YESNO) != IDYES)
        return TResultadoPagar::PararSemResultado;
      parcial = true;
    } else {
      Mensagem("Ainda falta " + Moeda(-fTroco) + ".", Titulo, MB_ICONERROR);
      return TResultadoPagar::PararSemResultado;
    }
  }
  // The change is already rounded to cents, so 999,999.99 passes and 1,000,000.00 is refused.
  if (fTroco > Currency::Parse("999999.999")) {
    Mensagem("O troco deve ser menor que 1.000.000,00.\r\nPor favor reduza o valor do(s) pagamento(s).", Titulo,
             MB_ICONINFORMATION);
    return TResultadoPagar::PararPrimeiro;
  }
  // Sums the card amounts still to be charged on this press: lines charged earlier are skipped
  // before they reach it, and PIX counts only if the line is also flagged TEF.
  Currency cartoes;
  // At-sight lines: a line already charged by card keeps its amount.
  for (int i = 0; i < QtdeAVista() && i < static_cast<int>(campos.AVista.size()); ++i) {
    if (!EmUso(campos.AVista[static_cast<size_t>(i)])) continue;
    TFormaPgtoDto& f = *(*fCatalogo)[i];
    const Currency v = Valor(campos.AVista[static_cast<size_t>(i)]);
    if (f.TrasacaoEfetuada()) continue;
    // A typed zero wipes the amount an earlier press left on the line, so it is neither charged
    // nor delivered.
    if (v == 0) {
      f.Valor = 0;
      continue;
    }
    f.Tipo = TTipoFormaPgto::Entrada;
    f.Valor = v;
    f.SetVencimento(0);
    if (f.TEF) cartoes += v;
  }
  // Deferred lines, one per row in use, updated in place by later presses.
  for (size_t k = 0; k < fPrazo.size(); ++k) {
    const auto& p = campos.Prazo[k];
    // The type is an index into the catalogue, as TiposPrazo gives it; a row with no type chosen
    // or one out of range makes no line.
    if (!EmUso(p.Valor) || p.Tipo < 0 || p.Tipo >= fCatalogo->Count()) continue;
    auto& linha = fPrazo[k];
    if (linha && linha->TrasacaoEfetuada()) continue;
    // A clone lets the same method serve an at-sight row and several deferred rows with their own
    // amounts. Assigning it frees the line of an earlier press, which fLstFormaPgto still points
    // at until it is rebuilt below.
    linha = (*fCatalogo)[p.Tipo]->Clone();
    linha->Tipo = TTipoFormaPgto::Parcela;
    linha->QtdeParcelas = p.Qtde;
    linha->Valor = Valor(p.Valor);
    linha->SetVencimento(p.Vencimento);
    if (linha->Valor > 0 && linha->TEF) cartoes += linha->Valor;
  }
  // Needed before the credit check, which walks the list and must see the deferred lines just
  // created.
  MontarLista();
  // Customer credit.
  const TVendaDto& dados = venda.GetDados();
  // The check runs for an identified customer and only while the SENHADESCONTO setting is empty.
  // It counts deferred lines plus those of store-credit or "other" type, whatever their row.
  if (dados.Cliente && dados.Cliente->Idpessoa() > 0 && Config("INFOGERAL", "SENHADESCONTO", "", fConector).empty()) {
    Currency v;
    for (const TFormaPgtoDto* f : fLstFormaPgto)
      if (f->Tipo == TTipoFormaPgto::Parcela || f->fTipoNFCe == TTipoNFCe::CreditoLoja ||
          f->fTipoNFCe == TTipoNFCe::Outros)
        v += f->Valor;
    if (!LiberarCredito(v)) return TResultadoPagar::Parar;
  }
  // Store credit: a later press updates the line, and drops it once the credit is gone.
  if (fCredito > 0 && fCatalogo->Count() > 0) {
    if (!fLinhaCredito) {
      // Settled at once like cash, and never charged on a card or PIX.
      TFormaPgtoDto* modelo = (*fCatalogo)[0];
      // Looks for the cash method as the model; when the catalogue has none, its first entry
      // serves.
      for (TFormaPgtoDto* f : *fCatalogo)
        if (f->fTipoNFCe == TTipoNFCe::Dinheiro) {
          modelo = f;
          break;
        }
      fLinhaCredito = modelo->Clone();
      // PagarCartoes selects lines by these two flags, and the model may have either set when it
      // is not cash.
      fLinhaCredito->TEF = fLinhaCredito->PIX = false;
    }
    fLinhaCredito->Tipo = TTipoFormaPgto::Credito;
    fLinhaCredito->Valor = fCredito;
    fLinhaCredito->SetVencimento(0);
  } else {
    fLinhaCredito.reset();
  }
  // The credit line may have been created or freed since the last rebuild.
  MontarLista();
  // A partial payment must be settled at sight, so one deferred line with an amount is enough to
  // refuse it.
  if (parcial)
    for (const TFormaPgtoDto* f : fLstFormaPgto)
      if (f->Tipo == TTipoFormaPgto::Parcela && f->Valor > 0) {
        Mensagem("Pagamento parcial só é permitido à vista.", Titulo, MB_ICONINFORMATION);
        return TResultadoPagar::Parar;
      }
  // Change is not to be given out of a card payment: with a total of 100, cards for 120 are
  // refused even if the other figures balance.
  if (fTotal > 0 && cartoes > fTotal) {
    Mensagem("Pagamento no cartão não pode ultrapassar o valor total da venda.", Titulo, MB_ICONINFORMATION);
    return TResultadoPagar::Parar;
  }
  if (fCredito > 0 && fCredito > CreditoDisponivel) {
    Mensagem("Crédito informado não pode ultrapassar o crédito disponível.", Titulo, MB_ICONINFORMATION);
    return TResultadoPagar::Parar;
  }
  // TEF or POS.
  if (cartoes > 0 && TEFAtivo() && janelas.QtdeMaquinetas() >= 2)
    fUsarTEF = Mensagem("Deseja fazer a transação via TEF?", Titulo, MB_ICONQUESTION | MB_YESNO) == IDYES;
  // The service gets the sum of the card lines before the first of them is charged.
  if (TEFAtivo() && fUsarTEF) ServicoTef->SetValor(cartoes);
  // Kept after all the checks above, so none of them can refuse a sale whose cards were just
  // charged. When it stops, nothing has been delivered to the sale on this press.
  if (!PagarCartoes(janelas)) return TResultadoPagar::Parar;
  Entregar();
  // Must follow Entregar, because it works on the delivered clones.
  if (MFe) EnviarVFPe();
  return TResultadoPagar::Ok;
}

// Two hurdles, overdue debt and then the credit limit, each of which a password can lift. A
// refusal at the first ends the check without consulting the limit.
bool TFinalizacaoVenda::LiberarCredito(Currency v) {
  TVenda& venda = Venda();
  const int32_t cliente = venda.GetDados().Cliente->Idpessoa();
  std::unique_ptr<TSenha> senha;
  auto liberar = [&](const std::string& texto) {
    // Created at the first question and shared by both; a customer who passes both checks causes
    // no password object at all.
    if (!senha) senha = std::make_unique<TSenha>(fConector);
    senha->Titulo = Titulo;
    senha->Texto = texto;
    const TReturnBoolean r = senha->ParaCliente(false);
    if (!r.Value) Mensagem(r.Mensage, Titulo, MB_ICONERROR);
    return r.Value;
  };
  if (TotalVencido(cliente) &&
      !liberar("O cliente está em débito. Por favor informe a senha para liberar a venda."))
    return false;
  const Currency limite = ConsultarLimiteCredito(cliente);
  // The excess shown is what the credit sales pass the available credit by.
  if (limite < v && !liberar("O limite do cliente foi ultrapassado em " + Moeda(v - limite) +
                             " Reais. Por favor informe a senha para liberar a venda."))
    return false;
  if (senha) senha->ResetarSenhaCliente();
  return true;
}

// False means the code is no card transaction. A code in none of the lists, such as 14, returns
// true and leaves tipo as the caller set it; both callers preset credit, so it is charged as
// credit.
bool TFinalizacaoVenda::TipoTransacaoCartao(TTipoNFCe codigo, TTipoTransacao& tipo) {
  const int c = static_cast<int>(codigo);
  if (c == 3) tipo = ttCredito;
  else if (c == 4) tipo = ttDebito;
  else if (c >= 10 && c <= 13) tipo = ttVoucher;
  else if (c == 1 || c == 2 || c == 5 || (c >= 15 && c <= 19) || c == 90 || c == 99) return false;
  return true;
}

// Brands above 4 become 99 when the company is outside CE, VersaoNFe is 0 and NFC-e is enabled;
// brand 3 passes unchanged. The settings are read only when the brand and state already call for
// it.
int TFinalizacaoVenda::BandeiraTEF(int bandeira) const {
  if (bandeira > 4 && UpperCase(DadosEmpresa.UF) != "CE" &&
      GetConfig("NFe", "VersaoNFe", Variant(1), fConector).AsInteger() == 0 &&
      ConfigSim("NFCe", "ativado", false, fConector))
    return 99;
  return bandeira;
}

// Stops at the first line that fails. There is no retry loop here: both answers to the question
// return false, and a new attempt comes with the next press of Pagar, which skips the lines marked
// as charged. The answer decides whether the panels stay locked or open again with the finished
// payments blocked.
bool TFinalizacaoVenda::PagarCartoes(IJanelasFinalizacao& janelas) {
  for (TFormaPgtoDto* linha : fLstFormaPgto) {
    if (!(linha->TEF || linha->PIX) || linha->Valor <= 0 || linha->TrasacaoEfetuada()) continue;
    if (linha->PIX) {
      // Without a kind or key there is no code to show: the line counts as paid, and is never marked done.
      if (!linha->TipoPix.empty() && !linha->ChavePix.empty() && !janelas.PagarPIX(*linha)) return false;
      continue;
    }
    ResultadoPagamento resposta;
    if (TEFAtivo() && fUsarTEF)
      PagaComTEF(*linha, resposta, janelas);
    else
      PagaComPOS(*linha, resposta, janelas);
    if (!resposta.Ok) {
      if (Mensagem("Deseja tentar Novamente?", Titulo, MB_ICONQUESTION | MB_YESNO) == IDYES) {
        janelas.HabilitarPaineis(false);
      } else {
        janelas.HabilitarPaineis(true);
        janelas.BloquearPagamentosEfetuados();
      }
      return false;
    }
    // The line keeps the net amount: 100 charged with a discount of 10 leaves 90. PagaComTEF added
    // the same 10 to the sale's discount, so the payments still match the total.
    linha->Valor = resposta.Valor - resposta.Desconto;
    // This mark keeps a later press from charging or overwriting the line.
    linha->SetTrasacaoEfetuada(true);
  }
  return true;
}

namespace {

TOperacaoCartao Operacao(const TFormaPgtoDto& linha, TTipoTransacao tipo, bool vfpe) {
  TOperacaoCartao op;
  op.Valor = linha.Valor;
  op.Data = linha.Vencimento();
  op.NomeFormaPG = "[" + linha.CodTipoPg + "] " + linha.Descricao;
  op.Tipo = tipo;
  op.VFPe = vfpe;
  // At-sight lines go as one instalment and deferred ones with their own number; another type
  // keeps the default of TOperacaoCartao.
  if (linha.Tipo == TTipoFormaPgto::Sem || linha.Tipo == TTipoFormaPgto::Entrada)
    op.QtdeParcelas = 1;
  else if (linha.Tipo == TTipoFormaPgto::Parcela)
    op.QtdeParcelas = linha.QtdeParcelas;
  return op;
}

}  // namespace

// Starts as not paid, so a code that is no card, a cancelled window or an error before approval
// all read as a failure to PagarCartoes. Errors are logged here and don't reach the caller.
void TFinalizacaoVenda::PagaComTEF(TFormaPgtoDto& linha, ResultadoPagamento& resposta, IJanelasFinalizacao& janelas) {
  resposta.Ok = false;
  try {
    TTipoTransacao tipo = ttCredito;
    if (!TipoTransacaoCartao(linha.fTipoNFCe, tipo)) return;
    Currency desconto;
    if (!janelas.PagarTEF(Operacao(linha, tipo, MFe), desconto)) return;
    // Set right after approval and before the details are copied: an error while reading them is
    // logged, but the charge still counts and is not repeated.
    resposta = {linha.Valor, desconto, true};
    fTefAprovado = true;
    const TDadosNFCe dados = ServicoTef->GetDadosNFCe();
    linha.TipoIntegracao = 1;
    linha.NumeroControle = ServicoTef->NumControle();
    linha.CNPJRedeAdquirente = dados.CNPJ;
    linha.IdMaquineta = GetConfig("TEF", "IdMaquinetaTef", Variant(0), fConector).AsInteger();
    linha.IdBandeira = BandeiraTEF(dados.Bandeira);
    linha.NumeroAutorizacaoRede = dados.NumeroAutorizacao;
    linha.InstituicaoFinanceira = dados.InstituicaoFinanceira;
    linha.BinCartao = dados.BinCartao;
    linha.DonoCartao = dados.DonoCartao;
    linha.DataExpiracao = dados.DataExpiracao;
    linha.UltimosQuatroDigitos = dados.UltimosQuatroDigitos;
    // Two additions with different lives: fDescontoTEF carries the discount into later
    // recalculations, while fDesconto corrects the current press, whose value Entregar passes to
    // the sale.
    fDescontoTEF += desconto;
    fDesconto += desconto;
  } catch (const std::exception& e) {
    GravarErro(std::string("TfrmFinalizaCupom.PagaComTEF: ") + e.what(), true);
  }
}

// Same contract as PagaComTEF, but the operator supplies the details and there is no discount.
void TFinalizacaoVenda::PagaComPOS(TFormaPgtoDto& linha, ResultadoPagamento& resposta, IJanelasFinalizacao& janelas) {
  resposta.Ok = false;
  try {
    // In MFe delivery the line can count as paid with its details left for later. It then gets
    // neither a control number nor the integrated mark here.
    if (MFe && DeliveryVFPe &&
        Mensagem("Deseja informar os dados do pagamento posteriormente?", Titulo, MB_ICONQUESTION | MB_YESNO,
                 false) == IDYES) {
      resposta = {linha.Valor, 0, true};
      linha.TipoIntegracao = 2;
      return;
    }
    TTipoTransacao tipo = ttCredito;
    if (!TipoTransacaoCartao(linha.fTipoNFCe, tipo)) return;
    TDadosPOS pos;
    if (!janelas.PagarPOS(Operacao(linha, tipo, MFe), pos)) return;
    resposta = {linha.Valor, 0, true};
    linha.TipoIntegracao = 2;
    linha.NumeroControle = pos.NSU;
    linha.CNPJRedeAdquirente.clear();
    linha.IdMaquineta = pos.IdMaquineta;
    linha.IdBandeira = pos.Bandeira;
    linha.NumeroAutorizacaoRede = pos.CodigoAutorizacao;
    linha.InstituicaoFinanceira = pos.Adquirente;
    if (MFe) {
      // Fixed fillers for card data the POS window's answer is not read for. For an integrated
      // POS, EnviarLinhaVFPe replaces them once the validator answers.
      linha.BinCartao = "000000";
      linha.DonoCartao = "Indefinida";
      linha.DataExpiracao = "00/00";
      linha.UltimosQuatroDigitos = "0000";
      linha.PosIntegrado = pos.PosIntegrado;
      // Kept for EnviarLinhaVFPe, which refuses to send when one of the three is empty.
      sChaveRequisicao = pos.ChaveRequisicao;
      sCodigoLoja = pos.CodigoEstabelecimento;
      sSerialPOS = pos.Serial;
    }
  } catch (const std::exception& e) {
    GravarErro(std::string("TfrmFinalizaCupom.PagaComPOS: ") + e.what(), true);
  }
}

// Gives the sale its final figures and payments. Cloning separates them from the editable lines,
// so a later press or a new catalogue doesn't alter what the sale refers to.
void TFinalizacaoVenda::Entregar() {
  TVenda& venda = Venda();
  // Lines left at zero stay behind; the sale refers to clones the caller takes over.
  auto entregue = std::make_unique<TListaFormaPgto>(true);
  for (const TFormaPgtoDto* f : fLstFormaPgto)
    if (f->Valor != 0) entregue->Add(f->Clone());
  venda.SetValAcrescimo(fAcrecimo, false);
  venda.SetValDesconto(fDesconto, false);
  venda.SetTaxaServico(TaxaServico);
  venda.SetTipoComissao(TipoComissao);
  venda.SetComissaoTaxa(ValorTaxa);
  venda.SetEntregador(IdEntregador);
  // The sale gets a plain pointer while fEntregue keeps ownership. The call must precede the move,
  // which empties the local pointer and frees the list of an earlier delivery; in this order the
  // sale already points at the new list by then.
  venda.SetPagamento(entregue.get());
  fEntregue = std::move(entregue);
}

// Unlike the payment methods, this one passes errors on to the caller with its own prefix.
void TFinalizacaoVenda::CancelaTef() {
  try {
    if (!TEFAtivo()) return;
    // An earlier recorded sale's payment still unconfirmed would be undone with this sale's by the end of the cycle.
    const std::string naoConfirmados = ServicoTef->LiberarParaNovaVenda(true);
    // Cleared only after the release went through; if it raises, the approval stays recorded.
    fTefAprovado = false;
    if (!naoConfirmados.empty()) Mensagem(ATEF::AvisoPagamentosNaoConfirmados(naoConfirmados), Titulo, MB_ICONERROR);
  } catch (const std::exception& e) {
    throw Exception(std::string("TfrmFinalizaVendaBalcao.CancelaTef: ") + e.what());
  }
}

namespace {

constexpr const char* kStatusIntegrador = "Status do componente Integrador";

// 7 becomes "07", while 12 and negative numbers keep their plain form.
std::string DoisDigitos(int n) { return n >= 0 && n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

}  // namespace

// Reports the charged card lines of the delivered list, so the data it fills in lands in the
// clones the sale refers to. Errors are logged and not passed on: the payments are already made
// and Pagar still returns Ok.
void TFinalizacaoVenda::EnviarVFPe() {
  if (!fEntregue || !ServicoSat) return;
  try {
    // The default is to send later, so immediate sending takes an explicit setting.
    if (GetConfig("SAT", "TransmitirVFPePosteriormente", Variant(true), fConector).AsBoolean()) return;
    // With TEF the three identifiers come from the settings and a fixed serial, replacing those a
    // POS payment left.
    if (TEFAtivo() && fUsarTEF) {
      sChaveRequisicao = Config("TEF", "ChaveRequisicao", "", fConector);
      sCodigoLoja = Config("TEF", "CodigoLoja", "00000000", fConector);
      sSerialPOS = "TEF";
    }
    bool fim = false;
    for (TFormaPgtoDto* linha : *fEntregue) {
      if (!linha->TEF || linha->Valor <= 0 || !linha->TrasacaoEfetuada()) continue;
      // Without a control number there is nothing to report, unless the POS is integrated and the
      // validator supplies the number afterwards.
      if (!linha->PosIntegrado && linha->NumeroControle.empty()) continue;
      EnviarLinhaVFPe(*ServicoSat, *linha, fim);
      if (fim) break;
    }
  } catch (const std::exception& e) {
    // The payments not sent stay for the separate sending form.
    GravarErro(std::string("TfrmFinalizaVendaBalcao.EnviarVFPe: ") + e.what(), false);
  }
  // Runs after an error too, so the status window doesn't stay open.
  FecharStatus();
}

// Setting fim makes EnviarVFPe give up on the remaining lines, while a plain return lets it go on
// to the next one.
void TFinalizacaoVenda::EnviarLinhaVFPe(ISat& sat, TFormaPgtoDto& linha, bool& fim) {
  // Reports the first missing identifier. The three serve all the lines of the run, so the others
  // would fail the same way and the run ends.
  const char* falta = sChaveRequisicao.empty() ? "Informe a Chave Requisição nas Configurações."
                      : sCodigoLoja.empty()    ? "Informe o Código do Estabelecimento nas Configurações."
                      : sSerialPOS.empty()     ? "Informe o Serial do POS no cadastro da Maquineta POS."
                                               : nullptr;
  if (falta) {
    FecharStatus();
    Mensagem(falta, Titulo, MB_ICONERROR);
    fim = true;
    return;
  }
  MostrarStatus(kStatusIntegrador, "Transmitindo Pagamento VFP-e...");
  std::string retorno;
  const double valor = linha.Valor.ToDouble();
  // The texts go out as Windows-1252, with characters that encoding lacks replaced. A false result
  // abandons this line alone.
  if (!sat.EnviarPagamento(Utf8ToWin1252(sChaveRequisicao, TUnmappable::Replace),
                           Utf8ToWin1252(sSerialPOS, TUnmappable::Replace),
                           Utf8ToWin1252(sCodigoLoja, TUnmappable::Replace), valor, valor, retorno))
    return;
  // The reply's wording decides success; any other text ends the run.
  if (retorno.find("Pagamento enviado com sucesso") == std::string::npos) {
    fim = true;
    return;
  }
  // Must be stored before going on: both branches below identify the payment by it.
  linha.IdPagamento = sat.GetRespVPFE().IdPagamento;
  if (linha.PosIntegrado) {
    // An integrated POS has its card data fetched from the validator, asking again until an answer
    // arrives or the operator says no. After a no, the line keeps its payment ID and the data it
    // already had.
    for (;;) {
      MostrarStatus(kStatusIntegrador, "Consultando Pagamento VFP-e...");
      if (sat.VerificarStatusValidador(linha.IdPagamento, retorno)) {
        const TRespVPFE& r = sat.GetRespVPFE();
        linha.NumeroAutorizacaoRede = r.CodigoAutorizacao;
        linha.NumeroControle = r.CodigoPagamento;
        linha.QtdeParcelas = r.NumParcelas;
        linha.IdBandeira = THelperString::ToIntegerDef(r.TipoPagamento);
        linha.InstituicaoFinanceira = r.InstituicaoFinanceira;
        linha.BinCartao = r.BinCartao;
        linha.DonoCartao = r.DonoCartao;
        linha.DataExpiracao = r.DataExpiracao;
        linha.UltimosQuatroDigitos = r.UltimosQuatroDigitos;
        break;
      }
      FecharStatus();
      // The question answers itself with yes when its time runs out.
      if (MensagemTempo("Pagamento " + linha.IdPagamento + " não encontrado, deseja consultar novamente?", Titulo,
                        10, false, TTipoMensagem::tmPerguntaAutomatico) == IDNO)
        break;
    }
  } else if (TEFAtivo()) {
    // With TEF the data was collected during the charge, so it is sent to the validator instead of
    // fetched. The brand goes as at least two digits.
    sat.EnviarStatusValidador(linha.IdPagamento, linha.NumeroAutorizacaoRede, linha.BinCartao, linha.DonoCartao,
                              linha.DataExpiracao, linha.InstituicaoFinanceira, std::to_string(linha.QtdeParcelas),
                              linha.NumeroControle, valor, DoisDigitos(linha.IdBandeira),
                              linha.UltimosQuatroDigitos, retorno);
  }
}
