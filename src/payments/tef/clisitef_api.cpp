/*
 * Loads the CliSiTef library at run time and wraps its C functions in methods that take C++
 * strings, dates and references. CarregarDLL fills the table of addresses in TEntradas; most
 * wrappers call it first, so the first use loads the library, whereas ObtemDadoPinPadDiretoEx and
 * LeDigitoPinPad only use what is already bound. The caller drives an interactive operation by
 * configuring, starting, continuing and finishing it; the wrappers keep no record of that order.
 * Status codes come back as the library gave them, and two separate translators word them, one for
 * configuration and one for transactions.
 */
#include "payments/tef/clisitef_api.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "dfe/date_encoding.h"
#include "payments/tef/tef_arquivo.h"
#include "platform/dynlib/library.h"
#include "platform/rtl/text.h"

namespace {

// The library's C ABI: texts NUL-terminated single-byte strings, "var" arguments pointers to the listed widths.
using FConfiguraIntSiTefInterativoEx = int32_t(const char*, const char*, const char*, int16_t, const char*);
using FIniciaFuncaoSiTefInterativo = int32_t(int32_t, const char*, const char*, const char*, const char*,
                                             const char*, const char*);
using FContinuaFuncaoSiTefInterativo = int32_t(int16_t*, int32_t*, int16_t*, int16_t*, char*, int32_t, int32_t);
using FFinalizaFuncaoSiTefInterativo = void(int16_t, const char*, const char*, const char*, const char*);
using FEscreveMensagemPermanentePinPad = int32_t(const char*);
using FObtemQuantidadeTransacoesPendentes = int32_t(const char*, const char*);
using FEnviaRecebeSiTefDireto = int32_t(int16_t, int16_t, int16_t, const char*, int32_t, char*, int32_t, int16_t*,
                                        int16_t, const char*, const char*, const char*, const char*, int32_t);
using FValidaCampoCodigoEmBarras = int32_t(const char*, int16_t*);
using FVerificaPresencaPinPad = int32_t();
using FObtemDadoPinPadDiretoEx = int32_t(const char*, const char*, const char*, char*);
using FLeDigitoPinPad = int32_t(const char*, char*);

// Room for the 4 leading characters that ObtemDadoPinPadDiretoEx skips plus the 19 it keeps at
// most.
constexpr int kTamanhoSaidaPinPad = 23;
constexpr int kTamanhoDigitoPinPad = 6;

std::string DataCompacta(TDateTime valor) { return FormatarDataHoraBR(valor, "YYYYMMDD"); }
// In this mask "nn" stands for the minutes, since "mm" is the month: 14:07:09 gives "140709".
std::string HoraCompacta(TDateTime valor) { return FormatarDataHoraBR(valor, "hhnnss"); }

// The bytes up to the first zero, at most n.
std::string TextoBuffer(const char* buffer, size_t n) { return std::string(buffer, strnlen(buffer, n)); }

}  // namespace

// Keeps the library and the addresses taken from it together, because an address is valid only
// while the library stays open. A null pointer means not bound yet. The C signatures stay in this
// source, as the class only holds a pointer to this type.
struct TDAZoTEFCliSiTefAPI::TEntradas {
  dynlib::TLibrary Biblioteca;
  FConfiguraIntSiTefInterativoEx* xConfiguraIntSiTefInterativoEx = nullptr;
  FIniciaFuncaoSiTefInterativo* xIniciaFuncaoSiTefInterativo = nullptr;
  FFinalizaFuncaoSiTefInterativo* xFinalizaFuncaoSiTefInterativo = nullptr;
  FContinuaFuncaoSiTefInterativo* xContinuaFuncaoSiTefInterativo = nullptr;
  FEscreveMensagemPermanentePinPad* xEscreveMensagemPermanentePinPad = nullptr;
  FObtemQuantidadeTransacoesPendentes* xObtemQuantidadeTransacoesPendentes = nullptr;
  FEnviaRecebeSiTefDireto* xEnviaRecebeSiTefDireto = nullptr;
  FValidaCampoCodigoEmBarras* xValidaCampoCodigoEmBarras = nullptr;
  FVerificaPresencaPinPad* xVerificaPresencaPinPad = nullptr;
  FObtemDadoPinPadDiretoEx* xObtemDadoPinPadDiretoEx = nullptr;
  FLeDigitoPinPad* xLeDigitoPinPad = nullptr;
};

