/*
 * Holds one movement record in dtoMovi and turns it into rows over the connection given at
 * construction. Gravar and Substituir both go through Escrever, which numbers fiscal documents,
 * cancels the sale's earlier movement, then inserts the movement, its items, their grade rows and
 * the referenced notes in that order, since the children carry the parent's key. The cancel,
 * finish and XML methods work on rows already stored. Nothing here commits, so the caller must end
 * the transaction, also after a failed result.
 */
#include "entities/movimentacao_blo.h"

#include <cctype>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "base/empresa.h"
#include "base/text_routines.h"
#include "database/data_module.h"
#include "dfe/dfe_util.h"
#include "entities/contas_origem.h"
#include "entities/grade_blo.h"
#include "entities/instante_saida.h"
#include "entities/movimentacao_colunas.h"
#include "entities/registro_colunas.h"
#include "entities/valida_chave_nfe.h"
#include "persistence/blo.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace {

Variant Int(int valor) { return Variant(static_cast<int32_t>(valor)); }
Variant Data(TDateTime valor) { return Variant::Date(DateOf(valor)); }

// The counter-sale form of a cancelled movement: no number, key nor AIDF.
const char* const kCancelarComoVenda =
    "UPDATE movimentacao\n"
    "SET\n"
    "  stMov    = :stMov\n"
    " ,tpNota   = \"VB\"\n"
    " ,numNF    = NULL\n"
    " ,chaveNFe = NULL\n"
    " ,idAidf   = NULL\n"
    " ,especie  = NULL\n"
    " ,serie    = NULL\n"
    " ,aidf     = NULL\n";

// "UPDATE movimentacao", "SET", "  <coluna> = :<coluna>", "WHERE idMovimentacao = :idMovimentacao".
void AtualizarColuna(db::TConnection& conector, const std::string& coluna, const Variant& valor, int64_t id) {
  // The column name becomes part of the SQL text and also names the parameter, so callers must
  // pass a fixed column name; only the value and the key are bound.
  db::TQuery q(conector,
               "UPDATE movimentacao\nSET\n  " + coluna + " = :" + coluna + "\nWHERE idMovimentacao = :idMovimentacao");
  q.ParamByName(coluna) = valor;
  q.ParamByName("idMovimentacao") = Variant(id);
  q.ExecSQL();
}

int Modelo(int tipo) {
  switch (tipo) {
    case tnNFCe: return 65;
    case tnCFe: return 59;
    default: return 55;
  }
}

// A valid key of that model whose number part is the movement's number.
bool ChaveDoDocumento(const std::string& chave, int modelo, int numero) {
  if (chave.empty()) return false;
  const TValidaChaveNFe validacao(chave);
  // An NFC-e numbered 42 passes only with a valid key whose model reads "65" and whose number is
  // 42.
  return validacao.GetResultado().Value && validacao.Modelo() == std::to_string(modelo) &&
         validacao.Numero() == numero;
}

}  // namespace

TMovimentacaoBlo::TMovimentacaoBlo() : TMovimentacaoBlo(&TConnectionFactory::GetInstance()) {}

TMovimentacaoBlo::TMovimentacaoBlo(db::TConnection* conector) : fConector(conector) {
  if (!conector) throw EParamError("Informe um conector");
  dtoMovi = std::make_unique<TMovimentacao>();
}

TMovimentacaoBlo::TMovimentacaoBlo(db::TConnection* conector, const TVendaDto* dtoVenda, TTipoNota tipo)
    : TMovimentacaoBlo(conector) {
  TReturnBoolean result;
  SetVenda(dtoVenda, tipo, result);
  // The delegated constructor has already finished, so the destructor runs and the record is freed
  // when this throws.
  if (result.HasError) throw Exception(result.Mensage);
}

TMovimentacaoBlo::TMovimentacaoBlo(const TVendaDto* dtoVenda, TTipoNota tipo)
    : TMovimentacaoBlo(&TConnectionFactory::GetInstance(), dtoVenda, tipo) {}

TMovimentacaoBlo::~TMovimentacaoBlo() = default;

