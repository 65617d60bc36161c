#pragma once
// The program updater: the daily or on-demand question to the vendor's update service, the package download
// with its MD5 (and, when the installation sets a key, signature) check, the station lock in `block` and the
// hand-off to the updater program that came in the package.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "database/data_module.h"
#include "platform/net/connectivity.h"
#include "platform/net/http_client.h"
#include "shell/download.h"

enum TTipoAtualizador { Manual = 0, Automatica = 1 };
enum TSituacaoAtualizacao { saSemAtualizacao = 0, saAtualizacaoPendente = 1, saAtualizando = 2, saAtualizacaoConcluida = 3 };

struct TRetornoAtualizacao {
  TSituacaoAtualizacao Situacao = saSemAtualizacao;
  std::string Mensagem;
};

// The download wait window; it closes when the object goes.
class IJanelaAguarde {
 public:
  virtual ~IJanelaAguarde() = default;
  virtual IProgressBar* Barra() = 0;
};
// The forms install the window maker at start; without one the download runs without a window.
void SetFabricaJanelaAguarde(std::function<std::unique_ptr<IJanelaAguarde>()> fabrica);
bool TemFabricaJanelaAguarde();

class TAtualizador : public IAtualizador {
 public:
  TAtualizador();
  ~TAtualizador() override;

  db::TConnection* Conector = nullptr;
  int32_t VersaoBD = 0;
  // Trusted roots and proxy of the exchange and the download (the system store by default).
  net::THttpSettings Http;
  // Whether the machine is online at all.
  const net::IConnectivity* Conectividade = &net::DefaultConnectivity();
  // Asks the application to end after the hand-off.
  std::function<void()> Terminar;

  void Execute(TTipoAtualizador Tipo, TRetornoAtualizacao& Retorno);

  // True when `block` is empty or its first row is this station's; also when the query fails.
  bool ChecaPermissaoConexao();
  void LiberaConexoes(db::TConnection& conector) override;
  void LiberaConexoes();
  // Takes the lock when it is free, atomically between stations; commits.
  void BloquearBanco();
  std::unique_ptr<IJanelaAguarde> CriarAguarde();
  // The package file when the whole package arrived, "" otherwise.
  std::string Baixar(const std::string& url, IProgressBar* barra);
  bool VerificarMD5();
  void DescompactarPacote();
  // Starts the updater with the connection's values; true when it started (the application is then asked
  // to end).
  bool ExecutarAtualizador();

  // The package file, inside a private folder of this run ("" before the download).
  const std::string& ArquivoDestino() const { return fArquivoDestino; }

  // The request's plain text: CNPJ digits "!" product code "!" file version.
  static std::string TextoPedido();
  // The request line before percent-encoding: two key characters, then the scrambled text.
  static std::string MontarLinha(const std::string& textoPlano, int chave1, int chave2);
  // The plain text of a line made as MontarLinha makes it; nullopt when it holds a foreign character.
  static std::optional<std::string> DecodificarLinha(const std::string& linha);
  // The answer line's MD5 and package address; false when it is too short or holds a foreign character.
  static bool LerResposta(const std::string& linha, std::string& md5, std::string& endereco);
  // The program folder as one argument: blank "|", ":" "^", "/" "~".
  static std::string PastaCodificada(const std::string& pasta);

 private:
  std::string Postar(const std::string& url, const std::string& campo, const std::string& valor);
  bool VerificarAssinatura(const std::string& endereco);
  // Gives back the station lock when this check took it (commits); nothing otherwise.
  void LiberarTrava();

  std::string fArquivoDestino;
  std::string fPastaPacote;
  std::string fMD5;
  bool fTravou = false;
};
