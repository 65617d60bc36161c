/*
 * Supports the SAT component with its settings, archive folder paths, parsing of device answers,
 * status texts and the common base of the device drivers. Settings and drivers are created with
 * the component as owner and keep reaching back to it for the signing library, the emitter's CNPJ,
 * the model name and the library name. A driver binds its library functions by name through the
 * base, which refuses commands it has no implementation for by raising an error. The bar-separated
 * text a device returns is cut into fields here and its codes and messages are stored for the
 * callers.
 */
#include "sat/sat_class.h"


#include "dfe/fsc_conversao_lookup.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "platform/dynlib/library.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/text.h"

namespace {

// A null owner fails the cast just like one of the wrong type, so both end in the exception and
// the returned reference is always valid.
IDonoSAT& DonoSAT(TDAZoComponent* AOwner, const char* mensagem) {
  auto* sat = dynamic_cast<IDonoSAT*>(AOwner);
  if (!sat) throw EDAZoSATErro(mensagem);
  return *sat;
}

constexpr const char* kDonoConfig = "Dono de TDAZoSATConfig deve ser TDAZoSAT";

// Accepts an optional sign followed by digits only: "06000" gives 6000, while "", "-" and "12a"
// give 0.
int InteiroOuZero(const std::string& texto) {
  const std::string t = Trim(texto);
  // With at most 18 characters the number fits in 64 bits, so stoll below cannot throw for
  // overflow.
  if (t.empty() || t.size() > 18) return 0;
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size()) return 0;
  for (size_t j = i; j < t.size(); ++j)
    if (t[j] < '0' || t[j] > '9') return 0;
  return static_cast<int>(std::stoll(t));
}

// Text made only of separators, such as "/", becomes empty, which the folder getters treat as not
// set.
std::string PastaSemBarra(const std::string& valor) {
  std::string s = Trim(valor);
  while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

// An empty base gets no leading slash, so the result stays a relative path.
void AnexarPasta(std::string& pasta, const std::string& nome) {
  if (!pasta.empty() && pasta.back() != '/') pasta += '/';
  pasta += nome;
}

const TParCodigo<TDAZoSATStatusLan> kStatusLan[] = {{"CONECTADO", lanCONECTADO}, {"NAO_CONECTADO", lanNAO_CONECTADO}};
const TParCodigo<TDAZoSATNivelBateria> kNivelBateria[] = {{"ALTO", batALTO}, {"MEDIO", batMEDIO}, {"BAIXO", batBAIXO}};
const TParCodigo<TDAZoSATEstadoOperacao> kEstadoOperacao[] = {{"DESBLOQUEADO", opDESBLOQUEADO},
                                                              {"BLOQUEIO_SEFAZ", opBLOQUEIO_SEFAZ},
                                                              {"BLOQUEIO_CONTRIBUINTE", opBLOQUEIO_CONTRIBUINTE},
                                                              {"BLOQUEIO_AUTONOMO", opBLOQUEIO_AUTONOMO},
                                                              {"BLOQUEIO_DESATIVACAO", opBLOQUEIO_DESATIVACAO}};

}  // namespace

// ---- Settings ----

TDAZoSATConfig::TDAZoSATConfig(TDAZoComponent* AOwner) : FOwner(DonoSAT(AOwner, kDonoConfig)) {}

// Code page 65001 is UTF-8. Turning the flag off resets the page only if it was 65001; another
// page already chosen is kept.
void TDAZoSATConfig::SetEhUTF8(bool valor) {
  if (valor)
    PaginaDeCodigo = 65001;
  else if (PaginaDeCodigo == 65001)
    PaginaDeCodigo = 0;
}

void TDAZoSATConfig::SetXmlSignLib(TSSLXmlSignLib valor) {
  // The owner's SSL object is set first, so if that call throws, the stored value still matches
  // the previous library.
  FOwner.SSL().SetSSLXmlSignLib(valor);
  FXmlSignLib = valor;
}

TDAZoSATConfigArquivos::TDAZoSATConfigArquivos(TDAZoComponent* AOwner) : FOwner(DonoSAT(AOwner, kDonoConfig)) {}

// Together with SetSepararPorDia this keeps one rule: day folders exist only inside month folders.
// Turning months off turns days off, and turning days on turns months on.
void TDAZoSATConfigArquivos::SetSepararPorMes(bool valor) {
  FSepararPorMes = valor;
  if (!valor) FSepararPorDia = false;
}

void TDAZoSATConfigArquivos::SetSepararPorDia(bool valor) {
  FSepararPorDia = valor;
  if (valor) FSepararPorMes = true;
}

// The default is written into the field on the first read, so later reads return the same folder.
// Setting an empty folder brings the default back at the next read.
const std::string& TDAZoSATConfigArquivos::PastaPadrao(std::string& pasta, const char* nome) {
  if (pasta.empty()) pasta = ApplicationFolder() + nome;
  return pasta;
}