// Value must not be null: Tipo, Escrever and the inline accessors dereference dtoMovi without a
// test.
void TMovimentacaoBlo::SetRegistro(std::unique_ptr<TMovimentacao> Value) { dtoMovi = std::move(Value); }

void TMovimentacaoBlo::Gravar(TReturnBoolean& result) { Escrever(false, result); }

void TMovimentacaoBlo::Substituir(TReturnBoolean& result) { Escrever(true, result); }

// The variant rows are found through itens, so they go before the items; with the items gone the
// join would match nothing and leave them behind.
void TMovimentacaoBlo::ApagarGravado(int64_t id) {
  // Children first, while the movement still says whether its stock moved.
  for (const char* sql :
       {"DELETE ig FROM itens_grade ig JOIN itens i ON i.idMovimentacaoItem = ig.idMovimentacaoItem\n"
        "WHERE i.idMovimentacao = :idMovimentacao",
        "DELETE FROM itens_composicao WHERE idMovimentacao = :idMovimentacao",
        "DELETE FROM itens WHERE idMovimentacao = :idMovimentacao",
        "DELETE FROM notas_referenciadas WHERE idMovimentacao = :idMovimentacao",
        "DELETE FROM movimentacao WHERE idMovimentacao = :idMovimentacao"}) {
    db::TQuery q(*fConector, sql);
    q.ParamByName("idMovimentacao") = Variant(id);
    q.ExecSQL();
  }
}

