/*
 * Runs card payments for a host program: it forwards requests to the current TEF manager, and
 * drives the fiscal printer through the host's events. Answers wait in fRespostasPendentes until
 * FinalizarCupom has closed the receipt and ImprimirTransacoesPendentes has printed the copies,
 * which ends in their confirmation or their undoing. Inicializar must come first, as requests
 * check that the manager is initialised. The current manager is shared state: walking the pending
 * answers switches it to the manager of each answer. Printer failures travel as EDAZoTEFDECF, the
 * exception that leads to the retry question; other exceptions end the operation.
 */
#include "payments/tef/tefd.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "base/dialogs.h"
#include "dfe/date_encoding.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "payments/tef/tefd_clisitef.h"
#include "payments/tef/tefd_entrada.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"

namespace fs = std::filesystem;

namespace {

// The kinds in the order the component creates their managers.
constexpr TDAZoTEFDTipo kOrdemGerenciadores[] = {
    gpPayGo,    gpPayGoWeb, gpTefDial, gpTefAuttar, gpTefDisc,    gpHiperTef,  gpCliSiTef,  gpVeSPague, gpTefGpu,
    gpBanese,   gpGoodCard, gpFoxWin,  gpCliDTEF,   gpPetrocard,  gpCrediShop, gpTicketCar, gpConvCard, gpCappta};

// Passed as the default to InfoECFAsDouble by callers that cannot go on without a number. The
// result is compared with it exactly after rounding, which works because it is a whole number.
constexpr double kValorInvalido = -98787158;
// Stages a receipt may take to close: three rounds of sale, payment and closing. A printer that never reaches
// "free" (an owner answering "N" with no subtotal) ends as a printing failure instead of looping.
constexpr int kMaxEtapasCupom = 9;

std::string Formatar2(double valor) { return FloatParaTexto(valor, '.', "0.00"); }

std::string CarimboLog(TDateTime agora) {
  TDateParts d;
  TTimeParts t;
  DecodeDateTime(agora, d, t);
  char texto[32];
  // 5 March at 14:07:09 and 45 ms gives "05/03 14:07:09:045". The year is not part of the stamp.
  std::snprintf(texto, sizeof texto, "%02d/%02d %02d:%02d:%02d:%03d", d.day, d.month, t.hour, t.minute, t.second,
                t.millisecond);
  return texto;
}

// Whole seconds from Inicio to now, free of the binary noise of the day fraction.
int SegundosDesde(TDateTime inicio) {
  // Rounded to milliseconds before the division: 3 seconds may come out as 2999.9999 ms, which
  // would be cut to 2, but rounds to 3000 and gives 3. A real 2999 ms still gives 2.
  return static_cast<int>(std::llround((Now() - inicio) * 86400000.0) / 1000);
}

// Null for a manager that does not exchange files and also for no manager at all, so the file name
// getters return an empty text in both cases.
TDAZoTEFDClassTXT* ComoTXT(TDAZoTEFDClass* tef) { return dynamic_cast<TDAZoTEFDClassTXT*>(tef); }

// A file name of the current manager when it exchanges files.
std::string ArquivoTXT(TDAZoTEFDClass* tef, const std::string& (TDAZoTEFDClass::*nome)() const) {
  const TDAZoTEFDClassTXT* txt = ComoTXT(tef);
  return txt ? (txt->*nome)() : std::string();
}

}  // namespace

// ---- TDAZoTEFDIdentificacao ----

#define VELMORA_TEFD_IDENTIFICACAO(Campo)                                \
  void TDAZoTEFDIdentificacao::Set##Campo(const std::string& value) {   \
    const std::string aparado = Trim(value);                             \
    if (aparado != f##Campo) f##Campo = aparado;                         \
  }
// Each line defines one setter that stores the trimmed text, so a value made of blanks alone is
// stored as empty.
VELMORA_TEFD_IDENTIFICACAO(NomeAplicacao)
VELMORA_TEFD_IDENTIFICACAO(VersaoAplicacao)
VELMORA_TEFD_IDENTIFICACAO(SoftwareHouse)
VELMORA_TEFD_IDENTIFICACAO(RazaoSocial)
VELMORA_TEFD_IDENTIFICACAO(RegistroCertificacao)
#undef VELMORA_TEFD_IDENTIFICACAO

// ---- Creation ----

TDAZoTEFD::TDAZoTEFD() {
  // Has to come before the loop, which looks the factories up by kind.
  RegistrarCliSiTef();
  for (TDAZoTEFDTipo tipo : kOrdemGerenciadores) {
    const TDAZoTEFDFabricaGerenciador* fabrica = FabricaGerenciadorTEFD(tipo);
    // A kind without a factory, or whose factory returns nothing, is left out, so the list can be
    // shorter than kOrdemGerenciadores.
    if (!fabrica) continue;
    std::unique_ptr<TDAZoTEFDClass> gerenciador = (*fabrica)(*this);
    if (gerenciador) fTEFList.Add(std::move(gerenciador));
  }
  SetGPAtual(gpPayGo);
}

TDAZoTEFD::~TDAZoTEFD() {
  // The managers go first: they may still reach the pending list while being destroyed.
  fTEF = nullptr;
  // With fTEF already null, a GravaLog made during the destruction goes straight to GravarLinhaLog
  // and cannot reach a manager that is gone.
  fTEFList.Clear();
}

// ---- Settings ----

void TDAZoTEFD::VerificarPodeAlterar(bool atual, bool novo, const char* propriedade) const {
  // Setting the value it already has is allowed at any time. A change is refused while answers
  // wait, because their receipt is closed under these settings: FinalizarCupom, for one, reads
  // fAutoEfetuarPagamento to decide whether their payments must still be registered.
  if (atual != novo && fRespostasPendentes.Count() > 0)
    throw EDAZoTEFDErro(std::string("Existem Respostas Pendentes. Não é possível alterar \"") + propriedade + "\"");
}

void TDAZoTEFD::SetMultiplosCartoes(bool value) {
  VerificarPodeAlterar(fMultiplosCartoes, value, "MultiplosCartoes");
  fMultiplosCartoes = value;
}

void TDAZoTEFD::SetAutoEfetuarPagamento(bool value) {
  VerificarPodeAlterar(fAutoEfetuarPagamento, value, "AutoEfetuarPagamento");
  fAutoEfetuarPagamento = value;
}

