#pragma once
// TImportacaoXML: the work of the XML import window without the window: the notes it loads into its own NF-e
// component (a folder's or one file's), the check each passes before it is listed, and what the window shows of
// one note. Item i of the list is note i of the component.
#include <memory>
#include <string>
#include <vector>

#include <functional>

#include "inbound/verificacao_nfe_recebida.h"
#include "inbound/vinculos_fornecedor.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "persistence/result_records.h"
#include "platform/db/connection.h"

namespace crypto {
class TTrustedCertificates;
}

namespace inbound {

// A file refused by the inbound check, with its reason.
struct TRecusa {
  std::string Arquivo;  // the file name, without its folder
  std::string Motivo;
};

// What the window shows of one note.
struct TDetalheNota {
  std::string Natureza, Serie, Numero, EmitDest, Movimentacao;
  std::vector<std::string> Produtos;
};

// The operator's choices of an import.
struct TOpcoesImportacao {
  int32_t idNatOp = 0;      // the nature of outside notes; 0: none chosen
  std::string codCfop;      // the CFOP of outside notes' items; "": none chosen
  std::string ImpostosCadastro = "S";  // "S": items' tax codes from the product's entry columns; "N": from the XML
  int32_t idOperador = 0;
  // One downloaded note (the radar's import): the movement's date and hour are the note's (dSaiEnt, else dEmi),
  // and a supplier code that occurs twice is proposed for a link once, whatever its bar codes.
  bool NotaBaixada = false;
};

// How an import ended: the text to show ("" for none) and the field to focus.
struct TResultadoImportacao {
  enum TFoco { fcNenhum, fcNatureza, fcCfop };
  std::string Mensagem;
  TFoco Foco = fcNenhum;
  int Importadas = 0;
  bool Concluida = false;  // every checked note was imported
};

// Gives the operator the items without a link; true when the links were written.
using TVincularItens = std::function<bool(const std::vector<TFornecedorProduto>& itens)>;

class TImportacaoXML {
 public:
  // The connection the window works on, and the company's CNPJ (digits), both kept.
  TImportacaoXML(db::TConnection& conector, std::string cnpjEmpresa);
  ~TImportacaoXML();
  TImportacaoXML(const TImportacaoXML&) = delete;
  TImportacaoXML& operator=(const TImportacaoXML&) = delete;

  nfe::TDAZoNFe& DAZoNFe() { return *fDAZoNFe; }
  const std::string& CNPJEmpresa() const { return fCNPJEmpresa; }
  // The note is the company's own: its emitter is the company.
  bool NotaPropria(int index) const;

  // Empties the list.
  void Limpar();
  // The folder's "*.xml" files, in name order, whose names begin with a valid access key, each through
  // CarregarXML; the refused ones are gathered in recusas. The list is emptied first.
  void CarregarPasta(const std::string& pasta, std::vector<TRecusa>& recusas);
  // Loads one file and lists its note when it holds an NF-e that concerns the company (as emitter or recipient),
  // is not imported yet and passes the inbound check; a refused note goes to recusas. True when listed.
  // The trust folder (PastaConfiaveis) is read again first.
  bool CarregarXML(const std::string& arquivo, std::vector<TRecusa>& recusas);
  // The confirmation each note that passes the check gets from SEFAZ while loaded (empty: none). A note SEFAZ
  // does not hold authorised under its digest is refused with the answer; one whose consultation failed is
  // listed with RessalvaSemConfirmacao.
  void SetConsulta(TConsultarSituacao consulta) { fConsulta = std::move(consulta); }
  // After a load: AvisoCadeiaNaoConferida of the trust folder when it held no certificate, and an
  // AvisoConfiavelIlegivel line for each file of it refused; "" when none.
  std::string AvisoCadeia() const;
  int Count() const;
  // The listed note's 44-digit key.
  std::string Chave(int index) const;
  // What the listed note was not checked for ("" when fully checked): kRessalvaCadeia and the
  // RessalvaSemConfirmacao, joined by "; ".
  const std::string& Ressalva(int index) const;
  // The checked notes SEFAZ did not confirm, one line each: key + ": " + their mark. "" for none.
  std::string SemConfirmacao(const std::vector<int>& marcadas) const;
  TDetalheNota Detalhe(int index) const;

  // The import of the checked notes (their indexes, in list order): the tax-source choice stored (no commit),
  // the choices checked, the missing suppliers registered, the links completed through vincular, then each note
  // written and committed on its own; the first failing note stops the run.
  TResultadoImportacao Importar(const std::vector<int>& marcadas, const TOpcoesImportacao& opcoes,
                                const TVincularItens& vincular);
  // Each checked note's missing emitter registered as a supplier, posted without commit.
  void CadastrarFornecedores(const std::vector<int>& marcadas);
  // The note as one unit inside a savepoint of the open transaction: rolled back when it fails (the notes
  // before stay committed), committed when written.
  TReturnBoolean ImportarNota(int index, const TOpcoesImportacao& opcoes);

  // "As NF-e abaixo foram recusadas:" and one line per file: name + ": " + reason. "" for none.
  static std::string TextoRecusas(const std::vector<TRecusa>& recusas);
  // Some movement carries the key.
  bool JaImportada(const std::string& chave);

 private:
  // Writes the note; a refusal raises Exception with its text.
  void GravarNota(int index, const TOpcoesImportacao& opcoes);
  // The trusted certificates of the trust folder, read again.
  void LerConfiaveis();
  bool CarregarArquivo(const std::string& arquivo, std::vector<TRecusa>& recusas);

  db::TConnection& fConector;
  std::string fCNPJEmpresa;
  std::unique_ptr<nfe::TDAZoNFe> fDAZoNFe;
  std::unique_ptr<crypto::TTrustedCertificates> fConfiaveis;
  TConsultarSituacao fConsulta;
  std::vector<std::string> fRessalvas;  // one per listed note
  std::vector<bool> fSemConfirmacao;    // one per listed note
};

// The mark of a listed note whose certificate chain was not verified.
inline const std::string kRessalvaCadeia = "cadeia não conferida";

}  // namespace inbound