void TMovimentacaoBlo::Escrever(bool manterChave, TReturnBoolean& result) {
  result.Clear();
  TMovimentacao& r = *dtoMovi;
  db::TConnection& conector = *fConector;
  try {
    const int tipo = Tipo();
    if (tipo == tnSem) throw EPropertyError("Informe o tipo da nota");
    // Numbering comes first, so a missing AIDF or company city ends in the catch block before any
    // row has been deleted, cancelled or inserted.
    if (tipo == tnNFe || tipo == tnNFCe || tipo == tnCFe) NumerarDocumento();

    // Without a key there is no row to replace, so the flag falls back to false and a new key is
    // drawn below.
    manterChave = manterChave && r.IdMovimentacao > 0;
    // Deleted before the cancellation by sale, which then no longer finds this row, so its
    // accounts are not passed to CancelarContasOrigem.
    if (manterChave) ApagarGravado(r.IdMovimentacao);

    if (r.IdVenda > 0) {
      TReturnInt64 anterior;
      Cancelar(r.IdVenda, anterior);
      // Only a movement that was still in force has accounts to cancel.
      if (!anterior.HasError && anterior.Value > 0) CancelarContasOrigem(toMovimentacao, false, anterior.Value);
    }

    if (!manterChave) r.IdMovimentacao = blo_sql::ProximaChave(conector, "movimentacao");

    // Only a missing date is filled, and date and time then come from one instant: the emission
    // for tnCF, the stock exit for NF-e and NFC-e, the clock otherwise. A movement that has a date
    // keeps its time as it is.
    if (r.DtMovimentacao == 0) {
      TDateTime instante = Now();
      if (tipo == tnCF) {
        instante = CombineDateTime(r.DtEmissao, r.HrEmissao);
      } else if (tipo == tnNFe || tipo == tnNFCe) {
        instante = InstanteSaidaEstoque();
      }
      r.DtMovimentacao = DateOf(instante);
      r.HrMovimentacao = TimeOf(instante);
    }

    registro_antigo::TInsercao(conector, "movimentacao").Executar(movimentacao_colunas::Movimentacao(), r);

    // The last number only moves forward here; a movement without an AIDF (every non-fiscal sale) has none.
    if (r.IdAidf > 0) {
      db::TQuery q(conector,
                   "UPDATE aidfs\n"
                   "SET ultimoNumero = :ultimoNumero\n"
                   "WHERE\n"
                   "  idAidf = :idAidf\n"
                   "  AND :ultimoNumero > COALESCE(ultimoNumero, 0)");
      // With ultimoNumero at 120, a note numbered 121 moves it to 121, while one numbered 118
      // leaves it at 120; a null counts as 0.
      q.ParamByName("ultimoNumero") = Int(r.NumNf);
      q.ParamByName("idAidf") = Int(r.IdAidf);
      q.ExecSQL();
    }

    TItensGradeBlo grades(conector);
    // The items' keys in one draw: a round trip per item cost as much as the inserts themselves.
    blo_sql::TKeyDrawer chavesItens(conector, "itens", std::max<int>(1, r.Itens()->Count()));
    std::vector<const TItemMovimentacaoValores*> linhas;
    for (TItemMovimentacaoDto* item : *r.Itens()) {
      // Both keys are set before the insert because linhas points at the items' own values, and
      // the item key is used again for the grade rows.
      item->IdMovimentacaoItem = chavesItens.Next();
      item->IdMovimentacao = r.IdMovimentacao;
      linhas.push_back(item);
    }
    registro_antigo::TInsercao(conector, "itens").ExecutarLinhas(movimentacao_colunas::Itens(), linhas);
    // The grid rows after every item, each under its own item's key.
    for (TItemMovimentacaoDto* item : *r.Itens()) {
      for (TItensGradeDto* grade : *item->ItensGrade()) {
        grade->IdMovimentacaoItem->SetValue(item->IdMovimentacaoItem);
        grades.SetDto(grade);
        result = grades.Post();
        // The entry is detached before the result is tested, so the early return does not leave
        // grades pointing at it. That return hands the caller the grade object's own message,
        // without this class's prefix.
        grades.SetDto(nullptr);
        if (result.HasError) return;
        result.Clear();
      }
    }

    registro_antigo::TInsercao notas(conector, "notas_referenciadas");
    for (TNotasReferenciadas* nota : *r.LstNFRef()) {
      nota->IdMovimentacao = r.IdMovimentacao;
      // A referenced note without an emission date is stored with NULL instead of day zero.
      notas.Executar({{"idNotasReferenciadas", nota->IdNotasReferenciadas},
                      {"idMovimentacao", nota->IdMovimentacao},
                      {"tipo", Int(nota->Tipo)},
                      {"refNFe", nota->RefNFe},
                      {"cUF", Int(nota->CUF)},
                      {"dtEmissao", DateOf(nota->DtEmissao) > 0 ? Data(nota->DtEmissao) : Variant()},
                      {"CNPJ", nota->CNPJ},
                      {"modelo", Int(nota->Modelo)},
                      {"serie", Int(nota->Serie)},
                      {"nNF", Int(nota->NNF)},
                      {"nECF", Int(nota->NECF)},
                      {"nCOO", Int(nota->NCOO)}});
    }

    result.HasError = false;
    result.Value = true;
  } catch (const Exception& e) {
    result.HasError = true;
    result.Value = false;
    result.Mensage = "TMovimentacaoBlo: " + e.Message();
  }
}

