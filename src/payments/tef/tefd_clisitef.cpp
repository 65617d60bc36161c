/*
 * Runs card, cheque and administrative payments through the CliSiTef library, as one of the
 * managers a TDAZoTEFD can hold. Inicializar comes first, since a request is refused until the
 * library is marked as initialized. An operation then goes through Executar: FazerRequisicao
 * starts it, ContinuarRequisicao answers the library turn by turn while it returns 10000, and a
 * final status of 0 leads to the step that processes the answer. Replies known beforehand wait in
 * fRespostas, keyed by field type, for the dialogue to pick up. FinalizarTransacao later confirms
 * or undoes a document, guided by the reprint and cancellation flags the dialogue raised.
 */
#include "payments/tef/tefd_clisitef.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "dfe/date_encoding.h"
#include "dfe/format_settings.h"
#include "dfe/text_number.h"
#include "payments/tef/tefd.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/file_error.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"

namespace fs = std::filesystem;

namespace {

// While the library returns this status the dialogue goes on; 0 is success and other values go to
// AvaliarErro.
constexpr int kContinuar = 10000;

// Looks at the path itself without following a symbolic link, so a dangling link still counts as
// existing. The error code overload keeps a failed lookup from throwing, and an empty path is
// simply absent.
bool ArquivoExiste(const std::string& arquivo) {
  std::error_code ec;
  return !arquivo.empty() && fs::exists(fs::symlink_status(arquivo, ec));
}

// "@" and "/n" of the library's messages are line breaks.
std::string QuebrasMensagem(const std::string& texto) {
  return SubstituirTexto(SubstituirTexto(texto, "@", "\r\n"), "/n", "\r\n");
}

// The text before the first separator.
std::string NomeDe(const std::string& linha, char separador = '=') { return linha.substr(0, linha.find(separador)); }

// The index of the name=value line of the name (letter case ignored), -1 when none.
int IndiceParametro(const std::vector<std::string>& linhas, const std::string& nome) {
  // Lines without "=" are passed over, so a bare word equal to the name does not match. With
  // duplicates the first line wins.
  for (size_t i = 0; i < linhas.size(); ++i)
    if (linhas[i].find('=') != std::string::npos && SameText(NomeDe(linhas[i]), nome)) return static_cast<int>(i);
  return -1;
}

std::string ValorBR(double valor) { return FormatarFloatBR(valor); }

// Commands 30 to 41, both ends included, are those whose reply the user types; ContinuarRequisicao
// masks such replies in the log.
bool CampoDigitado(int comando) { return comando >= 30 && comando <= 41; }

// The digits of the text, padded on the left with zeros or cut to the width.
std::string CampoCheque(const std::string& texto, int largura) {
  // At width 3, "1" becomes "001" and "12345" becomes "123": the excess is cut from the right, so
  // the leading digits are kept. An empty text gives all zeros.
  std::string d = ApenasDigitos(Trim(texto));
  if (static_cast<int>(d.size()) > largura) d.resize(static_cast<size_t>(largura));
  return ZerosEsquerda(d, largura);
}

}  // namespace

// The initializer of a static local runs once, so repeated calls do not register the manager and
// its answer class again.
void RegistrarCliSiTef() {
  static const bool registrado = [] {
    RegistrarGerenciadorTEFD(gpCliSiTef,
                             [](TDAZoTEFD& dono) { return std::make_unique<TDAZoTEFDCliSiTef>(&dono); });
    RegistrarRespostaTEFD(gpCliSiTef, [] { return std::make_unique<TDAZoTEFDRespCliSiTef>(); });
    return true;
  }();
  (void)registrado;
}

// The cast yields null both when no manager is found and when it has another type, and both cases
// end in the same exception, so the returned reference is usable.
TDAZoTEFDCliSiTef& TDAZoTEFD::TEFCliSiTef() const {
  auto* gerenciador = dynamic_cast<TDAZoTEFDCliSiTef*>(Gerenciador(gpCliSiTef));
  if (!gerenciador) throw EDAZoTEFDErro("Gerenciador CliSiTef não registrado");
  return *gerenciador;
}

TDAZoTEFDCliSiTef::TDAZoTEFDCliSiTef(TDAZoComponent* AOwner) : TDAZoTEFDClass(AOwner) {
  SetName("CliSiTef");
  // RespCliSiTef casts without a check and relies on this answer type being installed here.
  SetResp(std::make_unique<TDAZoTEFDRespCliSiTef>());
  SetTipo(gpCliSiTef);
  fNumVias = 2;
}

TDAZoTEFDCliSiTef::~TDAZoTEFDCliSiTef() = default;

TDAZoTEFDRespCliSiTef& TDAZoTEFDCliSiTef::RespCliSiTef() { return static_cast<TDAZoTEFDRespCliSiTef&>(Resp()); }

// Without a fiscal document the time of day serves as its number: 14:05:09 gives "140509". Two
// calls can therefore differ, which is why FazerRequisicao takes the value once and stores it with
// the answer for later steps.
std::string TDAZoTEFDCliSiTef::DocumentoFiscal() const {
  return fDocumentoFiscal.empty() ? FormatarDataHoraBR(Now(), "hhnnss") : fDocumentoFiscal;
}

