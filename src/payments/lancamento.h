#pragma once
// The postings into contas (receivables and payables, one row per instalment) through the data module's shared
// accounts dataset. A card payment through a machine with a financial company is owed by that company, and the
// fee it keeps becomes a payable of its own. Nothing here commits: the caller's transaction holds every row.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "entities/contas_origem.h"
#include "platform/db/connection.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

class TListaTipoPg;
class TListaBanTax;

// contas.tipo: "C" receivable, "D" payable.
enum TTipoConta : int { tcCredito, tcDebito };
// contas.status: "A" open, "P" settled, "C" cancelled.
enum TStatusConta : int { scAberto, scPago, scCancelado };

// The stored codes of the three account enumerations.
std::string CodigoTipoConta(TTipoConta tipo);
std::string CodigoStatusConta(TStatusConta status);
std::string CodigoTipoOrigem(TTipoOrigem origem);

// The day `dia` of that month, or the month's last day when it has fewer days.
TDateTime DiaDoMes(int ano, int mes, int dia);

// One batch of postings: the common properties are set once, each payment's before its Lancar or
// LancarParcelas; properties keep their values from one call to the next.
class TLancamento {
 public:
  // Reads the commission setting (InfoGeral/TipoComissao). Every payment type and card-fee row is loaded once,
  // at the first posting that needs them (later changes are not seen); a failed selection raises its message.
  // On the program's one connection (the data module's).
  TLancamento();
  // The same with the commission setting already read: whether a single-instalment commission applies.
  explicit TLancamento(bool comissaoParcelaUnica);
  ~TLancamento();
  TLancamento(const TLancamento&) = delete;
  TLancamento& operator=(const TLancamento&) = delete;

  // Posts one account from the properties and, when the card machine's financial company keeps a fee and
  // CodContasCaixaTaxa is set, the fee's payable. True, or raises "TContas.Lancar\r" + the reason.
  bool Lancar(TStatusConta Status, bool Credito);
  // QtdeParcelas open accounts due by the intervals in days (one per instalment, at least QtdeParcelas; an
  // interval of 0 counts as 30 and is written back); the first falls on DataBase unless IncrementarPrimeiro.
  bool LancarParcelas(TDateTime DataBase, std::vector<int>& intervalos, bool IncrementarPrimeiro);
  // The same interval for every instalment.
  bool LancarParcelas(TDateTime DataBase, int intervalo, bool IncrementarPrimeiro);
  // Forgets the ids posted so far.
  void LimparContador() { slIdContas.clear(); }

  int QtdeContasCriadas() const { return static_cast<int>(slIdContas.size()); }
  // The ids posted since construction or LimparContador, joined with ","; fee rows are not among them.
  std::string IdContasCriaDAS() const;

  std::string Historico;
  Currency Valor;
  int64_t IdConta = 0;
  // 0 stands for now.
  TDateTime DtLancamento = 0;
  int32_t QtdeParcelas = 0;
  int64_t IdOrigem = 0;
  std::string Status;
  int32_t IdPessoa = 0;
  int32_t IdGerente = 0;
  std::string CodContasCaixa;
  // 0 stands for today.
  TDateTime DtVencimento = 0;
  std::string CodTipoPgLanc;
  std::string CodTipoPg;
  TTipoConta Tipo = tcCredito;
  TTipoOrigem Origem = toSem;
  int32_t Parcela = 0;
  // Stored only on a settled posting.
  Currency ValDesconto;
  Currency ValMulta;
  Currency ValJuros;
  int32_t IdOperador = 0;
  Currency ValorComissao;
  Currency ValorComissaoGerente;
  int32_t IdVendedor = 0;
  int32_t IdCaixa = 0;
  // A fixed day of the month for due dates (cut to the month's last day); 0 or less keeps the computed day.
  int32_t DiaVencimento = 0;
  Currency ValTaxa;
  std::string NumeroAutorizacaoRede;
  std::string CNPJRedeAdquirente;
  std::string NumeroControle;
  // 1 TEF, 2 POS machine, 0 none.
  int32_t TipoIntegracao = 0;
  int32_t IdMaquineta = 0;
  int32_t IdBandeira = 0;
  std::string BinCartao;
  std::string InstituicaoFinanceira;
  std::string IdFila;
  std::string DonoCartao;
  std::string DataExpiracao;
  std::string UltimosQuatroDigitos;
  // Cash account of the fee's payable; empty writes no fee row.
  std::string CodContasCaixaTaxa;
  int32_t IdCentroCusto = 0;

 private:
  TListaTipoPg& TiposPg();
  TListaBanTax& BandeirasTaxas();

  std::unique_ptr<TListaTipoPg> fListaTipoPg;
  std::unique_ptr<TListaBanTax> fListaBanTax;
  bool bComissaoParcelaUnica = false;
  std::vector<std::string> slIdContas;
};
