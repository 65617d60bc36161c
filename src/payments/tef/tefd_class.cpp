/*
 * Drives card and cheque payments by exchanging files with an external manager program. A request
 * is written to a temporary file and renamed into place; a status file must then acknowledge it,
 * and most operations go on to read a response file. One request and one response object are
 * shared by all operations, so the order is start, fill the fields, finish, read, process and
 * close, and whatever is needed later must be copied out first. Approved payments go to the
 * owner's pending list and to numbered backup files, which initialisation confirms or undoes after
 * an interrupted run. A registry of factories per kind and an owning list complete it.
 */
#include "payments/tef/tefd_class.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "base/dialogs.h"
#include "dfe/date_encoding.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "payments/tef/tefd.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"

namespace fs = std::filesystem;

namespace {

// A function-local static is built on first use, so a kind can register itself during static
// initialisation of another source file, whatever the order in which those run.
std::map<TDAZoTEFDTipo, TDAZoTEFDFabricaGerenciador>& FabricasGerenciador() {
  static std::map<TDAZoTEFDTipo, TDAZoTEFDFabricaGerenciador> fabricas;
  return fabricas;
}

// A null owner fails the cast just as one of another class does, so after construction fOwner can
// be used without a check.
TDAZoTEFD* ExigirDono(TDAZoComponent* AOwner) {
  auto* dono = dynamic_cast<TDAZoTEFD*>(AOwner);
  if (!dono) throw EDAZoTEFDErro("TDAZoTEFDClass deve ser criado por TDAZoTEFD");
  return dono;
}

// Seeds the request numbering with a value from 0 to 86399. A manager created at 10:15:30 starts
// at 36930, and its first request without an explicit ID gets 36931, because IniciarRequisicao
// increments before use.
int SegundosDoDia() {
  const TTimeParts t = DecodeTime(Now());
  return t.hour * 3600 + t.minute * 60 + t.second;
}

// Uses the link's own status, so a link with a missing target still counts as present. An empty
// name or a status that cannot be read gives false instead of an exception, which lets callers
// pass file names that were never set.
bool Existe(const std::string& arquivo) {
  std::error_code ec;
  return !arquivo.empty() && fs::exists(fs::symlink_status(arquivo, ec));
}

std::string Formatar2(double valor) { return FloatParaTexto(valor, '.', "0.00"); }

// Whole seconds from De to Ate, free of the binary noise of the day fraction.
int SegundosEntre(TDateTime De, TDateTime Ate) {
  // Rounds to milliseconds first and truncates to seconds afterwards. A difference stored as
  // 6.9999999 s becomes 7000 ms and then 7, where direct truncation would give 6.
  return static_cast<int>(std::llround((Ate - De) * 86400000.0) / 1000);
}

std::string TextoLinhas(const TDAZoTEFArquivo& arquivo) {
  std::string texto;
  for (const std::string& l : arquivo.Conteudo()) texto += l + "\r\n";
  return texto;
}

}  // namespace

TDAZoTEFDClass::TDAZoTEFDClass(TDAZoComponent* AOwner)
    : fIDSeq(SegundosDoDia()),
      fOwner(ExigirDono(AOwner)),
      fReq(std::make_unique<TDAZoTEFDReq>()),
      fResp(std::make_unique<TDAZoTEFDResp>()) {
  // The two states belong to the component and are shared by its managers, so creating a manager
  // puts both back to idle.
  fOwner->SetEstadoReq(reqNenhum);
  fOwner->SetEstadoResp(respNenhum);
}

TDAZoTEFDClass::~TDAZoTEFDClass() = default;

void TDAZoTEFDClass::SetArqReq(const std::string& value) { fArqReq = Trim(value); }
void TDAZoTEFDClass::SetArqTemp(const std::string& value) { fArqTemp = Trim(value); }
void TDAZoTEFDClass::SetArqResp(const std::string& value) { fArqResp = Trim(value); }
void TDAZoTEFDClass::SetArqSTS(const std::string& value) { fArqSTS = Trim(value); }
void TDAZoTEFDClass::SetGPExeName(const std::string& value) { fGPExeName = Trim(value); }

// Runs the full operation instead of setting the flag, so assigning true can raise any error that
// settling old transactions or testing the manager program raises.
void TDAZoTEFDClass::SetInicializado(bool value) {
  if (value)
    Inicializar();
  else
    DesInicializar();
}

void TDAZoTEFDClass::SetNumVias(int value) { fNumVias = value; }

void TDAZoTEFDClass::SetTipo(TDAZoTEFDTipo value) {
  fTipo = value;
  // The response carries the kind too, and ConfirmarTransacoesAnteriores compares that value with
  // the current kind. The two must therefore change together, here and in SetResp.
  fResp->TipoGP = value;
}

void TDAZoTEFDClass::SetResp(std::unique_ptr<TDAZoTEFDResp> value) {
  // A null is ignored and the present response kept, because the other methods dereference fResp
  // without testing it.
  if (!value) return;
  fResp = std::move(value);
  fResp->TipoGP = fTipo;
}

void TDAZoTEFDClass::GravaLog(const std::string& AString, bool Traduz) {
  fOwner->GravarLinhaLog(ArqLOG, AString, Traduz);
}

void TDAZoTEFDClass::GravaLogConteudo(const std::string& Titulo, const TDAZoTEFDResp& AResp) {
  if (LogDebug) GravaLog(fName + " " + Titulo + "\r\n" + AResp.TextoProtegido());
}

std::unique_ptr<TDAZoTEFDResp> TDAZoTEFDClass::CriarResposta(TDAZoTEFDTipo ATipo) const {
  return CriarRespostaTEFD(ATipo);
}

void TDAZoTEFDClass::VerificaInicializado() const {
  if (!fInicializado) throw EDAZoTEFDGPNaoInicializado("Gerenciador Padrão: " + fName + " não foi inicializado");
}

bool TDAZoTEFDClass::EhTransacaoPagamento(const std::string& AHeader) {
  // Searching for an empty text succeeds at position 0, so without the first test a response with
  // no header would pass as a payment.
  return !AHeader.empty() && std::string("CRT|CHQ").find(AHeader) != std::string::npos;
}

// Lists this manager's backups with their full paths. A folder that cannot be opened gives an
// empty list, and an error halfway keeps what was found so far. Sorting is needed because
// directory order is unspecified; with the zero-padded numbers of CopiarResposta, _002 comes
// before _010.
std::vector<std::string> TDAZoTEFDClass::ArquivosBackup() const {
  // Matched in code, so that a name holding mask characters still finds only its own files.
  const std::string pasta = fOwner->PathBackup();
  const std::string prefixo = "DAZo_" + fName + "_";
  std::vector<std::string> nomes;
  std::error_code ec;
  for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    const std::string nome = it->path().filename().string();
    // The extra 4 is the length of ".tef"; the strict comparison demands at least one character
    // between the prefix and the extension.
    if (nome.size() > prefixo.size() + 4 && nome.starts_with(prefixo) && nome.ends_with(".tef"))
      nomes.push_back(nome);
  }
  std::sort(nomes.begin(), nomes.end());
  for (std::string& nome : nomes) nome = pasta + "/" + nome;
  return nomes;
}

