/*
 * Drives the in-process NF-e component and turns its answers into the program's result records.
 * GetInstance checks the set-up, Enviar sends the loaded notes, and VerificarNFe settles a sending
 * whose answer was lost. Those two share fPodeEstarAutorizada and a folder of signed texts: Enviar
 * keeps the text while the verdict is open, VerificarNFe puts it back before asking, and an
 * authorisation deletes it. Results are judged by the first note alone. Cancellation, correction
 * letter, number voiding and service status are separate requests.
 */
#include "fiscal/nfe/emission/emissor_dazo_nfe.h"

#include <filesystem>

#include "base/empresa.h"
#include "database/sql_helpers.h"
#include "fiscal/nfe/sefaz/nfe_autorizacao.h"
#include "fiscal/nfe/sefaz/nfe_consulta.h"
#include "fiscal/nfe/sefaz/nfe_envio_evento.h"
#include "fiscal/nfe/sefaz/nfe_eventos.h"
#include "fiscal/nfe/sefaz/nfe_webservices.h"
#include "fiscal/nfe/sefaz/notas_fiscais.h"
#include "fiscal/toolkit/xml_routines.h"
#include "platform/crypto/openssl_util.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

// The fiscal stack's failures become the result's message; any other failure goes on as a plain exception.
template <class R, class F>
void ExecutarServico(R& r, F&& f) {
  try {
    f();
  } catch (const EDAZoDFeException& e) {
    // The call may have set a value before it failed, so it is reset along with the error.
    r.Value = {};
    r.HasError = true;
    r.Mensage = e.what();
  } catch (const std::exception& e) {
    throw Exception(e.what());
  }
}

// The status and reason of the first answer item of the last event sending into the result.
void LerPrimeiroRetornoEvento(TDAZoNFe& nfe, TReturnInteger& r) {
  const TRetInfEventoCollection& retorno = nfe.WebServices().EnvEvento().EventoRetorno().retEvento;
  // Without an answer item the result stays as the caller prepared it.
  if (retorno.Count() == 0) return;
  const TRetInfEvento& item = retorno.Items(0)->RetInfEvento;
  r.Value = item.cStat;
  r.Mensage = item.xMotivo;
}

// The signed texts of sendings whose answer was lost, by key and digest, until SEFAZ's verdict is known: only
// the exact text SEFAZ authorised may be joined to its protocol, and the movement may be rebuilt in between.
std::string ArquivoTentativa(const std::string& chave, const std::string& digest) {
  // Both sizes are compared so that the key is exactly 44 digits and nothing else: "NFe" plus 44
  // digits has the digits but a length of 47, and is refused. An empty name tells the callers that
  // no copy can be kept.
  if (Trim(DadosEmpresa.Retorno).empty() || ApenasDigitos(chave).size() != 44 || chave.size() != 44) return "";
  // The digest is Base64 and may hold "/", which cannot stand in a file name; 16 hex digits of its
  // hash can.
  const std::string marca = crypto::HexUpper(crypto::DigestBytes(crypto::DigestByName("sha1"), digest));
  return ComBarraFinal(DadosEmpresa.Retorno) + "Tentativas/" + chave + "-" + marca.substr(0, 16) + "-nfe.xml";
}

void GuardarTentativa(NotaFiscal& nota) {
  const std::string arquivo = ArquivoTentativa(nota.NumID(), nota.NFe().signature.DigestValue);
  const std::string& assinado = nota.XMLAssinado();
  // A text without a digest would be useless, as the later search finds the file by key and
  // digest.
  if (arquivo.empty() || nota.NFe().signature.DigestValue.empty() || assinado.empty()) return;
  try {
    ::GravarArquivo(arquivo, assinado, true);
  } catch (const std::exception&) {
    // Without the copy the verdict is still asked of SEFAZ; a rebuilt note of the same content still matches.
  }
}

// The kept text of that key and digest in place of the note's own signed text.
void UsarTentativaGuardada(NotaFiscal& nota) {
  const std::string& digest = nota.NFe().signature.DigestValue;
  const std::string arquivo = ArquivoTentativa(nota.NumID(), digest);
  std::error_code ec;
  if (digest.empty() || arquivo.empty() || !std::filesystem::is_regular_file(arquivo, ec)) return;
  const std::string guardado = ::LerArquivo(arquivo);
  // The file name carries only part of a hash, so the digest inside the text is compared too. When
  // it differs, the note keeps its own signed text.
  if (ConteudoTagXML(guardado, "DigestValue") == digest) nota.SetXMLAssinado(guardado);
}

