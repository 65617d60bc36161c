/*
 * Sends, cancels, corrects, voids and queries electronic invoices by exchanging text files with an
 * external monitor program. Each operation removes any leftover reply, lets Trocar write the
 * command and poll for the answer, and maps the answer's status onto its result object.
 * GetInstance comes first: it checks the folders, configures the shared component and resets the
 * status that Enviar stores and DuplicidadeNFe and NFeDenegada read. Notes and events live in the
 * component returned by GetDAZoNFe, and event answers are loaded back into it.
 */
#include "emission/emissor_dazo_monitor.h"

#include <filesystem>
#include <vector>

#include "base/empresa.h"
#include "base/text_routines.h"
#include "database/sql_helpers.h"
#include "dfe/date_encoding.h"
#include "dfe/fsc_conversao_document.h"
#include "dfe/text_number.h"
#include "entities/valida_chave_nfe.h"
#include "nfe/sefaz/nfe_envio_evento.h"
#include "nfe/sefaz/nfe_eventos.h"
#include "nfe/sefaz/nfe_webservices.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/mem_ini.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

namespace fs = std::filesystem;

// Counted in polls of kIntervaloMs: 300 of them wait about 150 seconds for a sending, and the 60
// below about 30 seconds for the other operations.
constexpr int kVerificacoesEnvio = 300;
constexpr int kVerificacoes = 60;
constexpr int kIntervaloMs = 500;

// The function-local static holds one status for the whole process rather than one per instance.
// It is returned by reference so that GetInstance and Enviar can assign it.
int& UltimoCStatMonitor() {
  static int cStat = 0;
  return cStat;
}

std::string Em(const std::string& pasta, const std::string& nome) { return pasta + "/" + nome; }

// The error_code overload keeps a missing or locked file from raising, so callers can delete
// leftovers without checking whether they exist.
void ApagarArquivo(const std::string& arquivo) {
  std::error_code erro;
  fs::remove(arquivo, erro);
}

std::string Aspas(const std::string& texto) { return "\"" + texto + "\""; }

// Text that goes between the quotes of a command: no quote or line break can end the argument early.
std::string ArgumentoSeguro(const std::string& texto) {
  std::string limpo;
  for (char c : texto)
    if (c != '"' && c != '\r' && c != '\n') limpo += c;
  return limpo;
}

// Text that does not convert gives 0, which is none of the statuses tested in this class, so an
// absent or garbled CStat ends as a failure rather than an exception.
int InteiroOuZeroMonitor(const std::string& texto) {
  try {
    return Variant(Trim(texto)).AsInteger();
  } catch (const std::exception&) {
    return 0;
  }
}

std::string Valor(const TMemIniFile& ini, const char* secao, const char* chave) {
  return ini.ReadString(secao, chave, "");
}

// Passed to Trocar by VerificarNFe. A reply with no chNFe is refused too, so polling continues
// until the right key arrives or the time runs out.
bool ConsultaDaChave(const TMemIniFile& ini, const std::string& chave) {
  return Trim(Valor(ini, "CONSULTA", "chNFe")) == chave;
}

}  // namespace

std::unique_ptr<TEmissorNFe> TEmissorDAZoMonitor::Construir() {
  // The constructor is private, so std::make_unique could not call it; this member can, which is
  // why the object is created with new.
  return std::unique_ptr<TEmissorNFe>(new TEmissorDAZoMonitor(TConstrucao{}));
}

int TEmissorDAZoMonitor::UltimoCStat() { return UltimoCStatMonitor(); }

