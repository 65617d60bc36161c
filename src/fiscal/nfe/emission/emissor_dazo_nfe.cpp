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

// The status and reason of the first answer item of the last event sending into the result.
void LerPrimeiroRetornoEvento(TDAZoNFe& nfe, TReturnInteger& r) {
  const TRetInfEventoCollection& retorno = nfe.WebServices().EnvEvento().EventoRetorno().retEvento;
  if (retorno.Count() == 0) return;
  const TRetInfEvento& item = retorno.Items(0)->RetInfEvento;
  r.Value = item.cStat;
  r.Mensage = item.xMotivo;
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
  ExecutarServico(r, [&] {
    nfe.Consultar("", false);
    TNotasFiscais& notas = nfe.NotasFiscais();
    r.Mensage = nfe.WebServices().Consulta().Msg();
    // A note unknown to SEFAZ or rejected must not pass as authorised.
    bool autorizada = false;
    if (notas.Count() > 0) {
      const NotaFiscal& nota = notas[0];
      const TProcNFe& prot = nota.NFe().procNFe;
      autorizada = CStatAutorizado(nota.cStat()) && !Trim(prot.nProt).empty() && prot.chNFe == nota.NumID();
    }
    r.Value = autorizada;
    r.HasError = !autorizada;
  });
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
  nfe.EnviarEvento(1);
  LerPrimeiroRetornoEvento(nfe, r);
  r.HasError = !TDAZoNFe::CstatCancelada(r.Value);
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
  nfe.EnviarCartaCorrecao(1);
  LerPrimeiroRetornoEvento(nfe, r);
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
    inutilizacao.Ano = DecodeDate(Now()).year % 100;
    inutilizacao.Modelo = AModelo;
    inutilizacao.Serie = ASerie;
    inutilizacao.NumeroInicial = ANumeroInicial;
    inutilizacao.NumeroFinal = ANumeroFinal;
    r.Value = inutilizacao.Executar();
    r.HasError = !r.Value;
    if (!r.Value) r.Mensage = inutilizacao.xMotivo();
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