[[noreturn]] void TDAZoTEFDClass::NaoDisponivel(const std::string& Operacao) const {
  throw EDAZoTEFDErro(Operacao + " não disponível para: " + fName);
}

void TDAZoTEFDClass::IniciarRequisicao(const std::string& AHeader, int AID) {
  // AguardarArquivo pumps window messages while it waits, so a click can get here in the middle of
  // another request. This test stops it before the shared request and files are overwritten.
  if (AguardandoResposta) throw EDAZoTEFDErro("Requisição anterior não concluida");
  GravaLog(fName + " IniciarRequisicao: " + AHeader);
  VerificaInicializado();
  // This and the activity test below send requests of their own through the same fReq and fResp,
  // so both must run before the new request is filled. The recursion ends because CNF is not a
  // payment header and ATV is excluded from the activity test.
  if (EhTransacaoPagamento(AHeader) && fOwner->MultiplosCartoes()) ConfirmarTransacoesAnteriores();
  if (AHeader != "ATV") VerificaAtivo();

  fOwner->SetEstadoReq(reqIniciando);
  fReq->Clear();
  fResp->Clear();
  // Leftovers of an earlier exchange have to go before the new one starts, or an old status or
  // response file would end the wait at once.
  ApagarArquivoVerificando(fArqTemp);
  ApagarArquivoVerificando(fArqReq);
  ApagarArquivoVerificando(fArqResp);
  ApagarArquivoVerificando(fArqSTS);

  if (AID > 0)
    fIDSeq = AID;
  else
    ++fIDSeq;
  fReq->SetHeader(AHeader);
  fReq->SetID(fIDSeq);
  // At this point the file holds the header and ID. The fields the caller sets afterwards reach
  // the disk when FinalizarRequisicao writes it again.
  fReq->Conteudo.GravarArquivo(fArqTemp);
}

// Polls for a file while keeping the screen alive. With SegundosRestantes the host is told the
// seconds left and a timeout just returns false; otherwise it is told the seconds elapsed and a
// timeout also sets Interromper. Arquivo is the file looked for, ArquivoEvento the name given to
// the host.
bool TDAZoTEFDClass::AguardarArquivo(const std::string& Prefixo, const std::string& Arquivo,
                                     const std::string& ArquivoEvento, TDateTime Inicio, TDateTime Limite,
                                     bool SegundosRestantes, bool& Interromper) {
  bool recebido = false;
  AguardandoResposta = true;
  GravaLog(Prefixo + ", Aguardando: " + Arquivo);
  // Runs on the normal and on the exceptional path, since a host handler may throw inside the
  // loop. A flag left set would make IniciarRequisicao refuse all later requests. The -1 tells the
  // host that the wait is over.
  auto terminar = [&] {
    AguardandoResposta = false;
    bool ignorado = false;
    if (fOwner->OnAguardaResp) fOwner->OnAguardaResp(ArquivoEvento, -1, ignorado);
  };
  try {
    for (;;) {
      Sleep(fOwner->EsperaSleep());
      ProcessarMensagens();
      if (fOwner->OnAguardaResp) {
        const int segundos = SegundosRestantes ? SegundosEntre(Now(), Limite) : SegundosEntre(Inicio, Now());
        fOwner->OnAguardaResp(ArquivoEvento, segundos, Interromper);
      }
      // Looked up after the host's event and before the limit is tested, so a file that arrived in
      // the last pause is still reported as received, even when the host asked to stop in the same
      // round.
      recebido = Existe(Arquivo);
      if (recebido || Interromper) break;
      if (Now() > Limite) {
        // Past the limit the wait counts as interrupted, so a response wait ends the same way in both cases.
        if (!SegundosRestantes) Interromper = true;
        break;
      }
    }
    GravaLog(Prefixo + ", Fim da Espera de: " + Arquivo + " " + (recebido ? "Recebido" : "Não recebido"));
  } catch (...) {
    terminar();
    throw;
  }
  terminar();
  return recebido;
}

void TDAZoTEFDClass::FinalizarRequisicao() {
  VerificarRequisicaoIniciada();
  fOwner->SetEstadoReq(reqCriandoArquivo);
  if (fOwner->OnAntesFinalizarRequisicao) fOwner->OnAntesFinalizarRequisicao(*fReq);

  const std::string prefixo = fName + " FinalizarRequisicao: " + fReq->Header();
  GravaLog(prefixo + ", Fechando arquivo: " + fArqTemp);
  // The 999-999 record closes the request, so it is written after the host's handler has had its
  // chance to change fields.
  fReq->GravaInformacao(999, 999, "0");
  fReq->Conteudo.GravarArquivo(fArqTemp, true);
  if (LogDebug) GravaLog(prefixo + "\r\n" + TextoLinhas(fReq->Conteudo));

  GravaLog(prefixo + ", Renomeando: " + fArqTemp + " para: " + fArqReq);
  std::error_code ec;
  // The manager program watches for the final name. Renaming a finished file means it never sees a
  // request that is only half written.
  fs::rename(fArqTemp, fArqReq, ec);
  if (ec) throw EDAZoTEFArquivo(TextoNativo("Erro ao Renomear:\r\n" + fArqTemp + "para:" + "\r\n" + fArqReq));

  fOwner->SetEstadoReq(reqAguardandoResposta);
  const TDateTime inicio = Now();
  bool interromper = false;
  // Times are fractions of a day, hence the division: 7 seconds are 7 / 86400. An interruption by
  // the host also leaves recebido false and raises the same error as a timeout, which
  // VerificaAtivo may answer by starting the program.
  const bool recebido =
      AguardarArquivo(prefixo, fArqSTS, fOwner->ArqSTS(), inicio, inicio + EsperaSTS / 86400.0, true, interromper);
  if (!recebido) throw EDAZoTEFDGPNaoResponde("O gerenciador padrão " + fName + " não está ativo !");

  fOwner->SetEstadoReq(reqConferindoResposta);
  GravaLog(prefixo + ", Verificando conteudo de: " + fArqSTS);
  // The status file is read into the response object and checked like a response. Its content
  // stays there until LerRespostaRequisicao clears it.
  fResp->LeArquivo(fArqSTS);
  ApagarArquivoVerificando(fArqTemp);
  ApagarArquivoVerificando(fArqSTS);
  // On a mismatch the response file is removed and both objects are emptied before the error is
  // raised, so no request counts as started and the next one begins from nothing.
  if (!ConferirResposta()) {
    ApagarArquivoVerificando(fArqResp);
    fReq->Clear();
    fResp->Clear();
    throw EDAZoTEFDSTSInvalido("Falha na comunicação com o Gereciador Padrão: " + fName);
  }
  fOwner->SetEstadoReq(reqFinalizada);
}

