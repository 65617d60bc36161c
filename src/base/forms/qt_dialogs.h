#pragma once
// The Qt provider of the program's dialogs: the message box, the timed message, the prompts, the status and
// progress windows.
#include <functional>
#include <memory>

#include "base/dialogs.h"
#include "base/forms/frm_mensagem_time.h"

class QDialog;
class TfrmStatus;

// While one lives (a status or progress window is up), processing pending events holds input to the program's
// windows back and posts it again afterwards, so a second click cannot start an operation inside the first.
class TRetencaoDeEntrada {
 public:
  TRetencaoDeEntrada();
  ~TRetencaoDeEntrada();
  TRetencaoDeEntrada(const TRetencaoDeEntrada&) = delete;
  TRetencaoDeEntrada& operator=(const TRetencaoDeEntrada&) = delete;
  static bool Ativa();
};

// Lets pending events run: everything, or all but input while a TRetencaoDeEntrada lives.
void ProcessarPendentes();

class TQtDialogs : public IDialogProvider {
 public:
  TQtDialogs();
  ~TQtDialogs() override;

  // Where the timed message takes its ticks from (one per second unless a test drives them).
  void SetTickSourceFactory(std::function<std::unique_ptr<ITickSource>()> factory);

  // The open windows, if any.
  TfrmStatus* JanelaStatus() const { return fStatus; }
  QDialog* JanelaProgresso() const { return fProgresso; }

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
  void ProcessarMensagens() override;
  // A box without its own event loop, freed when closed.
  void Aviso(const std::string& texto, const std::string& titulo) override;
  bool EscolherArquivo(TTipoDialogoArquivo tipo, const std::string& titulo, const std::string& filtro,
                       const std::string& extensaoPadrao, std::string& arquivo) override;
  // QFileDialog in directory mode.
  bool EscolherPasta(const std::string& titulo, std::string& pasta) override;
  int EscolherLinha(const std::string& titulo, const std::string& texto, const std::vector<std::string>& colunas,
                    const std::vector<std::vector<std::string>>& linhas, const std::string& textoImportar) override;

 private:
  std::function<std::unique_ptr<ITickSource>()> fTicks;
  TfrmStatus* fStatus = nullptr;
  QDialog* fProgresso = nullptr;
  std::unique_ptr<TRetencaoDeEntrada> fRetencaoStatus;
  std::unique_ptr<TRetencaoDeEntrada> fRetencaoProgresso;
};