TEmissorNFe* TEmissorDAZoMonitor::GetInstance(TTipoVendaXML TipoVenda, db::TConnection& Conector,
                                              TTipoOperacao TipoOperacao) {
  // The instance is created before the folder checks, so it exists even when one of them raises.
  TEmissorNFe& instancia = GarantirInstancia(&TEmissorDAZoMonitor::Construir);
  const TEmpresa& empresa = DadosEmpresa;
  if (TipoOperacao != toEnvioEmail) {
    auto existe = [](const std::string& pasta) { return !pasta.empty() && fs::is_directory(pasta); };
    if (!existe(empresa.Enviar)) throw Exception("Informe a pasta de envio do Monitor.");
    if (!existe(empresa.Enviadas)) throw Exception("Informe a pasta para armazenar as NFe enviadas.");
    if (!existe(empresa.Retorno)) throw Exception("Informe a pasta de retorno do Monitor.");
    if (!existe(empresa.Aguardando)) throw Exception("Informe a pasta de XML temporária do Monitor.");
    if (!existe(GetConfig("NFe", "pastaSchemas", "", Conector).AsString()))
      throw Exception("Informe a pasta dos schemas da NFe.");
  }
  // The base class call configures the component, and the model read a few lines below depends on
  // it.
  TEmissorNFe::GetInstance(TipoVenda, Conector, TipoOperacao);
  UltimoCStatMonitor() = 0;
  // Nobody waits for the answer to the model command, so the one left from an earlier call is
  // removed here.
  ApagarArquivo(Em(empresa.Retorno, "Modelo-resp.txt"));
  const bool nfce = GetDAZoNFe().Configuracoes().Geral().ModeloDF() == moNFCe;
  GravarArquivo(Em(empresa.Enviar, "Modelo.txt"),
                Utf8ToWin1252(nfce ? "NFe.SetModeloDF(65)" : "NFe.SetModeloDF(55)", TUnmappable::Replace) + "\r\n");
  return &instancia;
}

// Command and reply are paired by name: nome.txt goes into Enviar and nome-resp.txt is expected in
// Retorno. Callers must delete an old reply of that name first, or it would be taken for the
// answer to this command.
bool TEmissorDAZoMonitor::Trocar(const std::string& nome, const std::string& comando, int verificacoes,
                                 TMemIniFile& ini, std::string& mensagem, const char* tempoEsgotado,
                                 bool (*aceitar)(const TMemIniFile&, const std::string&), const std::string& chave) {
  const TEmpresa& empresa = DadosEmpresa;
  const std::string resposta = Em(empresa.Retorno, nome + "-resp.txt");
  // The monitor gets Windows-1252 text; a character outside that code page is replaced rather than
  // making the command fail.
  GravarArquivo(Em(empresa.Enviar, nome + ".txt"), Utf8ToWin1252(comando, TUnmappable::Replace) + "\r\n");
  bool lido = false;
  const bool respondeu = Sondar(verificacoes, kIntervaloMs, [&] {
    if (!fs::is_regular_file(resposta)) return false;
    const std::string bytes = LerArquivo(resposta);
    // Deleting right after reading matters for a refused reply as well: the next poll then looks
    // for a new file instead of reading the same one again.
    ApagarArquivo(resposta);
    // The marker is plain ASCII, so it can be searched in the raw bytes before the encoding is
    // known. Returning true stops the polling while lido stays false, which is how an error
    // differs from a timeout.
    if (bytes.find("ERRO:") != std::string::npos) {
      mensagem = ConverterEntidadesXML(bytes, true, IsValidUtf8(bytes));
      return true;
    }
    std::vector<std::string> linhas;
    // Lines are split at the line feed and the carriage return is dropped afterwards, so that
    // values from a CRLF file do not end in a stray character.
    Separar('\n', Win1252ToUtf8(bytes), linhas);
    for (std::string& linha : linhas)
      if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    ini.SetStrings(linhas);
    // A reply about another document is not this one's answer.
    if (aceitar && !aceitar(ini, chave)) return false;
    lido = true;
    return true;
  });
  // Replaces the message on a timeout alone; after an "ERRO:" reply the monitor's own text is
  // kept.
  if (!respondeu) mensagem = tempoEsgotado;
  return lido;
}