// Waits for the response that belongs to the current request and leaves it in fResp. Files that
// fail ConferirResposta are logged, deleted and waited past. If the wait is interrupted with no
// matching response, fResp is left cleared, and callers decide by TransacaoAprovada.
void TDAZoTEFDClass::LerRespostaRequisicao() {
  VerificarRequisicaoIniciada();
  fResp->Clear();
  if (std::string("CNF|ATV").find(fReq->Header()) == std::string::npos && fOwner->TecladoBloqueado())
    fOwner->BloquearMouseTeclado(false);  // the manager program's own screens need the keyboard
  fOwner->SetEstadoResp(respAguardandoResposta);

  const std::string prefixo = fName + " LerRespostaRequisicao: " + fReq->Header();
  // Needed on both paths: the response gets its kind again after reading, the component's state
  // returns to idle, and an unconsumed request file is removed. The error code keeps a failed
  // removal from replacing an exception in flight.
  auto finalizar = [&] {
    fResp->TipoGP = fTipo;
    fOwner->SetEstadoResp(respNenhum);
    std::error_code ec;
    if (!fArqReq.empty()) fs::remove(fArqReq, ec);
  };
  try {
    // One limit for the whole read, so that a stream of foreign files cannot stretch it.
    const TDateTime limite = Now() + EsperaResposta / 86400.0;
    bool lida = false, interromper = false;
    while (!lida && !interromper) {
      AguardarArquivo(prefixo, fArqResp, fOwner->ArqResp(), Now(), limite, false, interromper);
      GravaLog(prefixo + ", Verificando conteudo de: " + fArqResp);
      fResp->LeArquivo(fArqResp);
      if (ConferirResposta()) {
        lida = true;
        GravaLogConteudo("LerRespostaRequisicao: " + fReq->Header(), *fResp);
      } else {
        GravaLog(prefixo + ", Arquivo inválido desprezado: \"" + fArqResp + "\"" + "\r\n" + fResp->TextoProtegido());
        fResp->Clear();
        ApagarArquivoVerificando(fArqResp);
      }
    }
  } catch (...) {
    finalizar();
    throw;
  }
  finalizar();
}

// Ends the exchange. Clearing the request's header makes VerificarRequisicaoIniciada fail from
// here on, so processing and copying have to be done before. Approved payments pass false to keep
// the response file for the pending answer.
void TDAZoTEFDClass::FinalizarResposta(bool ApagarArqResp) {
  fOwner->SetEstadoResp(respConcluida);
  GravaLog(fName + " FinalizarResposta: " + fReq->Header());
  if (ApagarArqResp) ApagarArquivoVerificando(fArqResp);
  fReq->Clear();
  fResp->Clear();
}

// Reads a payment's response and either handles the refusal or records it as pending. The result
// is true only for an approved payment that was not undone here. It relies on the SaldoAPagar that
// ValidarValorPagamento computed before the request was sent.
bool TDAZoTEFDClass::ProcessarRespostaPagamento(const std::string& IndiceFPG_ECF, double Valor) {
  LerRespostaRequisicao();
  GravaLog(fName + " ProcessarRespostaPagamento: " + fResp->Header() + " - " + std::to_string(fResp->ID()) +
           " Indice: " + IndiceFPG_ECF + " Valor:" + Formatar2(Valor));
  TDAZoTEFDRespostasPendentes& pendentes = fOwner->RespostasPendentes();
  const bool aprovada = fResp->TransacaoAprovada();
  // Tells whether this payment would have settled the sale. With 40.00 left and earlier cards
  // pending, a refused 40.00 leads to the question about other payment forms, and a no undoes
  // those cards; a refused 25.00 just returns false.
  const bool cobreSaldo = Valor >= pendentes.SaldoRestante();

  if (!aprovada) {
    ProcessarResposta();
    FinalizarResposta(true);
    if (cobreSaldo && pendentes.Count() > 0 &&
        fOwner->DoExibeMsg(opmYesNo, "Gostaria de continuar a transação com outra(s) forma(s) de pagamento ?") !=
            IDYES) {
      try {
        fOwner->ComandarECF(opeCancelaCupom);
      } catch (...) {
        // The card payments are undone even when the receipt cannot be cancelled.
      }
      fOwner->CancelarTransacoesPendentes();
    }
    return false;
  }

  fResp->SetIndiceFPG_ECF(IndiceFPG_ECF);
  // The backup is written before anything else happens to the approved payment, so a crash from
  // here on leaves a file that the next Inicializar can settle. It also sets the backup path,
  // which the copy below needs.
  CopiarResposta();
  // The pending list gets its own copy because fResp is cleared and reused by the next request.
  auto copia = CriarResposta(fTipo);
  copia->Assign(fOwner->Resp());
  copia->ArqRespPendente = fOwner->ArqResp();
  copia->ViaClienteReduzida = fOwner->ImprimirViaClienteReduzida;
  const std::string header = fResp->Header();
  TDAZoTEFDResp& pendente = pendentes.Add(std::move(copia));

  bool registrado = true;
  if (fOwner->AutoEfetuarPagamento()) {
    registrado = false;
    const bool estavaBloqueado = fOwner->TecladoBloqueado();
    fOwner->BloquearMouseTeclado(true);
    bool desistiu = false;
    while (!registrado && !desistiu) {
      try {
        fOwner->ECFPagamento(IndiceFPG_ECF, Valor);
        // Reduced only after the printer accepted the payment, so a retry after a printer error
        // does not subtract the value twice.
        pendentes.SaldoAPagar = ArredondarTEFD(pendentes.SaldoAPagar - Valor);
        // The new answer is already in the list, so the first payment gets order 2. Cheques
        // printed as a management report get 999.
        pendente.SetOrdemPagamento(header == "CHQ" && fOwner->CHQEmGerencial ? 999 : pendentes.Count() + 1);
        registrado = true;
      } catch (const EDAZoTEFDECF&) {
        if (fOwner->DoExibeMsg(opmYesNo, "Erro na impressão.\r\nDeseja tentar novamente ?") != IDYES) {
          try {
            fOwner->ComandarECF(opeCancelaCupom);
          } catch (...) {
            // Giving up goes on with the undo below.
          }
          desistiu = true;
        }
      }
    }
    // Unlocks only if this method did the locking, so a lock set by the caller survives.
    if (!estavaBloqueado) fOwner->BloquearMouseTeclado(false);
    if (!registrado) {
      fOwner->CancelarTransacoesPendentes();
      // The payment was undone: it must not count as approved.
      return false;
    }
  }

  FinalizarResposta(false);  // the response file stays as the pending answer's
  // With nothing left to pay, the fiscal receipt is closed first and the card receipts follow. The
  // false keeps the keyboard locked between the two steps.
  if (fOwner->AutoFinalizarCupom() && pendentes.SaldoRestante() <= 0) {
    fOwner->FinalizarCupom(false);
    fOwner->ImprimirTransacoesPendentes();
  }
  return true;
}