void TDAZoTEFD::SetAutoFinalizarCupom(bool value) {
  VerificarPodeAlterar(fAutoFinalizarCupom, value, "AutoFinalizarCupom");
  fAutoFinalizarCupom = value;
}

void TDAZoTEFD::SetNumeroMaximoCartoes(int value) { fNumeroMaximoCartoes = std::max(value, 0); }

// A manager follows the common value only while its own still equals the old one. With a common
// value of 2 and one manager set to 1, a change to 3 moves the others and leaves that one at 1.
// fNumVias is therefore updated last, after the comparisons.
void TDAZoTEFD::SetNumVias(int value) {
  if (value == fNumVias) return;
  for (int i = 0; i < fTEFList.Count(); ++i) {
    TDAZoTEFDClass& gp = fTEFList.GetObject(i);
    if (gp.NumVias() == fNumVias) gp.SetNumVias(value);
  }
  fNumVias = value;
}

// Follows the rule of SetNumVias, limited to the managers that exchange files.
void TDAZoTEFD::SetEsperaSTS(int value) {
  if (value == fEsperaSTS) return;
  for (int i = 0; i < fTEFList.Count(); ++i) {
    TDAZoTEFDClassTXT* gp = ComoTXT(&fTEFList.GetObject(i));
    if (gp && gp->EsperaSTS == fEsperaSTS) gp->EsperaSTS = value;
  }
  fEsperaSTS = value;
}

void TDAZoTEFD::SetEsperaSleep(int value) {
  if (value == fEsperaSleep) return;
  // Both limits are accepted values, and a refused one leaves the earlier setting in place. This
  // is the pause between two polls of a waiting loop, so it bounds how often the loop turns.
  if (value < 10) throw EDAZoTEFDErro("Valor mínimo de EsperaSleep deve ser: 10");
  if (value > 500) throw EDAZoTEFDErro("Valor máximo de EsperaSleep deve ser: 500");
  fEsperaSleep = value;
}

void TDAZoTEFD::SetArqLOG(const std::string& value) {
  if (value == fArqLOG) return;
  for (int i = 0; i < fTEFList.Count(); ++i) {
    TDAZoTEFDClass& gp = fTEFList.GetObject(i);
    if (gp.ArqLOG == fArqLOG) gp.ArqLOG = value;
  }
  fArqLOG = value;
}

const std::string& TDAZoTEFD::PathBackup() {
  // The default is worked out on first use, so setting an empty path brings it back at the next
  // read.
  if (fPathBackup.empty()) fPathBackup = ApplicationFolder() + "TEF";
  return fPathBackup;
}

void TDAZoTEFD::SetPathBackup(const std::string& value) {
  std::string caminho = Trim(value);
  // One trailing slash is dropped before the comparison, so giving the same folder with or without
  // it counts as no change and does not raise while initialised.
  if (!caminho.empty() && caminho.back() == '/') caminho.pop_back();
  if (caminho == fPathBackup) return;
  if (fTEF && fTEF->Inicializado())
    throw EDAZoTEFDErro("PathBackup não pode ser modificado com o DAZoTEFD Inicializado");
  fPathBackup = caminho;
}

// ---- Managers and state ----

void TDAZoTEFD::SetGPAtual(TDAZoTEFDTipo value) {
  if (value == fGPAtual) return;
  fGPAtual = value;
  // gpNenhum changes only fGPAtual: fTEF keeps pointing to the manager used before, and calls go
  // on reaching it.
  if (value != gpNenhum) fTEF = fTEFList.PorTipo(value);
}

TDAZoTEFDClass& TDAZoTEFD::TEF() const {
  if (!fTEF) throw EDAZoTEFDErro("Gerenciador Padrão não disponível: " + NomeTipoTEFD(fGPAtual));
  return *fTEF;
}

TDAZoTEFDClass& TDAZoTEFD::TEFInicializado() const {
  // Two separate checks: TEF() raises when there is no manager for the current kind, then the
  // manager checks its own state. The requests below pass through here, so neither has to be
  // repeated in them.
  TDAZoTEFDClass& tef = TEF();
  tef.VerificaInicializado();
  return tef;
}

std::string TDAZoTEFD::ArqTemp() const { return ArquivoTXT(fTEF, &TDAZoTEFDClass::ArqTemp); }
std::string TDAZoTEFD::ArqReq() const { return ArquivoTXT(fTEF, &TDAZoTEFDClass::ArqReq); }
std::string TDAZoTEFD::ArqSTS() const { return ArquivoTXT(fTEF, &TDAZoTEFDClass::ArqSTS); }
std::string TDAZoTEFD::ArqResp() const { return ArquivoTXT(fTEF, &TDAZoTEFDClass::ArqResp); }
std::string TDAZoTEFD::GPExeName() const { return ArquivoTXT(fTEF, &TDAZoTEFDClass::GPExeName); }

void TDAZoTEFD::SetEstadoReq(TDAZoTEFDReqEstado value) {
  // The event fires on a change only, and after the new state is stored, so a handler that reads
  // the state back sees the new one. SetEstadoResp works alike.
  if (value == fEstadoReq) return;
  fEstadoReq = value;
  if (OnMudaEstadoReq) OnMudaEstadoReq(value);
}

void TDAZoTEFD::SetEstadoResp(TDAZoTEFDRespEstado value) {
  if (value == fEstadoResp) return;
  fEstadoResp = value;
  if (OnMudaEstadoResp) OnMudaEstadoResp(value);
}

// ---- Host operations ----