void EsquecerTentativas(const std::string& chave) {
  // The empty digest only serves to get a path; its folder is what is used.
  const std::string exemplo = ArquivoTentativa(chave, "");
  if (exemplo.empty()) return;
  std::error_code ec;
  const std::filesystem::path pasta = std::filesystem::path(exemplo).parent_path();
  // With the error code, a folder that does not exist gives an empty loop instead of an exception.
  for (const auto& item : std::filesystem::directory_iterator(pasta, ec)) {
    const std::string nome = item.path().filename().string();
    // Removes the copies of every digest of this key, since one note may have been rebuilt and
    // sent several times.
    if (nome.rfind(chave + "-", 0) == 0) std::filesystem::remove(item.path(), ec);
  }
}

// The request went and no status of the note came back: SEFAZ may have authorised it. 103 (received) and 105
// (in processing) leave the note's status unread, 0 is no readable answer; any other batch status is a refusal.
bool VeredictoDesconhecido(TDAZoNFe& nfe) {
  TNotasFiscais& notas = nfe.NotasFiscais();
  if (notas.Count() == 0 || notas[0].cStat() != 0) return false;
  const TNFeRecepcao& envio = nfe.WebServices().Enviar();
  // A request that never left cannot have been authorised, so its failure is final.
  if (!envio.Enviado()) return false;
  return envio.cStat() == 0 || envio.cStat() == 103 || envio.cStat() == 105;
}

}  // namespace

std::unique_ptr<TEmissorNFe> TEmissorDAZoNFe::Construir() {
  return std::unique_ptr<TEmissorNFe>(new TEmissorDAZoNFe(TConstrucao{}));
}

TEmissorNFe* TEmissorDAZoNFe::GetInstance(TTipoVendaXML TipoVenda, db::TConnection& Conector,
                                          TTipoOperacao TipoOperacao) {
  TEmissorNFe& instancia = GarantirInstancia(&TEmissorDAZoNFe::Construir);
  // Sending by e-mail needs no folders, schemas or certificate. For the other operations each
  // failed check raises, and TEmissorNFeFactory shows the text to the operator.
  if (TipoOperacao != toEnvioEmail) {
    namespace fs = std::filesystem;
    if (DadosEmpresa.Enviadas.empty() || !fs::is_directory(DadosEmpresa.Enviadas))
      throw Exception("Informe a pasta para armazenar as NFe enviadas.");
    if (DadosEmpresa.Retorno.empty() || !fs::is_directory(DadosEmpresa.Retorno))
      throw Exception("Informe a pasta de retorno.");
    const std::string schemas = GetConfig("NFe", "pastaSchemas", "", Conector).AsString();
    if (schemas.empty() || !fs::is_directory(schemas)) throw Exception("Informe a pasta dos schemas da NFe.");
    ChecarCertificado(Conector);
  }
  TEmissorNFe::GetInstance(TipoVenda, Conector, TipoOperacao);
  return &instancia;
}

TReturnBoolean TEmissorDAZoNFe::Enviar(int ALote, bool Imprimir, bool Sincrono) {
  TReturnBoolean r;
  r.Clear();
  r.Mensage = "Erro desconhecido";
  if (ALote <= 0) {
    r.Mensage = "Informe o número do lote.";
    return r;
  }
  fPodeEstarAutorizada = false;
  TDAZoNFe& nfe = GetDAZoNFe();
  TNotasFiscais& notas = nfe.NotasFiscais();
  if (notas.Count() == 0) {
    r.Mensage = "Adicione no mínimo uma NF-e";
    return r;
  }
  // These states' NF-e authorisers answer asynchronously only.
  const std::string& uf = nfe.Configuracoes().WebServices().UF();
  // A model 55 note from SP goes out asynchronously even when Sincrono is true; an NFC-e from SP
  // keeps the caller's choice.
  const bool sincrono =
      Sincrono && !(nfe.Configuracoes().Geral().ModeloDF() == moNFe && (uf == "SP" || uf == "GO" || uf == "BA"));
  ExecutarServico(r, [&] {
    r.Value = nfe.Enviar(static_cast<int64_t>(ALote), Imprimir, sincrono, false);
    r.HasError = !r.Value;
    const int cStat = notas[0].cStat();
    if (r.Value) {
      // The component's success is not enough: the first note's own status must also be an
      // authorisation.
      r.Value = CStatAutorizado(cStat);
      r.HasError = !r.Value;
    }
    if (r.HasError) {
      // The note's own reason tells more than the batch's "Lote processado".
      const std::string& motivoNota = notas[0].NFe().procNFe.xMotivo;
      // The batch's reason is used when the note has no status or no reason of its own.
      r.Mensage = cStat != 0 && !motivoNota.empty() ? motivoNota : nfe.WebServices().Enviar().xMotivo();
    }
  });
  // A denial may also come back as the component's refusal of an unconfirmed note.
  if (notas.Count() > 0 && CStatDenegado(notas[0].cStat())) {
    r.Value = false;
    r.HasError = true;
    r.Mensage = "Nota DENEGADA pela SEFAZ";
  }
  // A definite refusal takes neither branch: the flag stays false and copies kept from earlier
  // sendings remain.
  if (r.HasError && VeredictoDesconhecido(nfe)) {
    fPodeEstarAutorizada = true;
    GuardarTentativa(notas[0]);
  } else if (r.Value) {
    EsquecerTentativas(notas[0].NumID());
  }
  return r;
}