// With several cards, settles the earlier payments of the current kind before the next one is
// requested. Answers already confirmed, of another kind or not payments are skipped.
void TDAZoTEFDClass::ConfirmarTransacoesAnteriores() {
  GravaLog("ConfirmarTransacoesAnteriores");
  TDAZoTEFDRespostasPendentes& pendentes = fOwner->RespostasPendentes();
  for (int i = 0; i < pendentes.Count(); ++i) {
    TDAZoTEFDResp& r = pendentes.Item(i);
    if (r.CNFEnviado() || r.TipoGP != fOwner->GPAtual() || !EhTransacaoPagamento(r.Header())) continue;
    CNF(r.Rede, r.NSU, r.Finalizacao, r.DocumentoVinculado);
    r.SetCNFEnviado(true);
    // Writes the confirmed mark to disk. After a crash, CancelarTransacoesPendentesClass reads it
    // and sends a cancellation (CNC), because a plain non-confirmation is for payments not yet
    // confirmed.
    if (!r.ArqBackup().empty()) r.ConteudoProtegido().GravarArquivo(r.ArqBackup(), true);
    ApagarArquivoVerificando(r.ArqRespPendente);
  }
}

void TDAZoTEFDClass::Inicializar() {
  if (fInicializado) return;
  ApagarArquivoVerificando(fArqTemp);
  ApagarArquivoVerificando(fArqReq);
  ApagarArquivoVerificando(fArqSTS);
  // Set before the old transactions are settled, because the requests sent for them go through
  // VerificaInicializado. A second call returns at the top.
  fInicializado = true;
  GravaLog(fName + " Inicializado");

  if (Existe(fArqResp)) {
    fResp->LeArquivo(fArqResp);
    // A response of a transaction that never happened: nothing to settle.
    if (std::string("|FF|101|").find(Concat("|", UpperCase(Trim(fResp->StatusTransacao)), "|")) != std::string::npos)
      ApagarArquivoVerificando(fArqResp);
    fResp->Clear();
  }
  VerificarTransacoesPendentesClass(fOwner->ConfirmarAntesDosComprovantes);
  // Comes after the settling because the ATV request deletes the response file, which may still
  // belong to a transaction to be undone.
  VerificaAtivo();
}

void TDAZoTEFDClass::AtivarGP() {
  if (fGPExeName.empty()) throw EDAZoTEFDErro("Nome do executável do Gerenciador Padrão não definido");
  VerificaInicializado();
  GravaLog(fName + " AtivarGP: " + fGPExeName);
  ExecutarPrograma(fGPExeName, "", false, 1);
  // Gives the program two seconds to come up before the focus is taken back from its window.
  Sleep(2000);
  fOwner->RestaurarFocoAplicacao();
}

// Tests the manager program and, when allowed, starts it and tests once more. Other errors, and a
// second failure to respond, reach the caller.
void TDAZoTEFDClass::VerificaAtivo() {
  try {
    ATV();
  } catch (const EDAZoTEFDGPNaoResponde&) {
    if (!AutoAtivarGP) throw;
    fOwner->DoExibeMsg(opmOK, "O Gerenciador Padrão não está ativo e será ativado automaticamente!");
    AtivarGP();
    ATV();
  }
}

// The status file is the whole answer to this request; no response file is read.
bool TDAZoTEFDClass::ATV() {
  IniciarRequisicao("ATV");
  FinalizarRequisicao();
  return true;
}

bool TDAZoTEFDClass::ConcluirRequisicaoAdministrativa() {
  IdentificarRequisicao();
  FinalizarRequisicao();
  LerRespostaRequisicao();
  // Taken before the response is processed and closed, since FinalizarResposta clears it. The
  // request is closed on an error too, so a failed print does not leave it open.
  const bool aprovada = fResp->TransacaoAprovada();
  try {
    ProcessarResposta();
  } catch (...) {
    FinalizarResposta(true);
    throw;
  }
  FinalizarResposta(true);
  return aprovada;
}

bool TDAZoTEFDClass::ADM() {
  IniciarRequisicao("ADM");
  return ConcluirRequisicaoAdministrativa();
}

bool TDAZoTEFDClass::CRT(double Valor, const std::string& IndiceFPG_ECF, const std::string& DocumentoVinculado,
                         int Moeda) {
  // Comes before the request so that a refused value touches no files; it also refreshes the
  // balance that ProcessarRespostaPagamento uses.
  ValidarValorPagamento(Valor);
  IniciarRequisicao("CRT");
  fReq->SetDocumentoVinculado(DocumentoVinculado);
  fReq->SetValorTotal(Valor);
  fReq->SetMoeda(Moeda);
  IdentificarRequisicao();
  FinalizarRequisicao();
  return ProcessarRespostaPagamento(IndiceFPG_ECF, Valor);
}

bool TDAZoTEFDClass::CDP(const std::string& EntidadeCliente, std::string& Resposta) {
  Resposta.clear();
  IniciarRequisicao("CDP");
  fReq->GravaInformacao(6, 0, EntidadeCliente);
  IdentificarRequisicao();
  FinalizarRequisicao();
  LerRespostaRequisicao();
  // Copied before FinalizarResposta clears the response. It is filled whether or not the answer is
  // approved.
  Resposta = fResp->DocumentoPessoa;
  const bool aprovada = fResp->TransacaoAprovada();
  FinalizarResposta(true);
  return aprovada;
}