// The batch number and the print flag are unnamed and have no effect here. Without a note nothing
// is written; otherwise the files are named after the first note's key.
TReturnBoolean TEmissorDAZoMonitor::Enviar(int, bool, bool Sincrono) {
  TReturnBoolean r;
  r.Clear();
  TDAZoNFe& nfe = GetDAZoNFe();
  TNotasFiscais& notas = nfe.NotasFiscais();
  if (notas.Count() == 0) {
    r.Mensage = "Adicione no mínimo uma NF-e";
    return r;
  }
  ExecutarEtapa(2, [&] {
    const std::string chave = notas[0].NumID();
    const std::string xml = Em(DadosEmpresa.Aguardando, chave + "-nfe.xml");
    ApagarArquivo(Em(DadosEmpresa.Retorno, chave + "-nfe-resp.txt"));
    ApagarArquivo(xml);
    // The command carries just the path of the XML, so a failed write has to stop the sending
    // before the monitor is asked to read the file.
    if (!notas.GravarXML(xml)) throw Exception("Não foi possível gravar " + xml);
    // These states' NF-e authorisers answer asynchronously only.
    const std::string& uf = nfe.Configuracoes().WebServices().UF();
    // The state exception applies to the NF-e model alone: an NFC-e issued in "SP" keeps the mode
    // the caller asked for.
    const bool sincrono =
        Sincrono && !(nfe.Configuracoes().Geral().ModeloDF() == moNFe && (uf == "SP" || uf == "GO" || uf == "BA"));
    TMemIniFile ini;
    if (!Trocar(chave + "-nfe", "NFE.ENVIARNFE(" + Aspas(xml) + ",1,1,0,1," + (sincrono ? "1" : "0") + ")",
                kVerificacoesEnvio, ini, r.Mensage, "ERRO AO EMITIR NOTA: Tempo de resposta excedido."))
      return;
    // Binding by reference makes the assignments below update the shared status, not a local copy.
    int& cStat = UltimoCStatMonitor();
    cStat = InteiroOuZeroMonitor(Valor(ini, "ENVIO", "CStat"));
    // Status 103 says just that the batch was received, so the note's own status is then taken
    // from the NFE28 section. A 103 followed by 100 is an authorised note; a 103 followed by 204
    // is a failure that DuplicidadeNFe will report.
    if (cStat == 100 || cStat == 103) {
      if (cStat == 103) cStat = InteiroOuZeroMonitor(Valor(ini, "NFE28", "CStat"));
      r.Value = CStatAutorizado(cStat);
      r.HasError = !r.Value;
      r.Mensage = Valor(ini, "NFE28", "XMotivo");
      if (r.Value) {
        // The whole result is replaced by the outcome of loading the file, and the file may be
        // deleted only after that.
        r = LerArquivoXML(xml);
        ApagarArquivo(xml);
      }
    } else {
      r.Value = false;
      r.HasError = true;
      r.Mensage = Valor(ini, "ENVIO", "XMotivo");
    }
    // Placed after both branches so that a denial found in either section overrides the reason
    // text set above.
    if (CStatDenegado(cStat)) r.Mensage = "Nota DENEGADA pela SEFAZ";
  });
  return r;
}

// 204 is SEFAZ's rejection for a duplicate NF-e. The answer refers to the last status stored, so
// it is meant to be asked right after Enviar.
bool TEmissorDAZoMonitor::DuplicidadeNFe() { return UltimoCStat() == 204; }

bool TEmissorDAZoMonitor::NFeDenegada() { return CStatDenegado(UltimoCStat()); }

void TEmissorDAZoMonitor::CarregarRetornoEvento(const std::string& arquivo) {
  TRetEventoNFe& retorno = GetDAZoNFe().WebServices().EnvEvento().EventoRetorno();
  retorno.Leitor.CarregarArquivo(arquivo);
  // The reader's list is emptied before parsing so that the first item belongs to this file and
  // not to an earlier event. That item then also receives the raw XML text.
  retorno.retEvento.Clear();
  retorno.LerXml();
  if (retorno.retEvento.Count() > 0) retorno.retEvento.Items(0)->RetInfEvento.XML = LerArquivo(arquivo);
}

