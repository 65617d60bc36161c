#pragma once
// The DF-e distribution service (TDistribuicaoDFe): fetches from the national environment the documents that
// name the taxpayer (after the last NSU held, one NSU or one access key) and saves the summaries and notes it
// receives, and their events when asked.
#include <memory>
#include <string>
#include <vector>

#include "nfe/sefaz/dist_dfe.h"
#include "nfe/sefaz/nfe_webservices.h"

namespace nfe {

class TDistribuicaoDFe : public TNFeWebService {
 public:
  explicit TDistribuicaoDFe(TDAZoNFe& AOwner);
  std::string ClassName() const override { return "TDistribuicaoDFe"; }

  // A new answer and file list; the query fields keep their values.
  void Clear() override;

  int cUFAutor = 0;
  std::string CNPJCPF;
  std::string ultNSU;
  std::string NSU;
  std::string chNFe;
  // The name given to the last document of the answer; empty when it had none or got none.
  const std::string& NomeArq() const { return FNomeArq; }
  // Names (without folder) of the documents of the last answer.
  const std::vector<std::string>& ListaArqs() const { return FListaArqs; }
  TRetDistDFeInt& retDistDFeInt() const { return *FretDistDFeInt; }

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  // True on 137 and 138.
  bool TratarResposta() override;
  std::string GerarMsgLog() override;
  std::string GerarMsgErro(const std::exception& E) override;

 private:
  // The document's file name by its schema; empty for a schema not saved or a name made of other than the
  // expected digits.
  static std::string NomeDocumento(const TdocZipCollectionItem& item);
  void SalvarDocumento(const TdocZipCollectionItem& item);

  std::string FNomeArq;
  std::vector<std::string> FListaArqs;
  std::unique_ptr<TRetDistDFeInt> FretDistDFeInt;
};

}  // namespace nfe
