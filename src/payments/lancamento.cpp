/*
 * Writes account rows from the properties of a TLancamento. LancarParcelas works out each due
 * date, sets DtVencimento and Parcela, and calls Lancar once per instalment. Lancar looks up the
 * card fee, posts the main row and, if a fee applies, posts a second row that refers to the first
 * one's id. The payment type and fee lists are loaded on first use and kept for the life of the
 * object. Ids of main rows gather in slIdContas until they are cleared.
 */
#include "payments/lancamento.h"

#include <algorithm>

#include "base/text_routines.h"
#include "database/data_module.h"
#include "database/sql_helpers.h"
#include "entities/calculo.h"
#include "payments/bandeiras_taxas.h"
#include "payments/contas_compartilhadas.h"
#include "payments/forma_pgto.h"
#include "payments/tipo_pg.h"
#include "platform/rtl/exception.h"

std::string CodigoTipoConta(TTipoConta tipo) { return tipo == tcDebito ? "D" : "C"; }

std::string CodigoStatusConta(TStatusConta status) {
  switch (status) {
    case scPago: return "P";
    case scCancelado: return "C";
    // Any status other than settled or cancelled is stored as open.
    default: return "A";
  }
}

std::string CodigoTipoOrigem(TTipoOrigem origem) {
  switch (origem) {
    case toDocNaoFiscal: return "DNF";
    case toMovimentacao: return "MOV";
    case toVenda: return "VEN";
    case toServico: return "SER";
    case toConta: return "CON";
    case toOrdemServico: return "OS";
    default: return "-";
  }
}

// Day 31 in February 2023 gives the 28th, and in February 2024 the 29th.
TDateTime DiaDoMes(int ano, int mes, int dia) { return EncodeDate(ano, mes, std::min(dia, DaysInMonth(ano, mes))); }

namespace {

// Every row of a selection moved into a list of the type that can look rows up.
template <typename Lista, typename Resultado>
std::unique_ptr<Lista> Carregar(Resultado resultado) {
  // A failed selection is raised here, before its rows are taken, so no partial list is cached.
  if (resultado.HasError) throw Exception(resultado.Mensage);
  auto todos = resultado.Take();
  auto lista = std::make_unique<Lista>();
  while (todos && !todos->IsEmpty()) lista->Add(todos->Extract(todos->First()));
  return lista;
}

// Months are whole calendar months, the day cut to the target month's end; the rest of the interval is days.
TDateTime Avancar(TDateTime data, int intervalo) {
  // Months are counted from year 0 so that division carries over the year. For 31 January 2023 and
  // 45 days, one month gives 28 February and the remaining 15 days give 15 March 2023.
  const TDateParts d = DecodeDate(data);
  const int meses = d.year * 12 + (d.month - 1) + intervalo / 30;
  return DiaDoMes(meses / 12, meses % 12 + 1, d.day) + intervalo % 30;
}

void Definir(db::TQueryDataSet& ds, const char* campo, const Variant& valor) { ds.FieldByName(campo) = valor; }

// Fills the settlement columns of the row being edited; the caller still has to post it.
void Baixa(db::TQueryDataSet& ds, int32_t operador, Currency desconto, Currency multa, Currency juros, TDateTime data,
           Currency valor) {
  Definir(ds, "caixaBaixa", Variant(operador));
  Definir(ds, "valDesconto", Variant(desconto));
  Definir(ds, "valMulta", Variant(multa));
  Definir(ds, "valJuros", Variant(juros));
  Definir(ds, "dtBaixa", Variant::DateTime(data));
  Definir(ds, "valBaixa", Variant(valor));
}

}  // namespace

// The setting is compared as text with the number of ParcelaUnica, so any other value turns the
// single-instalment rule off.
TLancamento::TLancamento()
    : TLancamento(GetConfig("InfoGeral", "TipoComissao", Variant(int32_t{0}), TConnectionFactory::GetInstance())
                      .AsString() == std::to_string(static_cast<int>(TTipoComissao::ParcelaUnica))) {}

TLancamento::TLancamento(bool comissaoParcelaUnica) : bComissaoParcelaUnica(comissaoParcelaUnica) {}

TListaTipoPg& TLancamento::TiposPg() {
  if (!fListaTipoPg) fListaTipoPg = Carregar<TListaTipoPg>(TTipoPgBlo(TConnectionFactory::GetInstance()).SelectAll());
  return *fListaTipoPg;
}

TListaBanTax& TLancamento::BandeirasTaxas() {
  if (!fListaBanTax)
    fListaBanTax = Carregar<TListaBanTax>(TBandeirasTaxasBlo(TConnectionFactory::GetInstance()).SelectAll());
  return *fListaBanTax;
}

TLancamento::~TLancamento() = default;

std::string TLancamento::IdContasCriaDAS() const { return Juntar(',', slIdContas); }