const std::string& TDAZoSATConfigArquivos::PastaCFeVenda() { return PastaPadrao(FPastaCFeVenda, "Vendas"); }
const std::string& TDAZoSATConfigArquivos::PastaCFeCancelamento() {
  return PastaPadrao(FPastaCFeCancelamento, "Cancelamentos");
}
const std::string& TDAZoSATConfigArquivos::PastaEnvio() { return PastaPadrao(FPastaEnvio, "Enviado"); }
void TDAZoSATConfigArquivos::SetPastaCFeVenda(const std::string& valor) { FPastaCFeVenda = PastaSemBarra(valor); }
void TDAZoSATConfigArquivos::SetPastaCFeCancelamento(const std::string& valor) {
  FPastaCFeCancelamento = PastaSemBarra(valor);
}
void TDAZoSATConfigArquivos::SetPastaEnvio(const std::string& valor) { FPastaEnvio = PastaSemBarra(valor); }

// Builds the path in a fixed order: base, CNPJ, model, year, month, day. For 5 March 2024 with
// year, month and day on, the date part is 2024/03/05; without the year folder it is 202403/05, so
// months of different years stay apart.
std::string TDAZoSATConfigArquivos::CalcPath(const std::string& APath, std::string CNPJ, TDateTime Data) {
  std::string pasta = APath.empty() ? PastaCFeVenda() : APath;
  if (SepararPorCNPJ) {
    std::string digitos = ApenasDigitos(CNPJ);
    // A CNPJ without digits is replaced by the configured emitter's, also for the OnCalcPath call
    // below. If that has no digits either, the folder level is left out.
    if (digitos.empty()) {
      digitos = ApenasDigitos(FOwner.Config().emit_CNPJ);
      CNPJ = digitos;
    }
    if (!digitos.empty()) AnexarPasta(pasta, digitos);
  }
  if (SepararPorModelo) AnexarPasta(pasta, FOwner.GetNomeModeloCFe());
  if (SepararPorAno || FSepararPorMes || FSepararPorDia) {
    // A zero date means today, but it is filled in only when a date folder is wanted; otherwise
    // OnCalcPath receives the zero.
    if (Data == 0) Data = Now();
    const TDateParts d = DecodeDate(Data);
    const std::string ano = PreencherEsquerda(std::to_string(d.year), 4, U'0');
    const std::string mes = PreencherEsquerda(std::to_string(d.month), 2, U'0');
    if (SepararPorAno) AnexarPasta(pasta, ano);
    if (FSepararPorMes) {
      AnexarPasta(pasta, SepararPorAno ? mes : ano + mes);
      if (FSepararPorDia) AnexarPasta(pasta, PreencherEsquerda(std::to_string(d.day), 2, U'0'));
    }
  }
  FOwner.AplicarOnCalcPath(pasta, CNPJ, Data);
  // Trimming and the closing slash come after OnCalcPath, so a non-empty result ends in a slash
  // whatever the path holds by then.
  pasta = Trim(pasta);
  if (!pasta.empty() && pasta.back() != '/') pasta += '/';
  return pasta;
}

// ---- Answer ----

void TDAZoSATResposta::Clear() { *this = TDAZoSATResposta(); }

// Splits at each bar and keeps empty fields, so "a||b" gives three; an empty answer gives none.
// The first two fields are read as session number and return code only when both are present.
void TDAZoSATResposta::SetRetornoStr(const std::string& valor) {
  Clear();
  FRetornoStr = valor;
  if (!valor.empty()) {
    size_t inicio = 0;
    for (;;) {
      const size_t barra = valor.find('|', inicio);
      FRetornoLst.push_back(valor.substr(inicio, barra == std::string::npos ? std::string::npos : barra - inicio));
      if (barra == std::string::npos) break;
      inicio = barra + 1;
    }
  }
  const size_t n = FRetornoLst.size();
  if (n >= 2) {
    FnumeroSessao = InteiroOuZero(FRetornoLst[0]);
    FcodigoDeRetorno = InteiroOuZero(FRetornoLst[1]);
  }
  size_t indiceMensagem = 2;
  if (n >= 3) {
    const std::string campo = Trim(FRetornoLst[2]);
    // The third field counts as an error code only if it is exactly four digits; otherwise the
    // message starts there. In "123|06000|0000|ok|0|x" the message is field 3, counting from 0,
    // and the SEFAZ code and text are fields 4 and 5.
    if (campo.size() == 4 && ApenasDigitos(campo) == campo) {
      FcodigoDeErro = InteiroOuZero(campo);
      indiceMensagem = 3;
    }
  }
  // Message, SEFAZ code and SEFAZ text must all be present; a shorter answer is kept whole as the
  // message.
  if (n > indiceMensagem + 2) {
    FmensagemRetorno = Trim(FRetornoLst[indiceMensagem]);
    FcodigoSEFAZ = InteiroOuZero(FRetornoLst[indiceMensagem + 1]);
    FmensagemSEFAZ = Trim(FRetornoLst[indiceMensagem + 2]);
  } else {
    FmensagemRetorno = valor;
  }
}

// ---- Status texts ----

