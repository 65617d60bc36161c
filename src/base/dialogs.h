#pragma once
// The program's one message box and its other dialogs. Business code calls these free routines; they forward
// to the installed provider: the Qt one in the program, a scripted one in tests.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/message_box_codes.h"

enum class TTipoMensagem { tmAviso, tmPergunta, tmPerguntaAutomatico, tmAvisoAutomatico };

// The optional font of the timed message.
struct TFonteMensagem {
  std::string Nome;
  int Tamanho = 0;  // pixels; 0 keeps the form's
  bool Negrito = false;
  int64_t Cor = -1;  // 0xRRGGBB; -1 keeps the form's
};

// The buttons of a flag combination, in order, and the default one.
struct TBotoesMensagem {
  int Botoes[3] = {IDOK, 0, 0};
  int Quantidade = 1;
  int Padrao = IDOK;
};
TBotoesMensagem BotoesDaMensagem(int flags);

// A small window with one label (the update package's progress).
class IJanelaRotulo {
 public:
  virtual ~IJanelaRotulo() = default;
  virtual void SetTexto(const std::string& texto) = 0;
};

enum class TTipoDialogoArquivo { Abrir, Salvar };

// EscolherLinha's answer when the operator asked for the import instead of a row.
constexpr int kEscolhaImportar = -2;

class IDialogProvider {
 public:
  virtual ~IDialogProvider() = default;
  // flags already carry MB_DEFBUTTON2 when asked; returns the pressed button.
  virtual int Mensagem(const std::string& texto, const std::string& titulo, int flags) = 0;
  // tipo is one of the four kinds; returns 6 (OK), 7 (Cancel), 2 (other ending) or 0 (not shown).
  virtual int MensagemTempo(const std::string& texto, const std::string& titulo, unsigned segundos,
                            bool bloquearTudo, TTipoMensagem tipo, const TFonteMensagem* fonte) = 0;
  // true and the typed text in valor when confirmed.
  virtual bool InputQuerySenha(const std::string& titulo, const std::string& prompt, std::string& valor) = 0;
  virtual bool InputQueryNumero(const std::string& titulo, const std::string& prompt, std::string& texto) = 0;
  // A plain text prompt; texto comes in as the text offered. A provider without one cancels it.
  virtual bool InputQuery(const std::string& /*titulo*/, const std::string& /*prompt*/, std::string& /*texto*/) {
    return false;
  }
  virtual void MostrarStatus(const std::string& titulo, const std::string& status) = 0;
  virtual void FecharStatus() = 0;
  virtual void MostrarProgresso(const std::string& titulo, const std::string& texto, const std::string& detalhe,
                                int maximo) = 0;
  virtual void AvancarProgresso(int pausaMs) = 0;
  virtual void FecharProgresso() = 0;
  // A plain message without icon or caption of its own.
  virtual void MensagemSimples(const std::string& texto) = 0;
  virtual std::unique_ptr<IJanelaRotulo> CriarJanelaRotulo() = 0;
  // Lets the window system handle what is pending.
  virtual void ProcessarMensagens() = 0;
  // A notice that does not hold its caller: it stays up until the operator closes it. A provider without one
  // leaves it out.
  virtual void Aviso(const std::string& /*texto*/, const std::string& /*titulo*/) {}
  // A file chooser: filtro is "caption|pattern"; arquivo comes in as the proposed name and leaves as the chosen
  // one; false when cancelled (arquivo unchanged).
  virtual bool EscolherArquivo(TTipoDialogoArquivo tipo, const std::string& titulo, const std::string& filtro,
                               const std::string& extensaoPadrao, std::string& arquivo) = 0;
  // A folder chooser: pasta comes in as the folder to start from and leaves as the chosen one; false when
  // cancelled (pasta unchanged). A provider without one cancels it.
  virtual bool EscolherPasta(const std::string& /*titulo*/, std::string& /*pasta*/) { return false; }
  // A list to pick one row from, with its column captions; an import button shows when textoImportar is
  // not empty. The chosen row's index, -1 when cancelled, kEscolhaImportar for the import.
  virtual int EscolherLinha(const std::string& titulo, const std::string& texto,
                            const std::vector<std::string>& colunas,
                            const std::vector<std::vector<std::string>>& linhas,
                            const std::string& textoImportar) = 0;
};