bool TEmissorDAZoNFe::DuplicidadeNFe() {
  TWebServices& ws = GetDAZoNFe().WebServices();
  // The duplicate status may arrive in the answer to the sending or, for an asynchronous batch, in
  // the later query of its result.
  return ws.Enviar().cStat() == 204 || ws.Retorno().cStat() == 204;
}

bool TEmissorDAZoNFe::NFeDenegada() {
  TNotasFiscais& notas = GetDAZoNFe().NotasFiscais();
  return notas.Count() > 0 && CStatDenegado(notas[0].cStat());
}

TReturnBoolean TEmissorDAZoNFe::VerificarNFe() {
  TReturnBoolean r;
  r.Clear();
  r.Mensage = "Erro desconhecido";
  TDAZoNFe& nfe = GetDAZoNFe();
  TGeralConfNFe& geral = nfe.Configuracoes().Geral();
  // The destructor turns the digest check back on at every way out, exceptions included. It sets
  // true, whatever the value was before.
  struct TReligarDigest {
    TGeralConfNFe& geral;
    ~TReligarDigest() { geral.ValidarDigest = true; }
  } religar{geral};
  // Off during the query because this method compares the digests itself below and explains a
  // difference.
  geral.ValidarDigest = false;
  fPodeEstarAutorizada = false;
  TNotasFiscais& notas = nfe.NotasFiscais();
  TNFeConsulta& consulta = nfe.WebServices().Consulta();
  // An old status must not survive, as the test after the query takes 0 to mean that no answer
  // came.
  consulta.Clear();
  ExecutarServico(r, [&] {
    // Must come before the query, so that the protocol is joined to the text that was really sent.
    if (notas.Count() > 0) UsarTentativaGuardada(notas[0]);
    nfe.Consultar("", false);
    r.Mensage = consulta.Msg();
    // A note unknown to SEFAZ or rejected must not pass as authorised.
    bool autorizada = false;
    if (notas.Count() > 0) {
      const NotaFiscal& nota = notas[0];
      const TProcNFe& prot = nota.NFe().procNFe;
      const TProcNFe& sefaz = consulta.protNFe();
      const std::string& digest = nota.NFe().signature.DigestValue;
      // The contents are compared only when both digests are known. A difference is an error for
      // this note, yet the flag is set because SEFAZ does hold an authorisation under its key.
      if (CStatAutorizado(consulta.cStat()) && !sefaz.digVal.empty() && !digest.empty() && sefaz.digVal != digest) {
        fPodeEstarAutorizada = true;
        r.Mensage = "A NF-e nº " + std::to_string(nota.NFe().Ide.nNF) +
                    " foi autorizada pela SEFAZ com outro conteúdo (protocolo " + sefaz.nProt +
                    "). Cancele-a e emita novamente.";
      } else {
        // The status alone does not do: there must also be a protocol number, and the protocol
        // must be for this note's key.
        autorizada = CStatAutorizado(nota.cStat()) && !Trim(prot.nProt).empty() && prot.chNFe == nota.NumID();
      }
    }
    r.Value = autorizada;
    r.HasError = !autorizada;
  });
  // This also replaces the message of a component failure that ExecutarServico caught before a
  // status was read.
  if (r.HasError && consulta.cStat() == 0) {
    // No status came back: nothing is decided on a guess.
    fPodeEstarAutorizada = true;
    const bool nfce = notas.Count() > 0 && notas[0].NFe().Ide.modelo == 65;
    r.Mensage = std::string("Não foi possível confirmar a ") + (nfce ? "NFC-e" : "NF-e") + " com a SEFAZ.";
  }
  // Value is true only when a first note exists, so the index is valid here.
  if (r.Value) EsquecerTentativas(notas[0].NumID());
  return r;
}