// Zero stands for "not set" and falls back to the current time.
TDateTime TDAZoTEFDCliSiTef::DataHoraFiscal() const { return fDataHoraFiscal == 0 ? Now() : fDataHoraFiscal; }

// The requested number is ignored: this manager stays at two copies.
void TDAZoTEFDCliSiTef::SetNumVias(int) { fNumVias = 2; }

// Keeps one line per field type, replacing an earlier value, so the dialogue finds the latest one.
// The values last until FinalizarTransacao clears them.
void TDAZoTEFDCliSiTef::SetResposta(int TipoCampo, const std::string& valor) {
  const std::string nome = std::to_string(TipoCampo);
  const int i = IndiceParametro(fRespostas, nome);
  if (i >= 0)
    fRespostas[static_cast<size_t>(i)] = nome + "=" + valor;
  else
    fRespostas.push_back(nome + "=" + valor);
}

// Cuts at the first "=", so a value that itself contains "=" comes back whole. An unknown field
// type gives an empty text, the same as a stored empty value.
std::string TDAZoTEFDCliSiTef::Resposta(int TipoCampo) const {
  const int i = IndiceParametro(fRespostas, std::to_string(TipoCampo));
  if (i < 0) return {};
  const std::string& linha = fRespostas[static_cast<size_t>(i)];
  return linha.substr(linha.find('=') + 1);
}

// Three things must hold together: a software house name, a subtotal handler, and payments not
// being made automatically. Both the Cielo parameter in Inicializar and the restriction added in
// FazerRequisicao depend on it.
bool TDAZoTEFDCliSiTef::CondicaoSubtotal() const {
  TDAZoTEFD& dono = Owner();
  return !dono.Identificacao().SoftwareHouse().empty() && dono.OnComandaECFSubtotaliza &&
         !dono.AutoEfetuarPagamento();
}

// ---- Connection ----

void TDAZoTEFDCliSiTef::Inicializar() {
  if (fInicializado) return;
  // ContinuarRequisicao calls both handlers without testing them, so their absence has to stop
  // things here rather than in the middle of a payment.
  if (!OnExibeMenu) throw EDAZoTEFDErro("Evento \"OnExibeMenu\" não programado");
  if (!OnObtemCampo) throw EDAZoTEFDErro("Evento \"OnObtemCampo\" não programado");

  fSiTefAPI.SetInicializada(true);

  // A positive port property overrides a PortaPinPad line already in the list; zero or less leaves
  // that line as it is.
  if (PortaPinPad > 0) {
    const std::string linha = "PortaPinPad=" + std::to_string(PortaPinPad);
    const int i = IndiceParametro(ParametrosAdicionais, "PortaPinPad");
    if (i >= 0)
      ParametrosAdicionais[static_cast<size_t>(i)] = linha;
    else
      ParametrosAdicionais.push_back(linha);
  }
  // An entry supplied by the program is kept. Otherwise the name is padded to eight columns before
  // the "10": "ACME" gives "ACME", four spaces and "10".
  if (IndiceParametro(ParametrosAdicionais, "VersaoAutomacaoCielo") < 0 && CondicaoSubtotal())
    ParametrosAdicionais.push_back("VersaoAutomacaoCielo=" +
                                   PreencherDireita(Owner().Identificacao().SoftwareHouse(), 8, U' ') + "10");

  // Joins the lines inside one pair of brackets, as in "[PortaPinPad=3;Outro=1]"; an empty list
  // gives "[]". The second group with the two CNPJs is added only when both are filled in.
  std::string parametros;
  for (const std::string& linha : ParametrosAdicionais) {
    if (!parametros.empty()) parametros += ";";
    parametros += Trim(linha);
  }
  parametros = "[" + parametros + "]";
  if (!CNPJEstabelecimento.empty() && !CNPJSoftwareHouse.empty())
    parametros += "[ParmsClient=1=" + CNPJEstabelecimento + ";2=" + CNPJSoftwareHouse + "]";

  GravaLog("*** ConfiguraIntSiTefInterativoEx. EnderecoIP: " + EnderecoIP + " CodigoLoja: " + CodigoLoja +
           " NumeroTerminal: " + NumeroTerminal + " Resultado: 0" + " ParametrosAdicionais: " + parametros);
  const int sts = fSiTefAPI.ConfiguraIntSiTefInterativo(EnderecoIP, CodigoLoja, NumeroTerminal, 0, parametros);
  // The translated text decides the outcome: a status that has no message is accepted as success.
  const std::string erro = TDAZoTEFCliSiTefAPI::TraduzirErroInicializacao(sts);
  if (!erro.empty()) throw EDAZoTEFDErro(erro);

  GravaLog(Name() + " Inicializado CliSiTEF");
  // Settling what the last run left undoes every backup: a recorded sale's payment is confirmed first, and
  // while one is not, nothing is undone.
  if (!OnVendaGravada || FinalizarBackups(true, OnVendaGravada).empty()) VerificarTransacoesPendentesClass(true);
  // Set last, so an exception in any step above leaves it unset and the next call goes through the
  // whole setup again.
  fInicializado = true;
}

void TDAZoTEFDCliSiTef::DesInicializar() {
  fSiTefAPI.SetInicializada(false);
  TDAZoTEFDClass::DesInicializar();
}

