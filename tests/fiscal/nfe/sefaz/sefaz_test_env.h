#pragma once
// What the settings and component tests share: an NF-e flavoured component until the NF-e component exists,
// the facade tests' taxpayer certificate, and the program folder redirected to a temporary one.
#include <filesystem>
#include <memory>
#include <string>

#include "fakes/test_ca.h"
#include "fiscal/nfe/sefaz/dazo_dfe.h"
#include "fiscal/nfe/sefaz/nfe_configuracoes.h"
#include "fiscal/nfe/sefaz/ssl/ssl_test_env.h"
#include "platform/rtl/app_paths.h"
#include "support/temp_dir.h"

namespace sefaztest {

// A fiscal-document component with the NF-e settings; its model name follows the settings' model.
class TDFeNFe : public TDAZoDFe {
 public:
  TDFeNFe() : TDAZoDFe(nullptr, TAdiarCriacao{}) { Iniciar(); }
  nfe::TConfiguracoesNFe& ConfNFe() const { return static_cast<nfe::TConfiguracoesNFe&>(Configuracoes()); }
  std::string GetNomeModeloDFe() const override { return nfe::ModeloDFParaPrefixo(ConfNFe().Geral().ModeloDF()); }
  // Service name, layout, schema: as the NF-e component maps them.
  std::string GetNomeSchema(const std::string& NomeServico) const override {
    bool ok = false;
    const nfe::TLayOut layout = nfe::ServicoParaLayOut(ok, NomeServico);
    return ok ? nfe::SchemaNFeParaStr(nfe::LayOutParaSchema(layout)) : "";
  }

 protected:
  std::unique_ptr<TConfiguracoes> CreateConfiguracoes() override {
    return std::make_unique<nfe::TConfiguracoesNFe>(this);
  }
};

// The taxpayer certificate of the facade's tests (one authority for the program).
inline const fakes::TTaxpayerCertificate& Empresa() { return ssltest::Certificados().empresa; }

using ssltest::ErroDe;

// The program folder is a temporary one while the object lives.
class TPastaPrograma {
 public:
  TPastaPrograma() { SetApplicationFolder(dir_.Path().string()); }
  ~TPastaPrograma() { SetApplicationFolder(""); }
  TPastaPrograma(const TPastaPrograma&) = delete;
  TPastaPrograma& operator=(const TPastaPrograma&) = delete;
  std::string Pasta() const { return dir_.Path().string() + "/"; }
  std::filesystem::path operator/(const std::string& nome) const { return dir_ / nome; }

 private:
  testsupport::TempDir dir_;
};

}  // namespace sefaztest