void TDAZoTEFD::Inicializar(TDAZoTEFDTipo GP) {
  // Missing handlers are reported before the folder or a manager is touched, so a failure here
  // leaves nothing half started. OnAguardaResp is demanded only when gpCliSiTef is asked for by
  // name.
  if (!OnExibeMsg) throw EDAZoTEFDErro("Evento \"OnExibeMsg\" não programado");
  if (!OnComandaECF) throw EDAZoTEFDErro("Evento \"OnComandaECF\" não programado");
  if (GP == gpCliSiTef && !OnAguardaResp) throw EDAZoTEFDErro("Evento \"OnAguardaResp\" não programado");
  if (!OnComandaECFAbreVinculado) throw EDAZoTEFDErro("Evento \"OnComandaECFAbreVinculado\" não programado");
  if (!OnComandaECFImprimeVia) throw EDAZoTEFDErro("Evento \"OnComandaECFImprimeVia\" não programado");
  if (!OnInfoECF) throw EDAZoTEFDErro("Evento \"OnInfoECF\" não programado");

  const std::string pasta = PathBackup();
  // Takes the place of the filesystem exceptions. The result is judged by the second is_directory,
  // so a folder that another process created in the meantime is accepted.
  std::error_code ec;
  if (!fs::is_directory(pasta, ec)) {
    // Only this folder holds the backups' card payments: it is kept to the program's user.
    if (fs::create_directories(pasta, ec)) ::chmod(pasta.c_str(), 0700);
    if (!fs::is_directory(pasta, ec)) throw EDAZoTEFDErro("Diretório de Backup não existente:\r\n" + pasta);
  }

  if (GP != gpNenhum) {
    SetGPAtual(GP);
    TDAZoTEFDClass& tef = TEF();
    try {
      tef.SetInicializado(true);
      // Set after the initialisation has succeeded, so a failed start does not enable the manager
      // for the loops that activate it or undo its pending transactions.
      tef.Habilitado = true;
    } catch (...) {
      try {
        tef.SetInicializado(false);
      } catch (...) {
        // The first failure is the one the caller needs.
      }
      throw;
    }
    return;
  }

  std::string erros;
  // One manager's failure does not stop the others: each enabled one is tried, the messages are
  // gathered and raised together at the end, and those that did start stay initialised.
  for (int i = 0; i < fTEFList.Count(); ++i) {
    TDAZoTEFDClass& gp = fTEFList.GetObject(i);
    if (!gp.Habilitado) continue;
    try {
      gp.SetInicializado(true);
    } catch (const Exception& e) {
      try {
        gp.SetInicializado(false);
      } catch (...) {
        // Its first failure is collected.
      }
      erros += e.Message() + "\r\n";
    }
  }
  if (!erros.empty()) throw EDAZoTEFDErro(erros);
}

// Naming a kind also makes it the current manager. Habilitado is left as it is, so a later
// Inicializar without a kind starts the enabled managers again.
void TDAZoTEFD::DesInicializar(TDAZoTEFDTipo GP) {
  if (GP != gpNenhum) {
    SetGPAtual(GP);
    TEF().SetInicializado(false);
    return;
  }
  for (int i = 0; i < fTEFList.Count(); ++i) {
    TDAZoTEFDClass& gp = fTEFList.GetObject(i);
    if (gp.Habilitado) gp.SetInicializado(false);
  }
}

bool TDAZoTEFD::Inicializado(TDAZoTEFDTipo GP) {
  // The question has a side effect: asking about a kind selects it, and the requests that follow
  // go to that manager.
  if (GP != gpNenhum) SetGPAtual(GP);
  return fTEF && fTEF->Inicializado();
}

void TDAZoTEFD::AtivarGP(TDAZoTEFDTipo GP) {
  if (GP != gpNenhum) {
    SetGPAtual(GP);
    TEF().AtivarGP();
    return;
  }
  for (int i = 0; i < fTEFList.Count(); ++i) {
    TDAZoTEFDClass& gp = fTEFList.GetObject(i);
    if (gp.Habilitado) gp.AtivarGP();
  }
}

bool TDAZoTEFD::ATV(TDAZoTEFDTipo GP) {
  if (GP != gpNenhum) SetGPAtual(GP);
  return TEFInicializado().ATV();
}

bool TDAZoTEFD::ADM(TDAZoTEFDTipo GP) {
  if (GP != gpNenhum) SetGPAtual(GP);
  return TEFInicializado().ADM();
}

// Unlike ATV and ADM this takes no kind, so the caller must have selected the manager beforehand.
// The same holds for the other requests below.
bool TDAZoTEFD::CRT(double Valor, const std::string& IndiceFPG_ECF, const std::string& DocumentoVinculado, int Moeda) {
  return TEFInicializado().CRT(Valor, IndiceFPG_ECF, DocumentoVinculado, Moeda);
}

bool TDAZoTEFD::CHQ(double Valor, const std::string& IndiceFPG_ECF, const std::string& DocumentoVinculado,
                    const std::string& CMC7, char TipoPessoa, const std::string& DocumentoPessoa,
                    TDateTime DataCheque, const std::string& Banco, const std::string& Agencia,
                    const std::string& AgenciaDC, const std::string& Conta, const std::string& ContaDC,
                    const std::string& Cheque, const std::string& ChequeDC, const std::string& Compensacao) {
  return TEFInicializado().CHQ(Valor, IndiceFPG_ECF, DocumentoVinculado, CMC7, TipoPessoa, DocumentoPessoa,
                               DataCheque, Banco, Agencia, AgenciaDC, Conta, ContaDC, Cheque, ChequeDC, Compensacao);
}

bool TDAZoTEFD::CNC(const std::string& Rede, const std::string& NSU, TDateTime DataHoraTransacao, double Valor,
                    const std::string& CodigoAutorizacaoTransacao) {
  return TEFInicializado().CNC(Rede, NSU, DataHoraTransacao, Valor, CodigoAutorizacaoTransacao);
}

void TDAZoTEFD::CNF(const std::string& Rede, const std::string& NSU, const std::string& Finalizacao,
                    const std::string& DocumentoVinculado) {
  TEFInicializado().CNF(Rede, NSU, Finalizacao, DocumentoVinculado);
}

void TDAZoTEFD::NCN(const std::string& Rede, const std::string& NSU, const std::string& Finalizacao, double Valor,
                    const std::string& DocumentoVinculado) {
  TEFInicializado().NCN(Rede, NSU, Finalizacao, Valor, DocumentoVinculado);
}

bool TDAZoTEFD::PRE(double Valor, const std::string& DocumentoVinculado, int Moeda) {
  return TEFInicializado().PRE(Valor, DocumentoVinculado, Moeda);
}

bool TDAZoTEFD::CDP(const std::string& EntidadeCliente, std::string& Resposta) {
  // Emptied before the initialisation check, so the caller does not find an older reply after an
  // exception.
  Resposta.clear();
  return TEFInicializado().CDP(EntidadeCliente, Resposta);
}

void TDAZoTEFD::ExibirMensagemPinPad(const std::string& MsgPinPad) { TEFInicializado().ExibirMensagemPinPad(MsgPinPad); }

// ---- Settling the pending answers ----

void TDAZoTEFD::CancelarTransacoesPendentes() {
  try {
    for (int i = 0; i < fTEFList.Count(); ++i) {
      TDAZoTEFDClass& gp = fTEFList.GetObject(i);
      if (gp.Habilitado) gp.CancelarTransacoesPendentesClass();
    }
  } catch (...) {
    // The list is emptied on failure too, so these answers cannot be counted into the payments of
    // the next receipt.
    fRespostasPendentes.Clear();
    throw;
  }
  fRespostasPendentes.Clear();
}