// The component's event list must be filled beforehand, and GerarXML has to run before its
// generator's text is saved.
void TEmissorDAZoMonitor::GravarEventoPedido(const std::string& arquivo) {
  TEventoNFe& eventos = GetDAZoNFe().EventoNFe();
  eventos.GerarXML();
  GravarArquivo(arquivo, eventos.Gerador.ArquivoFormatoXML);
}

// Local refusals return before any file is touched. The monitor builds the cancellation event
// itself from the key, the reason and the issuer's CNPJ, so no XML is written here.
TReturnInteger TEmissorDAZoMonitor::CancelarNFe(const std::string& motivo) {
  TReturnInteger r = ResultadoEventoFalho();
  if (const char* recusa = RecusaCancelamento(motivo)) {
    r.Mensage = recusa;
    return r;
  }
  TNotasFiscais& notas = GetDAZoNFe().NotasFiscais();
  ExecutarEtapa(3, [&] {
    const std::string chave = notas[0].NumID();
    ApagarArquivo(Em(DadosEmpresa.Retorno, chave + "-env-canc-resp.txt"));
    TMemIniFile ini;
    const std::string comando = "NFE.CANCELARNFE(" + Aspas(chave) + "," +
                                Aspas(ArgumentoSeguro(RemoverAcentos(Trim(motivo)))) + "," +
                                Aspas(SomenteNumeros(DadosEmpresa.CNPJ)) + ")";
    if (!Trocar(chave + "-env-canc", comando, kVerificacoes, ini, r.Mensage,
                "ERRO AO TENTAR CANCELAR: Tempo de resposta excedido."))
      return;
    // Value keeps the status even when the cancellation is refused, so the caller can tell one
    // refusal from another.
    r.Value = InteiroOuZeroMonitor(Valor(ini, "CANCELAMENTO", "CStat"));
    r.HasError = !TDAZoNFe::CstatCancelada(r.Value);
    if (r.HasError) {
      r.Mensage = "CANCELAMENTO RECUSADO\r" + Valor(ini, "CANCELAMENTO", "XMotivo");
      return;
    }
    const std::string arquivo = Valor(ini, "CANCELAMENTO", "Arquivo");
    // The answer file is optional: the cancellation still counts as successful without it, but no
    // event answer is loaded.
    if (!arquivo.empty() && fs::is_regular_file(arquivo)) CarregarRetornoEvento(arquivo);
  });
  return r;
}

// Unlike a cancellation, the correction event is built by the component and saved to a file, and
// the monitor receives its path.
TReturnInteger TEmissorDAZoMonitor::CartaCorrecaoEletronica(int nSeqEvento, const std::string& texto) {
  TReturnInteger r = ResultadoEventoFalho();
  if (const char* recusa = RecusaCartaCorrecao(nSeqEvento, texto)) {
    r.Mensage = recusa;
    return r;
  }
  TNotasFiscais& notas = GetDAZoNFe().NotasFiscais();
  ExecutarEtapa(4, [&] {
    const std::string chave = notas[0].NumID();
    const std::string xml = Em(DadosEmpresa.Aguardando, chave + "-env-cce.xml");
    ApagarArquivo(Em(DadosEmpresa.Retorno, chave + "-env-cce-resp.txt"));
    ApagarArquivo(xml);
    // A new batch is started first, so events from an earlier operation are not sent again with
    // this one.
    TInfEvento& evento = AcrescentarEvento(NovoLoteEventos(GetDAZoNFe().EventoNFe()), teCCe);
    evento.chNFe = chave;
    evento.CNPJ = DadosEmpresa.CNPJ;
    evento.nSeqEvento = nSeqEvento;
    evento.detEvento.xCorrecao = texto;
    evento.detEvento.SetxCondUso("");
    GravarEventoPedido(xml);
    TMemIniFile ini;
    if (!Trocar(chave + "-env-cce", "NFe.XMLEnviarEvento(" + Aspas(xml) + ")", kVerificacoes, ini, r.Mensage,
                "ERRO AO TENTAR GERAR CARTA DE CORREÇÃO: Tempo de resposta excedido."))
      return;
    // The request is deleted once an INI reply has arrived. After a timeout or an error text it
    // stays in the folder, and the next attempt for the same key removes it before writing its
    // own.
    ApagarArquivo(xml);
    r.Value = InteiroOuZeroMonitor(Valor(ini, "EVENTO001", "CStat"));
    // 135 is the status of an event registered and linked to its note; every other number is
    // handled as a refusal.
    r.HasError = r.Value != 135;
    if (r.HasError) {
      r.Mensage = "Carta de correção RECUSADA\r" + Valor(ini, "EVENTO001", "XMotivo");
      return;
    }
    r.Mensage = "Carta de correção HOMOLOGADA";
    const std::string arquivo = Valor(ini, "EVENTO001", "Arquivo");
    // Both loads take the same file: first the event itself, then its answer into the component's
    // reader.
    if (!arquivo.empty() && fs::is_regular_file(arquivo)) {
      LerArquivoEvento(arquivo);
      CarregarRetornoEvento(arquivo);
    }
  });
  return r;
}