void TMovimentacaoBlo::NumerarDocumento() {
  TMovimentacao& r = *dtoMovi;
  const int tipo = Tipo();
  const std::string especie = r.TpNota;
  // A record that already has a number keeps it along with its AIDF fields. A CF-e goes through
  // the query for its AIDF and series, but its number is left alone.
  const bool numeroDaAidf = r.NumNf < 1 || tipo == tnCFe;

  if (numeroDaAidf) {
    // The row stays locked until the caller commits or rolls back, so that a second station waits and numbers
    // after this one.
    db::TQuery q(*fConector,
                 "SELECT\n"
                 "  AIDF,\n"
                 "  especie,\n"
                 "  idAIDF,\n"
                 "  serie,\n"
                 "  ultimoNumero\n"
                 "FROM aidfs\n"
                 "WHERE\n"
                 "  especie = :especie\n"
                 "  AND COALESCE(ultimoNumero, 0) < numFinal\n"
                 "ORDER BY\n"
                 "  serie\n"
                 "LIMIT 1\n"
                 "FOR UPDATE");
    // The first series with numbers left is taken: with ultimoNumero 41 and numFinal 50 the note
    // gets 42, while at 50 that row is passed over for the next series. Escrever stores the new
    // number in aidfs only after the movement is inserted.
    q.ParamByName("especie") = Variant(especie);
    q.Open();
    if (q.Eof()) throw EPropertyError("Cadastre a AIDF " + especie);
    r.Aidf = q.FieldByName("AIDF").AsString();
    r.Especie = q.FieldByName("especie").AsString();
    r.IdAidf = q.FieldByName("idAIDF").AsInteger();
    r.Serie = q.FieldByName("serie").AsString();
    if (tipo != tnCFe) r.NumNf = q.FieldByName("ultimoNumero").AsInteger() + 1;
  }
  // A CF-e carries the number and key of the SAT device.
  if (tipo == tnCFe) return;
  // A note read from a file or a peer carries its own key: it is the note's identity, so it stays.
  if (!numeroDaAidf && ChaveDoDocumento(r.ChaveNfe, Modelo(tipo), r.NumNf)) return;

  const TEmpresa& empresa = DadosEmpresa;
  // The first two digits of the city code are the state, so 3550308 gives 35.
  const std::string codigoUF = Esquerda(Trim(empresa.CodCidade), 2);
  if (codigoUF.size() != 2 || !std::isdigit(static_cast<unsigned char>(codigoUF[0])) ||
      !std::isdigit(static_cast<unsigned char>(codigoUF[1])))
    throw EPropertyError(
        "Informe a cidade da empresa em Manutenção › Configurações (Empresa): a chave de acesso da nota é gerada "
        "com o código da UF dessa cidade.");
  const int cUF = Variant(codigoUF).AsInteger();
  const int serie = Variant(r.Serie).AsInteger();
  // Built last because the key contains the number and series settled above; of the emission only
  // the date is used.
  r.ChaveNfe = MontarChaveAcesso(cUF, DateOf(r.DtEmissao), RemoverCaracteresEspeciais(empresa.CNPJ, false), serie,
                                 r.NumNf, 1, GerarCodigoNumerico(r.NumNf), Modelo(tipo));
}

void TMovimentacaoBlo::CanInsertInvoice(TReturnBoolean& result) {
  result.HasError = false;
  result.Value = false;
  result.Mensage.clear();
  db::TQuery q(*fConector,
               "SELECT\n"
               "  COUNT(*) AS qtde,\n"
               "  CONCAT(\n"
               "    a.aidf,\n"
               "    \" série \",\n"
               "    a.serie\n"
               "  ) AS aidf\n"
               "FROM movimentacao AS m\n"
               "  LEFT JOIN aidfs AS a ON (a.idAidf = :idAidf)\n"
               "WHERE\n"
               "  m.idAidf = :idAidf\n"
               "  AND m.numNf = :numNf");
  q.ParamByName("idAidf") = Int(dtoMovi->IdAidf);
  q.ParamByName("numNf") = Int(dtoMovi->NumNf);
  // COUNT without GROUP BY returns one row even when nothing matches, so the fields are read
  // without testing Eof. Movements cancelled as counter sales have lost their idAidf and no longer
  // count.
  q.Open();
  if (q.FieldByName("qtde").AsInt64() != 0) {
    result.HasError = true;
    result.Mensage = "Já existe uma movimentação com o número " + std::to_string(dtoMovi->NumNf) + " no AIDF " +
                     q.FieldByName("aidf").AsString();
  } else {
    result.Value = true;
  }
}