bool TLancamento::Lancar(TStatusConta aStatus, bool Credito) {
  try {
    TUsoContas uso;
    db::TQueryDataSet& ds = uso.Dataset();
    // The defaults are written into the properties, so a later Lancar on this object reuses the
    // same time and due date unless the caller sets them again.
    if (DtLancamento == 0) DtLancamento = Now();
    if (DtVencimento == 0) DtVencimento = Date();
    // A dataset that was already open is used as it is; only a closed one needs this empty opening
    // to gain its columns.
    if (uso.EstavaFechado()) {
      // The filter keeps the server from reading rows when it is asked for the columns.
      uso.Filtrar("(1=2)");
      uso.AbrirVazio();
    }
    // A line without a card machine or brand matches no fee row (their keys start at 1).
    TBandeirasTaxasDto* encontrada =
        IdMaquineta > 0 || IdBandeira > 0 ? BandeirasTaxas().Find(IdMaquineta, IdBandeira) : nullptr;
    // Only a line with both machine and brand must have a fee row; with just one of them, a failed
    // lookup goes on without a fee.
    if (IdMaquineta > 0 && IdBandeira > 0 && !encontrada)
      throw EParamError("Informe a taxa para a maquineta e bandeiras selecionadas");
    // An empty record stands in when no fee row was found, so the code below needs no null checks.
    const TBandeirasTaxasDto vazia;
    const TBandeirasTaxasDto& taxas = encontrada ? *encontrada : vazia;
    const int32_t financeira = taxas.IdFinanceira->Value();

    const TDateParts partes = DecodeDate(DtVencimento);
    // The fixed day replaces only the day: a due date of 15 March with DiaVencimento 10 becomes 10
    // March.
    const TDateTime vencimento =
        DiaVencimento > 0 ? DiaDoMes(partes.year, partes.month, DiaVencimento) : DateOf(DtVencimento);

    Currency taxa;
    // Only a receivable whose fee row names a financial company carries a fee; a payable through
    // the same machine does not.
    const bool financiada = Tipo == tcCredito && financeira > 0;
    if (financiada) {
      // Without the payment type the fiscal code, and so the rate, is unknown: a guess would misstate the fee.
      TTipoPgDto* tipoPg = TiposPg().Find(CodTipoPg);
      if (!tipoPg)
        throw EParamError("O tipo de pagamento \"" + CodTipoPg +
                          "\" não foi encontrado: não é possível calcular a taxa do cartão.");
      // The rate depends on the type's fiscal code and the number of instalments. A rate of 3 on a
      // value of 200.00 gives a fee of 6.00.
      const Currency percentual = taxas.GetTaxa(tipoPg->TPag->Value(), QtdeParcelas);
      taxa = Currency::FromDouble(
          TCalculo::Arredondamento(percentual.ToDouble() / 100.0 * Valor.ToDouble(), -2));
    }
    const bool pago = aStatus == scPago;
    const std::string origem = CodigoTipoOrigem(Origem);
    const std::string status = CodigoStatusConta(aStatus);

    ds.Append();
    Definir(ds, "tpOrigem", Variant(origem));
    Definir(ds, "tipo", Variant(CodigoTipoConta(Tipo)));
    Definir(ds, "status", Variant(status));
    Definir(ds, "caixaLancamento", Variant(IdOperador));
    Definir(ds, "idCaixa", Variant(IdCaixa));
    Definir(ds, "idOrigem", Variant(IdOrigem));
    // Optional columns are left out when their property is zero or empty, so the row does not
    // store a 0 or an empty text as if it were given.
    if (IdMaquineta > 0) Definir(ds, "idMaquineta", Variant(IdMaquineta));
    if (IdCentroCusto > 0) Definir(ds, "idCentroCusto", Variant(IdCentroCusto));
    // The customer in IdPessoa is replaced by the financial company when that company owes the
    // money.
    Definir(ds, "idPessoa", Variant(financiada ? financeira : IdPessoa));
    Definir(ds, "parcela", Variant(Parcela));
    Definir(ds, "qtdeParcelas", Variant(QtdeParcelas));
    Definir(ds, "historico", Variant(Credito ? Esquerda("[PgCred] " + Historico, 1000) : Historico));
    if (!CodContasCaixa.empty()) Definir(ds, "codContasCaixa", Variant(CodContasCaixa));
    Definir(ds, "dtLancamento", Variant::DateTime(DtLancamento));
    Definir(ds, "dtVencimento", Variant::Date(vencimento));
    Definir(ds, "dtPrevisao", Variant::Date(vencimento));
    Definir(ds, "valTaxa", Variant(ValTaxa));
    Definir(ds, "valor", Variant(Valor));
    Definir(ds, "codTipoPgLanc", Variant(CodTipoPgLanc));
    Definir(ds, "codTipoPg", Variant(CodTipoPg));
    if (TipoIntegracao > 0) Definir(ds, "TipoIntegracao", Variant(TipoIntegracao));
    if (!NumeroControle.empty()) Definir(ds, "NumeroControle", Variant(NumeroControle));
    if (!CNPJRedeAdquirente.empty()) Definir(ds, "CNPJRedeAdquirente", Variant(CNPJRedeAdquirente));
    if (IdBandeira > 0) Definir(ds, "CodigoBandeira", Variant(IdBandeira));
    const std::pair<const char*, const std::string*> textos[] = {
        {"NumeroAutorizacaoRede", &NumeroAutorizacaoRede}, {"IdFila", &IdFila},
        {"BinCartao", &BinCartao},                         {"DonoCartao", &DonoCartao},
        {"DataExpiracao", &DataExpiracao},                 {"InstituicaoFinanceira", &InstituicaoFinanceira},
        {"UltimosQuatroDigitos", &UltimosQuatroDigitos}};
    for (const auto& [campo, valor] : textos)
      if (!valor->empty()) Definir(ds, campo, Variant(*valor));
    Definir(ds, "dtUltimaAlteracao", Variant::DateTime(Now()));
    // A settled posting is paid in full at once, on the posting date and by the same operator.
    if (pago) Baixa(ds, IdOperador, ValDesconto, ValMulta, ValJuros, DtLancamento, Valor);
    ds.Post();

    // The id is read before the fee's Append, which makes another row current; the fee's text also
    // needs it.
    IdConta = ds.FieldByName("idConta").AsLargeInt();
    if (IdConta <= 0) throw Exception("A id de conta inválida");
    slIdContas.push_back(std::to_string(IdConta));

    // The fee row shares the origin, dates and status of the main row, but is a payable to the
    // financial company with a single instalment. For a 200.00 sale with a 6.00 fee, the main row
    // keeps 200.00 and this one holds 6.00.
    if (taxa > Currency(0) && !CodContasCaixaTaxa.empty()) {
      ds.Append();
      Definir(ds, "tpOrigem", Variant(origem));
      Definir(ds, "idOrigem", Variant(IdOrigem));
      Definir(ds, "tipo", Variant(CodigoTipoConta(tcDebito)));
      Definir(ds, "status", Variant(status));
      Definir(ds, "caixaLancamento", Variant(IdOperador));
      Definir(ds, "idCaixa", Variant(IdCaixa));
      Definir(ds, "idPessoa", Variant(financeira));
      Definir(ds, "parcela", Variant(int32_t{1}));
      Definir(ds, "qtdeParcelas", Variant(int32_t{1}));
      Definir(ds, "historico", Variant("Taxa Cartão: " + Historico + " ID:" + std::to_string(IdConta)));
      Definir(ds, "codContasCaixa", Variant(CodContasCaixaTaxa));
      Definir(ds, "dtLancamento", Variant::DateTime(DtLancamento));
      Definir(ds, "dtVencimento", Variant::Date(vencimento));
      Definir(ds, "dtPrevisao", Variant::Date(vencimento));
      Definir(ds, "valTaxa", Variant(Currency(0)));
      Definir(ds, "valor", Variant(taxa));
      Definir(ds, "codTipoPgLanc", Variant(CodTipoPgLanc));
      Definir(ds, "codTipoPg", Variant(CodTipoPg));
      Definir(ds, "dtUltimaAlteracao", Variant::DateTime(Now()));
      // The fee is settled together with its sale, without the discount, fine or interest of the
      // main row.
      if (pago) Baixa(ds, IdOperador, Currency(0), Currency(0), Currency(0), DtLancamento, taxa);
      ds.Post();
    }
  } catch (...) {
    // Raises the caught error again with the prefix, so the return below is reached only on
    // success.
    ReraiseWithPrefix("TContas.Lancar\r");
  }
  return true;
}

