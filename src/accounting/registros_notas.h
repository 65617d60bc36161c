#pragma once
// The note records of one direction, entries or exits: TNFM lists the goods notes (NF1 and NF-e, never the
// NFC-e) with their item lines PNM and CFOP summaries INM, TNVC the consumer notes (NVC and the NFC-e) with
// their PNC and IVC lines. The children follow each note in effect. Each writer reads its notes in blocks, a
// block's own columns and then its items, each read whole and ordered by note, the next block's statements run by
// the server while one is written; a note's items are put in order and summed in the program once the cursor has
// passed them, so memory holds two blocks of notes with their items at most.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "accounting/base_fortes.h"
#include "platform/db/field_lookup.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/variant.h"
#include "sped/verificacao_tributos.h"

namespace fortes {

// A column of a summary's key, ordered as the server orders a grouped column: NULL first.
template <class T>
struct TCampoChave {
  bool presente = false;
  T valor{};
  auto operator<=>(const TCampoChave&) const = default;
};
TCampoChave<std::string> ChaveTexto(const Variant& v);
TCampoChave<Currency> ChaveValor(const Variant& v);
// The key of one summary line of a note: its CFOP, its rate and the two codes the regime groups by.
struct TChaveResumo {
  TCampoChave<std::string> cfop;
  TCampoChave<Currency> pICMS;
  TCampoChave<std::string> codigo1, codigo2;
  auto operator<=>(const TChaveResumo&) const = default;
};
// A column's sum as the server's SUM gives it: NULL until a row has a value.
struct TSoma {
  Currency valor;
  bool presente = false;
  void Somar(const Variant& v) {
    if (!v.IsNull()) Somar(v.AsCurrency());
  }
  void Somar(Currency v) {
    valor += v;
    presente = true;
  }
};

// The situation code after the origin digit: the number of the code's second and third characters (the last
// two digits of a Simples Nacional code); 0 when they are no number.
int ParteCst(const std::string& cstICMS);
// The accounting layout's ICMS situation of a whole code ("060" is 60, "102" is 102).
std::string ConverterCstIcms(int64_t codigo);
// "1" taxed, "2" exempt or not taxed, "3" any other, from the situation code after the origin.
std::string TipoTributacaoIcms(int parteCst);

// The registry columns the note writers read of an item's product.
struct TProdutoNota {
  Variant un, nome, idNatReceitaPIS, idNatReceitaCOFINS, natComtribuicaoEstPIS, natCreditoEstPIS,
      natComtribuicaoEstCOFINS, natCreditoEstCOFINS, decreto29560;
  // The origin and the ICMS, COFINS and PIS codes of exits, then of entries.
  Variant origem, cstICMS, cstCOFINS, cstPIS, origemEnt, cstICMSEnt, cstCOFINSEnt, cstPISEnt;
};
// By the product's key.
using TProdutosNotas = std::unordered_map<int64_t, TProdutoNota>;
// In one statement, every registered product with an item in a note of the period, whatever the note: the note
// writers' items look their products up here instead of each row joining the registry.
TProdutosNotas ProdutosDoPeriodo(db::TConnection& conexao, TDateTime inicio, TDateTime fim);

// The origin and the ICMS, COFINS and PIS codes of an item: from the product registry (its entry codes when
// `entradas`) or from the note's item, by setting fortes/OrigemCSTs ("0" the registry).
struct TColunasCst {
  bool doProduto = false, entradas = false;
  static TColunasCst Das(bool doProduto, bool entradas) { return {doProduto, entradas}; }
  // ", i.orig AS origem, i.cstICMS, …" for the items' select list; empty when the registry gives them.
  std::string Selecao() const;
  // The origin and the three codes in that order, of the item row `c` or of its product `p`.
  std::array<const Variant*, 4> Valores(db::TCamposConsulta& c, const TProdutoNota& p) const;
};
// True when fortes/OrigemCSTs names the product registry.
bool CstsDoProduto(db::TConnection& conexao);
// The origin digit as an integer: an empty one counts as 0, any other text that is no number raises.
int64_t OrigemInteira(const std::string& origem);
// The note's observations: infAdFisco, a blank and infCpl, without their line breaks.
std::string Observacoes(const std::string& infAdFisco, const std::string& infCpl);

// The notes of one stored direction (modoMov) of a note writer's run: how many, and the key of the first note of
// each block of TRegistroNotas::kNotasPorBloco, in order.
struct TBlocosNotas {
  uint64_t quantas = 0;
  std::vector<int64_t> inicios;
};
// A note writer's run, by stored direction; only the directions that have notes.
using TNotasDaExecucao = std::map<std::string, TBlocosNotas>;

// The goods and consumer notes of a period counted in one statement before any file is written: the notes of the
// stored directions `modos` ("E", "S") and their standing items (not cancelled, of a note in effect), which the
// files' least size is made of, and the run of each note writer (TNFM "NFM", TNVC "NVC") in each of those
// directions. EDatabaseError when the statement fails.
struct TContagemNotas {
  uint64_t notas = 0, itens = 0;
  std::map<std::pair<std::string, std::string>, TNotasDaExecucao> execucoes;  // by writer and run's direction
  // The run of `registro` in `modo`; empty when it has no notes.
  TNotasDaExecucao Execucao(const std::string& registro, const std::string& modo) const;
};
TContagemNotas ContarNotas(db::TConnection& conexao, TDateTime inicio, TDateTime fim,
                          const std::vector<std::string>& modos);

// The statements of a note writer's walk, step by step: a step is a block's notes (at most
// TRegistroNotas::kLidasPorVez, from the key after `depois` up to `limite`) read whole, then their items read
// whole. While the program writes the notes of one step the server already runs the next step's statements, on
// the same connection: a second pair of queries of the same texts and values takes the next step, and the field
// look-ups follow whichever pair holds the current one. Memory holds at most two steps.
class TLeituraNotas {
 public:
  // `notas` and `itens` with their parameters set but :depois, :limite and :ate; `n` and `c` look up their fields.
  TLeituraNotas(db::TQuery& notas, db::TQuery& itens, db::TCamposConsulta& n, db::TCamposConsulta& c,
                const TBlocosNotas& blocos);
  // A statement still in flight is read and dropped, so the connection is free for what follows; `n` and `c`
  // look up `notas` and `itens` again.
  ~TLeituraNotas();
  TLeituraNotas(const TLeituraNotas&) = delete;
  TLeituraNotas& operator=(const TLeituraNotas&) = delete;
  // Reads the first step and sends the next one's statement; false when there is no block.
  bool Primeira();
  // Sends the next step's items once its notes have come; never waits.
  void Adiantar();
  // The next step becomes the current one, read whole (waiting for the server when it has not answered yet),
  // and the one after it is sent; false when no step is left.
  bool Proxima();
  // The current step's queries.
  db::TQuery& Notas() { return *atual_.notas; }
  db::TQuery& Itens() { return *atual_.itens; }