// Activation from here is refused in every case.
void TDAZoTEFDCliSiTef::AtivarGP() { throw EDAZoTEFDErro("CliSiTef não pode ser ativado localmente"); }

void TDAZoTEFDCliSiTef::VerificarRequisicaoIniciada() {
  if (!fIniciouRequisicao) throw EDAZoTEFDErro("Nenhuma Requisição Iniciada");
}

// ---- Requests and the dialogue ----

int TDAZoTEFDCliSiTef::FazerRequisicao(int Funcao, const std::string& Nome, const std::string& ARestricoes,
                                       const std::string& Documento, double Valor) {
  if (!fSiTefAPI.Inicializada()) throw EDAZoTEFDErro("CliSiTEF não inicializado");
  // Fixed once, because the time-based fallback could change between the request, the library call
  // and field 899-102.
  const std::string documento = Documento.empty() ? DocumentoFiscal() : Documento;
  Req().SetDocumentoVinculado(documento);
  Req().SetValorTotal(Valor);
  // ContinuarRequisicao holds this flag during its dialogue, so a handler called from there cannot
  // start a second request inside the first.
  if (AguardandoResposta) throw EDAZoTEFDErro("Requisição anterior não concluida");

  std::string restricoes = ARestricoes;
  // Applies to card and cheque sales only, and is skipped when the caller already passed the same
  // restriction.
  if (restricoes.find("{TipoTratamento=4}") == std::string::npos && (Nome == "CRT" || Nome == "CHQ") &&
      CondicaoSubtotal())
    restricoes += "{TipoTratamento=4}";

  fIniciouRequisicao = true;
  const TDateTime momento = DataHoraFiscal();
  const std::string data = FormatarDataHoraBR(momento, "YYYYMMDD");
  const std::string hora = FormatarDataHoraBR(momento, "hhnnss");
  const std::string valor = ValorBR(Valor);
  // The list of closed documents covers one request: clearing it lets a document number used
  // before be finalized again.
  fDocumentosProcessados.clear();

  GravaLog("*** IniciaFuncaoSiTefInterativo. Modalidade: " + std::to_string(Funcao) + " Valor: " + valor +
           " Documento: " + documento + " Data: " + data + " Hora: " + hora + " Operador: " + Operador +
           " Restricoes: " + restricoes);
  const int sts = fSiTefAPI.IniciaFuncaoSiTefInterativo(Funcao, valor, documento, data, hora, Operador, restricoes);

  // The answer is reset and its header written whatever the status was. After a refused start, CRT
  // therefore reads the document of this attempt in 899-102, not that of an earlier one.
  TDAZoTEFDResp& resp = Resp();
  resp.Clear();
  ++fIDSeq;
  resp.Conteudo.GravaInformacao(899, 100, Nome);
  resp.Conteudo.GravaInformacao(899, 101, std::to_string(fIDSeq));
  resp.Conteudo.GravaInformacao(899, 102, documento);
  // The value is kept in whole cents, rounded to the nearest: 12.34 is stored as "1234".
  resp.Conteudo.GravaInformacao(899, 103, std::to_string(std::llround(Valor * 100)));
  resp.TipoGP = gpCliSiTef;
  return sts;
}

