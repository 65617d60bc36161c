#pragma once
// The delivery of a period's files to the accountant: the files packed and uploaded to the vendor's file
// service, the period's NF-e and CF-e XML folders packed and uploaded too, and, when the operator asks for it
// after a failed upload, or when everything went up, the mail to the accountant.
#include <functional>
#include <string>
#include <vector>

#include "persistence/result_records.h"
#include "platform/rtl/datetime.h"

namespace db {
class TConnection;
}

// The XML folders of a period from one source (the NF-e emitter, the SAT service); it may raise.
using TListaXMLs = std::function<TReturn<std::vector<std::string>>(TDateTime inicio, TDateTime fim)>;

class TEntregaArquivos {
 public:
  explicit TEntregaArquivos(db::TConnection& conexao);

  std::vector<std::string> Arquivos;  // the generated files
  TDateTime DataInicio = 0, DataFim = 0;
  std::string ArquivoCompactado;  // the archive of the files
  std::string ArquivoXML;         // the archive of the XML folders
  std::string AberturaFalha;      // the failure question's first line, "Falha ao enviar o arquivo EFD.\r"
  std::string Titulo;             // the calling form's caption
  // By default the emitter's listing and, when the program has one, the SAT service's.
  TListaXMLs XMLsNFe, XMLsSat;
  // PEM roots trusted for the file service and the mail server; empty: the system store.
  std::string ArquivoCA;
  // The accountant mail with the two archive names, either possibly empty; by default EnviarEmailContador with the company's
  // name.
  std::function<void(const std::string& arquivo, const std::string& arquivoXml)> EnviarEmail;

  // Runs the sequence. Settings are written in the connection's transaction, not committed. A refused mail
  // login raises.
  void Executar();
  // The XML folders collected by the last run.
  const std::vector<std::string>& PastasXML() const { return fPastas; }

 private:
  bool Compactado(const std::vector<std::string>& itens, const std::string& arquivo, TReturnBoolean& envio);
  bool Perguntar(const std::string& abertura, const TReturnBoolean& envio);
  void Coletar(const TListaXMLs& lista);

  db::TConnection& fConexao;
  std::vector<std::string> fPastas;
};

// The accountant's mail of a period: its subject and body name the company and the competence, and it carries
// the period's archives that exist, the main one first.
struct TEmailContador {
  std::string Titulo;
  std::string Corpo;
  std::vector<std::string> Anexos;
};

// Without any archive name the body sends the accountant to the vendor's site (`site`).
TEmailContador ComporEmailContador(const std::string& razaoSocial, TDateTime inicio, const std::string& arquivo,
                                   const std::string& arquivoXML, const std::string& site);

// Composes the accountant's mail and sends it through TEmail to the company's accountant address, from the
// delivery account of the settings group "Email" (its sender address is also the user name; port 587 unless set
// otherwise). True when the server took the message, with "Email enviado com sucesso." shown; a refused message
// is shown and gives false; a missing server, a failed connection or a refused login raises. arquivoCA: PEM
// roots of the mail server's certificate ("" for the system's).
bool EnviarEmailContador(db::TConnection& conexao, const std::string& razaoSocial, TDateTime inicio,
                         const std::string& arquivo, const std::string& arquivoXml, const std::string& arquivoCA = "");
