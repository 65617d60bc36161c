/*
 * Feeds the radar table from the distribution service and carries the recipient's events back to
 * SEFAZ. VerificarNotas drives the daily path: service check, certificate, ConsultarDistribuicao,
 * then acknowledgement in batches, with one commit after the fetch and another after the status
 * change. The list, the download and the operator's events run on their own over the same
 * connection and emitter. ServicoDisponivel is the common gate before a request, and a status
 * window is closed before an error box opens.
 */
#include "inbound/radar_nfe.h"

#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

#include "base/dialogs.h"
#include "database/sql_helpers.h"
#include "emission/emissor_nfe.h"
#include "inbound/download_xml.h"
#include "inbound/nfe_radar_blo.h"
#include "platform/db/query.h"
#include "platform/rtl/calendar_month.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"

namespace inbound {

// Confirmation and rejection leave PedeJustificativa at its default of false, so Manifestar sends
// them with an empty justification.
const TManifestoRadar kConfirmarNFe{"Deseja confimar a NFe?", teManifDestConfirmacao, "NFe confirmada com sucesso.",
                                    "Erro ao comunicar com o servidor da Sefaz.", "Erro ao confimar NFe"};
const TManifestoRadar kRejeitarNFe{"Deseja rejeitar a NFe?", teManifDestDesconhecimento, "NFe rejeitada com sucesso.",
                                   "Erro ao rejeitar NFe.", "Erro ao rejeitar NFe"};
// The closing true makes Manifestar ask for a text and test it with RecusaJustificativa before
// anything is sent.
const TManifestoRadar kOperacaoNaoRealizada{
    "Deseja informar operação não realizada na NFe?", teManifDestOperNaoRealizada,
    "Informado operação não realizada na NFe com sucesso.", "Erro ao comunicar com o servidor da Sefaz.",
    "Erro ao informar operação não realizada na NFe", true};

namespace {

// Only a key of exactly 44 digits is recorded or sent: it later names files.
bool ChaveValida(const std::string& chave) {
  if (chave.size() != 44) return false;
  for (char c : chave)
    if (c < '0' || c > '9') return false;
  return true;
}

void Erro(const std::string& texto) { Mensagem(texto, kTituloRadar, MB_ICONERROR); }

// The status window closed on every way out of a step that showed it.
struct TStatusAberto {
  bool aberto = false;
  void Mostrar() {
    MostrarStatus(kTituloRadar, "Verificando NFe's emitidas, aguarde um instante.");
    aberto = true;
  }
  // Clears the flag as it closes, so a step may close the window early, before its error box, and
  // the destructor then does nothing.
  void Fechar() {
    if (aberto) FecharStatus();
    aberto = false;
  }
  ~TStatusAberto() { Fechar(); }
};

}  // namespace

std::string TextoSituacao(int cSitDFe) {
  switch (cSitDFe) {
    case 0: return "Emitida";
    case 1: return "Denegada";
    case 2: return "Cancelada";
    case 3: return "Encerrada";
    default: return "";
  }
}

std::string RecusaJustificativa(const std::string& justificativa) {
  // Counts characters, not bytes: "não" counts 3 though it takes 4 bytes in UTF-8. Both limits are
  // accepted, so 15 and 255 pass while 14 and 256 are refused.
  const size_t tamanho = Utf8Length(Trim(justificativa));
  if (tamanho < 15) return "A justificativa deve conter no mínimo 15 caracteres.";
  if (tamanho > 255) return "A justificativa deve conter no máximo 255 caracteres.";
  return "";
}

TRadarNFe::TRadarNFe(db::TConnection& conector, nfe::TEmissorNFe* emissor, std::string motivoSemEmissor)
    : fConector(conector), fEmissor(emissor), fMotivoSemEmissor(std::move(motivoSemEmissor)) {}

// Turns a null emitter into an exception, which the calling action's catch shows in its own box;
// fMotivoSemEmissor goes on a second line when there is one.
nfe::TEmissorNFe& TRadarNFe::Emissor() const {
  if (!fEmissor)
    throw std::runtime_error("Emissor de NF-e não configurado." +
                             (fMotivoSemEmissor.empty() ? std::string() : "\r" + fMotivoSemEmissor));
  return *fEmissor;
}

bool TRadarNFe::ServicoDisponivel() {
  // Stays outside the try: a missing emitter must raise, whereas a failure of the query itself
  // counts as available.
  nfe::TEmissorNFe& emissor = Emissor();
  TReturnBoolean status;
  try {
    status = emissor.ConsultaServico();
  } catch (const std::exception&) {
    return true;  // the fetch or the event says what is wrong
  }
  if (!status.HasError) return true;
  FecharStatus();
  Erro("Erro ao verificar comunicação com o servidor da Sefaz.\r" + status.Mensage);
  return false;
}

bool TRadarNFe::ConsultarDistribuicao(bool Interativo) {
  TStatusAberto status;
  std::string ponto;
  try {
    int64_t nsu = GetConfig("NFE", "ULTNSU", 0, fConector).AsInt64();
    // The daily check passes false because it has already shown the window and queried the
    // service.
    if (Interativo) {
      status.Mostrar();
      if (!ServicoDisponivel()) return false;
    }
    TReturnList<nfe::TresDFe> resposta = Emissor().GetNFeDistribuicao(nsu);
    const std::unique_ptr<std::vector<nfe::TresDFe>> resumos = resposta.Take();
    // ponto is still empty here, so an error answer touches neither the rows nor the NSU.
    if (resposta.HasError) {
      status.Fechar();
      Erro("Erro ao comunicar com o servidor da Sefaz.\r" + resposta.Mensage);
      return false;
    }
    // A failure below takes back the rows this fetch inserted; the notes come again from the same NSU.
    ponto = fConector.Savepoint();
    TNFeRadarBlo radar(fConector);
    TNFeRadarDto* proprio = radar.Registro();
    // Goes from the last summary to the first: with three, i takes 2, 1 and 0. A null list counts
    // as size 0 and skips the loop, yet the NSU is still stored.
    for (size_t i = resumos ? resumos->size() : 0; i-- > 0;) {
      const nfe::TresDFe& resumo = (*resumos)[i];
      if (!ChaveValida(resumo.chDFe)) continue;
      const TReturnBoolean lancada = radar.VerificarNota(resumo.chDFe);
      if (lancada.HasError) throw std::runtime_error(lancada.Mensage);
      if (lancada.Value) continue;
      // A key reported again (its full note after its summary, a fetch repeated) keeps its one row and status.
      std::unique_ptr<TNFeRadarDto> registro = radar.PelaChave(resumo.chDFe);
      if (!registro) {
        registro = std::make_unique<TNFeRadarDto>();
        TNFeRadarDto* novo = registro.get();
        novo->ChDFe->SetValue(resumo.chDFe);
        novo->CNPJCPF->SetValue(resumo.CNPJCPF);
        novo->xNome->SetValue(resumo.xNome);
        novo->IE->SetValue(resumo.IE);
        novo->DhEmi->SetValue(resumo.dhEmi);
        novo->TpNF->SetValue(resumo.tpNF == tnEntrada ? 0 : 1);
        novo->DigVal->SetValue(resumo.digVal);
        novo->DhRecbto->SetValue(resumo.dhRecbto);
        novo->Situacao->SetValue("P");
      }
      // These three are refreshed on existing rows too, so a changed situation shows up while the
      // row keeps its status.
      registro->vNF->SetValue(resumo.vNF);
      registro->nProt->SetValue(resumo.nProt);
      registro->cSitDFe->SetValue(static_cast<int32_t>(resumo.cSitDFe));
      radar.SetDto(registro.get());
      const TReturnBoolean gravado = radar.Post();
      // The radar gets its own record back before the error test, because registro is destroyed
      // when this pass ends, also when the throw ends it.
      radar.SetDto(proprio);
      if (gravado.HasError) throw std::runtime_error(gravado.Mensage);
    }
    // Written inside the savepoint, so the NSU and the rows stand or fall together.
    SetConfig("NFE", "ULTNSU", Variant(nsu), fConector, false);
    fConector.ReleaseSavepoint(ponto);
    // A released savepoint cannot be rolled back to; the empty name tells the catch so if Commit
    // raises.
    ponto.clear();
    fConector.Commit();
    return true;
  } catch (const std::exception& e) {
    if (!ponto.empty()) {
      try {
        fConector.RollbackToSavepoint(ponto);
      } catch (const std::exception&) {
      }
    }
    status.Fechar();
    Erro(std::string("Erro ao carregar NFe's\r") + e.what());
    return false;
  }
}

bool TRadarNFe::VerificarNotas() {
  if (!fEmissor) return false;
  TStatusAberto status;
  try {
    Sleep(1000);
    status.Mostrar();
    if (!ServicoDisponivel()) return false;
    if (!nfe::TEmissorNFe::GetDAZoNFe().SSL().CertificadoLido()) return false;
    // The fetch comes first so that the notes it records are among the pending ones selected
    // below. It has committed them by then, so a later failure does not lose them.
    if (!ConsultarDistribuicao(false)) return false;
    TNFeRadarBlo radar(fConector);
    TReturnObjLstDto<TNFeRadarDto> pendentes = radar.SelectPrazo(true);
    const std::unique_ptr<TObjLstDto<TNFeRadarDto>> lista = pendentes.Take();
    if (pendentes.HasError) throw std::runtime_error(pendentes.Mensage);
    if (!lista || lista->Count() == 0) return true;
    // The keys of a batch that SEFAZ refused stay pending, to be sent again by the next check.
    std::set<std::string> recusadas;
    std::vector<std::string> lote;
    bool completa = true;
    // Sends what lote holds and empties it. A refused batch does not stop the others: its keys go
    // to recusadas and the check ends with false.
    auto enviar = [&] {
      const TReturnBoolean r = fEmissor->ManifestacaoDestinario(teManifDestCiencia, lote);
      if (r.HasError) {
        recusadas.insert(lote.begin(), lote.end());
        completa = false;
      }
      lote.clear();
      Sleep(2000);
    };
    for (int i = 0; i < lista->Count(); ++i) {
      // Sends when the next row finds the batch full and leaves the rest to the call after the
      // loop: 45 distinct pending keys go as 20, 20 and 5.
      if (lote.size() == kChavesPorLote) enviar();
      const TNFeRadarDto& registro = *lista->Items(i);
      const std::string chave = registro.ChDFe->Value();
      bool repetida = false;
      for (const std::string& c : lote) repetida = repetida || c == chave;
      if (registro.Situacao->Value() == "P" && chave.size() == 44 && !repetida) lote.push_back(chave);
    }
    if (!lote.empty()) enviar();
    // Holds pointers to the objects of lista, which is declared earlier and so outlives it.
    auto marcadas = std::make_unique<TObjLstDto<TNFeRadarDto>>(false);
    for (int i = 0; i < lista->Count(); ++i)
      if (!recusadas.count(lista->Items(i)->ChDFe->Value())) marcadas->Add(lista->Items(i));
    const TReturnBoolean r = radar.UpdateStatus(*marcadas, "A");
    if (r.HasError) throw std::runtime_error(r.Mensage);
    fConector.Commit();
    return completa;
  } catch (const std::exception& e) {
    status.Fechar();
    Erro(std::string("Erro ao Verificar NFe's emitidas\r") + e.what());
    return false;
  }
}

std::vector<TLinhaRadar> TRadarNFe::Listar() {
  TNFeRadarBlo radar(fConector);
  TReturnObjLstDto<TNFeRadarDto> lidas = radar.SelectPrazo(false);
  const std::unique_ptr<TObjLstDto<TNFeRadarDto>> lista = lidas.Take();
  if (lidas.HasError) throw std::runtime_error(lidas.Mensage);
  std::vector<TLinhaRadar> linhas;
  if (!lista || lista->Count() == 0) return linhas;
  std::set<std::string> importadas;
  const TDateTime hoje = Date();
  // One query gathers the keys of the period in a set where each radar row is then looked up,
  // instead of one query per row. Both end dates are included.
  db::TQuery q(fConector,
               "SELECT\n  chaveNFe\nFROM movimentacao\nWHERE tpNota = :tpNota\n  AND docProprio = :docProprio\n"
               "  AND LENGTH(chaveNFe) = 44\n  AND dtEmissao BETWEEN :inicio AND :fim");
  q.ParamByName("tpNota") = Variant("NFe");
  q.ParamByName("docProprio") = Variant("N");
  q.ParamByName("inicio") = Variant(DateToISO(IncMonth(hoje, -3)));
  q.ParamByName("fim") = Variant(DateToISO(hoje));
  q.Open();
  for (; !q.Eof(); q.Next()) importadas.insert(q.Field(0).AsString());
  for (int i = 0; i < lista->Count(); ++i) {
    const TNFeRadarDto& r = *lista->Items(i);
    TLinhaRadar l;
    l.ChaveNFe = r.ChDFe->Value();
    l.RazaoSocial = r.xNome->Value();
    l.CpfCNPJ = r.CNPJCPF->Value();
    l.Ie = r.IE->Value();
    l.DtEmissao = r.DhEmi->Value();
    l.Valor = r.vNF->Value();
    l.Situacao = TextoSituacao(r.cSitDFe->Value());
    l.Importada = importadas.count(l.ChaveNFe) > 0;
    linhas.push_back(std::move(l));
  }
  return linhas;
}

bool TRadarNFe::BaixarXML(const std::string& chave, std::string& arquivo) {
  arquivo.clear();
  MostrarStatus(kTituloRadar, "Baixando XML");
  // Closes the window on each return. The error paths also close it themselves, because this
  // destructor runs only after their box has returned.
  struct TFechar {
    ~TFechar() { FecharStatus(); }
  } fechar;
  try {
    if (!ServicoDisponivel()) return false;
    const TReturnString baixada = Emissor().DownloadNFe(chave);
    if (baixada.HasError) {
      FecharStatus();
      Mensagem("Erro ao baixar XML.\r" + baixada.Mensage, kTituloRadar, MB_ICONINFORMATION);
      return false;
    }
    if (baixada.Value.empty()) return false;
    // The search is case-sensitive and turns away a mere summary: <resNFe does not contain <NFe,
    // whereas a full note has it inside <nfeProc.
    if (baixada.Value.find("<NFe") == std::string::npos) throw std::runtime_error("Arquivo inválido");
    // Nothing but the note of the key asked for is written under that key.
    const std::string motivo = MotivoRecusaBaixada(fConector, baixada.Value, chave);
    if (!motivo.empty()) throw std::runtime_error(motivo);
    arquivo = GravarXMLBaixado(chave, baixada.Value);
    return true;
  } catch (const std::exception& e) {
    FecharStatus();
    Erro(std::string("Erro ao baixar XML\r") + e.what());
    return false;
  }
}

bool TRadarNFe::Manifestar(const TManifestoRadar& manifesto, const std::string& chave) {
  // The operator's answers come before any call to the service, so a declined question or a
  // refused text costs no request.
  if (Mensagem(manifesto.Pergunta, kTituloRadar, MB_YESNO + MB_ICONQUESTION) != IDYES) return false;
  std::string justificativa;
  if (manifesto.PedeJustificativa) {
    if (!InputQuery(kTituloRadar, "Informe a justificativa (de 15 a 255 caracteres):", justificativa)) return false;
    justificativa = Trim(justificativa);
    const std::string recusa = RecusaJustificativa(justificativa);
    if (!recusa.empty()) {
      Erro(recusa);
      return false;
    }
  }
  try {
    if (!ServicoDisponivel()) return false;
    if (!ChaveValida(chave)) throw std::runtime_error("A chave de acesso deve conter 44 caracteres.");
    const TReturnBoolean r = Emissor().ManifestacaoDestinario(manifesto.Evento, chave, justificativa);
    // An answer without error but with Value false counts as refused too.
    if (r.HasError || !r.Value) {
      Erro(std::string(manifesto.ErroResultado) + "\r" + r.Mensage);
      return false;
    }
    Mensagem(manifesto.Sucesso, kTituloRadar, MB_ICONINFORMATION);
    return true;
  } catch (const std::exception& e) {
    Erro(std::string(manifesto.ErroExcecao) + "\r" + e.what());
    return false;
  }
}

}  // namespace inbound
