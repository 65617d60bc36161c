/*
 * Runs the equipment's operations through the integrator and turns its answers, lists of text
 * fields, into TResposta or TSatStatus. Simple commands go through Comando, which parses the
 * integrator's fields; sales, cancellations and their recovery go through Sequencia, which takes
 * the base class's answer and turns to the integrator's fields only when that one has no positive
 * code. Both clear the shared Resposta first and turn exceptions into its message, so callers read
 * the outcome there. GetStatusOperacional stands apart: it returns its own result and lets
 * exceptions through.
 */
#include "sat/sat_integrador.h"

#include "base/dialogs.h"
#include "base/file_routines.h"
#include "base/text_routines.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant.h"
#include "sat/dazo_sat.h"
#include "sat/integrador.h"
#include "sat/sat_extrato_escpos.h"
#include "sat/sat_extrato_fortes.h"

namespace sat {

namespace {

constexpr const char* kSemRespostaIntegrador = "Sem resposta do Integrador.";

// std::make_shared needs a public constructor; this subclass supplies one and changes nothing
// else.
class TSatIntegradorCriavel : public TSatIntegrador {
 public:
  TSatIntegradorCriavel() = default;
};

int Inteiro(const std::string& texto) { return Variant(Trim(texto)).AsInteger(); }

// Index counted from zero. A short answer raises an exception here instead of reading past the
// end, and Ler adds the name of the parser to it.
const std::string& Campo(const std::vector<std::string>& campos, size_t i) {
  if (i >= campos.size()) throw Exception("Campo " + std::to_string(i) + " ausente na resposta");
  return campos[i];
}

// The line break goes between fields only: "a" and "b" give "a\nb", with none at the end.
std::string Juntar(const std::vector<std::string>& campos) {
  std::string r;
  for (size_t i = 0; i < campos.size(); ++i) r += (i ? "\n" : "") + campos[i];
  return r;
}

// The fields shared by the three answers, or the empty answer of a missing one.
template <class F>
TResposta Ler(const std::vector<std::string>& campos, const char* prefixo, F&& resto) {
  TResposta r;
  // A single field cannot hold both session and return code, so it counts as no answer, just like
  // an empty list.
  if (campos.size() <= 1) {
    r.MensagemRetorno = kSemRespostaIntegrador;
    return r;
  }
  try {
    r.NumeroSessao = Inteiro(campos[0]);
    r.CodigoDeRetorno = Inteiro(campos[1]);
    r.RetornoLst = campos;
    r.RetornoStr = Juntar(campos);
    // Runs after the size check and the shared fields, so resto may read campos[1] directly; later
    // fields need Campo.
    resto(r);
  } catch (const std::exception& e) {
    throw Exception(std::string(prefixo) + "\r" + e.what());
  }
  // Done after resto on purpose: a zero code replaces whatever message the fields carried.
  if (r.CodigoDeRetorno == 0) r.MensagemRetorno = kSemRespostaIntegrador;
  return r;
}

// Accepts both forms of the date: "20250131120000" is read with its time, which DateOf drops, and
// "20250131" is read as a plain date. Both give 31 January 2025.
TDateTime DataCertificado(const std::string& texto) {
  const std::string t = Trim(texto);
  return t.size() == 14 ? DateOf(TextoParaDataHora("yyyymmddhhnnss", t)) : TextoParaData("yyyymmdd", t);
}

}  // namespace

TResposta TSatIntegradorStatus::RetornoPadrao(const std::vector<std::string>& campos) {
  return Ler(campos, "TSatIntegradorStatus.RetornoConsultaSAT: ",
             [&](TResposta& r) { r.MensagemRetorno = Campo(campos, 2); });
}

TResposta TSatIntegradorStatus::RetornoVendaCancelamento(const std::vector<std::string>& campos) {
  return Ler(campos, "TSatIntegradorStatus.RetornoVendaCancelamento: ", [&](TResposta& r) {
    // A blank error field means 0. Campo has already checked the index, so campos[2] can be read
    // directly afterwards.
    r.CodigoDeErro = Trim(Campo(campos, 2)).empty() ? 0 : Inteiro(campos[2]);
    r.MensagemRetorno = Campo(campos, 3);
    // The code is matched as text, leading zero included, and field 6 is required and decoded only
    // for these two codes. Other answers may therefore be shorter.
    if (campos[1].find("07000") != std::string::npos || campos[1].find("06000") != std::string::npos)
      r.Dados = DecodificarBase64(Campo(campos, 6));
  });
}

TResposta TSatIntegradorStatus::RetornoExtrairLog(const std::vector<std::string>& campos) {
  return Ler(campos, "TSatIntegradorStatus.RetornoVendaCancelamento: ", [&](TResposta& r) {
    r.MensagemRetorno = Campo(campos, 2);
    // Here the Base64 data sits in field 5, not 6, and is only required with this code.
    if (campos[1].find("15000") != std::string::npos) r.Dados = DecodificarBase64(Campo(campos, 5));
  });
}

TSatStatus TSatIntegradorStatus::RetornoStatusOperacional(const std::vector<std::string>& campos) {
  TSatStatus s;
  // The highest index read below is 27, hence 28 fields. A shorter answer gives a default status,
  // not an exception.
  if (campos.size() < 28) return s;
  try {
    s.NumeroSerie = campos[5];
    s.LanMac = campos[8];
    // Tests the negative text because "CONECTADO" is also contained in "NAO CONECTADO". Any other
    // text counts as connected.
    s.LanStatus = campos[13].find("NAO CONECTADO") != std::string::npos ? sslNAO_CONECTADO : sslCONECTADO;
    // Text with neither BAIXO nor MEDIO, an empty field included, gives snbALTO.
    s.NivelBateria = campos[14].find("BAIXO") != std::string::npos   ? snbBAIXO
                     : campos[14].find("MEDIO") != std::string::npos ? snbMEDIO
                                                                     : snbALTO;
    s.MtTotal = campos[15];
    s.MtUsada = campos[16];
    s.DhAtual = TextoParaDataHora("yyyymmddhhnnss", campos[17]);
    s.VersaoSB = campos[18];
    s.VersaoLayout = campos[19];
    s.UltimoCFe = campos[20];
    s.ListaInicial = campos[21];
    s.ListaFinal = campos[22];
    s.DhCFe = TextoParaDataHora("yyyymmddhhnnss", campos[23]);
    s.DhUltima = TextoParaDataHora("yyyymmddhhnnss", campos[24]);
    s.CertEmissao = DataCertificado(campos[25]);
    s.CertVencimento = DataCertificado(campos[26]);
    const std::string estado = Trim(campos[27]);
    // Only a single digit from 0 to 4 is cast to the enum: "3" becomes the value 3. Anything else,
    // such as "7" or "12", falls back to sepDESBLOQUEADO.
    const bool digito = estado.size() == 1 && estado[0] >= '0' && estado[0] <= '4';
    s.EstadoOperacao = digito ? static_cast<TSatEstadoOperacao>(estado[0] - '0') : sepDESBLOQUEADO;
  } catch (const std::exception& e) {
    throw Exception(std::string("TSatIntegradorStatus.RetornoStatusOperacional: \r") + e.what());
  }
  return s;
}

std::shared_ptr<TSat> TSatIntegrador::GetInstance() {
  return Instalar([] { return std::make_shared<TSatIntegradorCriavel>(); });
}

// The two extract printers are optional, but DAZoSAT1 must already exist. It receives a plain
// pointer, so DAZoIntegrador1 keeps ownership and has to live as long as DAZoSAT1 uses it.
TSatIntegrador::TSatIntegrador() {
  if (DAZoSATExtratoESCPOS1) DAZoSATExtratoESCPOS1->MsgAppQRCode.clear();
  if (DAZoSATExtratoFortes1) DAZoSATExtratoFortes1->MsgAppQRCode.clear();
  DAZoSAT1->SetIntegrador(DAZoIntegrador1.get());
}

// True means only that the command ran and its answer could be parsed, not that the equipment
// accepted it; callers that care also compare CodigoDeRetorno. On an exception Resposta stays
// cleared except for the message.
bool TSatIntegrador::Comando(const std::function<void()>& comando) {
  TBusyCursor cursor;
  Resposta.Clear();
  try {
    comando();
    Resposta = TSatIntegradorStatus::RetornoPadrao(DAZoIntegrador1->Respostas());
    return true;
  } catch (const std::exception& e) {
    Resposta.MensagemRetorno = e.what();
    return false;
  }
}

// The code is padded to five digits, so 8000 is shown as "08000" followed by the message.
std::string TSatIntegrador::LinhaIntegrador() const {
  return CompletarEsquerda(std::to_string(Resposta.CodigoDeRetorno), "0", 5) + " " + Resposta.MensagemRetorno;
}

bool TSatIntegrador::Ativo() {
  Comando([this] { DAZoSAT1->ConsultarSAT(); });
  return Resposta.CodigoDeRetorno == 8000;
}

void TSatIntegrador::AtualizarSoftwareSAT(std::string& retorno) {
  Comando([this] { DAZoSAT1->AtualizarSoftwareSAT(); });
  retorno = LinhaIntegrador();
}

std::string TSatIntegrador::ConsultarNumeroSessao(int Numero) {
  Comando([&] {
    // Checked inside the lambda so that Comando turns the exception into the message returned
    // below, and nothing is sent.
    if (Numero <= 0) throw ESat("Informe no número da sessão.");
    DAZoSAT1->ConsultarNumeroSessao(Numero);
  });
  return LinhaIntegrador();
}

void TSatIntegrador::ConsultarSat(std::string& retorno) {
  Comando([this] { DAZoSAT1->ConsultarSAT(); });
  retorno = LinhaIntegrador();
}

bool TSatIntegrador::Sequencia(const std::function<bool()>& sequencia) {
  Resposta.Clear();
  bool ok = false;
  try {
    ok = sequencia();
  } catch (const std::exception& e) {
    Resposta.MensagemRetorno = e.what();
    return false;
  }
  // The qualified call matters: this class's own GetResposta would only hand back the Resposta
  // cleared above.
  Resposta = TSatDAZo::GetResposta();
  // With a cancellation failure already recorded, the message from the base class is kept.
  if (Resposta.CodigoDeRetorno <= 0 && FalhaCancelamento().empty()) {
    // No answer of the MF-e: the integrator's own refusal, where it gave one, says why.
    Resposta.MensagemRetorno = kSemRespostaIntegrador;
    try {
      // An answer that cannot be parsed is ignored and the default message stays. Only the message
      // is taken over, never the integrator's code.
      const TResposta integrador = TSatIntegradorStatus::RetornoVendaCancelamento(DAZoIntegrador1->Respostas());
      if (!Trim(integrador.MensagemRetorno).empty()) Resposta.MensagemRetorno = integrador.MensagemRetorno;
    } catch (const std::exception&) {
    }
  }
  return ok;
}

bool TSatIntegrador::EnviarVenda(TSATDto& Venda) {
  return Sequencia([&] { return TSatDAZo::EnviarVenda(Venda); });
}

bool TSatIntegrador::RecuperarVenda(TSATDto& Venda, int sessao) {
  return Sequencia([&] { return TSatDAZo::RecuperarVenda(Venda, sessao); });
}

// Returns the base class's result unchanged, with only 1 counting as success for Sequencia. If the
// call throws, r keeps its -1 and the reason is in Resposta.
int TSatIntegrador::RecuperarCancelamento(const std::string& chave, int sessao) {
  int r = -1;
  Sequencia([&] {
    r = TSatDAZo::RecuperarCancelamento(chave, sessao);
    return r == 1;
  });
  return r;
}

bool TSatIntegrador::VendaAusente() {
  Resposta.Clear();
  Resposta.MensagemRetorno = "Informe o número da venda.";
  return false;
}

bool TSatIntegrador::Cancelar(const std::string& NomeArquivo) {
  return Sequencia([&] { return TSatDAZo::Cancelar(NomeArquivo); });
}

// Does not touch Resposta. The fields must be read right after the query, before another command
// replaces the integrator's answer.
TSatStatus TSatIntegrador::GetStatusOperacional() {
  TBusyCursor cursor;
  DAZoSAT1->ConsultarStatusOperacional();
  return TSatIntegradorStatus::RetornoStatusOperacional(DAZoIntegrador1->Respostas());
}

// MontarCFeTeste has to come first, since the XML is generated from the CFe held by DAZoSAT1.
// Succeeds only with code 9000.
bool TSatIntegrador::TesteFimAFim() {
  return Comando([this] {
           MontarCFeTeste();
           DAZoSAT1->TesteFimAFim(DAZoSAT1->CFe().GerarXML(true));
         }) &&
         Resposta.CodigoDeRetorno == 9000;
}

bool TSatIntegrador::TrocarCodigoAtivacao(TSatTipoCodigo Tipo, const std::string& CodigoAtual,
                                          const std::string& NovoCodigo) {
  // The code is compared only if the command ran without an exception; 18000 is the one taken as
  // success.
  return Comando([&] { TSatDAZo::TrocarCodigoAtivacao(Tipo, CodigoAtual, NovoCodigo); }) &&
         Resposta.CodigoDeRetorno == 18000;
}

// Works on a copy: the key is read from the CFe that DAZoSAT1 holds at the time of the call and is
// not stored in Resposta.
TResposta TSatIntegrador::GetResposta() {
  TResposta r = Resposta;
  r.ChaveCFe = DAZoSAT1->CFe().infCFe.ID;
  return r;
}

// The base class does the work; Comando around it puts the parsed answer or the error text in
// Resposta, so no std::exception reaches the caller.
void TSatIntegrador::AssociarAssinatura(const std::string& CNPJEmitente, const std::string& CNPJSoftwareHouse,
                                        const std::string& Assinatura) {
  Comando([&] { TSatDAZo::AssociarAssinatura(CNPJEmitente, CNPJSoftwareHouse, Assinatura); });
}

void TSatIntegrador::Ativar(const std::string& CNPJEmitente, int UFEmitente) {
  Comando([&] { TSatDAZo::Ativar(CNPJEmitente, UFEmitente); });
}

void TSatIntegrador::BloquearSat() {
  Comando([this] { DAZoSAT1->BloquearSAT(); });
}

void TSatIntegrador::DesbloquearSat() {
  Comando([this] { DAZoSAT1->DesbloquearSAT(); });
}

void TSatIntegrador::ComunicarSertificado(const std::string& NomeArquivo) {
  Comando([&] { TSatDAZo::ComunicarSertificado(NomeArquivo); });
}

// Does not use Comando, because the log answer needs its own parser to decode the data. The file
// name is checked before the equipment is contacted, and the file is written only on code 15000.
// What is saved is the decoded field, not linhas.
void TSatIntegrador::ExtrairLogs(const std::string& NomeArquivo) {
  TBusyCursor cursor;
  Resposta.Clear();
  try {
    ExigirNomeArquivo(NomeArquivo, false);
    std::vector<std::string> linhas;
    DAZoSAT1->ExtrairLogs(linhas);
    Resposta = TSatIntegradorStatus::RetornoExtrairLog(DAZoIntegrador1->Respostas());
    if (Resposta.CodigoDeRetorno == 15000) GravarArquivo(NomeArquivo, Resposta.Dados);
  } catch (const std::exception& e) {
    Resposta.MensagemRetorno = e.what();
  }
}

// Forces the integrator model whatever the settings say, on a copy so that the caller's structure
// stays as it was.
void TSatIntegrador::SetConfigSat(const TConfigSat* c) {
  if (!c) throw ESat("Informe as configorações do SAT.");
  TConfigSat copia = *c;
  copia.Modelo = mfe_Integrador_XML;
  TSatDAZo::SetConfigSat(&copia);
}

}  // namespace sat
