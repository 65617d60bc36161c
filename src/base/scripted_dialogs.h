#pragma once
// A dialog provider for tests: answers come from queues, one per kind of call, and every call is recorded.
// An empty queue answers as the silent provider does (the box's default button, a cancelled prompt).
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/dialogs.h"

enum class TDialogCallKind {
  Mensagem,
  MensagemTempo,
  InputSenha,
  InputNumero,
  MostrarStatus,
  FecharStatus,
  MostrarProgresso,
  AvancarProgresso,
  FecharProgresso,
  MensagemSimples,
  JanelaRotulo,  // a text set in a label window
  EscolherArquivo,
  EscolherLinha,
  EscolherPasta,
  InputTexto,
  Aviso,
};

struct TDialogCall {
  TDialogCallKind Kind = TDialogCallKind::Mensagem;
  std::string Texto;    // message, prompt, status text or label text
  std::string Titulo;   // caption or status title
  int Flags = 0;        // Mensagem: flags; MensagemTempo: the kind; progress: the maximum; advance: the pause
  unsigned Segundos = 0;
  bool BloquearTudo = false;
  std::string Detalhe;  // progress detail; prompts: the value offered; file choosers: the proposed name
  std::string Filtro;   // file choosers: the filter
  std::string Extensao; // file choosers: the default extension
  TTipoDialogoArquivo TipoArquivo = TTipoDialogoArquivo::Abrir;
  std::vector<std::string> Colunas;             // row lists: the column captions
  std::vector<std::vector<std::string>> Linhas;  // row lists: the rows shown (Detalhe: the import caption)
  std::optional<TFonteMensagem> Fonte;           // timed messages: the font given
};

class TScriptedDialogs : public IDialogProvider {
 public:
  void QueueMensagem(int botao) { mensagens_.push_back(botao); }
  void QueueMensagemTempo(int resultado) { tempos_.push_back(resultado); }
  // nullopt answers Cancel.
  void QueueSenha(std::optional<std::string> digitado) { senhas_.push_back(std::move(digitado)); }
  void QueueNumero(std::optional<std::string> digitado) { numeros_.push_back(std::move(digitado)); }
  void QueueTexto(std::optional<std::string> digitado) { textos_.push_back(std::move(digitado)); }
  // nullopt cancels the chooser.
  void QueueArquivo(std::optional<std::string> escolhido) { arquivos_.push_back(std::move(escolhido)); }
  // nullopt cancels the folder chooser.
  void QueuePasta(std::optional<std::string> escolhida) { pastas_.push_back(std::move(escolhida)); }
  // A row index, -1 to cancel or kEscolhaImportar.
  void QueueLinha(int escolha) { linhas_.push_back(escolha); }

  const std::vector<TDialogCall>& Calls() const { return calls_; }
  std::vector<TDialogCall> CallsOf(TDialogCallKind kind) const;
  const TDialogCall& Last() const { return calls_.back(); }
  int ProcessedMessages() const { return processed_; }
  void Clear();

  int Mensagem(const std::string& texto, const std::string& titulo, int flags) override;
  int MensagemTempo(const std::string& texto, const std::string& titulo, unsigned segundos, bool bloquearTudo,
                    TTipoMensagem tipo, const TFonteMensagem* fonte) override;
  bool InputQuerySenha(const std::string& titulo, const std::string& prompt, std::string& valor) override;
  bool InputQueryNumero(const std::string& titulo, const std::string& prompt, std::string& texto) override;
  bool InputQuery(const std::string& titulo, const std::string& prompt, std::string& texto) override;
  void MostrarStatus(const std::string& titulo, const std::string& status) override;
  void FecharStatus() override;
  void MostrarProgresso(const std::string& titulo, const std::string& texto, const std::string& detalhe,
                        int maximo) override;
  void AvancarProgresso(int pausaMs) override;
  void FecharProgresso() override;
  void MensagemSimples(const std::string& texto) override;
  std::unique_ptr<IJanelaRotulo> CriarJanelaRotulo() override;
  void ProcessarMensagens() override { ++processed_; }
  void Aviso(const std::string& texto, const std::string& titulo) override { Record(TDialogCallKind::Aviso, texto, titulo); }
  bool EscolherArquivo(TTipoDialogoArquivo tipo, const std::string& titulo, const std::string& filtro,
                       const std::string& extensaoPadrao, std::string& arquivo) override;
  int EscolherLinha(const std::string& titulo, const std::string& texto, const std::vector<std::string>& colunas,
                    const std::vector<std::vector<std::string>>& linhas, const std::string& textoImportar) override;
  // Detalhe records the folder offered.
  bool EscolherPasta(const std::string& titulo, std::string& pasta) override;

 private:
  TDialogCall& Record(TDialogCallKind kind, const std::string& texto, const std::string& titulo = {});

  std::deque<int> mensagens_;
  std::deque<int> tempos_;
  std::deque<std::optional<std::string>> senhas_;
  std::deque<std::optional<std::string>> numeros_;
  std::deque<std::optional<std::string>> textos_;
  std::deque<std::optional<std::string>> arquivos_;
  std::deque<std::optional<std::string>> pastas_;
  std::deque<int> linhas_;
  std::vector<TDialogCall> calls_;
  int processed_ = 0;
};
