#pragma once
// TUniNFeFalso: the external NF-e emitter of the exchange folders, one step at a time. Each Passo takes the
// requests lying in the input folder and answers each as scripted for its kind, with the files and names the
// real program leaves: the authorised documents in the month folder of Enviadas, the batch, receipt and
// processing answers and the ".err" texts in Retorno, the refused requests in Recusadas.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fakes {

enum class TPedidoUniNFe { Nota, Cancelamento, CartaCorrecao, Inutilizacao, Situacao, Status };

enum class TDesfechoUniNFe {
  Homologar,     // the authorised document (or the situation or status answer)
  Recusar,       // refused by SEFAZ: the refusal chain or answer with cStat and xMotivo
  Erro,          // refused request with its ".err" text (xMotivo)
  ErroSemTexto,  // refused request without ".err"
  Calar,         // the request is taken and never answered
};

struct TRespostaUniNFe {
  TDesfechoUniNFe desfecho = TDesfechoUniNFe::Homologar;
  int cStat = 0;  // 0: the kind's success code (100, 135, 102, 100, 107)
  std::string xMotivo = "Autorizado";
  std::string chave;  // the key the answer names; empty: the request's
};

inline TRespostaUniNFe RespostaUniNFe(TDesfechoUniNFe desfecho, int cStat = 0, std::string xMotivo = "Autorizado",
                                      std::string chave = "") {
  return TRespostaUniNFe{desfecho, cStat, std::move(xMotivo), std::move(chave)};
}

class TUniNFeFalso {
 public:
  struct TPastas {
    std::string enviar, enviadas, retorno, recusadas;
    std::string subPasta;      // the month folder of Enviadas of the notes and their events
    std::string subPastaInut;  // the month folder of the voidings (the current month)
  };
  explicit TUniNFeFalso(TPastas pastas) : pastas_(std::move(pastas)) {}

  // The answer to every later request of that kind (Homologar until set).
  void Responder(TPedidoUniNFe pedido, TRespostaUniNFe resposta) { respostas_[pedido] = std::move(resposta); }
  // Takes and answers the requests in the input folder.
  void Passo();
  // The authorised note of a key filed as the program files it, the note's XML inside.
  void ArquivarNota(const std::string& chave, const std::string& xmlNota, int cStat = 100,
                    const std::string& chaveProtocolo = "") const;

  // The requests taken, in order: file name and bytes.
  const std::vector<std::pair<std::string, std::string>>& Pedidos() const { return pedidos_; }
  // The bytes of the request of that file name, "" when none was taken.
  std::string Pedido(const std::string& nome) const;

 private:
  void Responder(TPedidoUniNFe tipo, const std::string& nome, const std::string& prefixo, const std::string& texto);
  TRespostaUniNFe RespostaDe(TPedidoUniNFe tipo) const;

  TPastas pastas_;
  std::map<TPedidoUniNFe, TRespostaUniNFe> respostas_;
  std::vector<std::pair<std::string, std::string>> pedidos_;
};

}  // namespace fakes