void TDAZoTEFD::ConfirmarTransacoesPendentes(bool ApagarRespostasPendentes) {
  GravaLog("ConfirmarTransacoesPendentes");
  PercorrerPendentes([&](TDAZoTEFDResp& resp) {
    // The flag makes the step repeatable. If the CNF goes out and deleting a file then fails,
    // PercorrerPendentes runs the step again, finds the flag set and goes on with the files
    // without confirming twice. TEF() is the right manager here because the walk has just selected
    // it.
    if (!resp.CNFEnviado()) {
      TEF().CNF(resp.Rede, resp.NSU, resp.Finalizacao, resp.DocumentoVinculado);
      resp.SetCNFEnviado(true);
    }
    if (ApagarRespostasPendentes) {
      // The files go only after the confirmation, so a program stopped in between still finds the
      // transaction on disk at the next start.
      ApagarArquivoVerificando(resp.ArqRespPendente);
      ApagarArquivoVerificando(resp.ArqBackup());
    }
  });
  try {
    // The handler receives the list still filled, which is why it is emptied afterwards. When the
    // handler raises, the list is emptied as well if the files were to be deleted, as its answers
    // no longer have any.
    if (fRespostasPendentes.Count() > 0 && OnDepoisConfirmarTransacoes) OnDepoisConfirmarTransacoes(fRespostasPendentes);
  } catch (...) {
    if (ApagarRespostasPendentes) fRespostasPendentes.Clear();
    throw;
  }
  if (ApagarRespostasPendentes) fRespostasPendentes.Clear();
}

// Sends no confirmation: it is for answers already confirmed, such as those confirmed before their
// receipts were printed.
void TDAZoTEFD::ApagarRespostasPendentes() {
  GravaLog("ApagarRespostasPendentes");
  PercorrerPendentes([](TDAZoTEFDResp& resp) {
    ApagarArquivoVerificando(resp.ArqRespPendente);
    ApagarArquivoVerificando(resp.ArqBackup());
  });
  fRespostasPendentes.Clear();
}

// The index moves on only after a success, so a failing answer is tried again until
// kTentativasTEFD failures in a row; then the operator is told and the walk goes on with the next
// one. Passo may therefore run several times for one answer and must bear repetition.
void TDAZoTEFD::PercorrerPendentes(const std::function<void(TDAZoTEFDResp&)>& Passo) {
  int falhas = 0;
  for (int i = 0; i < fRespostasPendentes.Count();) {
    try {
      TDAZoTEFDResp& resp = fRespostasPendentes.Item(i);
      // Answers of different managers can wait together, so each is handled by its own.
      SetGPAtual(resp.TipoGP);
      Passo(resp);
      ++i;
      falhas = 0;
    } catch (const std::exception& e) {
      if (++falhas >= kTentativasTEFD) {
        AvisarPendenciaNaoResolvida("NSU: " + fRespostasPendentes[i].NSU, e.what());
        ++i;
        falhas = 0;
      }
    }
  }
}

// Answers with the same payment index and the same order are paid as one. With order 0 throughout,
// 50.00 and 30.00 under "03" and 20.00 under "04" give two groups, of 80.00 and 20.00.
void TDAZoTEFD::AgruparRespostasPendentes(TDAZoTEFDArrayGrupoRespostasPendentes& Grupo) {
  Grupo.clear();
  for (int i = 0; i < fRespostasPendentes.Count(); ++i) {
    const TDAZoTEFDResp& resp = fRespostasPendentes.Item(i);
    auto it = std::find_if(Grupo.begin(), Grupo.end(), [&](const TDAZoTEFDGrupoRespostaPendente& g) {
      return g.IndiceFPG_ECF == resp.IndiceFPG_ECF() && g.OrdemPagamento == resp.OrdemPagamento();
    });
    // The iterator is taken again from insert, as growing the vector can invalidate the old one.
    if (it == Grupo.end()) it = Grupo.insert(Grupo.end(), {resp.IndiceFPG_ECF(), resp.OrdemPagamento(), 0});
    it->Total += resp.ValorTotal;
  }
  // Bubble sort: only a strictly smaller order moves forward, so equal orders keep their first-seen order.
  for (size_t fim = Grupo.size(); fim > 1; --fim) {
    bool trocou = false;
    for (size_t j = 0; j + 1 < fim; ++j) {
      if (Grupo[j + 1].OrdemPagamento < Grupo[j].OrdemPagamento) {
        std::swap(Grupo[j], Grupo[j + 1]);
        trocou = true;
      }
    }
    // A pass without a swap means the rest is in order. Orders 3, 1, 2 become 1, 2, 3 in the first
    // pass, and the second one stops here.
    if (!trocou) break;
  }
}

void TDAZoTEFD::RemoverMensagens(bool& MsgExibida) {
  if (!MsgExibida) return;
  // Cleared before the events: if a handler raises, the catch block of ImprimirPassagem calls this
  // again and must find nothing left to remove.
  MsgExibida = false;
  DoExibeMsg(opmRemoverMsgOperador, "");
  DoExibeMsg(opmRemoverMsgCliente, "");
}

