#include "emission/emissor_dazo_nfe.h"

#include <filesystem>

#include "base/empresa.h"
#include "database/sql_helpers.h"
#include "dfe/xml_routines.h"
#include "nfe/sefaz/nfe_autorizacao.h"
#include "nfe/sefaz/nfe_consulta.h"
#include "nfe/sefaz/nfe_envio_evento.h"
#include "nfe/sefaz/nfe_eventos.h"
#include "nfe/sefaz/nfe_webservices.h"
#include "nfe/sefaz/notas_fiscais.h"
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
    r.Value = {};
    r.HasError = true;
    r.Mensage = e.what();
  } catch (const std::exception& e) {
    throw Exception(e.what());
  }
}

// The status and reason of the first answer item of the last event sending into the result; a batch refused
// whole gives its own.
void LerPrimeiroRetornoEvento(TDAZoNFe& nfe, TReturnInteger& r) {
  const TNFeEnvEvento& envio = nfe.WebServices().EnvEvento();
  const TRetInfEventoCollection& retorno = envio.EventoRetorno().retEvento;
  if (retorno.Count() == 0) {
    if (envio.cStat() != 0 && envio.cStat() != 128) {
      r.Value = envio.cStat();
      r.Mensage = envio.xMotivo();
    }
    return;
  }
  const TRetInfEvento& item = retorno.Items(0)->RetInfEvento;
  r.Value = item.cStat;
  r.Mensage = item.xMotivo;
}

// What SEFAZ answered for an event: registered (135, 136, 155; a cancellation also 101, 151), not
// registered, or nothing readable.
enum class TEventoNaSefaz { Registrado, NaoRegistrado, Desconhecido };

bool EventoRegistrado(int cStat) { return cStat == 135 || cStat == 136 || cStat == 155; }

// Sends the event request; a failure after the request went (cut, held, empty, unreadable, HTTP error) leaves
// the verdict unknown instead of raising. A failure before sending raises as before.
void EnviarEventoSemPerder(TDAZoNFe& nfe, bool carta) {
  nfe.WebServices().EnvEvento().Clear();
  try {
    if (carta)
      nfe.EnviarCartaCorrecao(1);
    else
      nfe.EnviarEvento(1);
  } catch (const EDAZoDFeException&) {
    if (!nfe.WebServices().EnvEvento().Enviado()) throw;
  }
}

// After an event whose answer was lost or refused as already there (573; 218 for a cancellation), the
// consultation of the loaded note says what SEFAZ holds: the event of that type (and sequence, for a letter)
// or, for a cancellation, the note's cancelled status. A registered event's result and SEFAZ's procEventoNFe
// take the place of the event answer, where the stored-event step reads them.
TEventoNaSefaz ConsultarEvento(TDAZoNFe& nfe, TfscTpEvento tipo, int sequencia, TReturnInteger& r) {
  TNFeConsulta& consulta = nfe.WebServices().Consulta();
  consulta.Clear();
  TGeralConfNFe& geral = nfe.Configuracoes().Geral();
  const bool digest = geral.ValidarDigest;
  geral.ValidarDigest = false;
  try {
    nfe.Consultar("", false);
  } catch (const std::exception&) {
    // Judged below by the status that came back, if any.
  }
  geral.ValidarDigest = digest;
  if (consulta.cStat() == 0) return TEventoNaSefaz::Desconhecido;

  const TRetInfEvento* achado = nullptr;
  std::string xml;
  const TRetEventoNFeCollection& eventos = consulta.procEventoNFe();
  for (int i = 0; i < eventos.Count(); ++i) {
    const TRetEventoNFe& proc = eventos.Items(i)->RetEventoNFe;
    for (int j = 0; j < proc.retEvento.Count(); ++j) {
      const TRetInfEvento& item = proc.retEvento.Items(j)->RetInfEvento;
      const bool mesmoTipo = tipo == teCancelamento
                                 ? item.tpEvento == teCancelamento || item.tpEvento == teCancSubst
                                 : item.tpEvento == tipo && item.nSeqEvento == sequencia;
      if (!mesmoTipo || !EventoRegistrado(item.cStat)) continue;
      achado = &item;
      xml = ConverterXMLParaUTF8(proc.XML);
    }
  }
  const bool cancelada = tipo == teCancelamento && TDAZoNFe::CstatCancelada(consulta.cStat());
  if (!achado && !cancelada) return TEventoNaSefaz::NaoRegistrado;

  TRetInfEventoCollection& retorno = nfe.WebServices().EnvEvento().EventoRetorno().retEvento;
  retorno.Clear();
  TRetInfEvento& item = retorno.New()->RetInfEvento;
  if (achado) {
    item = *achado;
    item.XML = xml;
  } else {
    item.cStat = consulta.cStat();
    item.xMotivo = consulta.XMotivo();
    item.tpEvento = teCancelamento;
    item.nProt = consulta.Protocolo();
  }
  r.Value = item.cStat;
  r.Mensage = item.xMotivo;
  r.HasError = false;
  return TEventoNaSefaz::Registrado;
}

