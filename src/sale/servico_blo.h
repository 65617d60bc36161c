#pragma once
// The service document of a counter sale: one row of servicos (the basis of an RPS, from which the municipal
// service invoice is issued) with one row of servicos_itens per service item of the sale, each carrying its ISS,
// PIS and COFINS. TServicoBlo builds it from a sale, stores it, cancels it and reads it back; every statement runs
// on the connection it was given, and nothing commits.
#include <cstdint>
#include <memory>
#include <string>

#include "entities/venda_dto.h"
#include "persistence/obj_lst.h"
#include "persistence/result_records.h"
#include "platform/db/connection.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

// One row of servicos_itens.
class TServicoItemDto {
 public:
  // Texts empty, numbers 0.
  void Clear() { *this = TServicoItemDto(); }
  // A new item with every member copied; the caller owns it.
  std::unique_ptr<TServicoItemDto> Clone() const { return std::make_unique<TServicoItemDto>(*this); }
  // Qtde x ValUn to four decimals (the store writes the held VTotal, not this).
  Currency GetTotal() const { return Qtde * ValUn; }

  int32_t IdServicoItem = 0;
  int32_t IdServico = 0;
  int32_t IdItem = 0;
  std::string Cancelado;
  std::string MotivoCancelamento;
  int64_t IdProduto = 0;
  Currency ValUn;
  Currency Qtde;
  Currency VSubTotal;
  std::string CodigoISS;
  std::string Atividade;
  Currency BcISS;
  Currency AliquotaISS;
  Currency VISS;
  std::string CstPIS;
  Currency BcPIS;
  Currency PPIS;
  Currency VPIS;
  std::string CstCOFINS;
  Currency BcCOFINS;
  Currency PCOFINS;
  Currency VCOFINS;
  std::string Obs;
  Currency VIRRF;
  Currency VINSS;
  Currency VCSLL;
  int32_t NumRps = 0;
  std::string CodVerRps;
  int32_t NumNfse = 0;
  std::string CodVerNfse;
  Currency Deducoes;
  Currency DescCondicional;
  Currency DescIncondicional;
  Currency RetencoesFederais;
  Currency OutrasRetencoes;
  Currency VTotal;
};

// The items of a document; it owns them.
class TListaServicoItem : public TObjLst<TServicoItemDto> {
 public:
  TListaServicoItem() : TObjLst<TServicoItemDto>(true) {}
  // The first item of that sale-item number, or none.
  TServicoItemDto* Find(int32_t idItem) const;
  TServicoItemDto* GetObject(int index) const { return Items(index); }
  // Puts value at index, freeing the item that was there.
  void SetObject(int index, std::unique_ptr<TServicoItemDto> value);
};

// One row of servicos with its items.
class TServico {
 public:
  TServico() = default;
  TServico(const TServico&) = delete;
  TServico& operator=(const TServico&) = delete;

  // Texts empty, amounts, dates and keys 0, Itens emptied.
  void Clear();
  // A new document with every member copied and each item cloned into its own Itens; the caller owns it.
  std::unique_ptr<TServico> Clone() const;

  int32_t IdServico = 0;
  int64_t IdVenda = 0;
  int32_t IdPessoa = 0;
  std::string Bairro;
  std::string Logradouro;
  std::string Numero;
  std::string Codcidade;
  std::string ModoServ;
  TDateTime DtEmissao = 0;
  TDateTime DtPrestacao = 0;
  std::string Especie;
  std::string Serie;
  std::string ChaveNFe;
  std::string FContinuo;
  std::string StatusRps;
  std::string Cancelado;
  std::string MotivoCancelamento;
  Currency VTotal;
  std::string CodServio;
  Currency VRecTribCofins;
  Currency VRecTribPis;
  Currency VRecTribCsl;
  Currency VRecTribIrpj;
  Currency VCofinsRetFonte;
  Currency VPisRetFonte;
  Currency VCslRetFonte;
  Currency VIrpjRetFonte;
  Currency VInssRetFonte;
  Currency VIrrfRetFonte;
  std::string AMIDF;
  std::string Obs;
  Currency VSus;
  std::string IssRetido;
  TListaServicoItem Itens;
};

class TServicoBlo {
 public:
  // EParamError "Informe um conector" without a connection.
  explicit TServicoBlo(db::TConnection* aConector);
  // Then SetVenda; a failure raises its message.
  TServicoBlo(db::TConnection* aConector, const TVendaDto* venda);
  // On the program's one connection.
  TServicoBlo();
  explicit TServicoBlo(const TVendaDto* venda);
  TServicoBlo(const TServicoBlo&) = delete;
  TServicoBlo& operator=(const TServicoBlo&) = delete;

  // The held document.
  TServico* Registro() const { return fRegistro.get(); }

  void Clear() { fRegistro->Clear(); }
  // Builds the held document from the sale's service items (Tipo "S", not cancelled); the first item refused
  // ends it with the result's Mensage and an emptied document. EParamError "Informe a venda" without a sale; the
  // tax calculator's EParamError for a bad quantity or price passes through.
  void SetVenda(const TVendaDto* venda, TReturnBoolean& result);
  // Reads the product's service and tax codes, computes the item's ISS, PIS and COFINS and appends it; Value is
  // its index, -1 on failure (the item is then dropped).
  void AddItem(std::unique_ptr<TServicoItemDto> item, TReturnInteger& result);
  // VTotal from the items not cancelled; the document's tax amounts and VSus to 0.
  void CalcularTotais();
  // Inserts the held document and its items under new keys, after setting the earlier documents of the same sale
  // to "C". Failures come back as "TMovimentacaoBlo: " + the text; statements already run stay for the caller to
  // roll back.
  void Gravar(TReturnBoolean& result);
  // Gravar for a document written before (a retried finish): its stored rows are replaced under the same key;
  // as Gravar when it has no key.
  void Substituir(TReturnBoolean& result);
  // StatusRps "C" for the stored held document (nothing when it has no key).
  void Cancelar();
  // Reads service id into the held document (cleared when there is none) and returns it. EParamError for a
  // negative id.
  TServico* Select(int32_t id);
  // Frees the held document and holds the given one.
  void SetRegistro(std::unique_ptr<TServico> documento);

 private:
  void Escrever(bool manterChave, TReturnBoolean& result);
  db::TConnection& fConector;
  std::unique_ptr<TServico> fRegistro;
};