// One attempt at printing the copies, either in a linked receipt for each payment order or in a
// single management report. Gerencial belongs to the caller: once it is switched on here, a retry
// prints everything as a report. MsgAutenticacao can return filled, for the caller to show.
void TDAZoTEFD::ImprimirPassagem(bool& Gerencial, const TDAZoTEFDArrayGrupoRespostasPendentes& Grupo,
                                 std::string& MsgAutenticacao) {
  bool msgExibida = false;
  const int total = fRespostasPendentes.Count();

  // One answer's copies; abrir opens the linked receipt or report before the first copy.
  auto imprimir = [&](int j, TDAZoTEFDTipoRelatorio tipo, const std::function<void(TDAZoTEFDResp&)>& abrir) {
    TDAZoTEFDResp& resp = fRespostasPendentes.Item(j);
    SetGPAtual(resp.TipoGP);
    const TDateTime inicio = Now();
    int vias = TEF().NumVias();
    // The images limit the copies, and the test of the first image comes last so that it wins.
    // With NumVias at 2, a missing second image gives 1 copy, and a missing first image gives 0
    // whatever the second holds.
    if (resp.ImagemComprovante2aVia.empty()) vias = 1;
    if (resp.ImagemComprovante1aVia.empty()) vias = 0;
    // With nothing to print, the texts are shown in a message that waits for OK. Otherwise they
    // stay on screen during the printing and are removed after it.
    if (vias == 0) {
      const std::string& op = resp.TextoEspecialOperador;
      if (!(op + resp.TextoEspecialCliente).empty())
        DoExibeMsg(opmOK, op + (op.empty() ? "" : "\r\n\r\n") + resp.TextoEspecialCliente);
    } else {
      if (!resp.TextoEspecialOperador.empty()) {
        msgExibida = true;
        DoExibeMsg(opmExibirMsgOperador, resp.TextoEspecialOperador);
      }
      if (!resp.TextoEspecialCliente.empty()) {
        msgExibida = true;
        DoExibeMsg(opmExibirMsgCliente, resp.TextoEspecialCliente);
      }
      abrir(resp);
    }
    for (int via = 1; via <= vias; ++via) {
      ECFImprimeVia(tipo, via, via == 1 ? resp.ImagemComprovante1aVia : resp.ImagemComprovante2aVia);
      // No feed and no tear prompt after the last copy of the last answer. Two answers of two
      // copies each, printed in list order, prompt after the first three copies.
      if (via < vias || j < total - 1) {
        ComandarECF(opePulaLinhas);
        DoExibeMsg(opmDestaqueVia, "Destaque a " + std::to_string(via) + "ª Via");
      }
    }
    if (msgExibida) {
      // Counted from before the document was opened, so a slow printing uses up the minimum time
      // and adds no wait.
      AguardarTempoMinimoDeExibicao(inicio);
      RemoverMensagens(msgExibida);
    }
    if (ExibirMsgAutenticacao && !resp.Autenticacao.empty())
      MsgAutenticacao = "Favor anotar no verso do Cheque:\r\n" + resp.Autenticacao;
    // The note of the last answer is not shown here: it goes back to the caller, which shows it
    // once the keyboard is released.
    if (j < total - 1 && !MsgAutenticacao.empty()) {
      DoExibeMsg(opmOK, MsgAutenticacao);
      MsgAutenticacao.clear();
    }
  };

  try {
    if (!Gerencial) {
      int ultimaOrdem = -1;
      bool relatorioAberto = false;
      for (const TDAZoTEFDGrupoRespostaPendente& grupo : Grupo) {
        // Cheques meant for the report carry order 999. The groups are sorted by order, so they
        // come last, and the switch to the report does not touch the linked receipts printed
        // before.
        if (grupo.OrdemPagamento > 998) Gerencial = true;
        for (int j = 0; j < total; ++j) {
          if (fRespostasPendentes.Item(j).OrdemPagamento() != grupo.OrdemPagamento) continue;
          imprimir(j, Gerencial ? trGerencial : trVinculado, [&](TDAZoTEFDResp& resp) {
            // Answers of the same order share one document. The first with copies to print opens
            // it, for the total of the group and not for its own value.
            if (resp.OrdemPagamento() == ultimaOrdem) return;
            ultimaOrdem = resp.OrdemPagamento();
            if (Gerencial) {
              ComandarECF(opeAbreGerencial);
              relatorioAberto = true;
            } else {
              ECFAbreVinculado(resp.DocumentoVinculado, grupo.IndiceFPG_ECF, grupo.Total);
            }
          });
        }
        if (ultimaOrdem >= 0) {
          if (relatorioAberto) {
            ComandarECF(opeFechaGerencial);
            relatorioAberto = false;
          } else {
            ComandarECF(opeFechaVinculado);
          }
        }
      }
    } else {
      // An earlier attempt may have stopped with a receipt or report open, so that is closed
      // first. A printer still not free raises the printer exception, which brings the retry
      // question again.
      const char estado = EstadoECF();
      if (estado == 'C')
        ComandarECF(opeFechaVinculado);
      else if (estado == 'G' || estado == 'R')
        ComandarECF(opeFechaGerencial);
      if (EstadoECF() != 'L') throw EDAZoTEFDECF("ECF não está LIVRE");
      bool relatorioAberto = false;
      for (int j = 0; j < total; ++j) {
        imprimir(j, trGerencial, [&](TDAZoTEFDResp&) {
          // One report holds the copies of all the answers. It is opened by the first that has
          // something to print, so with no copies none is opened or closed.
          if (relatorioAberto) return;
          ComandarECF(opeAbreGerencial);
          relatorioAberto = true;
        });
      }
      if (relatorioAberto) ComandarECF(opeFechaGerencial);
    }
  } catch (...) {
    RemoverMensagens(msgExibida);
    throw;
  }
  RemoverMensagens(msgExibida);
}

void TDAZoTEFD::ImprimirTransacoesPendentes() {
  if (fRespostasPendentes.Count() == 0) return;
  GravaLog("ImprimirTransacoesPendentes");
  // Brings the printer to free before any copy: a linked receipt or a report is closed, and a sale
  // still open goes through FinalizarCupom, which leaves the input blocked because printing
  // follows.
  const char estado = EstadoECF();
  if (estado != 'L') {
    if (estado == 'C')
      ComandarECF(opeFechaVinculado);
    else if (estado == 'G' || estado == 'R')
      ComandarECF(opeFechaGerencial);
    else if (estado == 'N' || estado == 'P' || estado == 'V')
      FinalizarCupom(false);
    if (EstadoECF() != 'L') throw EDAZoTEFDECF("ECF não está LIVRE");
  }

  // The list and the files are kept, as the copies still have to be printed from them. From here
  // on a printing failure no longer undoes the payments.
  if (ConfirmarAntesDosComprovantes) ConfirmarTransacoesPendentes(false);

  TDAZoTEFDArrayGrupoRespostasPendentes grupo;
  // Has to follow FinalizarCupom, which gives the answers the order numbers they are grouped by.
  AgruparRespostasPendentes(grupo);
  BloquearMouseTeclado(true);
  bool gerencial = false;
  bool impressaoOk = false;
  std::string msgAutenticacao;
  try {
    for (;;) {
      try {
        ImprimirPassagem(gerencial, grupo, msgAutenticacao);
        impressaoOk = true;
      } catch (const EDAZoTEFDECF&) {
        impressaoOk = false;
      }
      if (impressaoOk) break;
      if (DoExibeMsg(opmYesNo, "Erro na impressão.\r\nDeseja tentar novamente ?") != IDYES) break;
      // The retry starts again from the first answer, and as a management report, which does not
      // depend on the receipt of the sale.
      gerencial = true;
    }

    // Three endings. Payments confirmed beforehand only lose their files, whether or not the
    // printing worked. Payments printed but not yet confirmed are confirmed now. Payments neither
    // confirmed nor printed are undone together with the receipt.
    if (ConfirmarAntesDosComprovantes || impressaoOk) {
      if (ConfirmarAntesDosComprovantes)
        ApagarRespostasPendentes();
      else
        ConfirmarTransacoesPendentes(true);
    } else {
      try {
        ComandarECF(opeCancelaCupom);
      } catch (...) {
        // The undo below is what matters.
      }
      CancelarTransacoesPendentes();
    }
  } catch (...) {
    // An error must not leave the operator with a blocked keyboard, so the input is released
    // before the exception goes on.
    BloquearMouseTeclado(false);
    fRespostasPendentes.Clear();
    throw;
  }
  BloquearMouseTeclado(false);
  if (!msgAutenticacao.empty()) DoExibeMsg(opmOK, msgAutenticacao);
  fRespostasPendentes.Clear();
}