void TMovimentacaoBlo::Cancelar() {
  const TMovimentacao& r = *dtoMovi;
  if (r.IdMovimentacao <= 0) return;
  {
    db::TQuery q(*fConector, std::string(kCancelarComoVenda) + "WHERE idMovimentacao = :idMovimentacao");
    q.ParamByName("stMov") = Variant("C");
    q.ParamByName("idMovimentacao") = Variant(r.IdMovimentacao);
    q.ExecSQL();
  }
  if (r.IdAidf <= 0) return;
  db::TQuery q(*fConector,
               "SELECT\n"
               "  ultimoNumero\n"
               "FROM aidfs\n"
               "WHERE\n"
               "  idAidf = :idAidf\n"
               "ORDER BY\n"
               "  serie\n"
               "LIMIT 1");
  q.ParamByName("idAidf") = Int(r.IdAidf);
  q.Open();
  // The update above changed the stored row only, so r still has the number to compare. If the
  // last number is 57 and this note is 57, the AIDF goes back to 56; once 58 has been used,
  // nothing is given back and 57 stays a gap.
  if (q.Eof() || q.FieldByName("ultimoNumero").AsInteger() != r.NumNf) return;
  db::TQuery u(*fConector,
               "UPDATE aidfs\n"
               "SET ultimoNumero = :ultimoNumero\n"
               "WHERE\n"
               "  idAidf = :idAidf");
  u.ParamByName("ultimoNumero") = Int(r.NumNf - 1);
  u.ParamByName("idAidf") = Int(r.IdAidf);
  u.ExecSQL();
}

void TMovimentacaoBlo::Cancelar(const std::string& Chave, int numero, TReturnInt64& result) {
  result.Clear();
  if (Trim(Chave).empty()) return;
  std::string filtro = "WHERE (1=1)\n  AND chaveNFe= :chaveNFe";
  if (numero > 0) filtro += "\n  AND numNF= :numNF";
  // Shared by both statements so that :numNF is bound exactly when the filter contains it.
  auto vincular = [&](db::TQuery& q) {
    q.ParamByName("chaveNFe") = Variant(Chave);
    if (numero > 0) q.ParamByName("numNF") = Int(numero);
  };
  {
    // Only stMov changes here. The key and number stay on the row, so the same filter still finds
    // it in the query below, even when it was cancelled before.
    db::TQuery u(*fConector, "UPDATE movimentacao\nSET\n  stMov = :stMov\n" + filtro);
    u.ParamByName("stMov") = Variant("C");
    vincular(u);
    u.ExecSQL();
  }
  db::TQuery q(*fConector, "SELECT idMovimentacao\nFROM movimentacao\n" + filtro);
  vincular(q);
  q.Open();
  if (q.Eof()) return;
  result.HasError = false;
  result.Value = q.FieldByName("idMovimentacao").AsInt64();
}

void TMovimentacaoBlo::Cancelar(int64_t IdVenda, TReturnInt64& result) {
  result.Clear();
  if (IdVenda == 0) return;
  {
    // Read before the update, which marks the sale's movements as "C" and would leave this query
    // nothing to find.
    db::TQuery q(*fConector,
                 "SELECT idMovimentacao\n"
                 "FROM movimentacao\n"
                 "WHERE (1=1)\n"
                 "  AND idVenda= :idVenda\n"
                 "  AND stMov <> :stMov");
    q.ParamByName("idVenda") = Variant(IdVenda);
    q.ParamByName("stMov") = Variant("C");
    q.Open();
    if (!q.Eof()) result.Value = q.FieldByName("idMovimentacao").AsInt64();
  }
  db::TQuery u(*fConector, std::string(kCancelarComoVenda) + "WHERE idVenda = :idVenda");
  u.ParamByName("stMov") = Variant("C");
  u.ParamByName("idVenda") = Variant(IdVenda);
  // An update that reports no rows leaves HasError as Clear set it; Escrever tests it together
  // with Value before it cancels accounts.
  if (u.ExecSQL() > 0) result.HasError = false;
}

void TMovimentacaoBlo::Finalizar(int64_t IdMovimentacao) {
  // A key of zero or less is ignored without any sign to the caller; SalvarXML does the same.
  if (IdMovimentacao > 0) AtualizarColuna(*fConector, "stMov", Variant("E"), IdMovimentacao);
}

void TMovimentacaoBlo::SalvarXML(const std::string& xml, int64_t IdMovimentacao) {
  // The document is bound as a parameter, so quotes inside the XML need no escaping.
  if (IdMovimentacao > 0) AtualizarColuna(*fConector, "xml", Variant(xml), IdMovimentacao);
}
