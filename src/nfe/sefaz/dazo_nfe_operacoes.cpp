// The NF-e component's operations on SEFAZ, and the printing and mail of events.
#include <ostream>
#include <sstream>

#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/nfe_autorizacao.h"
#include "nfe/sefaz/nfe_consulta.h"
#include "nfe/sefaz/nfe_csc.h"
#include "nfe/sefaz/nfe_distribuicao.h"
#include "nfe/sefaz/nfe_envio_evento.h"
#include "nfe/sefaz/nfe_eventos.h"
#include "dfe/text_number.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"
#include "nfe/sefaz/nfe_webservices.h"
#include "nfe/sefaz/notas_fiscais.h"

namespace nfe {

namespace {
// The refusal message in Enviar spells this limit out as text, so the two have to change together.
constexpr int kMaximoNotasLote = 50;
// EnviarEvento's message repeats this number in words as well.
constexpr int kMaximoEventosLote = 20;
}  // namespace

// The number becomes its decimal text, 15 giving "15", and goes through the string overload, so
// both forms share the same checks.
bool TDAZoNFe::Enviar(int64_t ALote, bool Imprimir, bool Sincrono, bool Zipado) {
  return Enviar(std::to_string(ALote), Imprimir, Sincrono, Zipado);
}

// The two service objects are cleared before the count checks, so a refused batch does not leave
// the previous batch's answer to be read as its own. Both limits are inclusive: 1 and 50 notes
// pass, 0 and 51 are refused.
bool TDAZoNFe::Enviar(const std::string& ALote, bool Imprimir, bool Sincrono, bool Zipado) {
  WebServices().Enviar().Clear();
  WebServices().Retorno().Clear();

  TNotasFiscais& notas = NotasFiscais();
  if (notas.Count() <= 0) GerarException("ERRO: Nenhuma NF-e adicionada ao Lote");
  if (notas.Count() > kMaximoNotasLote)
    GerarException("ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: " +
                   std::to_string(notas.Count()));

  // Signing comes before validation, so that what is validated is the note as signed.
  notas.Assinar();
  notas.Validar();

  const bool resultado = WebServices().Envia(ALote, Sincrono, Zipado);

  // A denied note (110, 301, 302, 303) is confirmed but cannot travel with the goods: only 100 and 150 print.
  if (Imprimir && DANFE()) {
    // The batch result is not looked at here: each note's own cStat decides, so a partly accepted
    // batch still prints its authorised notes.
    for (int i = 0; i < notas.Count(); ++i) {
      NotaFiscal& nota = notas[i];
      if (nota.cStat() == 100 || nota.cStat() == 150) nota.Imprimir();
    }
  }
  return resultado;
}

// A given key takes precedence over the loaded notes. The value returned says nothing about a
// note's situation, because Executar's own result is not passed on.
bool TDAZoNFe::Consultar(const std::string& AChave, bool AExtrairEventos) {
  TNotasFiscais& notas = NotasFiscais();
  if (notas.Count() == 0 && AChave.empty())
    GerarException("ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!");
  TNFeConsulta& consulta = WebServices().Consulta();
  if (!AChave.empty()) {
    notas.Clear();
    consulta.SetNFeChave(AChave);
    consulta.ExtrairEventos = AExtrairEventos;
    consulta.Executar();
    return true;
  }
  for (int i = 0; i < notas.Count(); ++i) {
    // One service object serves every note in turn, so a caller who needs each answer separately
    // has to consult key by key.
    consulta.SetNFeChave(notas[i].NumID());
    consulta.ExtrairEventos = AExtrairEventos;
    consulta.Executar();
  }
  return true;
}

// Fills the gaps of each event in place, in the component's own request, and then sends them all
// in one call. Values already given are kept, except the environment, which is taken from the
// settings every time.
bool TDAZoNFe::EnviarEvento(int64_t idLote) {
  TEventoNFe& eventos = EventoNFe();
  if (eventos.Evento.Count() <= 0) GerarException("ERRO: Nenhum Evento adicionado ao Lote");
  if (eventos.Evento.Count() > kMaximoEventosLote)
    GerarException("ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: " +
                   std::to_string(eventos.Evento.Count()));

  TNFeEnvEvento& servico = WebServices().EnvEvento();
  servico.idLote = idLote;
  TNotasFiscais& notas = NotasFiscais();
  for (int i = 0; i < eventos.Evento.Count(); ++i) {
    TInfEvento& evento = eventos.Evento.Items(i)->InfEvento;
    // Zero stands for a sequence not given; a second event of the same type for a note needs its
    // number set by the caller.
    if (evento.nSeqEvento == 0) evento.nSeqEvento = 1;
    evento.tpAmb = Configuracoes().WebServices().Ambiente;
    // With no note loaded there is nothing to complete from, so issuer, key and protocol go as the
    // caller gave them.
    if (notas.Count() == 0) continue;
    const std::string chave = ApenasDigitos(evento.chNFe);
    // An event without a key is taken to belong to the first loaded note; with a key, the note is
    // looked up by its digits.
    NotaFiscal* nota = &notas[0];
    if (!chave.empty()) {
      nota = NotaPelaChave(notas, chave);
      if (!nota) {
        GerarException("Não existe NFe com a chave [" + chave + "] carregada");
        // Handled by the log: the event goes as it was given.
        continue;
      }
    }
    if (Trim(evento.CNPJ).empty()) evento.CNPJ = nota->NFe().Emit.CNPJCPF;
    // The key has to be in place before the protocol step below, which consults by evento.chNFe.
    if (chave.empty()) evento.chNFe = nota->NumID();
    // A cancellation's protocol is sought in three places in turn: the event itself, the loaded
    // note's authorisation data and, when both are blank, a consult on SEFAZ. Other event types
    // skip this and cost no extra call.
    if (evento.tpEvento == teCancelamento && Trim(evento.detEvento.nProt).empty()) {
      evento.detEvento.nProt = nota->NFe().procNFe.nProt;
      if (Trim(evento.detEvento.nProt).empty()) {
        TNFeConsulta& consulta = WebServices().Consulta();
        consulta.SetNFeChave(evento.chNFe);
        if (!consulta.Executar()) GerarException(consulta.Msg());
        evento.detEvento.nProt = consulta.Protocolo();
      }
    }
  }

  const bool resultado = servico.Executar();
  if (!resultado) GerarException(servico.Msg());
  return resultado;
}

// Whatever EventoNFe held is discarded, while the letters in CartaCorrecao stay as they are, so a
// failed sending can be repeated from them.
bool TDAZoNFe::EnviarCartaCorrecao(int64_t idLote) {
  TEventoNFe& eventos = EventoNFe();
  eventos.Evento.Clear();
  const TInfEventoCollection& cartas = CartaCorrecao().CCe().Evento;
  for (int i = 0; i < cartas.Count(); ++i) {
    const TInfEvento& origem = cartas.Items(i)->InfEvento;
    TInfEvento& evento = eventos.Evento.New()->InfEvento;
    CopiarIdentificacaoEvento(origem, evento);
    // Set after the identification is copied, so an entry that carried another type still goes out
    // as a correction letter.
    evento.tpEvento = teCCe;
    evento.detEvento.versao = origem.detEvento.versao;
    evento.detEvento.descEvento = origem.detEvento.descEvento;
    evento.detEvento.SetxCondUso(origem.detEvento.xCondUso());
    evento.detEvento.xCorrecao = origem.detEvento.xCorrecao;
  }
  return EnviarEvento(idLote);
}

// Each note takes a consult and a batch of its own holding a single event, all under the same
// ALote. A refusal that raises stops the loop: the notes before it stay cancelled and those after
// it are not tried.
bool TDAZoNFe::Cancelamento(const std::string& AJustificativa, int64_t ALote) {
  TNotasFiscais& notas = NotasFiscais();
  if (notas.Count() == 0) GerarException("ERRO: Nenhuma Nota Fiscal Eletrônica Informada!");
  for (int i = 0; i < notas.Count(); ++i) {
    NotaFiscal& nota = notas[i];
    TNFeConsulta& consulta = WebServices().Consulta();
    consulta.SetNFeChave(nota.NumID());
    if (!consulta.Executar()) GerarException(consulta.Msg());

    TEventoNFe& eventos = EventoNFe();
    // Emptied on each pass, or the previous note's cancellation would be sent again. After the
    // loop EventoNFe holds the last note's event.
    eventos.Evento.Clear();
    TInfEvento& evento = eventos.Evento.New()->InfEvento;
    evento.CNPJ = nota.NFe().Emit.CNPJCPF;
    // An access key begins with the two-digit state code: "35..." gives 35. A key that does not
    // start with digits makes std::stoi throw.
    evento.SetcOrgao(std::stoi(consulta.NFeChave().substr(0, 2)));
    evento.dhEvento = Now();
    evento.tpEvento = teCancelamento;
    evento.chNFe = consulta.NFeChave();
    // The protocol comes from the consult just made, so EnviarEvento finds it filled in and does
    // not consult again.
    evento.detEvento.nProt = consulta.Protocolo();
    evento.detEvento.xJust = AJustificativa;
    try {
      EnviarEvento(ALote);
    } catch (const std::exception&) {
      // The caller is told the authority's reason, not the wrapper's.
      GerarException(WebServices().EnvEvento().EventoRetorno().xMotivo);
    }
  }
  return true;
}

bool TDAZoNFe::AdministrarCSC(const std::string& ARaizCNPJ, int AIndOP, int AIdCSC, const std::string& ACodigoCSC) {
  TAdministrarCSCNFCe& servico = WebServices().AdministrarCSC();
  servico.RaizCNPJ = ARaizCNPJ;
  // Any value other than 2 or 3 falls to the query, so an unexpected number neither creates nor
  // revokes a code.
  servico.indOP = AIndOP == 3 ? ioRevogaCSC : AIndOP == 2 ? ioNovoCSC : ioConsultaCSC;
  servico.idCsc = AIdCSC;
  servico.codigoCsc = ACodigoCSC;
  const bool resultado = servico.Executar();
  if (!resultado) GerarException(servico.Msg());
  return resultado;
}

// All five fields are written on each call, the empty ones too, so a key or NSU from an earlier
// query cannot linger in the shared service object.
bool TDAZoNFe::DistribuicaoDFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU,
                               const std::string& ANSU, const std::string& AchNFe) {
  TDistribuicaoDFe& servico = WebServices().DistribuicaoDFe();
  servico.cUFAutor = AcUFAutor;
  servico.CNPJCPF = ACNPJCPF;
  servico.ultNSU = AultNSU;
  servico.NSU = ANSU;
  servico.chNFe = AchNFe;
  const bool resultado = servico.Executar();
  if (!resultado) GerarException(servico.Msg());
  return resultado;
}

