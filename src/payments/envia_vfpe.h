#pragma once
// The later reporting of card payments to the fiscal payment validator (VFP-e): the CF-e and NFC-e documents
// whose card receivables carry no validator id yet, their payment groups, the write-back of the validator's id
// and card data into contas, and the batch that sends one group per document. Nothing here builds SQL from
// values: the period, the customer, the card data and every account id travel as bound parameters.
#include <cstdint>
#include <string>
#include <vector>

#include "payments/forma_pgto.h"
#include "persistence/obj_lst.h"
#include "platform/db/connection.h"
#include "platform/db/query_dataset.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

class ISat;

namespace vfpe {

// A payment line of the sale with the receivable rows it stands for.
class TFormaPgtoDto : public ::TFormaPgtoDto {
 public:
  // The ids of the rows of contas; what the write-back updates.
  std::vector<int64_t> Contas;
  // The ids as the grouping listed them ("12,13"); shown, never sent to the server.
  std::string sContas;
  // sContas when set; else the ids joined by ", "; "-1" without any.
  std::string GetIdContas() const;
};

// Owns its lines, in order of addition.
class TListaFormaPgto : public TObjLst<TFormaPgtoDto> {
 public:
  explicit TListaFormaPgto(bool aOwnsObjects = true) : TObjLst<TFormaPgtoDto>(aOwnsObjects) {}
  // The first line whose CodTipoPg equals the text exactly; none otherwise.
  TFormaPgtoDto* Find(const std::string& aCodTipoPg) const;
  // Index is below the count.
  bool FindIndex(int Index) const { return Index >= 0 && Index < Count(); }
};

}  // namespace vfpe

// One listed document.
struct TDocumentoVFPe {
  int64_t IdMovimentacao = 0;
  std::string Numero;
  std::string Chave;
};

// The unreported card rows of one document with the same payment type, instalments and NSU.
struct TGrupoPagamentoVFPe {
  std::string CodTipoPg, Descricao;
  int32_t Parcela = 0, QtdeParcelas = 0;
  Currency Valor;
  std::string NSU, DonoCartao;
  int32_t IdMaquineta = 0, CodigoBandeira = 0;
  std::string NumeroAutorizacaoRede, BinCartao, DataExpiracao, InstituicaoFinanceira, UltimosQuatroDigitos;
  std::vector<int64_t> IdContas;
  std::string TextoIdContas;
  std::string TPag;
};

// Where a batch's request comes from and which machine the rows are marked with.
struct TRequisicaoVFPe {
  std::string ChaveRequisicao, Serial, CodigoEstabelecimento, Adquirente;
  int32_t IdMaquineta = 0;
  bool TEF = false;
};

class TEnviaVFPeBlo {
 public:
  // Works and commits on that connection; the caller keeps it alive.
  explicit TEnviaVFPeBlo(db::TConnection& aConector) : fConector(aConector) {}

  // The document list's statement, with :inicio, :fim, :todos and :idPessoa.
  static std::string SQLDocumentos();
  // Opens the list on the period (issue date and time, both ends included) and, with idPessoa above 0, only
  // that customer's documents.
  static void AbrirDocumentos(db::TQueryDataSet& q, TDateTime inicio, TDateTime fim, int32_t idPessoa);
  // The documents of an open list, in its order.
  static std::vector<TDocumentoVFPe> Documentos(db::TQueryDataSet& q);

  // The payment groups' statement, with :idMovimentacao; the batch's keeps only groups whose NSU and network
  // authorisation both have more than one character.
  static std::string SQLGrupos(bool lote);
  std::vector<TGrupoPagamentoVFPe> Grupos(int64_t idMovimentacao, bool lote);
  // The group of the current row of a groups query.
  static TGrupoPagamentoVFPe LerGrupo(const db::TQueryDataSet& q);

  // The checks before any sending: the refusal text, or empty.
  static std::string ConferirSAT();
  // The line sent for a group: no machine on the rows takes TEF/IdMaquinetaTef; with TEF active and still none,
  // the refusal text and no line.
  std::unique_ptr<vfpe::TFormaPgtoDto> MontarLinha(const TGrupoPagamentoVFPe& grupo, bool tefAtivo,
                                                   std::string& recusa);
  // The request of a TEF batch from the settings table; the refusal text when the key or code is empty.
  TRequisicaoVFPe RequisicaoTEF(std::string& recusa);
  // The refusal text for a POS machine's missing key, establishment code or serial.
  static std::string ConferirRequisicaoPOS(const TRequisicaoVFPe& req);

  // Sends the fiscal answer of every line with an amount and a validator id; shows a refused one's message.
  // False when one was refused.
  static bool ResponderLinhas(ISat& sat, const vfpe::TListaFormaPgto& linhas, const TDocumentoVFPe& doc,
                              const std::string& titulo);
  // One update of contas per line over its account ids, then one commit.
  void GravarLinhas(const vfpe::TListaFormaPgto& linhas);
  // The rows of a batch group get the validator's id and the machine; committed at once.
  void GravarEnvio(const TGrupoPagamentoVFPe& grupo, const std::string& idPagamento, int32_t idMaquineta);

  // "Transmitir Todos" after the request is settled: per document the first batch group is sent, answered and
  // marked; the first failure is shown and ends the run. Progress and its one-second pauses go through the base
  // dialogs and the runtime's sleep. The documents sent.
  int TransmitirTodos(ISat& sat, const std::vector<TDocumentoVFPe>& documentos, const TRequisicaoVFPe& req,
                      const std::string& titulo);

 private:
  db::TConnection& fConector;
};