std::string StatusLanToStr(TDAZoSATStatusLan valor) { return EnumeradoParaStr(valor, kStatusLan); }
// Does not touch the success flag: text other than CONECTADO, in either case, counts as not
// connected, even when unknown or empty.
TDAZoSATStatusLan StrToStatusLan(bool&, const std::string& texto) {
  return UpperCase(texto) == "CONECTADO" ? lanCONECTADO : lanNAO_CONECTADO;
}
std::string NivelBateriaToStr(TDAZoSATNivelBateria valor) { return EnumeradoParaStr(valor, kNivelBateria); }
TDAZoSATNivelBateria StrToNivelBateria(bool& ok, const std::string& texto) {
  return StrParaEnumerado(ok, texto, kNivelBateria);
}
std::string EstadoOperacaoToStr(TDAZoSATEstadoOperacao valor) { return EnumeradoParaStr(valor, kEstadoOperacao); }
TDAZoSATEstadoOperacao StrToEstadoOperacao(bool& ok, const std::string& texto) {
  return StrParaEnumerado(ok, texto, kEstadoOperacao);
}

// ---- Driver base ----

TDAZoSATClass::TDAZoSATClass(TDAZoComponent* AOwner)
    : fpOwner(DonoSAT(AOwner, "Essa Classe deve ser instanciada por TDAZoSAT")) {}

// Uses the owner's library name, so the owner must still be alive when a driver is destroyed.
TDAZoSATClass::~TDAZoSATClass() { DescarregarDLL(fpOwner.NomeDLL()); }

void TDAZoSATClass::ErroNaoImplementado(const std::string& NomeProcedure) const {
  throw EDAZoSATErro("Procedure: " + NomeProcedure + " \r\n não implementada para o SAT: " + ModeloStr());
}

void TDAZoSATClass::LoadDLLFunctions() { ErroNaoImplementado("LoadDLLFunctions"); }

// Unloads the library but does not null the pointers a driver has bound. BindDLLFunction skips
// pointers that are not null, so a driver must clear them before binding again.
void TDAZoSATClass::ReleaseDLLFunctions() { DescarregarDLL(fpOwner.NomeDLL()); }

void TDAZoSATClass::BindDLLFunction(const std::string& FunctionName, void*& FunctionPtr) {
  if (FunctionPtr) return;
  const std::string& biblioteca = fpOwner.NomeDLL();
  // Only a name containing a slash is checked on disk; a bare library name is left to the loader's
  // own search.
  if (biblioteca.find('/') != std::string::npos && !dynlib::Exists(biblioteca))
    throw EDAZoSATErro("Arquivo não encontrado: " + biblioteca);
  if (!CarregarFuncaoDLL(biblioteca, FunctionName, FunctionPtr)) {
    // Cleared before raising, so the next call tries the load again instead of returning at the
    // first check.
    FunctionPtr = nullptr;
    throw EDAZoSATErro("Erro ao carregar a função: " + FunctionName + " na Biblioteca: " + biblioteca);
  }
}

// This and the commands below are the base answers for a driver without its own version: they have
// no return value because ErroNaoImplementado always throws, naming the command and the model.
std::string TDAZoSATClass::AssociarAssinatura(const AnsiString&, const AnsiString&) {
  ErroNaoImplementado("AssociarAssinatura");
}
std::string TDAZoSATClass::AtivarSAT(int, const AnsiString&, int) { ErroNaoImplementado("AtivarSAT"); }
std::string TDAZoSATClass::AtualizarSoftwareSAT() { ErroNaoImplementado("AtualizarSoftwareSAT"); }
std::string TDAZoSATClass::BloquearSAT() { ErroNaoImplementado("BloquearSAT"); }
std::string TDAZoSATClass::CancelarUltimaVenda(const AnsiString&, const AnsiString&) {
  ErroNaoImplementado("CancelarUltimaVenda");
}
std::string TDAZoSATClass::ComunicarCertificadoICPBRASIL(const AnsiString&) {
  ErroNaoImplementado("ComunicarCertificadoICPBRASIL");
}
std::string TDAZoSATClass::ConfigurarInterfaceDeRede(const AnsiString&) {
  ErroNaoImplementado("ConfigurarInterfaceDeRede");
}
std::string TDAZoSATClass::ConsultarNumeroSessao(int) { ErroNaoImplementado("ConsultarNumeroSessao"); }
std::string TDAZoSATClass::ConsultarSAT() { ErroNaoImplementado("ConsultarSAT"); }
std::string TDAZoSATClass::ConsultarStatusOperacional() { ErroNaoImplementado("ConsultarStatusOperacional"); }
std::string TDAZoSATClass::DesbloquearSAT() { ErroNaoImplementado("DesbloquearSAT"); }
std::string TDAZoSATClass::EnviarDadosVenda(const AnsiString&) { ErroNaoImplementado("EnviarDadosVenda"); }
std::string TDAZoSATClass::ExtrairLogs() { ErroNaoImplementado("ExtrairLogs"); }
std::string TDAZoSATClass::TesteFimAFim(const AnsiString&) { ErroNaoImplementado("TesteFimAFim"); }
std::string TDAZoSATClass::TrocarCodigoDeAtivacao(const AnsiString&, int, const AnsiString&) {
  ErroNaoImplementado("TrocarCodigoDeAtivacao");
}
