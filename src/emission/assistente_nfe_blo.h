#pragma once
// TAssistenteNFeBlo: the data side of the quick issue wizard on the shared movement record and its items: the
// nature of operation (its flags, the complementary information, a free AIDF, every item's CFOP and taxes for
// the destination), the header choices, the item buttons, the totals and volumes, and the look-ups of
// recipient, carrier, cities and AIDF, with a company registered from the public CNPJ query. Its refusals and
// questions reach the operator through the dialogs; the window only shows what it is told.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "entities/dados_cnpj.h"
#include "persistence/result_records.h"
#include "platform/db/query_dataset.h"
#include "platform/rtl/variant.h"

namespace nfe {

// The wizard's caption, also the caption of its messages.
inline constexpr const char* kTituloAssistenteNFe = "Emissão rápida de NF-e";
// The complementary information of a Simples Nacional company while InfoGeral/infCplNFe is not set.
inline constexpr const char* kTextoSimplesNacional =
    "EMPRESA OPTANTE PELO SIMPLES NACIONAL.\r\nDOCUMENTO FISCAL NÃO GERA DIREITO A CRÉDITO FISCAL DE ICMS.";
// The answer of a CNPJ query that timed out; the operator is told something plainer.
inline constexpr const char* kTempoEsgotadoConsultaCnpj =
    "REST request failed: Error receiving data: (12002) O tempo limite da operação foi atingido";

// The wizard's choices as the combos show them ("[S] Sim", "[9] Sem frete", "[5] VENDA"): the code is the text
// between the brackets, the nature's name what follows them.
struct TEscolhasCabecalho {
  std::string NaturezaOperacao;
  std::string DocProprio;
  std::string Finalidade;
  std::string Situacao;
  std::string ModFrete;
};

// What the window does after an AIDF step: "Situação" back to its first item when VoltarSituacao; on an entry
// (direction "E") "Situação" and "Doc. Próprio" enabled or disabled as Habilitar says, left alone otherwise.
struct TControlesAidf {
  bool AidfTomada = false;  // idAidf, especie (and serie, aidf) were written
  bool VoltarSituacao = false;
  std::optional<bool> Habilitar;
};

// One lookup list for the lookup-list dialog: caption, SELECT with the quoted search marker "%%", the values
// of its other :name parameters (each bound with SetParametro), hidden columns.
struct TListaAuxiliarNFe {
  std::string Titulo;
  std::string SQL;
  std::vector<std::pair<std::string, Variant>> Parametros;
  std::vector<std::string> Ocultos;
};

// The company data of a CNPJ query, as the registry forms' look-up answers it.
using ::TDadosCnpj;

// How an Enter on the recipient's CPF/CNPJ ended: the window keeps the fields locked for Localizado, unlocks
// them for Cadastrado and CnpjInvalido, and puts the focus on "RG/IE" for ConsultaFalhou (message already
// shown). NaoLocalizado: registered, but no customer of that text to take; nothing filled.
// CpfNaoCadastrado: a valid CPF no customer has; the recipient is typed by hand.
enum class TResultadoCnpj { Localizado, Cadastrado, CnpjInvalido, ConsultaFalhou, NaoLocalizado, CpfNaoCadastrado };

// A recipient taken from the registry: the "País" display and whether the items were re-derived for a new UF.
struct TDestinatarioTomado {
  std::string Pais;
  bool ItensRecalculados = false;
};

class TAssistenteNFeBlo {
 public:
  // The movement record (its current row, in any state) and its items; both the caller's.
  TAssistenteNFeBlo(db::TQueryDataSet& movimentacao, db::TQueryDataSet& itens) : fMov(movimentacao), fItens(itens) {}

  // The caption of its messages: the wizard's unless another window lends its own.
  std::string Titulo = kTituloAssistenteNFe;
  // The item at which a nature change stopped stays in edit with what was written (the movement form), rather
  // than going back to what it was (the wizard).
  bool ManterItemInterrompido = false;

  // The nature's flags into the record (idNatOp, alteraProduto) and the program-wide transfer flag; nothing
  // without a nature.
  void CarregarNaturezaOperacao(std::optional<int64_t> idNatOp);
  // Leaving the nature field: nothing when the selection is the one of entry and the record is not being
  // inserted; else infCpl from the settings' text and the nature's remark, and a free "NFe" AIDF while numNF is 0.
  TControlesAidf SairNaturezaOperacao(std::optional<int64_t> idNatOp, bool selecaoAlterada);
  // The nature (or the recipient's UF) changed: tipoNatOp, then every item gets the nature's first CFOP of the
  // destination's group, the CFOP's tax row and recomputed bases and values, and the nature's flags are loaded;
  // false when a message stopped it at an item (the items before it posted, that one back as it was, or left in
  // edit with ManterItemInterrompido). The totals
  // are not recomputed here. Nothing without a nature.
  bool AlterarNaturezaOperacao(std::optional<int64_t> idNatOp);
  // The text with every "@dataAtual" (that letter case only) replaced by today as "dd/mm/yyyy".
  static std::string SubstituirVariaveis(const std::string& texto);
  // The choices, operator, UUID, issue time and, for an exit, the volume species and brand into the record
  // (put in edit state when browsing). Always true.
  bool GravarCabecalho(const TEscolhasCabecalho& escolhas);
  // The last idItem of the items + 1; 1 without items.
  int32_t ProximoItem();
  // The movement totals from the items in one query (the record put in edit state when browsing), then the volumes.
  void TotalizarMovimento();
  // For an exit with a species or brand and some weight: qtdeVolumes, pesoB and pesoL from the items.
  void CalcularVolumes();