// The installed provider (a silent one that answers each box with its default button until one is set).
IDialogProvider& DialogProvider();
// Installs a provider (not owned; nullptr goes back to the silent one) and returns the previous one.
IDialogProvider* SetDialogProvider(IDialogProvider* provider);

// Installs a provider for the lifetime of the object.
class TDialogProviderScope {
 public:
  explicit TDialogProviderScope(IDialogProvider& provider) : previous_(SetDialogProvider(&provider)) {}
  ~TDialogProviderScope() { SetDialogProvider(previous_); }
  TDialogProviderScope(const TDialogProviderScope&) = delete;
  TDialogProviderScope& operator=(const TDialogProviderScope&) = delete;

 private:
  IDialogProvider* previous_;
};

int Mensagem(const std::string& texto, const std::string& titulo, int flags, bool primeiroBotaoPadrao = true);
// Never raises; a kind outside the four shows as tmAviso.
int MensagemTempo(const std::string& texto, const std::string& titulo, unsigned segundos, bool bloquearTudo,
                  TTipoMensagem tipo, const TFonteMensagem* fonte = nullptr);
bool InputQuerySenha(const std::string& titulo, const std::string& prompt, std::string& valor);
std::string InputSenha(const std::string& titulo, const std::string& prompt, const std::string& padrao);
// Cancelled: false and valor 0. A typed text that is not an integer raises EConvertError.
bool InputQueryNumero(const std::string& titulo, const std::string& prompt, int& valor);
// A plain text prompt: true with the typed text in texto when confirmed; cancelled, texto stays as it was.
bool InputQuery(const std::string& titulo, const std::string& prompt, std::string& texto);
// Cancelled: 0, whatever the default.
int InputNumero(const std::string& titulo, const std::string& prompt, int padrao);
void MostrarStatus(const std::string& titulo, const std::string& status);
void FecharStatus();
void MostrarProgresso(const std::string& titulo, const std::string& texto, const std::string& detalhe, int maximo);
void AvancarProgresso(int pausaMs);
void FecharProgresso();
void ProcessarMensagens();
// The non-blocking notice; never raises.
void MostrarAviso(const std::string& texto, const std::string& titulo);
// Opens the provider's file chooser; see IDialogProvider::EscolherArquivo.
bool EscolherArquivo(TTipoDialogoArquivo tipo, const std::string& titulo, const std::string& filtro,
                     const std::string& extensaoPadrao, std::string& arquivo);
// Opens the provider's folder chooser; see IDialogProvider::EscolherPasta.
bool EscolherPasta(const std::string& titulo, std::string& pasta);
// Opens the provider's row list; see IDialogProvider::EscolherLinha.
int EscolherLinha(const std::string& titulo, const std::string& texto, const std::vector<std::string>& colunas,
                  const std::vector<std::vector<std::string>>& linhas, const std::string& textoImportar = "");

// The text as an operator reads it: the routine names in front of a line ("TfrmPrincipal.ConsultarSATMFe: ",
// "TSatFactory.GetTSat: ", "TMovimentacaoBlo: ", a line holding only "TContas.Estornar") are left out, and a
// line left empty by that goes too. The log keeps the whole text.
std::string TextoParaOperador(const std::string& texto);

// Texts of the form library's own message dialogs ("Information", "Error", "Warning", "Confirm").
void AlterarResourceString(const std::string& recurso, const std::string& texto);
// The text a resource reads as: the replacement, or the resource's own name.
std::string ResourceString(const std::string& recurso);
// The Portuguese captions set at start-up, before any form exists.
void TraduzirTitulosDosDialogos();