bool TDAZoTEFDClass::CHQ(double Valor, const std::string& IndiceFPG_ECF, const std::string& DocumentoVinculado,
                         const std::string& CMC7, char TipoPessoa, const std::string& DocumentoPessoa,
                         TDateTime DataCheque, const std::string& Banco, const std::string& Agencia,
                         const std::string& AgenciaDC, const std::string& Conta, const std::string& ContaDC,
                         const std::string& Cheque, const std::string& ChequeDC, const std::string&) {
  ValidarValorPagamento(Valor);
  IniciarRequisicao("CHQ");
  fReq->SetDocumentoVinculado(DocumentoVinculado);
  fReq->SetValorTotal(Valor);
  fReq->SetCMC7(CMC7);
  if (TipoPessoa != ' ') fReq->SetTipoPessoa(TipoPessoa);
  fReq->SetDocumentoPessoa(DocumentoPessoa);
  fReq->SetDataCheque(DataCheque);
  fReq->SetBanco(Banco);
  fReq->SetAgencia(Agencia);
  fReq->SetAgenciaDC(AgenciaDC);
  fReq->SetConta(Conta);
  fReq->SetContaDC(ContaDC);
  fReq->SetCheque(Cheque);
  fReq->SetChequeDC(ChequeDC);
  fReq->SetMoeda(0);
  IdentificarRequisicao();
  FinalizarRequisicao();
  LerRespostaRequisicao();
  // With no receipt lines, ProcessarResposta does no more than show the operator's text. Request
  // and file stay in place, which the second read below needs.
  if (fResp->QtdLinhasComprovante < 1 && fResp->StatusTransacao != "0") ProcessarResposta();
  // Reads the response file, still in place, once more.
  return ProcessarRespostaPagamento(IndiceFPG_ECF, Valor);
}

void TDAZoTEFDClass::NCN(const std::string& ARede, const std::string& ANSU, const std::string& AFinalizacao,
                         double Valor, const std::string& ADocumentoVinculado) {
  // Copies: the arguments may be fields of Resp, which the request clears.
  const std::string Rede = ARede, NSU = ANSU, Finalizacao = AFinalizacao, DocumentoVinculado = ADocumentoVinculado;
  IniciarRequisicao("NCN");
  fReq->SetDocumentoVinculado(DocumentoVinculado);
  fReq->SetRede(Rede);
  fReq->SetNSU(NSU);
  fReq->SetFinalizacao(Finalizacao);
  FinalizarRequisicao();
  // This kind gets no message per transaction; CancelarTransacoesPendentesClass shows a single one
  // after all have been undone.
  if (fTipo == gpTefAuttar) return;
  std::string detalhes;
  if (!Rede.empty()) detalhes += "Rede: " + Rede + "\r\n";
  if (!NSU.empty()) detalhes += "NSU: " + NSU + "\r\n";
  if (Valor != 0) detalhes += "Valor: " + Formatar2(Valor);
  fOwner->DoExibeMsg(opmOK, "Última Transação TEF foi cancelada" + (detalhes.empty() ? "" : "\r\n\r\n" + detalhes));
}

// Returns normally only when the status file acknowledged the confirmation, so callers may mark
// the answer confirmed or delete its backup straight after.
void TDAZoTEFDClass::CNF(const std::string& ARede, const std::string& ANSU, const std::string& AFinalizacao,
                         const std::string& ADocumentoVinculado) {
  const std::string Rede = ARede, NSU = ANSU, Finalizacao = AFinalizacao, DocumentoVinculado = ADocumentoVinculado;
  IniciarRequisicao("CNF");
  fReq->SetDocumentoVinculado(DocumentoVinculado);
  fReq->SetRede(Rede);
  fReq->SetNSU(NSU);
  fReq->SetFinalizacao(Finalizacao);
  FinalizarRequisicao();
}

bool TDAZoTEFDClass::CNC() {
  // The answer being undone; the request below clears it.
  auto r = CriarResposta(fTipo);
  r->Assign(*fResp);
  IniciarRequisicao("CNC");
  fReq->SetDocumentoVinculado(r->DocumentoVinculado);
  fReq->SetValorTotal(r->ValorTotal);
  fReq->SetCMC7(r->CMC7);
  if (r->TipoPessoa != ' ') fReq->SetTipoPessoa(r->TipoPessoa);
  fReq->SetDocumentoPessoa(r->DocumentoPessoa);
  fReq->SetDataCheque(r->DataCheque);
  fReq->SetRede(r->Rede);
  fReq->SetNSU(r->NSU);
  fReq->SetDataHoraTransacaoComprovante(r->DataHoraTransacaoComprovante);
  fReq->SetCodigoAutorizacaoTransacao(r->CodigoAutorizacaoTransacao);
  fReq->SetBanco(r->Banco);
  fReq->SetAgencia(r->Agencia);
  fReq->SetAgenciaDC(r->AgenciaDC);
  fReq->SetConta(r->Conta);
  fReq->SetContaDC(r->ContaDC);
  fReq->SetCheque(r->Cheque);
  fReq->SetChequeDC(r->ChequeDC);
  fReq->SetMoeda(r->Moeda);
  return ConcluirRequisicaoAdministrativa();
}

bool TDAZoTEFDClass::CNC(const std::string& ARede, const std::string& ANSU, TDateTime DataHoraTransacao,
                         double Valor, const std::string& ACodigoAutorizacaoTransacao) {
  const std::string Rede = ARede, NSU = ANSU, CodigoAutorizacaoTransacao = ACodigoAutorizacaoTransacao;
  IniciarRequisicao("CNC");
  fReq->SetValorTotal(Valor);
  fReq->SetRede(Rede);
  fReq->SetNSU(NSU);
  fReq->SetDataHoraTransacaoComprovante(DataHoraTransacao);
  if (!CodigoAutorizacaoTransacao.empty()) fReq->SetCodigoAutorizacaoTransacao(CodigoAutorizacaoTransacao);
  return ConcluirRequisicaoAdministrativa();
}

// Runs as an administrative request: the value is not checked against the sale, and after its
// receipt is printed no answer stays pending.
bool TDAZoTEFDClass::PRE(double Valor, const std::string& DocumentoVinculado, int Moeda) {
  IniciarRequisicao("PRE");
  fReq->SetDocumentoVinculado(DocumentoVinculado);
  fReq->SetValorTotal(Valor);
  fReq->SetMoeda(Moeda);
  return ConcluirRequisicaoAdministrativa();
}

void TDAZoTEFDClass::ExibirMensagemPinPad(const std::string&) {
  throw EDAZoTEFDErro("ExibirMensagemPinPad não disponível para: " + fName);
}

// This and the CNF below settle whatever fResp holds at the time, so the response or backup file
// must have been loaded first.
void TDAZoTEFDClass::NCN() {
  NCN(fResp->Rede, fResp->NSU, fResp->Finalizacao, fResp->ValorTotal, fResp->DocumentoVinculado);
}

void TDAZoTEFDClass::CNF() { CNF(fResp->Rede, fResp->NSU, fResp->Finalizacao, fResp->DocumentoVinculado); }

// Checks status and response files alike. For the text format, header and ID must repeat the
// request's and the trailer must be present, which rejects foreign and half-written files. Other
// formats are accepted without a check.
bool TDAZoTEFDClass::ConferirResposta() {
  const auto* txt = dynamic_cast<const TDAZoTEFDRespTXT*>(fResp.get());
  if (!txt) return true;
  return txt->Header() == fReq->Header() && txt->ID() == fReq->ID() && txt->TrailerOk();
}