// Runs outside ExecutarEtapa, unlike the other event operations, and needs no loaded note because
// the key comes as a parameter.
TReturnBoolean TEmissorDAZoMonitor::ManifestacaoDestinario(TfscTpEvento TipoManifestacao, const std::string& chave,
                                                           const std::string& xJust) {
  TReturnBoolean r;
  r.Clear();
  r.Mensage = "Erro desconhecido";
  // The key comes from SEFAZ's distribution answers and becomes a file name and a command.
  if (!ChaveDeArquivoValida(chave)) {
    r.Mensage = "A chave deve conter 44 caracteres";
    return r;
  }
  const std::string xml = Em(DadosEmpresa.Aguardando, chave + "-env-mdc.xml");
  ApagarArquivo(Em(DadosEmpresa.Retorno, chave + "-env-mdc-resp.txt"));
  ApagarArquivo(xml);
  // The new batch must exist before AcrescentarManifesto adds its event, and both must precede
  // GravarEventoPedido, which serialises the component's list.
  NovoLoteEventos(GetDAZoNFe().EventoNFe());
  AcrescentarManifesto(TipoManifestacao, chave, xJust);
  TMemIniFile ini;
  try {
    GravarEventoPedido(xml);
    if (!Trocar(chave + "-env-mdc", "NFe.XMLEnviarEvento(" + Aspas(xml) + ")", kVerificacoes, ini, r.Mensage,
                "ERRO AO TENTAR CONFIRMAR DESTINATARIO: Tempo de resposta excedido."))
      return r;
  } catch (const std::exception& e) {
    // Whatever standard exception occurs is raised again as the program's Exception with the same
    // text, so callers have one type to catch.
    throw Exception(e.what());
  }
  ApagarArquivo(xml);
  r.Value = InteiroOuZeroMonitor(Valor(ini, "EVENTO001", "CStat")) == 135;
  r.HasError = !r.Value;
  r.Mensage = Valor(ini, "EVENTO001", "XMotivo");
  return r;
}