// Reads the printer's state, gives the command of that stage and reads again until the printer is
// free. A printer failure asks for a retry, which starts over from the state found then. A refused
// retry, or a failure of another kind, undoes the pending payments.
void TDAZoTEFD::FinalizarCupom(bool DesbloquearMouseTecladoNoTermino) {
  GravaLog(std::string("FinalizarCupom") + (DesbloquearMouseTecladoNoTermino ? ", DesbloquearMouseTecladoNoTermino" : ""));
  bool ok = false;
  try {
    while (!ok) {
      try {
        BloquearMouseTeclado(true);
        char simulado = 'N';
        char estado = EstadoECF();
        const bool naoFiscal = estado == 'N';
        int etapas = 0;
        while (estado != 'L') {
          if (estado == 'O') throw EDAZoTEFDECF("Erro ao obter Estado do ECF");
          // Counted anew in each attempt: nine stages may run, and the tenth raises.
          if (++etapas > kMaxEtapasCupom) throw EDAZoTEFDECF("ECF não finalizou o cupom");
          if (naoFiscal) {
            // The printer reports "N" for the whole of a non-fiscal receipt, so its stages are
            // played in turn: the first round acts as "V", the second as "P", the third as "N".
            // The real state is still read after each one and ends the loop when it is "L". For a
            // fiscal receipt simulado stays at "N", so the handler below passes its failures on.
            simulado = simulado == 'N' ? 'V' : simulado == 'V' ? 'P' : 'N';
            estado = simulado;
          }
          bool fim = false;
          try {
            // A subtotal of zero or less closes the receipt. Above zero it is not closed here:
            // with nothing left to pay the loop ends, otherwise the payments are printed and a
            // subtotal still above zero ends it too. Ending through fim counts as success although
            // the printer is not free. An unreadable subtotal raises, while an unreadable amount
            // to pay counts as zero.
            auto fechar = [&] {
              if (InfoECFAsDouble(ineSubTotal, kValorInvalido) > 0) {
                if (InfoECFAsDouble(ineTotalAPagar, 0) <= 0) {
                  fim = true;
                } else {
                  ComandarECF(opeImprimePagamentos);
                  if (InfoECFAsDouble(ineSubTotal, kValorInvalido) > 0) fim = true;
                }
              } else {
                ComandarECF(opeFechaCupom);
              }
            };
            if (estado == 'V') {
              ECFSubtotaliza(fRespostasPendentes.TotalDesconto());
            } else if (estado == 'P') {
              if (!fAutoEfetuarPagamento) {
                TDAZoTEFDArrayGrupoRespostasPendentes grupo;
                AgruparRespostasPendentes(grupo);
                int ordem = 0;
                for (const TDAZoTEFDGrupoRespostaPendente& g : grupo) {
                  // A number other than zero marks a group registered in an earlier round or
                  // attempt. It is skipped, so a retry does not pay it twice. Two new groups of
                  // 80.00 and 20.00 get the orders 1 and 2.
                  if (g.OrdemPagamento != 0) {
                    ordem = g.OrdemPagamento;
                    continue;
                  }
                  ++ordem;
                  // Nothing is registered once the receipt has no subtotal left, but the group
                  // still gets its order number, which the printing of the copies needs.
                  if (InfoECFAsDouble(ineSubTotal, kValorInvalido) > 0 && g.Total > 0)
                    ECFPagamento(g.IndiceFPG_ECF, g.Total);
                  for (int i = 0; i < fRespostasPendentes.Count(); ++i) {
                    TDAZoTEFDResp& resp = fRespostasPendentes.Item(i);
                    if (resp.IndiceFPG_ECF() != g.IndiceFPG_ECF) continue;
                    // A cheque for the report takes 999, above the 998 that ImprimirPassagem
                    // tests, and gives its number back. With one cheque first and a card after it,
                    // the cheque gets 999 and the card gets 1.
                    if (resp.Header() == "CHQ" && CHQEmGerencial) {
                      resp.SetOrdemPagamento(999);
                      --ordem;
                    } else {
                      resp.SetOrdemPagamento(ordem);
                    }
                  }
                }
              }
              fechar();
            } else if (estado == 'N') {
              fechar();
            } else {
              // Not a printer exception, so there is no retry question: the payments are undone
              // and the caller gets the error.
              throw EDAZoTEFDErro("ECF deve estar em Venda ou Pagamento");
            }
          } catch (...) {
            // The simulated stages of a non-fiscal receipt may fail on a printer that has no such stage.
            if (simulado != 'V' && simulado != 'P') throw;
          }
          if (fim) break;
          estado = EstadoECF();
        }
        ok = true;
      } catch (const EDAZoTEFDECF&) {
        ok = false;
      } catch (...) {
        if (DesbloquearMouseTecladoNoTermino) BloquearMouseTeclado(false);
        throw;
      }
      // Released before the question is asked. A retry blocks the input again at the top of its
      // attempt.
      if (DesbloquearMouseTecladoNoTermino) BloquearMouseTeclado(false);
      if (!ok && DoExibeMsg(opmYesNo, "Erro na impressão.\r\nDeseja tentar novamente ?") != IDYES) {
        try {
          ComandarECF(opeCancelaCupom);
        } catch (...) {
          // The payments are undone below.
        }
        break;
      }
    }
  } catch (...) {
    // Undone before the exception goes on, so the caller does not receive an error with payments
    // still pending.
    CancelarTransacoesPendentes();
    throw;
  }
  if (!ok) CancelarTransacoesPendentes();
}