// This shortcut and the next two fill one search field and pass the others empty, which tells the
// service which kind of query is meant.
bool TDAZoNFe::DistribuicaoDFePorUltNSU(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU) {
  return DistribuicaoDFe(AcUFAutor, ACNPJCPF, AultNSU, "", "");
}

bool TDAZoNFe::DistribuicaoDFePorNSU(int AcUFAutor, const std::string& ACNPJCPF, const std::string& ANSU) {
  return DistribuicaoDFe(AcUFAutor, ACNPJCPF, "", ANSU, "");
}

bool TDAZoNFe::DistribuicaoDFePorChaveNFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AchNFe) {
  return DistribuicaoDFe(AcUFAutor, ACNPJCPF, "", "", AchNFe);
}

namespace {
const char* const kSemDANFE = "Componente DANFE não associado.";
}  // namespace

// The return matters when the log handles the failure instead of raising: without it the null
// DANFE would be used. The other print methods follow the same pattern.
void TDAZoNFe::ImprimirEvento() {
  if (!DANFE()) return GerarException(kSemDANFE);
  DANFE()->ImprimirEVENTO(nullptr);
}

void TDAZoNFe::ImprimirEventoPDF() {
  if (!DANFE()) return GerarException(kSemDANFE);
  DANFE()->ImprimirEVENTOPDF(nullptr);
}

