#pragma once
// TConfiguracoesNFe: the settings of the NF-e component, the fiscal-document settings with the NF-e choices
// (model, layout and QR-code versions, CSC, writer switches) and the folders of notes, voidings and events.
#include <memory>
#include <string>

#include "nfe/model/fsc_conversao_nfe.h"
#include "nfe/sefaz/dfe_configuracoes.h"

namespace nfe {

class TGeralConfNFe : public TGeralConf {
 public:
  explicit TGeralConfNFe(TConfiguracoes& AConfiguracoes);

  TfscModeloDF ModeloDF() const { return fModeloDF; }
  // Also sets ModeloDFCodigo (55 or 65).
  void SetModeloDF(TfscModeloDF value);
  int ModeloDFCodigo() const { return fModeloDFCodigo; }
  TfscVersaoDF VersaoDF = ve400;
  bool AtualizarXMLCancelado = false;
  const std::string& IdCSC() const { return fIdCSC; }
  // Six digits of the text's whole number ("1" gives "000001", no number "000000"); longer numbers keep
  // their first six characters.
  void SetIdCSC(const std::string& value);
  const std::string& CSC() const { return fCSC; }
  // Stored trimmed.
  void SetCSC(const std::string& value);
  TfscVersaoQrCode VersaoQRCode = veqr200;
  bool CamposFatObrigatorios = true;
  TForcarGeracaoTag ForcarGerarTagRejeicao938 = fgtNunca;

  void Assign(const TGeralConf& Source) override;
  // The security code is written empty; a value found under its key is still read.
  void GravarIni(TMemIniFile& AIni) const override;
  void LerIni(const TMemIniFile& AIni) override;

 private:
  TfscModeloDF fModeloDF = moNFe;
  int fModeloDFCodigo = 55;
  std::string fIdCSC;
  std::string fCSC;
};

class TArquivosConfNFe : public TArquivosConf {
 public:
  explicit TArquivosConfNFe(TConfiguracoes& AConfiguracoes);

  bool EmissaoPathNFe = false;
  bool SalvarEvento = false;
  bool SalvarApenasNFeProcessadas = false;
  bool NormatizarMunicipios = false;
  // Base folders of notes, number voidings and events; empty: PathSalvar.
  std::string PathNFe;
  std::string PathInu;
  std::string PathEvento;
  std::string PathArquivoMunicipios;

  // The folders, created, without a trailing "/". Modelo 0 takes the owner's model name ("NFe" without an
  // owner), 55 "NFe", 65 "NFCe", any other number no model text.
  std::string GetPathNFe(TDateTime Data = 0, const std::string& CNPJ = "", const std::string& IE = "",
                         int Modelo = 0);
  std::string GetPathInu(const std::string& CNPJ = "", const std::string& IE = "");
  // With AdicionarLiteral, a further folder named after the event type.
  std::string GetPathEvento(TfscTpEvento tipoEvento, const std::string& CNPJ = "", const std::string& IE = "",
                            TDateTime Data = 0);

  void Assign(const TArquivosConf& Source) override;
  void GravarIni(TMemIniFile& AIni) const override;
  void LerIni(const TMemIniFile& AIni) override;
};

class TConfiguracoesNFe : public TConfiguracoes {
 public:
  // SessaoIni "NFe", WebServices.ResourceName "DAZoNFeServicos".
  explicit TConfiguracoesNFe(TDAZoComponent* AOwner = nullptr);

  TGeralConfNFe& Geral() const { return static_cast<TGeralConfNFe&>(TConfiguracoes::Geral()); }
  TArquivosConfNFe& Arquivos() const { return static_cast<TArquivosConfNFe&>(TConfiguracoes::Arquivos()); }

 protected:
  std::unique_ptr<TGeralConf> CriarGeralConf() override;
  std::unique_ptr<TArquivosConf> CriarArquivosConf() override;
};

}  // namespace nfe