// Holds the conversation with the library. Each turn sends the previous reply in the buffer,
// receives a command with its text, carries it out and prepares the next reply. The value of
// continua tells the library how to proceed: 0 goes on, 1 goes back to the previous menu, -1 gives
// up. Giving up does not leave the loop; it ends when the library returns something other than
// 10000.
int TDAZoTEFDCliSiTef::ContinuarRequisicao() {
  TDAZoTEFD& dono = Owner();
  TDAZoTEFDRespCliSiTef& resp = RespCliSiTef();
  std::string resposta, mensagem, titulo;
  fReimpressao = false;
  fCancelamento = false;
  fArqBackUp.clear();
  // Kept across turns: once a wait handler asks to stop, later turns also send -1, until another
  // wait or the answer "no" to field 5013 resets it.
  bool interromper = false;
  bool desfazerNoFim = false;
  bool aguardarMensagem = false;
  bool respostaProtegida = false;
  AguardandoResposta = true;

  std::vector<char> buffer(TDAZoTEFCliSiTefAPI::kTamanhoBufferDireto, '\0');
  int continua = 0;
  int sts = 0;
  try {
    dono.BloquearMouseTeclado(true);
    do {
      // Typed replies appear in the log as asterisks of the same length, since they may hold card
      // or personal data.
      const std::string respostaLog =
          respostaProtegida ? std::string(static_cast<size_t>(TamanhoTexto(resposta)), '*') : resposta;
      GravaLog("ContinuaFuncaoSiTefInterativo, Chamando: Continua = " + std::to_string(continua) +
               " Buffer = " + respostaLog);
      // The buffer carries data both ways, so what the library wrote last turn is wiped first.
      // Copying at most size minus one bytes leaves room for the terminating zero.
      std::fill(buffer.begin(), buffer.end(), '\0');
      resposta.copy(buffer.data(), std::min(resposta.size(), buffer.size() - 1));

      int16_t comando = 0, minimo = 0, maximo = 0;
      int32_t tipoCampo = 0;
      sts = fSiTefAPI.ContinuaFuncaoSiTefInterativo(comando, tipoCampo, minimo, maximo, buffer.data(),
                                                    static_cast<int32_t>(buffer.size()), continua);
      continua = 0;
      // The search for the end is bounded by the buffer size, so a text filling it without a
      // terminator is not read past its end.
      mensagem = TrimRight(std::string(buffer.data(), strnlen(buffer.data(), buffer.size())));
      // The library's texts are Windows-1252, unless it was set to send UTF-8.
      if (!UsaUTF8) mensagem = Win1252ToUtf8(mensagem);
      resposta.clear();
      respostaProtegida = false;
      bool voltarMenu = false;
      bool digitado = true;

      const bool mensagemProtegida = comando == 0 && resp.EhDadoCartao(tipoCampo, 0);
      GravaLog("ContinuaFuncaoSiTefInterativo, Retornos: STS = " + std::to_string(sts) +
               " ProximoComando = " + std::to_string(comando) + " TipoCampo = " + std::to_string(tipoCampo) +
               " Buffer = " +
               (mensagemProtegida ? std::string(static_cast<size_t>(TamanhoTexto(mensagem)), '*') : mensagem) +
               " Tam.Min = " + std::to_string(minimo) + " Tam.Max = " + std::to_string(maximo));

      if (sts == kContinuar) {
        // A reply prepared with SetResposta is loaded before the command is handled: it goes back
        // as it is, or reaches the field handler as the initial value.
        if (tipoCampo > 0) resposta = Resposta(tipoCampo);
        // Input is blocked during the dialogue and released only while the handler needs the user.
        // If the handler throws, the outer catch releases it.
        auto obterCampo = [&](TDAZoTEFDCliSiTefOperacaoCampo operacao) {
          dono.BloquearMouseTeclado(false);
          OnObtemCampo(mensagem, minimo, maximo, tipoCampo, operacao, resposta, digitado, voltarMenu);
          dono.BloquearMouseTeclado(true);
        };
        // Lets the program interrupt a wait. Without a handler the wait simply continues.
        auto aguardar = [&](const char* arquivo) {
          interromper = false;
          if (dono.OnAguardaResp) dono.OnAguardaResp(arquivo, 0, interromper);
          return interromper;
        };
        switch (comando) {
          case 0:
            resp.GravaInformacao(tipoCampo, mensagem);
            switch (tipoCampo) {
              // These field types trigger a backup of the answer gathered so far, so it is on disk
              // while the dialogue is still running. Each new backup replaces the previous one.
              case 1:
              case 133:
              case 952: fArqBackUp = CopiarResposta(); break;
              // Here the arrival of the field is what counts, so the text stored just above is
              // overwritten with "True".
              case 15:
              case 25:
              case 29: resp.GravaInformacao(tipoCampo, "True"); break;
              case 56:
              case 57:
              // A reprint has no transaction to close: this flag makes FinalizarTransacao return
              // at once.
              case 58: fReimpressao = true; break;
              // From here on, messages sent to both displays through command 3 also offer the wait
              // handler a chance to stop.
              case 107: aguardarMensagem = true; break;
              // Makes FinalizarTransacao confirm even when asked to undo, because what would be
              // closed is itself a cancellation.
              case 110: fCancelamento = true; break;
              default: break;
            }
            break;
          case 1: dono.DoExibeMsg(opmExibirMsgOperador, QuebrasMensagem(mensagem), tipoCampo == 5005); break;
          case 2: dono.DoExibeMsg(opmExibirMsgCliente, QuebrasMensagem(mensagem), tipoCampo == 5005); break;
          case 3:
            dono.DoExibeMsg(opmExibirMsgOperador, QuebrasMensagem(mensagem), tipoCampo == 5005);
            dono.DoExibeMsg(opmExibirMsgCliente, QuebrasMensagem(mensagem), tipoCampo == 5005);
            if (aguardarMensagem && aguardar("52")) {
              continua = -1;
              // The undo is put off until the library has ended the dialogue, as the loop still
              // has to deliver the -1.
              desfazerNoFim = true;
            }
            break;
          // Held for the menus that follow, until command 14 clears it.
          case 4: titulo = mensagem; break;
          case 11: dono.DoExibeMsg(opmRemoverMsgOperador, ""); break;
          case 12: dono.DoExibeMsg(opmRemoverMsgCliente, ""); break;
          case 13:
            dono.DoExibeMsg(opmRemoverMsgOperador, "");
            dono.DoExibeMsg(opmRemoverMsgCliente, "");
            break;
          case 14: titulo.clear(); break;
          case 20:
            // The library gets "0" for yes and "1" for no.
            resposta = dono.DoExibeMsg(opmYesNo, mensagem.empty() ? "CONFIRMA ?" : mensagem) == IDYES ? "0" : "1";
            if (tipoCampo == 5013 && resposta == "1") interromper = false;
            break;
          // Options arrive as "1:Credito;2:Debito;". Empty pieces are dropped, and choosing index
          // 1 replies "2", the part before the colon. An index outside the list, including the
          // initial -1, counts as no choice and abandons the dialogue, unless the handler asked to
          // go back.
          case 21: {
            std::vector<std::string> opcoes;
            for (const std::string& item : SepararDelimitado(U';', mensagem))
              if (!item.empty()) opcoes.push_back(item);
            int item = -1;
            dono.BloquearMouseTeclado(false);
            OnExibeMenu(titulo, opcoes, item, voltarMenu);
            dono.BloquearMouseTeclado(true);
            if (!voltarMenu) {
              if (item < 0 || item >= static_cast<int>(opcoes.size()))
                digitado = false;
              else
                resposta = NomeDe(opcoes[static_cast<size_t>(item)], ':');
            }
            break;
          }
          case 22: dono.DoExibeMsg(opmOK, mensagem.empty() ? "PRESSIONE <ENTER>" : mensagem); break;
          case 23:
            if (aguardar("23")) continua = -1;
            break;
          case 30:
            obterCampo(tcString);
            // Unlike the other typed commands, this one also records the reply in the answer.
            resp.GravaInformacao(tipoCampo, resposta);
            break;
          case 31: obterCampo(tcCMC7); break;
          case 34:
            obterCampo(tcDouble);
            // The typed number is rewritten in the format used for request values; text that
            // cannot be read as a number becomes 0.
            resposta = ValorBR(TextoParaFloatPadrao(resposta, 0));
            break;
          case 35: obterCampo(tcBarCode); break;
          case 41: obterCampo(tcStringMask); break;
          case 50: dono.DoExibeQRCode(QuebrasMensagem(mensagem)); break;
          case 51: dono.DoExibeQRCode(""); break;
          case 52:
            if (aguardar("52")) {
              continua = -1;
              desfazerNoFim = true;
            }
            break;
          default: break;
        }
        respostaProtegida = CampoDigitado(comando);
      } else {
        GravaLog("*** ContinuaFuncaoSiTefInterativo, Finalizando: STS = " + std::to_string(sts));
      }

      // Going back takes precedence over giving up when a handler signals both.
      if (voltarMenu)
        continua = 1;
      else if (!digitado || interromper)
        continua = -1;
      if ((voltarMenu && sts == kContinuar) || !digitado) {
        dono.DoExibeMsg(opmRemoverMsgOperador, "");
        dono.DoExibeMsg(opmRemoverMsgCliente, "");
      }
    } while (sts == kContinuar);

    // This backup only covers the dialogue. It goes away whatever the final status, and
    // ProcessarRespostaPagamento makes a fresh one for an approved payment.
    if (ArquivoExiste(fArqBackUp)) {
      std::error_code ec;
      fs::remove(fArqBackUp, ec);
    }
    // The document the transaction was started with, as the library knows it.
    if (desfazerNoFim) FinalizarTransacao(false, Trim(resp.LeInformacao(899, 102).AsString()), "");
  } catch (...) {
    // Without this reset an exception would leave the manager refusing further requests and the
    // keyboard and mouse blocked.
    AguardandoResposta = false;
    dono.BloquearMouseTeclado(false);
    throw;
  }

  dono.BloquearMouseTeclado(false);
  GravaLogConteudo("ContinuarRequisicao:", resp);
  // The processing steps read properties such as the number of receipt lines, so the raw fields
  // are converted before returning.
  resp.ConteudoToProperty();
  AguardandoResposta = false;
  return sts;
}