void TDAZoNFe::ImprimirInutilizacao() {
  if (!DANFE()) return GerarException(kSemDANFE);
  DANFE()->ImprimirINUTILIZACAO(nullptr);
}

void TDAZoNFe::ImprimirInutilizacaoPDF() {
  if (!DANFE()) return GerarException(kSemDANFE);
  DANFE()->ImprimirINUTILIZACAOPDF(nullptr);
}

// XML that was already generated is written as it stands; GerarXML runs only when the text is
// empty.
bool TDAZoNFe::GravarStream(std::ostream& AStream) {
  TEventoNFe& eventos = EventoNFe();
  if (eventos.Gerador.ArquivoFormatoXML.empty()) eventos.GerarXML();
  AStream << eventos.Gerador.ArquivoFormatoXML;
  return true;
}

void TDAZoNFe::EnviarEmailEvento(const std::string& sPara, const std::string& sAssunto,
                                 const std::vector<std::string>& sMensagem, const std::vector<std::string>& sCC,
                                 const std::vector<std::string>& Anexos, const std::vector<std::string>& sReplyTo) {
  // Without a DANFE there is no PDF to send: nothing goes out, even when the log takes the failure.
  if (!DANFE()) return GerarException(kSemDANFE);
  std::stringstream xml;
  GravarStream(xml);
  std::vector<std::string> anexos = Anexos;
  // The PDF has to be generated before ArquivoPDF is read, since that path is attached as the file
  // just printed.
  ImprimirEventoPDF();
  anexos.push_back(DANFE()->ArquivoPDF());
  // Letters are dropped from the id when the file name is built, so "ID1101..." gives
  // "1101...-procEventoNFe.xml". With no event the name is just the suffix.
  const std::string id = EventoNFe().Evento.Count() > 0 ? EventoNFe().Evento.Items(0)->InfEvento.id : "";
  EnviarEmail(sPara, sAssunto, sMensagem, sCC, anexos, &xml, ApenasDigitos(id) + "-procEventoNFe.xml", sReplyTo);
}

// The model comes from the settings, so Geral has to be set to the model whose numbers are voided.
// A failure reaches the caller as an exception, not as a false result.
bool TDAZoNFe::Inutilizar(const std::string& ACNPJ, const std::string& AJustificativa, int AAno, int ASerie,
                          int ANumInicial, int ANumFinal) {
  WebServices().Inutiliza(ACNPJ, AJustificativa, AAno, Configuracoes().Geral().ModeloDFCodigo(), ASerie, ANumInicial,
                          ANumFinal);
  return true;
}

}  // namespace nfe