// The operator's words when neither the event's answer nor the consultation came back.
std::string EventoNaoConfirmado(TDAZoNFe& nfe, const char* evento) {
  TNotasFiscais& notas = nfe.NotasFiscais();
  const bool nfce = notas.Count() > 0 && notas[0].NFe().Ide.modelo == 65;
  const std::string doc = nfce ? "NFC-e" : "NF-e";
  return std::string("A SEFAZ não respondeu ") + evento + " da " + doc +
         " e a consulta da chave também ficou sem resposta: não se sabe se foi registrado. Nada foi alterado "
         "aqui; envie novamente quando a SEFAZ responder, e a situação da " + doc + " será consultada antes.";
}

// The signed texts of sendings whose answer was lost, by key and digest, until SEFAZ's verdict is known: only
// the exact text SEFAZ authorised may be joined to its protocol, and the movement may be rebuilt in between.
std::string ArquivoTentativa(const std::string& chave, const std::string& digest) {
  if (Trim(DadosEmpresa.Retorno).empty() || ApenasDigitos(chave).size() != 44 || chave.size() != 44) return "";
  const std::string marca = crypto::HexUpper(crypto::DigestBytes(crypto::DigestByName("sha1"), digest));
  return ComBarraFinal(DadosEmpresa.Retorno) + "Tentativas/" + chave + "-" + marca.substr(0, 16) + "-nfe.xml";
}

void GuardarTentativa(NotaFiscal& nota) {
  const std::string arquivo = ArquivoTentativa(nota.NumID(), nota.NFe().signature.DigestValue);
  const std::string& assinado = nota.XMLAssinado();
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
  if (ConteudoTagXML(guardado, "DigestValue") == digest) nota.SetXMLAssinado(guardado);
}

void EsquecerTentativas(const std::string& chave) {
  const std::string exemplo = ArquivoTentativa(chave, "");
  if (exemplo.empty()) return;
  std::error_code ec;
  const std::filesystem::path pasta = std::filesystem::path(exemplo).parent_path();
  for (const auto& item : std::filesystem::directory_iterator(pasta, ec)) {
    const std::string nome = item.path().filename().string();
    if (nome.rfind(chave + "-", 0) == 0) std::filesystem::remove(item.path(), ec);
  }
}

// The request went and no status of the note came back: SEFAZ may have authorised it. 103 (received) and 105
// (in processing) leave the note's status unread, 0 is no readable answer; any other batch status is a refusal.
bool VeredictoDesconhecido(TDAZoNFe& nfe) {
  TNotasFiscais& notas = nfe.NotasFiscais();
  if (notas.Count() == 0 || notas[0].cStat() != 0) return false;
  const TNFeRecepcao& envio = nfe.WebServices().Enviar();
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
  const bool sincrono =
      Sincrono && !(nfe.Configuracoes().Geral().ModeloDF() == moNFe && (uf == "SP" || uf == "GO" || uf == "BA"));
  ExecutarServico(r, [&] {
    r.Value = nfe.Enviar(static_cast<int64_t>(ALote), Imprimir, sincrono, false);
    r.HasError = !r.Value;
    const int cStat = notas[0].cStat();
    if (r.Value) {
      r.Value = CStatAutorizado(cStat);
      r.HasError = !r.Value;
    }
    if (r.HasError) {
      // The note's own reason tells more than the batch's "Lote processado".
      const std::string& motivoNota = notas[0].NFe().procNFe.xMotivo;
      r.Mensage = cStat != 0 && !motivoNota.empty() ? motivoNota : nfe.WebServices().Enviar().xMotivo();
    }
  });
  // A denial may also come back as the component's refusal of an unconfirmed note.
  if (notas.Count() > 0 && CStatDenegado(notas[0].cStat())) {
    r.Value = false;
    r.HasError = true;
    r.Mensage = "Nota DENEGADA pela SEFAZ";
  }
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
  struct TReligarDigest {
    TGeralConfNFe& geral;
    ~TReligarDigest() { geral.ValidarDigest = true; }
  } religar{geral};
  geral.ValidarDigest = false;
  fPodeEstarAutorizada = false;
  TNotasFiscais& notas = nfe.NotasFiscais();
  TNFeConsulta& consulta = nfe.WebServices().Consulta();
  consulta.Clear();
  ExecutarServico(r, [&] {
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
      if (CStatAutorizado(consulta.cStat()) && !sefaz.digVal.empty() && !digest.empty() && sefaz.digVal != digest) {
        fPodeEstarAutorizada = true;
        r.Mensage = "A NF-e nº " + std::to_string(nota.NFe().Ide.nNF) +
                    " foi autorizada pela SEFAZ com outro conteúdo (protocolo " + sefaz.nProt +
                    "). Cancele-a e emita novamente.";
      } else {
        autorizada = CStatAutorizado(nota.cStat()) && !Trim(prot.nProt).empty() && prot.chNFe == nota.NumID();
      }
    }
    r.Value = autorizada;
    r.HasError = !autorizada;
  });
  if (r.HasError && consulta.cStat() == 0) {
    // No status came back: nothing is decided on a guess.
    fPodeEstarAutorizada = true;
    const bool nfce = notas.Count() > 0 && notas[0].NFe().Ide.modelo == 65;
    r.Mensage = std::string("Não foi possível confirmar a ") + (nfce ? "NFC-e" : "NF-e") + " com a SEFAZ.";
  }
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
  if (Utf8Length(motivo) < 15) {
    r.Mensage = "O motivo para cancelamento da NFe deve ter no mínimo 15 caracteres.";
    return r;
  }
  AcrescentarEvento(NovoLoteEventos(nfe.EventoNFe()), teCancelamento).detEvento.xJust = motivo;
  EnviarEventoSemPerder(nfe, false);
  LerPrimeiroRetornoEvento(nfe, r);
  r.HasError = !TDAZoNFe::CstatCancelada(r.Value);
  // Lost, or refused as done already: SEFAZ may hold the cancellation, so it is asked before anything is decided.
  const bool perdido = r.Value <= 0;
  if (r.HasError && (perdido || r.Value == 573 || r.Value == 218)) {
    const TEventoNaSefaz sefaz = ConsultarEvento(nfe, teCancelamento, 1, r);
    if (sefaz == TEventoNaSefaz::Desconhecido && perdido) {
      r.Value = -1;
      r.Mensage = EventoNaoConfirmado(nfe, "ao cancelamento");
    } else if (sefaz == TEventoNaSefaz::NaoRegistrado && perdido) {
      r.Value = -1;
      r.Mensage = "A SEFAZ não registrou o cancelamento: a nota continua autorizada.";
    }
  }
  return r;
}