// A start status other than 10000 skips the dialogue and is judged directly. Processar runs only
// on a final 0, and what it throws reaches the caller.
bool TDAZoTEFDCliSiTef::Executar(int Funcao, const std::string& Nome, const std::string& ARestricoes,
                                 const std::string& Documento, double Valor, const std::function<void()>& Processar) {
  int sts = FazerRequisicao(Funcao, Nome, ARestricoes, Documento, Valor);
  if (sts == kContinuar) sts = ContinuarRequisicao();
  if (sts != 0) {
    AvaliarErro(sts);
    return false;
  }
  Processar();
  return true;
}

// Shows a message only if the program wants them and the status has a text; the operation still
// returns false either way.
void TDAZoTEFDCliSiTef::AvaliarErro(int Sts) {
  const std::string erro = TDAZoTEFCliSiTefAPI::TraduzirErroTransacao(Sts);
  if (ExibirErroRetorno && !erro.empty()) Owner().DoExibeMsg(opmOK, erro);
}

// ---- Operations ----

bool TDAZoTEFDCliSiTef::ATV() { return Executar(OperacaoATV, "ATV", "", "", 0, [this] { ProcessarResposta(); }); }

bool TDAZoTEFDCliSiTef::ADM() {
  return Executar(OperacaoADM, "ADM", Restricoes, "", 0, [this] { ProcessarResposta(); });
}

bool TDAZoTEFDCliSiTef::CRT(double Valor, const std::string& IndiceFPG_ECF, const std::string& DocumentoVinculado,
                            int) {
  // A value of zero is let through without validation.
  if (Valor != 0) ValidarValorPagamento(Valor);
  if (Executar(OperacaoCRT, "CRT", Restricoes.empty() ? "[10]" : Restricoes, DocumentoVinculado, Valor,
               [&] { ProcessarRespostaPagamento(IndiceFPG_ECF, Valor); }))
    return true;
  // The SiTef may have approved it with its last answer lost: what it holds of the document is undone, as the
  // program holds no such payment.
  const std::string documento = Trim(Resp().LeInformacao(899, 102).AsString());
  // Undoing is attempted only when the library reports something pending for this document, so an
  // ordinary refusal does not lead to a needless undo and its message.
  if (!documento.empty() && ObtemQuantidadeTransacoesPendentes(DataHoraFiscal(), documento) > 0)
    FinalizarTransacao(false, documento);
  return false;
}