void TDAZoTEFDClass::VerificarRequisicaoIniciada() {
  if (fReq->Header().empty()) throw EDAZoTEFDErro("Nenhuma Requisição Iniciada");
}

// Clears only the flag. Files and backups stay where they are, and the next Inicializar settles
// them.
void TDAZoTEFDClass::DesInicializar() {
  fInicializado = false;
  GravaLog(fName + " DesInicializado");
}

// Saves the current manager's response under the first free number: with 001 and 003 present it
// takes 002. The path is stored in the response, so later steps can rewrite or delete the file.
std::string TDAZoTEFDClass::CopiarResposta() {
  const std::string pasta = fOwner->PathBackup();
  std::string arquivo;
  for (int n = 1;; ++n) {
    arquivo = pasta + "/DAZo_" + fName + "_" + Int64ComZeros(n, 3) + ".tef";
    if (!Existe(arquivo)) break;
  }
  TDAZoTEFDResp& resp = fOwner->Resp();
  GravaLog(fOwner->Name + " CopiarResposta: " + resp.Header() + " - " + std::to_string(resp.ID()) +
           " Arq: " + arquivo);
  GravaLogConteudo("CopiarResposta:", resp);
  resp.ConteudoProtegido().GravarArquivo(arquivo, true);
  resp.SetArqBackup(arquivo);
  return resp.ArqBackup();
}

void TDAZoTEFDClass::ProcessarResposta() {
  VerificarRequisicaoIniciada();
  GravaLog(fName + " ProcessarResposta: " + fReq->Header());
  fOwner->SetEstadoResp(respProcessando);
  TDAZoTEFDRespostasPendentes& pendentes = fOwner->RespostasPendentes();
  if (fResp->QtdLinhasComprovante > 0) {
    try {
      auto copia = CriarResposta(fTipo);
      copia->Assign(*fResp);
      // The answer stays in the list while it is printed and while the host's handler runs; the
      // list is emptied on success and on error.
      pendentes.Add(std::move(copia));
      ImprimirRelatorio();
      if (fOwner->OnDepoisConfirmarTransacoes) fOwner->OnDepoisConfirmarTransacoes(pendentes);
    } catch (...) {
      pendentes.Clear();
      throw;
    }
    pendentes.Clear();
  } else if (!Trim(fResp->TextoEspecialOperador).empty()) {
    fOwner->DoExibeMsg(opmOK, fResp->TextoEspecialOperador);
  }
}

void TDAZoTEFDClass::ImprimirRelatorio() {
  VerificarRequisicaoIniciada();
  if (fResp->QtdLinhasComprovante < 1) return;
  GravaLog(fName + " ImprimirRelatorio: " + fReq->Header());
  // Written before printing, so that an interruption in the middle of the receipt leaves something
  // for the next start to settle.
  if (SalvarArquivoBackup) CopiarResposta();

  bool impressaoOk = false;
  fOwner->BloquearMouseTeclado(true);
  try {
    while (!impressaoOk) {
      bool msgExibida = false;
      auto removerMensagens = [&] {
        if (!msgExibida) return;
        msgExibida = false;
        fOwner->DoExibeMsg(opmRemoverMsgOperador, "");
        fOwner->DoExibeMsg(opmRemoverMsgCliente, "");
      };
      try {
        const char estado = fOwner->EstadoECF();
        // Frees the printer first: an open linked receipt or management report is closed, and an
        // unfinished sale is cancelled. Other states are left alone and fail the test below, which
        // leads to the retry question. A retry after a failed print also passes here and closes
        // the report left open.
        if (estado != 'L') {
          if (estado == 'C')
            fOwner->ComandarECF(opeFechaVinculado);
          else if (estado == 'G' || estado == 'R')
            fOwner->ComandarECF(opeFechaGerencial);
          else if (estado == 'N' || estado == 'P' || estado == 'V')
            fOwner->ComandarECF(opeCancelaCupom);
          if (fOwner->EstadoECF() != 'L') throw EDAZoTEFDECF("ECF não está LIVRE");
        }

        bool relatorioAberto = false;
        const TDateTime inicio = Now();
        if (!fResp->TextoEspecialOperador.empty()) {
          msgExibida = true;
          fOwner->DoExibeMsg(opmExibirMsgOperador, fResp->TextoEspecialOperador);
        }
        if (!fResp->TextoEspecialCliente.empty()) {
          msgExibida = true;
          fOwner->DoExibeMsg(opmExibirMsgCliente, fResp->TextoEspecialCliente);
        }
        // Copies after the first use the second image, so three copies print image 1 and then
        // image 2 twice. Empty images are skipped, and the report is opened at the first one that
        // has content.
        for (int via = 1; via <= fNumVias; ++via) {
          const std::vector<std::string>& imagem =
              via == 1 ? fResp->ImagemComprovante1aVia : fResp->ImagemComprovante2aVia;
          if (imagem.empty()) continue;
          if (!relatorioAberto) {
            fOwner->ComandarECF(opeAbreGerencial);
            relatorioAberto = true;
          } else if (via != 1) {
            fOwner->ComandarECF(opePulaLinhas);
            fOwner->DoExibeMsg(opmDestaqueVia, "Destaque a " + std::to_string(via) + "ª Via");
          }
          fOwner->ECFImprimeVia(trGerencial, via, imagem);
        }
        if (relatorioAberto) fOwner->ComandarECF(opeFechaGerencial);
        impressaoOk = true;

        if (msgExibida) {
          // Keeps the messages up for at least five seconds from the start of printing. The small
          // margin absorbs floating-point noise in the day fraction.
          while ((Now() - inicio) * 86400.0 < 5.0 - 1e-6) {
            Sleep(fOwner->EsperaSleep());
            ProcessarMensagens();
          }
        }
        removerMensagens();
      } catch (const EDAZoTEFDECF&) {
        removerMensagens();
        impressaoOk = false;
      } catch (...) {
        removerMensagens();
        throw;
      }
      if (!impressaoOk && fOwner->DoExibeMsg(opmYesNo, "Erro na impressão.\r\nDeseja tentar novamente ?") != IDYES)
        break;
    }

    // Copied because the confirmation below clears fResp. It is empty when no backup was saved,
    // and then the loop does not run.
    const std::string arquivo = fResp->ArqBackup();
    for (int tentativa = 1; Existe(arquivo); ++tentativa) {
      if (fResp->Confirmar) {
        try {
          // The receipt decides the outcome: printed means confirm, given up means undo.
          if (impressaoOk)
            CNF();
          else
            NCN();
        } catch (...) {
          // The file tells the next start what is left to settle.
        }
      }
      try {
        ApagarArquivoVerificando(arquivo);
      } catch (const Exception& e) {
        if (tentativa >= kTentativasTEFD) {
          fOwner->AvisarPendenciaNaoResolvida(arquivo, e.Message());
          break;
        }
      }
    }
  } catch (...) {
    fOwner->BloquearMouseTeclado(false);
    throw;
  }
  fOwner->BloquearMouseTeclado(false);
  // Raised after the file is settled and the keyboard unlocked, so ProcessarResposta only has to
  // empty the list and pass the error on.
  if (!impressaoOk) throw EDAZoTEFDECF("Impressão de Relatório Falhou");
}