bool TLancamento::LancarParcelas(TDateTime DataBase, std::vector<int>& intervalos, bool IncrementarPrimeiro) {
  // Checked before the loop, so a short list posts nothing and the indexing below stays in range.
  if (static_cast<int>(intervalos.size()) < QtdeParcelas)
    throw EParamError("São " + std::to_string(QtdeParcelas) + " parcelas e apenas " +
                      std::to_string(intervalos.size()) + " intervalos.");
  TDateTime data = DataBase;
  bool resultado = true;
  for (int i = 1; i <= QtdeParcelas; ++i) {
    // A reference, so that the default of 30 reaches the caller's vector.
    int& intervalo = intervalos[static_cast<size_t>(i - 1)];
    if (intervalo == 0) intervalo = 30;
    // Each date is counted from the previous one. From 10 January with intervals 30, 30 and 15,
    // and IncrementarPrimeiro false, the dates are 10 January, 10 February and 25 February; the
    // first interval moves nothing.
    if (IncrementarPrimeiro || i > 1) data = Avancar(data, intervalo);
    DtVencimento = data;
    Parcela = i;
    if (resultado) resultado = Lancar(scAberto, false);
    if (bComissaoParcelaUnica) {
      // The amounts stay at zero after the batch, so a caller that reuses the object has to set
      // them again.
      ValorComissao = Currency(0);
      ValorComissaoGerente = Currency(0);
    }
  }
  return resultado;
}

bool TLancamento::LancarParcelas(TDateTime DataBase, int intervalo, bool IncrementarPrimeiro) {
  // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
  // size.
  std::vector<int> intervalos(static_cast<size_t>(std::max(QtdeParcelas, 0)), intervalo);
  return LancarParcelas(DataBase, intervalos, IncrementarPrimeiro);
}
