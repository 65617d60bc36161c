#pragma once
// The payment lines of a sale: one payment type of tipo_pg with what the counter sale learns while the customer
// pays (amount, role, dates, instalments, card data). The catalogue holds one line per type; the sale's list
// holds clones of catalogue lines.
#include <cstdint>
#include <memory>
#include <string>

#include "entities/tipo_nfce.h"
#include "persistence/obj_lst.h"
#include "platform/db/connection.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

// The role of a line in the sale.
enum class TTipoFormaPgto { Sem, Entrada, Credito, Parcela };

// How a sale pays commission: normal; table service; per item salesperson; shared among item salespeople;
// normal with the whole commission on one account.
enum class TTipoComissao { Normal, Mesa, Item, Compartilhada, ParcelaUnica };

class TFormaPgtoDto {
 public:
  // A fresh line is a cleared one.
  TFormaPgtoDto() = default;

  // Texts empty, numbers, amounts and dates 0, Tipo Sem, flags false except RatearComissao.
  void Clear();
  // An independent copy of every member, dates included however old; the caller owns it.
  std::unique_ptr<TFormaPgtoDto> Clone() const;

  std::string CodTipoPgLanc;
  std::string CodTipoPg;
  std::string Descricao;
  bool Parcelado = false;
  TTipoNFCe fTipoNFCe = TTipoNFCe::Sem;
  Currency Comissao;
  Currency ComissaoGerente;

  // EParamError "A data de lançamento é muito antiga." for a day more than 120 months before today; the time
  // part is kept. The member keeps its value on a refusal.
  TDateTime Lancamento() const { return fLancamento; }
  void SetLancamento(TDateTime value);
  // The same check, "A data de pagamento é muito antiga.".
  TDateTime Pagamento() const { return fPagamento; }
  void SetPagamento(TDateTime value);
  TTipoFormaPgto Tipo = TTipoFormaPgto::Sem;
  Currency Valor;
  // Checked ("A data de vencimento é muito antiga.") only on Parcela lines: set Tipo first.
  TDateTime Vencimento() const { return fVencimento; }
  void SetVencimento(TDateTime value);

  bool TEF = false;
  bool PIX = false;
  std::string TipoPix;
  std::string ChavePix;
  int32_t QtdeParcelas = 0;
  bool TrasacaoEfetuada() const { return fTransacaoEfetuada; }
  void SetTrasacaoEfetuada(bool value) { fTransacaoEfetuada = value; }
  std::string NumeroAutorizacaoRede;
  std::string CNPJRedeAdquirente;
  std::string NumeroControle;
  // 1 card terminal, 2 stand-alone POS machine, 0 no card.
  int32_t TipoIntegracao = 0;
  int32_t IdMaquineta = 0;
  int32_t IdBandeira = 0;
  std::string BinCartao;
  std::string IdPagamento;
  std::string InstituicaoFinanceira;
  std::string DonoCartao;
  std::string DataExpiracao;
  std::string UltimosQuatroDigitos;
  bool RatearComissao = true;
  bool PosIntegrado = false;

 private:
  void Conferir(TDateTime value, const char* mensagem) const;

  TDateTime fLancamento = 0;
  TDateTime fPagamento = 0;
  TDateTime fVencimento = 0;
  bool fTransacaoEfetuada = false;
};

// By default refers to its lines without owning them (freeing the list frees no line); in order of addition.
class TListaFormaPgto : public TObjLst<TFormaPgtoDto> {
 public:
  explicit TListaFormaPgto(bool aOwnsObjects = false) : TObjLst<TFormaPgtoDto>(aOwnsObjects) {}

  // The first line whose CodTipoPg equals the text exactly; none otherwise.
  TFormaPgtoDto* Find(const std::string& aCodTipoPg) const;
  // Index is below the count.
  bool FindIndex(int Index) const { return Index >= 0 && Index < Count(); }
};

// The reader of the payment types offered at the sale.
class TFormaPgtoBlo {
 public:
  explicit TFormaPgtoBlo(db::TConnection& aConector) : fConector(aConector) {}
  // On the program's one connection.
  TFormaPgtoBlo();

  // One line per row of tipo_pg in code order; the list owns its lines (the sale's lists take clones).
  std::unique_ptr<TListaFormaPgto> GetListaFormaPgto();

 private:
  db::TConnection& fConector;
};