// Chooses how old backups are settled. Without the flag they are undone. With it, a printer in N,
// O, P or V means the sale was not finished, so they are undone, while a state such as L confirms
// them. A printer that cannot be asked counts as O.
void TDAZoTEFDClass::VerificarTransacoesPendentesClass(bool aVerificarCupom) {
  if (aVerificarCupom) {
    char estado;
    try {
      estado = fOwner->EstadoECF();
    } catch (...) {
      estado = 'O';
    }
    fOwner->SetGPAtual(fTipo);
    if (std::string("NOPV").find(estado) == std::string::npos) {
      ConfirmarTransacoesPendentesClass();
      return;
    }
  }
  CancelarTransacoesPendentesClass();
}

void TDAZoTEFDClass::ConfirmarTransacoesPendentesClass() {
  TDAZoTEFDRespostasPendentes& pendentes = fOwner->RespostasPendentes();
  pendentes.Clear();
  std::vector<std::string> arquivos = ArquivosBackup();
  const size_t total = arquivos.size();
  std::string nsus;
  int falhas = 0;
  bool confirmado = false;  // the first file's confirmation went through; only its deletion is left
  while (!arquivos.empty()) {
    const std::string arquivo = arquivos.front();
    if (!Existe(arquivo)) {
      arquivos.erase(arquivos.begin());
      falhas = 0;
      confirmado = false;
      continue;
    }
    try {
      // When the deletion fails after a successful confirmation, the loop comes back to the same
      // file; the flag keeps it from being confirmed twice.
      if (!confirmado) {
        fResp->LeArquivo(arquivo);
        CNF();
        confirmado = true;
        auto copia = CriarResposta(fResp->TipoGP);
        copia->Assign(*fResp);
        pendentes.Add(std::move(copia));
        if (!Trim(fResp->NSU).empty()) nsus += "NSU: " + fResp->NSU + "\r\n";
      }
      ApagarArquivoVerificando(arquivo);
      arquivos.erase(arquivos.begin());
      falhas = 0;
      confirmado = false;
    } catch (const std::exception& e) {
      // Failures are counted per file. After kTentativasTEFD the operator is told and the file
      // leaves the queue but not the disk, so one bad file cannot block the rest and the next
      // start sees it again.
      if (++falhas >= kTentativasTEFD) {
        fOwner->AvisarPendenciaNaoResolvida(arquivo, e.what());
        arquivos.erase(arquivos.begin());
        falhas = 0;
        confirmado = false;
      }
    }
  }

  try {
    if (fOwner->OnDepoisConfirmarTransacoes && pendentes.Count() > 0) fOwner->OnDepoisConfirmarTransacoes(pendentes);
  } catch (...) {
    pendentes.Clear();
    throw;
  }
  pendentes.Clear();

  if (total > 0)
    fOwner->DoExibeMsg(opmOK, "Transação TEF efetuada.\r\nFavor reimprimir último Cupom.\r\n" + nsus +
                                  "\r\n(Para Cielo utilizar os 6 últimos dígitos.)");
}

void TDAZoTEFDClass::CancelarTransacoesPendentesClass() {
  GravaLog(fName + " CancelarTransacoesPendentesClass ");
  std::vector<std::string> arquivos = ArquivosBackup();

  // Administrative operations, cancellations and unconfirmed answers first, each part in name order.
  std::vector<std::string> primeiros, depois;
  // A first pass reads the files just to order them. With 001 a confirmed card, 002 an unconfirmed
  // one and 003 an ADM, the order becomes 002, 003, 001. A file that cannot be read goes to the
  // second group.
  for (const std::string& arquivo : arquivos) {
    bool primeiro = false;
    try {
      fResp->LeArquivo(arquivo);
      primeiro = (!fResp->Header().empty() && std::string("CNC,ADM").find(fResp->Header()) != std::string::npos) ||
                 !fResp->CNFEnviado();
    } catch (...) {
      // Unreadable: handled (and reported) in the loop below.
    }
    (primeiro ? primeiros : depois).push_back(arquivo);
  }
  arquivos = primeiros;
  arquivos.insert(arquivos.end(), depois.begin(), depois.end());
  if (Existe(fArqResp)) arquivos.push_back(fArqResp);

  TDAZoTEFDRespostasPendentes desfeitas;
  int falhas = 0;
  while (!arquivos.empty()) {
    const std::string arquivo = arquivos.front();
    auto largar = [&] {
      arquivos.erase(arquivos.begin());
      falhas = 0;
    };
    if (!Existe(arquivo)) {
      largar();
      continue;
    }
    bool repetirPorOperador = false;
    try {
      fResp->LeArquivo(arquivo);

      bool coberta = false, mesmoDocumento = false;
      for (int i = 0; i < desfeitas.Count() && !coberta; ++i) {
        TDAZoTEFDResp& feita = desfeitas.Item(i);
        // Text-format answers and gpVeSPague are matched on network, NSU, finalisation and value,
        // so two cards of one document are undone separately. For the other kinds an equal
        // document is enough, and the second file is simply deleted.
        if (dynamic_cast<TDAZoTEFDRespTXT*>(&feita) || fTipo == gpVeSPague) {
          coberta = feita.Rede == fResp->Rede && feita.NSU == fResp->NSU && feita.Finalizacao == fResp->Finalizacao &&
                    feita.ValorTotal == fResp->ValorTotal;
        } else {
          coberta = mesmoDocumento = feita.DocumentoVinculado == fResp->DocumentoVinculado;
        }
      }
      if (coberta) {
        // One non-confirmation covers every payment of the same document.
        ApagarArquivoVerificando(arquivo);
        if (mesmoDocumento) {
          auto copia = CriarResposta(fTipo);
          copia->Assign(*fResp);
          desfeitas.Add(std::move(copia));
        }
        largar();
        continue;
      }

      // Copied before the undo, whose request clears fResp; the copy goes to the host's handlers.
      auto obj = CriarResposta(fTipo);
      obj->Assign(*fResp);
      if (fOwner->OnAntesCancelarTransacao) {
        try {
          fOwner->OnAntesCancelarTransacao(*obj);
        } catch (...) {
          // The host cannot stop an undo.
        }
      }
      bool ok = true;
      // A confirmed payment can no longer be refused and needs a cancellation, which the manager
      // may decline. Cheques and unconfirmed answers get a non-confirmation, for which ok stays
      // true.
      if (fResp->CNFEnviado() && fResp->Header() != "CHQ") {
        ok = CNC();
        if (!ok && fOwner->DoExibeMsg(opmYesNo, "Não foi possível Cancelar a Transação TEF.\r\nDeseja tentar novamente ?") ==
                       IDYES) {
          repetirPorOperador = true;
          throw EDAZoTEFDErro("CNC nao efetuado");
        }
      } else {
        NCN();
      }
      ApagarArquivoVerificando(arquivo);
      largar();
      if (ok) desfeitas.Add(std::move(obj));
    } catch (const std::exception& e) {
      // A retry the operator asked for is not counted as a failure, so it can be repeated without
      // limit; the file is still first in the queue and is read again.
      if (repetirPorOperador) continue;
      if (++falhas >= kTentativasTEFD) {
        fOwner->AvisarPendenciaNaoResolvida(arquivo, e.what());
        largar();
      }
    }
  }

  if (fOwner->OnDepoisCancelarTransacoes) fOwner->OnDepoisCancelarTransacoes(desfeitas);
  if (fTipo == gpTefAuttar && desfeitas.Count() > 0)
    fOwner->DoExibeMsg(opmOK, "Transação TEF não Efetuada Reter o Cupom Fiscal!");
}