bool TDAZoTEFDCliSiTef::CHQ(double Valor, const std::string& IndiceFPG_ECF, const std::string& DocumentoVinculado,
                            const std::string& CMC7, char TipoPessoa, const std::string& DocumentoPessoa,
                            TDateTime DataCheque, const std::string& Banco, const std::string& Agencia,
                            const std::string& AgenciaDC, const std::string& Conta, const std::string& ContaDC,
                            const std::string& Cheque, const std::string& ChequeDC, const std::string& Compensacao) {
  if (!DocumentoVinculado.empty() && Valor != 0) ValidarValorPagamento(Valor);
  // The cheque data is stored as replies before the dialogue starts, so the library's questions
  // find them filled in. Blank document and date are left out, and those fields start empty.
  SetResposta(501, TipoPessoa == 'J' ? "1" : "0");
  if (!DocumentoPessoa.empty()) SetResposta(502, ApenasDigitos(DocumentoPessoa));
  if (DataCheque != 0) SetResposta(506, FormatarDataHoraBR(DataCheque, "DDMMYYYY"));
  // The prefix tells the two forms apart: "1:" carries the magnetic line as read, "0:" the typed
  // parts. The latter have fixed widths of 3, 3, 4, 1, 10, 1, 6 and 1, or 29 digits, so a missing
  // part must still fill its place with zeros.
  if (!CMC7.empty())
    SetResposta(517, "1:" + CMC7);
  else
    SetResposta(517, "0:" + CampoCheque(Compensacao, 3) + CampoCheque(Banco, 3) + CampoCheque(Agencia, 4) +
                         CampoCheque(AgenciaDC, 1) + CampoCheque(Conta, 10) + CampoCheque(ContaDC, 1) +
                         CampoCheque(Cheque, 6) + CampoCheque(ChequeDC, 1));
  return Executar(OperacaoCHQ, "CHQ", Restricoes.empty() ? "[15;25]" : Restricoes, DocumentoVinculado, Valor,
                  [&] { ProcessarRespostaPagamento(IndiceFPG_ECF, Valor); });
}

bool TDAZoTEFDCliSiTef::CNC(const std::string&, const std::string& NSU, TDateTime DataHoraTransacao, double Valor,
                            const std::string&) {
  // Uses the system's decimal separator and two decimals. The same text answers both value fields,
  // 146 and 147.
  const std::string valor = FloatParaTexto(Valor, CopiarFormatoSistema().DecimalSeparator, "0.00");
  SetResposta(146, valor);
  SetResposta(147, valor);
  SetResposta(515, FormatarDataHoraBR(DataHoraTransacao, "DDMMYYYY"));
  SetResposta(516, NSU);
  return Executar(OperacaoCNC, "CNC", Restricoes.empty() ? "[10]" : Restricoes, "", Valor,
                  [this] { ProcessarResposta(); });
}

bool TDAZoTEFDCliSiTef::PRE(double Valor, const std::string&, int) {
  return Executar(OperacaoPRE, "PRE", Restricoes, "", Valor, [this] { ProcessarResposta(); });
}

bool TDAZoTEFDCliSiTef::CDP(const std::string& EntidadeCliente, std::string& Resposta) {
  const std::string entidade = UpperCase(Trim(EntidadeCliente));
  // "F" selects 1, "J" selects 2, and anything else, blank included, selects 3. An empty reply
  // from the pin pad is reported as failure.
  const int tipo = entidade == "F" ? 1 : entidade == "J" ? 2 : 3;
  Resposta = ObtemDadoPinPadDiretoEx(tipo, PinPadChaveAcesso, PinPadIdentificador);
  return !Resposta.empty();
}

void TDAZoTEFDCliSiTef::ExibirMensagemPinPad(const std::string& MsgPinPad) {
  const int sts = DefineMensagemPermanentePinPad(MsgPinPad);
  const std::string erro = sts != 0 ? TDAZoTEFCliSiTefAPI::TraduzirErroTransacao(sts) : std::string();
  if (!erro.empty()) throw EDAZoTEFDErro(erro);
}

void TDAZoTEFDCliSiTef::CNF(const std::string&, const std::string&, const std::string& Finalizacao,
                            const std::string& DocumentoVinculado) {
  FinalizarTransacao(true, DocumentoVinculado, Finalizacao);
}

void TDAZoTEFDCliSiTef::NCN(const std::string&, const std::string&, const std::string& Finalizacao, double,
                            const std::string& DocumentoVinculado) {
  FinalizarTransacao(false, DocumentoVinculado, Finalizacao);
}