TReturnInteger TEmissorDAZoNFe::CartaCorrecaoEletronica(int nSeqEvento, const std::string& texto) {
  TReturnInteger r = ResultadoEventoFalho();
  TDAZoNFe& nfe = GetDAZoNFe();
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
  EnviarEventoSemPerder(nfe, true);
  LerPrimeiroRetornoEvento(nfe, r);
  r.HasError = r.Value != 135;
  // A lost answer, or a duplicate of this sequence: the letter may be registered already.
  const bool perdido = r.Value <= 0;
  if (r.HasError && (perdido || r.Value == 573)) {
    const TEventoNaSefaz sefaz = ConsultarEvento(nfe, teCCe, nSeqEvento, r);
    if (sefaz == TEventoNaSefaz::Registrado) {
      r.HasError = r.Value != 135;
    } else if (sefaz == TEventoNaSefaz::Desconhecido && perdido) {
      r.Value = -1;
      r.Mensage = EventoNaoConfirmado(nfe, "à carta de correção");
    } else if (perdido) {
      r.Value = -1;
      r.Mensage = "A SEFAZ não registrou a carta de correção.";
    }
  }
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
  fFalhaInutilizacao = TFalhaInutilizacao::Perdida;
  ExecutarServico(r, [&] {
    inutilizacao.CNPJ = ACNPJ;
    inutilizacao.SetJustificativa(AJustificativa);
    inutilizacao.Ano = DecodeDate(Now()).year % 100;
    inutilizacao.Modelo = AModelo;
    inutilizacao.Serie = ASerie;
    inutilizacao.NumeroInicial = ANumeroInicial;
    inutilizacao.NumeroFinal = ANumeroFinal;
    r.Value = inutilizacao.Executar();
    r.HasError = !r.Value;
    if (r.Value) return;
    r.Mensage = inutilizacao.xMotivo();
    const int status = inutilizacao.cStat();
    if (status == 563 || status == 256)
      fFalhaInutilizacao = TFalhaInutilizacao::JaInutilizada;
    else if (status > 0)
      fFalhaInutilizacao = TFalhaInutilizacao::Recusada;
  });
  return r;
}

TReturnBoolean TEmissorDAZoNFe::ConsultaServico() {
  TReturnBoolean r;
  r.Clear();
  TNFeStatusServico& status = GetDAZoNFe().WebServices().StatusServico();
  ExecutarServico(r, [&] {
    r.Value = status.Executar();
    r.HasError = !r.Value;
    if (!r.Value) r.Mensage = status.xMotivo();
  });
  return r;
}

}  // namespace nfe