// ---- Fiscal printer ----

std::string TDAZoTEFD::InfoECFAsString(TDAZoTEFDInfoECF Operacao) {
  GravaLog("InfoECF: " + NomeInfoECF(Operacao));
  if (!OnInfoECF) throw EDAZoTEFDErro("Evento \"OnInfoECF\" não programado");
  std::string retorno;
  int vazias = 0;
  while (retorno.empty()) {
    try {
      OnInfoECF(Operacao, retorno);
    } catch (const Exception& e) {
      // An exception from the handler leaves the choice to the operator, who can go on as often as
      // wanted. Only empty replies are counted, and they give up after kTentativasTEFD in total.
      // Both ways out raise the printer exception.
      GravaLog(NomeGP() + "   Erro: " + e.Message());
      if (DoExibeMsg(opmYesNo, "Impressora não responde.\r\nDeseja continuar ?") != IDYES)
        throw EDAZoTEFDECF(e.Message());
      // The handler may have filled part of the text before it raised, and that would end the loop
      // as a reply.
      retorno.clear();
      continue;
    }
    if (retorno.empty() && ++vazias >= kTentativasTEFD) {
      GravaLog(NomeGP() + "   Erro: " + NomeInfoECF(Operacao) + " sem resposta");
      throw EDAZoTEFDECF("Impressora não responde.");
    }
  }
  GravaLog("    Ret: " + retorno);
  return retorno;
}

double TDAZoTEFD::InfoECFAsDouble(TDAZoTEFDInfoECF Operacao, double DefaultValue) {
  const double valor = ArredondarTEFD(TextoParaFloatPadrao(InfoECFAsString(Operacao), DefaultValue));
  // Only callers that passed kValorInvalido get the exception. With another default, such as 0, a
  // text that is not a number simply gives that default.
  if (valor == kValorInvalido)
    throw EDAZoTEFDErro("Erro na conversão do Valor Retornado de: OnInfoECF( " + NomeInfoECF(Operacao) + ")");
  return valor;
}

char TDAZoTEFD::EstadoECF() {
  const std::string letra = UpperCase(PreencherDireita(InfoECFAsString(ineEstadoECF), 1, U' '));
  // Only the first letter counts, in either case, so "livre" is read as "L". A letter outside the
  // list is treated as a printer failure.
  const char estado = letra.empty() ? ' ' : letra[0];
  if (std::string("CGLNOPRV").find(estado) == std::string::npos)
    throw EDAZoTEFDECF(
        "Retorno de \"OnInfoEcf( ineEstadoECF, Retorno )\" deve ser:\r\n"
        "\"L\" = Livre\r\n"
        "\"V\" = Venda de Itens\r\n"
        "\"P\" - Pagamento (ou SubTotal efetuado)\r\n"
        "\"C\" ou \"R\" - CDC ou Cupom Vinculado\r\n"
        "\"G\" ou \"R\" - Relatório Gerencial\r\n"
        "\"N\" - Recebimento Não Fiscal\r\n"
        "\"O\" - Outro");
  return estado;
}

int TDAZoTEFD::ComandarECF(TDAZoTEFDOperacaoECF Operacao) {
  const std::string nome = NomeOperacaoECF(Operacao);
  GravaLog(NomeGP() + " ComandarECF: Oper: " + nome);
  // Starts at -1 so that a missing handler, or one that leaves it alone, is told apart from a
  // failure: below zero means not handled, zero failed, above zero done. The methods below that
  // command the printer follow the same convention.
  int retorno = -1;
  if (OnComandaECF) OnComandaECF(Operacao, Resp(), retorno);
  if (retorno < 0) throw EDAZoTEFDECF("Operação [" + nome + "] não tratada em \"OnComandaECF\"");
  if (retorno == 0) throw EDAZoTEFDECF("Erro ao executar Operação: [" + nome + "]");
  return retorno;
}

int TDAZoTEFD::ECFSubtotaliza(double DescAcres) {
  GravaLog(NomeGP() + " ECFSubtotaliza: DescAcres: " + Formatar2(DescAcres));
  // Without the specific event the plain subtotal operation is used, and the discount is not
  // passed on. With it, the payments are printed right after the subtotal.
  if (!OnComandaECFSubtotaliza) return ComandarECF(opeSubTotalizaCupom);
  int retorno = -1;
  OnComandaECFSubtotaliza(DescAcres, retorno);
  if (retorno < 0) throw EDAZoTEFDECF("\"OnComandaECFSubtotaliza\" não tratada");
  if (retorno == 0) throw EDAZoTEFDECF("Erro ao executar \"OnComandaECFSubtotaliza\"");
  ComandarECF(opeImprimePagamentos);
  return retorno;
}

int TDAZoTEFD::ECFPagamento(const std::string& Indice, double Valor) {
  GravaLog(NomeGP() + " ECFPagamento: Indice: " + Indice + " Valor: " + Formatar2(Valor));
  int retorno = -1;
  if (OnComandaECFPagamento) OnComandaECFPagamento(Indice, Valor, retorno);
  if (retorno < 0) throw EDAZoTEFDECF("\"OnComandaECFPagamento\" não tratada");
  if (retorno == 0) throw EDAZoTEFDECF("Erro ao executar \"OnComandaECFPagamento\"");
  return retorno;
}

int TDAZoTEFD::ECFAbreVinculado(const std::string& COO, const std::string& Indice, double Valor) {
  GravaLog(NomeGP() + " ECFAbreVinculado: COO: " + COO + " Indice: " + Indice + " Valor: " + Formatar2(Valor));
  int retorno = -1;
  if (OnComandaECFAbreVinculado) OnComandaECFAbreVinculado(COO, Indice, Valor, retorno);
  if (retorno < 0) throw EDAZoTEFDECF("\"OnComandaECFAbreVinculado\" não tratado");
  if (retorno == 0) throw EDAZoTEFDECF("Erro ao executar \"OnComandaECFAbreVinculado\"");
  return retorno;
}