// Closes a document at most once per request. A confirmation is checked with the library
// afterwards and throws if it did not take; an undo is not checked and ends with a message to the
// operator.
void TDAZoTEFDCliSiTef::FinalizarTransacao(bool Confirma, const std::string& DocumentoVinculado,
                                           const std::string& ParamAdic) {
  fRespostas.clear();
  fIniciouRequisicao = false;
  const std::string marca = DocumentoVinculado + "|";
  bool processado = false;
  // A match counts only at the start of an entry. With "112|" recorded, document "12" is found at
  // position 1 after a "1", not after a separator, so it is still treated as open.
  for (size_t p = fDocumentosProcessados.find(marca); p != std::string::npos && !processado;
       p = fDocumentosProcessados.find(marca, p + 1))
    processado = p == 0 || fDocumentosProcessados[p - 1] == '|';
  if (fReimpressao || processado) return;
  fDocumentosProcessados += marca;

  const TDAZoTEFDResp& resp = Resp();
  // The receipt's time is used if it is later than midnight three days ago; an older or unset one
  // gives way to the current time.
  const TDateTime momento = resp.DataHoraTransacaoComprovante > Date() - 3 ? resp.DataHoraTransacaoComprovante : Now();
  const std::string data = FormatarDataHoraBR(momento, "YYYYMMDD");
  const std::string hora = FormatarDataHoraBR(momento, "hhnnss");
  const bool confirmar = Confirma || fCancelamento;
  GravaLog(std::string("*** FinalizaTransacaoSiTefInterativo. Confirma: ") + (confirmar ? "SIM" : "NAO") +
           " Documento: " + DocumentoVinculado + " Data: " + data + " Hora: " + hora);
  fSiTefAPI.FinalizaFuncaoSiTefInterativo(confirmar ? 1 : 0, DocumentoVinculado, data, hora, ParamAdic);

  if (Confirma) {
    // The call answers nothing: the library is asked whether the document is still pending.
    if (ObtemQuantidadeTransacoesPendentes(momento, DocumentoVinculado) <= 0) return;
    // Removing the mark lets the caller try to confirm the same document again. It was appended
    // last, so the last occurrence is the right one.
    fDocumentosProcessados.erase(fDocumentosProcessados.rfind(marca), marca.size());
    throw EDAZoTEFDErro("A CliSiTef não confirmou a transação do documento " + DocumentoVinculado + ".");
  }
  TDAZoTEFD& dono = Owner();
  if (fCancelamento) {
    dono.DoExibeMsg(opmOK, "Transação TEF efetuada.\r\nFavor reimprimir último Cupom.\r\n" + resp.NSU +
                               "\r\n(Para Cielo utilizar os 6 últimos dígitos.)");
    return;
  }
  char estado;
  try {
    // A printer that cannot tell its state is treated like state 'O', so the shorter message
    // without the request to keep the receipt is shown.
    estado = dono.EstadoECF();
  } catch (...) {
    estado = 'O';
  }
  dono.DoExibeMsg(opmOK, estado == 'O' ? "Transação não efetuada." : "Transação não efetuada.\r\nFavor reter o Cupom");
}

// Loads each backup into the current answer, closes it and deletes its file only afterwards, so a
// failure keeps the file for another attempt. One bad file does not stop the rest. The result
// lists the failures; files that Escolher turned down also stay on disk but are not listed.
std::vector<std::string> TDAZoTEFDCliSiTef::FinalizarBackups(
    bool Confirma, const std::function<bool(const TDAZoTEFDResp&)>& Escolher) {
  std::vector<std::string> deixados;
  for (const std::string& arquivo : ArquivosBackup()) {
    try {
      Resp().LeArquivo(arquivo);
      if (!Escolher(Resp())) continue;
      if (Confirma)
        TDAZoTEFDClass::CNF();
      else
        TDAZoTEFDClass::NCN();
      ApagarArquivoVerificando(arquivo);
    } catch (const std::exception& e) {
      GravaLog(Name() + " FinalizarBackups: " + arquivo + " - " + e.what());
      deixados.push_back(arquivo);
    }
  }
  return deixados;
}

// ---- Answers ----

std::string TDAZoTEFDCliSiTef::CopiarResposta() {
  // At most one backup belongs to the current answer, so the old one must be gone before the next
  // is written. If it cannot be removed, an exception prevents two files from describing one
  // payment.
  if (!fArqBackUp.empty() && ArquivoExiste(fArqBackUp)) {
    std::error_code ec;
    fs::remove(fArqBackUp, ec);
    if (ArquivoExiste(fArqBackUp)) {
      EFileError erro(fArqBackUp, ec ? ec.value() : EACCES);
      erro.SetMessage("Não foi possivel apagar o arquivo \"" + fArqBackUp + "\" de backup!");
      throw erro;
    }
  }
  fArqBackUp.clear();
  return TDAZoTEFDClass::CopiarResposta();
}

void TDAZoTEFDCliSiTef::ProcessarResposta() {
  GravaLog(Name() + " ProcessarResposta: " + Req().Header());
  TDAZoTEFD& dono = Owner();
  dono.SetEstadoResp(respProcessando);
  // Without receipt lines there is nothing to print, so the pending list stays untouched.
  if (Resp().QtdLinhasComprovante <= 0) return;
  TDAZoTEFDRespostasPendentes& pendentes = dono.RespostasPendentes();
  try {
    // The list receives its own copy, since the next request clears the current answer. It is
    // emptied on success and on failure alike, so these operations leave nothing pending for a
    // sale.
    auto copia = std::make_unique<TDAZoTEFDRespCliSiTef>();
    copia->Assign(Resp());
    pendentes.Add(std::move(copia));
    ImprimirRelatorio();
    if (dono.OnDepoisConfirmarTransacoes) dono.OnDepoisConfirmarTransacoes(pendentes);
  } catch (...) {
    pendentes.Clear();
    throw;
  }
  pendentes.Clear();
}

