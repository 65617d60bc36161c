/*
 * Cancels counter sales and reprints their receipts, working between the window, the database and
 * the fiscal services. The sale on the screen is tried first; when there is none, the operator
 * picks an earlier receipt of the window's document kind. In both paths the fiscal document is
 * cancelled outside before the local records change, so a refusal leaves the sale as it was. Local
 * changes then go through the sale facade on the shared connection, and the window is cleared
 * after the commit. Failures are shown where they occur, and callers just see false or an empty
 * result.
 */
#include "sale/cancelamento_venda_balcao.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "base/config_ini.h"
#include "base/dialogs.h"
#include "base/value_helpers.h"
#include "database/program_state.h"
#include "database/sat_service.h"
#include "database/sql_helpers.h"
#include "emission/emissor_nfe.h"
#include "emission/emissor_nfe_factory.h"
#include "entities/contas_origem.h"
#include "entities/movimentacao_blo.h"
#include "platform/db/query.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"
#include "sale/cupons_recentes.h"
#include "sale/troca_mercadoria.h"
#include "sale/venda.h"
#include "sat/sat_config.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSomenteFiscais = "Somente vendas com NFC-e ou CF-e podem ser canceladas aqui.";

// The length test matters as much as the digit search: an empty text contains no wrong character
// and would pass the search alone.
bool SoDigitos(const std::string& texto, size_t tamanho) {
  return texto.size() == tamanho && texto.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

TCancelamentoVendaBalcao::TCancelamentoVendaBalcao(IJanelaCancelamento& janela, db::TConnection& conector)
    : fJanela(janela), fConector(conector) {}

bool TCancelamentoVendaBalcao::Perguntar(const std::string& texto) {
  return Mensagem(texto, fJanela.Caption(), MB_ICONQUESTION | MB_YESNO) == IDYES;
}

void TCancelamentoVendaBalcao::Erro(const std::string& texto) { Mensagem(texto, fJanela.Caption(), MB_ICONERROR); }

// Must come before any use of ServicoSat, which is dereferenced elsewhere without a test.
bool TCancelamentoVendaBalcao::SatPronto() {
  if (ServicoSat) return true;
  Erro("Serviço SAT não configurado.");
  return false;
}

// Meant for the moment after a failed Cancelar, when the service's response describes that
// refusal. Both callers have passed SatPronto by then.
std::string TCancelamentoVendaBalcao::RecusaSat() {
  const TResposta resposta = ServicoSat->GetResposta();
  // Without a code the text says what is known and what to do.
  if (resposta.CodigoDeRetorno <= 0) return "Erro ao Cancelar CFe\r" + resposta.MensagemRetorno;
  return "Erro ao Cancelar CFe\r" + std::to_string(resposta.CodigoDeRetorno) + " - " + resposta.MensagemRetorno;
}

bool TCancelamentoVendaBalcao::ScanntechAtivo() {
  return GetConfig("Scanntech", "Ativado", Variant(false), fConector).AsBoolean();
}

// The Commit covers whatever is pending on the shared connection, not just this update. During a
// cancellation it therefore also makes the sale's own changes durable, so call it only when they
// are complete.
void TCancelamentoVendaBalcao::MarcarEnvioScanntech(int64_t idVenda) {
  db::TQuery q(fConector, "UPDATE vendas\nSET envioScanntech = :envioScanntech\nWHERE idVenda = :idVenda");
  q.ParamByName("envioScanntech") = Variant("P");
  q.ParamByName("idVenda") = Variant(idVenda);
  q.ExecSQL();
  fConector.Commit();
}

// Commits before clearing, so that a commit that throws leaves the sale visible on the screen.
void TCancelamentoVendaBalcao::ConfirmarECommitar() {
  fConector.Commit();
  fJanela.LimparTela();
}

std::string TCancelamentoVendaBalcao::CaminhoCFe(const std::string& data, const std::string& chave) {
  // Both come from the database: only the expected digits may become part of a path.
  if (!SoDigitos(data, 6) || !SoDigitos(chave, 44)) return "";
  const fs::path pasta = TConfigSATBlo::GetInstance().Sat().DiretorioXML();
  return (pasta / "CF-e" / "Aut" / data / (chave + "-cfe.xml")).string();
}

std::string TCancelamentoVendaBalcao::ArquivoCFe(const std::string& data, const std::string& chave) {
  const std::string arquivo = CaminhoCFe(data, chave);
  // With an error code the test returns false instead of throwing, so an unreachable folder ends
  // in the same message as a missing file. A directory of that name is turned down too.
  std::error_code ec;
  if (arquivo.empty() || !fs::is_regular_file(arquivo, ec)) {
    Erro("Arquivo XML não encontrado");
    return "";
  }
  return arquivo;
}

bool TCancelamentoVendaBalcao::CancelarVendaTela() {
  const TVendaDto& dados = fJanela.Venda().GetDados();
  // Either sign is enough: a stored sale may have no items left, and a sale with items may not
  // have a key yet.
  if (dados.IdVenda != 0 || dados.Itens.Count() > 0) return CancelarVendaAtual(true);
  return CancelarVendaAnterior();
}

// Every early return happens before the sale is touched, so a refused question, a missing file or
// a SAT refusal leaves it open for another attempt. From the credit onwards there is no way back,
// and the answer is true even when returning the credit failed.
bool TCancelamentoVendaBalcao::CancelarVendaAtual(bool perguntar) {
  if (perguntar && !Perguntar("Deseja cancelar esta venda?")) return false;
  if (const std::optional<TCFeVinculado> cfe = fJanela.CFeVinculado()) {
    // The SAT service issued this sale's CF-e but the sale was never written: the CF-e goes first, or it would
    // stay valid for goods that were not sold.
    if (!SatPronto()) return false;
    // Used just to turn the emission date into the year-and-month text that forms the folder name.
    TCupomRecente emitido;
    emitido.DtEmissao = cfe->Data;
    const std::string arquivo = ArquivoCFe(emitido.Data(), cfe->Chave);
    if (arquivo.empty()) return false;
    if (!ServicoSat->Cancelar(arquivo)) {
      Erro(RecusaSat());
      return false;
    }
  }
  TVenda& venda = fJanela.Venda();
  // Read before the facade clears the sale.
  const int64_t idVenda = venda.GetDados().IdVenda;
  // What a cash-refund exchange kept for this sale's new goods goes back to the customer in cash.
  const Currency devolver = venda.GetDados().IdPessoaCreditoTroca > 0 ? Currency() : venda.GetDados().CreditoTroca;
  // Has to run before CancelarVenda, while the sale still holds its credit data. The result is
  // kept and shown at the end, so a failure here does not stop the cancellation.
  const TReturnBoolean devolucao = TTrocaMercadoria::DevolverCreditoDinheiro(fConector, venda.GetDados());
  venda.CancelarVenda();
  if (ScanntechAtivo()) MarcarEnvioScanntech(idVenda);
  TFinalizarVendaBalcao::DesfazerTEF();
  ConfirmarECommitar();
  // Shown after the commit, so that no transaction waits for the operator to close the box. An
  // error takes the place of the refund message, since the credit was not returned as expected.
  if (devolucao.HasError)
    Erro(devolucao.Mensage);
  else if (devolver > Currency())
    Mensagem("Devolva ao cliente R$" + THelperFloat::ToStringF(devolver, TFloatFormat::ffFixed, 2) +
                 " do crédito da troca.",
             fJanela.Caption(), MB_ICONINFORMATION);
  return true;
}

std::optional<std::string> TCancelamentoVendaBalcao::MotivoCancelamento() {
  std::string motivo;
  for (;;) {
    if (!InputQuery(fJanela.Caption(), "Informe o motivo do cancelamento.", motivo)) return std::nullopt;
    motivo = Trim(motivo);
    // SEFAZ takes no justification under 15 characters. The count is in characters after trimming,
    // not in bytes: "Devolução item" has 14 characters but 16 bytes in UTF-8, and is asked for
    // again.
    if (Utf8Length(motivo) >= 15) return motivo;
  }
}

// To be called once the document is already cancelled at SEFAZ or by the SAT. The movement is
// found by its access key, and the id that Cancelar hands back is what the reason and the accounts
// are attached to; both steps are skipped without a positive id.
void TCancelamentoVendaBalcao::CancelarMovimentacao(const std::string& chave, const std::string& motivo) {
  TMovimentacaoBlo movimentacao(&fConector);
  TReturnInt64 cancelada;
  movimentacao.Cancelar(chave, 0, cancelada);
  if (!cancelada.HasError && cancelada.Value > 0 && !motivo.empty()) {
    // The reason SEFAZ took stays with the movement, as an NF-e's does.
    db::TQuery q(fConector, "UPDATE movimentacao SET motivoCancelamento = :motivo WHERE idMovimentacao = :id");
    q.ParamByName("motivo") = Variant(motivo);
    q.ParamByName("id") = Variant(cancelada.Value);
    q.ExecSQL();
  }
  if (!cancelada.HasError && cancelada.Value > 0) CancelarContasOrigem(toMovimentacao, false, cancelada.Value);
  TVenda& venda = fJanela.Venda();
  const int64_t idVenda = venda.GetDados().IdVenda;
  venda.CancelarVenda();
  if (ScanntechAtivo()) MarcarEnvioScanntech(idVenda);
  // The document is cancelled outside already: its movement is made durable before anything is printed.
  fConector.Commit();
}

// Turns the factory's exception and the loading error into messages, so callers just test for
// null. They use the pointer without deleting it.
nfe::TEmissorNFe* TCancelamentoVendaBalcao::EmissorComNota(const std::string& chave) {
  nfe::TEmissorNFe* emissor = nullptr;
  try {
    emissor = nfe::TEmissorNFeFactory::GetEmissorNFe(nfe::toNFCe, fConector, nfe::toEmissao);
  } catch (const std::exception& e) {
    Erro(e.what());
    return nullptr;
  }
  if (!emissor) return nullptr;
  const TReturnBoolean carregada = emissor->CarregarPelaChave(nfe::txNFe, chave, "");
  if (carregada.HasError) {
    Erro(carregada.Mensage);
    return nullptr;
  }
  return emissor;
}

// Closing the pick list gives true, so the caller still commits and clears the window; giving up
// at the reason gives false and leaves the window alone. The reason is asked before the emitter is
// loaded, so the operator can leave before SEFAZ is contacted.
bool TCancelamentoVendaBalcao::CancelarNFCeAnterior() {
  const std::optional<TCupomEscolhido> cupom = fJanela.EscolherCupomCancelamento(NFCe);
  if (!cupom) return true;
  const std::optional<std::string> motivo = MotivoCancelamento();
  if (!motivo) return false;
  nfe::TEmissorNFe* emissor = EmissorComNota(cupom->Chave);
  if (!emissor) return false;
  const TReturnInteger cancelada = emissor->CancelarNFe(*motivo);
  if (cancelada.HasError) {
    Erro(nfe::TEmissorNFe::TextoFalhaEvento(cancelada));
    return false;
  }
  // From here on the note is cancelled at SEFAZ, so the local steps no longer ask anything. The
  // event is recorded before CancelarMovimentacao, which ends with a commit.
  emissor->GravarEvento(teCancelamento, "");
  CancelarMovimentacao(cupom->Chave, *motivo);
  // With ImpComprovante on, the cancellation is printed without asking, as the second test is
  // never reached.
  if (TConfigIni::GetInstance().ImpComprovante() ||
      Perguntar("NFCe cancelada com sucesso, deseja imprimir o cancelamento?"))
    emissor->ImprimirCancelado();
  return true;
}

// A plain false does not tell the caller why. The flag is set only when the SAT itself refused,
// which the caller handles differently from a missing file or service.
bool TCancelamentoVendaBalcao::CancelarCFeAnterior(bool& recusado) {
  recusado = false;
  const std::optional<TCupomEscolhido> cupom = fJanela.EscolherCupomCancelamento(CFe);
  if (!cupom) return true;
  const std::string arquivo = ArquivoCFe(cupom->Data, cupom->Chave);
  // The file is checked first, and the service only if the file was found, so the operator gets
  // one message and not two.
  if (arquivo.empty() || !SatPronto()) return false;
  if (!ServicoSat->Cancelar(arquivo)) {
    // The CF-e is still valid: the operator must know it.
    recusado = true;
    Erro(RecusaSat());
    return false;
  }
  CancelarMovimentacao(cupom->Chave);
  if (TConfigIni::GetInstance().ImpComprovante() ||
      Perguntar("CFe cancelado com sucesso, deseja imprimir o cancelamento?"))
    ServicoSat->ImprimirCFeCancelado("");
  return true;
}

bool TCancelamentoVendaBalcao::CancelarVendaAnterior() {
  if (!Perguntar("Deseja cancelar venda anteriores?")) return false;
  switch (fJanela.TipoEmissao()) {
    case NFCe:
      if (!CancelarNFCeAnterior()) return false;
      break;
    case CFe: {
      bool recusado = false;
      if (!CancelarCFeAnterior(recusado)) {
        // Nothing was cancelled; the window still commits and resets as after any cancellation.
        if (recusado) ConfirmarECommitar();
        return false;
      }
      break;
    }
    default:
      // A counter without a fiscal document has no list of previous sales to cancel from: say so instead of
      // answering Yes with nothing.
      Mensagem(kSomenteFiscais, fJanela.Caption(), MB_ICONINFORMATION);
      return false;
  }
  ConfirmarECommitar();
  return true;
}

// Prints without changing any record, hence no commit or reset. An NFC-e is printed from the
// stored note and a CF-e from its archived XML; for other kinds nothing is printed.
void TCancelamentoVendaBalcao::ReimprimirVenda() {
  const TTipoEmissaoDocumento tipo = fJanela.TipoEmissao();
  const std::optional<TCupomEscolhido> cupom = fJanela.EscolherCupomReimpressao(tipo);
  if (!cupom) return;
  if (tipo == NFCe) {
    if (nfe::TEmissorNFe* emissor = EmissorComNota(cupom->Chave)) emissor->Imprimir();
  } else if (tipo == CFe) {
    const std::string arquivo = ArquivoCFe(cupom->Data, cupom->Chave);
    if (!arquivo.empty() && SatPronto()) ServicoSat->ImprimirCFe(arquivo);
  }
}
