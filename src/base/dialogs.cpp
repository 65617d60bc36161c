#include "base/dialogs.h"

#include <cctype>
#include <map>

#include "platform/rtl/variant.h"

// The lowest hex digit of flags picks the button set and the third one picks the default. MB_YESNO
// with MB_DEFBUTTON2 gives IDYES, IDNO and the default IDNO.
TBotoesMensagem BotoesDaMensagem(int flags) {
  TBotoesMensagem r;
  switch (flags & 0x0F) {
    case MB_OKCANCEL: r = {{IDOK, IDCANCEL, 0}, 2, IDOK}; break;
    case MB_ABORTRETRYIGNORE: r = {{IDABORT, IDRETRY, IDIGNORE}, 3, IDABORT}; break;
    case MB_YESNOCANCEL: r = {{IDYES, IDNO, IDCANCEL}, 3, IDYES}; break;
    case MB_YESNO: r = {{IDYES, IDNO, 0}, 2, IDYES}; break;
    case MB_RETRYCANCEL: r = {{IDRETRY, IDCANCEL, 0}, 2, IDRETRY}; break;
    // An unlisted set keeps the single OK button the struct starts with.
    default: break;
  }
  int index = (flags & 0xF00) == MB_DEFBUTTON3 ? 2 : (flags & 0xF00) == MB_DEFBUTTON2 ? 1 : 0;
  // A default beyond the last button is ignored: MB_OKCANCEL with MB_DEFBUTTON3 gives index 2 of 2
  // buttons, so IDOK stays.
  if (index < r.Quantidade) r.Padrao = r.Botoes[index];
  return r;
}