 private:
  struct TPasso {
    size_t bloco = 0;
    int64_t depois = 0, limite = 0;
  };
  struct TEtapa {
    db::TQuery* notas;
    db::TQuery* itens;
    TPasso passo;
    uint64_t lidas = 0;
    int64_t ate = 0;  // the key of the last note read
  };
  // What the next step has sent so far.
  enum class TEnvio { nenhum, notas, itens };
  // The first step of block `bloco`; none past the last block.
  std::optional<TPasso> DoBloco(size_t bloco) const;
  // The step after `e`: the rest of its block when it read as many notes as a statement may, else the next block.
  std::optional<TPasso> Seguinte(const TEtapa& e) const;
  // `e` set to read step `p`: its notes' statement bound.
  static void Posicionar(TEtapa& e, const TPasso& p);
  // The step after the current one, if any, set on the other pair and its notes sent.
  void EnviarSeguinte();
  // The notes of `e` read: how many, up to which key, and its items' statement bound to them.
  static void NotasLidas(TEtapa& e);
  // The next step's notes read whole and its items sent, when it has notes.
  void ReceberNotas();

  db::TCamposConsulta& n_;
  db::TCamposConsulta& c_;
  const std::vector<int64_t>& inicios_;
  db::TQuery& notas1_;
  db::TQuery& itens1_;
  db::TQuery notas2_, itens2_;
  TEtapa atual_, proxima_;
  bool haProxima_ = false;
  TEnvio envio_ = TEnvio::nenhum;
};

// A note writer of one direction over one period.
class TRegistroNotas : public TRegistroFortes {
 public:
  using TRegistroFortes::TRegistroFortes;
  // The notes of the next run as its caller counted them already (ContarNotas); the run takes them, and counts
  // its own direction through ContarNotas when unset.
  std::optional<TNotasDaExecucao> Contadas;
  // The products of the next run as its caller read them already (ProdutosDoPeriodo of the same period); the run
  // takes them, and reads them itself when unset.
  std::shared_ptr<const TProdutosNotas> Produtos;
  // "E" entries or "S" exits.
  std::string ModoMovimentacao;
  TDateTime DtInicio = 0, DtFim = 0;
  std::string Estabelecimento;
  // How many notes of the count make a block of PercorrerNotas, whose statement `notas` reads at most
  // kLidasPorVez at a time, so that a block that has gained notes since the count is still read in one statement.
  // Small, as only a run's first block waits for the server alone: the others are run while the one before is
  // written, and the client holds two at most.
  static constexpr int kNotasPorBloco = 1024;
  static constexpr int kLidasPorVez = 2 * kNotasPorBloco;