  // "ADICIONAR ITEM" before the item form: the header written and posted, the next item number handed over
  // (SequenciaItem, database/program_state.h, beside the transfer flag NaturezaTransferencia), an item appended.
  // The window then shows the item form and calls TotalizarMovimento.
  void AdicionarItem(const TEscolhasCabecalho& escolhas);
  // "EDITAR" before the item form: false with the message shown when the button is not usable or there is no
  // item; else the current item is in edit state. The window then shows the item form and calls
  // TotalizarMovimento.
  bool EditarItem(bool botaoDisponivel);
  // "REMOVER": the refusal or the question; on Yes deletes the current item, refreshes the items and totals.
  // Failures are raised again as "Ocorreu um erro na deleção do produto.\r" + their text.
  void RemoverItem();
  // "Erro na abertura da ficha para edição.\r" + the text: what the window raises when the edit fails.
  static std::string ErroEdicaoItem(const std::string& erro);

  // The person list: "Lista auxiliar de Clientes" for the direction "S", "Lista auxiliar de Fornecedores"
  // otherwise, over the customers with their city.
  static TListaAuxiliarNFe ListaPessoas(const std::string& direcao);
  static TListaAuxiliarNFe ListaTransportadores();
  static TListaAuxiliarNFe ListaCidades();
  static TListaAuxiliarNFe ListaAidfs();

  // The chosen row of the person list (its current row) into the recipient's fields; rgIe only when valid for
  // the new uf; the items re-derived when a UF set before changes (with the nature idNatOp).
  TDestinatarioTomado TomarDestinatario(db::TQueryDataSet& linha, std::optional<int64_t> idNatOp);
  // The customer whose id is the typed "Nome", when that is a whole number of at least 0 and such a customer
  // exists: taken as from the list. Empty otherwise (the list is to be shown).
  std::optional<TDestinatarioTomado> DestinatarioPorId(const std::string& nome, std::optional<int64_t> idNatOp);
  // The first customer (by razaoSocial) whose cpfCnpj is the text: taken as from the list; false when none.
  bool LocalizarDestinatario(const std::string& cpfCnpj, std::optional<int64_t> idNatOp);
  // A successful CNPJ query as a new company customer through the persons business object, committed; a
  // failed one shows its message (the plainer one for a time-out), registers nothing and gives false.
  bool CadastrarPessoaPeloCnpj(const TReturnCustom<TDadosCnpj>& consulta);
  // Enter on the recipient's CPF/CNPJ: a registered CNPJ or CPF is taken; an unregistered CNPJ is asked of
  // `consultar` (called only then), registered and taken; an unregistered CPF is left to be typed; an invalid
  // document is refused with a message naming its kind (11 digits: CPF).
  TResultadoCnpj DestinatarioPorCnpj(const std::string& texto,
                                     const std::function<TReturnCustom<TDadosCnpj>(const std::string& cnpj)>& consultar,
                                     std::optional<int64_t> idNatOp);

  // The chosen row of the carrier list into the carrier's fields.
  void TomarTransportador(db::TQueryDataSet& linha);
  // The carrier whose id is the typed "Transportador", when that is a whole number of at least 0 and such a
  // carrier exists: taken; false otherwise (the list is to be shown).
  bool TransportadorPorId(const std::string& transportador);
  // Enter on the carrier's CNPJ / CPF: the first carrier (by razaoSocial) of that document taken; false with
  // "Transportador não encontrado." shown when none.
  bool TransportadorPorDocumento(const std::string& cpfCnpj);

  // The chosen row of a city list into the recipient's codcidade, uf, cidade; the "País" display.
  std::string TomarCidadeDestinatario(db::TQueryDataSet& linha);
  // The chosen row of a city list into the carrier's UfTransp and cidadeTransp.
  void TomarCidadeTransportador(db::TQueryDataSet& linha);
  // The chosen row of the AIDF list: idAidf and especie, with aidf and serie when "Doc. Próprio" is "[S] Sim".
  TControlesAidf TomarAidf(db::TQueryDataSet& linha, bool docProprio);
  // "BRASIL"; "" for the city "EXTERIOR" (the display is left as it is).
  static std::string PaisDaCidade(const std::string& cidade);

 private:
  // The movement in edit state unless it is being edited or inserted.
  void Editar();
  TControlesAidf ControlesAidf();
  // The current item (in edit state) with the CFOP, its tax row and recomputed bases and values; false when a
  // message stopped it.
  bool RecalcularItem(const std::string& cfop);

  db::TQueryDataSet& fMov;
  db::TQueryDataSet& fItens;
};

}  // namespace nfe