namespace {

// Without a window system: every box takes its default button, every prompt is cancelled.
class TSilentDialogs : public IDialogProvider {
 public:
  int Mensagem(const std::string&, const std::string&, int flags) override { return BotoesDaMensagem(flags).Padrao; }
  int MensagemTempo(const std::string&, const std::string&, unsigned, bool, TTipoMensagem, const TFonteMensagem*) override {
    // 0 is the interface's answer for a message that was not shown.
    return 0;
  }
  bool InputQuerySenha(const std::string&, const std::string&, std::string&) override { return false; }
  bool InputQueryNumero(const std::string&, const std::string&, std::string&) override { return false; }
  void MostrarStatus(const std::string&, const std::string&) override {}
  void FecharStatus() override {}
  void MostrarProgresso(const std::string&, const std::string&, const std::string&, int) override {}
  void AvancarProgresso(int) override {}
  void FecharProgresso() override {}
  void MensagemSimples(const std::string&) override {}
  bool EscolherArquivo(TTipoDialogoArquivo, const std::string&, const std::string&, const std::string&,
                       std::string&) override {
    return false;
  }
  int EscolherLinha(const std::string&, const std::string&, const std::vector<std::string>&,
                    const std::vector<std::vector<std::string>>&, const std::string&) override {
    return -1;
  }
  // Returns a window that ignores its text rather than null, so a caller can use the result
  // without a test.
  std::unique_ptr<IJanelaRotulo> CriarJanelaRotulo() override {
    struct TSemJanela : IJanelaRotulo {
      void SetTexto(const std::string&) override {}
    };
    return std::make_unique<TSemJanela>();
  }
  void ProcessarMensagens() override {}
};

// Built on first use, so a dialog call made during static initialization already finds it.
TSilentDialogs& Silent() {
  static TSilentDialogs silent;
  return silent;
}

// Returns the pointer by reference, which lets SetDialogProvider replace it in place.
IDialogProvider*& Current() {
  static IDialogProvider* current = &Silent();
  return current;
}

std::map<std::string, std::string>& Resources() {
  static std::map<std::string, std::string> map;
  return map;
}

// The cast matters because isalnum is undefined for negative values, which a plain char can hold
// for accented letters.
bool Letra(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Length of a routine name at pos: "T" + identifier, optionally ".Identifier"; a class name needs both an upper
// and a lower case letter after the "T" ("TfrmPrincipal", "TDAZoHTTP"), so "Total" and "TEF" are words.
size_t NomeDeRotina(const std::string& t, size_t pos, bool& pontuado) {
  pontuado = false;
  if (pos >= t.size() || t[pos] != 'T') return 0;
  size_t fim = pos + 1;
  bool maiuscula = false, minuscula = false;
  while (fim < t.size() && Letra(t[fim])) {
    maiuscula = maiuscula || std::isupper(static_cast<unsigned char>(t[fim]));
    minuscula = minuscula || std::islower(static_cast<unsigned char>(t[fim]));
    ++fim;
  }
  // A lone "T" is no name, even with a dot behind it.
  if (fim == pos + 1) return 0;
  if (fim + 1 < t.size() && t[fim] == '.' && std::isalpha(static_cast<unsigned char>(t[fim + 1]))) {
    pontuado = true;
    ++fim;
    while (fim < t.size() && Letra(t[fim])) ++fim;
  }
  // The dot is proof enough by itself: "TEF.Abrir" counts with length 9, while "TEF" alone gives
  // 0.
  if (!pontuado && !(maiuscula && minuscula)) return 0;
  return fim - pos;
}

// The line without its leading routine names; removido tells whether any went.
std::string LinhaSemRotinas(const std::string& linha, bool& removido) {
  removido = false;
  size_t pos = 0;
  for (;;) {
    size_t inicio = pos;
    while (inicio < linha.size() && linha[inicio] == ' ') ++inicio;
    bool pontuado = false;
    const size_t n = NomeDeRotina(linha, inicio, pontuado);
    if (n == 0) break;
    const size_t depois = inicio + n;
    // The colon must end the line or have a space behind it, so "TfrmCaixa:10" stays whole. The
    // loop then looks for a further name after it.
    if (depois < linha.size() && linha[depois] == ':' && (depois + 1 == linha.size() || linha[depois + 1] == ' ')) {
      pos = depois + 1;
    } else if (pontuado && depois == linha.size()) {
      // Without a colon, only a dotted name that ends the line goes. "TContas.Estornar falhou" is
      // kept as a sentence.
      pos = depois;
    } else {
      break;
    }
    removido = true;
  }
  // A line that lost nothing keeps its leading spaces; only a stripped one is trimmed below.
  if (!removido) return linha;
  while (pos < linha.size() && linha[pos] == ' ') ++pos;
  return linha.substr(pos);
}

}  // namespace

std::string TextoParaOperador(const std::string& texto) {
  std::string resultado;
  std::string antes;  // the break in front of the current line
  bool algum = false;
  size_t inicio = 0;
  for (;;) {
    size_t fim = texto.find_first_of("\r\n", inicio);
    if (fim == std::string::npos) fim = texto.size();
    bool removido = false;
    const std::string linha = LinhaSemRotinas(texto.substr(inicio, fim - inicio), removido);
    // Only a line emptied by the stripping is dropped. One that was blank from the start stays as
    // spacing.
    if (!(removido && linha.empty())) {
      // The break is written with the line after it, so a dropped line leaves no gap:
      // "A\nTContas.Estornar\nB" becomes "A\nB", and a dropped first line leaves no break at the
      // top.
      if (algum) resultado += antes;
      resultado += linha;
      algum = true;
    }
    // Tested after the line is handled, so a text ending in a break passes once more with an empty
    // line and keeps that break.
    if (fim == texto.size()) break;
    // A CR LF pair is one break.
    const size_t proximo = texto.compare(fim, 2, "\r\n") == 0 ? fim + 2 : fim + 1;
    antes = texto.substr(fim, proximo - fim);
    inicio = proximo;
  }
  return resultado;
}

IDialogProvider& DialogProvider() { return *Current(); }

// The previous provider is never null, so it can be passed back later to restore it. The installed
// object must outlive its use here.
IDialogProvider* SetDialogProvider(IDialogProvider* provider) {
  IDialogProvider* previous = Current();
  Current() = provider ? provider : &Silent();
  return previous;
}

int Mensagem(const std::string& texto, const std::string& titulo, int flags, bool primeiroBotaoPadrao) {
  if (!primeiroBotaoPadrao) flags |= MB_DEFBUTTON2;
  return DialogProvider().Mensagem(texto, titulo, flags);
}

int MensagemTempo(const std::string& texto, const std::string& titulo, unsigned segundos, bool bloquearTudo,
                  TTipoMensagem tipo, const TFonteMensagem* fonte) {
  int ordinal = static_cast<int>(tipo);
  // Providers may rely on one of the four kinds, so a number cast from elsewhere is mapped before
  // the call.
  if (ordinal < 0 || ordinal > 3) tipo = TTipoMensagem::tmAviso;
  try {
    return DialogProvider().MensagemTempo(texto, titulo, segundos, bloquearTudo, tipo, fonte);
  } catch (...) {
    // The timed message is shown from timers and device events: it must never break its caller.
    return 0;
  }
}

bool InputQuerySenha(const std::string& titulo, const std::string& prompt, std::string& valor) {
  // The provider edits a copy, so whatever it wrote before a cancel never reaches the caller.
  std::string digitado = valor;
  if (!DialogProvider().InputQuerySenha(titulo, prompt, digitado)) return false;
  valor = digitado;
  return true;
}

// Cancel gives padrao back, whereas confirming an empty text gives the empty text.
std::string InputSenha(const std::string& titulo, const std::string& prompt, const std::string& padrao) {
  std::string valor = padrao;
  return InputQuerySenha(titulo, prompt, valor) ? valor : padrao;
}

bool InputQueryNumero(const std::string& titulo, const std::string& prompt, int& valor) {
  std::string texto = std::to_string(valor);
  if (!DialogProvider().InputQueryNumero(titulo, prompt, texto)) {
    valor = 0;
    return false;
  }
  // The conversion runs before the assignment, so if it raises, valor keeps its old number.
  valor = Variant(texto).AsInteger();
  return true;
}

bool InputQuery(const std::string& titulo, const std::string& prompt, std::string& texto) {
  std::string digitado = texto;
  if (!DialogProvider().InputQuery(titulo, prompt, digitado)) return false;
  texto = digitado;
  return true;
}

// A typed 0 and a cancel look the same here; InputQueryNumero tells them apart.
int InputNumero(const std::string& titulo, const std::string& prompt, int padrao) {
  int valor = padrao;
  return InputQueryNumero(titulo, prompt, valor) ? valor : 0;
}

void MostrarStatus(const std::string& titulo, const std::string& status) { DialogProvider().MostrarStatus(titulo, status); }
void FecharStatus() { DialogProvider().FecharStatus(); }
void MostrarProgresso(const std::string& titulo, const std::string& texto, const std::string& detalhe, int maximo) {
  DialogProvider().MostrarProgresso(titulo, texto, detalhe, maximo);
}
void AvancarProgresso(int pausaMs) { DialogProvider().AvancarProgresso(pausaMs); }
void FecharProgresso() { DialogProvider().FecharProgresso(); }
void ProcessarMensagens() { DialogProvider().ProcessarMensagens(); }
void MostrarAviso(const std::string& texto, const std::string& titulo) {
  try {
    DialogProvider().Aviso(texto, titulo);
  } catch (...) {
    // Shown from a background job's end: it must never break its caller.
  }
}

// A second call for the same resource replaces the first text.
void AlterarResourceString(const std::string& recurso, const std::string& texto) { Resources()[recurso] = texto; }

std::string ResourceString(const std::string& recurso) {
  // Looks up with find because operator[] would add an empty entry for an unknown name.
  auto it = Resources().find(recurso);
  return it == Resources().end() ? recurso : it->second;
}

void TraduzirTitulosDosDialogos() {
  AlterarResourceString("Information", "Informação");
  AlterarResourceString("Error", "Erro");
  // The program has always shown its warnings under the information caption.
  AlterarResourceString("Warning", "Informação");
  AlterarResourceString("Confirm", "Confirme");
}

bool EscolherArquivo(TTipoDialogoArquivo tipo, const std::string& titulo, const std::string& filtro,
                     const std::string& extensaoPadrao, std::string& arquivo) {
  std::string escolhido = arquivo;
  if (!DialogProvider().EscolherArquivo(tipo, titulo, filtro, extensaoPadrao, escolhido)) return false;
  arquivo = escolhido;
  return true;
}

bool EscolherPasta(const std::string& titulo, std::string& pasta) {
  std::string escolhida = pasta;
  if (!DialogProvider().EscolherPasta(titulo, escolhida)) return false;
  pasta = escolhida;
  return true;
}

int EscolherLinha(const std::string& titulo, const std::string& texto, const std::vector<std::string>& colunas,
                  const std::vector<std::vector<std::string>>& linhas, const std::string& textoImportar) {
  int escolha = DialogProvider().EscolherLinha(titulo, texto, colunas, linhas, textoImportar);
  // The import answer counts only if the import was offered; otherwise it becomes a cancel.
  if (escolha == kEscolhaImportar && textoImportar.empty()) return -1;
  // With three rows, 2 passes and 3 becomes -1; with no rows, every index does. Callers can
  // therefore index linhas with any answer that is not negative.
  if (escolha != kEscolhaImportar && (escolha < 0 || escolha >= static_cast<int>(linhas.size()))) return -1;
  return escolha;
}
