/*
 * Carries out three events of an issued note, cancellation, correction letter and voiding of
 * numbers, against SEFAZ and then records them in the dataset row it was given. Cancellation and
 * correction load the stored note into the emitter first and touch the movement only after SEFAZ
 * has accepted. Voiding needs no note: it writes the range as pending before the request, so that
 * a lost answer can be settled by sending the same range again. Each routine commits the dataset's
 * own connection, so other work left open on that connection is committed too. The text checks are
 * separate calls that the event routines do not repeat.
 */
#include "emission/eventos_nfe_blo.h"

#include <algorithm>
#include <exception>

#include "base/empresa.h"
#include "base/text_routines.h"
#include "emission/emissor_nfe.h"
#include "emission/emissor_nfe_factory.h"
#include "entities/contas_origem.h"
#include "entities/valida_chave_nfe.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"

namespace nfe {

namespace {

// The sale kind of an access key: NFC-e for model 65, NF-e for anything else.
TTipoVendaXML TipoVendaDaChave(const std::string& modelo) { return modelo == "65" ? toNFCe : toNFe; }

TResultadoEventoNFe Falha(std::string erro) { return TResultadoEventoNFe{false, std::move(erro)}; }

// The configured emitter; nullptr after the factory's own message, or with the text of what it raised.
TEmissorNFe* ObterEmissor(TTipoVendaXML tipo, db::TConnection& conexao, std::string& erro) {
  // An exception becomes text here, so a null emitter with an empty text can only mean that the
  // factory itself returned null.
  try {
    return TEmissorNFeFactory::GetEmissorNFe(tipo, conexao, toEmissao);
  } catch (const std::exception& e) {
    erro = e.what();
    return nullptr;
  }
}

// Valid key, emitter and the stored note of the key loaded into it: the common start of the note's events.
// Returns nullptr with `falha` set when the event cannot go on.
TEmissorNFe* PrepararEvento(const std::string& chave, db::TConnection& conexao, TResultadoEventoNFe& falha) {
  const TValidaChaveNFe validador(chave);
  // The result keeps its default values here: not concluded and no text, which the caller reads as
  // a silent stop.
  if (!validador.GetResultado().Value) return nullptr;
  std::string erro;
  TEmissorNFe* emissor = ObterEmissor(TipoVendaDaChave(validador.Modelo()), conexao, erro);
  if (!emissor) {
    falha = Falha(erro);
    return nullptr;
  }
  // The events act on the note loaded in the emitter, so a failed load has to stop before anything
  // is sent.
  const TReturnBoolean carregado = emissor->CarregarPelaChave(txNFe, validador.Chave(), "");
  if (carregado.HasError) {
    falha = Falha(carregado.Mensage);
    return nullptr;
  }
  return emissor;
}

}  // namespace

std::string TCancelamentoNFeBlo::ValidarMotivo(const std::string& motivo) {
  // The minimum is measured without the outer blanks but the maximum with them, because the text
  // is sent and stored as typed. Twelve letters between four blanks make 16 characters and are
  // still refused.
  if (Utf8Length(Trim(motivo)) < 15) return "O motivo deve ter no mínimo 15 caracteres";
  // The column holds 255, the longest justification SEFAZ takes: longer would fail after SEFAZ cancelled.
  if (Utf8Length(motivo) > 255) return "O motivo deve ter no máximo 255 caracteres";
  return "";
}

TResultadoEventoNFe TCancelamentoNFeBlo::Cancelar(const std::string& chave, const std::string& motivo) {
  db::TConnection& conexao = fMov.Connection();
  TResultadoEventoNFe falha;
  TEmissorNFe* emissor = PrepararEvento(chave, conexao, falha);
  if (!emissor) return falha;
  const TReturnInteger cancelado = emissor->CancelarNFe(motivo);
  // Nothing has been written up to this point, so a refusal leaves the movement as it was.
  if (cancelado.HasError) return Falha(TEmissorNFe::TextoFalhaEvento(cancelado));

  // SEFAZ has cancelled the note: the movement's cancellation is made durable before the accounts are touched,
  // so that a failure there cannot leave a cancelled note on an open movement.
  emissor->GravarEvento(teCancelamento, "");
  fMov.Edit();
  fMov.FieldByName("stMov") = Variant("C");
  fMov.FieldByName("motivoCancelamento") = Variant(motivo);
  fMov.Post();
  conexao.Commit();

  // Concluded is already true before the accounts are tried: whatever fails below is reported in
  // Erro beside a cancellation that stands.
  TResultadoEventoNFe feito{true, ""};
  try {
    CancelarContasOrigem(toMovimentacao, true, fMov.FieldByName("idMovimentacao").AsLargeInt());
    conexao.Commit();
  } catch (const std::exception& e) {
    // Undoes only the work on the accounts, since the movement was committed above.
    conexao.Rollback();
    feito.Erro = e.what();
  }
  return feito;
}

std::string TCartaCorrecaoBlo::ValidarTexto(const std::string& texto) {
  const size_t tamanho = Utf8Length(texto);
  // Both limits are inclusive, and blanks count, unlike the minimum of the cancellation reason.
  if (tamanho < 15 || tamanho > 1000) return "O texto deve conter no mínimo 15 e no máximo 1000 caracteres.";
  return "";
}

int TCartaCorrecaoBlo::ProximaSequencia() {
  // A movement at 2 gives 3. The stored number changes only in Enviar after an accepted letter, so
  // asking repeatedly gives the same answer.
  return fMov.FieldByName("numCCe").AsInteger() + 1;
}

TResultadoEventoNFe TCartaCorrecaoBlo::Enviar(const std::string& chave, const std::string& texto) {
  db::TConnection& conexao = fMov.Connection();
  TResultadoEventoNFe falha;
  TEmissorNFe* emissor = PrepararEvento(chave, conexao, falha);
  if (!emissor) return falha;
  // Taken once and used both for the request and for the record, so the two cannot differ.
  const int sequencia = ProximaSequencia();
  const TReturnInteger carta = emissor->CartaCorrecaoEletronica(sequencia, texto);
  if (carta.HasError) return Falha(TEmissorNFe::TextoFalhaEvento(carta));

  emissor->GravarEvento(teCCe, "");
  fMov.Edit();
  fMov.FieldByName("numCCe") = Variant(int32_t{sequencia});
  fMov.FieldByName("textoCCe") = Variant(texto);
  fMov.Post();
  conexao.Commit();
  return {true, ""};
}

std::string TInutilizacaoNFeBlo::ValidarJustificativa(const std::string& justificativa) {
  if (Utf8Length(justificativa) < 15) return "A justificativa deve conter no mínimo 15 caracteres.";
  return "";
}

int64_t TInutilizacaoNFeBlo::ProximoNumero() {
  // With ultimoNumero at 120 the suggested start is 121.
  return fAidfs.FieldByName("ultimoNumero").AsLargeInt() + 1;
}

// Only a query for the caller to act on: Inutilizar does not call it. Both ends of the range are
// included.
std::string TInutilizacaoNFeBlo::ChkNotasEmitidasNoIntervalo(int64_t inicial, int64_t final_) {
  db::TQuery q(fAidfs.Connection(),
               "SELECT numNF\n"
               "FROM movimentacao\n"
               "WHERE\n"
               "  stMov <> 'M'\n"
               "  AND docProprio = 'S'\n"
               "  AND idAidf = :idAidf\n"
               "  AND numNF BETWEEN :inicial AND :final\n"
               "ORDER BY numNF");
  q.ParamByName("idAidf") = Variant(fAidfs.FieldByName("idAidf").AsLargeInt());
  q.ParamByName("inicial") = Variant(inicial);
  q.ParamByName("final") = Variant(final_);
  q.Open();
  std::string notas;
  for (; !q.Eof(); q.Next()) {
    // The separator goes before every number but the first: 5 and 7 give "5, 7".
    if (!notas.empty()) notas += ", ";
    notas += q.FieldByName("numNF").AsString();
  }
  return notas;
}

TResultadoEventoNFe TInutilizacaoNFeBlo::Inutilizar(const std::string& justificativa, int64_t inicial,
                                                    int64_t final_) {
  db::TConnection& conexao = fAidfs.Connection();
  const std::string especie = UpperCase(fAidfs.FieldByName("especie").AsString());
  int modelo = 0;
  TTipoVendaXML tipo = toNFe;
  if (especie == "NFE") {
    modelo = 55;
  } else if (especie == "NFCE") {
    modelo = 65;
    tipo = toNFCe;
  }
  std::string erro;
  TEmissorNFe* emissor = ObterEmissor(tipo, conexao, erro);
  if (!emissor) return Falha(erro);
  const Variant idAidf(fAidfs.FieldByName("idAidf").AsLargeInt());
  const std::string serie = fAidfs.FieldByName("serie").AsString();
  // The phrase begins with "os" so that a caller can put a "d" before it: "d" plus the phrase for
  // 10 to 12 reads "dos números 10 a 12".
  const auto faixa = [&](int64_t a, int64_t b) {
    return "os números " + std::to_string(a) + " a " + std::to_string(b) + " da série " + serie;
  };
  // Writes the pending mark straight to the table and commits at once; two null variants clear it.
  auto pendente = [&](const Variant& a, const Variant& b) {
    db::TQuery q(conexao,
                 "UPDATE aidfs SET inutInicialPendente = :a, inutFinalPendente = :b WHERE idAidf = :idAidf");
    q.ParamByName("a") = a;
    q.ParamByName("b") = b;
    q.ParamByName("idAidf") = idAidf;
    q.ExecSQL();
    conexao.Commit();
  };
  bool anteriorPerdido = false;
  {
    db::TQuery q(conexao, "SELECT inutInicialPendente, inutFinalPendente FROM aidfs WHERE idAidf = :idAidf");
    q.ParamByName("idAidf") = idAidf;
    q.Open();
    // A null start means that no range is waiting for an answer.
    if (!q.Eof() && !q.IsNull(0)) {
      const int64_t a = q.Field(0).AsInt64(), b = q.Field(1).AsInt64();
      // The match must be exact: with 10 to 12 pending, a request for 10 to 15 is refused.
      // Otherwise the new mark would overwrite the old one and the unknown range would be
      // forgotten.
      if (a != inicial || b != final_)
        return Falha("A SEFAZ não respondeu à inutilização d" + faixa(a, b) +
                     ": inutilize essa faixa novamente, para saber se foi inutilizada, antes de outra.");
      anteriorPerdido = true;
    }
  }
  // Committed before the request leaves, so the range stays known even if the program stops while
  // waiting.
  pendente(Variant(inicial), Variant(final_));
  const TReturnBoolean r = emissor->InutilizarSequencia(
      RemoverCaracteresEspeciais(DadosEmpresa.CNPJ), justificativa, modelo, Variant(serie).AsInteger(),
      static_cast<int>(inicial), static_cast<int>(final_));
  TResultadoEventoNFe resultado{true, ""};
  if (r.HasError) {
    // A lost answer returns with the mark in place, while a refusal clears it, since nothing is
    // left unknown.
    switch (emissor->FalhaInutilizacao()) {
      case TEmissorNFe::TFalhaInutilizacao::Perdida:
        return Falha("A SEFAZ não respondeu à inutilização d" + faixa(inicial, final_) +
                     ": não se sabe se foram inutilizados, e a numeração não foi alterada. Inutilize a mesma faixa "
                     "novamente: a resposta dirá se já estão inutilizados." +
                     (r.Mensage.empty() ? "" : "\r" + r.Mensage));
      case TEmissorNFe::TFalhaInutilizacao::JaInutilizada:
        // An "already voided" answer counts as success only when this same range was pending from
        // an earlier request. The break then goes on to the numbering below; without that earlier
        // request the case falls into the refusal.
        if (anteriorPerdido) {
          resultado.Aviso = "A SEFAZ já havia inutilizado " + faixa(inicial, final_) +
                            " (a resposta do pedido anterior se perdeu). A numeração segue a partir do " +
                            std::to_string(std::max(final_, fAidfs.FieldByName("ultimoNumero").AsLargeInt()) + 1) +
                            ".";
          break;
        }
        [[fallthrough]];
      case TEmissorNFe::TFalhaInutilizacao::Recusada:
        pendente(Variant(), Variant());
        return Falha(r.Mensage);
    }
  }
  // The last number only moves forward. With 20 stored, voiding 21 to 25 sets 25, while voiding 10
  // to 12 leaves 20.
  if (final_ > fAidfs.FieldByName("ultimoNumero").AsLargeInt()) {
    fAidfs.Edit();
    fAidfs.FieldByName("ultimoNumero") = Variant(final_);
    fAidfs.Post();
  }
  // Comes after the Post because its commit covers both: the new last number and the cleared mark
  // become durable together.
  pendente(Variant(), Variant());
  return resultado;
}

}  // namespace nfe