 protected:
  // The columns both families read of an item; the statement names the item's own discount, freight, insurance
  // and other expenses iValDesconto, iValFrete, iValSeguro and iValOutrasDespesas.
  struct TItemNota {
    int64_t idMovimentacaoItem = 0, idItem = 0, idProduto = 0;
    std::string un, codCfop, origem, cstICMS, cstCOFINS, cstPIS, idNatReceitaPIS, idNatReceitaCOFINS;
    Currency qtde, subTotal, valDesconto, valFrete, valSeguro, valOutrasDespesas, bcICMS, pICMS, vICMS;
    TChaveResumo chave;  // of its summary line
    // The item row `c` of product `p`, its codes taken as `cst` says; the summary key as ChaveDoItem.
    void Ler(db::TCamposConsulta& c, const TProdutoNota& p, const TColunasCst& cst, bool normal);
  };
  // A note's items in the order of their lines: by product first when `porProduto`, then by item number.
  template <class TItem>
  static void OrdenarItens(std::vector<TItem>& itens, bool porProduto) {
    std::sort(itens.begin(), itens.end(), [porProduto](const TItem& a, const TItem& b) {
      if (porProduto && a.idProduto != b.idProduto) return a.idProduto < b.idProduto;
      return std::tie(a.idItem, a.idMovimentacaoItem) < std::tie(b.idItem, b.idMovimentacaoItem);
    });
  }
  // What a note's line says of all its items read, those of unregistered products among them.
  struct TTotaisItens {
    int64_t quantidade = 0;
    TSoma bcCOFINS, bcPIS;
  };
  // Binds :inicio, :fim and :modo.
  void Parametros(db::TQuery& q) const;
  // The bar's maximum: the notes of the run (Contadas, or counted now); returns the blocks of each stored
  // direction (modoMov) that has notes, so that a pass over none is not run and each block's statements read only
  // the keys between its first note and the next block's.
  TNotasDaExecucao IniciarBarraNotas();
  // The products the items of the run's `notas` are looked up in: Produtos, or read now when there are notes.
  std::shared_ptr<const TProdutosNotas> ProdutosDaExecucao(const TNotasDaExecucao& notas);
  // The summary key of an item: CFOP and rate, then origin and ICMS code under the normal regime, COFINS and PIS
  // codes otherwise; `codigos` as TColunasCst::Valores gives them.
  static TChaveResumo ChaveDoItem(const Variant& codCfop, const Variant& pICMS,
                                  const std::array<const Variant*, 4>& codigos, bool normal);
  // " AND m.idMovimentacao > :depois AND m.idMovimentacao <= :limite ORDER BY m.idMovimentacao LIMIT "
  // kLidasPorVez, ending the statement `notas`.
  static std::string BlocoDeNotas();
  // " AND m.idMovimentacao > :depois AND m.idMovimentacao <= :ate ORDER BY m.idMovimentacao", ending `itens`.
  static const char* ItensDoBloco();
  // Reads the notes block by block from the first keys `inicios`, each block in two statements on the same notes
  // (TLeituraNotas): `notas`, one row per note with its own columns (read by `n`), then `itens`, one row per item
  // of those notes (or one with a NULL idMovimentacaoItem for a note without them), both read whole; the server
  // sends a note's columns once and joins no note to itself, and runs the next block's statements while this one
  // is written. For each note `item` on each of its item rows (given its product in `produtos`, nullptr when the
  // product is not registered), then `nota` with the totals once its rows are passed.
  template <class FItem, class FNota>
  void PercorrerNotas(db::TQuery& notas, db::TQuery& itens, db::TCamposConsulta& n, db::TCamposConsulta& c,
                      const TBlocosNotas& blocos, const TProdutosNotas& produtos, FItem&& item, FNota&& nota) {
    TLeituraNotas leitura(notas, itens, n, c, blocos);
    for (bool ha = leitura.Primeira(); ha; ha = leitura.Proxima()) {
      db::TQuery& qn = leitura.Notas();
      db::TQuery& qi = leitura.Itens();
      for (; !qn.Eof(); qn.Next()) {
        const int64_t id = n["idMovimentacao"].AsInt64();
        // Rows of a note the first statement did not see (written in between) are passed over.
        while (!qi.Eof() && c["idMovimentacao"].AsInt64() < id) qi.Next();
        TTotaisItens totais;
        for (; !qi.Eof() && c["idMovimentacao"].AsInt64() == id; qi.Next()) {
          if (c["idMovimentacaoItem"].IsNull()) continue;
          ++totais.quantidade;
          totais.bcCOFINS.Somar(c["bcCOFINS"]);
          totais.bcPIS.Somar(c["bcPIS"]);
          const Variant& idProduto = c["idProduto"];
          const auto produto = idProduto.IsNull() ? produtos.end() : produtos.find(idProduto.AsInt64());
          item(produto == produtos.end() ? nullptr : &produto->second);
        }
        nota(id, totais);
        Passo();
        leitura.Adiantar();
      }
    }
  }
};

// A cancelled entry of the company's own issue counts as an exit.
class TNFM : public TRegistroNotas {
 public:
  explicit TNFM(db::TConnection& conexao) : TRegistroNotas(conexao, "NFM") {}