int TDAZoTEFD::ECFImprimeVia(TDAZoTEFDTipoRelatorio TipoRelatorio, int Via,
                             const std::vector<std::string>& ImagemComprovante) {
  GravaLog(NomeGP() + " ECFImprimeVia: " + NomeTipoRelatorio(TipoRelatorio) + " Via: " + std::to_string(Via));
  int retorno = -1;
  if (OnComandaECFImprimeVia) OnComandaECFImprimeVia(TipoRelatorio, Via, ImagemComprovante, retorno);
  if (retorno < 0) throw EDAZoTEFDECF("\"OnComandaECFImprimeVia\" não tratado");
  if (retorno == 0) throw EDAZoTEFDECF("Erro ao executar \"OnComandaECFImprimeVia\"");
  return retorno;
}

// ---- Messages ----

TModalResult TDAZoTEFD::DoExibeMsg(TDAZoTEFDOperacaoMensagem Operacao, const std::string& Mensagem,
                                   bool ManterTempoMinimo) {
  GravaLog(NomeGP() + " DoExibeMsg: Oper: " + NomeOperacaoMensagem(Operacao) + " Mensagem: " + Mensagem);
  // Customer and operator messages keep separate times, so one does not wait for the other. The
  // reference selects which of the two is read here and set again at the end; operations other
  // than showing a customer message use the operator's.
  TDateTime& inicio =
      Operacao == opmExibirMsgCliente ? fTempoInicialMensagemCliente : fTempoInicialMensagemOperador;
  if (inicio > 0) AguardarTempoMinimoDeExibicao(inicio);
  if (Operacao == opmOK || Operacao == opmYesNo || Operacao == opmDestaqueVia) RestaurarFocoAplicacao();

  // A message that needs an answer cannot be answered with the input blocked. The decision is kept
  // in a local because releasing the input changes fTecladoBloqueado, and the block returns even
  // when the handler raises.
  const bool destravar = fTecladoBloqueado && (Operacao == opmOK || Operacao == opmYesNo);
  if (destravar) BloquearMouseTeclado(false);
  TModalResult resultado = 0;
  try {
    if (OnExibeMsg) OnExibeMsg(Operacao, Mensagem, resultado);
  } catch (...) {
    if (destravar) BloquearMouseTeclado(true);
    throw;
  }
  if (destravar) BloquearMouseTeclado(true);
  // Zero lets the next message replace this one at once. A time makes it wait until this one has
  // been shown for the minimum.
  inicio = ManterTempoMinimo ? Now() : 0;
  return resultado;
}

void TDAZoTEFD::DoExibeQRCode(const std::string& Dados) {
  if (OnExibeQRCode)
    OnExibeQRCode(Dados);
  else
    DoExibeMsg(opmExibirMsgCliente, "QRCODE=" + Dados, false);
}

void TDAZoTEFD::AguardarTempoMinimoDeExibicao(TDateTime Inicio) {
  // Returns at once when the time has already passed. With a minimum of 5 seconds and a message
  // shown 2 seconds ago, it polls for about 3 more, handling window messages so that the program
  // keeps responding.
  for (int segundos = SegundosDesde(Inicio); segundos < EsperaMinimaMensagemFinal; segundos = SegundosDesde(Inicio)) {
    GravaLog(NomeGP() + " AguardarTempoMinimoDeExibicao: " + std::to_string(segundos) + " segundos");
    bool interromper = false;  // not honoured: the message keeps its time
    if (OnAguardaResp) OnAguardaResp("TempoMinimoMensagemFinal", segundos, interromper);
    Sleep(fEsperaSleep);
    ProcessarMensagens();
  }
}

// ---- Input and focus ----

void TDAZoTEFD::BloquearMouseTeclado(bool Bloqueia) {
  // Records the request even when the host's handler does the blocking, as DoExibeMsg relies on it
  // to know whether to release the input.
  fTecladoBloqueado = Bloqueia;
  GravaLog(std::string("BloquearMouseTeclado: ") + (Bloqueia ? "SIM" : "NAO"));
  bool tratado = false;
  if (OnBloqueiaMouseTeclado) OnBloqueiaMouseTeclado(Bloqueia, tratado);
  // Keys typed during the block are thrown away before the input is released, so they cannot
  // answer the next question by accident.
  if (!Bloqueia) LimparTeclado();
  if (!tratado) EntradaTEFD().BloquearEntrada(Bloqueia);
}

void TDAZoTEFD::LimparTeclado() {
  bool tratado = false;
  if (OnLimpaTeclado) OnLimpaTeclado(tratado);
  if (tratado) return;
  try {
    EntradaTEFD().DescartarTeclas();
  } catch (...) {
    // Keys left in the queue do no harm.
  }
}

void TDAZoTEFD::RestaurarFocoAplicacao() {
  bool tratado = false;
  // A handler that sets tratado replaces the built-in action, as in the other input events.
  if (OnRestauraFocoAplicacao) OnRestauraFocoAplicacao(tratado);
  if (!tratado) EntradaTEFD().TrazerAplicacaoParaFrente();
}

// ---- Log ----

void TDAZoTEFD::GravaLog(const std::string& AString, bool Traduz) {
  // The current manager writes with its own ArqLOG, which may differ from the common file used
  // when there is none.
  if (fTEF)
    fTEF->GravaLog(AString, Traduz);
  else
    GravarLinhaLog(fArqLOG, AString, Traduz);
}

void TDAZoTEFD::GravarLinhaLog(const std::string& ArqLOG, const std::string& AString, bool Traduz) {
  const std::string texto = Traduz ? TraduzirControles(AString) : AString;
  bool tratado = false;
  // The host sees each line even when no file is set, and can keep it out of the file by setting
  // tratado.
  if (OnGravarLog) OnGravarLog(fGPAtual, texto, tratado);
  if (tratado || ArqLOG.empty()) return;
  try {
    GravarTextoArquivo(ArqLOG, "-- " + CarimboLog(Now()) + " - " + texto, true, true, false);
  } catch (...) {
    // A log that cannot be written never stops a payment.
  }
}

void TDAZoTEFD::AvisarPendenciaNaoResolvida(const std::string& Item, const std::string& Erro) {
  // Logged before the message is shown, so the trace exists even if the handler of the message
  // raises.
  GravaLog(NomeGP() + " Pendência TEF não resolvida após " + std::to_string(kTentativasTEFD) +
           " tentativas: " + Item + " - " + Erro);
  DoExibeMsg(opmOK, "Não foi possível concluir a Transação TEF pendente:\r\n" + Item + "\r\n" + Erro +
                        "\r\nEla será tratada na próxima inicialização.");
}
