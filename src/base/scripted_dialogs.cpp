/*
 * Answers dialog calls from queues filled beforehand and keeps a record of the calls, so a test
 * can drive code that asks the user something. An answering method first records its arguments,
 * then takes the front of its own queue or falls back to a default answer. Text prompts and
 * choosers write to the caller's variable only when the answer holds a value. The status and
 * progress methods just record. Calls and unused answers last until Clear.
 */
#include "base/scripted_dialogs.h"

namespace {

// Removes and returns the oldest queued answer, so answers come out in the order queued; none on
// an empty queue, which leaves the fallback to the caller.
template <typename T>
std::optional<T> Take(std::deque<T>& queue) {
  if (queue.empty()) return std::nullopt;
  // Moved out before the pop, which destroys the element.
  T v = std::move(queue.front());
  queue.pop_front();
  return v;
}

}  // namespace

TDialogCall& TScriptedDialogs::Record(TDialogCallKind kind, const std::string& texto, const std::string& titulo) {
  TDialogCall call;
  call.Kind = kind;
  call.Texto = texto;
  call.Titulo = titulo;
  calls_.push_back(std::move(call));
  // The reference lets callers fill in the remaining fields, but holds only until the next Record,
  // since a growing vector may move its elements.
  return calls_.back();
}

std::vector<TDialogCall> TScriptedDialogs::CallsOf(TDialogCallKind kind) const {
  std::vector<TDialogCall> r;
  for (const TDialogCall& c : calls_)
    if (c.Kind == kind) r.push_back(c);
  return r;
}

// Drops unused answers as well as the recorded calls, so that neither reaches the next scenario.
void TScriptedDialogs::Clear() {
  mensagens_.clear();
  tempos_.clear();
  senhas_.clear();
  numeros_.clear();
  textos_.clear();
  arquivos_.clear();
  pastas_.clear();
  linhas_.clear();
  calls_.clear();
  processed_ = 0;
}

int TScriptedDialogs::Mensagem(const std::string& texto, const std::string& titulo, int flags) {
  Record(TDialogCallKind::Mensagem, texto, titulo).Flags = flags;
  // With nothing queued the box answers with the default button its flags select.
  return Take(mensagens_).value_or(BotoesDaMensagem(flags).Padrao);
}

int TScriptedDialogs::MensagemTempo(const std::string& texto, const std::string& titulo, unsigned segundos,
                                    bool bloquearTudo, TTipoMensagem tipo, const TFonteMensagem* fonte) {
  TDialogCall& c = Record(TDialogCallKind::MensagemTempo, texto, titulo);
  // A null font leaves Fonte empty; otherwise a copy is kept, so the record does not depend on the
  // caller's pointer.
  if (fonte) c.Fonte = *fonte;
  c.Flags = static_cast<int>(tipo);
  c.Segundos = segundos;
  c.BloquearTudo = bloquearTudo;
  return Take(tempos_).value_or(IDCANCEL);
}

bool TScriptedDialogs::InputQuerySenha(const std::string& titulo, const std::string& prompt, std::string& valor) {
  // Recorded before valor can be overwritten, so Detalhe holds the text offered and not the one
  // typed.
  Record(TDialogCallKind::InputSenha, prompt, titulo).Detalhe = valor;
  // Two optionals are nested here: an empty queue and a queued nullopt both collapse to nullopt,
  // which means Cancel and leaves valor untouched.
  std::optional<std::string> digitado = Take(senhas_).value_or(std::nullopt);
  if (!digitado) return false;
  valor = *digitado;
  return true;
}

bool TScriptedDialogs::EscolherArquivo(TTipoDialogoArquivo tipo, const std::string& titulo,
                                       const std::string& filtro, const std::string& extensaoPadrao,
                                       std::string& arquivo) {
  TDialogCall& call = Record(TDialogCallKind::EscolherArquivo, "", titulo);
  call.Detalhe = arquivo;
  call.Filtro = filtro;
  call.Extensao = extensaoPadrao;
  call.TipoArquivo = tipo;
  std::optional<std::string> escolhido = Take(arquivos_).value_or(std::nullopt);
  if (!escolhido) return false;
  arquivo = *escolhido;
  return true;
}

bool TScriptedDialogs::EscolherPasta(const std::string& titulo, std::string& pasta) {
  Record(TDialogCallKind::EscolherPasta, "", titulo).Detalhe = pasta;
  std::optional<std::string> escolhida = Take(pastas_).value_or(std::nullopt);
  if (!escolhida) return false;
  pasta = *escolhida;
  return true;
}

int TScriptedDialogs::EscolherLinha(const std::string& titulo, const std::string& texto,
                                    const std::vector<std::string>& colunas,
                                    const std::vector<std::vector<std::string>>& linhas,
                                    const std::string& textoImportar) {
  TDialogCall& call = Record(TDialogCallKind::EscolherLinha, texto, titulo);
  call.Colunas = colunas;
  call.Linhas = linhas;
  call.Detalhe = textoImportar;
  // Without a queued choice the list counts as cancelled.
  return Take(linhas_).value_or(-1);
}

bool TScriptedDialogs::InputQueryNumero(const std::string& titulo, const std::string& prompt, std::string& texto) {
  Record(TDialogCallKind::InputNumero, prompt, titulo).Detalhe = texto;
  std::optional<std::string> digitado = Take(numeros_).value_or(std::nullopt);
  if (!digitado) return false;
  texto = *digitado;
  return true;
}

bool TScriptedDialogs::InputQuery(const std::string& titulo, const std::string& prompt, std::string& texto) {
  Record(TDialogCallKind::InputTexto, prompt, titulo).Detalhe = texto;
  std::optional<std::string> digitado = Take(textos_).value_or(std::nullopt);
  if (!digitado) return false;
  texto = *digitado;
  return true;
}

void TScriptedDialogs::MostrarStatus(const std::string& titulo, const std::string& status) {
  Record(TDialogCallKind::MostrarStatus, status, titulo);
}

void TScriptedDialogs::FecharStatus() { Record(TDialogCallKind::FecharStatus, {}); }

void TScriptedDialogs::MostrarProgresso(const std::string& titulo, const std::string& texto,
                                        const std::string& detalhe, int maximo) {
  TDialogCall& c = Record(TDialogCallKind::MostrarProgresso, texto, titulo);
  c.Detalhe = detalhe;
  c.Flags = maximo;
}

void TScriptedDialogs::AvancarProgresso(int pausaMs) { Record(TDialogCallKind::AvancarProgresso, {}).Flags = pausaMs; }

void TScriptedDialogs::FecharProgresso() { Record(TDialogCallKind::FecharProgresso, {}); }

void TScriptedDialogs::MensagemSimples(const std::string& texto) { Record(TDialogCallKind::MensagemSimples, texto); }

// The window keeps a reference to this provider and records its texts there, so it must not
// outlive the provider.
std::unique_ptr<IJanelaRotulo> TScriptedDialogs::CriarJanelaRotulo() {
  struct TJanela : IJanelaRotulo {
    explicit TJanela(TScriptedDialogs& owner) : owner_(owner) {}
    void SetTexto(const std::string& texto) override { owner_.Record(TDialogCallKind::JanelaRotulo, texto); }
    TScriptedDialogs& owner_;
  };
  return std::make_unique<TJanela>(*this);
}