 protected:
  void Executar() override;

 private:
  struct TItem : TItemNota {
    std::string nome, natComtribuicaoEstPIS, natCreditoEstPIS, natComtribuicaoEstCOFINS, natCreditoEstCOFINS;
    std::string decreto29560;
    bool devolucao = false;
    Currency bcICMSST, vICMSST, pICMSST, vIPI, bcFCP, pFCP, vFCP, bcFCPST, pFCPST, vFCPST, total;
    // The operation's terms that are NULL, in the order of TGrupo's, one bit each.
    uint8_t termosNulos = 0;
  };
  struct TGrupo {
    std::string codCfop, origem, cstICMS, cstCOFINS, cstPIS, decreto29560;
    Currency pICMS, bcFCP, pFCP, vFCP, bcFCPST, pFCPST, vFCPST, bcICMS;
    // The operation's terms: the operation is NULL, written as 0.00, when any of them is.
    TSoma vICMSST, subTotal, valFrete, vIPI, valSeguro, valOutrasDespesas, valDesconto;
    Currency valor;
    Currency ValOperacao() const;
  };
  // The FCP values follow the note's direction, issuer, state and type.
  void GerarPNM(int64_t idMovimentacao, const std::vector<TItem>& itens, bool normal, bool entrada,
                const std::string& docProprio, const std::string& uf, const std::string& tpNota);
  void GerarINM(const std::vector<TGrupo>& grupos, const std::string& docProprio, bool entrada, const std::string& uf,
                const std::string& tpNota, bool normal);

  std::unique_ptr<TVerificacaoTributos> fVerificacao;
};

// The notes in their stored direction.
class TNVC : public TRegistroNotas {
 public:
  explicit TNVC(db::TConnection& conexao) : TRegistroNotas(conexao, "NVC") {}

 protected:
  void Executar() override;

 private:
  struct TItem : TItemNota {
    Currency totalLiquido, valAcrecimo;
    bool operacaoNula = false;  // a NULL among the goods, the surcharge and the discount
  };
  struct TGrupo {
    std::string uf, codCfop, origem, cstICMS, cstCOFINS, cstPIS;
    Currency pICMS, valOperacao, valorICMS, bcICMS, outros;
  };
  void GerarPNC(int64_t idMovimentacao, const std::vector<TItem>& itens, bool normal, bool entrada);
  void GerarIVC(const std::vector<TGrupo>& grupos, bool normal);
};

}  // namespace fortes