TReturnString TEmissorDAZoMonitor::DownloadNFe(const std::string& chave) {
  TReturnString r;
  r.Clear();
  const TValidaChaveNFe validador(chave);
  const TReturnBoolean valida = validador.GetResultado();
  // The key must pass both the checker and the file-name test. From here on the checker's own form
  // of the key is used instead of the parameter, since it names the files and goes into the
  // command.
  if (!valida.Value || !ChaveDeArquivoValida(validador.Chave())) {
    r.Mensage = valida.Mensage;
    return r;
  }
  const std::string digitos = validador.Chave();
  ApagarArquivo(Em(DadosEmpresa.Retorno, digitos + "-ped-nfe-resp.txt"));
  TMemIniFile ini;
  const std::string comando = "NFe.DistribuicaoDFePorChaveNFe(" + Aspas(validador.UF()) + ", " +
                              Aspas(SomenteNumeros(DadosEmpresa.CNPJ)) + ", " + Aspas(digitos) + ")";
  try {
    if (!Trocar(digitos + "-ped-nfe", comando, kVerificacoes, ini, r.Mensage,
                "ERRO AO TENTAR BAIXAR NFE: Tempo de resposta excedido."))
      return r;
  } catch (const std::exception& e) {
    throw Exception(e.what());
  }
  const std::string cStat = Trim(Valor(ini, "DISTRIBUICAODFE", "CStat"));
  // The status is compared as text: 138 means a document was found. Other statuses set HasError
  // but still hand over the monitor's reason.
  r.HasError = cStat != "138";
  // The value's bytes as the monitor wrote them, UTF-8 or its code page.
  const AnsiString xml = TextoParaAnsi(Valor(ini, "RESNFE001", "XML"));
  r.Value = ConverterEntidadesXML(xml, true, IsValidUtf8(xml));
  r.Mensage = Valor(ini, "DISTRIBUICAODFE", "XMotivo");
  // 137 means no document was found. It is already an error by the line above; this just adds
  // advice to wait.
  if (cStat == "137") r.Mensage += ", aguarde a Sefaz liberar o documento para download.";
  return r;
}

// Voids a range of numbers. The arguments are checked first, and the id derived from them names
// the command and reply files, as there is no note key to use.
TReturnBoolean TEmissorDAZoMonitor::InutilizarSequencia(const std::string& ACNPJ, const std::string& AJustificativa,
                                                        int AModelo, int ASerie, int ANumeroInicial, int ANumeroFinal) {
  TReturnBoolean r;
  r.Clear();
  if (const char* recusa = RecusaInutilizacao(ACNPJ, AJustificativa, AModelo, ASerie, ANumeroInicial, ANumeroFinal)) {
    r.Mensage = recusa;
    return r;
  }
  ExecutarEtapa(5, [&] {
    const std::string id = IdInutilizacao(ACNPJ, AModelo, ASerie, ANumeroInicial, ANumeroFinal);
    ApagarArquivo(Em(DadosEmpresa.Retorno, id + "-ped-inu-resp.txt"));
    // The year goes out as two digits, taken from the current date with % 100, so 2031 becomes 31.
    const std::string comando = "NFE.INUTILIZARNFE(" + Aspas(RemoverCaracteresEspeciais(ACNPJ, true)) + ", " +
                                Aspas(ArgumentoSeguro(AJustificativa)) + ", " +
                                std::to_string(DecodeDate(Now()).year % 100) + ", " + std::to_string(AModelo) + ", " +
                                std::to_string(ASerie) + ", " + std::to_string(ANumeroInicial) + ", " +
                                std::to_string(ANumeroFinal) + ")";
    TMemIniFile ini;
    if (!Trocar(id + "-ped-inu", comando, kVerificacoes, ini, r.Mensage,
                "ERRO AO TENTAR INUTILIZAR SEQUÊNCIA: Tempo de resposta excedido."))
      return;
    // 102 is the status of an accepted voiding. The message is cleared on success and carries the
    // monitor's reason otherwise.
    if (Trim(Valor(ini, "INUTILIZACAO", "CStat")) == "102") {
      r.Value = true;
      r.HasError = false;
      r.Mensage.clear();
    } else {
      r.Mensage = "Inutilização RECUSADA\r" + Valor(ini, "INUTILIZACAO", "XMotivo");
    }
  });
  return r;
}