TDAZoTEFCliSiTefAPI::TDAZoTEFCliSiTefAPI() : fEntradas(std::make_unique<TEntradas>()) {}

// Has to be defined here, where TEntradas is complete, for the unique_ptr to be able to delete it.
TDAZoTEFCliSiTefAPI::~TDAZoTEFCliSiTefAPI() { DescarregarDLL(); }

// Setting true lets the EDAZoTEFErro of a failed load through to the caller; setting it again once
// loaded does nothing.
void TDAZoTEFCliSiTefAPI::SetInicializada(bool value) {
  if (value)
    CarregarDLL();
  else
    DescarregarDLL();
}

std::string TDAZoTEFCliSiTefAPI::ArquivoBiblioteca() const {
  std::string pasta = Trim(fPathDLL);
  // With no folder set the bare file name is used, without any path. Otherwise a slash is added
  // only if the folder lacks one.
  if (pasta.empty()) return kNomeBiblioteca;
  if (pasta.back() != '/') pasta += '/';
  return pasta + kNomeBiblioteca;
}

void TDAZoTEFCliSiTefAPI::CarregarDLL() {
  if (fInicializada) return;
  TEntradas& e = *fEntradas;
  // Binds one entry point, taking the function type from the pointer it is given, so each name
  // must be paired with the pointer of the matching signature; nothing checks this at run time.
  auto funcao = [&](auto*& endereco, const char* nome) {
    using F = std::remove_pointer_t<std::remove_reference_t<decltype(endereco)>>;
    // An address found by an earlier attempt is kept, so a load that stopped half-way resumes at
    // the first one still null.
    if (endereco) return;
    if (!e.Biblioteca.Loaded()) {
      try {
        e.Biblioteca.Open(ArquivoBiblioteca());
      } catch (const dynlib::EDynLibError&) {
        // Reported as the entry point that could not be reached.
      }
    }
    endereco = e.Biblioteca.Function<F>(nome);
    // Leaves fInicializada false and keeps the addresses found so far, so the next wrapper that
    // loads will try again.
    if (!endereco) throw EDAZoTEFErro(std::string("Erro ao carregar a função:") + nome + " de: " + kNomeBiblioteca);
  };
  // All eleven functions are required: the first one missing, in this order, stops the load and is
  // the one named in the error.
  funcao(e.xConfiguraIntSiTefInterativoEx, "ConfiguraIntSiTefInterativoEx");
  funcao(e.xIniciaFuncaoSiTefInterativo, "IniciaFuncaoSiTefInterativo");
  funcao(e.xContinuaFuncaoSiTefInterativo, "ContinuaFuncaoSiTefInterativo");
  funcao(e.xFinalizaFuncaoSiTefInterativo, "FinalizaFuncaoSiTefInterativo");
  funcao(e.xEscreveMensagemPermanentePinPad, "EscreveMensagemPermanentePinPad");
  funcao(e.xObtemQuantidadeTransacoesPendentes, "ObtemQuantidadeTransacoesPendentes");
  funcao(e.xValidaCampoCodigoEmBarras, "ValidaCampoCodigoEmBarras");
  funcao(e.xEnviaRecebeSiTefDireto, "EnviaRecebeSiTefDireto");
  funcao(e.xVerificaPresencaPinPad, "VerificaPresencaPinPad");
  funcao(e.xObtemDadoPinPadDiretoEx, "ObtemDadoPinPadDiretoEx");
  funcao(e.xLeDigitoPinPad, "LeDigitoPinPad");
  // Set only after the last binding, so true means that no address in the table is null.
  fInicializada = true;
}

// Empties the table without freeing it, so a later CarregarDLL can open the library again, even
// from another folder.
void TDAZoTEFCliSiTefAPI::DescarregarDLL() {
  // The addresses go with the library (closed by the assignment), whether the binding was complete or stopped
  // half-way.
  *fEntradas = TEntradas();
  fInicializada = false;
}