TReturnInteger TEmissorDAZoNFe::CancelarNFe(const std::string& motivo) {
  TReturnInteger r = ResultadoEventoFalho();
  TDAZoNFe& nfe = GetDAZoNFe();
  if (nfe.NotasFiscais().Count() != 1) {
    r.Mensage = "Informe uma NFe para cancelamento";
    return r;
  }
  // Counts characters, not bytes: "Erro no cartão" takes 15 bytes in UTF-8 but has 14 characters,
  // and is refused.
  if (Utf8Length(motivo) < 15) {
    r.Mensage = "O motivo para cancelamento da NFe deve ter no mínimo 15 caracteres.";
    return r;
  }
  AcrescentarEvento(NovoLoteEventos(nfe.EventoNFe()), teCancelamento).detEvento.xJust = motivo;
  // Runs outside ExecutarServico, so a failure of the component reaches the caller as an
  // exception, not as a result. The correction letter does the same.
  nfe.EnviarEvento(1);
  LerPrimeiroRetornoEvento(nfe, r);
  // The message holds SEFAZ's reason in both cases; only the status decides whether the
  // cancellation counts.
  r.HasError = !TDAZoNFe::CstatCancelada(r.Value);
  return r;
}

TReturnInteger TEmissorDAZoNFe::CartaCorrecaoEletronica(int nSeqEvento, const std::string& texto) {
  TReturnInteger r = ResultadoEventoFalho();
  TDAZoNFe& nfe = GetDAZoNFe();
  // A null pointer means that the sequence number and text were accepted; otherwise it is the
  // message to show.
  if (const char* recusa = RecusaCartaCorrecao(nSeqEvento, texto)) {
    r.Mensage = recusa;
    return r;
  }
  TNotasFiscais& notas = nfe.NotasFiscais();
  // The letter goes through the component's correction-letter request.
  TInfEvento& evento = AcrescentarEvento(NovoLoteEventos(nfe.CartaCorrecao().CCe()), teCCe);
  evento.chNFe = notas[0].NumID();
  evento.CNPJ = notas[0].NFe().Emit.CNPJCPF;
  evento.nSeqEvento = nSeqEvento;
  evento.detEvento.xCorrecao = texto;
  evento.detEvento.SetxCondUso("");
  nfe.EnviarCartaCorrecao(1);
  LerPrimeiroRetornoEvento(nfe, r);
  // 135, the event registered and linked to the note, is the only status taken as success.
  r.HasError = r.Value != 135;
  return r;
}

TReturnBoolean TEmissorDAZoNFe::InutilizarSequencia(const std::string& ACNPJ, const std::string& AJustificativa,
                                                    int AModelo, int ASerie, int ANumeroInicial, int ANumeroFinal) {
  TReturnBoolean r;
  r.Clear();
  r.Mensage = "Erro desconhecido";
  const char* recusa = RecusaInutilizacao(ACNPJ, AJustificativa, AModelo, ASerie, ANumeroInicial, ANumeroFinal);
  if (recusa) {
    r.Mensage = recusa;
    return r;
  }
  TNFeInutilizacao& inutilizacao = GetDAZoNFe().WebServices().Inutilizacao();
  ExecutarServico(r, [&] {
    inutilizacao.CNPJ = ACNPJ;
    inutilizacao.SetJustificativa(AJustificativa);
    // The service takes a two-digit year, so 2031 goes as 31. It comes from today's date, not from
    // the caller.
    inutilizacao.Ano = DecodeDate(Now()).year % 100;
    inutilizacao.Modelo = AModelo;
    inutilizacao.Serie = ASerie;
    inutilizacao.NumeroInicial = ANumeroInicial;
    inutilizacao.NumeroFinal = ANumeroFinal;
    r.Value = inutilizacao.Executar();
    r.HasError = !r.Value;
    // On a refusal SEFAZ's reason replaces the default text; a component failure puts its own
    // there.
    if (!r.Value) r.Mensage = inutilizacao.xMotivo();
  });
  return r;
}

TReturnBoolean TEmissorDAZoNFe::ConsultaServico() {
  TReturnBoolean r;
  r.Clear();
  TNFeStatusServico& status = GetDAZoNFe().WebServices().StatusServico();
  // A service that answers but is not available gives false with its reason; a failure to reach it
  // gives false with the component's text.
  ExecutarServico(r, [&] {
    r.Value = status.Executar();
    r.HasError = !r.Value;
    if (!r.Value) r.Mensage = status.xMotivo();
  });
  return r;
}

}  // namespace nfe