// Asks for the situation of the one loaded note and, when it is authorised, rebuilds its protocol
// from the answer. It serves a note whose sending ended without a usable reply.
TReturnBoolean TEmissorDAZoMonitor::VerificarNFe() {
  TReturnBoolean r;
  r.Clear();
  TNotasFiscais& notas = GetDAZoNFe().NotasFiscais();
  if (notas.Count() != 1) {
    r.Mensage = "Informe uma NFe para verificar";
    return r;
  }
  ExecutarEtapa(6, [&] {
    NotaFiscal& nota = notas[0];
    const std::string chave = nota.NumID();
    // The file is not written here: Enviar leaves it in this folder when a sending ends without
    // authorisation.
    const std::string xml = Em(DadosEmpresa.Aguardando, chave + "-nfe.xml");
    ApagarArquivo(Em(DadosEmpresa.Retorno, chave + "-ped-sit-resp.txt"));
    TMemIniFile ini;
    // The acceptance test makes Trocar discard a reply about another key and go on waiting. An
    // "ERRO:" text is not tested and ends the wait at once.
    if (!Trocar(chave + "-ped-sit", "NFE.CONSULTARNFE(" + Aspas(xml) + ")", kVerificacoes, ini, r.Mensage,
                "ERRO AO TENTAR VERIFICAR NFE: Tempo de resposta excedido.", &ConsultaDaChave, chave))
      return;
    const int cStat = InteiroOuZeroMonitor(Valor(ini, "CONSULTA", "CStat"));
    r.Value = CStatAutorizado(cStat);
    r.HasError = !r.Value;
    r.Mensage = Valor(ini, "CONSULTA", "XMotivo");
    if (r.Value) {
      MostrarEtapa(7);
      TProcNFe& proc = nota.NFe().procNFe;
      bool ok = true;
      proc.tpAmb = StrParaTipoAmbiente(ok, Trim(Valor(ini, "CONSULTA", "tpAmb")));
      proc.verAplic = Valor(ini, "CONSULTA", "verAplic");
      proc.chNFe = Trim(Valor(ini, "CONSULTA", "chNFe"));
      const std::string recebimento = Trim(Valor(ini, "CONSULTA", "dhRecbto"));
      // The first 19 characters hold the date, the T and the time down to the seconds; cutting
      // there drops a zone suffix such as -03:00, which the format does not cover. An absent stamp
      // becomes 0.
      proc.dhRecbto = recebimento.empty() ? 0 : TextoParaDataHora("yyyy-mm-ddThh:nn:ss", recebimento.substr(0, 19));
      proc.nProt = Trim(Valor(ini, "CONSULTA", "nProt"));
      proc.digVal = Trim(Valor(ini, "CONSULTA", "digVal"));
      proc.cStat = cStat;
      proc.xMotivo = r.Mensage;
      // The XML is generated again after the protocol fields are set, so that it reflects them.
      nota.GerarXML();
    }
    // Reached after any accepted reply, authorised or not. A timeout or an error text returns
    // earlier and keeps the file for another query.
    ApagarArquivo(xml);
  });
  return r;
}

TReturnBoolean TEmissorDAZoMonitor::ConsultaServico() {
  TReturnBoolean r;
  r.Clear();
  ExecutarEtapa(1, [&] {
    std::string carimbo = DataHoraCompacta(Now());
    // With no key to name the files, the current time does. The T is placed after the eight date
    // digits, so the stamp must have at least that length.
    carimbo.insert(8, 1, 'T');
    ApagarArquivo(Em(DadosEmpresa.Retorno, carimbo + "-sta-resp.txt"));
    TMemIniFile ini;
    if (!Trocar(carimbo + "-sta", "NFE.StatusServico", kVerificacoes, ini, r.Mensage,
                "ERRO AO TENTAR CONSULTAR SERVIÇO: Tempo de resposta excedido."))
      return;
    // 107 is the status for a service in operation; any other answer is an error with the
    // monitor's reason as message.
    r.Value = Trim(Valor(ini, "STATUS", "CStat")) == "107";
    r.HasError = !r.Value;
    r.Mensage = Valor(ini, "STATUS", "XMotivo");
  });
  return r;
}

}  // namespace nfe