int TDAZoTEFCliSiTefAPI::ConfiguraIntSiTefInterativo(const std::string& pEnderecoIP, const std::string& pCodigoLoja,
                                                     const std::string& pNumeroTerminal, int16_t ConfiguraResultado,
                                                     const std::string& pParametrosAdicionais) {
  CarregarDLL();
  auto* f = fEntradas->xConfiguraIntSiTefInterativoEx;
  // CarregarDLL raises when it cannot bind, so this is only a second barrier. The -1 matches what
  // TraduzirErroTransacao words as a module not initialised.
  if (!f) return -1;
  return f(pEnderecoIP.c_str(), pCodigoLoja.c_str(), pNumeroTerminal.c_str(), ConfiguraResultado,
           pParametrosAdicionais.c_str());
}

// Amount, date and time arrive as texts already formatted by the caller and go on unchanged,
// unlike the wrappers below that take a TDateTime.
int TDAZoTEFCliSiTefAPI::IniciaFuncaoSiTefInterativo(int Modalidade, const std::string& pValor,
                                                     const std::string& pNumeroCuponFiscal,
                                                     const std::string& pDataFiscal, const std::string& pHorario,
                                                     const std::string& pOperador, const std::string& pParamAdic) {
  CarregarDLL();
  auto* f = fEntradas->xIniciaFuncaoSiTefInterativo;
  if (!f) return -1;
  return f(Modalidade, pValor.c_str(), pNumeroCuponFiscal.c_str(), pDataFiscal.c_str(), pHorario.c_str(),
           pOperador.c_str(), pParamAdic.c_str());
}

// Performs a single step; the caller repeats it. The four references are passed by address, so the
// library can change them at each step, and pBuffer must point to at least TamMaxBuffer bytes
// owned by the caller.
int TDAZoTEFCliSiTefAPI::ContinuaFuncaoSiTefInterativo(int16_t& ProximoComando, int32_t& TipoCampo,
                                                       int16_t& TamanhoMinimo, int16_t& TamanhoMaximo,
                                                       char* pBuffer, int32_t TamMaxBuffer,
                                                       int32_t ContinuaNavegacao) {
  CarregarDLL();
  auto* f = fEntradas->xContinuaFuncaoSiTefInterativo;
  if (!f) return -1;
  return f(&ProximoComando, &TipoCampo, &TamanhoMinimo, &TamanhoMaximo, pBuffer, TamMaxBuffer, ContinuaNavegacao);
}

void TDAZoTEFCliSiTefAPI::FinalizaFuncaoSiTefInterativo(int16_t pConfirma, const std::string& pCupomFiscal,
                                                        const std::string& pDataFiscal,
                                                        const std::string& pHoraFiscal,
                                                        const std::string& pParamAdic) {
  CarregarDLL();
  // The C function returns nothing, so the caller learns of a failed load, by exception, but gets
  // no status for the confirmation itself.
  if (auto* f = fEntradas->xFinalizaFuncaoSiTefInterativo)
    f(pConfirma, pCupomFiscal.c_str(), pDataFiscal.c_str(), pHoraFiscal.c_str(), pParamAdic.c_str());
}

int TDAZoTEFCliSiTefAPI::DefineMensagemPermanentePinPad(const std::string& Mensagem) {
  CarregarDLL();
  // The library's name for this function differs from the method's, which matters when looking up
  // an error that names the entry point.
  auto* f = fEntradas->xEscreveMensagemPermanentePinPad;
  return f ? f(Mensagem.c_str()) : -1;
}

int TDAZoTEFCliSiTefAPI::ObtemQuantidadeTransacoesPendentes(TDateTime Data, const std::string& CupomFiscal) {
  CarregarDLL();
  auto* f = fEntradas->xObtemQuantidadeTransacoesPendentes;
  // The temporary text of the date lives until the call ends, so its pointer stays valid
  // throughout. A negative result is an error code and not a number of transactions.
  return f ? f(DataCompacta(Data).c_str(), CupomFiscal.c_str()) : -1;
}