bool TDAZoTEFDCliSiTef::ProcessarRespostaPagamento(const std::string& IndiceFPG_ECF, double Valor) {
  TDAZoTEFD& dono = Owner();
  // Set before the backup and the copy are made, as both are taken from this answer.
  Resp().SetIndiceFPG_ECF(IndiceFPG_ECF);
  CopiarResposta();
  TDAZoTEFDRespostasPendentes& pendentes = dono.RespostasPendentes();
  auto nova = std::make_unique<TDAZoTEFDRespCliSiTef>();
  nova->Assign(dono.Resp());
  TDAZoTEFDResp& copia = pendentes.Add(std::move(nova));

  if (dono.AutoEfetuarPagamento()) {
    bool pago = false;
    // Repeats the payment as long as the printer reports an error and the operator agrees to
    // retry. The balance is lowered only after the printer accepted it: 100.00 less 40.00 leaves
    // 60.00. Exceptions of other types pass through to the caller.
    while (!pago) {
      try {
        dono.ECFPagamento(IndiceFPG_ECF, Valor);
        pendentes.SaldoAPagar = ArredondarTEFD(pendentes.SaldoAPagar - Valor);
        copia.SetOrdemPagamento(pendentes.Count() + 1);
        pago = true;
      } catch (const EDAZoTEFDECF&) {
        if (dono.DoExibeMsg(opmYesNo, "Erro na impressão.\r\nDeseja tentar novamente ?") != IDYES) {
          try {
            dono.ComandarECF(opeCancelaCupom);
          } catch (...) {
            // The receipt is cancelled where the printer allows it; the undo below is what matters.
          }
          break;
        }
      }
    }
    // Giving up affects the whole sale: the earlier pending payments are undone along with this
    // one.
    if (!pago) dono.CancelarTransacoesPendentes();
  }

  // The receipt is closed and the slips printed only once the payments cover the sale; with a
  // remaining balance the list waits for the next payment.
  if (pendentes.SaldoRestante() <= 0 && dono.AutoFinalizarCupom()) {
    dono.FinalizarCupom(false);
    dono.ImprimirTransacoesPendentes();
  }
  return true;
}

// ---- Direct library calls ----

int TDAZoTEFDCliSiTef::DefineMensagemPermanentePinPad(const std::string& Mensagem) {
  return fSiTefAPI.DefineMensagemPermanentePinPad(Mensagem);
}

int TDAZoTEFDCliSiTef::ObtemQuantidadeTransacoesPendentes(TDateTime Data, const std::string& CupomFiscal) {
  return fSiTefAPI.ObtemQuantidadeTransacoesPendentes(Data, CupomFiscal);
}

int TDAZoTEFDCliSiTef::EnviaRecebeSiTefDireto(int16_t RedeDestino, int16_t FuncaoSiTef, int16_t OffsetCartao,
                                              const std::string& DadosTx, std::string& DadosRx,
                                              int16_t& CodigoResposta, int16_t TempoEsperaRx,
                                              const std::string& CupomFiscal, bool Confirmar) {
  GravaLog("EnviaRecebeSiTefDireto -> Rede:" + std::to_string(RedeDestino) + ", Funcao:" +
           std::to_string(FuncaoSiTef) + ", OffSetCartao:" + std::to_string(OffsetCartao) + ", DadosTX:" + DadosTx +
           ", TimeOut" + std::to_string(TempoEsperaRx) + " Cupom:" + CupomFiscal + ", " +
           (Confirmar ? "Confirmar" : "NAO Confirmar"));
  // The operator is not a parameter of this method; the manager's current one is added to the
  // call.
  return fSiTefAPI.EnviaRecebeSiTefDireto(RedeDestino, FuncaoSiTef, OffsetCartao, DadosTx, DadosRx, CodigoResposta,
                                          TempoEsperaRx, CupomFiscal, Confirmar, Operador);
}

int TDAZoTEFDCliSiTef::ValidaCampoCodigoEmBarras(const std::string& Dados, int16_t& Tipo) {
  GravaLog("ValidaCampoCodigoEmBarras -> Dados:" + Dados);
  return fSiTefAPI.ValidaCampoCodigoEmBarras(Dados, Tipo);
}

bool TDAZoTEFDCliSiTef::VerificaPresencaPinPad() {
  GravaLog("VerificaPresencaPinpad");
  return fSiTefAPI.VerificaPresencaPinPad();
}

std::string TDAZoTEFDCliSiTef::ObtemDadoPinPadDiretoEx(int TipoDocumento, const std::string& ChaveAcesso,
                                                       const std::string& Identificador) {
  return fSiTefAPI.ObtemDadoPinPadDiretoEx(TipoDocumento, ChaveAcesso, Identificador);
}