// Refuses a payment before anything is sent, and leaves the fresh balance in the pending list for
// the steps that follow.
void TDAZoTEFDClass::ValidarValorPagamento(double Valor) {
  Valor = ArredondarTEFD(Valor);
  if (Valor <= 0) throw EDAZoTEFDErro("Valor inválido");
  const char estado = fOwner->EstadoECF();
  if (estado != 'N' && estado != 'P' && estado != 'V')
    throw EDAZoTEFDErro("ECF deve estar em Estado de \"Venda\", \"Pagamento\" ou \"Não Fiscal\"");

  TDAZoTEFDRespostasPendentes& pendentes = fOwner->RespostasPendentes();
  // With a subtotal of 100.00 and 30.00 already paid, the balance is 70.00. The odd default makes
  // a missing subtotal raise an error, while a missing paid total counts as zero.
  pendentes.SaldoAPagar =
      ArredondarTEFD(fOwner->InfoECFAsDouble(ineSubTotal, -98787158) - fOwner->InfoECFAsDouble(ineTotalAPagar, 0));
  const double saldo = pendentes.SaldoRestante();
  const double troco = fOwner->TrocoMaximo;
  if (troco > 0) {
    // With 70.00 left and a maximum change of 50.00, the limit is 120.00 plus one cent of
    // tolerance, so 120.02 is refused. Without change allowed, anything above the balance is
    // refused.
    if (ArredondarTEFD(Valor - (saldo + troco)) > 0.01)
      throw EDAZoTEFDErro("Operação TEF permite Troco Máximo de R$ " + Formatar2(troco));
  } else if (ArredondarTEFD(Valor - saldo) > 0) {
    throw EDAZoTEFDErro("Operação TEF deve ser limitada ao Saldo restante a Pagar");
  }

  const int maximo = fOwner->NumeroMaximoCartoes();
  if (fOwner->MultiplosCartoes() && maximo > 0) {
    const std::string limite = "Multiplos Cartões Limitado a " + std::to_string(maximo) + " operações.";
    if (pendentes.Count() >= maximo) throw EDAZoTEFDErro(limite);
    // The last card allowed must settle the sale exactly, since no further card could cover a
    // rest. With a maximum of 3 and 2 pending, 3 - 2 = 1 and the rule applies.
    if (dynamic_cast<const TDAZoTEFDClassTXT*>(this) && ArredondarTEFD(Valor - saldo) != 0 &&
        maximo - pendentes.Count() <= 1)
      throw EDAZoTEFDErro(limite + "\r\n" + "Esta Operação TEF deve ser igual ao Saldo a Pagar");
  }
}

// ---- TDAZoTEFDClassTXT ----

TDAZoTEFDClassTXT::TDAZoTEFDClassTXT(TDAZoComponent* AOwner) : TDAZoTEFDClass(AOwner) {
  // Replaces the base response with the text one; ConferirResposta tests for this type to decide
  // whether the header, ID and trailer are checked.
  SetResp(std::make_unique<TDAZoTEFDRespTXT>());
}

// ---- TDAZoTEFDClassList ----

TDAZoTEFDClass& TDAZoTEFDClassList::Add(std::unique_ptr<TDAZoTEFDClass> AObject) {
  fItens.push_back(std::move(AObject));
  // The list owns the managers through pointers, so this reference stays valid when the vector
  // grows.
  return *fItens.back();
}

TDAZoTEFDClass& TDAZoTEFDClassList::GetObject(int Index) const {
  if (Index < 0 || Index >= Count()) throw EOutOfRange("Índice fora dos limites: " + std::to_string(Index));
  return *fItens[static_cast<size_t>(Index)];
}

void TDAZoTEFDClassList::SetObject(int Index, std::unique_ptr<TDAZoTEFDClass> AObject) {
  if (Index < 0 || Index >= Count()) throw EOutOfRange("Índice fora dos limites: " + std::to_string(Index));
  // The previous manager is destroyed here, so pointers and references to it must no longer be
  // used. A null can be stored, which is why PorTipo tests each item.
  fItens[static_cast<size_t>(Index)] = std::move(AObject);
}

TDAZoTEFDClass* TDAZoTEFDClassList::PorTipo(TDAZoTEFDTipo ATipo) const {
  for (const auto& item : fItens)
    if (item && item->Tipo() == ATipo) return item.get();
  return nullptr;
}

// ---- Manager kinds ----

void RegistrarGerenciadorTEFD(TDAZoTEFDTipo Tipo, TDAZoTEFDFabricaGerenciador Fabrica) {
  // An empty factory removes the kind; a second registration replaces the first.
  if (Fabrica)
    FabricasGerenciador()[Tipo] = std::move(Fabrica);
  else
    FabricasGerenciador().erase(Tipo);
}

const TDAZoTEFDFabricaGerenciador* FabricaGerenciadorTEFD(TDAZoTEFDTipo Tipo) {
  auto it = FabricasGerenciador().find(Tipo);
  // Points into the map, whose entries do not move when others are added, so it stays valid until
  // this kind is removed. A kind not registered gives null.
  return it == FabricasGerenciador().end() ? nullptr : &it->second;
}