int TDAZoTEFCliSiTefAPI::EnviaRecebeSiTefDireto(int16_t RedeDestino, int16_t FuncaoSiTef, int16_t OffsetCartao,
                                                const std::string& DadosTx, std::string& DadosRx,
                                                int16_t& CodigoResposta, int16_t TempoEsperaRx,
                                                const std::string& CupomFiscal, bool Confirmar,
                                                const std::string& Operador) {
  CarregarDLL();
  // Cleared before anything can return, so an answer from an earlier call is never mistaken for
  // this one.
  DadosRx.clear();
  auto* f = fEntradas->xEnviaRecebeSiTefDireto;
  if (!f) return -1;
  // The clock is read once for both date and time; two readings around midnight could pair one
  // day's date with the next day's hour.
  const TDateTime agora = Now();
  std::vector<char> buffer(kTamanhoBufferDireto, '\0');
  // The length sent includes the terminating zero, hence size() + 1. The result serves both as the
  // status and as the number of bytes received.
  const int resultado =
      f(RedeDestino, FuncaoSiTef, OffsetCartao, DadosTx.c_str(), static_cast<int32_t>(DadosTx.size() + 1),
        buffer.data(), kTamanhoBufferDireto, &CodigoResposta, TempoEsperaRx, CupomFiscal.c_str(),
        DataCompacta(agora).c_str(), HoraCompacta(agora).c_str(), Operador.c_str(), Confirmar ? 1 : 0);
  // A length beyond the buffer would read past it.
  const int tamanho = std::clamp(resultado, 0, kTamanhoBufferDireto);
  // A negative result is clamped to 0 and gives an empty text. Trailing blanks are removed, so
  // DadosRx can be shorter than the result says.
  DadosRx = TrimRight(std::string(buffer.data(), static_cast<size_t>(tamanho)));
  // Returned as received, before clamping, so that the caller still sees a negative code.
  return resultado;
}

int TDAZoTEFCliSiTefAPI::ValidaCampoCodigoEmBarras(const std::string& Dados, int16_t& Tipo) {
  CarregarDLL();
  auto* f = fEntradas->xValidaCampoCodigoEmBarras;
  return f ? f(Dados.c_str(), &Tipo) : -1;
}

bool TDAZoTEFCliSiTefAPI::VerificaPresencaPinPad() {
  CarregarDLL();
  auto* f = fEntradas->xVerificaPresencaPinPad;
  // Only 1 counts as present; an error code reads as absent too.
  return f && f() == 1;
}

std::string TDAZoTEFCliSiTefAPI::ObtemDadoPinPadDiretoEx(int TipoDocumento, const std::string& ChaveAcesso,
                                                         const std::string& Identificador) {
  // Does not load the library: until another call or SetInicializada has done so, the address is
  // null and the answer is empty.
  auto* f = fEntradas->xObtemDadoPinPadDiretoEx;
  if (!f) return {};
  std::string entrada;
  // The blanks inside these prompts are part of the text handed to the library. The CNPJ is asked
  // for in two parts, the first 8 digits and then the last 6, and its two literals join into one
  // string.
  switch (TipoDocumento) {
    case 1: entrada = "011111DIGITE O CPF                    CONFIRME O CPF  |xxx.xxx.xxx-xx  "; break;
    case 2:
      entrada =
          "020808CNPJ Entre os 8 digitos iniciais Confirma os 8 ?|xx.xxx.xxx/     "
          "0606CNPJ Entre os 6 digitos finais  Confirma os 6 ? |xxxx-xx         ";
      break;
    case 3: entrada = "011111NUMERO CELULAR                  CONFIRME NUMERO |(xx) xxxxx-xxxx  "; break;
    // An unknown document type returns before the pin pad is involved.
    default: return {};
  }
  // One byte more than the expected text, all zeros, so that a text of full length still ends in a
  // zero.
  char saida[kTamanhoSaidaPinPad + 1] = {};
  // A refusal, a cancellation and a failure all come back as an empty text; the status itself is
  // not passed on.
  if (f(ChaveAcesso.c_str(), Identificador.c_str(), entrada.c_str(), saida) != 0) return {};
  std::string dado = TrimRight(TextoBuffer(saida, kTamanhoSaidaPinPad));
  // Skips the 4 leading characters. The length test comes first because substr throws when the
  // start lies beyond the end, and an answer of 4 characters or fewer holds no data.
  dado = dado.size() > 4 ? dado.substr(4, TipoDocumento == 2 ? 19 : 14) : std::string();
  // Removes the 2 characters between the parts of the CNPJ: "12345678xx123456" becomes
  // "12345678123456". With 8 characters or fewer there is no second part to join.
  if (TipoDocumento == 2 && dado.size() > 8) dado.erase(8, 2);
  return dado;
}

std::string TDAZoTEFCliSiTefAPI::LeDigitoPinPad(const std::string& MensagemDisplay) {
  // Like the document reading, it answers with an empty text while the library is not loaded.
  auto* f = fEntradas->xLeDigitoPinPad;
  if (!f) return {};
  char saida[kTamanhoDigitoPinPad + 1] = {};
  if (f(MensagemDisplay.c_str(), saida) != 0) return {};
  // Reads at most 6 bytes, stops at the first zero and drops trailing blanks.
  return TrimRight(TextoBuffer(saida, kTamanhoDigitoPinPad));
}

// Words the result of the configuration call. Its codes are positive and separate from those of a
// transaction, so the two translators cannot be exchanged.
std::string TDAZoTEFCliSiTefAPI::TraduzirErroInicializacao(int Sts) {
  switch (Sts) {
    case 1: return "Endereço IP inválido ou não resolvido";
    case 2: return "Código da loja inválido";
    case 3: return "Código de terminal inválido";
    case 6: return "Erro na inicialização do TCP/IP";
    case 7: return "Falta de memória";
    case 8: return "Não encontrou a CliSiTef ou ela está com problemas";
    case 10:
      return "Erro de acesso na pasta CliSiTef (possível falta de permissão para escrita) \r\n"
             "ou o PinPad não está devidamente configurado no arquivo CliSiTef.ini \r\n"
             "ou parâmetros IdLoja e IdTerminal inválidos";
    case 11: return "Dados inválidos passados pela automação.";
    case 12: return "Modo seguro não ativo (possível falta de configuração no servidor SiTef do arquivo .cha).";
    case 13: return "Caminho da DLL inválido (o caminho completo das bibliotecas está muito grande).";
    // Zero and any code not listed both give an empty text, so success has to be judged by the
    // number and not by the missing message.
    default: return {};
  }
}

std::string TDAZoTEFCliSiTefAPI::TraduzirErroTransacao(int Sts) {
  switch (Sts) {
    // Here the empty text is reserved for success; any other code gets a message.
    case 0: return {};
    case -1: return "Módulo não inicializado";
    case -2: return "Operação cancelada pelo operador";
    case -3: return "Fornecido um código de função inválido";
    case -4: return "Falta de memória para rodar a função";
    case -5: return "Sem comunicação com o SiTef";
    case -6: return "Operação cancelada pelo usuário no PinPad";
    case -8: return "A CliSiTef não possui a implementação da função necessária, provavelmente está desatualizada";
    case -9:
      // States the order that the interactive wrappers rely on: a function must have been started
      // before it can be continued.
      return "A automação chamou a rotina ContinuaFuncaoSiTefInterativo sem antes iniciar uma função iterativa";
    case -10: return "Algum parâmetro obrigatório não foi passado pela automação comercial";
    case -12:
      return "Erro na execução da rotina iterativa. Provavelmente o processo iterativo anterior não foi executado "
             "até o final";
    case -13: return "Documento fiscal não encontrado nos registros da CliSiTef.";
    case -15: return "Operação cancelada pela automação comercial";
    case -20: return "Parâmetro inválido passado para a função";
    case -21: return "Utilizada uma palavra proibida, por exemplo SENHA, para coletar dados em aberto no pinpad.";
    case -25: return "Erro no Correspondente Bancário: Deve realizar sangria.";
    case -30: return "Erro de acesso a arquivo";
    case -40: return "Transação negada pelo SiTef";
    case -41: return "Dados inválidos";
    case -43: return "Problema na execução de alguma das rotinas no pinpad";
    case -50: return "Transação não segura";
    case -100: return "Result interno do módulo";
    default:
      // The sign of an unlisted code tells where it came from: -99 gives "Erros detectados
      // internamente pela rotina (-99)" and 51 gives "Negada pelo autorizador (51)".
      return (Sts < 0 ? "Erros detectados internamente pela rotina (" : "Negada pelo autorizador (") +
             std::to_string(Sts) + ")";
  }
}
